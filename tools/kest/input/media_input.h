// Any file FFmpeg can open, as the editor would deliver it: pictures shown
// as a player shows them (turned upright, square pixels, deinterlaced, HDR
// tone-mapped) scaled to the export's size in 24-bit BGR bottom-up at a
// constant rate of at most the player's 60 frames a second, sound as 16-bit
// interleaved samples at the source's rate (more than two channels mixed
// down to stereo), and the frame and sample counts of the exported range.
//
// Three steps, each in a file of its own: the scan reads the input's
// packets for the facts (media_scan), the plan turns facts and options into
// counts, sizes and notes (input_plan), and the source built here decodes
// what the plan says.
#pragma once

#include <memory>
#include <string>

#include "input/frame_source.h"
#include "input/input_plan.h"

namespace kest::tool {

// `path` is a file, an image sequence pattern such as img%03d.png, or "-"
// for standard input. Throws ToolError naming what failed (cannot open,
// not a video, no stream to show, empty range) and UsageError for options
// the input contradicts.
std::unique_ptr<FrameSource> OpenMediaInput(const std::string& path, const MediaOptions& options);

}  // namespace kest::tool
