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

// The held sound, read back a block at a time at any gain; outside it,
// silence.
class HeldSound {
public:
    HeldSound(std::shared_ptr<const SpillFile> spill, int32_t channels, int64_t frames)
        : spill_(std::move(spill)), channels_(channels), frames_(frames) {}

    void Read(int64_t start, int32_t count, double factor, std::vector<int16_t>& out) {
        const std::size_t channels = static_cast<std::size_t>(channels_);
        out.assign(static_cast<std::size_t>(std::max(count, 0)) * channels, 0);
        for (int64_t i = std::max<int64_t>(start, 0); i < std::min<int64_t>(start + count, frames_); ++i) {
            if (i < blockStart_ || i >= blockStart_ + blockFrames_) Load(i);
            const std::size_t from = static_cast<std::size_t>(i - blockStart_) * channels;
            const std::size_t to = static_cast<std::size_t>(i - start) * channels;
            for (std::size_t c = 0; c < channels; ++c) out[to + c] = ApplyGain(block_[from + c], factor);
        }
    }

private:
    static constexpr int64_t kBlockFrames = 65536;

    void Load(int64_t frame) {
        blockStart_ = frame;
        blockFrames_ = std::min(kBlockFrames, frames_ - frame);
        block_.resize(static_cast<std::size_t>(blockFrames_) * static_cast<std::size_t>(channels_));
        spill_->ReadAt(static_cast<uint64_t>(frame) * static_cast<uint64_t>(channels_) * sizeof(int16_t), block_.data(),
                       block_.size() * sizeof(int16_t));
    }

    std::shared_ptr<const SpillFile> spill_;
    int32_t channels_;
    int64_t frames_;
    std::vector<int16_t> block_;
    int64_t blockStart_ = 0, blockFrames_ = 0;
};

// One trial of the sound path at a gain, which its callback serves.
struct Trial {
    HeldSound* sound = nullptr;
    double factor = 1;
    std::vector<int16_t> scaled;
};

const void* ReadTrialAudio(void* user, int32_t start, int32_t count, int32_t* delivered) {
    Trial& trial = *static_cast<Trial*>(user);
    trial.sound->Read(start, count, trial.factor, trial.scaled);
    if (delivered) *delivered = count;
    return trial.scaled.data();
}

// Serves the held sound at the chosen gain, pictures from the input.
class HeldSoundSource final : public FrameSource {
public:
    HeldSoundSource(std::unique_ptr<FrameSource> source, HeldSound sound, double factor)
        : source_(std::move(source)), sound_(std::move(sound)), factor_(factor) {}

    const SourceShape& Shape() const override { return source_->Shape(); }
    const uint8_t* Picture(int32_t frame) override { return source_->Picture(frame); }
    std::string Failure() const override { return source_->Failure(); }
    std::vector<std::string> Notes() const override { return source_->Notes(); }

    const int16_t* Audio(int32_t start, int32_t count) override {
        sound_.Read(start, count, factor_, out_);
        return out_.data();
    }

private:
    std::unique_ptr<FrameSource> source_;
    HeldSound sound_;
    double factor_;
    std::vector<int16_t> out_;
};

// Gains in tenths of a decibel, so that the search works on whole steps.
constexpr int kFloorTenths = -600;

// The predictor over the export's ADPCM stream of `shape`'s movie with the
// held sound scaled by `decibels`; it stops at the first code outside the
// player's range when `stopOutside` is set.
PredictorExcursions TrialPredictor(const SourceShape& shape, HeldSound& sound, int32_t audioFormatIndex, double decibels,
                                   bool stopOutside) {
    Trial trial{&sound, GainFactor(decibels), {}};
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
        if (stopOutside && watch.Result().outside) break;
    }
    producer.End();
    if (!begun) throw ToolError("--normalize: not enough memory to run the sound through the export");
    return watch.Result();
}

}  // namespace

uint64_t HeldSoundBytes(const SourceShape& shape) {
    return static_cast<uint64_t>(std::max(shape.audioSamples, 0)) * static_cast<uint64_t>(shape.audioChannels) * sizeof(int16_t);
}

NormalizedSound NormalizeSound(std::unique_ptr<FrameSource> source, int32_t audioFormatIndex, const SpillRoom& room,
                               uint64_t reserve) {
    const SourceShape shape = source->Shape();
    const std::size_t channels = static_cast<std::size_t>(shape.audioChannels);
    auto spill = std::make_shared<SpillFile>(room, "the sound --normalize goes over", reserve);
    constexpr int32_t kChunk = 65536;
    for (int32_t at = 0; at < shape.audioSamples; at += kChunk) {
        const int32_t count = std::min(kChunk, shape.audioSamples - at);
        const int16_t* part = source->Audio(at, count);
        if (!source->Failure().empty()) throw ToolError(source->Failure());
        spill->Append(part, static_cast<std::size_t>(count) * channels * sizeof(int16_t));
    }
    HeldSound sound(spill, shape.audioChannels, shape.audioSamples);

    NormalizedSound result;
    result.atZero = TrialPredictor(shape, sound, audioFormatIndex, 0, false);
    int chosen = 0;
    if (result.atZero.outside) {
        // Halve the distance between a gain that stays inside (low) and one
        // that does not (high); a louder gain is taken to overshoot no less.
        auto inside = [&](int tenths) {
            return TrialPredictor(shape, sound, audioFormatIndex, tenths / 10.0, true).outside == 0;
        };
        int high = 0, low = -60;
        while (low > kFloorTenths && !inside(low)) high = low, low = std::max(kFloorTenths, low * 2);
        while (high - low > 1) {
            const int middle = low + (high - low) / 2;
            (inside(middle) ? low : high) = middle;
        }
        chosen = low;
    }
    result.decibels = chosen / 10.0;
    result.source = std::make_unique<HeldSoundSource>(std::move(source), std::move(sound), GainFactor(result.decibels));
    return result;
}

}  // namespace kest::tool
