// The player's 60 Hz clock for movies without sound, and what the settings
// keys do to a record.
#include <gtest/gtest.h>

#include <vector>

#include "play/play_keys.h"
#include "play/play_source.h"

namespace kest::testing {
namespace {

TEST(PlayClock, FramesHeldForTheHeadersTickCountsAtTheRate) {
    struct Case {
        uint32_t ticksMin, ticksMax;
        double fps;
        std::vector<int64_t> starts;  // of frames 0, 1, 2, ...
    };
    const Case cases[] = {
        {2, 3, 25, {0, 2, 5, 7, 10, 12, 14, 17, 19, 22, 24}},  // 2.4 ticks a frame
        {2, 2, 30, {0, 2, 4, 6, 8}},
        {1, 1, 60, {0, 1, 2, 3}},
        {2, 3, 0, {0, 3, 5, 8, 10}},     // no rate known: the middle of the counts
        {2, 3, 60, {0, 2, 4, 6}},        // a rate the counts do not allow: held for the fewest ticks
        {4, 5, 12.5, {0, 5, 10, 14, 19}},
    };
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < c.starts.size(); ++i) {
            const auto frame = static_cast<int64_t>(i);
            EXPECT_EQ(tool::FrameStartTick(frame, c.ticksMin, c.ticksMax, c.fps), c.starts[i]) << c.fps << " fps, frame " << i;
            if (i + 1 == c.starts.size()) break;
            const int64_t held = c.starts[i + 1] - c.starts[i];
            EXPECT_GE(held, std::max<int64_t>(c.ticksMin, 1));
            EXPECT_LE(held, std::max(c.ticksMin, c.ticksMax));
            // Every tick of its time shows it.
            for (int64_t tick = c.starts[i]; tick < c.starts[i + 1]; ++tick)
                EXPECT_EQ(tool::FrameAtTick(tick, c.ticksMin, c.ticksMax, c.fps), frame) << c.fps << " fps, tick " << tick;
        }
    }
}

TEST(PlayKeys, SettingsKeysStayWithinWhatTheDialogOffers) {
    OutputSettings s = DefaultSettings();
    ASSERT_TRUE(tool::ChangeSetting(tool::KeyOfCharacter('6'), s));
    EXPECT_EQ(s.reduceMode, 5);
    ASSERT_TRUE(tool::ChangeSetting(tool::KeyOfCharacter('1'), s));
    EXPECT_EQ(s.reduceMode, 0);

    // Gamma in tenths, from an odd value too, and never past 0.1 or 3.0.
    s.gamma = 1.04;
    tool::ChangeSetting(tool::KeyOfCharacter('G'), s);
    EXPECT_DOUBLE_EQ(s.gamma, 1.1);
    for (int i = 0; i < 40; ++i) tool::ChangeSetting(tool::KeyOfCharacter('g'), s);
    EXPECT_DOUBLE_EQ(s.gamma, 0.1);
    for (int i = 0; i < 40; ++i) tool::ChangeSetting(tool::KeyOfCharacter('G'), s);
    EXPECT_DOUBLE_EQ(s.gamma, 3.0);

    // Centring: both ways, across, down, off.
    std::vector<std::pair<int32_t, int32_t>> centring;
    for (int i = 0; i < 4; ++i) {
        tool::ChangeSetting(tool::KeyOfCharacter('c'), s);
        centring.push_back({s.centerHorizontally, s.centerVertically});
    }
    EXPECT_EQ(centring, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {1, 0}, {0, 1}, {0, 0}}));

    // The sound formats round the table, from a record's out-of-range row too.
    s.audioFormatIndex = 16;
    tool::ChangeSetting(tool::KeyOfCharacter('a'), s);
    EXPECT_EQ(s.audioFormatIndex, 0);
    s.audioFormatIndex = 99;
    tool::ChangeSetting(tool::KeyOfCharacter('a'), s);
    EXPECT_EQ(s.audioFormatIndex, 0);
    s.lineSpacing = 2;
    tool::ChangeSetting(tool::KeyOfCharacter('l'), s);
    EXPECT_EQ(s.lineSpacing, 0);
    tool::ChangeSetting(tool::KeyOfCharacter('b'), s);
    EXPECT_EQ(s.useIntensityBit, 1);

    EXPECT_FALSE(tool::ChangeSetting(tool::KeyOfCharacter(' '), s));
}

}  // namespace
}  // namespace kest::testing
