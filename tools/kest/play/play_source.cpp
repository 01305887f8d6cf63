#include "play/play_source.h"

#include <algorithm>
#include <cmath>

namespace kest::tool {
namespace {

// Ticks a frame lasts on average: what the rate asks for, within the counts
// the header allows (equal counts leave no choice).
double TicksPerFrame(uint32_t ticksMin, uint32_t ticksMax, double framesPerSecond) {
    const double low = std::max(1u, ticksMin), high = std::max(low, static_cast<double>(ticksMax));
    const double wanted = framesPerSecond > 0 ? 60.0 / framesPerSecond : (low + high) / 2;
    return std::clamp(wanted, low, high);
}

}  // namespace

int64_t FrameStartTick(int64_t frame, uint32_t ticksMin, uint32_t ticksMax, double framesPerSecond) {
    // Rounding the running sum keeps every frame at the whole count below or
    // above the average, never further off.
    return static_cast<int64_t>(std::floor(static_cast<double>(frame) * TicksPerFrame(ticksMin, ticksMax, framesPerSecond) + 0.5));
}

int64_t FrameAtTick(int64_t tick, uint32_t ticksMin, uint32_t ticksMax, double framesPerSecond) {
    const double perFrame = TicksPerFrame(ticksMin, ticksMax, framesPerSecond);
    int64_t frame = std::max<int64_t>(0, static_cast<int64_t>(static_cast<double>(tick) / perFrame));
    while (frame > 0 && FrameStartTick(frame, ticksMin, ticksMax, framesPerSecond) > tick) --frame;
    while (FrameStartTick(frame + 1, ticksMin, ticksMax, framesPerSecond) <= tick) ++frame;
    return frame;
}

}  // namespace kest::tool
