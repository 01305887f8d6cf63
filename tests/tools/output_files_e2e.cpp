// How every kest command writes its outputs: never over its own input, an
// existing file replaced only as -y, -n or the user's answer says and only
// by a complete result, a cancel (Ctrl-C or SIGTERM) that keeps what was
// made, free space checked first, and files in the format their name says.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <set>

#include "format/movie_reader.h"
#include "tool_runner.h"

namespace kest::testing {
namespace {

namespace fs = std::filesystem;

// Three bytes planted at an output path before a run. Byte equality afterwards shows the file was
// left alone. A size greater than three shows a real result replaced it.
const std::vector<uint8_t> kOldBytes = {'o', 'l', 'd'};

// Reads the whole file into memory and hands the buffer to InspectMovie. The tests use the
// report's readable flag and its layout (frame count, size, trailing bytes) to judge what a run
// left behind.
MovieReport Inspect(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return InspectMovie(bytes.data(), bytes.size());
}

// Collects bare file names, without the directory, into a set so comparisons ignore order. It does
// not recurse, so a subfolder counts as one entry. The tests compare these listings to prove that
// no temporary or partial file was left.
std::set<std::string> Listing(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// 16 x 16, 10 fps, 8 frames with a tone: quick to export, and with sound.
std::string TinyInput(const std::string& dir) {
    // 0.8 s at 10 fps gives 8 frames. That is where the 8 in "frame 0/8", "3 of 8" and frameCount
    // 8u later in the file comes from. Both streams use lossless codecs.
    const std::string path = dir + "tiny.mkv";
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=16x16:rate=10:duration=0.8", "-f", "lavfi", "-i",
               "sine=frequency=440:sample_rate=16000:duration=0.8", "-c:v", "ffv1", "-c:a", "pcm_s16le", path});
    return path;
}

// The tiny input as a movie: 8 frames with ADPCM sound.
std::string TinyMovie(const std::string& dir) {
    // Uses EXPECT rather than ASSERT, so a failed export still returns the path, and the caller's
    // later checks on the movie fail instead.
    const std::string movie = dir + "m.KTD";
    EXPECT_EQ(RunKest({"export", TinyInput(dir), "-o", movie, "-q"}).status, 0);
    return movie;
}

// Counts newline characters only. A single message ending in '\n' gives 1, and text with no
// trailing newline gives 0, so "one line" checks rely on messages ending in a newline.
int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// The input is offered as output under its own name, through a hard link and through a symlink.
// Every case must exit 1 with one line naming "the input" and leave the bytes untouched, even with
// -y.
TEST(KestOutputs, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
    const std::string dir = ScratchDir();
    // MP4 and MPEG-TS are the containers whose reading an emptied file
    // broke outright; the check must not depend on the format.
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=32x32:rate=10:duration=0.5", "-c:v", "mpeg4", dir + "in.mp4"});
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=32x32:rate=10:duration=0.5", "-c:v", "mpeg2video", dir + "in.ts"});
    for (const char* name : {"in.mp4", "in.ts"}) {
        const std::string input = dir + name;
        const std::vector<uint8_t> before = ReadBytes(input);
        // A hard link shares the file itself, so a comparison of names alone would miss it. The
        // symlink's target is relative and resolves against the link's own directory.
        fs::create_hard_link(input, input + ".hard");
        fs::create_symlink(name, input + ".link");
        for (const std::string& output : {input, input + ".hard", input + ".link"}) {
            SCOPED_TRACE(output);
            const ToolRun run = RunKest({"export", input, "-o", output, "-y"});
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find("the input"), std::string::npos) << run.err;
            EXPECT_EQ(Lines(run.err), 1) << run.err;
            EXPECT_TRUE(ReadBytes(input) == before);
        }
        // The other way round: the input named through the link.
        EXPECT_EQ(RunKest({"export", input + ".link", "-o", input, "-y"}).status, 1);
        EXPECT_TRUE(ReadBytes(input) == before);
    }

