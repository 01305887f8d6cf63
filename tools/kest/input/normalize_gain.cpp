/*
 * Finds the largest gain, at most 0 dB and on a 0.1 dB grid, at which the export's own sound path
 * keeps its predictor inside range, then serves the sound at that gain. NormalizeSound first
 * copies the whole sound into memory and runs it once through TrialPredictor at 0 dB. Only if that
 * overshoots does it search over tenths of a decibel, running one more trial per step. Each trial
 * drives a FrameAudioProducer whose audio callback, ReadTrialAudio, scales the held samples on
 * demand. The held samples then move into a HeldSoundSource, which takes its pictures from the
 * original source and its sound from memory.
 */
#include "input/normalize_gain.h"

#include <algorithm>
#include <string>
#include <vector>

#include "commands/tool_error.h"
#include "input/sound_gain.h"
#include "kernels/kernel_table.h"
#include "sound/frame_audio_producer.h"

namespace kest::tool {
namespace {

// One trial of the sound path at a gain, which its callback serves.
struct Trial {
    // samples points at the held interleaved sound and sampleFrames counts its frames (one sample
    // per channel); scaled is refilled by each callback, so the pointer it returns is valid only
    // until the next call.
    const int16_t* samples = nullptr;
    int64_t sampleFrames = 0;
    int32_t channels = 1;
    double factor = 1;
    std::vector<int16_t> scaled;
};

const void* ReadTrialAudio(void* user, int32_t start, int32_t count, int32_t* delivered) {
    Trial& trial = *static_cast<Trial*>(user);
    const std::size_t channels = static_cast<std::size_t>(trial.channels);
    // The whole request is zeroed first, so frames before 0 or past the end come back as silence:
    // with start -10, count 20 and 5 held frames, slots 10 to 14 get frames 0 to 4 and the rest
    // stay 0.
    trial.scaled.assign(static_cast<std::size_t>(std::max(count, 0)) * channels, 0);
    const int64_t from = std::clamp<int64_t>(start, 0, trial.sampleFrames);
    const int64_t to = std::clamp<int64_t>(int64_t{start} + count, 0, trial.sampleFrames);
    for (int64_t i = from; i < to; ++i)
        for (std::size_t c = 0; c < channels; ++c)
            trial.scaled[static_cast<std::size_t>(i - start) * channels + c] =
                ApplyGain(trial.samples[static_cast<std::size_t>(i) * channels + c], trial.factor);
    // The full count is reported as delivered, padding included.
    if (delivered) *delivered = count;
    return trial.scaled.data();
}

// Serves the held sound at the chosen gain, pictures from the input.
class HeldSoundSource final : public FrameSource {
public:
    HeldSoundSource(std::unique_ptr<FrameSource> source, std::vector<int16_t> samples, double factor)
        : source_(std::move(source)), samples_(std::move(samples)), factor_(factor) {}

    const SourceShape& Shape() const override { return source_->Shape(); }
    const uint8_t* Picture(int32_t frame) override { return source_->Picture(frame); }
    std::string Failure() const override { return source_->Failure(); }
    std::vector<std::string> Notes() const override { return source_->Notes(); }

