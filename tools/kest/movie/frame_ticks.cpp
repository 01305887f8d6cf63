#include "movie/frame_ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "format/movie_format.h"
#include "movie/movie_file.h"

namespace kest::tool {
namespace {

// The sound's length pins the rate to within a sample or two: the export
// truncates the movie's sample count, and ADPCM stores two to a byte.
constexpr double kSampleSlack = 2;

// The ticks the export writes for a whole number of frames a second: its
// rounding (rate x 1.01, cut to an integer) maps every rate onto one of these.
std::optional<FrameTicks> TicksAt(int32_t wholeRate) { return ComputeFrameTicks(wholeRate, 1); }

}  // namespace

std::optional<std::string> TickContradiction(const MovieLayout& m) {
    const double samples = static_cast<double>(MovieSoundSamples(m));
    const double fps = MovieFrameRate(m);
    if (!(fps > 0) || m.ticksMin == 0 || m.ticksMax < m.ticksMin) return std::nullopt;
    const double frames = static_cast<double>(m.frameCount), rate = MovieSoundRate(m);
    const double fastest = rate * frames / std::max(samples - kSampleSlack, 1.0);
    const double slowest = rate * frames / (samples + kSampleSlack);

    // As the export computes them, for any rate the sound allows.
    const double lowWhole = std::floor(std::min(slowest * 1.01, 60.0)), highWhole = std::floor(std::min(fastest * 1.01, 60.0));
    for (double whole = std::max(lowWhole, 1.0); whole <= highWhole; ++whole) {
        const std::optional<FrameTicks> ticks = TicksAt(static_cast<int32_t>(whole));
        if (ticks && ticks->min == m.ticksMin && ticks->max == m.ticksMax) return std::nullopt;
    }
    // Or at least around the ticks a frame of that rate lasts.
    if (m.ticksMin <= 60 / slowest && m.ticksMax >= 60 / fastest) return std::nullopt;

    char text[320];
    const double ticks = 60 / fps;
    const std::optional<FrameTicks> expected = fps * 1.01 >= 60 ? TicksAt(60) : fps * 1.01 >= 1 ? TicksAt(static_cast<int32_t>(fps * 1.01)) : std::nullopt;
    char wanted[64];
    if (expected) std::snprintf(wanted, sizeof wanted, "the export writes %u-%u for it", expected->min, expected->max);
    else std::snprintf(wanted, sizeof wanted, "a frame lasts %.1f ticks", ticks);
    const double shown = (static_cast<double>(m.ticksMin) + m.ticksMax) / 2;
    std::snprintf(text, sizeof text,
                  "the frame tick counts %u-%u do not fit the frame rate of the %s, %.3f per second (%s): the player "
                  "times the pictures by the ticks, so they would run %s than the sound",
                  m.ticksMin, m.ticksMax, m.audioCode ? "sound" : "silent filler", fps, wanted,
                  shown < ticks ? "faster" : "slower");
    return std::string(text);
}

}  // namespace kest::tool