    // extract's outputs onto the movie it reads, through links where the
    // name must carry the output's extension.
    const std::string movie = TinyMovie(dir);
    // Snapshot of the movie, compared after every extract attempt below.
    const std::vector<uint8_t> before = ReadBytes(movie);
    // The links carry the extension each option demands, so the format check passes and only the
    // same-file check can stop the write. The symlink serves --png and the hard link serves
    // --preview.
    fs::create_symlink("m.KTD", dir + "m.png");
    fs::create_hard_link(movie, dir + "m.mp4");
    fs::create_directories(dir + "frames");
    // A link inside the frames folder named like the fourth frame file, pointing back up at the
    // movie. A --frames run that wrote frame 3 would overwrite the movie.
    fs::create_symlink("../m.KTD", dir + "frames/frame_000003.png");
    // Each case ends with the output path, which becomes the trace label. "--wav movie" names the
    // movie file directly.
    const std::vector<std::vector<std::string>> cases = {
        {"--wav", movie},
        {"--frame", "0", "--png", dir + "m.png"},
        {"--preview", dir + "m.mp4"},
        {"--frames", dir + "frames"},
    };
    for (const auto& options : cases) {
        SCOPED_TRACE(options.back());
        // -y comes first, so each refusal has to come from the same-file check and not from an
        // existing-file question.
        std::vector<std::string> args = {"extract", movie, "-y"};
        args.insert(args.end(), options.begin(), options.end());
        const ToolRun run = RunKest(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("the input"), std::string::npos) << run.err;
        EXPECT_TRUE(ReadBytes(movie) == before);
    }
    // Nothing was written into the folder before the refusal.
    EXPECT_EQ(Listing(dir + "frames"), std::set<std::string>{"frame_000003.png"});
}

