// The files an input reads, for the rule that no output lands on one of
// them: the file itself, or every picture of an image sequence.
#pragma once

#include <string>
#include <vector>

namespace kest::tool {

// `input` itself, or for a pattern such as img%03d.png that names no file
// of its own, the pictures FFmpeg's image sequence reader takes: from the
// first of numbers 0 to 4 that exists up to the last one before a gap.
std::vector<std::string> FilesOfInput(const std::string& input);

}  // namespace kest::tool
