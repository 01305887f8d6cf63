// The screen the player shows a picture on, and its drawing at any size.
#include <gtest/gtest.h>

#include <vector>

#include "base/big_endian.h"
#include "format/movie_format.h"
#include "movie/player_screen.h"

namespace kest::tool {
namespace {

MovieLayout Layout(uint32_t width, uint32_t height, uint32_t linePitch) {
    MovieLayout layout;
    layout.width = width;
    layout.height = height;
    layout.frameCount = 1;
    layout.frameHeader.linePitch = linePitch;
    return layout;
}

TEST(PlayerScreen, TheWindowFollowsTheWidthTheHeightAndTheLineSpacing) {
    struct Case {
        uint32_t width, height, pitch;
        int32_t screenWidth, screenLines;
    };
    const Case cases[] = {
        {256, 192, 1024, 256, 256}, {12, 8, 2048, 256, 256},    {128, 128, 2048, 256, 256},
        {256, 256, 1024, 256, 256}, {260, 256, 1024, 512, 256}, {512, 200, 1024, 512, 256},
        {400, 200, 2048, 512, 512}, {300, 300, 1024, 512, 512}, {512, 512, 1024, 512, 512},
    };
    for (const Case& c : cases) {
        const ScreenWindow window = VisibleScreen(Layout(c.width, c.height, c.pitch));
        EXPECT_EQ(window.width, c.screenWidth) << c.width << "x" << c.height << " pitch " << c.pitch;
        EXPECT_EQ(window.lines, c.screenLines) << c.width << "x" << c.height << " pitch " << c.pitch;
    }
}

// Drawn at a size the window does not divide (as a resized window is), each
// pixel shows the screen pixel under it, and nothing outside the window.
TEST(PlayerScreen, DrawsTheWindowAtAnySize) {
    const uint32_t width = 300, height = 260;  // wider and taller than the 256 x 256 window
    const MovieLayout layout = Layout(width, height, 1024);
    std::vector<uint8_t> picture(std::size_t{width} * height * 2);
    auto word = [](uint32_t x, uint32_t y) { return static_cast<uint16_t>((x * 131 + y * 7919) & 0xFFFF); };
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) PutBigEndian16(&picture[2 * (std::size_t{y} * width + x)], word(x, y));
    MovieFrame frame;
    frame.header.destAddress = kScreenBase;
    frame.header.linePitch = 1024;
    frame.picture = picture.data();

    RgbImage out;
    out.width = 300;
    out.height = 200;
    DrawScreen(layout, frame, ScreenWindow{256, 256}, out);
    ASSERT_EQ(out.rgb.size(), 300u * 200 * 3);
    for (int32_t oy = 0; oy < out.height; ++oy)
        for (int32_t ox = 0; ox < out.width; ++ox) {
            const Rgb8 want = ExpandPixel16(word(static_cast<uint32_t>(ox * 256 / 300), static_cast<uint32_t>(oy * 256 / 200)));
            const uint8_t* got = &out.rgb[(static_cast<std::size_t>(oy) * out.width + ox) * 3];
            ASSERT_EQ(got[0], want.r) << ox << "," << oy;
            ASSERT_EQ(got[1], want.g) << ox << "," << oy;
            ASSERT_EQ(got[2], want.b) << ox << "," << oy;
        }
}

// Where a frame lands in screen memory, word by word as the player copies
// it: the form the drawing's row-at-a-time walk must match.
std::vector<uint16_t> PlainScreenWords(const MovieLayout& layout, const MovieFrame& frame, const ScreenWindow& window) {
    std::vector<uint16_t> memory(static_cast<std::size_t>(window.width) * window.lines, 0);
    for (uint64_t row = 0; row < layout.height; ++row)
        for (uint64_t column = 0; column < layout.width; ++column) {
            const uint64_t address = uint64_t{frame.header.destAddress} + row * frame.header.linePitch + 2 * column;
            if (address < kScreenBase || address - kScreenBase >= uint64_t{kScreenSide} * kScreenSide * 2) continue;
            const uint64_t pixel = (address - kScreenBase) / 2, x = pixel % kScreenSide, y = pixel / kScreenSide;
            if (x < static_cast<uint64_t>(window.width) && y < static_cast<uint64_t>(window.lines))
                memory[y * window.width + x] = static_cast<uint16_t>(GetBigEndian16(frame.picture + 2 * (row * layout.width + column)));
        }
    return memory;
}

// Pictures placed anywhere, in or partly out of screen memory, at odd
// addresses and pitches, their rows running on past the right edge: drawn
// one screen pixel to one output pixel, each shows the word the player's
// copy leaves there.
TEST(PlayerScreen, EveryPlacementDrawsTheWordsThePlayerLeaves) {
    struct Case {
        uint32_t width, height, pitch;
        int64_t at;  // from the start of screen memory, in bytes
        ScreenWindow window;
    };
    const int64_t end = int64_t{kScreenSide} * kScreenSide * 2;
    const Case cases[] = {
        {256, 192, 1024, 32 * 1024, {256, 256}}, {300, 260, 1024, 0, {512, 512}},   {300, 100, 1200, 400, {512, 512}},
        {100, 50, 2047, -3001, {256, 256}},      {77, 40, 1001, 1, {512, 512}},     {512, 40, 1024, end - 5001, {512, 512}},
        {600, 30, 1024, -701, {512, 256}},       {64, 64, 2048, end + 2, {256, 256}}, {9, 700, 1024, 0, {512, 512}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " pitch " << c.pitch << " at " << c.at);
        const MovieLayout layout = Layout(c.width, c.height, c.pitch);
        std::vector<uint8_t> picture(std::size_t{c.width} * c.height * 2);
        for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 37 + i / 511);
        MovieFrame frame;
        frame.header.destAddress = static_cast<uint32_t>(int64_t{kScreenBase} + c.at);
        frame.header.linePitch = c.pitch;
        frame.picture = picture.data();
        RgbImage out;
        out.width = c.window.width;
        out.height = c.window.lines;
        DrawScreen(layout, frame, c.window, out);
        const std::vector<uint16_t> words = PlainScreenWords(layout, frame, c.window);
        for (std::size_t i = 0; i < words.size(); ++i) {
            const Rgb8 want = ExpandPixel16(words[i]);
            ASSERT_EQ(out.rgb[3 * i], want.r) << "pixel " << i;
            ASSERT_EQ(out.rgb[3 * i + 1], want.g) << "pixel " << i;
            ASSERT_EQ(out.rgb[3 * i + 2], want.b) << "pixel " << i;
        }
    }
}

}  // namespace
}  // namespace kest::tool