// Five commands each write one output marked by the OUT placeholder. For each, the test checks
// refusal with -n, refusal without a flag when there is no terminal, and replacement with -y.
TEST(KestOutputs, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    const std::string dir = ScratchDir();
    const std::string input = TinyInput(dir);
    const std::string movie = TinyMovie(dir);
    struct Case {
        std::vector<std::string> args;  // the output is OUT
    };
    const Case cases[] = {
        {{"export", input, "-q", "-o", "OUT.KTD"}},
        {{"extract", movie, "--wav", "OUT.wav"}},
        {{"extract", movie, "--frame", "1", "--png", "OUT.png"}},
        {{"extract", movie, "--preview", "OUT.mp4"}},
        {{"settings", "make", "--reduce", "bit", "-o", "OUT.bin"}},
    };
    for (const Case& c : cases) {
        // rfind with position 0 is a prefix test. The placeholder argument is turned into a
        // scratch path and remembered as out.
        std::vector<std::string> args = c.args;
        std::string out;
        for (std::string& a : args)
            if (a.rfind("OUT.", 0) == 0) out = a = dir + a;
        SCOPED_TRACE(out);
        WriteBytes(out, kOldBytes.data(), kOldBytes.size());
        // Taken after the old file is planted, so the listing after the -y run must match it
        // exactly.
        const std::set<std::string> files = Listing(dir);
        struct Run {
            const char* flag;
            int status;
            const char* message;
        };
        // Both runs must exit 1 with a single line that names the reason, and the planted bytes
        // must survive.
        for (const Run& r : {Run{"-n", 1, "-n says not to"}, Run{nullptr, 1, "add -y to replace it"}}) {
            std::vector<std::string> full = args;
            if (r.flag) full.push_back(r.flag);
            const ToolRun run = RunKest(full);  // standard input is not a terminal
            EXPECT_EQ(run.status, r.status);
            EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
            EXPECT_EQ(Lines(run.err), 1) << run.err;
            EXPECT_TRUE(ReadBytes(out) == kOldBytes);
        }
        // With -y the command succeeds, and the file grows past the three planted bytes.
        std::vector<std::string> replace = args;
        replace.push_back("-y");
        const ToolRun run = RunKest(replace);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_GT(ReadBytes(out).size(), kOldBytes.size());
        EXPECT_EQ(Listing(dir), files);  // no temporary file left beside it
    }
    // -y and -n together contradict each other; the command is refused with exit 2 as a usage
    // error.
    EXPECT_EQ(RunKest({"export", input, "-o", dir + "z.KTD", "-y", "-n"}).status, 2);

    // On a terminal the question is asked, and only "y" replaces.
    const std::string out = dir + "OUT.KTD";
    WriteBytes(out, kOldBytes.data(), kOldBytes.size());
    // The second argument is what gets typed at the terminal. "n\n" declines, the prompt is
    // checked on standard output, and the old bytes remain.
    ToolRun run = RunKestOnTerminal({"export", input, "-q", "-o", out}, "n\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("File '" + out + "' already exists. Overwrite? [y/N] "), std::string::npos) << run.out;
    EXPECT_TRUE(ReadBytes(out) == kOldBytes);
    // Only "y\n" replaces, and the result must be a readable movie.
    run = RunKestOnTerminal({"export", input, "-q", "-o", out}, "y\n");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(Inspect(out).readable);
}

// --fail-at-frame makes the write fail after the given number of frames. The test checks both a
// fresh target and an existing one.
TEST(KestOutputs, AFailedExportLeavesTheOldFileAndNothingElse) {
    const std::string dir = ScratchDir();
    const std::string input = TinyInput(dir);
    const std::string out = dir + "x.KTD";
    // A write that fails after two frames, as on a full disk.
    ToolRun run = RunKest({"export", input, "-o", out, "--fail-at-frame", "2"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("failed after 2 frame(s)"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("x.KTD was not created"), std::string::npos) << run.err;
    // With no earlier file at the target, only the input remains: no half-written movie and no
    // temporary file.
    EXPECT_EQ(Listing(dir), std::set<std::string>{"tiny.mkv"});

    WriteBytes(out, kOldBytes.data(), kOldBytes.size());
    // With -y over an existing file, the failure keeps the old bytes and leaves no second file
    // beside it.
    run = RunKest({"export", input, "-o", out, "-y", "--fail-at-frame", "2"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("x.KTD was left as it was"), std::string::npos) << run.err;
    EXPECT_TRUE(ReadBytes(out) == kOldBytes);
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"tiny.mkv", "x.KTD"}));
}

// Three ways of cancelling at the same frame must all exit 130, keep exactly the complete frames
// and report where they are.
TEST(KestOutputs, ACancelKeepsTheCompleteFramesAndSaysWhere) {
    const std::string dir = ScratchDir();
    const std::string input = TinyInput(dir);
    // A cancel as the export's own hook asks for it, and Ctrl-C and SIGTERM
    // sent to the running process while it waits at the frame.
    struct Way {
        const char* name;
        const char* hook;
        // 0 means no signal is sent and the hook cancels by itself. Otherwise the process stops at
        // the frame and is sent this signal.
        int signal;
    };
    for (const Way& way : {Way{"hook", "--cancel-at-frame", 0}, Way{"int", "--stop-at-frame", SIGINT},
                           Way{"term", "--stop-at-frame", SIGTERM}}) {
        SCOPED_TRACE(way.name);
        const char* hook = way.hook;
        // Shadows testing::RunKest inside the loop, so the same calls below run plainly for the
        // hook and with a signal for the other two ways.
        auto RunKest = [&](const std::vector<std::string>& args) {
            return way.signal ? RunKestSignalledWhenStopped(args, way.signal) : testing::RunKest(args);
        };
        // Each way gets its own subfolder, so partial names start again at x.partial.KTD and
        // listings do not mix.
        const std::string sub = dir + way.name + "/";
        fs::create_directories(sub);
        const std::string out = sub + "x.KTD";
        ToolRun run = RunKest({"export", input, "-o", out, hook, "3"});
        EXPECT_EQ(run.status, 130);
        EXPECT_NE(run.err.find(out + " holds the 3 complete frame(s)"), std::string::npos) << run.err;
        MovieReport report = Inspect(out);
        ASSERT_TRUE(report.readable);
        EXPECT_EQ(report.layout.frameCount, 3u);
        // Zero trailing bytes means the file ends right after the third frame, with nothing
        // half-written after it.
        EXPECT_EQ(report.layout.trailingBytes, 0u);

        // Replacing: the old file stays, the part is kept beside it, and a
        // second part does not take the first one's name.
        WriteBytes(out, kOldBytes.data(), kOldBytes.size());
        // Two cancels in a row: the first part takes x.partial.KTD, and since that name exists the
        // second must take x.partial-2.KTD.
        for (const char* partial : {"x.partial.KTD", "x.partial-2.KTD"}) {
            run = RunKest({"export", input, "-o", out, "-y", hook, "5"});
            EXPECT_EQ(run.status, 130);
            EXPECT_NE(run.err.find(out + " was left as it was"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("the 5 complete frame(s) written before the cancel are in " + sub + partial),
                      std::string::npos)
                << run.err;
            EXPECT_TRUE(ReadBytes(out) == kOldBytes);
            report = Inspect(sub + partial);
            ASSERT_TRUE(report.readable);
            EXPECT_EQ(report.layout.frameCount, 5u);
        }
        // Before the first frame there is nothing to keep.
        run = RunKest({"export", input, "-o", sub + "y.KTD", hook, "0"});
        // A cancel at frame 0 has no complete frame to keep, so nothing is created.
        EXPECT_EQ(run.status, 130);
        EXPECT_NE(run.err.find("y.KTD was not created"), std::string::npos) << run.err;
        // Exactly the target and the two parts remain, so no temporary file survived any of the
        // runs.
        EXPECT_EQ(Listing(sub), (std::set<std::string>{"x.KTD", "x.partial.KTD", "x.partial-2.KTD"}));
    }
}

TEST(KestOutputs, ACancelledPreviewOrFramesEndsWithPlayableFiles) {
    const std::string dir = ScratchDir();
    const std::string movie = TinyMovie(dir);
    // Every cancel in this test is a SIGTERM sent while the process waits at the stop frame.
    auto RunKest = [](const std::vector<std::string>& args) { return RunKestSignalledWhenStopped(args, SIGTERM); };
    ToolRun run = RunKest({"extract", movie, "--preview", dir + "p.mp4", "--stop-at-frame", "3"});
    EXPECT_EQ(run.status, 130);
    EXPECT_NE(run.err.find("p.mp4 holds the first 3 of 8 frames"), std::string::npos) << run.err;
    // Both streams are there and readable; the pictures stop at the third.
    const std::string counts = Probe(dir + "p.mp4", "stream=nb_read_frames");
    // Probe prints one count per stream, and the picture stream's count comes first. "3\n" means
    // three pictures were kept.
    EXPECT_EQ(counts.substr(0, 2), "3\n");
    // Two lines means both streams are present in the kept preview.
    EXPECT_EQ(Lines(counts), 2) << counts;
    // Replacing a finished preview: it stays, the part goes beside it.
    ASSERT_EQ(testing::RunKest({"extract", movie, "--preview", dir + "p.mp4", "-y"}).status, 0);
    // Snapshot of a complete preview, to show that a later cancel with -y does not touch it.
    const std::vector<uint8_t> whole = ReadBytes(dir + "p.mp4");
    run = RunKest({"extract", movie, "--preview", dir + "p.mp4", "-y", "--stop-at-frame", "2"});
    EXPECT_EQ(run.status, 130);
    EXPECT_NE(run.err.find("p.partial.mp4 holds the first 2 of 8 frames"), std::string::npos) << run.err;
    EXPECT_TRUE(ReadBytes(dir + "p.mp4") == whole);
    EXPECT_EQ(Probe(dir + "p.partial.mp4", "stream=nb_read_frames").substr(0, 2), "2\n");
    // Stopping before the first frame leaves no preview at all.
    run = RunKest({"extract", movie, "--preview", dir + "q.mp4", "--stop-at-frame", "0"});
    EXPECT_EQ(run.status, 130);
    EXPECT_NE(run.err.find("q.mp4 was not created"), std::string::npos) << run.err;

    run = RunKest({"extract", movie, "--frames", dir + "f", "--stop-at-frame", "3"});
    EXPECT_EQ(run.status, 130);
    EXPECT_NE(run.err.find("holds the first 3 of 8 frames"), std::string::npos) << run.err;
    // Frame files are numbered from zero with six digits, and only the three complete ones exist.
    EXPECT_EQ(Listing(dir + "f"), (std::set<std::string>{"frame_000000.png", "frame_000001.png", "frame_000002.png"}));
    EXPECT_EQ(Probe(dir + "f/frame_000002.png", "stream=width"), "512\n");
    // "f" is the frames folder. The whole listing shows that no temporary file remains from any
    // preview or frames run.
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"tiny.mkv", "m.KTD", "p.mp4", "p.partial.mp4", "f"}));
}

