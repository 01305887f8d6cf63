// A movie frame as the player shows it. Its words go into the screen memory
// (512 pixels a line, 1024 bytes, from 0xC00000) at destAddress, one row
// every linePitch bytes; the monitor shows a window at the top left of that
// memory, 256 or 512 pixels wide and 256 or 512 lines high, and always fills
// the same display with it. Each word is widened to 8-bit RGB.
//
// A caller picks what to draw (ScreenView), asks its size (ViewSize) and
// draws frames into an image of that size or any other (DrawScreen scales
// by repeating pixels), so that a still, a video and a window all show the
// same thing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/movie_reader.h"

namespace kest::tool {

inline constexpr int32_t kScreenSide = 512;   // the screen memory, pixels and lines
inline constexpr int32_t kDisplaySide = 512;  // what a window of any size is drawn at

struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;  // top row first, 3 bytes a pixel
};

// The part of the screen memory the monitor shows.
struct ScreenWindow {
    int32_t width = kScreenSide;  // pixels: 256 or 512
    int32_t lines = kScreenSide;  // 256 or 512
};

inline constexpr ScreenWindow kWholeScreenMemory{kScreenSide, kScreenSide};

// The window the movie's picture implies, as the export driver centres it:
// 256 pixels wide for a picture up to 256 wide, else 512; 256 lines when its
// rows (every other line with a line gap) fit in 256, else 512.
ScreenWindow VisibleScreen(const MovieLayout& layout);

// Where the picture's top-left pixel lies in the screen, and whether each
// axis is where --center puts it (an axis the picture fills counts as
// neither centred nor off-centre: `fills`).
struct PicturePlace {
    int32_t x = 0, y = 0;
    bool centredH = false, centredV = false;
    bool fillsH = false, fillsV = false;
};
PicturePlace PlaceOfPicture(const MovieLayout& layout);

// "256 x 256 screen, picture centred at (0, 32)".
std::string DescribeScreen(const MovieLayout& layout);

enum class ScreenView {
    Visible,  // the visible window, at the display size
    Memory,   // the whole 512 x 512 screen memory
    Picture,  // the stored picture alone, at its own size
};

// The size of what `view` draws of `layout`'s frames.
void ViewSize(const MovieLayout& layout, ScreenView view, int32_t& width, int32_t& height);

// `view` of `frame`, at ViewSize.
RgbImage DrawView(const MovieLayout& layout, const MovieFrame& frame, ScreenView view);

// `window` of the screen memory holding `frame`, drawn into `out` at
// out.width x out.height (which the caller sets; out.rgb is sized here),
// each pixel of the window repeated to fill its share.
void DrawScreen(const MovieLayout& layout, const MovieFrame& frame, const ScreenWindow& window, RgbImage& out);

// Only the stored picture, width x height.
RgbImage RenderPicture(const MovieLayout& layout, const MovieFrame& frame);

}  // namespace kest::tool
