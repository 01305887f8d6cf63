// Ctrl-C and SIGTERM stop every command within a record or a frame, at any
// point of its run: while the input is probed, while an output FIFO waits
// for its reader, while a movie streams in, between writing a file and
// putting it in place. The exit status is 130, the message one line, no
// temporary file is left, and no cancelled output takes an existing file's
// place.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>

#include "tool_runner.h"

namespace kest::testing {
namespace {

namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

std::set<std::string> Listing(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

const std::vector<uint8_t> kOldBytes = {'o', 'l', 'd'};

std::string TinyInput(const std::string& dir) {
    const std::string path = dir + "tiny.mkv";
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=16x16:rate=10:duration=0.8", "-f", "lavfi", "-i",
               "sine=frequency=440:sample_rate=16000:duration=0.8", "-c:v", "ffv1", "-c:a", "pcm_s16le", path});
    return path;
}

// A command that reads from a FIFO is certainly running, its handlers in
// place, once the FIFO's writer is let in; it then waits for bytes that do
// not come until the signal arrives.
TEST(KestCancel, ASignalWhileReadingAStreamEndsTheCommand) {
    const std::string dir = ScratchDir();
    const std::string input = TinyInput(dir);
    ASSERT_EQ(RunKest({"export", input, "-o", dir + "m.KTD", "-q"}).status, 0);
    const std::vector<uint8_t> video = ReadBytes(input), movie = ReadBytes(dir + "m.KTD");
    struct Case {
        const char* name;
        std::vector<std::string> args;  // FIFO is the stream
        const std::vector<uint8_t>& bytes;
        std::size_t sent;  // of those, before the signal
        int signal;
    };
    const Case cases[] = {
        {"export probing its input", {"export", "FIFO", "-o", dir + "x.KTD"}, video, 600, SIGINT},
        {"export probing standard input", {"export", "-", "-o", dir + "x.KTD"}, video, 600, SIGTERM},
        {"info of a stream", {"info", "-"}, movie, 3000, SIGINT},
        {"extract from a stream", {"extract", "-", "--wav", dir + "w.wav"}, movie, 3000, SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fifo = dir + "fifo";
        fs::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::vector<std::string> args = c.args;
        std::replace(args.begin(), args.end(), std::string("FIFO"), fifo);
        const bool standardInput = std::find(args.begin(), args.end(), "-") != args.end();
        RunningKest kest;
        int writer = -1;
        if (standardInput) {
            // The shell's way: the FIFO opened for reading as standard input.
            writer = ::open(fifo.c_str(), O_RDWR);
            kest = StartKest(args, {}, fifo);
        } else {
            kest = StartKest(args);
            writer = ::open(fifo.c_str(), O_WRONLY);
        }
        ASSERT_GE(writer, 0);
        ASSERT_EQ(::write(writer, c.bytes.data(), c.sent), static_cast<ssize_t>(c.sent));
        if (standardInput) {
            ASSERT_TRUE(WaitUntilBlockedIn(kest, "pipe_read"));
        }
        ::kill(kest.pid, c.signal);
        const ToolRun run = FinishKest(kest, 20);  // the writer stays open: only the signal can end it
        ::close(writer);
        EXPECT_EQ(run.status, 130) << run.err;
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        EXPECT_TRUE(Has(run.err, "cancel")) << run.err;
        EXPECT_EQ(Listing(dir), (std::set<std::string>{"tiny.mkv", "m.KTD", "fifo"}));
    }
}

// A FIFO target opens only when something reads it; a cancel ends the wait.
TEST(KestCancel, ASignalWhileAFifoWaitsForItsReaderEndsTheCommand) {
    const std::string dir = ScratchDir();
    const std::string input = TinyInput(dir);
    ASSERT_EQ(RunKest({"export", input, "-o", dir + "m.KTD", "-q"}).status, 0);
    const std::string fifo = dir + "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"export", input, "-o", fifo},
                                                 std::vector<std::string>{"extract", dir + "m.KTD", "--wav", fifo}}) {
        SCOPED_TRACE(args[0]);
        const RunningKest kest = StartKest(args);
        ASSERT_TRUE(WaitUntilBlockedIn(kest, "wait_for_partner"));
        ::kill(kest.pid, SIGTERM);
        const ToolRun run = FinishKest(kest, 20);
        EXPECT_EQ(run.status, 130) << run.err;
        EXPECT_TRUE(Has(run.err, "nothing was written")) << run.err;
        EXPECT_EQ(Lines(run.err), 1) << run.err;
    }
}

