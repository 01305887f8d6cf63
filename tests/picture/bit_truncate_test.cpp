/*
 * Checks the bit-truncating picture converter, the gamma table it reads and the mode-to-converter
 * dispatch, through the picture harness's one-pixel and whole-picture runs. A ConverterRuns object
 * carries converter state across calls: frame 0 starts a run and takes that run's gamma, and later
 * frames keep it. As these cases show, a word holds green in bits 15 to 11, red in 10 to 6, blue
 * in 5 to 1 and intensity in bit 0, each colour from the top five bits of its byte. Source rows
 * come bottom first, target rows top first.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "picture/gamma_table.h"
#include "picture_harness.h"

namespace kest {
namespace {

using testing::ConvertPixel;
using testing::FlatSource;
using testing::kUntouched;
using testing::Source;
using testing::Target;

TEST(GammaTable, EndsGuardsAndMidTones) {
    struct Case {
        double gamma;
        uint16_t at128;
    } const cases[] = {{1.0, 128}, {2.0, 181}, {0.5, 64}, {3.0, 203}, {0.1, 0}};
    GammaTable built{};
    for (const Case& c : cases) {
        BuildGammaTable(built, c.gamma);
        const uint16_t* table = built.Entries();
        EXPECT_EQ(built.identity, c.gamma == 1.0) << c.gamma;
        EXPECT_EQ(table[128], c.at128) << c.gamma;
        EXPECT_EQ(table[0], 0) << c.gamma;
        EXPECT_EQ(table[255], 255) << c.gamma;
        // Entries() can be indexed below zero: eight guard entries on each side read 0 below the
        // table and 255 above it, so indexes from -8 to 263 give clamped values.
        for (int i = 1; i <= 8; ++i) {
            EXPECT_EQ(table[-i], 0) << c.gamma;
            EXPECT_EQ(table[255 + i], 255) << c.gamma;
        }
        // Entries never decrease from 0 to 255 at any of these gammas.
        for (int i = 1; i < 256; ++i) ASSERT_LE(table[i - 1], table[i]) << c.gamma << " at " << i;
    }
    // The same table, rebuilt at 1.0 after gamma 0.1, must hold the identity in both Entries() and
    // bytes, with nothing left from the earlier build.
    BuildGammaTable(built, 1.0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(built.Entries()[i], i);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(built.bytes[i], i);
    EXPECT_TRUE(built.identity);
}

TEST(BitTruncate, PixelWords) {
    testing::ConverterRuns runs;
    struct Case {
        uint8_t blue, green, red;
        int32_t intensity;
        Pixel16 word;
    } const cases[] = {
        {255, 255, 255, 1, 0xFFFF}, {255, 255, 255, 0, 0xFFFE}, {0, 0, 248, 0, 0x07C0}, {0, 248, 0, 0, 0xF800},
        {248, 0, 0, 0, 0x003E},     {4, 4, 4, 1, 0x0001},       {4, 4, 3, 1, 0x0000},   {7, 7, 7, 1, 0x0001},
        {8, 8, 8, 1, 0x0842},       {4, 4, 4, 0, 0x0000},
    };
    // With intensity on, bit 0 follows bit 2 (value 4) of the channels: 4,4,4 and 7,7,7 set it,
    // while 4,4,3 and 8,8,8 leave it clear. 8,8,8 gives field 1 in each colour, 0x0842.
    for (const Case& c : cases)
        EXPECT_EQ(ConvertPixel(runs, ConvertBitTruncate, c.blue, c.green, c.red, 0, 1.0, c.intensity), c.word)
            << int(c.blue) << "," << int(c.green) << "," << int(c.red) << " intensity " << c.intensity;

    // Stored high byte first.
    Target target(1, 1);
    Convert(runs, ConvertBitTruncate, FlatSource(1, 1, 0, 0, 248), target, 0);
    // The word's bytes are read in memory order, so the high byte comes first whatever the host's
    // byte order.
    const auto* bytes = reinterpret_cast<const uint8_t*>(target.words.data());
    EXPECT_EQ(bytes[0], 0x07);
    EXPECT_EQ(bytes[1], 0xC0);
}

TEST(BitTruncate, GammaIsTakenOnFrameZeroOnly) {
    testing::ConverterRuns runs;
    // 128 is 181 under gamma 2.0: green field 22, not 16.
    EXPECT_EQ(ConvertPixel(runs, ConvertBitTruncate, 0, 128, 0, 0, 2.0), 22 << 11);
    // Frames 1 and 7 pass other gammas, and those are ignored because the run took 2.0 on frame 0.
    EXPECT_EQ(ConvertPixel(runs, ConvertBitTruncate, 0, 128, 0, 1, 1.0), 22 << 11);
    EXPECT_EQ(ConvertPixel(runs, ConvertBitTruncate, 0, 128, 0, 7, 0.5), 22 << 11);
    // A new run rebuilds it.
    EXPECT_EQ(ConvertPixel(runs, ConvertBitTruncate, 0, 128, 0, 0, 0.5), 8 << 11);
}

TEST(BitTruncate, BottomRowFirstIntoTopRowFirst) {
    testing::ConverterRuns runs;
    // 3 x 2 source, stride 12 bytes, into 4 x 2: the bottom row fills
    // destination row 1 and column 3 stays as it was.
    Source source = FlatSource(3, 2, 0, 0, 0);
    // Each row is 3 pixels of 3 bytes, padded from 9 to 12 bytes, so two rows take 24.
    ASSERT_EQ(source.bytes.size(), 24u);
    for (int32_t x = 0; x < 3; ++x) source.Pixel(0, x)[0] = static_cast<uint8_t>(8 * (x + 1));  // blue 8, 16, 24
    for (int32_t x = 0; x < 3; ++x) source.Pixel(1, x)[2] = static_cast<uint8_t>(8 * (x + 1));  // red 8, 16, 24
    Target target(4, 2);
    Convert(runs, ConvertBitTruncate, source, target, 0);
    for (int32_t x = 0; x < 3; ++x) {
        // Blue 8, 16 and 24 give fields 1, 2 and 3 at bit 1, so 2, 4 and 6. Red lands at bit 6, so
        // 64, 128 and 192.
        EXPECT_EQ(target.At(1, x), (x + 1) << 1) << x;
        EXPECT_EQ(target.At(0, x), (x + 1) << 6) << x;
    }
    // Column 3 lies past the source width and must keep the harness's marker.
    EXPECT_EQ(target.At(0, 3), kUntouched);
    EXPECT_EQ(target.At(1, 3), kUntouched);
}

TEST(BitTruncate, LargerSourceGivesItsLowerLeftCorner) {
    testing::ConverterRuns runs;
    // 600 x 600: blue marks columns past 511, red rows past 511.
    Source source = FlatSource(600, 600, 0, 0, 0);
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 600; ++x) {
            uint8_t* p = source.Pixel(y, x);
            p[0] = x >= 512 ? 255 : 0;
            p[2] = y >= 512 ? 255 : 0;
            p[1] = static_cast<uint8_t>((x + y) * 8);
        }
    Target target(512, 512);
    Convert(runs, ConvertBitTruncate, source, target, 0);
    // Only green survives, because the marked columns and rows past 511 are never taken. Target
    // (y, x), counted from the bottom, comes from source (y, x). For example, x = y = 20 gives
    // green 320 & 255 = 64, field 8, word 8 << 11.
    for (int32_t y = 0; y < 512; ++y)
        for (int32_t x = 0; x < 512; ++x)
            ASSERT_EQ(target.FromBottom(y, x), ((x + y) * 8 & 255) >> 3 << 11) << y << "," << x;
}

TEST(ConverterDispatch, EachModeHasItsConverterAndTheRestTruncate) {
    EXPECT_EQ(SelectPictureConverter(0), ConvertBitTruncate);
    EXPECT_EQ(SelectPictureConverter(1), ConvertDither2x2);
    EXPECT_EQ(SelectPictureConverter(2), ConvertDither4x4);
    EXPECT_EQ(SelectPictureConverter(3), ConvertTemporalDither2x2);
    EXPECT_EQ(SelectPictureConverter(4), ConvertTemporalErrorDiffusion);
    EXPECT_EQ(SelectPictureConverter(5), ConvertPlanarErrorDiffusion);
    // Any mode above 5 selects bit truncation, up to 65535.
    for (uint16_t mode : {uint16_t{6}, uint16_t{7}, uint16_t{256}, uint16_t{32768}, uint16_t{65535}})
        EXPECT_EQ(SelectPictureConverter(mode), ConvertBitTruncate) << mode;
}

}  // namespace
}  // namespace kest
