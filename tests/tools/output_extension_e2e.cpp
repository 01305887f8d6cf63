// Outputs named as what they hold: a movie .KTD or .KTS, sound .wav. A name
// that says another format is refused unless -y insists, and then warned of.
#include <gtest/gtest.h>

#include <filesystem>

#include "tool_runner.h"

namespace kest::testing {
namespace {

// Three passes through the binary: names that claim another format are refused, names that claim
// nothing else pass silently, and -y writes under a refused name with one warning.
TEST(KestOutputNames, AnotherFormatsExtensionNeedsYes) {
    const std::string dir = ScratchDir();
    const std::string input = dir + "in.nut", movie = dir + "m.KTD";
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=16x12:rate=10:duration=1", "-f", "lavfi", "-i",
               "sine=sample_rate=16000:duration=1", "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le", input});
    // This movie is what the extract cases read, and what the insisted output is compared to byte
    // for byte at the end.
    ASSERT_EQ(RunKest({"export", input, "-q", "-o", movie}).status, 0);

    // Each pair holds the arguments and a piece of stderr that must appear. .wav for export and
    // .KTD for extract are refused too: each is a name this tool writes, but for the other
    // command.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"export", input, "-o", dir + "x.mp4"},
         "-o " + dir + "x.mp4: .mp4 is another format's extension, but this writes a KEST movie (.KTD or .KTS); name it " +
             dir + "x.KTD, or add -y to write it as named"},
        {{"export", input, "-o", dir + "x.wav"}, "name it " + dir + "x.KTD"},
        {{"extract", movie, "--wav", dir + "w.mp3"},
         "--wav " + dir + "w.mp3: .mp3 is another format's extension, but this writes WAV sound (.wav); name it " + dir +
             "w.wav"},
        {{"extract", movie, "--wav", dir + "w.KTD"}, "name it " + dir + "w.wav"},
    };
    for (const auto& [args, message] : refused) {
        SCOPED_TRACE(args.back());
        const ToolRun run = RunKest(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        // args.back() is the output path in every case, so a refusal must leave nothing written
        // there.
        EXPECT_FALSE(std::filesystem::exists(args.back()));
    }
    // Names that say nothing else are taken without a word.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"export", input, "-q", "-o", dir + "a.kts"},
             {"export", input, "-q", "-o", dir + "plain"},
             {"export", input, "-q", "-o", dir + "a.movie"},
             {"extract", movie, "-q", "--wav", dir + "w.WAV"}}) {
        // Lower-case .kts and upper-case .WAV pass, so the extension check ignores case. A name
        // with no extension or an unknown one passes with empty stderr too.
        SCOPED_TRACE(args.back());
        const ToolRun run = RunKest(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
    }
    // With --loglevel warning, the single warning line is the whole of stderr, as the exact match
    // below needs.
    const ToolRun insisted = RunKest({"export", input, "--loglevel", "warning", "-y", "-o", dir + "x.mp4"});
    EXPECT_EQ(insisted.status, 0) << insisted.err;
    EXPECT_EQ(insisted.err, "kest: warning: " + dir + "x.mp4 holds a KEST movie, whatever its extension .mp4 says\n");
    // Naming it .mp4 changes nothing in the bytes: they match the .KTD made from the same input.
    EXPECT_TRUE(ReadBytes(dir + "x.mp4") == ReadBytes(movie));
}

}  // namespace
}  // namespace kest::testing
