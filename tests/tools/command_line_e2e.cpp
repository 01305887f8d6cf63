// The command line as a user meets it: the version, help by command name, a
// mistyped command or option, ffmpeg's time and rate forms and spellings,
// how much each command says, and mistakes answered by one sentence of
// kest's own rather than a library's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "kest/version.h"
#include "tool_runner.h"

namespace kest::testing {
namespace {

// The run must exit 0 and print the tool's version followed by one line's worth of version for
// each of the five FFmpeg libraries the tool links.
TEST(KestCommandLine, VersionNamesTheFfmpegLibraries) {
    const ToolRun run = RunKest({"--version"});
    EXPECT_EQ(run.status, 0);
    // "version " KEST_VERSION is joined at compile time, so KEST_VERSION has to be a string
    // literal for this line to build.
    EXPECT_NE(run.out.find("version " KEST_VERSION), std::string::npos) << run.out;
    // Each library named with a version of three numbers, such as "libavutil 57.28.100".
    for (const char* library : {"libavformat", "libavcodec", "libavutil", "libswscale", "libswresample"}) {
        // Searching for the name plus a space puts the match just before the first digit, so the
        // sscanf below starts at strlen(library) + 1 past it.
        const std::size_t at = run.out.find(std::string(library) + " ");
        ASSERT_NE(at, std::string::npos) << library;
        unsigned major = 0, minor = 0, micro = 0;
        // sscanf returns how many fields it converted: "57.28.100" gives 3 (57, 28, 100), while a
        // two-part "57.28" gives 2 and fails the check.
        EXPECT_EQ(std::sscanf(run.out.c_str() + at + std::strlen(library) + 1, "%u.%u.%u", &major, &minor, &micro), 3)
            << library;
    }
}

// For each command path, "kest help PATH" and "kest PATH --help" must print the same non-empty
// standard output; only the help form's status is checked.
TEST(KestCommandLine, HelpCommandIsTheCommandsHelp) {
    // The empty vector turns into "kest help" against "kest --help", which checks the top-level
    // help as well.
    for (const std::vector<std::string>& command : {std::vector<std::string>{"export"}, {"settings", "make"}, {}}) {
        std::vector<std::string> help = {"help"}, flag = command;
        help.insert(help.end(), command.begin(), command.end());
        flag.push_back("--help");
        const ToolRun a = RunKest(help), b = RunKest(flag);
        EXPECT_EQ(a.status, 0);
        EXPECT_FALSE(a.out.empty());
        EXPECT_EQ(a.out, b.out);
    }
}

// Each mistake exits with 2 and one stderr line; a close spelling gets a suggestion ("exprot"
// becomes export), while "convert" matches nothing and lists every command instead.
TEST(KestCommandLine, AMistypedOrMissingCommandIsNamed) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"exprot"}, "unknown command 'exprot'; did you mean 'export'?"},
        {{"inof", "x.KTD"}, "unknown command 'inof'; did you mean 'info'?"},
        {{"extarct"}, "unknown command 'extarct'; did you mean 'extract'?"},
        {{"settings", "shwo", "s.bin"}, "unknown 'kest settings' command 'shwo'; did you mean 'show'?"},
        {{"convert"}, "unknown command 'convert'; the commands are export, info, extract, settings, compare, play"},
        {{}, "'kest' needs a command: export, info, extract, settings, compare, play (kest --help tells more)"},
        {{"settings"}, "'kest settings' needs a command: show, make (kest settings --help tells more)"},
    };
    // The whole stderr text is compared below, so any second line, library wording or missing
    // newline fails the case.
    for (const auto& [args, message] : cases) {
        const ToolRun run = RunKest(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "kest: " + std::string(message) + "\n");
    }
}

