#include "play/sound_device.h"

#include <SDL.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

#include "commands/tool_error.h"

namespace kest::tool {
namespace {

// What is asked of the device: the rate most devices run at, stereo; a
// device that runs at another rate gets the sound resampled to it.
constexpr int kWantedRate = 48000;
constexpr int kWantedBuffer = 1024;  // sample frames: about 21 ms at 48 kHz

void FillDevice(void* user, Uint8* out, int bytes) { static_cast<SoundDevice*>(user)->Fill(out, bytes); }

}  // namespace

SoundDevice::SoundDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw ToolError(SDL_GetError());
    SDL_AudioSpec wanted{}, got{};
    wanted.freq = kWantedRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = kWantedBuffer;
    wanted.callback = FillDevice;
    wanted.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        const std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw ToolError(why);
    }
    rate_ = got.freq;
    channels_ = got.channels;
    bufferFrames_ = got.samples;
}

SoundDevice::~SoundDevice() {
    SDL_CloseAudioDevice(device_);
    swr_free(&swr_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SoundDevice::Queue(int64_t frame, const int16_t* samples, std::size_t count, int32_t rate, int32_t channels) {
    if (!swr_ || rate != inRate_ || channels != inChannels_) {
        Finish();
        AVChannelLayout in{}, out{};
        av_channel_layout_default(&in, channels);
        av_channel_layout_default(&out, channels_);
        if (swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_S16, rate_, &in, AV_SAMPLE_FMT_S16, rate, 0, nullptr) < 0 ||
            swr_init(swr_) < 0)
            throw ToolError("cannot resample the sound from " + std::to_string(rate) + " Hz to the device's " +
                            std::to_string(rate_) + " Hz");
        inRate_ = rate;
        inChannels_ = channels;
    }
    {
        // The frame starts where its first sample comes out of the
        // resampler: after what is written and what the resampler holds.
        std::lock_guard<std::mutex> lock(mutex_);
        const int64_t held = swr_get_delay(swr_, rate_);
        marks_.push_back({written_ + held, frame});
    }
    Resample(samples, static_cast<int>(count));
}

void SoundDevice::Resample(const int16_t* samples, int count) {
    const int room = swr_get_out_samples(swr_, count);
    if (room <= 0) return;
    converted_.resize(static_cast<std::size_t>(room) * channels_);
    auto* out = reinterpret_cast<uint8_t*>(converted_.data());
    const auto* in = reinterpret_cast<const uint8_t*>(samples);
    const int made = swr_convert(swr_, &out, room, samples ? &in : nullptr, count);
    if (made > 0) Push(converted_.data(), static_cast<std::size_t>(made));
}

void SoundDevice::Push(const int16_t* samples, std::size_t sampleFrames) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.insert(queue_.end(), samples, samples + sampleFrames * channels_);
    written_ += static_cast<int64_t>(sampleFrames);
}

void SoundDevice::Finish() {
    if (!swr_) return;
    Resample(nullptr, 0);
    swr_free(&swr_);
}

void SoundDevice::Flush() {
    swr_free(&swr_);
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    marks_.clear();
    written_ = consumed_ = 0;
    heard_ = 0;
}

void SoundDevice::SkipTo(int64_t frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto at = std::find_if(marks_.begin(), marks_.end(), [&](const Mark& m) { return m.frame >= frame; });
    const int64_t position = at == marks_.end() ? written_ : at->position;
    const int64_t drop = std::clamp<int64_t>(position - consumed_, 0, static_cast<int64_t>(queue_.size()) / channels_);
    queue_.erase(queue_.begin(), queue_.begin() + drop * channels_);
    consumed_ += drop;
}

double SoundDevice::QueuedSeconds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<double>(queue_.size() / channels_) / rate_;
}

bool SoundDevice::Drained() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.empty();
}

int64_t SoundDevice::FrameHeard() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The clock runs on at the device's rate from where it was, as long as
    // that stays between what the device took and what it may still hold
    // (its buffer and one more). Its hand-overs come in bursts when the
    // machine is busy; read from them alone, the clock would jump a frame.
    const uint64_t now = SDL_GetPerformanceCounter();
    double heard = heard_;
    if (!paused_ && heardAt_)
        heard += static_cast<double>(now - heardAt_) / static_cast<double>(SDL_GetPerformanceFrequency()) * rate_;
    heard = std::clamp(heard, static_cast<double>(consumed_ - 2 * bufferFrames_), static_cast<double>(consumed_));
    heard_ = heard;
    heardAt_ = now;
    int64_t frame = -1;
    for (const Mark& m : marks_) {
        if (static_cast<double>(m.position) > heard) break;
        frame = m.frame;
    }
    return frame;
}

void SoundDevice::Pause(bool paused) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        paused_ = paused;
        heardAt_ = SDL_GetPerformanceCounter();
    }
    SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void SoundDevice::SetVolume(int32_t percent, bool muted) {
    std::lock_guard<std::mutex> lock(mutex_);
    volume_ = std::clamp(percent, 0, 100);
    muted_ = muted;
}

void SoundDevice::Fill(uint8_t* out, int bytes) {
    auto* to = reinterpret_cast<int16_t*>(out);
    const std::size_t wanted = static_cast<std::size_t>(bytes) / 2;
    std::lock_guard<std::mutex> lock(mutex_);
    // Whole sample frames only, so that the channels stay in step.
    const std::size_t take = std::min(wanted, queue_.size()) / channels_ * channels_;
    const int32_t volume = muted_ ? 0 : volume_;
    for (std::size_t i = 0; i < take; ++i) to[i] = static_cast<int16_t>(queue_[i] * volume / 100);
    std::fill(to + take, to + wanted, int16_t{0});
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(take));
    consumed_ += static_cast<int64_t>(take / channels_);
    // Marks well behind what is heard are of no more use.
    while (marks_.size() > 1 && marks_[1].position + bufferFrames_ * 4 < consumed_) marks_.pop_front();
}

}  // namespace kest::tool
