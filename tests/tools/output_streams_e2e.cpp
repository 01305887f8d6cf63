// Standard output and input as ffmpeg and sox users know them: `-` (and
// the system's names for it) writes the output's bytes and nothing else to
// standard output, every message goes to stderr, a closed pipe is one line
// and exit 1, and a movie is read from standard input.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "format/movie_reader.h"
#include "tool_runner.h"

namespace kest::testing {
namespace {

namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }
// A report but its first line, the one naming the file.
std::string AfterFirstLine(const std::string& text) {
    const std::size_t at = text.find('\n');
    return at == std::string::npos ? std::string() : text.substr(at);
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// 16 x 16, 10 fps, 8 frames with a tone, and the movie made from it.
struct Fixture {
    std::string dir, input, movie;
};
Fixture Make() {
    Fixture f;
    f.dir = ScratchDir();
    f.input = f.dir + "tiny.mkv";
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=16x16:rate=10:duration=0.8", "-f", "lavfi", "-i",
               "sine=frequency=440:sample_rate=16000:duration=0.8", "-c:v", "ffv1", "-c:a", "pcm_s16le", f.input});
    f.movie = f.dir + "m.KTD";
    EXPECT_EQ(RunKest({"export", f.input, "-o", f.movie, "-q"}).status, 0);
    return f;
}

// Each output written to standard output, under each of its names, holds
// exactly the bytes the same output written to a file holds, whether stderr
// goes elsewhere or into the very same file; the summary is on stderr.
TEST(KestStreams, StandardOutputHoldsTheOutputAndNothingElse) {
    const Fixture f = Make();
    struct Case {
        std::vector<std::string> args;  // OUT is the output
        const char* extension;          // of the output written to a file
        const char* summary;
    };
    const Case cases[] = {
        {{"export", f.input, "-o", "OUT"}, ".KTD", "8 frames at 10 fps, 0.80 s, 16 x 16"},
        {{"extract", f.movie, "--wav", "OUT"}, ".wav", "samples at 15625 Hz"},
        {{"extract", f.movie, "--frame", "2", "--png", "OUT"}, ".png", "frame 2"},
        {{"settings", "make", "--reduce", "bit", "-o", "OUT"}, ".bin", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        auto with = [&](const std::string& out) {
            std::vector<std::string> args = c.args;
            std::replace(args.begin(), args.end(), std::string("OUT"), out);
            return args;
        };
        const std::string named = f.dir + "named" + c.extension;
        const ToolRun run = RunKest(with(named));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(Has(run.err, c.summary)) << run.err;
        const std::vector<uint8_t> expected = ReadBytes(named);
        // Every name of standard output for the movie, two for the rest.
        std::vector<std::string> names = {"-", "/dev/stdout"};
        if (c.args[0] == "export") names.insert(names.end(), {"pipe:1", "/dev/fd/1", "/proc/self/fd/1"});
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            std::string command = "\"$KEST\"";
            for (const std::string& a : with(name)) command += " " + Quoted(a);
            const ToolRun apart = RunBash(command + " > " + f.dir + "apart 2> " + f.dir + "messages");
            EXPECT_EQ(apart.status, 0) << apart.err;
            EXPECT_TRUE(ReadBytes(f.dir + "apart") == expected);
            const std::vector<uint8_t> messages = ReadBytes(f.dir + "messages");
            EXPECT_TRUE(Has(std::string(messages.begin(), messages.end()), c.summary));
            const ToolRun shared = RunBash(command + " > " + f.dir + "shared 2>&1");
            EXPECT_EQ(shared.status, 0);
            EXPECT_TRUE(ReadBytes(f.dir + "shared") == expected);
        }
        EXPECT_FALSE(fs::exists(f.dir + "-"));
    }
}