// Interrupted between its last write and the step that puts the file in
// place, a command of a single output keeps nothing of it.
TEST(KestCancel, ASignalBeforeTheFileIsInPlaceLeavesNothing) {
    const std::string dir = ScratchDir();
    const std::string input = TinyInput(dir);
    ASSERT_EQ(RunKest({"export", input, "-o", dir + "m.KTD", "-q"}).status, 0);
    // The output is OUT, a file already there when `replacing`.
    const std::vector<std::vector<std::string>> cases = {
        {"settings", "make", "--reduce", "bit", "-o", "OUT"},
        {"compare", input, "-o", "OUT.png"},
        {"extract", dir + "m.KTD", "--frame", "1", "--png", "OUT.png"},
        {"extract", dir + "m.KTD", "--wav", "OUT.wav"},
    };
    for (const auto& c : cases) {
        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(c[0] + (replacing ? " replacing" : ""));
            std::vector<std::string> args = c;
            std::string out;
            for (std::string& a : args)
                if (a.rfind("OUT", 0) == 0) out = a = dir + a;
            if (replacing) WriteBytes(out, kOldBytes.data(), kOldBytes.size());
            args.push_back("-y");
            const std::set<std::string> before = Listing(dir);
            const RunningKest kest = StartKest(args, {"KEST_TEST_STOP=commit"});
            ASSERT_TRUE(WaitUntilStopped(kest));
            ::kill(kest.pid, SIGINT);
            ::kill(kest.pid, SIGCONT);
            const ToolRun run = FinishKest(kest, 20);
            EXPECT_EQ(run.status, 130) << run.err;
            EXPECT_TRUE(Has(run.err, "cancelled; " + out + (replacing ? " was left as it was" : " was not created"))) << run.err;
            EXPECT_EQ(Lines(run.err), 1) << run.err;
            EXPECT_EQ(Listing(dir), before);
            if (replacing) {
                EXPECT_TRUE(ReadBytes(out) == kOldBytes);
            }
            std::filesystem::remove(out);
        }
    }
}

// Cancelled part way, the WAV is finished properly: in the target's place
// when nothing stood there, beside an existing file otherwise.
TEST(KestCancel, ACancelledWavIsKeptButNeverOverAFile) {
    const std::string dir = ScratchDir();
    const std::string input = TinyInput(dir);
    const std::string movie = dir + "m.KTD";
    ASSERT_EQ(RunKest({"export", input, "-o", movie, "-q", "--audio", "pcm16m"}).status, 0);
    const std::string wav = dir + "w.wav";
    ToolRun run = RunKestSignalledWhenStopped({"extract", movie, "--wav", wav, "--stop-at-frame", "3"}, SIGINT);
    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_TRUE(Has(run.err, wav + " holds the sound of the first 3 of 8 frames")) << run.err;
    EXPECT_EQ(ReadWav(wav).samples.size(), 3u * 1600);  // 16 kHz at 10 fps

    WriteBytes(wav, kOldBytes.data(), kOldBytes.size());
    run = RunKestSignalledWhenStopped({"extract", movie, "--wav", wav, "-y", "--stop-at-frame", "5"}, SIGTERM);
    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_TRUE(Has(run.err, wav + " was left as it was, and " + dir + "w.partial.wav holds the sound of the first 5"))
        << run.err;
    EXPECT_TRUE(ReadBytes(wav) == kOldBytes);
    EXPECT_EQ(ReadWav(dir + "w.partial.wav").samples.size(), 5u * 1600);
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"tiny.mkv", "m.KTD", "w.wav", "w.partial.wav"}));
}

}  // namespace
}  // namespace kest::testing