    const int16_t* Audio(int32_t start, int32_t count) override {
        const std::size_t channels = static_cast<std::size_t>(Shape().audioChannels);
        out_.assign(static_cast<std::size_t>(std::max(count, 0)) * channels, 0);
        const std::size_t held = samples_.size() / channels;
        for (std::size_t i = 0; i < out_.size() / channels; ++i) {
            const std::size_t at = static_cast<std::size_t>(start) + i;
            // A negative start gives silence for the whole request, and the check comes before any
            // indexing, so the wrapped value in at is never used.
            if (start < 0 || at >= held) continue;
            for (std::size_t c = 0; c < channels; ++c) out_[i * channels + c] = ApplyGain(samples_[at * channels + c], factor_);
        }
        return out_.data();
    }

private:
    std::unique_ptr<FrameSource> source_;
    std::vector<int16_t> samples_;
    double factor_;
    std::vector<int16_t> out_;
};

// Gains in tenths of a decibel, so that the search works on whole steps.
constexpr int kFloorTenths = -600;

}  // namespace

PredictorExcursions TrialPredictor(const SourceShape& shape, const int16_t* samples, int32_t audioFormatIndex,
                                   double decibels, bool stopOutside) {
    Trial trial{samples, shape.audioSamples, shape.audioChannels, GainFactor(decibels), {}};
    // What the host states about the sound, as for the export itself.
    ExportSource info = VideoSource(shape.width, shape.height, shape.rate, shape.scale, shape.frameCount, "", {});
    AddSourceSound(info, shape.audioRate, shape.audioChannels, shape.audioSamples);
    info.callbacks.readAudio = ReadTrialAudio;
    info.callbacks.user = &trial;

    PredictorWatch watch;
    FrameAudioProducer producer;
    const bool begun = producer.Begin(info, PlanAudio(info, audioFormatIndex),
                                      MakeKernelTable(DetectedSimdTier()).sound, SystemAllocator());
    for (int32_t frame = 0; begun && frame < shape.frameCount; ++frame) {
        const AudioBytes payload = producer.ProduceFrame();
        watch.FeedBytes(payload.bytes, static_cast<std::size_t>(payload.count));
        // The search needs only whether an overshoot happens, so with stopOutside the run ends at
        // the first one and the result covers only the frames run so far.
        if (stopOutside && watch.Result().outside) break;
    }
    // End runs even when Begin failed, before the throw.
    producer.End();
    if (!begun) throw ToolError("--normalize: not enough memory to run the sound through the export");
    return watch.Result();
}

NormalizedSound NormalizeSound(std::unique_ptr<FrameSource> source, int32_t audioFormatIndex) {
    const SourceShape shape = source->Shape();
    const std::size_t channels = static_cast<std::size_t>(shape.audioChannels);
    std::vector<int16_t> samples(static_cast<std::size_t>(shape.audioSamples) * channels);
    constexpr int32_t kChunk = 65536;
    // The sound is copied 65536 frames at a time. The source's failure is checked after each
    // chunk, so the search never runs over sound the source could not deliver.
    for (int32_t at = 0; at < shape.audioSamples; at += kChunk) {
        const int32_t count = std::min(kChunk, shape.audioSamples - at);
        const int16_t* part = source->Audio(at, count);
        std::copy(part, part + static_cast<std::size_t>(count) * channels, samples.begin() + static_cast<std::ptrdiff_t>(at) * channels);
        if (!source->Failure().empty()) throw ToolError(source->Failure());
    }

    NormalizedSound result;
    result.atZero = TrialPredictor(shape, samples.data(), audioFormatIndex, 0, false);
    int chosen = 0;
    if (result.atZero.outside) {
        // Halve the distance between a gain that stays inside (low) and one
        // that does not (high); a louder gain is taken to overshoot no less.
        auto inside = [&](int tenths) {
            return TrialPredictor(shape, samples.data(), audioFormatIndex, tenths / 10.0, true).outside == 0;
        };
        // The cut doubles from -6 dB to -12, -24 and -48, then stops at the -60 dB floor, until a
        // gain stays inside; each gain that overshoots becomes high. If even the floor overshoots,
        // the loop stops there anyway and -60 dB is chosen.
        int high = 0, low = -60;
        while (low > kFloorTenths && !inside(low)) high = low, low = std::max(kFloorTenths, low * 2);
        // Bisection keeps low inside and high outside until they are one tenth apart. For example,
        // low -120 and high -60 try -90 first, then -75 or -105. low, the loudest gain known to
        // stay inside, is taken.
        while (high - low > 1) {
            const int middle = low + (high - low) / 2;
            (inside(middle) ? low : high) = middle;
        }
        chosen = low;
    }
    result.decibels = chosen / 10.0;
    result.source = std::make_unique<HeldSoundSource>(std::move(source), std::move(samples), GainFactor(result.decibels));
    return result;
}

}  // namespace kest::tool
