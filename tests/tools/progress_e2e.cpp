// --progress: blocks of key=value lines for front-ends, as ffmpeg's
// -progress writes them, from export and extract alike.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "tool_runner.h"

namespace kest::testing {
namespace {

using Block = std::map<std::string, std::string>;

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

// The blocks of a report, each ended by its progress= line.
std::vector<Block> Blocks(const std::string& text) {
    // Starts with one empty block so the first keys have somewhere to go. Each progress= line then
    // opens a new empty block, so a report that ends properly leaves an empty block last, which is
    // popped.
    std::vector<Block> blocks(1);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        EXPECT_NE(equals, std::string::npos) << line;
        // A line without '=' is reported and skipped, not stored as a key.
        if (equals == std::string::npos) continue;
        blocks.back()[line.substr(0, equals)] = line.substr(equals + 1);
        // rfind at position 0 tests for the prefix. The progress key is stored before the next
        // block opens, so it belongs to the block it ends.
        if (line.rfind("progress=", 0) == 0) blocks.emplace_back();
    }
    // Trailing lines after the last progress= fill that last block.
    // "frame=1\nprogress=continue\nframe=2\n" fails here, and its {frame: 2} block is then
    // dropped.
    EXPECT_TRUE(blocks.back().empty()) << "the last block has no progress= line";
    blocks.pop_back();
    return blocks;
}

// Every block complete, frames never going back, and only the last one the end.
void ExpectReport(const std::string& text, const std::string& frames, const std::string& time) {
    const std::vector<Block> blocks = Blocks(text);
    ASSERT_FALSE(blocks.empty()) << text;
    // Starts at -1 so that a first frame of 0 passes.
    long previous = -1;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        // A map holds each key once, so a repeated line only overwrites the earlier value, and a
        // count of 1 means the key is present.
        for (const char* key : {"frame", "total_frames", "fps", "time", "out_time_us", "speed", "progress"})
            EXPECT_EQ(b.count(key), 1u) << key;
        // std::stol throws on a frame value that is not a number, which fails the test.
        EXPECT_GE(std::stol(b.at("frame")), previous);
        previous = std::stol(b.at("frame"));
        EXPECT_EQ(b.at("total_frames"), frames);
        EXPECT_EQ(b.at("progress"), i + 1 == blocks.size() ? "end" : "continue");
    }
    EXPECT_EQ(blocks.back().at("frame"), frames);
    EXPECT_EQ(blocks.back().at("time"), time);
}

TEST(KestProgress, BlocksEndingAtTheLastFrame) {
    const std::string dir = ScratchDir();
    const std::string input = dir + "in.nut", movie = dir + "m.KTD";
    // 10 frames a second for 3 s gives the 30 frames and the time 00:00:03.000000 that the exports
    // are checked against.
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=32x24:rate=10:duration=3", "-c:v", "rawvideo", "-pix_fmt", "bgr24", input});

    ToolRun run = RunKest({"export", input, "-q", "-o", movie, "--progress", dir + "export.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectReport(ReadText(dir + "export.txt"), "30", "00:00:03.000000");
    run = RunKest({"export", input, "-q", "-o", dir + "again.KTD", "--progress", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectReport(run.out, "30", "00:00:03.000000");
    // Starting at 1 s leaves 20 of the 30 frames, ending at 2 s. "pipe:1" is ffmpeg's name for
    // standard output, like "-" above.
    run = RunKest({"extract", movie, "-q", "--frames", dir + "f", "--from", "1", "--progress", "pipe:1"});
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectReport(run.out, "20", "00:00:02.000000");
    run = RunKest({"extract", movie, "-q", "--preview", dir + "p.mkv", "--progress", dir + "extract.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectReport(ReadText(dir + "extract.txt"), "30", "00:00:03.000000");

    // A report is an output like any other: kept unless -y, never one's own output.
    run = RunKest({"export", input, "-q", "-o", dir + "x.KTD", "--progress", dir + "export.txt"});
    // export.txt was written by the first export, so without -y this run fails with status 1.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("already exists"), std::string::npos) << run.err;
    run = RunKest({"export", input, "-q", "-o", "-", "--progress", "-"});
    // Sending both the movie and the report to "-" is a usage error with status 2.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("both write to standard output"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kest::testing
