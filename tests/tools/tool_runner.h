// Running the kest binary and the ffmpeg program from tests, and reading
// back what they wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kest::testing {

struct ToolRun {
    int status = -1;  // exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs `kest` with `args` (no shell quoting needed).
ToolRun RunKest(const std::vector<std::string>& args);
// The same with standard input read from `input` (a file or a FIFO), and
// killed after `seconds` (status -1) should it hang.
ToolRun RunKestWithInput(const std::vector<std::string>& args, const std::string& input, int seconds = 120);
// The same with standard input a pipe from the shell command `producer`
// (a pipe cannot seek, unlike a file given with <).
ToolRun RunKestFromPipe(const std::vector<std::string>& args, const std::string& producer, int seconds = 120);
// Runs `kest` with its address space held to `bytes` (the shell's ulimit -v),
// so that a command which reads a whole large file into memory fails.
ToolRun RunKestWithin(uint64_t bytes, const std::vector<std::string>& args);
// Runs `kest` with `args` and gives the most memory it held at once (its
// peak resident set, KiB) in `peakKiB`; -1 under AddressSanitizer, whose
// own bookkeeping grows with every allocation made.
ToolRun RunKestMeasured(const std::vector<std::string>& args, long& peakKiB);
// Runs any program found on PATH.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args);
// Runs the ffmpeg program; fails the test when it does not succeed.
void RunFfmpeg(const std::vector<std::string>& args);
// Runs `kest` with a terminal as its standard input and output, typing
// `typed` into it; what it printed on the terminal is in `out`.
ToolRun RunKestOnTerminal(const std::vector<std::string>& args, const std::string& typed);
// Runs `kest` with `args`, which make it stop itself (SIGSTOP) on the way;
// sends it `signal` while it is stopped, then lets it go on.
ToolRun RunKestSignalledWhenStopped(const std::vector<std::string>& args, int signal);

// A kest process of the test's own, for what must happen while it runs.
// `environment` adds variables ("KEST_TEST_STOP=commit"); standard input is
// `input`.
struct RunningKest {
    int pid = -1;
    std::string dir;  // where its standard output and error go
};
RunningKest StartKest(const std::vector<std::string>& args, const std::vector<std::string>& environment = {},
                      const std::string& input = "/dev/null");
// True once the process has stopped itself (SIGSTOP); false when it ended
// (the Wait functions end a process they give up on).
bool WaitUntilStopped(const RunningKest& kest);
// True once the process waits in a kernel function whose name holds `wchan`
// ("wait_for_partner": opening a FIFO nobody has opened from the other end;
// "pipe_read": reading a pipe or FIFO that holds nothing).
bool WaitUntilBlockedIn(const RunningKest& kest, const std::string& wchan);
// Waits for the process to end, killing it after `seconds` (status -1: it
// did not end by itself).
ToolRun FinishKest(const RunningKest& kest, int seconds = 120);
// The read calls (read, pread and their kind) a run of `kest` made.
struct CountedRun {
    ToolRun run;
    uint64_t readCalls = 0;
};
CountedRun RunKestCountingReads(const std::vector<std::string>& args);

// Runs a bash script with $KEST naming the tool, in a new empty folder;
// status, stdout and stderr are the script's.
ToolRun RunBash(const std::string& script);
// The ffprobe program's answer for `entries` (as -show_entries takes them)
// of `path`, one value a line; empty when it cannot read the file.
std::string Probe(const std::string& path, const std::string& entries);

// A fresh, empty folder for one test, ending in '/'.
std::string ScratchDir();

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const void* bytes, std::size_t size);

// A picture file decoded by ffmpeg to RGB, 3 bytes a pixel, top row first.
std::vector<uint8_t> DecodeRgb(const std::string& path, int width, int height);

// Frame `frame` of a movie's picture as the player shows its colours, RGB
// top row first (width x height of the movie's stored picture).
struct MoviePictureRgb {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};
MoviePictureRgb MovieRgb(const std::string& movie, int frame);

// The samples of a 16-bit PCM WAV file, with its rate and channels.
struct Wav {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;
};
Wav ReadWav(const std::string& path);

// Raw top-down BGR24 frames and 16-bit sound muxed by ffmpeg without any
// conversion into `container` (a file name ending in .nut, .avi, ...).
void MuxRaw(const std::string& container, int width, int height, int fps, const std::vector<uint8_t>& bgrFrames,
            int audioRate, int channels, const std::vector<int16_t>& samples);

}  // namespace kest::testing
