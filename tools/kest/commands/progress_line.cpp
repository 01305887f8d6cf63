/*
 * Draws one self-overwriting progress line on stderr using carriage returns, redrawn at most about
 * ten times a second. The constructor decides once whether the line is drawn at all; Show redraws
 * it with frames, rate and time left, and Finish blanks it so later output starts on a clean line.
 */
#include "commands/progress_line.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace kest::tool {
namespace {

std::string Clock(double seconds) {
    // Rounds to whole seconds: 59.6 s gives "1:00" and 125 s gives "2:05".
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

ProgressLine::ProgressLine(bool enabled)
    : enabled_(enabled && ::isatty(STDERR_FILENO)), start_(std::chrono::steady_clock::now()), lastDraw_(start_) {}

void ProgressLine::Show(int32_t frame, int32_t frameCount) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // A few redraws a second are enough, and the first frame always shows.
    if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100) && frame + 1 < frameCount) return;
    lastDraw_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double fps = elapsed > 0 ? frame / elapsed : 0;
    const double percent = frameCount > 0 ? 100.0 * frame / frameCount : 0;
    const std::string left = fps > 0 ? Clock((frameCount - frame) / fps) : "?:??";
    std::fprintf(stderr, "\rframe %d/%d  %5.1f%%  %6.1f fps  %s left   ", frame, frameCount, percent, fps, left.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressLine::Finish() {
    if (!drawn_) return;
    // Overwrites 60 columns with spaces and returns to column 0.
    std::fprintf(stderr, "\r%*s\r", 60, "");
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace kest::tool
