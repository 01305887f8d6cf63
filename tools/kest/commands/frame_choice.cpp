/*
 * Turns --frame text, times and --frames text into frame numbers and file names for extract.
 * FrameAtTime and LastFrameBefore nudge by 1e-6 so float error at a frame boundary does not shift
 * the answer. FrameFileNames parses its pattern once, splitting it into the text before and after
 * its single conversion plus that conversion's width and zero flag, and Name then only fills in a
 * number.
 */
#include "commands/frame_choice.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "commands/option_values.h"
#include "commands/tool_error.h"

namespace kest::tool {

FrameSpan ParseFrameNumbers(const std::string& option, const std::string& text) {
    const std::string wanted = "a frame number (0 is the first) or a range of them, N-M";
    // The search starts at 1, so a leading '-' is never taken as the range dash; "-5" then fails
    // the digit check.
    const std::size_t dash = text.find('-', 1);
    const auto number = [&](const std::string& digits) {
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) RefuseValue(option, text, wanted);
        return static_cast<uint64_t>(ParseWholeNumber(option, digits, 0, INT64_MAX, wanted));
    };
    if (dash == std::string::npos) {
        const uint64_t frame = number(text);
        return {frame, frame};
    }
    const FrameSpan span{number(text.substr(0, dash)), number(text.substr(dash + 1))};
    // "7-3", for example, is refused.
    if (span.last < span.first) RefuseValue(option, text, "a range N-M with N up to M");
    return span;
}

// A time at a frame's very start (2 s of 25 fps) belongs to that frame, not
// the one before it, whatever the rounding of the seconds.
uint64_t FrameAtTime(double seconds, const MovieRate& rate) {
    // At 25 fps, 2 s can compute as 49.9999999; the nudge makes floor give 50.
    return static_cast<uint64_t>(std::floor(seconds * rate.num / rate.den + 1e-6));
}

std::optional<uint64_t> LastFrameBefore(double seconds, const MovieRate& rate) {
    // At 25 fps, 2 s gives ceil(50 - 1e-6) = 50 and so frame 49; 0.01 s gives 1 and so frame 0; 0
    // s gives 0 and so nothing.
    const double frames = std::ceil(seconds * rate.num / rate.den - 1e-6);
    if (frames < 1) return std::nullopt;
    return static_cast<uint64_t>(frames) - 1;
}

FrameFileNames::FrameFileNames(const std::string& text) : text_(text) {
    pattern_ = text.find('%') != std::string::npos;
    if (!pattern_) {
        folder_ = text;
        return;
    }
    const std::string wanted = "a file-name pattern with one frame number, such as frames/%05d.png";
    bool number = false;
    // Text is copied into before_ until the conversion, then into after_.
    std::string* part = &before_;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *part += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            *part += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        zeros_ = j < text.size() && text[j] == '0';
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') width_ = width_ * 10 + (text[j++] - '0');
        // Refuses a second conversion, a conversion not ending in d, or a width above 20.
        if (number || j >= text.size() || text[j] != 'd' || width_ > 20) RefuseValue("--frames", text, wanted);
        number = true;
        part = &after_;
        i = j;
    }
    if (!number) RefuseValue("--frames", text, wanted);
    // "frames/%05d.png" gives "frames"; "%d.png" gives an empty folder.
    folder_ = std::filesystem::path(text).parent_path().string();
}

std::string FrameFileNames::Name(uint64_t frame) const {
    if (!pattern_) {
        char name[40];
        std::snprintf(name, sizeof name, "frame_%06" PRIu64 ".png", frame);
        return (std::filesystem::path(folder_) / name).string();
    }
    std::string digits = std::to_string(frame);
    // With %05d, frame 42 becomes "00042"; with %5d, "   42"; a number wider than the width is
    // left whole.
    if (static_cast<int>(digits.size()) < width_) digits.insert(0, static_cast<std::size_t>(width_) - digits.size(), zeros_ ? '0' : ' ');
    return before_ + digits + after_;
}

}  // namespace kest::tool
