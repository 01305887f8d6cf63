// The rate a movie plays at as its maker knows it, from sample counts that
// are whole and so a little off.
#include <gtest/gtest.h>

#include "movie/movie_rate.h"

namespace kest::tool {
namespace {

TEST(MovieRate, SnapsTheSoundsRateToTheCommonOneNearIt) {
    struct Case {
        uint64_t frames, adpcmBytes;  // ADPCM at 15625 Hz: 2 samples a byte
        uint32_t audioCode;           // 0: the silent filler
        const char* text;
        MovieRate::From from;
    };
    const Case cases[] = {
        {50, 15625, 0, "25", MovieRate::From::SilentFiller},
        {120, 15641, 0, "59.94", MovieRate::From::SilentFiller},  // 59.939 by the samples
        {60, 15640, 0x0403, "29.97", MovieRate::From::Sound},
        {300, 78125, 0x0403, "30", MovieRate::From::Sound},
        {25, 15625, 0x0403, "12.5", MovieRate::From::Sound},
        {73, 78125, 0x0403, "7.3", MovieRate::From::Sound},  // near no common rate: as measured
    };
    for (const Case& c : cases) {
        MovieLayout layout;
        layout.frameCount = c.frames;
        layout.audioBytes = c.adpcmBytes;
        layout.audioCode = c.audioCode;
        layout.audioFormatIndex = c.audioCode ? 0 : -1;
        const MovieRate rate = PlayRate(layout);
        EXPECT_EQ(RateText(rate.num, rate.den), c.text) << rate.measured;
        EXPECT_EQ(rate.from, c.from) << c.text;
    }
    EXPECT_EQ(RateText(24000, 1001), "23.976");
}

TEST(MovieRate, EqualTicksTellTheRateWhenNoSoundDoes) {
    MovieLayout layout;
    layout.frameCount = 10;
    layout.audioCode = 0x1234;  // a format nobody knows
    layout.ticksMin = layout.ticksMax = 4;
    MovieRate rate = PlayRate(layout);
    EXPECT_EQ(RateText(rate.num, rate.den), "15");
    EXPECT_EQ(rate.from, MovieRate::From::Ticks);
    layout.ticksMax = 5;  // 12 to 15 a second: only bounds
    rate = PlayRate(layout);
    EXPECT_EQ(rate.num, 0);
    EXPECT_EQ(rate.from, MovieRate::From::Nothing);
}

}  // namespace
}  // namespace kest::tool
