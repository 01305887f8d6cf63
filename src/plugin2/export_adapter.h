// The one place where the 64-bit host's export record meets the core's
// export: everything else in this folder only talks to the host.
#pragma once

#include <cstdint>

#include "kest/export.h"
#include "plugin2/host2_records.h"

namespace kest::host2 {

struct HostExport {
    ExportResult result;
    ExportSource record{};  // what the core was given, for describing a refusal
    uint32_t systemError = 0;  // the Windows error of the create or write that failed; 0 otherwise
    bool fileRemoved = false;  // the export failed before its first frame and its file is gone
};

// Runs one export of `info` with `settings`, writing to info.savePath (any
// length) through CreateFileW. A path that names no file
// (empty, or ending in a separator) is refused as a missing save path. A
// failure before the first frame removes the file it leaves, which would
// hold only a header, unless the target is no plain file (a device).
HostExport ExportForHost(const OutputInfo& info, const OutputSettings& settings);

}  // namespace kest::host2