// On a terminal, each long command redraws a progress line starting with a carriage return. The
// count starts at 0 of the 8 frames.
TEST(KestOutputs, TheLongOutputsShowProgressOnATerminal) {
    const std::string dir = ScratchDir();
    const std::string movie = TinyMovie(dir);
    const std::vector<std::vector<std::string>> cases = {
        {"export", TinyInput(dir), "-o", dir + "x.KTD"},
        {"extract", movie, "--preview", dir + "p.mp4"},
        {"extract", movie, "--frames", dir + "f"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        // Empty typed input: no question is expected, since none of the outputs exist yet.
        const ToolRun run = RunKestOnTerminal(args, "");
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("\rframe 0/8"), std::string::npos) << run.out;
    }
}

TEST(KestOutputs, AnExportThatWouldNotFitIsRefusedBeforeWriting) {
    const std::string dir = ScratchDir();
    const std::string input = TinyInput(dir);
    // A reference export to learn the exact byte count an export of this input produces.
    ASSERT_EQ(RunKest({"export", input, "-o", dir + "full.KTD", "-q"}).status, 0);
    // The planned size is the exact size the export writes.
    const std::string size = std::to_string(fs::file_size(dir + "full.KTD"));
    // One byte short of what is needed, so the check has to refuse.
    const std::string less = std::to_string(fs::file_size(dir + "full.KTD") - 1);
    // --assume-free replaces the measured free space. The refusal must name both numbers and
    // create no file.
    ToolRun run = RunKest({"export", input, "-o", dir + "x.KTD", "--assume-free", less});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("needs " + size + " bytes"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(less + " bytes free"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir + "x.KTD"));
    // Free space equal to the size passes, so the refusal applies only when the need exceeds the
    // free space.
    EXPECT_EQ(RunKest({"export", input, "-o", dir + "x.KTD", "-q", "--assume-free", size}).status, 0);
}

