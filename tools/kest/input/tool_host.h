// The tool's host: describes a FrameSource to the export the way the editor
// does and answers its callbacks, then runs the plug-in's own export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kest/export.h"
#include "input/frame_source.h"

namespace kest::tool {

class ProgressReport;

struct HostRun {
    ExportResult result;
    std::string fileError;  // the system's reason when creating or writing the file failed
};

struct HostOptions {
    bool progress = true;       // a progress line on a terminal
    int32_t cancelAtFrame = -1; // abortRequested says stop at this frame (tests)
    int32_t failAtFrame = -1;   // writes fail as on a full disk from this frame on (tests)
    int32_t stopAtFrame = -1;   // the process stops itself (SIGSTOP) before this frame (tests)
    const FileOps* files = nullptr;  // where the movie goes; null: the descriptor `fd`
    int fd = -1;                     // open for writing, owned by the caller
    // Sees every byte of the movie as it is written.
    std::function<void(const uint8_t*, std::size_t)> written;
    ProgressReport* report = nullptr;  // --progress, told of every frame
};

// Why the export would refuse `shape` with `settings`, or None.
RefusalReason PlannedRefusal(const SourceShape& shape, const OutputSettings& settings);

// The movie's exact size in bytes, header and every record, as the export of
// `shape` with `settings` would write it; nothing when it would be refused.
std::optional<uint64_t> PlannedMovieBytes(const SourceShape& shape, const OutputSettings& settings);

// Exports `source` with `settings`; `path` is only the name the export's
// record carries.
HostRun RunExport(FrameSource& source, const std::string& path, const OutputSettings& settings,
                  const HostOptions& options);

}  // namespace kest::tool
