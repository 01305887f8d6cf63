/*
 * Writes progress as key=value blocks to a file or standard output, at most one block each half
 * second, while End always writes its block. The constructor checks the path as an output and owns
 * the FILE only when it opened it. A failed write or flush warns, closes an owned file and turns
 * the report off for the rest of the work, so Update and End then do nothing.
 */
#include "commands/progress_report.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstring>

#include "commands/log_level.h"
#include "commands/tool_error.h"

namespace kest::tool {

ProgressReport::ProgressReport(const std::string& path, Overwrite policy, const std::vector<std::string>& inputs)
    : path_(path) {
    // Standard output is borrowed: owned_ stays false, so neither the destructor nor a failed
    // write closes it.
    if (NamesStandardOutput(path)) {
        out_ = stdout;
        return;
    }
    // Built only for its checks against the policy and the inputs, which happen before fopen
    // truncates the file.
    const OutputTarget checked(path, policy, inputs);
    out_ = std::fopen(path.c_str(), "w");
    if (!out_) throw ToolError("cannot create the progress file " + path + ": " + std::strerror(errno));
    owned_ = true;
}

ProgressReport::~ProgressReport() {
    if (owned_) std::fclose(out_);
}

void ProgressReport::Update(int64_t done, int64_t total) {
    // out_ is null for a default-constructed report and after a failed write.
    if (!out_) return;
    const auto now = std::chrono::steady_clock::now();
    // The first block always goes out at once; later ones wait until 500 ms have passed since the
    // last.
    if (written_ && now - lastWrite_ < std::chrono::milliseconds(500)) return;
    Write(done, total, false);
}

void ProgressReport::End(int64_t done, int64_t total) {
    if (out_) Write(done, total, true);
}

void ProgressReport::Write(int64_t done, int64_t total, bool last) {
    const auto now = std::chrono::steady_clock::now();
    lastWrite_ = now;
    written_ = true;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double fps = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
    // The time reached comes from frames done and the set rate: 120 frames at 30 fps gives 4000000
    // us, shown as 00:00:04.000000; with no rate set it stays 0, and so does speed.
    const int64_t micros = rate_ > 0 ? std::llround(static_cast<double>(done) / rate_ * 1e6) : 0;
    // Speed is output seconds per second of work: 4 s of output in 0.5 s gives 8x.
    const double speed = elapsed > 0 ? static_cast<double>(micros) / 1e6 / elapsed : 0;
    const int64_t seconds = micros / 1000000;
    std::fprintf(out_,
                 "frame=%" PRId64 "\ntotal_frames=%" PRId64 "\nfps=%.2f\ntime=%02" PRId64 ":%02" PRId64 ":%02" PRId64
                 ".%06" PRId64 "\nout_time_us=%" PRId64 "\nspeed=%.3gx\nprogress=%s\n",
                 done, total, fps, seconds / 3600, seconds / 60 % 60, seconds % 60, micros % 1000000, micros, speed,
                 last ? "end" : "continue");
    if (std::fflush(out_) != 0 || std::ferror(out_)) {
        // The work goes on without its reader; the report is not the result.
        if (Logs(LogLevel::Warning))
            std::fprintf(stderr, "kest: warning: the progress report to %s stopped: %s\n", path_.c_str(), std::strerror(errno));
        if (owned_) std::fclose(out_);
        out_ = nullptr;
        owned_ = false;
    }
}

}  // namespace kest::tool
