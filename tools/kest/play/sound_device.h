// The computer's sound output, and the player's clock: the frames' sound is
// queued in order, resampled to the device's rate by libswresample, and the
// frame whose sound is heard now is the frame to show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

struct SwrContext;

namespace kest::tool {

class SoundDevice {
public:
    // Opens the default output, paused. Throws ToolError with the reason.
    SoundDevice();
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    int32_t Rate() const { return rate_; }
    int32_t Channels() const { return channels_; }

    // Queues frame `frame`'s sound: `count` sample frames of `channels`
    // interleaved samples at `rate`.
    void Queue(int64_t frame, const int16_t* samples, std::size_t count, int32_t rate, int32_t channels);
    // The stream ended: what the resampler still holds is queued too.
    void Finish();
    // Drops everything queued and not yet heard.
    void Flush();
    // Drops the queued sound of the frames before `frame`.
    void SkipTo(int64_t frame);

    double QueuedSeconds() const;
    bool Drained() const;
    // The frame whose sound is heard now; -1 before the first is.
    int64_t FrameHeard() const;

    void Pause(bool paused);
    void SetVolume(int32_t percent, bool muted);

    // Fills the device's buffer; called on SDL's audio thread.
    void Fill(uint8_t* out, int bytes);

private:
    void Resample(const int16_t* samples, int count);
    void Push(const int16_t* samples, std::size_t sampleFrames);

    uint32_t device_ = 0;
    int32_t rate_ = 0, channels_ = 0;
    int32_t bufferFrames_ = 0;  // the device's buffer, in sample frames

    SwrContext* swr_ = nullptr;
    int32_t inRate_ = 0, inChannels_ = 0;
    std::vector<int16_t> converted_;

    mutable std::mutex mutex_;
    std::deque<int16_t> queue_;       // device samples not yet handed over
    int64_t written_ = 0;             // sample frames queued since the last flush
    int64_t consumed_ = 0;            // sample frames handed to the device since the last flush
    mutable double heard_ = 0;        // the clock: sample frames heard, when last read
    mutable uint64_t heardAt_ = 0;    // performance counter then
    struct Mark {
        int64_t position;  // sample frame where the frame's sound starts
        int64_t frame;
    };
    std::deque<Mark> marks_;
    int32_t volume_ = 100;
    bool muted_ = false;
    bool paused_ = true;
};

}  // namespace kest::tool
