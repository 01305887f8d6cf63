/*
 * Builds a ten-second synthetic source that needs no input file: 256 x 192 pictures at 30 frames a
 * second, with optional 48 kHz stereo sound. DemoClip computes each picture and audio block on
 * request from the frame or sample number alone. It writes them into buffers it owns and reuses,
 * so a returned pointer is meant for use before the next call of the same kind.
 */
#include "input/demo_clip.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kest::tool {
namespace {

constexpr int32_t kWidth = 256, kHeight = 192, kFps = 30, kFrames = 300;
constexpr int32_t kAudioRate = 48000;
// Rows are padded to a multiple of 4 bytes; 256 x 3 = 768 already is one, so the stride is 768.
constexpr int32_t kStride = (kWidth * 3 + 3) / 4 * 4;
constexpr double kPi = 3.14159265358979323846;

struct Bgr {
    uint8_t b, g, r;
};

uint8_t Byte(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

// Top row is y = 0 here; the picture buffer is filled bottom row first.
Bgr DemoPixel(int32_t x, int32_t y, int32_t frame) {
    if (y < 64) {  // colour bars scrolling left, two pixels a frame
        static const Bgr bars[8] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                    {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {16, 16, 16}};
        // Each bar is 32 pixels wide. Adding 2 x frame shifts the pattern left two pixels a frame,
        // and the pattern wraps after eight bars.
        return bars[((x + 2 * frame) / 32) % 8];
    }
    if (y < 128) {  // four 16-line ramps: grey, red, green, blue, with a slow breathing offset
        // The offset grows with the line within each 16-line band and follows a 150-frame sine of
        // up to 24 levels. Byte clamps the sum at 255 near the right edge.
        const double level = x + 24.0 * std::sin(2 * kPi * frame / 150.0) * (y % 16) / 16.0;
        const uint8_t v = Byte(level);
        // Components are in blue, green, red order, so {0, 0, v} fills only the red byte.
        switch ((y - 64) / 16) {
            case 0: return {v, v, v};
            case 1: return {0, 0, v};
            case 2: return {0, v, 0};
            default: return {v, 0, 0};
        }
    }
    if (x < 128) {  // a zone plate whose rings drift outwards
        // The rings are centred at (64, 160) in the lower-left quarter, and subtracting frame x
        // 0.3 from the phase moves them outwards.
        const double dx = x - 64.0, dy = y - 160.0;
        const double v = 127.5 + 127.5 * std::cos((dx * dx + dy * dy) * 0.02 - frame * 0.3);
        return {Byte(v), Byte(v), Byte(v)};
    }
    // One-pixel checks and thin lines, with a square bouncing across them.
    const int32_t bx = 128 + static_cast<int32_t>(std::abs(((frame * 3) % 200) - 100)) ;
    const int32_t by = 136 + static_cast<int32_t>(std::abs(((frame * 2) % 80) - 40)) / 2;
    if (x >= bx && x < bx + 12 && y >= by && y < by + 12) return {40, 200, 255};
    if (y < 160) return ((x + y) & 1) ? Bgr{255, 255, 255} : Bgr{0, 0, 0};
    if (y < 176) return (x % 3 == 0) ? Bgr{0, 0, 255} : ((x % 3 == 1) ? Bgr{0, 255, 0} : Bgr{255, 0, 0});
    return (y % 2 == 0) ? Bgr{200, 200, 200} : Bgr{60, 60, 60};
}

// Left and right of sample frame i: a sweep from 100 Hz to 6 kHz over 6 s,
// 1 s of silence, 440 Hz left and 660 Hz right for 2 s, then silence.
void DemoSound(int64_t i, int16_t& left, int16_t& right) {
    const double t = static_cast<double>(i) / kAudioRate;
    double l = 0, r = 0;
    if (t < 6.0) {
        const double f0 = 100, f1 = 6000, span = 6.0;
        // k makes the frequency f0 x e^(kt) reach 6 kHz at t = 6. The phase is that frequency
        // integrated over time, which keeps the sweep free of jumps.
        const double k = std::log(f1 / f0) / span;
        const double phase = 2 * kPi * f0 * (std::exp(k * t) - 1) / k;
        l = r = 0.5 * std::sin(phase);
    } else if (t >= 7.0 && t < 9.0) {
        l = 0.25 * std::sin(2 * kPi * 440 * t);
        r = 0.25 * std::sin(2 * kPi * 660 * t);
    }
    // Peaks are 0.5 and 0.25 of full scale, so lround stays inside the int16_t range.
    left = static_cast<int16_t>(std::lround(l * 32767));
    right = static_cast<int16_t>(std::lround(r * 32767));
}

class DemoClip final : public FrameSource {
public:
    explicit DemoClip(bool withAudio) : picture_(static_cast<std::size_t>(kStride) * kHeight, 0) {
        shape_.width = kWidth;
        shape_.height = kHeight;
        shape_.rate = kFps;
        shape_.scale = 1;
        shape_.frameCount = kFrames;
        if (withAudio) {
            shape_.hasAudio = true;
            shape_.audioRate = kAudioRate;
            shape_.audioChannels = 2;
            // 48000 x 300 / 30 = 480000 sample frames, ten seconds to match the pictures.
            shape_.audioSamples = kAudioRate * kFrames / kFps;
        }
    }

    const SourceShape& Shape() const override { return shape_; }

    const uint8_t* Picture(int32_t frame) override {
        for (int32_t y = 0; y < kHeight; ++y) {
            // Row y of the picture lands at kHeight - 1 - y in the buffer, so the bottom row comes
            // first.
            uint8_t* row = &picture_[static_cast<std::size_t>(kHeight - 1 - y) * kStride];
            for (int32_t x = 0; x < kWidth; ++x) {
                const Bgr p = DemoPixel(x, y, frame);
                row[3 * x] = p.b, row[3 * x + 1] = p.g, row[3 * x + 2] = p.r;
            }
        }
        return picture_.data();
    }

    const int16_t* Audio(int32_t start, int32_t count) override {
        // A negative count gives an empty buffer, and samples past the clip's end stay zero, so
        // any range can be asked for.
        sound_.assign(static_cast<std::size_t>(std::max(count, 0)) * 2, 0);
        for (int32_t i = 0; i < count; ++i) {
            const int64_t at = int64_t{start} + i;
            if (at < shape_.audioSamples) DemoSound(at, sound_[2 * static_cast<std::size_t>(i)], sound_[2 * static_cast<std::size_t>(i) + 1]);
        }
        return sound_.data();
    }

private:
    SourceShape shape_;
    std::vector<uint8_t> picture_;
    std::vector<int16_t> sound_;
};

}  // namespace

std::unique_ptr<FrameSource> MakeDemoClip(bool withAudio) { return std::make_unique<DemoClip>(withAudio); }

}  // namespace kest::tool
