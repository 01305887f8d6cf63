/*
 * Runs the kest tool, ffmpeg, ffprobe and bash scripts for the end-to-end tests, in one of two
 * ways. Most runs go through one shell command line via std::system, with standard output and
 * error sent to files in a fresh scratch folder that are then read back. The others fork and exec
 * the tool directly, so that a test can watch the live process (its stop, its kernel wait channel,
 * its read count, its peak memory) before FinishKest, GiveUp or wait4 reaps it. Every scratch
 * folder is numbered inside one root per test process, and only the process that made that root
 * removes it. Around these sit helpers for files, WAV samples, decoded pictures and movie frames.
 */
#include "tool_runner.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "format/movie_reader.h"
#include "movie/player_screen.h"

namespace kest::testing {
namespace {

// Wraps text in single quotes for sh, and turns each quote inside it into '\'' (close, escaped
// quote, reopen), so "it's" becomes 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds one sh command line. A positive seconds wraps the program in timeout, which kills it 5 s
// after its first signal if it is still running. A producer's output is piped in instead of the
// input file, and the producer's own errors are dropped. The prefix goes first, before everything
// else (a ulimit, or a variable assignment).
ToolRun Run(const std::string& program, const std::vector<std::string>& args, const std::string& input = "/dev/null",
            int seconds = 0, const std::string& prefix = {}, const std::string& producer = {}) {
    const std::string dir = ScratchDir();
    std::string command = prefix + (seconds > 0 ? "timeout -k 5 " + std::to_string(seconds) + " " + Quote(program) : Quote(program));
    for (const auto& a : args) command += " " + Quote(a);
    command += " >" + Quote(dir + "out") + " 2>" + Quote(dir + "err");
    // The redirections are added before the pipe is joined, so they apply only to the program.
    // With a producer, the program's standard input is the pipe.
    command = producer.empty() ? command + " <" + Quote(input) : producer + " 2>/dev/null | " + command;
    const int raw = std::system(command.c_str());
    ToolRun run;
    // This is -1 when system itself fails or the shell ends on a signal. Otherwise it is the
    // shell's exit status, which is the last command's.
    run.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadText(dir + "out");
    run.err = ReadText(dir + "err");
    return run;
}

}  // namespace

ToolRun RunKest(const std::vector<std::string>& args) { return Run(KEST_TOOL, args); }

ToolRun RunKestWithInput(const std::vector<std::string>& args, const std::string& input, int seconds) {
    ToolRun run = Run(KEST_TOOL, args, input, seconds);
    // timeout exits 124 after its first signal ends the program, and 137 (128 + 9) when it had to
    // kill it. Both become -1.
    if (run.status == 124 || run.status == 137) run.status = -1;  // timeout's own: the tool hung
    return run;
}

ToolRun RunKestFromPipe(const std::vector<std::string>& args, const std::string& producer, int seconds) {
    ToolRun run = Run(KEST_TOOL, args, "/dev/null", seconds, {}, producer);
    if (run.status == 124 || run.status == 137) run.status = -1;
    return run;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEST_TESTS_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KEST_TESTS_UNDER_ASAN 1
#endif

ToolRun RunKestWithin(uint64_t bytes, const std::vector<std::string>& args) {
#ifdef KEST_TESTS_UNDER_ASAN
    // AddressSanitizer reserves terabytes of address space for its shadow,
    // so a limit on it cannot be set; the commands run unlimited there.
    (void)bytes;
    return Run(KEST_TOOL, args);
#else
    // ulimit -v counts KiB, so 64 MiB becomes 65536. The limit holds only in the shell that runs
    // this one command.
    return Run(KEST_TOOL, args, "/dev/null", 0, "ulimit -v " + std::to_string(bytes / 1024) + " && ");
#endif
}

// wait4 reaps the child and fills its resource usage. On Linux ru_maxrss is the peak resident size
// in KiB. peakKiB stays -1 under AddressSanitizer, or when the fork or the wait fails; in that
// last case the run is also left as it was made.
ToolRun RunKestMeasured(const std::vector<std::string>& args, long& peakKiB) {
    const RunningKest kest = StartKest(args);
    ToolRun run;
    peakKiB = -1;
    int status = 0;
    struct rusage usage {};
    if (kest.pid < 0 || ::wait4(kest.pid, &status, 0, &usage) != kest.pid) return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadText(kest.dir + "out");
    run.err = ReadText(kest.dir + "err");
#ifndef KEST_TESTS_UNDER_ASAN
    peakKiB = usage.ru_maxrss;
#endif
    return run;
}

ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args) { return Run(program, args); }

void RunFfmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"-hide_banner", "-loglevel", "error", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    const ToolRun run = Run(KEST_FFMPEG, all);
    ASSERT_EQ(run.status, 0) << run.err;
}