// Malformed values exit with 2; a path that exists but is the wrong kind (a folder, a device)
// exits with 1. Either way stderr is one line under 160 bytes.
TEST(KestCommandLine, MistakesGetASentenceOfTheirOwn) {
    const std::string dir = ScratchDir();
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // "1e308" parses as a number but is past 100 hours; "nan" is no time at all; "-2" is below 0;
    // "0:00" is a valid time, but a duration must be more than 0.
    const Case cases[] = {
        {{"export", "", "-o", dir + "a.KTD"}, 2, "the INPUT file name is empty"},
        {{"export", "-o", dir + "a.KTD", "--settings", dir}, 1, "is a folder; give the 1016-byte file"},
        {{"settings", "show", dir}, 1, "is a folder"},
        {{"settings", "show", "/dev/null"}, 1, "is not a regular file"},
        {{"export", "in.mp4", "-o", dir + "a.KTD", "--start", "1e308"}, 2, "--start: '1e308' is not a time within 100 hours"},
        {{"export", "in.mp4", "-o", dir + "a.KTD", "--duration", "nan"}, 2, "--duration: 'nan' is not a time"},
        {{"export", "in.mp4", "-o", dir + "a.KTD", "--start", "-2"}, 2, "--start: '-2' is not a time of 0 or more seconds"},
        {{"export", "in.mp4", "-o", dir + "a.KTD", "--duration", "0:00"}, 2, "--duration: '0:00' is not a length of more than 0"},
        {{"export", "in.mp4", "-o", dir + "a.KTD", "--fps", "29.97fps"}, 2, "--fps: '29.97fps' is not a frame rate"},
    };
    for (const Case& c : cases) {
        // The trace shows the second argument and the last, such as "in.mp4 1e308"; for the first
        // case the second argument is the empty file name.
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        const ToolRun run = RunKest(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_LT(run.err.size(), 160u) << run.err;
        // This keeps text from the standard library's file-stream internals out of the message the
        // user sees.
        EXPECT_EQ(run.err.find("basic_filebuf"), std::string::npos);
    }
    // No case may leave a.KTD behind, not even the settings case, whose -o names a file that could
    // be written.
    EXPECT_FALSE(std::filesystem::exists(dir + "a.KTD"));
}

// Each pair of spellings must give byte-identical movies from the same 2 s, 30 fps clip with
// sound.
TEST(KestCommandLine, TimesAndRatesInFfmpegsForms) {
    const std::string dir = ScratchDir();
    const std::string input = dir + "in.nut";
    // The clip is stored as raw BGR24 pictures and 16-bit PCM, so both exports decode exactly the
    // same input.
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=32x24:rate=30:duration=2", "-f", "lavfi", "-i",
               "sine=frequency=300:sample_rate=16000:duration=2", "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a",
               "pcm_s16le", input});
    // Each pair of spellings gives the same movie.
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"--start", "00:00.5", "--duration", "0:01"}, {"--start", "0.5", "--duration", "1"}},
        {{"--start", "0:00:00.250", "--duration", "1250ms"}, {"--start", "0.25", "--duration", "1.25"}},
        {{"--fps", "29.97"}, {"--fps", "30000/1001"}},
        {{"--fps", "23.976"}, {"--fps", "24000/1001"}},
        {{"--fps", "12.5"}, {"--fps", "25/2"}},
    };
    // serial gives each case its own pair of files: 0a.KTD and 0b.KTD, then 1a.KTD and 1b.KTD, and
    // so on.
    int serial = 0;
    // "00:00.5" reads as minutes:seconds, 0.5 s; "0:00:00.250" as hours:minutes:seconds, 0.25 s;
    // "1250ms" as 1.25 s. Decimal rates must match the fractions exactly, so 29.97 has to give the
    // same result as 30000/1001.
    for (const auto& [spelled, plain] : cases) {
        SCOPED_TRACE(spelled[1]);
        // The two declarators are initialised in order, so movieA uses serial before the ++ in
        // movieB's initialiser raises it.
        const std::string movieA = dir + std::to_string(serial) + "a.KTD", movieB = dir + std::to_string(serial++) + "b.KTD";
        std::vector<std::string> a = {"export", input, "-q", "-o", movieA}, b = {"export", input, "-q", "-o", movieB};
        a.insert(a.end(), spelled.begin(), spelled.end());
        b.insert(b.end(), plain.begin(), plain.end());
        const ToolRun runA = RunKest(a);
        // Only the spelled run's stderr is shown on failure, because the spelled forms are the
        // ones under test.
        ASSERT_EQ(runA.status, 0) << runA.err;
        ASSERT_EQ(RunKest(b).status, 0);
        // The vectors are compared with == inside EXPECT_TRUE, so a failure does not print
        // thousands of bytes.
        EXPECT_TRUE(ReadBytes(movieA) == ReadBytes(movieB));
    }
}

// A small clip with sound: 32 x 24, 10 fps, 3 s.
std::string SmallClip(const std::string& dir) {
    // The clip is written to clip.nut in the given folder; a second call on the same folder writes
    // the same name again.
    const std::string input = dir + "clip.nut";
    // Raw BGR24 pictures and 16-bit PCM sound: a 300 Hz tone at 16000 Hz, 3 s long, 30 pictures in
    // all.
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=32x24:rate=10:duration=3", "-f", "lavfi", "-i",
               "sine=frequency=300:sample_rate=16000:duration=3", "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a",
               "pcm_s16le", input});
    return input;
}

