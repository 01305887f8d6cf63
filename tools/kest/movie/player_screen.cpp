/*
 * Draws movie frames as RGB images the way the player's screen shows them. The frame's big-endian
 * words are laid into linear screen memory from the record's destination address and line pitch.
 * They are then scaled to the output size by picking the nearest source word. VisibleScreen sizes
 * the window from the picture's size, and PlaceOfPicture compares the stored position with the one
 * centring gives; DescribeScreen words both. RenderPicture bypasses the screen and expands the
 * picture alone.
 */
#include "movie/player_screen.h"

#include <algorithm>
#include <cstring>

#include "base/big_endian.h"
#include "format/movie_format.h"

namespace kest::tool {
namespace {

void PutPixel(uint8_t* rgb, uint16_t word) {
    const Rgb8 c = ExpandPixel16(word);
    rgb[0] = c.r;
    rgb[1] = c.g;
    rgb[2] = c.b;
}

uint32_t LinePitchOf(const MovieLayout& layout) {
    // A movie with no frames, or a zero pitch, counts as 1024 bytes a line.
    return layout.frameCount && layout.frameHeader.linePitch ? layout.frameHeader.linePitch : 1024u;
}

// The position --center gives a picture of this movie's size and spacing.
MovieGeometry CentredGeometry(const MovieLayout& layout) {
    OutputSettings centred{};
    centred.centerHorizontally = 1;
    centred.centerVertically = 1;
    // Only a pitch of 2048 is taken as lines with a gap; any other pitch gives no gap.
    centred.lineSpacing = static_cast<uint16_t>(LinePitchOf(layout) == 2048 ? LineSpacing::Gap : LineSpacing::NoGap);
    return ComputeGeometry(static_cast<int32_t>(layout.width), static_cast<int32_t>(layout.height), centred);
}

}  // namespace

ScreenWindow VisibleScreen(const MovieLayout& layout) {
    // This counts the 1024-byte lines the picture spans. For example, 200 rows at pitch 2048 span
    // 400 lines and need the full side, while at pitch 1024 they fit in 256.
    const uint64_t linesUsed = uint64_t{layout.height} * LinePitchOf(layout) / 1024;
    return {layout.width <= 256 ? 256 : kScreenSide, linesUsed <= 256 ? 256 : kScreenSide};
}

PicturePlace PlaceOfPicture(const MovieLayout& layout) {
    const MovieGeometry centred = CentredGeometry(layout);
    PicturePlace place;
    place.x = static_cast<int32_t>(layout.screenX);
    place.y = static_cast<int32_t>(layout.screenY);
    // When centring gives 0 on an axis, the picture fills that axis, so the axis is neither
    // centred nor off-centre.
    place.fillsH = centred.x == 0;
    place.fillsV = centred.y == 0;
    place.centredH = !place.fillsH && place.x == centred.x;
    place.centredV = !place.fillsV && place.y == centred.y;
    return place;
}

std::string DescribeScreen(const MovieLayout& layout) {
    const ScreenWindow window = VisibleScreen(layout);
    const PicturePlace p = PlaceOfPicture(layout);
    const bool offH = !p.fillsH && !p.centredH, offV = !p.fillsV && !p.centredV;
    std::string how;
    // Plain "centred " is used when at least one axis is centred and none is off-centre; an axis
    // that fills does not count against it.
    if ((p.centredH || p.centredV) && !offH && !offV) how = "centred ";
    else if (p.centredH) how = "centred horizontally ";
    else if (p.centredV) how = "centred vertically ";
    return std::to_string(window.width) + " x " + std::to_string(window.lines) + " screen, picture " + how + "at (" +
           std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

void ViewSize(const MovieLayout& layout, ScreenView view, int32_t& width, int32_t& height) {
    switch (view) {
        case ScreenView::Picture:
            width = static_cast<int32_t>(layout.width);
            height = static_cast<int32_t>(layout.height);
            return;
        case ScreenView::Memory:
            width = height = kScreenSide;
            return;
        case ScreenView::Visible:
            width = height = kDisplaySide;
            return;
    }
}

RgbImage DrawView(const MovieLayout& layout, const MovieFrame& frame, ScreenView view) {
    if (view == ScreenView::Picture) return RenderPicture(layout, frame);
    RgbImage image;
    ViewSize(layout, view, image.width, image.height);
    DrawScreen(layout, frame, view == ScreenView::Memory ? kWholeScreenMemory : VisibleScreen(layout), image);
    return image;
}

void DrawScreen(const MovieLayout& layout, const MovieFrame& frame, const ScreenWindow& window, RgbImage& out) {
    // The window's words first, as the player's copy leaves them. Screen
    // memory is linear: a row that runs past the right edge continues on the
    // next line, as it does in the player. A row's words follow one another
    // in memory, so its first word's place is found once and the rest step
    // on from it (the play draws every frame of a 30 fps video this way).
    std::vector<uint16_t> memory(static_cast<std::size_t>(window.width) * window.lines, 0);
    constexpr uint64_t kScreenBytes = uint64_t{kScreenSide} * kScreenSide * 2;
    for (uint64_t row = 0; row < layout.height; ++row) {
        const uint64_t start = uint64_t{frame.header.destAddress} + row * frame.header.linePitch;
        // The first column whose word lies in screen memory.
        uint64_t column = start >= kScreenBase ? 0 : (kScreenBase - start + 1) / 2;
        if (column >= layout.width) continue;
        const uint64_t offset = start + 2 * column - kScreenBase;
        if (offset >= kScreenBytes) continue;
        const uint64_t pixel = offset / 2;
        uint64_t x = pixel % kScreenSide, y = pixel / kScreenSide;
        // The row ends at its last column or at the last word inside screen memory, whichever
        // comes first.
        const uint64_t end = std::min<uint64_t>(layout.width, column + (kScreenBytes - offset + 1) / 2);
        const uint8_t* word = frame.picture + 2 * (row * layout.width + column);
        // Columns past the window's width are still walked, so x and y stay right for the next
        // line. Reaching the window's last line ends the row.
        for (; column < end && y < static_cast<uint64_t>(window.lines); ++column, word += 2) {
            if (x < static_cast<uint64_t>(window.width))
                memory[y * static_cast<uint64_t>(window.width) + x] = static_cast<uint16_t>(GetBigEndian16(word));
            if (++x == kScreenSide) x = 0, ++y;
        }
    }
    const std::size_t rowBytes = static_cast<std::size_t>(out.width) * 3;
    out.rgb.resize(rowBytes * static_cast<std::size_t>(out.height));
    std::vector<int32_t> source(static_cast<std::size_t>(out.width));
    // Each output column's source column is found once: a 256-wide window drawn 512 wide maps each
    // word to two outputs.
    for (int32_t ox = 0; ox < out.width; ++ox) source[static_cast<std::size_t>(ox)] = static_cast<int32_t>(int64_t{ox} * window.width / out.width);
    int64_t drawnLine = -1;
    for (int32_t oy = 0; oy < out.height; ++oy) {
        const int64_t line = int64_t{oy} * window.lines / out.height;
        uint8_t* to = &out.rgb[static_cast<std::size_t>(oy) * rowBytes];
        // An output line with the same source line as the one above is copied rather than redrawn;
        // when doubling, every line is copied once.
        if (line == drawnLine) {
            std::memcpy(to, to - rowBytes, rowBytes);
            continue;
        }
        const uint16_t* words = &memory[static_cast<std::size_t>(line) * static_cast<std::size_t>(window.width)];
        for (int32_t ox = 0; ox < out.width; ++ox) PutPixel(to + 3 * ox, words[source[static_cast<std::size_t>(ox)]]);
        drawnLine = line;
    }
}

RgbImage RenderPicture(const MovieLayout& layout, const MovieFrame& frame) {
    RgbImage picture{static_cast<int32_t>(layout.width), static_cast<int32_t>(layout.height), {}};
    // The picture is width × height big-endian words in row order, with no pitch between rows.
    const std::size_t pixels = std::size_t{layout.width} * layout.height;
    picture.rgb.resize(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i)
        PutPixel(&picture.rgb[3 * i], static_cast<uint16_t>(GetBigEndian16(frame.picture + 2 * i)));
    return picture;
}

}  // namespace kest::tool
