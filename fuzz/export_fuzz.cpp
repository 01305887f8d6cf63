// The export driven by arbitrary settings and host records, with pictures
// and sound taken from the input. Every run must end either in a refusal
// with its reason (and no callback, no file) or in a file whose length,
// header and every record obey the movie layout, with the callbacks in the
// host's order.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/big_endian.h"
#include "export/memory_file.h"
#include "kest/export.h"
#include "format/movie_format.h"
#include "picture/picture_converter.h"
#include "kest/settings.h"
#include "sound/audio_format.h"

namespace {

using namespace kest;

// Aborts with the failed condition's text and line so the fuzzer records the input as a crash; the
// do/while(0) wrapper makes it one statement, so it can follow a bare `if` as it does further
// down.
#define CHECK(condition)                                                    \
    do {                                                                    \
        if (!(condition)) {                                                 \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #condition, __LINE__); \
            std::abort();                                                   \
        }                                                                   \
    } while (0)

// The host: a picture pattern and sound made from a few input bytes.
struct Host {
    // Host state the callbacks share through the `user` pointer: `picture` and `sound` are reused
    // buffers whose data each call returns, `calls` logs every callback in order for
    // CheckCallbackOrder, and `nextAudio` is where the next audio read must start.
    ExportSource info{};
    std::vector<uint8_t> picture;
    std::vector<uint8_t> sound;
    uint8_t seed = 0;
    int32_t cancelAt = -1;
    std::vector<int> calls;  // 0 abort, 1 progress, 2 video, 3 audio, 4 preview
    int32_t nextAudio = 0;
};

Host& Of(void* user) { return *static_cast<Host*>(user); }

// Logs the poll, then counts every poll so far; the poll whose zero-based index equals `cancelAt`
// cancels. With cancelAt 2, polls 0 and 1 continue, so two frames are written and poll 2 cancels;
// -1 never matches.
bool Abort(void* user) {
    Host& host = Of(user);
    host.calls.push_back(0);
    int32_t frame = 0;
    for (int c : host.calls) frame += c == 0;
    return frame - 1 == host.cancelAt;
}
void Progress(void* user, int32_t, int32_t) { Of(user).calls.push_back(1); }
void Preview(void* user) { Of(user).calls.push_back(4); }
// Refills the whole picture with a pattern of byte index, frame and seed, so consecutive frames
// differ and the temporal converters see changing input.
const void* Video(void* user, int32_t frame) {
    Host& host = Of(user);
    host.calls.push_back(2);
    for (std::size_t i = 0; i < host.picture.size(); ++i)
        host.picture[i] = static_cast<uint8_t>(i * 7 + static_cast<std::size_t>(frame) * 13 + host.seed);
    return host.picture.data();
}
// Checks the export's read contract: each read begins where the last ended, never has a negative
// count and never runs past `audioSamples`.
const void* Audio(void* user, int32_t start, int32_t count, int32_t* delivered) {
    Host& host = Of(user);
    host.calls.push_back(3);
    // Reads are contiguous, never negative, never past the host's audio.
    CHECK(start == host.nextAudio);
    CHECK(count >= 0);
    CHECK(static_cast<int64_t>(start) + count <= host.info.audioSamples);
    host.nextAudio = start + count;
    const std::size_t bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(host.info.audioSampleBytes);
    // At least one byte is kept so the returned pointer points into allocated storage even when
    // `count` is zero.
    host.sound.resize(std::max<std::size_t>(bytes, 1));
    for (std::size_t i = 0; i < bytes; ++i) host.sound[i] = static_cast<uint8_t>(i * 31 + host.seed);
    *delivered = count;
    return host.sound.data();
}

// Each written frame must log exactly abort, progress, video, any number of audio reads, then
// preview; a cancelled run adds only the final abort poll. `at` throws on a log that is too short,
// which also stops the run, and the last check rejects any extra calls.
void CheckCallbackOrder(const Host& host, int32_t frames, bool cancelled) {
    std::size_t i = 0;
    for (int32_t j = 0; j < frames; ++j) {
        CHECK(host.calls.at(i++) == 0);
        CHECK(host.calls.at(i++) == 1);
        CHECK(host.calls.at(i++) == 2);
        while (host.calls.at(i) == 3) ++i;
        CHECK(host.calls.at(i++) == 4);
    }
    if (cancelled) CHECK(host.calls.at(i++) == 0);
    CHECK(i == host.calls.size());
}

// Parses the 1024-byte header and every record of the written movie and checks each field against
// what PlanAudio, ComputeGeometry and ComputeFrameTicks give for the same source and settings.
void CheckFile(const Host& host, const std::vector<uint8_t>& file, const OutputSettings& s,
               const ExportResult& result) {
    const AudioPlan plan = PlanAudio(host.info, s.audioFormatIndex);
    const MovieGeometry g = ComputeGeometry(host.info.width, host.info.height, s);
    // Dereferenced unchecked: CheckFile is only reached after CheckExportable accepted the source.
    const FrameTicks ticks = *ComputeFrameTicks(host.info.rate, host.info.scale);
    CHECK(file.size() >= 1024);
    const uint8_t* h = file.data();
    // Ten bytes are compared, so the literal's terminating zero must also be in the file.
    CHECK(std::memcmp(h, plan.version == 40 ? "KEST-V4.0" : "KEST-V3.0", 10) == 0);
    CHECK(GetBigEndian32(h + 10) == static_cast<uint32_t>(g.width));
    CHECK(GetBigEndian32(h + 14) == static_cast<uint32_t>(g.height));
    CHECK(g.width % 4 == 0 && g.width >= 4 && g.width <= 512 && g.height >= 1 && g.height <= 512);
    CHECK(GetBigEndian32(h + 18) == ticks.min && GetBigEndian32(h + 22) == ticks.max && ticks.min >= 1);
    CHECK(GetBigEndian32(h + 26) == plan.audioCode);
    const uint32_t block = GetBigEndian32(h + 30);
    CHECK(block % 1024 == 0);
    CHECK(GetBigEndian32(h + 34) == 1024 && h[38] == 'C' && h[39] == 'M');
    const std::size_t comment = CommentLength(s);
    CHECK(std::memcmp(h + 40, s.comment, comment) == 0);
    for (std::size_t i = 40 + comment; i < 1024; ++i) CHECK(h[i] == 0);

    // The file is exactly the header plus whole records, so a cancel leaves no partial record:
    // three frames in 2048-byte blocks give 1024 + 3 * 2048 = 7168 bytes.
    CHECK(file.size() == 1024 + static_cast<std::size_t>(result.framesWritten) * block);
    const std::size_t picture = static_cast<std::size_t>(g.PictureBytes());
    bool pending = false;
    for (int32_t j = 0; j < result.framesWritten; ++j) {
        const uint8_t* r = h + 1024 + static_cast<std::size_t>(j) * block;
        CHECK(GetBigEndian32(r) == g.destAddress);
        // Every record's 16-byte head must equal the first record's.
        CHECK(std::memcmp(r, h + 1024, 16) == 0);
        CHECK(GetBigEndian32(r + 8) == g.LinePitch() && GetBigEndian32(r + 12) == 0);
        // Padded columns are black.
        for (int32_t y = 0; y < g.height; ++y)
            for (int32_t x = std::min(host.info.width, g.width); x < g.width; ++x)
                CHECK(GetBigEndian16(r + 16 + (static_cast<std::size_t>(y) * g.width + x) * 2) == 0);
        // A 16-bit sound length follows the picture; the sound bytes, then zero padding, fill the
        // record to `block`.
        const uint32_t length = GetBigEndian16(r + 16 + picture);
        CHECK(length <= plan.maxAudioBytes);
        CHECK(18 + picture + length <= block);
        if (plan.version == 40) CHECK(length % (plan.stereo ? 4 : 2) == 0);
        (void)pending;
        for (std::size_t i = 18 + picture + length; i < block; ++i) CHECK(r[i] == 0);
        if (!plan.hasAudio)
            for (uint32_t i = 0; i < length; ++i) CHECK(r[18 + picture + i] == 0x80);
    }
}

// Six of the eight selector values give an ordinary size of 1 to 300, one a size above the 512
// limit, and one a small value from a remainder, which can be zero or negative.
int32_t PickDimension(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0: return in.ConsumeIntegral<int32_t>() % 3 - 1;  // -1, 0, 1
        case 1: return in.ConsumeIntegralInRange(513, 1100);
        default: return in.ConsumeIntegralInRange(1, 300);
    }
}

