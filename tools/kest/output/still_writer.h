// Writes an RGB picture as a still image file through FFmpeg's encoders:
// PNG, or JPEG or WebP, as the file's name says.
#pragma once

#include <string>

#include "movie/player_screen.h"

namespace kest::tool {

// Throws a usage error naming the formats when `name`'s extension is none
// of them, or a failure when this FFmpeg lacks the encoder.
void CheckStillName(const std::string& option, const std::string& name);

// Writes the picture to `fd` in the format `formatName`'s extension says;
// messages call it `name`. Throws ToolError naming the file and the reason.
void WriteStill(int fd, const std::string& name, const std::string& formatName, const RgbImage& image);

}  // namespace kest::tool
