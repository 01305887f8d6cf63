// The `kest export` command line that makes the movie a player's settings
// show: what `kest play`'s key e prints, so that a choice made by eye is
// one paste away from the file.
#pragma once

#include <string>

#include "commands/input_options.h"
#include "kest/settings.h"

namespace kest::tool {

// A word a POSIX shell takes as it is, or quoted so that it does.
std::string ShellWord(const std::string& word);

// "kest export clip.mp4 -o clip.KTD --size 256x192 --reduce planar-ed ...":
// `input` (empty: the demo clip) taken with `taken`, every setting named.
std::string ExportCommandLine(const std::string& input, const std::string& output, const InputOptions& taken,
                              const OutputSettings& settings);

}  // namespace kest::tool
