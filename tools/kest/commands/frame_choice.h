// Which frames of a movie `extract` writes and under which names: one frame
// by number or time, a range by numbers (N-M) or times (--from, --to), and
// the files of --frames in a folder or by a pattern such as frames/%05d.png.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "movie/movie_rate.h"

namespace kest::tool {

// Frames first to last, both included.
struct FrameSpan {
    uint64_t first = 0;
    uint64_t last = 0;
    uint64_t Count() const { return last - first + 1; }
};

// "N" or "N-M" (N up to M), as --frame takes it; a usage error otherwise.
FrameSpan ParseFrameNumbers(const std::string& option, const std::string& text);

// The frame showing at `seconds` into a movie playing at `rate`.
uint64_t FrameAtTime(double seconds, const MovieRate& rate);
// The last frame that starts before `seconds`; nothing when none does.
std::optional<uint64_t> LastFrameBefore(double seconds, const MovieRate& rate);

// The names of --frames' files. A text with a % is a pattern holding one
// number conversion (%d, %05d) and perhaps %% for a percent sign; any other
// text is a folder, in which frame N is frame_00000N.png.
class FrameFileNames {
public:
    // Throws a usage error for a pattern with no number or more than one.
    explicit FrameFileNames(const std::string& text);
    bool IsPattern() const { return pattern_; }
    const std::string& Folder() const { return folder_; }  // to create; may be empty
    std::string Name(uint64_t frame) const;

private:
    std::string text_;
    bool pattern_ = false;
    std::string folder_;
    std::string before_, after_;  // a pattern's text around its number
    int width_ = 0;
    bool zeros_ = false;
};

}  // namespace kest::tool
