/*
 * Describes a FrameSource to the export as the editor would, then answers the export's callbacks
 * and file calls. Both callback sets reach one ActiveRun through their user pointer: picture and
 * sound reads go to the source, progress goes to the line and the report, and each callback
 * updates the frame count that the cancel, stop and failure tests compare against. PlannedRefusal
 * and PlannedMovieBytes build the same description around an empty run and only ask the export
 * about it. RunExport fills a run and exports through the caller's FileOps or the descriptor's,
 * then returns the file error the run recorded.
 */
#include "input/tool_host.h"

#include <cerrno>
#include <cstring>

#include "commands/progress_line.h"
#include "commands/progress_report.h"
#include "output/descriptor_io.h"

namespace kest::tool {
namespace {

// One run: what the export's callbacks and file calls serve and learn,
// reached through their user pointers.
struct ActiveRun {
    FrameSource* source = nullptr;
    ProgressLine* progress = nullptr;
    ProgressReport* report = nullptr;
    int32_t cancelAtFrame = -1;
    int32_t stopAtFrame = -1;
    int32_t frame = 0;
    std::string error;         // the system's reason for a file failure
    int32_t failAtFrame = -1;  // writes fail from this frame on (tests)
    int fd = -1;               // where the movie goes
    const std::function<void(const uint8_t*, std::size_t)>* written = nullptr;
};

ActiveRun& Run(void* user) { return *static_cast<ActiveRun*>(user); }

const void* ReadVideo(void* user, int32_t frame) { return Run(user).source->Picture(frame); }

const void* ReadAudio(void* user, int32_t start, int32_t count, int32_t* delivered) {
    const int16_t* samples = Run(user).source->Audio(start, count);
    // The reply always claims the whole requested count was delivered.
    if (delivered) *delivered = count;
    return samples;
}

bool AbortRequested(void* user) {
    ActiveRun& active = Run(user);
    // A source that has failed makes the export abort at its next check.
    if (!active.source->Failure().empty()) return true;
    if (active.stopAtFrame >= 0 && active.frame >= active.stopAtFrame) {
        // Cleared first, so the process stops itself only once, even though the export asks again.
        active.stopAtFrame = -1;
        StopForSignal();
    }
    return CancelRequested() || (active.cancelAtFrame >= 0 && active.frame >= active.cancelAtFrame);
}

void ShowProgress(void* user, int32_t frame, int32_t frameCount) {
    ActiveRun& active = Run(user);
    // The frame count set here, and advanced by UpdatePreview, is what the cancel, stop and
    // failure frames are measured against.
    active.frame = frame;
    active.progress->Show(frame, frameCount);
    if (active.report) active.report->Update(frame, frameCount);
}

void UpdatePreview(void* user) { ++Run(user).frame; }

// The descriptor is the caller's, open before the export starts and closed
// after it, so that the caller decides where the finished movie goes.
MovieFile* Create(void* user, const char*) { return reinterpret_cast<MovieFile*>(static_cast<intptr_t>(Run(user).fd) + 1); }

uint32_t Write(void* user, MovieFile*, const void* bytes, uint32_t count) {
    ActiveRun& state = Run(user);
    // A test can make writes fail as if the disk were full, starting at a chosen frame.
    if (state.failAtFrame >= 0 && state.frame >= state.failAtFrame) {
        state.error = std::string(std::strerror(ENOSPC)) + " (a failure made on request)";
        return 0;
    }
    // A return of 0 tells the export the write failed; the system's reason is kept for RunExport
    // to report.
    if (const int error = WriteAll(state.fd, bytes, count)) {
        state.error = WriteErrorText(error);
        return 0;
    }
    if (*state.written) (*state.written)(static_cast<const uint8_t*>(bytes), count);
    return count;
}

// Nothing to close: the descriptor is the caller's.
void Close(void*, MovieFile*) {}

// What the editor would hand over for `shape`, saved to `path`.
ExportSource HostSource(const SourceShape& shape, const char* path, ActiveRun* run) {
    ExportSource source = VideoSource(shape.width, shape.height, shape.rate, shape.scale, shape.frameCount, path,
                                      {ReadVideo, ReadAudio, AbortRequested, ShowProgress, UpdatePreview, run});
    if (shape.hasAudio) AddSourceSound(source, shape.audioRate, shape.audioChannels, shape.audioSamples);
    return source;
}

}  // namespace

RefusalReason PlannedRefusal(const SourceShape& shape, const OutputSettings& settings) {
    ActiveRun nothing;
    return CheckExportable(HostSource(shape, "", &nothing), settings);
}

std::optional<uint64_t> PlannedMovieBytes(const SourceShape& shape, const OutputSettings& settings) {
    ActiveRun nothing;
    const uint64_t bytes = kest::PlannedMovieBytes(HostSource(shape, "", &nothing), settings);
    // A planned size of zero means the export would refuse the source.
    if (bytes == 0) return std::nullopt;
    return bytes;
}

HostRun RunExport(FrameSource& source, const std::string& path, const OutputSettings& settings,
                  const HostOptions& options) {
    ProgressLine progress(options.progress);
    // The initializer is positional and must follow ActiveRun's field order.
    ActiveRun active{&source, &progress, options.report, options.cancelAtFrame, options.stopAtFrame, 0, {},
                     options.failAtFrame, options.fd, &options.written};
    const ExportSource info = HostSource(source.Shape(), path.c_str(), &active);
    const FileOps files = {Create, Write, Close, &active};
    HostRun run;
    // Caller-supplied FileOps replace Create, Write and Close; in that case Write never runs, so
    // no file error is recorded here.
    run.result = ExportMovie(info, settings, options.files ? *options.files : files);
    progress.Finish();
    run.fileError = active.error;
    return run;
}

}  // namespace kest::tool