TEST(KestOutputs, SizesUpTo512AndTheWidthsRounding) {
    const std::string dir = ScratchDir();
    const std::string input = TinyInput(dir);
    // Widths or heights over 512, a zero, the largest 32-bit signed value and a number beyond 32
    // bits. All are usage errors (exit 2) whose message names the 512x512 limit.
    for (const char* size : {"30000x30000", "2147483647x1", "0x5", "513x10", "10x513", "99999999999x1"}) {
        SCOPED_TRACE(size);
        const ToolRun run = RunKest({"export", input, "-o", dir + "x.KTD", "--size", size});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("512x512"), std::string::npos) << run.err;
    }
    // None of the refused sizes got as far as creating the output.
    EXPECT_FALSE(fs::exists(dir + "x.KTD"));
    struct Case {
        const char* size;
        uint32_t width, height;
        const char* note;  // in the summary; empty: no note
    };
    // 250 is rounded up to the next multiple of 4, 252, which adds 252 - 250 = 2 black columns. At
    // 200 wide only 256 of 300 rows fit, and the lowest ones are kept.
    const Case cases[] = {
        {"512x512", 512, 512, ""},
        {"250x100", 252, 100, "the width 250 is stored as 252 (a multiple of 4), with 2 black column(s)"},
        // At 200 wide the movie holds 256 rows.
        {"200x300", 200, 256, "only the lowest 256 of the picture's 300 rows are kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const ToolRun run = RunKest({"export", input, "-o", dir + "x.KTD", "-y", "--size", c.size});
        ASSERT_EQ(run.status, 0) << run.err;
        const MovieReport report = Inspect(dir + "x.KTD");
        EXPECT_EQ(report.layout.width, c.width);
        EXPECT_EQ(report.layout.height, c.height);
        // A note whose first character is the terminator means no note, and then the summary must
        // be exactly one line.
        if (*c.note) EXPECT_NE(run.err.find(c.note), std::string::npos) << run.err;
        else EXPECT_EQ(Lines(run.err), 1) << run.err;
    }
}

// Outputs are checked by how ffprobe sees them, not by their names. Each preview must also hold
// all 8 frames.
TEST(KestOutputs, PreviewsAndStillsAreWhatTheirNamesSay) {
    const std::string dir = ScratchDir();
    const std::string movie = TinyMovie(dir);
    struct Case {
        const char* name;
        const char* probed;  // format name, brand or codecs as ffprobe gives them
        const char* entries;
    };
    // MP4 and MOV are told apart by their major brand, and the QuickTime brand ends in two spaces.
    // Matroska and WebM are told apart by their codecs. The upper-case .MP4 must behave like .mp4.
    const Case previews[] = {
        {"p.mp4", "isom\n", "format_tags=major_brand"},
        {"p.mov", "qt  \n", "format_tags=major_brand"},
        {"p.mkv", "h264\naac\n", "stream=codec_name"},
        {"p.webm", "vp9\nopus\n", "stream=codec_name"},
        {"p.gif", "gif\n", "stream=codec_name"},
        {"p.MP4", "isom\n", "format_tags=major_brand"},
    };
    for (const Case& c : previews) {
        SCOPED_TRACE(c.name);
        const ToolRun run = RunKest({"extract", movie, "--preview", dir + c.name});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Probe(dir + c.name, c.entries), c.probed);
        // The first stream reports 8 frames read, meaning the whole movie.
        EXPECT_EQ(Probe(dir + c.name, "stream=nb_read_frames").substr(0, 2), "8\n");
    }
    EXPECT_EQ(Probe(dir + "p.webm", "format=format_name"), "matroska,webm\n");
    // The entries field is unused here, since stills are always probed by codec. Both .jpg and
    // .jpeg give mjpeg.
    const Case stills[] = {{"s.png", "png\n", ""}, {"s.jpg", "mjpeg\n", ""}, {"s.jpeg", "mjpeg\n", ""}, {"s.webp", "webp\n", ""}};
    for (const Case& c : stills) {
        SCOPED_TRACE(c.name);
        const ToolRun run = RunKest({"extract", movie, "--frame", "2", "--png", dir + c.name});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Probe(dir + c.name, "stream=codec_name"), c.probed);
    }
    // Any other name is refused with the list, before anything is written.
    struct Refusal {
        std::vector<std::string> args;
        const char* list;
    };
    // An unknown extension, no extension at all, and --frame without --png are each refused with
    // exit 2. The message lists what is accepted.
    const Refusal refusals[] = {
        {{"--preview", dir + "r.xyz"}, ".mp4, .mkv, .webm, .mov or .gif"},
        {{"--preview", dir + "r"}, ".mp4, .mkv, .webm, .mov or .gif"},
        {{"--frame", "0", "--png", dir + "r.bmp"}, ".png, .jpg (or .jpeg) or .webp"},
        {{"--frame", "3"}, "--frame needs --png"},
    };
    for (const Refusal& r : refusals) {
        std::vector<std::string> args = {"extract", movie};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const ToolRun run = RunKest(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(r.list), std::string::npos) << run.err;
    }
    // The refused names were never created.
    EXPECT_FALSE(fs::exists(dir + "r.xyz"));
    EXPECT_FALSE(fs::exists(dir + "r.bmp"));
}

