// The progress line on stderr, drawn only when stderr is a terminal.
#pragma once

#include <chrono>
#include <cstdint>

#include "commands/cancel.h"

namespace kest::tool {

class ProgressLine {
public:
    explicit ProgressLine(bool enabled);
    void Show(int32_t frame, int32_t frameCount);  // frames done so far, total
    void Finish();                                 // ends the line, if one was drawn

private:
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace kest::tool