// Each pair compares ffmpeg's short flags with kest's long options on one clip; both movies must
// match byte for byte.
TEST(KestCommandLine, FfmpegSpellingsMeanKestsOptions) {
    const std::string dir = ScratchDir();
    const std::string input = SmallClip(dir);
    // Each pair gives the same movie; the ffmpeg side is typed as its users do.
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"-i", input, "-ss", "0.5", "-t", "1", "-r", "5", "-s", "16x12", "-an"},
         {input, "--start", "0.5", "--duration", "1", "--fps", "5", "--size", "16x12", "--no-audio"}},
        {{"-ss", "0.5", "-to", "2", "-i", input}, {input, "--start", "0.5", "--duration", "1.5"}},
        {{input, "--to", "1"}, {input, "--duration", "1"}},
        {{"-hide_banner", "-nostdin", input, "-loglevel", "error"}, {input, "-q"}},
        {{"-v", "error", input}, {input, "--loglevel", "error"}},
    };
    // With -ss 0.5, "-to 2" is an end time, so it gives a duration of 2 - 0.5 = 1.5; "--to 1" with
    // no start gives 1. -hide_banner and -nostdin are taken and change nothing, and "-loglevel
    // error" gives the same movie as -q.
    int serial = 0;
    for (const auto& [spelled, plain] : cases) {
        SCOPED_TRACE(spelled[0] + " " + spelled[1]);
        const std::string movieA = dir + std::to_string(serial) + "a.KTD", movieB = dir + std::to_string(serial++) + "b.KTD";
        // -o comes first so that the spelled tokens may begin with -i or with a bare input path.
        std::vector<std::string> a = {"export", "-o", movieA}, b = {"export", "-o", movieB};
        a.insert(a.end(), spelled.begin(), spelled.end());
        b.insert(b.end(), plain.begin(), plain.end());
        const ToolRun runA = RunKest(a), runB = RunKest(b);
        ASSERT_EQ(runA.status, 0) << runA.err;
        ASSERT_EQ(runB.status, 0) << runB.err;
        EXPECT_TRUE(ReadBytes(movieA) == ReadBytes(movieB));
    }
    // -v before a file name is still the flag for FFmpeg's messages.
    EXPECT_EQ(RunKest({"export", "-v", input, "-q", "-o", dir + "v.KTD"}).status, 2);  // -q and -v disagree
    // Without -q the same command line succeeds, so the path after -v was taken as the INPUT.
    const ToolRun verbose = RunKest({"export", "-v", input, "-o", dir + "v.KTD"});
    EXPECT_EQ(verbose.status, 0) << verbose.err;
    // compare takes ffmpeg's -i and -ss for its input and time.
    const ToolRun a = RunKest({"compare", "-i", input, "-ss", "1.5", "-o", dir + "a.png"});
    const ToolRun b = RunKest({"compare", input, "--at", "1.5", "-o", dir + "b.png"});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_TRUE(ReadBytes(dir + "a.png") == ReadBytes(dir + "b.png"));
}

