// The export as hosts call it: the editors' modules, the command-line tool
// and the tests' hosts all make a movie through ExportMovie.
//
// A host describes its material in an ExportSource and answers the export's
// questions through callbacks that each get the host's `user` pointer back,
// so that one process can run any number of exports, each with its own
// state. The settings are taken by value: whatever edits the host's record
// during the run does not reach it. Every buffer comes from the Allocator the
// host passes, and every byte goes through its FileOps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kest/settings.h"

namespace kest {

// ---- What the movie is made from ------------------------------------------

// ExportSource.flags
inline constexpr int32_t kFlagVideo = 1;
inline constexpr int32_t kFlagAudio = 2;

struct ExportCallbacks {
    // (frame) -> 24-bit BGR picture of width x height, bottom row first, rows
    // padded to 4 bytes; null ends the export. Valid until the next call.
    const void* (*readVideo)(void* user, int32_t frame);
    // (first sample frame, count, out: delivered) -> delivered sample frames
    // of 16-bit samples, audioSampleBytes each; null or a short delivery
    // reads as silence. Valid until the next call.
    const void* (*readAudio)(void* user, int32_t start, int32_t count, int32_t* delivered);
    bool (*abortRequested)(void* user);  // true: end after the last complete frame
    void (*showProgress)(void* user, int32_t frame, int32_t frameCount);
    void (*updatePreview)(void* user);  // a frame was written
    void* user;
};

struct ExportSource {
    int32_t flags;             // kFlagVideo, kFlagAudio
    int32_t width;             // picture size that readVideo delivers
    int32_t height;
    int32_t rate;              // frames per second = rate / scale
    int32_t scale;
    int32_t frameCount;
    int32_t audioRate;         // Hz
    int32_t audioChannels;     // 1 mono; otherwise the first two are left/right
    int32_t audioSamples;      // sample frames in the host's audio
    int32_t audioSampleBytes;  // bytes per sample frame, all channels
    const char* savePath;      // handed to FileOps::create; at most 259 bytes
    ExportCallbacks callbacks;
};

// A source of `frameCount` pictures of width x height at rate / scale frames
// a second, saved to `savePath`, without sound.
inline ExportSource VideoSource(int32_t width, int32_t height, int32_t rate, int32_t scale, int32_t frameCount,
                                const char* savePath, const ExportCallbacks& callbacks) {
    ExportSource source{};
    source.flags = kFlagVideo;
    source.width = width;
    source.height = height;
    source.rate = rate;
    source.scale = scale;
    source.frameCount = frameCount;
    source.savePath = savePath;
    source.callbacks = callbacks;
    return source;
}

// The source's sound: `samples` sample frames of `channels` interleaved
// 16-bit samples at `audioRate` Hz.
inline void AddSourceSound(ExportSource& source, int32_t audioRate, int32_t channels, int32_t samples) {
    source.flags |= kFlagAudio;
    source.audioRate = audioRate;
    source.audioChannels = channels;
    source.audioSampleBytes = 2 * channels;
    source.audioSamples = samples;
}

// ---- Where its memory comes from ------------------------------------------

struct Allocator {
    // `bytes` of zeroed memory, or null when there is none.
    void* (*allocate)(void* user, std::size_t bytes);
    void (*release)(void* user, void* block);  // null is fine
    void* user;
};

// The C heap.
const Allocator& SystemAllocator();

// ---- Where its bytes go ----------------------------------------------------

struct MovieFile;  // opaque, the FileOps' own

// Create always (replacing any file), write, close. A write returns how many
// bytes it took, 0 for a failure; the export writes again for the rest of a
// short write and stops at the first 0.
struct FileOps {
    MovieFile* (*create)(void* user, const char* path);  // null on failure
    uint32_t (*write)(void* user, MovieFile* file, const void* bytes, uint32_t count);
    void (*close)(void* user, MovieFile* file);
    void* user;
};

// The platform's own files: CreateFileA/WriteFile/CloseHandle on Windows,
// open/write/close elsewhere. They take no user pointer.
const FileOps& PlatformFileOps();

// ---- How it ended ----------------------------------------------------------

enum class ExportOutcome {
    Completed,         // every frame written
    Cancelled,         // abortRequested said stop; the file ends after the last whole record
    NoVideo,           // the source has no video: nothing was done
    Refused,           // the source cannot be exported correctly; see RefusalReason
    AllocationFailed,  // a buffer could not be obtained; no file was created
    CreateFailed,      // the file could not be created
    WriteFailed,       // a write reported 0 bytes; the file holds what was written
    NoPicture,         // readVideo returned null; the file holds the records before it
};

enum class RefusalReason {
    None,
    FrameCount,        // frameCount <= 0
    PictureSize,       // width or height <= 0
    FrameRate,         // rate or scale <= 0
    FrameRateTooLow,   // below 1 / 1.01 frames per second: no tick count
    AudioTooLarge,     // a frame's audio would not fit the 16-bit length
    SavePath,          // null, or longer than 259 bytes
    AudioRate,         // audioRate <= 0
    AudioChannels,     // audioChannels <= 0
    AudioSamples,      // audioSamples < 0
    AudioSampleBytes,  // odd, or too small for the channels used
    MissingCallback,   // a callback the export calls is null
};

struct ExportResult {
    ExportOutcome outcome = ExportOutcome::Completed;
    RefusalReason reason = RefusalReason::None;
    int32_t framesWritten = 0;  // complete records in the file
};

// One sentence for a user: what happened and, for failures, what to do.
const char* DescribeOutcome(ExportOutcome outcome);
const char* DescribeRefusal(RefusalReason reason);

// 1 for what an editor should treat as done (completed, cancelled, no
// video), 0 for a failed export.
int32_t HostResult(ExportOutcome outcome);

// ---- The export ------------------------------------------------------------

inline constexpr std::size_t kMaxSavePath = 259;

// Why `source` cannot be exported with `settings`, or None. Looks only at
// the source and the settings: no callback, no allocation.
RefusalReason CheckExportable(const ExportSource& source, const OutputSettings& settings);

// The movie's size in bytes, header and every record, as the export of
// `source` with `settings` would write it; 0 when it would be refused.
uint64_t PlannedMovieBytes(const ExportSource& source, const OutputSettings& settings);

// Runs one export. Everything it carries from frame to frame belongs to
// this call, taken from `allocator` before the file is created and given
// back before it returns.
ExportResult ExportMovie(const ExportSource& source, OutputSettings settings, const FileOps& files,
                         const Allocator& allocator = SystemAllocator());

}  // namespace kest
