// One export, from the host's source to the closed file.
#include <cstring>
#include <new>

#include "base/big_endian.h"
#include "base/heap.h"
#include "format/movie_format.h"
#include "kernels/kernel_table.h"
#include "kest/export.h"
#include "picture/picture_converter.h"
#include "sound/frame_audio_producer.h"

namespace kest {
namespace {

// What an export carries from frame to frame, in one block.
struct ExportState {
    // Gets its kernels from TakeState, and the converter receives it by reference on every frame,
    // so whatever it carries persists across the whole run.
    PictureState picture;
    // Started by Begin with the run's AudioPlan, then asked for exactly one payload per record.
    FrameAudioProducer sound;
};

// Everything one run holds, released on every way out.
struct ExportRun {
    // Both are references to ExportMovie's own parameters, so they outlive the run.
    const FileOps& files;
    const Allocator& allocator;
    // Stays null until create succeeds, so the destructor closes the file on every return after
    // that and on none before.
    MovieFile* file = nullptr;
    ExportState* state = nullptr;
    uint8_t* record = nullptr;  // one frame record, blockSize bytes

    ExportRun(const FileOps& ops, const Allocator& memory) : files(ops), allocator(memory) {}
    ExportRun(const ExportRun&) = delete;
    ExportRun& operator=(const ExportRun&) = delete;

    // Release skips null blocks, so a run that ends before any allocation releases nothing; state
    // was built by placement new, hence the explicit destructor call before its block goes back.
    ~ExportRun() {
        if (file) files.close(files.user, file);
        Release(allocator, record);
        if (state) {
            state->~ExportState();
            Release(allocator, state);
        }
    }

    // On a refused allocation state stays null and the destructor skips it; placement new with
    // braces value-initialises the block rather than relying on the allocator's zeroing.
    bool TakeState(const KernelTable& kernels) {
        void* block = Allocate(allocator, sizeof(ExportState));
        if (!block) return false;
        state = new (block) ExportState{};
        state->picture.kernels = kernels.picture;
        return true;
    }