// script passes the typed bytes from its own standard input to the pseudo-terminal. Output and
// errors end up mixed in one file, and run.err stays empty.
ToolRun RunKestOnTerminal(const std::vector<std::string>& args, const std::string& typed) {
    std::string command = Quote(KEST_TOOL);
    for (const auto& a : args) command += " " + Quote(a);
    const std::string dir = ScratchDir();
    WriteBytes(dir + "typed", typed.data(), typed.size());
    // script(1) runs the command on a pseudo-terminal of its own.
    const std::string shell = "script -qec " + Quote(command) + " /dev/null <" + Quote(dir + "typed") + " >" +
                              Quote(dir + "out") + " 2>&1";
    const int raw = std::system(shell.c_str());
    ToolRun run;
    run.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadText(dir + "out");
    return run;
}

// The argv strings and their pointers are built before the fork, and a nullptr ends the pointer
// list as execv needs. The child opens its own files, then replaces its standard streams with
// them. An exec that fails ends the child with status 127 through _exit.
RunningKest StartKest(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                      const std::string& input) {
    RunningKest kest;
    kest.dir = ScratchDir();
    std::vector<std::string> argv = {KEST_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const std::string out = kest.dir + "out", err = kest.dir + "err";
    const pid_t child = ::fork();
    if (child == 0) {
        for (const std::string& variable : environment) ::putenv(const_cast<char*>(variable.c_str()));
        const int in = ::open(input.c_str(), O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0), ::dup2(o, 1), ::dup2(e, 2);
        ::execv(KEST_TOOL, pointers.data());
        ::_exit(127);
    }
    kest.pid = child;
    return kest;
}

namespace {

// A process the test gives up on is not left behind.
bool GiveUp(const RunningKest& kest) {
    ::kill(kest.pid, SIGKILL);
    ::waitpid(kest.pid, nullptr, 0);
    return false;
}

}  // namespace

// The wait returns true only when it reports a stop. WNOWAIT leaves that state to be collected
// later by FinishKest or GiveUp.
bool WaitUntilStopped(const RunningKest& kest) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(kest.pid), &info, WSTOPPED | WNOWAIT) == 0 && info.si_code == CLD_STOPPED)
        return true;
    return GiveUp(kest);
}