// Every file an input reads is an input: each picture of an image
// sequence, under its own name or through a link, and the settings blob.
TEST(KestOutputs, EveryFileAnInputReadsIsSafe) {
    const std::string dir = ScratchDir();
    // A numbered PNG sequence, read later through the printf-style pattern.
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=16x16:rate=5:duration=1", dir + "img%03d.png"});
    ASSERT_EQ(RunKest({"settings", "make", "--reduce", "bit", "-o", dir + "s.bin"}).status, 0);
    // A link with a movie extension that points at one picture of the sequence.
    fs::create_symlink("img003.png", dir + "link.KTD");
    std::map<std::string, std::vector<uint8_t>> before;
    // Snapshot of every file in the folder, including the settings blob and the link, to check
    // after each refused run.
    for (const auto& entry : fs::directory_iterator(dir)) before[entry.path().string()] = ReadBytes(entry.path().string());
    const std::string pattern = dir + "img%03d.png";
    // Two members of the sequence, the link into it and the settings file. Each is read by the
    // export, so each must be refused.
    for (const std::string& output : {dir + "img002.png", dir + "img001.png", dir + "link.KTD", dir + "s.bin"}) {
        SCOPED_TRACE(output);
        const ToolRun run = RunKest({"export", pattern, "-o", output, "--settings", dir + "s.bin", "-y"});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.find("the input") != std::string::npos) << run.err;
        for (const auto& [path, bytes] : before) EXPECT_TRUE(ReadBytes(path) == bytes) << path;
    }
    // compare also refuses to write over a picture of its own input sequence.
    EXPECT_EQ(RunKest({"compare", pattern, "-o", dir + "img004.png", "-y"}).status, 1);
    EXPECT_TRUE(ReadBytes(dir + "img004.png") == before[dir + "img004.png"]);
    // A name outside the sequence is accepted, so the refusals came from the overlap and not from
    // the pattern.
    EXPECT_EQ(RunKest({"export", pattern, "-o", dir + "ok.KTD", "-q"}).status, 0);
}

