// Progress for front-ends and scripts (--progress FILE, or - for standard
// output), in the key=value blocks of ffmpeg's -progress: each block ends
// with progress=continue, the last one with progress=end.
//
//   frame=120  total_frames=300  fps=241.3  time=00:00:04.000000
//   out_time_us=4000000  speed=8.04x  progress=continue     (one a line)
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "output/output_target.h"

namespace kest::tool {

class ProgressReport {
public:
    ProgressReport() = default;  // reports nothing
    // Opens `path` ("-" and the other names of standard output), checked as any output is
    // against `inputs` and `policy`; a log that grows while it is read, so
    // it is written in place. Throws ToolError when it cannot be opened.
    ProgressReport(const std::string& path, Overwrite policy, const std::vector<std::string>& inputs);
    ~ProgressReport();
    ProgressReport(const ProgressReport&) = delete;
    ProgressReport& operator=(const ProgressReport&) = delete;

    bool Active() const { return out_ != nullptr; }
    // Frames of the result a second, for the time it has reached.
    void SetFrameRate(double framesPerSecond) { rate_ = framesPerSecond; }
    // `done` of `total` frames: a block at once, then at most two a second.
    void Update(int64_t done, int64_t total);
    // The last block, whether the work completed or was cancelled.
    void End(int64_t done, int64_t total);

private:
    void Write(int64_t done, int64_t total, bool last);

    std::string path_;
    std::FILE* out_ = nullptr;
    bool owned_ = false;
    bool written_ = false;
    double rate_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastWrite_ = start_;
};

}  // namespace kest::tool