// Down a pipe: a movie that the next kest reads from standard input, a WAV
// whose sizes say "to the end", a preview in a container that streams; a
// container that must go back to finish is refused with the reason.
TEST(KestStreams, PipesCarryMoviesSoundAndPreviews) {
    const Fixture f = Make();
    ToolRun run = RunBash("\"$KEST\" export " + Quoted(f.input) + " -o - -q | \"$KEST\" info -");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "file          standard input")) << run.out;
    EXPECT_TRUE(Has(run.out, "frames        8 (from the file length)")) << run.out;
    EXPECT_TRUE(Has(run.out, "valid         yes")) << run.out;

    run = RunBash("\"$KEST\" extract " + Quoted(f.movie) + " --wav - | cat > " + f.dir + "piped.wav");
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(RunKest({"extract", f.movie, "--wav", f.dir + "file.wav"}).status, 0);
    const Wav piped = ReadWav(f.dir + "piped.wav"), file = ReadWav(f.dir + "file.wav");
    EXPECT_EQ(piped.rate, 15625);
    EXPECT_FALSE(piped.samples.empty());
    EXPECT_TRUE(piped.samples == file.samples);

    run = RunBash("\"$KEST\" extract " + Quoted(f.movie) + " --preview - | cat > " + f.dir + "piped.mkv");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Probe(f.dir + "piped.mkv", "stream=nb_read_frames").substr(0, 2), "8\n");
    // A terminal is no place for a movie's bytes.
    run = RunKestOnTerminal({"export", f.input, "-o", "-"}, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.out, "standard output is a terminal")) << run.out;
    for (const char* format : {"mp4", "mov"}) {
        run = RunBash("\"$KEST\" extract " + Quoted(f.movie) + " --preview - -f " + format + " | cat > /dev/null; exit ${PIPESTATUS[0]}");
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(Has(run.err, "cannot be sent down a pipe")) << run.err;
        EXPECT_TRUE(Has(run.err, "mkv")) << run.err;
    }
}

// A reader that stops early ends the command with one line and exit 1,
// never with a signal death. The outputs are larger than a pipe holds.
TEST(KestStreams, AClosedPipeIsOneLineAndExitOne) {
    const Fixture f = Make();
    const std::string large = f.dir + "large.KTD";
    ASSERT_EQ(RunKest({"export", f.input, "-o", large, "-q", "--size", "256x192", "--audio", "pcm48s"}).status, 0);
    const std::vector<std::string> commands = {
        "export " + Quoted(f.input) + " --size 256x192 -o -",
        "extract " + Quoted(large) + " --wav -",
        "extract " + Quoted(large) + " --preview - -f gif",
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const ToolRun run = RunBash("\"$KEST\" " + command + " 2> " + f.dir + "err | head -c 10 > /dev/null; exit ${PIPESTATUS[0]}");
        const std::vector<uint8_t> bytes = ReadBytes(f.dir + "err");
        const std::string err(bytes.begin(), bytes.end());
        EXPECT_EQ(run.status, 1) << err;
        EXPECT_TRUE(Has(err, "closed the pipe")) << err;
        EXPECT_EQ(Lines(err.substr(err.find("kest: "))), 1) << err;
    }
}

// `kest info -` and `kest extract - ...` read the movie from standard
// input, from a file and from a pipe alike.
TEST(KestStreams, MoviesAreReadFromStandardInput) {
    const Fixture f = Make();
    const ToolRun byName = RunKest({"info", f.movie});
    ASSERT_EQ(byName.status, 0);
    const std::string report = AfterFirstLine(byName.out);
    ASSERT_EQ(RunKest({"extract", f.movie, "--frame", "5", "--png", f.dir + "named.png"}).status, 0);
    for (const std::string& feed : {"< " + Quoted(f.movie), "cat " + Quoted(f.movie) + " |"}) {
        SCOPED_TRACE(feed);
        const bool piped = feed[0] == 'c';
        ToolRun run = RunBash(piped ? feed + " \"$KEST\" info -" : "\"$KEST\" info - " + feed);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(AfterFirstLine(run.out), report);
        const std::string png = f.dir + (piped ? "piped.png" : "redirected.png");
        const std::string extract = "\"$KEST\" extract - --frame 5 --png " + png + " -y";
        run = RunBash(piped ? feed + " " + extract : extract + " " + feed);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(ReadBytes(png) == ReadBytes(f.dir + "named.png"));
    }
}

// What the user asked to read must reach them: help and the version into a
// full disk are failures.
TEST(KestStreams, HelpAndVersionIntoAFullDiskFail) {
    for (const char* command : {"--version", "export --help", "help info"}) {
        SCOPED_TRACE(command);
        const ToolRun run = RunBash(std::string("\"$KEST\" ") + command + " > /dev/full");
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(Has(run.err, "cannot write to standard output")) << run.err;
    }
}

}  // namespace
}  // namespace kest::testing