    // The one rule for writes, whatever the FileOps: a short write is
    // followed by another for the rest, and a write that takes nothing is a
    // failure.
    bool Put(const void* bytes, int64_t count) {
        const auto* at = static_cast<const uint8_t*>(bytes);
        while (count > 0) {
            // write takes a 32-bit count while blockSize is 64-bit, so larger counts go out in
            // pieces of at most UINT32_MAX.
            const uint32_t part = count > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(count);
            const uint32_t taken = files.write(files.user, file, at, part);
            // A write claiming more than it was given is treated as a failure too, which keeps
            // count from going negative and at from passing the buffer.
            if (taken == 0 || taken > part) return false;
            at += taken;
            count -= taken;
        }
        return true;
    }
};

// The first failing check wins: frameCount 0 with width 0 gives FrameCount, and callbacks are
// checked before the audio fields, with readAudio required only when kFlagAudio is set.
RefusalReason CheckSource(const ExportSource& source) {
    const ExportCallbacks& host = source.callbacks;
    if (source.frameCount <= 0) return RefusalReason::FrameCount;
    if (source.width <= 0 || source.height <= 0) return RefusalReason::PictureSize;
    if (source.rate <= 0 || source.scale <= 0) return RefusalReason::FrameRate;
    // ExportMovie later dereferences this result when building the header, relying on this check
    // having passed.
    if (!ComputeFrameTicks(source.rate, source.scale)) return RefusalReason::FrameRateTooLow;
    // strnlen reads at most 260 bytes, so an unterminated path is bounded: 259 bytes pass, 260 are
    // refused.
    if (!source.savePath || strnlen(source.savePath, kMaxSavePath + 1) > kMaxSavePath) return RefusalReason::SavePath;
    if (!host.readVideo || !host.abortRequested || !host.showProgress || !host.updatePreview ||
        ((source.flags & kFlagAudio) && !host.readAudio))
        return RefusalReason::MissingCallback;
    if (source.flags & kFlagAudio) {
        if (source.audioRate <= 0) return RefusalReason::AudioRate;
        if (source.audioChannels <= 0) return RefusalReason::AudioChannels;
        if (source.audioSamples < 0) return RefusalReason::AudioSamples;
        // Mono needs 2 bytes per sample frame and anything else 4: six channels at 4 bytes pass,
        // two channels at 3 bytes fail as odd.
        const int32_t channelsUsed = source.audioChannels == 1 ? 1 : 2;
        if (source.audioSampleBytes % 2 != 0 || source.audioSampleBytes < 2 * channelsUsed)
            return RefusalReason::AudioSampleBytes;
    }
    return RefusalReason::None;
}

RefusalReason CheckPlan(const AudioPlan& plan) {
    return plan.maxAudioBytes > kMaxAudioLength ? RefusalReason::AudioTooLarge : RefusalReason::None;
}

}  // namespace

// Same order as ExportMovie: PlanAudio is reached only after the source checks pass, so both
// report the same reason.
RefusalReason CheckExportable(const ExportSource& source, const OutputSettings& settings) {
    const RefusalReason reason = CheckSource(source);
    if (reason != RefusalReason::None) return reason;
    return CheckPlan(PlanAudio(source, settings.audioFormatIndex));
}

// Mirrors the export exactly, one header then frameCount records of one block each: 10 frames give
// kMovieHeaderSize + 10 * block, summed in 64 bits.
uint64_t PlannedMovieBytes(const ExportSource& source, const OutputSettings& settings) {
    if (CheckExportable(source, settings) != RefusalReason::None) return 0;
    const MovieGeometry geometry = ComputeGeometry(source.width, source.height, settings);
    const int64_t block =
        ComputeBlockSize(geometry.PictureBytes(), PlanAudio(source, settings.audioFormatIndex).maxAudioBytes);
    return static_cast<uint64_t>(kMovieHeaderSize) +
           static_cast<uint64_t>(source.frameCount) * static_cast<uint64_t>(block);
}

ExportResult ExportMovie(const ExportSource& source, const OutputSettings settings, const FileOps& files,
                         const Allocator& allocator) {
    ExportResult result;
    // Tested before any validation, so a source without video reports NoVideo even when its other
    // fields are invalid.
    if (!(source.flags & kFlagVideo)) {
        result.outcome = ExportOutcome::NoVideo;
        return result;
    }
    result.reason = CheckSource(source);
    // The plan of the run's sound, made once: the refusal and the producer
    // both go by it.
    const AudioPlan audio = result.reason == RefusalReason::None ? PlanAudio(source, settings.audioFormatIndex)
                                                                 : AudioPlan{};
    if (result.reason == RefusalReason::None) result.reason = CheckPlan(audio);
    if (result.reason != RefusalReason::None) {
        result.outcome = ExportOutcome::Refused;
        return result;
    }

    // The tier is read afresh for each run, so KEST_SIMD_TIER can differ between exports in one
    // process.
    const KernelTable kernels = MakeKernelTable(RunSimdTier());
    ExportRun run(files, allocator);
    // Begin runs only when TakeState succeeded; if Begin fails, the destructor still tears down
    // the state.
    if (!run.TakeState(kernels) || !run.state->sound.Begin(source, audio, kernels.sound, allocator)) {
        result.outcome = ExportOutcome::AllocationFailed;
        return result;
    }

    const MovieGeometry geometry = ComputeGeometry(source.width, source.height, settings);
    const int64_t pictureBytes = geometry.PictureBytes();
    const int64_t blockSize = ComputeBlockSize(pictureBytes, audio.maxAudioBytes);

    // Header and record are prepared before create, so an AllocationFailed outcome never leaves a
    // file behind.
    uint8_t header[kMovieHeaderSize];
    BuildMovieHeader(header, {audio.version, geometry.width, geometry.height,
                              *ComputeFrameTicks(source.rate, source.scale), audio.audioCode,
                              static_cast<uint32_t>(blockSize), settings.comment, CommentLength(settings)});

    // The record is built in place: the frame header, the same in every
    // record, once; the picture straight from the converter, which leaves
    // the columns and rows it does not cover as they were (zero); then the
    // frame's sound and its zero fill.
    run.record = static_cast<uint8_t*>(Allocate(allocator, static_cast<std::size_t>(blockSize)));
    if (!run.record) {
        result.outcome = ExportOutcome::AllocationFailed;
        return result;
    }
    // The frame header occupies the record's first bytes and is written once; picture and sound
    // start after it and never overwrite it.
    uint8_t (&frameHeader)[kFrameHeaderSize] = *reinterpret_cast<uint8_t(*)[kFrameHeaderSize]>(run.record);
    BuildFrameHeader(frameHeader, geometry);
    auto* picture = reinterpret_cast<Pixel16*>(run.record + kFrameHeaderSize);
    // Sound area: a 2-byte big-endian length, then the payload, then zeros up to the block end.
    uint8_t* const sound = run.record + kFrameHeaderSize + pictureBytes;

    run.file = files.create(files.user, source.savePath);
    if (!run.file) {
        result.outcome = ExportOutcome::CreateFailed;
        return result;
    }
    // A failed header write returns with the file open; the destructor closes it with whatever was
    // written.
    if (!run.Put(header, sizeof header)) {
        result.outcome = ExportOutcome::WriteFailed;
        return result;
    }

    const ExportCallbacks& host = source.callbacks;
    const PictureConverter convert = SelectPictureConverter(settings.reduceMode);
    // Only bytes the previous frame wrote beyond this payload need clearing: 1470 then 1468 clears
    // 2 bytes; bytes no frame ever wrote keep the allocator's zeros.
    int64_t soundBytesBefore = 0;  // the previous frame's payload, to be cleared
    for (int32_t j = 0; j < source.frameCount; ++j) {
        // Checked before each frame, so a cancel leaves exactly j complete records, as
        // framesWritten already says.
        if (host.abortRequested(host.user)) {
            result.outcome = ExportOutcome::Cancelled;
            return result;
        }
        host.showProgress(host.user, j, source.frameCount);
        // The picture is valid only until the next call, and it is consumed by convert before
        // readVideo runs again.
        const auto* picked = static_cast<const uint8_t*>(host.readVideo(host.user, j));
        if (!picked) {
            result.outcome = ExportOutcome::NoPicture;
            return result;
        }
        convert(run.state->picture, {picked, source.width, source.height, picture, geometry.width, geometry.height,
                                     j, settings.gamma, settings.useIntensityBit});

        const AudioBytes payload = run.state->sound.ProduceFrame();
        // CheckPlan kept the planned maximum within kMaxAudioLength, so the count fits the 16-bit
        // length field.
        PutBigEndian16(sound, static_cast<uint32_t>(payload.count));
        if (payload.count > 0) std::memcpy(sound + 2, payload.bytes, static_cast<std::size_t>(payload.count));
        if (soundBytesBefore > payload.count)
            std::memset(sound + 2 + payload.count, 0, static_cast<std::size_t>(soundBytesBefore - payload.count));
        soundBytesBefore = payload.count;
        if (!run.Put(run.record, blockSize)) {
            result.outcome = ExportOutcome::WriteFailed;
            return result;
        }
        // framesWritten advances only after the whole record was accepted.
        host.updatePreview(host.user);
        result.framesWritten = j + 1;
    }
    result.outcome = ExportOutcome::Completed;
    return result;
}

}  // namespace kest
