// The screen the player shows a picture on, and its drawing at any size.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kest::tool