// Each mistake names what was typed, in one line, and points at the
// command's own help; none reaches CLI11's wording.
TEST(KestCommandLine, UnknownOptionsAndMissingArgumentsAreNamed) {
    // A suggestion appears only when a close option exists ("--fsp" gives --fps, the single-dash
    // "-threads" gives --threads). "-ss" for info and "--frobnicate" get none. A trailing "-o" or
    // "-i" says what its value names, and a second positional argument is named as unexpected.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"export", "in.mp4", "-o", "x.KTD", "--fsp", "10"},
         "unknown option '--fsp' for 'kest export'; did you mean '--fps'? (kest export --help lists its options)"},
        {{"export", "in.mp4", "-threads", "2"},
         "unknown option '-threads' for 'kest export'; did you mean '--threads'? (kest export --help lists its options)"},
        {{"extract", "m.KTD", "--pictureonly"},
         "unknown option '--pictureonly' for 'kest extract'; did you mean '--picture-only'? (kest extract --help lists "
         "its options)"},
        {{"settings", "make", "--gama=2"},
         "unknown option '--gama' for 'kest settings make'; did you mean '--gamma'? (kest settings make --help lists its "
         "options)"},
        {{"info", "m.KTD", "-ss", "3"}, "unknown option '-ss' for 'kest info' (kest info --help lists its options)"},
        {{"compare", "--frobnicate"}, "unknown option '--frobnicate' for 'kest compare' (kest compare --help lists its options)"},
        {{"export", "in.mp4", "-o"}, "-o needs a value: the KEST movie to write"},
        {{"export", "-i"}, "-i needs a value: the input file"},
        {{"info", "a.KTD", "b.KTD"}, "unexpected argument 'b.KTD': 'kest info' takes one FILE (kest info --help tells more)"},
        {{"info"}, "'kest info' needs FILE, the KEST movie (kest info --help tells more)"},
        {{"export", "a.mp4", "b.mp4", "-o", "x.KTD"},
         "unexpected argument 'b.mp4': 'kest export' takes one INPUT (kest export --help tells more)"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args.back());
        const ToolRun run = RunKest(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "kest: " + std::string(message) + "\n");
        // Standard output must stay empty: a mistake prints no help or usage text there.
        EXPECT_EQ(run.out, "");
    }
    // A flag ffmpeg's users add by habit is taken, not read as -h.
    const std::string dir = ScratchDir();
    // No input is given, so export works from its demo clip. Success shows that "-hide_banner" was
    // taken whole and not as -h with more letters.
    const ToolRun banner = RunKest({"export", "-o", dir + "demo.KTD", "-q", "-hide_banner"});
    EXPECT_EQ(banner.status, 0) << banner.out;
    EXPECT_TRUE(std::filesystem::exists(dir + "demo.KTD"));
}