// Without -y the last step replaces nothing: a file that appears at the
// target while the command runs is kept, and the result goes beside it.
TEST(KestOutputs, AFileThatAppearedMeanwhileIsNeverReplaced) {
    // Each command is paused just before it puts its result in place. A file is planted at the
    // target, and then the command is resumed.
    const std::string dir = ScratchDir();
    const std::string input = TinyInput(dir);
    const std::string movie = TinyMovie(dir);
    struct Case {
        std::vector<std::string> args;  // the output is OUT
        // The name the finished result must take when the target is already occupied.
        const char* beside;
    };
    const Case cases[] = {
        {{"export", input, "-o", "OUT.KTD"}, "OUT.new.KTD"},
        {{"extract", movie, "--wav", "OUT.wav"}, "OUT.new.wav"},
        {{"settings", "make", "--reduce", "bit", "-o", "OUT.bin"}, "OUT.new.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beside);
        std::vector<std::string> args = c.args;
        std::string out;
        for (std::string& a : args)
            if (a.rfind("OUT", 0) == 0) out = a = dir + a;
        // With KEST_TEST_STOP set, the process halts before its last step. WaitUntilStopped
        // returns true once it has.
        RunningKest kest = StartKest(args, {"KEST_TEST_STOP=commit:go"});
        ASSERT_TRUE(WaitUntilStopped(kest));
        // The file is planted while the process is stopped, then SIGCONT lets it finish.
        WriteBytes(out, kOldBytes.data(), kOldBytes.size());
        ::kill(kest.pid, SIGCONT);
        ToolRun run = FinishKest(kest);
        // Without -y the planted file wins: exit 1, and the message names both the kept file and
        // the new one beside it.
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(out + " appeared while kest was writing it and was left as it was; the finished file is " +
                               dir + c.beside),
                  std::string::npos)
            << run.err;
        EXPECT_TRUE(ReadBytes(out) == kOldBytes);
        EXPECT_GT(ReadBytes(dir + c.beside).size(), kOldBytes.size());
        // -y says to replace whatever is there.
        args.push_back("-y");
        // With -y the run succeeds and the target ends up with the same bytes as the result placed
        // beside it earlier.
        kest = StartKest(args, {"KEST_TEST_STOP=commit:go"});
        ASSERT_TRUE(WaitUntilStopped(kest));
        WriteBytes(out, kOldBytes.data(), kOldBytes.size());
        ::kill(kest.pid, SIGCONT);
        run = FinishKest(kest);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(ReadBytes(out) == ReadBytes(dir + c.beside));
    }
    // The result kept beside the target is a readable movie.
    EXPECT_TRUE(Inspect(dir + "OUT.new.KTD").readable);

    // A cancelled export keeps its frames beside a movie that another
    // export finished at the target meanwhile.
    const std::string target = dir + "t.KTD";
    // This export halts at frame 3. Meanwhile another export finishes a complete movie at the same
    // target.
    const RunningKest cancelled = StartKest({"export", input, "-o", target, "--stop-at-frame", "3"});
    ASSERT_TRUE(WaitUntilStopped(cancelled));
    ASSERT_EQ(RunKest({"export", input, "-o", target, "-q"}).status, 0);
    const std::vector<uint8_t> finished = ReadBytes(target);
    ::kill(cancelled.pid, SIGINT);
    ::kill(cancelled.pid, SIGCONT);
    // SIGINT is sent while the process is stopped and takes effect after SIGCONT. The three frames
    // then have to go to t.partial.KTD, not over the other export's movie.
    const ToolRun run = FinishKest(cancelled);
    EXPECT_EQ(run.status, 130);
    EXPECT_NE(run.err.find("the 3 complete frame(s) written before the cancel are in " + dir + "t.partial.KTD"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(ReadBytes(target) == finished);
    EXPECT_EQ(Inspect(dir + "t.partial.KTD").layout.frameCount, 3u);
}

// Any name the file system takes works: the temporary and partial files'
// names are cut to fit, at a whole character.
TEST(KestOutputs, NamesAsLongAsTheFileSystemAllows) {
    const std::string dir = ScratchDir();
    const std::string input = TinyInput(dir);
    std::string kanji;
    // 84 repeats of a three-byte sequence make 252 bytes, so shortening a derived name must not
    // split a sequence.
    for (int i = 0; i < 84; ++i) kanji += "\xE6\xBC\xA2";  // 252 bytes
    // 251 plus ".KTD" is 255 bytes. The second name has 252 bytes and no extension. Names derived
    // from either must be shortened to fit.
    for (const std::string& name : {std::string(251, 'a') + ".KTD", kanji}) {
        SCOPED_TRACE(name.size());
        const std::string out = dir + name;
        ToolRun run = RunKest({"export", input, "-o", out, "-q"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Inspect(out).layout.frameCount, 8u);
        // A cancel with -y keeps the old movie and puts the two frames in a partial file whose
        // name has to be shortened.
        run = RunKest({"export", input, "-o", out, "-y", "--cancel-at-frame", "2"});
        EXPECT_EQ(run.status, 130) << run.err;
        const std::set<std::string> names = Listing(dir);
        // The input, the target and the one partial file.
        EXPECT_EQ(names.size(), 3u);
        for (const std::string& kept : names) {
            EXPECT_LE(kept.size(), 255u);
            if (kept != name && kept != "tiny.mkv") {
                EXPECT_NE(kept.find(".partial"), std::string::npos) << kept;
                EXPECT_EQ(Inspect(dir + kept).layout.frameCount, 2u);
                // The partial is removed so the next name starts from the same listing.
                fs::remove(dir + kept);
            }
        }
        fs::remove(out);
    }
}

// Two outputs on one file would both report success and leave one: refused
// before anything is written.
TEST(KestOutputs, TwoOutputsOnOneFileAreRefused) {
    // Each case points two outputs at one file by the same name, a "../" path, two names for
    // standard output, or a frame file inside a frames folder. All are refused with exit 2 before
    // anything is written.
    const std::string dir = ScratchDir();
    const std::string movie = TinyMovie(dir);
    fs::create_directories(dir + "f");
    fs::create_directories(dir + "sub");
    const std::vector<std::vector<std::string>> cases = {
        {"extract", movie, "--frame", "0", "--png", dir + "same.png", "--wav", dir + "same.png"},
        {"extract", movie, "--frame", "0", "--png", dir + "same.mkv", "--preview", dir + "sub/../same.mkv"},
        {"extract", movie, "--wav", "-", "--preview", "/dev/stdout"},
        {"extract", movie, "--frame", "3", "--png", dir + "f/frame_000003.png", "--frames", dir + "f"},
        // The progress log is an output too, and opened first.
        {"extract", movie, "--wav", dir + "w.wav", "--progress", dir + "sub/../w.wav"},
        {"extract", movie, "--progress", dir + "f/frame_000002.png", "--frames", dir + "f"},
        {"export", movie, "-o", dir + "x.KTD", "--progress", dir + "x.KTD"},
    };
    for (const auto& options : cases) {
        // The command name, its fourth argument and its last argument are enough to tell the cases
        // apart in the trace.
        SCOPED_TRACE(options[0] + " " + options[3] + " " + options.back());
        std::vector<std::string> args = options;
        // -y is added so the refusal cannot come from an existing file.
        args.push_back("-y");
        const ToolRun run = RunKest(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        // Nothing new appeared in the folder, and the frames folder is still empty.
        EXPECT_EQ(Listing(dir), (std::set<std::string>{"tiny.mkv", "m.KTD", "f", "sub"}));
        EXPECT_TRUE(fs::is_empty(dir + "f"));
    }
}

// A control character in a name would split the message's one line.
TEST(KestOutputs, NamesWithNewlinesStayOnOneLine) {
    const std::string dir = ScratchDir();
    const std::string input = TinyInput(dir);
    // A name holding a newline, planted with the old bytes.
    const std::string odd = dir + "a\nb.KTD";
    WriteBytes(odd, kOldBytes.data(), kOldBytes.size());
    // An export onto the existing odd name without -y, info on a missing file, and info on a file
    // that is not a movie. Each fails with exit 1 and a single line.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"export", input, "-o", odd},
                                                std::vector<std::string>{"info", dir + "missing\n.KTD"},
                                                std::vector<std::string>{"info", odd}}) {
        SCOPED_TRACE(args[0]);
        const ToolRun run = RunKest(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        // The name must appear with its newline written as a backslash and n, followed by a
        // closing quote. The check accepts either the odd name or the missing one.
        EXPECT_NE(run.err.find("a\\nb.KTD\"") == std::string::npos ? run.err.find("missing\\n.KTD\"")
                                                                      : run.err.find("a\\nb.KTD\""),
                  std::string::npos)
            << run.err;
    }
    // The refused export left the odd file as it was.
    EXPECT_TRUE(ReadBytes(odd) == kOldBytes);
}

// The file-size limit (ulimit -f) is a failure like a full disk: one line,
// no temporary file, and the process is not killed by SIGXFSZ.
TEST(KestOutputs, TheFileSizeLimitIsAFailureLikeAFullDisk) {
    const std::string dir = ScratchDir();
    const std::string input = TinyInput(dir);
    const std::string movie = dir + "m.KTD";
    // Larger frames and PCM sound make outputs big enough to pass the limit set below.
    ASSERT_EQ(RunKest({"export", input, "-o", movie, "-q", "--audio", "pcm48s", "--size", "256x192"}).status, 0);
    const std::vector<std::string> commands = {
        "export '" + input + "' -o '" + dir + "x.KTD' --size 256x192",
        "extract '" + movie + "' --wav '" + dir + "x.wav'",
        "extract '" + movie + "' --preview '" + dir + "x.gif'",
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        // The limit is set in the shell and inherited by kest, which the KEST variable names.
        // Passing the limit must give exit 1 and a single line mentioning the limit, not a death
        // by signal.
        const ToolRun run = RunBash("ulimit -f 20; \"$KEST\" " + command);  // KiB
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("file-size limit"), std::string::npos) << run.err;
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        // Neither a partial output nor a temporary file may remain after hitting the limit.
        EXPECT_EQ(Listing(dir), (std::set<std::string>{"tiny.mkv", "m.KTD"}));
    }
}

}  // namespace
}  // namespace kest::testing