// Half the picks come from edge cases: zero, negatives, the 32-bit extremes and common rate
// numerators.
int32_t PickRate(FuzzedDataProvider& in) {
    static const int32_t interesting[] = {0, -1, 1, 2, 3, 7, 12, 24, 25, 30, 50, 60, 120, 1001, 24000, 30000, 60000,
                                          INT32_MAX, INT32_MIN};
    if (in.ConsumeBool()) return in.PickValueInArray(interesting);
    return in.ConsumeIntegral<int32_t>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);

    // Settings are raw input bytes with zeros after them, so every field, including reduceMode and
    // audioFormatIndex, can hold any value.
    uint8_t blob[kConfigBlobSize] = {};
    std::vector<uint8_t> given = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 48));
    if (!given.empty()) std::memcpy(blob, given.data(), std::min(given.size(), sizeof blob));
    OutputSettings settings;
    std::memcpy(&settings, blob, sizeof settings);
    // Gamma is always overwritten: with an arbitrary double or with 1.0.
    if (in.ConsumeBool()) settings.gamma = in.ConsumeFloatingPoint<double>();
    else settings.gamma = 1.0;
    if (in.ConsumeBool()) std::memset(settings.comment, 'x', in.ConsumeIntegralInRange<std::size_t>(0, kCommentBytes));
    Host host;
    ExportSource& info = host.info;
    static const char path[] = "memory.KTD";
    // Arbitrary flags; when the video bit is clear the run must end as NoVideo, whatever else is
    // wrong.
    const auto flags = in.ConsumeIntegral<int32_t>();
    const int32_t width = PickDimension(in);
    const int32_t height = PickDimension(in);
    const int32_t rate = PickRate(in);
    const int32_t scale = in.ConsumeBool() ? in.ConsumeIntegralInRange(1, 1001) : PickRate(in);
    info = VideoSource(width, height, rate, scale, in.ConsumeIntegralInRange(-2, 12), path,
                       {Video, Audio, Abort, Progress, Preview, &host});
    info.flags = flags;
    info.audioRate = in.ConsumeBool() ? in.PickValueInArray({8000, 11025, 15625, 22050, 44100, 48000, 96000})
                                      : in.ConsumeIntegralInRange(-10, 400000);
    info.audioChannels = in.ConsumeIntegralInRange(-1, 8);
    // Either a frame size consistent with the channel count (two bytes each, at least one channel)
    // or an arbitrary one from -2 to 20.
    info.audioSampleBytes = in.ConsumeBool() ? 2 * std::max(info.audioChannels, 1) : in.ConsumeIntegralInRange(-2, 20);
    info.audioSamples = in.ConsumeIntegralInRange(-5, 400000);
    // Keep one input's sound work small (the 301-tap filter runs over every
    // source sample): at most about 200000 source sample frames in all.
    if (info.rate > 0 && info.scale > 0 && info.audioRate > 0 && info.frameCount > 0) {
        // Source sample frames per video frame: 48000 Hz at 30/1 gives 1600. With audioRate 400000
        // and rate 1, the frame count drops to 1 and the rate to 200000.
        const double perFrame = static_cast<double>(info.audioRate) * info.scale / info.rate;
        if (perFrame * info.frameCount > 200000.0)
            info.frameCount = std::max(1, static_cast<int32_t>(200000.0 / std::max(perFrame, 1.0)));
        if (perFrame > 200000.0) info.audioRate = std::max(1, static_cast<int32_t>(200000.0 * info.rate / info.scale));
    }
    host.seed = in.ConsumeIntegral<uint8_t>();
    // -1 never cancels, and a value at or above the frame count is never reached, so the run
    // completes.
    host.cancelAt = in.ConsumeIntegralInRange(-1, 12);
    // The host holds the rows the export can read: the bottom 512 at most.
    if (info.width > 0 && info.height > 0)
        host.picture.resize(static_cast<std::size_t>(SourceRowStride(info.width)) *
                            static_cast<std::size_t>(std::min(info.height, 512)));

    MemoryFile file;
    // The refusal is computed apart from the export, so the export's own refusal must agree with
    // it.
    const RefusalReason reason = CheckExportable(info, settings);
    const ExportResult result = ExportMovie(info, settings, MemoryFileOps(file));
    const bool fileCreated = file.created;

    // The missing-video outcome is checked before any refusal: no callback may run and no file may
    // be created.
    if (!(info.flags & kFlagVideo)) {
        CHECK(result.outcome == ExportOutcome::NoVideo && host.calls.empty() && !fileCreated);
        return 0;
    }
    if (reason != RefusalReason::None) {
        CHECK(result.outcome == ExportOutcome::Refused && result.reason == reason);
        CHECK(host.calls.empty() && !fileCreated);
        return 0;
    }
    // Names the unexpected outcome on stderr before the next check aborts, so the crash log shows
    // which one it was.
    if (result.outcome != ExportOutcome::Completed && result.outcome != ExportOutcome::Cancelled)
        std::fprintf(stderr, "outcome: %s\n", DescribeOutcome(result.outcome));
    CHECK(result.outcome == ExportOutcome::Completed || result.outcome == ExportOutcome::Cancelled);
    CHECK(fileCreated);
    const bool cancelled = result.outcome == ExportOutcome::Cancelled;
    // A cancelled export wrote exactly `cancelAt` frames (see Abort); a completed one wrote them
    // all.
    CHECK(result.framesWritten == (cancelled ? host.cancelAt : info.frameCount));
    CheckCallbackOrder(host, result.framesWritten, cancelled);
    CheckFile(host, file.bytes, settings, result);
    return 0;
}