// Reads /proc/<pid>/wchan every 10 ms, up to 3000 times (about 30 s), looking for the kernel
// function the child sleeps in. It stops early once the child has exited, because WNOHANG reports
// si_pid 0 while nothing has happened yet. A true result leaves the child running.
bool WaitUntilBlockedIn(const RunningKest& kest, const std::string& wchan) {
    for (int i = 0; i < 3000; ++i) {
        if (ReadText("/proc/" + std::to_string(kest.pid) + "/wchan").find(wchan) != std::string::npos) return true;
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(kest.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
            break;
        ::usleep(10000);
    }
    return GiveUp(kest);
}

// Polls every 10 ms, so seconds * 100 polls is about that many seconds (5 gives 500). A child
// still running then is killed and reaped, and only its error output is returned. A failing
// waitpid returns the run untouched.
ToolRun FinishKest(const RunningKest& kest, int seconds) {
    ToolRun run;
    int status = 0;
    for (int waited = 0;; ++waited) {
        const pid_t done = ::waitpid(kest.pid, &status, WNOHANG);
        if (done == kest.pid) break;
        if (done < 0) return run;
        if (waited == seconds * 100) {
            ::kill(kest.pid, SIGKILL);
            ::waitpid(kest.pid, &status, 0);
            run.err = ReadText(kest.dir + "err");
            return run;
        }
        ::usleep(10000);
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadText(kest.dir + "out");
    run.err = ReadText(kest.dir + "err");
    return run;
}

// The signal is sent while the child is stopped, and SIGCONT then lets it run and handle that
// signal.
ToolRun RunKestSignalledWhenStopped(const std::vector<std::string>& args, int signal) {
    const RunningKest kest = StartKest(args);
    if (WaitUntilStopped(kest)) {
        ::kill(kest.pid, signal);
        ::kill(kest.pid, SIGCONT);
    }
    return FinishKest(kest);
}

CountedRun RunKestCountingReads(const std::vector<std::string>& args) {
    const RunningKest kest = StartKest(args);
    CountedRun counted;
    // The finished process stays unreaped while its counts are read.
    siginfo_t info{};
    // Waiting with WNOWAIT leaves the exited child unreaped, so /proc/<pid>/io still holds its
    // syscr count of read calls. FinishKest reaps it afterwards.
    if (::waitid(P_PID, static_cast<id_t>(kest.pid), &info, WEXITED | WNOWAIT) == 0) {
        const std::string io = ReadText("/proc/" + std::to_string(kest.pid) + "/io");
        const std::size_t at = io.find("syscr: ");
        if (at != std::string::npos) counted.readCalls = std::stoull(io.substr(at + 7));
    }
    counted.run = FinishKest(kest);
    return counted;
}

ToolRun RunBash(const std::string& script) {
    const std::string dir = ScratchDir();
    // In a folder of its own, so that a stray file it makes (a file named
    // "-") is no other run's input.
    const std::string text = "cd " + Quote(dir) + " || exit 99\n" + script;
    WriteBytes(dir + "script", text.data(), text.size());
    // The script finds the tool through the variable KEST.
    return Run("/bin/bash", {dir + "script"}, "/dev/null", 0, "KEST=" + Quote(KEST_TOOL) + " ");
}

std::string Probe(const std::string& path, const std::string& entries) {
    std::string ffprobe = KEST_FFMPEG;
    // Swaps the last "ffmpeg" in KEST_FFMPEG's path for "ffprobe", so that path must contain
    // "ffmpeg". nw=1:nk=1 prints bare values, without section names or keys. A failed probe
    // returns an empty string.
    ffprobe.replace(ffprobe.rfind("ffmpeg"), 6, "ffprobe");
    const ToolRun run = Run(ffprobe, {"-v", "error", "-count_frames", "-show_entries", entries, "-of", "default=nw=1:nk=1", path});
    return run.status == 0 ? run.out : std::string();
}

namespace {

// One folder for the whole test process, removed when it ends, so that runs
// leave nothing behind in the temporary folder. A forked child that ends
// before its exec must not take it with it: only the process that made it
// removes it.
struct ScratchRoot {
    // The owner pid is taken when the root is made, so a forked child that runs the destructor
    // leaves the folder alone.
    const pid_t owner = ::getpid();
    const std::string path = ::testing::TempDir() + "kest_tool_" + std::to_string(owner) + "/";
    ~ScratchRoot() {
        std::error_code ignored;
        if (::getpid() == owner) std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

std::string ScratchDir() {
    // The root is built on the first call. The atomic counter keeps folder numbers distinct across
    // threads, and remove_all clears whatever a folder of the same name already held.
    static ScratchRoot root;
    static std::atomic<int> serial{0};
    const std::string dir = root.path + std::to_string(serial++) + "/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const void* bytes, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

// Writes <path>.rgb beside the input. The size check expects exactly one picture of width * height
// * 3 bytes.
std::vector<uint8_t> DecodeRgb(const std::string& path, int width, int height) {
    const std::string raw = path + ".rgb";
    RunFfmpeg({"-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", raw});
    std::vector<uint8_t> rgb = ReadBytes(raw);
    EXPECT_EQ(rgb.size(), static_cast<std::size_t>(width) * height * 3) << path;
    return rgb;
}

MoviePictureRgb MovieRgb(const std::string& movie, int frame) {
    const std::vector<uint8_t> bytes = ReadBytes(movie);
    const MovieReport report = InspectMovie(bytes.data(), bytes.size());
    MovieFrame record;
    std::string why;
    if (!report.readable || !ReadMovieFrame(report.layout, bytes.data(), bytes.size(), static_cast<uint64_t>(frame), record, why)) {
        ADD_FAILURE() << movie << " has no frame " << frame << " " << why;
        return {};
    }
    const tool::RgbImage picture = tool::RenderPicture(report.layout, record);
    return {picture.width, picture.height, picture.rgb};
}

Wav ReadWav(const std::string& path) {
    const std::vector<uint8_t> b = ReadBytes(path);
    // Reads a little-endian 32-bit value at a byte offset.
    auto u32 = [&](std::size_t at) { return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24; };
    Wav wav;
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(&b[8], "WAVE", 4) != 0) {
        ADD_FAILURE() << path << " is not a WAV file";
        return wav;
    }
    // Walks the RIFF chunks that follow the 12-byte header. Each chunk is 8 header bytes plus its
    // size, padded to an even length: a chunk of 17 bytes moves on by 8 + 18.
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = u32(at + 4);
        if (std::memcmp(&b[at], "fmt ", 4) == 0) {
            // Inside "fmt " the channel count sits after the 8-byte header and the 2-byte format
            // tag, and the rate comes right after it.
            wav.channels = b[at + 10] | b[at + 11] << 8;
            wav.rate = static_cast<int>(u32(at + 12));
        } else if (std::memcmp(&b[at], "data", 4) == 0) {
            // The count is limited to the bytes really present, then halved into 16-bit samples.
            // Reading ends at the first data chunk.
            const std::size_t count = std::min<std::size_t>(size, b.size() - at - 8) / 2;
            for (std::size_t i = 0; i < count; ++i)
                wav.samples.push_back(static_cast<int16_t>(b[at + 8 + 2 * i] | b[at + 9 + 2 * i] << 8));
            break;
        }
        at += 8 + size + (size & 1);
    }
    return wav;
}

// Writes the frames and samples as raw files beside the container, then has ffmpeg mux them as
// bgr24 video and 16-bit PCM sound.
void MuxRaw(const std::string& container, int width, int height, int fps, const std::vector<uint8_t>& bgrFrames,
            int audioRate, int channels, const std::vector<int16_t>& samples) {
    const std::string video = container + ".bgr", audio = container + ".pcm";
    WriteBytes(video, bgrFrames.data(), bgrFrames.size());
    WriteBytes(audio, samples.data(), samples.size() * sizeof(int16_t));
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    RunFfmpeg({"-f", "rawvideo", "-pix_fmt", "bgr24", "-s", size, "-r", std::to_string(fps), "-i", video, "-f", "s16le",
               "-ar", std::to_string(audioRate), "-ac", std::to_string(channels), "-i", audio, "-c:v", "rawvideo",
               "-pix_fmt", "bgr24", "-c:a", "pcm_s16le", container});
}

}  // namespace kest::testing