// Each refused value exits with 2, and stderr starts with "kest: --option: 'value' is not ...",
// followed by the accepted range or the choices.
TEST(KestCommandLine, ValuesAreRefusedInOneVoice) {
    const std::string dir = ScratchDir();
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"export", "--gamma", "abc"}, "--gamma: 'abc' is not a number from 0.1 to 3.0"},
        {{"export", "--gamma", "5"}, "--gamma: '5' is not a number from 0.1 to 3.0"},
        {{"compare", "--gamma", "0"}, "--gamma: '0' is not a number from 0.1 to 3.0"},
        {{"export", "--gain", "6dB"}, "--gain: '6dB' is not a gain from -60 to 60 dB"},
        {{"export", "--threads", "-1"}, "--threads: '-1' is not a number of decoder threads from 0"},
        {{"export", "--deinterlace", "maybe"}, "--deinterlace: 'maybe' is not one of auto, on or off"},
        {{"export", "--reduce", "floyd"}, "--reduce: 'floyd' is not one of bit, dither2x2, dither4x4, temporal2x2, "
                                          "temporal-ed or planar-ed"},
        {{"settings", "make", "--line-spacing", "double"}, "--line-spacing: 'double' is not one of auto, nogap or gap"},
        {{"export", "--audio", "mp3"}, "--audio: 'mp3' is not a sound format"},
        {{"export", "--size", "600x400"}, "--size: '600x400' is not a size from 1x1 to 512x512"},
        {{"export", "--loglevel", "loud"}, "--loglevel: 'loud' is not a level: quiet, error, warning, info or verbose"},
        {{"extract", "m.KTD", "--wav", "w.wav", "--decoder", "other"}, "--decoder: 'other' is not one of player or exact"},
        {{"extract", "m.KTD", "--frame", "x", "--png", "f.png"}, "--frame: 'x' is not a frame number"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args.back());
        std::vector<std::string> full = args;
        // extract writes only to files its own options name, so only the other commands get an -o:
        // out.png for compare and out.KTD for export and settings make.
        if (args[0] != "extract") full.insert(full.end(), {"-o", dir + (args[0] == "compare" ? "out.png" : "out.KTD")});
        const ToolRun run = RunKest(full);
        EXPECT_EQ(run.status, 2);
        // rfind(prefix, 0) == 0 tests that stderr begins with the prefix; the line may go on after
        // it, and the next check keeps it to one line.
        EXPECT_EQ(run.err.rfind("kest: " + std::string(message), 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // The scratch folder must still be empty, which shows that no refused command created any
    // output.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// A value outside what the player or the input allows says what the bound
// is and what to do; past the input's end is a fact of the input (1), a
// contradiction or a value out of range a mistake of the command line (2).
TEST(KestCommandLine, BoundedOptionsRefuseTheSameWay) {
    // The error message states how far off the value is. Reading the input belongs to the input,
    // so a rate the player cannot show exits with 1, while an option out of range exits with 2.
    const std::string dir = ScratchDir();
    const std::string input = SmallClip(dir), slow = dir + "slow.nut";
    // One picture every 2 s (rate 1/2) for 4 s, pictures only: 0.5 frames a second, below the
    // player's lowest rate.
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=32x24:rate=1/2:duration=4", "-c:v", "rawvideo", slow});
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // "1/3" is a well-formed fraction but below 1, so it is an option out of range (2); the slow
    // input's own 0.5 fps is a fact of the input (1), as is --start 5 past a 3 s clip.
    // "--no-overwrite --overwrite" is reported by the short names -y and -n.
    const Case cases[] = {
        {{input, "--fps", "1/3"}, 2, "--fps: '1/3' is not a frame rate from 1 to 60: the player shows no frame longer "
                                     "than a second; give --fps 1 or more"},
        {{input, "--fps", "61"}, 2, "--fps: '61' is not a frame rate from 1 to 60"},
        {{slow}, 1, "the input runs at 0.5 frames a second, and the player shows no frame longer than a second; give "
                    "--fps 1 or more"},
        {{input, "--start", "5"}, 1, "lies past the end"},
        {{input, "--no-audio", "--audio", "pcm48s"}, 2, "--no-audio and --audio pcm48s contradict each other"},
        {{input, "--no-audio", "--normalize"}, 2, "--no-audio and --normalize contradict each other"},
        {{input, "-y", "-n"}, 2, "-y and -n contradict each other"},
        {{input, "--no-overwrite", "--overwrite"}, 2, "-y and -n contradict each other"},
        {{input, "--duration", "1", "--to", "2"}, 2, "--duration and --to both say where the export ends"},
        {{input, "--start", "2", "--to", "1"}, 2, "--to: '1' is not a time after the start (--start 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        // Every case writes to the same x.KTD, and each must fail before creating it.
        std::vector<std::string> args = {"export", "-o", dir + "x.KTD"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = RunKest(args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir + "x.KTD"));
    }
    // At the lowest rate a slide show plays, each picture repeated.
    const ToolRun lowest = RunKest({"export", slow, "--fps", "1", "-q", "-o", dir + "x.KTD"});
    EXPECT_EQ(lowest.status, 0) << lowest.err;
}

// -q on every command: errors only. What was asked for on standard output
// (a report) still comes; quiet says nothing at all, even of a failure.
TEST(KestCommandLine, EveryCommandTakesTheLogLevels) {
    const std::string dir = ScratchDir();
    const std::string input = SmallClip(dir), movie = dir + "m.KTD", blob = dir + "s.bin";
    // The movie is made first, because the extract and info cases read it.
    ASSERT_EQ(RunKest({"export", input, "-q", "-o", movie}).status, 0);
    struct Case {
        std::vector<std::string> args;
        bool report;  // prints what it was asked for on stdout
    };
    // Only settings show and info print a report, so only they write to stdout under -q. The last
    // case uses --loglevel warning, which must also leave stderr empty on success.
    const Case cases[] = {
        {{"export", input, "-q", "-o", dir + "x.KTD"}, false},
        {{"extract", movie, "-q", "--wav", dir + "w.wav", "--frames", dir + "f"}, false},
        {{"compare", input, "-q", "-o", dir + "c.png"}, false},
        {{"settings", "make", "-q", "-o", blob}, false},
        {{"settings", "show", "-q", blob}, true},
        {{"info", "-q", movie}, true},
        {{"extract", movie, "--loglevel", "warning", "--frame", "3", "--png", dir + "p.png"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ToolRun run = RunKest(c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // Standard output is empty exactly when the command was not asked for a report.
        EXPECT_EQ(run.out.empty(), !c.report) << run.out;
    }
    // Under "-v quiet", even the failure to open a missing file prints nothing on either stream,
    // yet the run still exits with 1.
    const ToolRun quiet = RunKest({"info", "-v", "quiet", dir + "none.KTD"});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out + quiet.err, "");
    // At "-loglevel error" (single dash) the failure is printed and names the missing file.
    const ToolRun error = RunKest({"info", "-loglevel", "error", dir + "none.KTD"});
    EXPECT_EQ(error.status, 1);
    EXPECT_NE(error.err.find("none.KTD"), std::string::npos);
}

}  // namespace
}  // namespace kest::testing
