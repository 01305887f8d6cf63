// kest info and kest extract through the real binary: validation of good,
// truncated and damaged files, frames placed on the player's screen pixel by
// pixel, the sound decoded back, and the preview video.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "base/big_endian.h"
#include "format/movie_format.h"
#include "format/movie_reader.h"
#include "picture/pixel16.h"
#include "kest/settings.h"
#include "support/memory_host.h"
#include "tool_runner.h"

namespace kest::testing {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One field of a JSON text as Python prints it: it also proves the JSON parses.
std::string JsonField(const std::string& json, const std::string& field) {
    const std::string path = ScratchDir() + "report.json";
    WriteBytes(path, json.data(), json.size());
    const ToolRun run = RunProgram("python3", {"-c", "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]], end='')",
                                              path, field});
    EXPECT_EQ(run.status, 0) << run.err << json;
    return run.out;
}

TEST(KestInfo, ValidatesGoodTruncatedAndDamagedFiles) {
    const std::string dir = ScratchDir();
    ASSERT_EQ(RunKest({"export", "-q", "-o", dir + "good.KTD", "--audio", "pcm22.05m", "--center", "--comment", "hi"}).status, 0);
    const std::vector<uint8_t> good = ReadBytes(dir + "good.KTD");

    const ToolRun ok = RunKest({"info", dir + "good.KTD"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    for (const char* line : {"KEST-V4.0", "256 x 192", "300 (from the file length)", "duration      10.000 s (the length of the sound)",
                             "by the ticks  10.000 s (300 frames of 2 ticks at 60 Hz)", "at (0, 32)",
                             "address 0xC08000", "PCM 22.05kHz  Mono (pcm22.05m)", "\"hi\"", "valid         yes"})
        EXPECT_TRUE(Has(ok.out, line)) << line << "\n" << ok.out;
    const ToolRun json = RunKest({"info", "--json", dir + "good.KTD"});
    EXPECT_EQ(json.status, 0);
    EXPECT_TRUE(Has(json.out, "\"valid\": true"));
    EXPECT_TRUE(Has(json.out, "\"frames\": 300"));

    struct Case {
        const char* name;
        std::size_t keep;        // bytes kept from the front
        std::size_t at;          // a byte to overwrite, or 0
        uint8_t value;
        const char* message;
        bool movie;  // false: not a movie at all, so the plain report is the one reason alone
    };
    const uint32_t block = GetBigEndian32(&good[30]);
    const std::size_t audioLength = 1024 + 16 + 256 * 192 * 2;  // in frame 0's record
    const Case cases[] = {
        {"partial record", 1024 + 3 * block + 100, 0, 0, "ends inside a record", true},
        {"header only", 600, 0, 0, "shorter than the 1024-byte header", false},
        {"magic", good.size(), 3, 'X', "not a KEST movie", false},
        {"block size", good.size(), 31, 0, "too small", true},
        {"frame header", good.size(), 1024 + 7 * block + 9, 0x55, "first at frame 7", true},
        {"odd PCM length", good.size(), audioLength + 5 * block + 1, 0x93, "first frame 5 with 1427 bytes", true},
        {"fill", good.size(), 1024 + 5 * block - 1, 1, "not all zero, first at frame 4", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(c.keep));
        if (c.at) bytes[c.at] = c.value;
        WriteBytes(dir + "bad.KTD", bytes.data(), bytes.size());
        for (const char* format : {"--json", ""}) {
            std::vector<std::string> args = {"info", dir + "bad.KTD"};
            if (*format) args.push_back(format);
            const ToolRun run = RunKest(args);
            EXPECT_EQ(run.status, 1);
            if (c.movie || *format) EXPECT_TRUE(Has(run.out, c.message)) << run.out;
            else EXPECT_EQ(run.out, "");
            EXPECT_TRUE(Has(run.err, c.message)) << run.err;
            // Every reason a movie fails the check is one of its errors.
            if (*format) {
                const std::size_t errors = run.out.find("\"errors\": ["), warnings = run.out.find("\"warnings\": [");
                ASSERT_LT(errors, warnings) << run.out;
                EXPECT_TRUE(Has(run.out.substr(errors, warnings - errors), c.message)) << run.out;
            }
        }
    }
    // A file that cannot be read still answers in JSON.
    for (const std::string& path : {dir + "none.KTD", dir}) {
        SCOPED_TRACE(path);
        const ToolRun run = RunKest({"info", "--json", path});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(JsonField(run.out, "valid"), "False");
        EXPECT_TRUE(Has(JsonField(run.out, "errors"), "none.KTD") || Has(JsonField(run.out, "errors"), "cannot read"))
            << run.out;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }

    // Not a movie, and endless: the header says so and nothing more is read.
    const ToolRun zero = RunKestWithin(uint64_t{512} << 20, {"info", "/dev/zero"});
    EXPECT_EQ(zero.status, 1);
    EXPECT_EQ(zero.out, "");
    EXPECT_TRUE(Has(zero.err, "not a KEST movie")) << zero.err;
    EXPECT_EQ(std::count(zero.err.begin(), zero.err.end(), '\n'), 1) << zero.err;
}

// The comment is CP932 text: the plain report and the JSON give it as UTF-8,
// the JSON also as the bytes themselves, and the JSON parses whatever the
// comment holds.
TEST(KestInfo, CommentIsDecodedFromItsCodePage) {
    const std::string dir = ScratchDir();
    ASSERT_EQ(RunKest({"export", "-q", "-o", dir + "c.KTD"}).status, 0);
    std::vector<uint8_t> bytes = ReadBytes(dir + "c.KTD");
    // "テスト" in CP932, a quote, a backslash and a control character.
    const uint8_t comment[] = {0x83, 0x65, 0x83, 0x58, 0x83, 0x67, '"', '\\', 0x01, 0};
    std::memcpy(&bytes[40], comment, sizeof comment);
    WriteBytes(dir + "c.KTD", bytes.data(), bytes.size());

    const ToolRun text = RunKest({"info", dir + "c.KTD"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(Has(text.out, "comment       \"\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\\\"\\\\\\u0001\"")) << text.out;

    const ToolRun json = RunKest({"info", "--json", dir + "c.KTD"});
    EXPECT_EQ(json.status, 0) << json.err;
    WriteBytes(dir + "c.json", json.out.data(), json.out.size());
    const ToolRun parsed = RunProgram("python3", {"-c",
                                                  "import json,sys; d=json.load(open(sys.argv[1],encoding='utf-8')); "
                                                  "sys.stdout.buffer.write((d['comment']+'|'+d['commentBytes']).encode())",
                                                  dir + "c.json"});
    EXPECT_EQ(parsed.status, 0) << parsed.err << json.out;
    EXPECT_EQ(parsed.out, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\"\\\x01|836583588367225c01");
}

// What a PCM stereo movie's report and sound look like when one frame's
// sound ends inside a sample frame: the report names the frame, and the
// channels stay in step after it.
TEST(KestInfo, StereoSoundInWholeSampleFrames) {
    const std::string dir = ScratchDir();
    const int32_t frames = 25, rate = 44100;
    MemoryHost host(64, 48, frames);
    host.settings.audioFormatIndex = static_cast<int16_t>(AudioFormatIndexOfCode(0x2F));  // PCM 22.05 kHz stereo
    host.info.rate = 25;
    std::vector<int16_t> sound;
    for (int32_t i = 0; i < rate; ++i) {  // a tone on the left, silence on the right
        sound.push_back(static_cast<int16_t>(std::lround(12000 * std::sin(2 * 3.14159265358979 * 500 * i / rate))));
        sound.push_back(0);
    }
    host.SetAudio(rate, 2, sound);
    ASSERT_EQ(host.Run().outcome, ExportOutcome::Completed);

    const ToolRun good = RunKest({"info", host.path});
    EXPECT_EQ(good.status, 0) << good.out;
    // 25 fps: frames shown 2 or 3 ticks, so only the sound fixes the length.
    EXPECT_TRUE(Has(good.out, "duration      1.000 s (the length of the sound)")) << good.out;
    EXPECT_TRUE(Has(good.out, "by the ticks  0.833-1.250 s (25 frames of 2 to 3 ticks at 60 Hz)")) << good.out;

    std::vector<uint8_t> bytes = host.FileBytes();
    const uint32_t block = GetBigEndian32(&bytes[30]);
    const std::size_t lengthAt = 1024 + 2 * std::size_t{block} + 16 + 64 * 48 * 2;
    const uint32_t length = GetBigEndian16(&bytes[lengthAt]) - 2;  // frame 2 loses half a sample frame
    bytes[lengthAt] = static_cast<uint8_t>(length >> 8);
    bytes[lengthAt + 1] = static_cast<uint8_t>(length);
    bytes[lengthAt + 2 + length] = bytes[lengthAt + 3 + length] = 0;  // and its fill stays zero
    WriteBytes(dir + "split.KTD", bytes.data(), bytes.size());

    const ToolRun bad = RunKest({"info", dir + "split.KTD"});
    EXPECT_EQ(bad.status, 1);
    const std::string named = "a multiple of 4 bytes), first frame 2 with " + std::to_string(length) + " bytes";
    EXPECT_TRUE(Has(bad.out, named)) << bad.out;
    EXPECT_TRUE(Has(bad.out, "valid         no"));

    ASSERT_EQ(RunKest({"extract", dir + "split.KTD", "--wav", dir + "s.wav", "--preview", dir + "s.mp4"}).status, 0);
    RunFfmpeg({"-i", dir + "s.mp4", "-map", "0:a", "-c:a", "pcm_s16le", dir + "p.wav"});
    for (const char* file : {"s.wav", "p.wav"}) {
        SCOPED_TRACE(file);
        const Wav wav = ReadWav(dir + file);
        ASSERT_EQ(wav.channels, 2);
        ASSERT_GT(wav.samples.size(), 2u * wav.rate / 2);
        double left = 0, right = 0;  // the second half, well after frame 2
        for (std::size_t i = wav.samples.size() / 4 * 2; i + 1 < wav.samples.size(); i += 2) {
            left += std::abs(wav.samples[i]);
            right += std::abs(wav.samples[i + 1]);
        }
        EXPECT_GT(left, 100 * right + 1);
    }
}

// Every reading command on a movie larger than the memory it may use: the
// records are read one at a time. The file is sparse, so it costs no disk.
TEST(KestExtract, LongMovieInFlatMemory) {
    const std::string dir = ScratchDir();
    const std::string path = dir + "long.KTD";
    const uint64_t limit = uint64_t{512} << 20;
    const uint32_t block = 32u << 20, frames = 48, audioBytes = 3200;  // 1600 silent PCM samples a frame
    OutputSettings settings{};
    settings.lineSpacing = static_cast<uint16_t>(LineSpacing::NoGap);
    const MovieGeometry g = ComputeGeometry(512, 480, settings);
    uint8_t header[kMovieHeaderSize];
    BuildMovieHeader(header, {40, g.width, g.height, {2, 2}, 0xBD, block, "", 0});
    uint8_t frameHeader[kFrameHeaderSize];
    BuildFrameHeader(frameHeader, g);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        const char length[2] = {static_cast<char>(audioBytes >> 8), static_cast<char>(audioBytes & 0xFF)};
        for (uint64_t j = 0; j < frames; ++j) {
            const uint64_t at = kMovieHeaderSize + j * block;
            out.seekp(static_cast<std::streamoff>(at));
            out.write(reinterpret_cast<const char*>(frameHeader), sizeof frameHeader);
            out.seekp(static_cast<std::streamoff>(at + kFrameHeaderSize + g.PictureBytes()));
            out.write(length, 2);
        }
    }
    std::filesystem::resize_file(path, kMovieHeaderSize + uint64_t{frames} * block);
    ASSERT_GT(std::filesystem::file_size(path), 3 * limit);

    for (const char* format : {"", "--json"}) {
        std::vector<std::string> args = {"info", path};
        if (*format) args.push_back(format);
        const ToolRun info = RunKestWithin(limit, args);
        EXPECT_EQ(info.status, 0) << info.err << info.out;
    }
    const ToolRun run = RunKestWithin(limit, {"extract", path, "--wav", dir + "l.wav", "--frame", "47", "--png", dir + "l.png",
                                              "--frames", dir + "frames", "--preview", dir + "l.mp4"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.err, "l.wav: 76800 samples at 48000 Hz, mono")) << run.err;
    EXPECT_TRUE(Has(run.err, "48 frames"));
    EXPECT_FALSE(ReadBytes(dir + "frames/frame_000047.png").empty());
    EXPECT_EQ(DecodeRgb(dir + "l.png", 512, 512).size(), 512u * 512 * 3);
    RunFfmpeg({"-i", dir + "l.mp4", "-map", "0:v", "-f", "rawvideo", "-pix_fmt", "gray", dir + "l.gray"});
    EXPECT_EQ(ReadBytes(dir + "l.gray").size(), 48u * 512 * 512);

    // Fill is checked to the end of a record, however long the record.
    {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(kMovieHeaderSize + 41 * uint64_t{block} - 5));
        out.put(1);
    }
    const ToolRun dirty = RunKestWithin(limit, {"info", path});
    EXPECT_EQ(dirty.status, 1);
    EXPECT_TRUE(Has(dirty.out, "not all zero, first at frame 40")) << dirty.out;
}

// The player times the pictures by the header's ticks and the sound by its
// rate: ticks that no rate the sound allows would give are an error, in
// the text and in the JSON; the pairs the export writes never are.
TEST(KestInfo, TicksMustFitTheFrameRateTheSoundGives) {
    const std::string dir = ScratchDir();
    const std::string input = dir + "in.mkv";
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=16x16:rate=10:duration=1", "-f", "lavfi", "-i",
               "sine=frequency=440:sample_rate=16000:duration=1", "-c:v", "ffv1", "-c:a", "pcm_s16le", input});
    struct Case {
        const char* name;
        std::vector<std::string> options;  // of the export
        uint32_t ticksMin, ticksMax;       // written over the header's; 0: as exported
        const char* error;                 // empty: valid
    };
    const Case cases[] = {
        {"10 fps as exported", {}, 0, 0, ""},
        {"59.94 fps as exported", {"--fps", "59.94"}, 0, 0, ""},
        {"12.5 fps as exported", {"--fps", "12.5", "--audio", "pcm16m"}, 0, 0, ""},
        {"10 fps at 1-1", {}, 1, 1, "the frame tick counts 1-1 do not fit the frame rate of the sound, 10.00"},
        {"10 fps at 5-5", {"--audio", "pcm16m"}, 5, 5, "10.000 per second (the export writes 6-6 for it)"},
        {"10 fps at the largest count", {}, 4294967295u, 4294967295u, "run slower than the sound"},
        {"silent at 1-1", {"--no-audio"}, 1, 1, "the frame rate of the silent filler, 10.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string movie = dir + "m.KTD";
        std::vector<std::string> args = {"export", input, "-o", movie, "-q", "-y"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(RunKest(args).status, 0);
        if (c.ticksMin) {
            std::vector<uint8_t> bytes = ReadBytes(movie);
            PutBigEndian32(&bytes[18], c.ticksMin);
            PutBigEndian32(&bytes[22], c.ticksMax);
            WriteBytes(movie, bytes.data(), bytes.size());
        }
        const ToolRun text = RunKest({"info", movie});
        const ToolRun json = RunKest({"info", "--json", movie});
        if (!*c.error) {
            EXPECT_EQ(text.status, 0) << text.out;
            EXPECT_TRUE(Has(json.out, "\"valid\": true")) << json.out;
            continue;
        }
        EXPECT_EQ(text.status, 1);
        EXPECT_TRUE(Has(text.out, std::string("error         ") + "the frame tick counts")) << text.out;
        EXPECT_TRUE(Has(text.out, c.error)) << text.out;
        EXPECT_TRUE(Has(text.out, "valid         no")) << text.out;
        EXPECT_TRUE(Has(text.err, c.error)) << text.err;
        EXPECT_EQ(json.status, 1);
        EXPECT_TRUE(Has(json.out, "\"valid\": false")) << json.out;
        EXPECT_TRUE(Has(json.out, "\"errors\": [\"the frame tick counts")) << json.out;
    }
}

// A movie of millions of tiny records reads as fast as its bytes: the
// checks of info and --wav take them from large blocks, and a single frame
// is read from its place without the others. Counted in read calls, beside
// a movie of one record.
TEST(KestExtract, RecordsAreReadInLargeBlocks) {
    const std::string dir = ScratchDir();
    const uint32_t block = 32;  // a 4 x 1 picture, no sound in the records
    const uint64_t frames = 2u << 20;
    uint8_t header[kMovieHeaderSize];
    BuildMovieHeader(header, {30, 4, 1, {6, 6}, kAudioFormats[0].audioCode, block, "", 0});
    uint8_t record[block] = {};
    PutBigEndian32(record, kScreenBase);
    PutBigEndian16(record + 4, 4);
    PutBigEndian16(record + 6, 1);
    PutBigEndian32(record + 8, 1024);
    for (const auto& [name, count] : {std::pair<const char*, uint64_t>{"one.KTD", 1}, {"many.KTD", frames}}) {
        std::ofstream out(dir + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        out.write(reinterpret_cast<const char*>(record), sizeof record);
        out.close();
        // The rest is a sparse run of zeros: records whose frame headers differ.
        std::filesystem::resize_file(dir + name, kMovieHeaderSize + count * block);
    }
    struct Case {
        std::vector<std::string> args;  // MOVIE is the movie
        int status;
    };
    const Case cases[] = {
        {{"info", "MOVIE"}, 1},
        {{"extract", "MOVIE", "--wav", dir + "w.wav", "-y"}, 0},
        {{"extract", "MOVIE", "--frame", "0", "--png", dir + "f.png", "-y"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        auto run = [&](const char* name) {
            std::vector<std::string> args = c.args;
            std::replace(args.begin(), args.end(), std::string("MOVIE"), dir + name);
            return RunKestCountingReads(args);
        };
        const CountedRun one = run("one.KTD"), many = run("many.KTD");
        EXPECT_EQ(many.run.status, c.status) << many.run.err;
        // 64 MiB, read at most twice, in blocks of megabytes.
        EXPECT_LT(many.readCalls, one.readCalls + 100) << many.readCalls << " against " << one.readCalls;
    }
}

// A record whose sound runs past its room stops every preview with the
// reason and no file left, whatever the container (the GIF muxer's held
// packet included, which LeakSanitizer would report).
TEST(KestExtract, ADamagedRecordStopsEveryPreviewCleanly) {
    const std::string dir = ScratchDir();
    const std::string input = dir + "in.mkv";
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=16x16:rate=10:duration=1.2", "-f", "lavfi", "-i",
               "sine=frequency=440:sample_rate=16000:duration=1.2", "-c:v", "ffv1", "-c:a", "pcm_s16le", input});
    const std::string movie = dir + "m.KTD";
    ASSERT_EQ(RunKest({"export", input, "-o", movie, "-q"}).status, 0);
    std::vector<uint8_t> bytes = ReadBytes(movie);
    const uint32_t block = GetBigEndian32(&bytes[30]);
    const uint32_t fixed = kFrameHeaderSize + 16 * 16 * 2 + 2;
    PutBigEndian16(&bytes[kMovieHeaderSize + 9 * block + fixed - 2], block - fixed + 1);
    WriteBytes(movie, bytes.data(), bytes.size());
    for (const char* name : {"p.gif", "p.mp4", "p.mkv", "p.webm"}) {
        SCOPED_TRACE(name);
        const ToolRun run = RunKest({"extract", movie, "--preview", dir + name});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(Has(run.err, "frame 9's audio length")) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;  // the warning and the error
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2);
    }
}

// Reports that cannot be written are failures.
TEST(KestInfo, OutputThatCannotBeWrittenFails) {
    const std::string dir = ScratchDir();
    ASSERT_EQ(RunKest({"export", "-q", "-o", dir + "m.KTD"}).status, 0);
    ASSERT_EQ(RunKest({"settings", "make", "-o", dir + "s.blob"}).status, 0);
    const std::string kest = std::string("'") + KEST_TOOL + "' ";
    for (const std::string& command : std::vector<std::string>{"info " + dir + "m.KTD", "info --json " + dir + "m.KTD",
                                      "settings show " + dir + "s.blob", "export --list-audio"}) {
        SCOPED_TRACE(command);
        const ToolRun run = RunProgram("sh", {"-c", kest + command + " >/dev/full"});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(Has(run.err, "cannot write to standard output")) << run.err;
    }
}

// The three views of a frame: the screen the player shows (by default), the
// whole screen memory, and the stored picture alone.
TEST(KestExtract, PngShowsThePictureWhereThePlayerPutsIt) {
    const std::string dir = ScratchDir();
    // 12 x 8: line gap on (width up to 128), centred at (116, 120).
    const int32_t w = 12, h = 8;
    auto colour = [](int32_t x, int32_t y, int k) { return static_cast<uint8_t>((x * 21 + y * 29 + k * 90) & 0xF8); };
    MemoryHost host(w, h, 2);
    host.settings.centerHorizontally = 1;
    host.settings.centerVertically = 1;
    host.picture = [&](int32_t) {
        std::vector<uint8_t> p = FlatPicture(w, h, 0, 0, 0);
        const int32_t stride = (w * 3 + 3) / 4 * 4;
        for (int32_t y = 0; y < h; ++y)  // y counted from the top
            for (int32_t x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k) p[static_cast<std::size_t>(h - 1 - y) * stride + 3 * x + k] = colour(x, y, k);
        return p;
    };
    ASSERT_EQ(host.Run().outcome, ExportOutcome::Completed);

    ASSERT_EQ(RunKest({"extract", host.path, "--frame", "1", "--png", dir + "screen.png", "--screen-memory"}).status, 0);
    ASSERT_EQ(RunKest({"extract", host.path, "--frame", "1", "--png", dir + "visible.png"}).status, 0);
    ASSERT_EQ(RunKest({"extract", host.path, "--frame", "1", "--png", dir + "picture.png", "--picture-only"}).status, 0);
    const std::vector<uint8_t> screen = DecodeRgb(dir + "screen.png", 512, 512);
    const std::vector<uint8_t> visible = DecodeRgb(dir + "visible.png", 512, 512);
    const std::vector<uint8_t> picture = DecodeRgb(dir + "picture.png", w, h);
    ASSERT_EQ(screen.size(), 512u * 512 * 3);
    ASSERT_EQ(visible.size(), 512u * 512 * 3);
    ASSERT_EQ(picture.size(), static_cast<std::size_t>(w) * h * 3);

    auto expected = [&](int32_t x, int32_t y) {
        // Gamma 1 and multiples of 8: each channel's top five bits, no intensity.
        return ExpandPixel16(PackPixel16(colour(x, y, 1) >> 3, colour(x, y, 2) >> 3, colour(x, y, 0) >> 3, 0));
    };
    int lit = 0;
    for (int32_t sy = 0; sy < 512; ++sy)
        for (int32_t sx = 0; sx < 512; ++sx) {
            const uint8_t* got = &screen[(static_cast<std::size_t>(sy) * 512 + sx) * 3];
            Rgb8 want{0, 0, 0};
            const int32_t x = sx - 116, row = sy - 120;
            if (x >= 0 && x < w && row >= 0 && row < 2 * h && row % 2 == 0) {
                want = expected(x, row / 2);
                ++lit;
            }
            ASSERT_EQ(got[0], want.r) << sx << "," << sy;
            ASSERT_EQ(got[1], want.g) << sx << "," << sy;
            ASSERT_EQ(got[2], want.b) << sx << "," << sy;
        }
    EXPECT_EQ(lit, w * h);
    // A picture this small is shown on the 256 x 256 screen, which fills the
    // same display: each of its pixels is 2 x 2 of the drawing.
    for (int32_t sy = 0; sy < 512; ++sy)
        for (int32_t sx = 0; sx < 512; ++sx)
            ASSERT_EQ(std::memcmp(&visible[(static_cast<std::size_t>(sy) * 512 + sx) * 3],
                                  &screen[(static_cast<std::size_t>(sy / 2) * 512 + sx / 2) * 3], 3),
                      0)
                << sx << "," << sy;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const Rgb8 want = expected(x, y);
            const uint8_t* got = &picture[(static_cast<std::size_t>(y) * w + x) * 3];
            EXPECT_EQ(got[0], want.r);
            EXPECT_EQ(got[1], want.g);
            EXPECT_EQ(got[2], want.b);
        }

    const ToolRun past = RunKest({"extract", host.path, "--frame", "2", "--png", dir + "x.png"});
    EXPECT_EQ(past.status, 1);
    EXPECT_TRUE(Has(past.err, "holds 2 complete frame"));
}

// A 1 kHz tone at half scale comes back at its frequency and level from
// both kinds of sound.
TEST(KestExtract, WavGivesTheToneBack) {
    const std::string dir = ScratchDir();
    const int rate = 48000, seconds = 1;
    std::vector<int16_t> tone;
    for (int i = 0; i < rate * seconds; ++i)
        tone.push_back(static_cast<int16_t>(std::lround(16384 * std::sin(2 * 3.14159265358979 * 1000 * i / rate))));
    const std::vector<uint8_t> pictures(static_cast<std::size_t>(16 * 16 * 3 * 10 * seconds), 100);
    MuxRaw(dir + "tone.nut", 16, 16, 10, pictures, rate, 1, tone);
    struct Case {
        const char* audio;
        int rate;
        double levelTolerance;
    };
    for (const Case& c : {Case{"adpcm15.6", 15625, 0.1}, Case{"pcm16m", 16000, 0.02}}) {
        SCOPED_TRACE(c.audio);
        ASSERT_EQ(RunKest({"export", dir + "tone.nut", "-o", dir + "t.KTD", "-q", "-y", "--audio", c.audio}).status, 0);
        const ToolRun run = RunKest({"extract", dir + "t.KTD", "--wav", dir + "t.wav", "-y"});
        ASSERT_EQ(run.status, 0) << run.err;
        const Wav wav = ReadWav(dir + "t.wav");
        EXPECT_EQ(wav.rate, c.rate);
        EXPECT_EQ(wav.channels, 1);
        ASSERT_GT(wav.samples.size(), static_cast<std::size_t>(c.rate * 9 / 10));
        // The middle of the sound, away from the filter's run-in.
        const std::size_t from = wav.samples.size() / 4, to = wav.samples.size() * 3 / 4;
        int crossings = 0;
        double energy = 0;
        for (std::size_t i = from; i < to; ++i) {
            energy += static_cast<double>(wav.samples[i]) * wav.samples[i];
            if ((wav.samples[i - 1] < 0) != (wav.samples[i] < 0)) ++crossings;
        }
        const double span = static_cast<double>(to - from) / c.rate;
        EXPECT_NEAR(crossings / 2.0 / span, 1000.0, 10.0);
        EXPECT_NEAR(std::sqrt(energy / static_cast<double>(to - from)), 16384 / std::sqrt(2.0),
                    16384 / std::sqrt(2.0) * c.levelTolerance);
    }
}

// ADPCM that overshoots the 12-bit range (a full-scale square wave) comes
// back as the player plays it, held to 12 bits, unless the encoder's own
// reckoning is asked for.
TEST(KestExtract, WavDecodesAdpcmAsThePlayerDoes) {
    const std::string dir = ScratchDir();
    MemoryHost host(16, 16, 10);
    std::vector<int16_t> square;
    for (int i = 0; i < 48000 / 3; ++i) square.push_back(i % 400 < 200 ? 32767 : -32768);
    host.SetAudio(48000, 1, square);
    ASSERT_EQ(host.Run().outcome, ExportOutcome::Completed);
    struct Case {
        std::vector<std::string> decoder;
        int16_t highest, lowest;
    };
    for (const Case& c : {Case{{}, 2047 * 16, -2048 * 16}, Case{{"--decoder", "exact"}, 32767, -32768}}) {
        std::vector<std::string> args = {"extract", host.path, "-y", "--wav", dir + "a.wav"};
        args.insert(args.end(), c.decoder.begin(), c.decoder.end());
        ASSERT_EQ(RunKest(args).status, 0);
        const Wav wav = ReadWav(dir + "a.wav");
        ASSERT_FALSE(wav.samples.empty());
        EXPECT_EQ(*std::max_element(wav.samples.begin(), wav.samples.end()), c.highest);
        EXPECT_EQ(*std::min_element(wav.samples.begin(), wav.samples.end()), c.lowest);
    }
    EXPECT_EQ(RunKest({"extract", host.path, "--wav", dir + "a.wav", "--decoder", "other"}).status, 2);
}

TEST(KestExtract, PreviewAndFramesFromAnH264File) {
    const std::string dir = ScratchDir();
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-f", "lavfi", "-i",
               "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
               "aac", dir + "in.mp4"});
    ASSERT_EQ(RunKest({"export", dir + "in.mp4", "-o", dir + "m.KTD", "-q", "--reduce", "dither2x2"}).status, 0);
    ASSERT_EQ(RunKest({"info", dir + "m.KTD"}).status, 0);
    const ToolRun run = RunKest({"extract", dir + "m.KTD", "--preview", dir + "p.mp4", "--frames", dir + "frames"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.err, "30 frames"));
    // ffmpeg reads the preview back: 30 pictures of the screen, and sound.
    RunFfmpeg({"-i", dir + "p.mp4", "-map", "0:v", "-f", "rawvideo", "-pix_fmt", "gray", dir + "p.gray"});
    EXPECT_EQ(ReadBytes(dir + "p.gray").size(), 30u * 512 * 512);
    RunFfmpeg({"-i", dir + "p.mp4", "-map", "0:a", "-f", "null", "-"});
    const ToolRun probe = RunKest({"info", dir + "p.mp4"});
    EXPECT_EQ(probe.status, 1);  // and it is, rightly, not a KEST movie
    EXPECT_FALSE(ReadBytes(dir + "frames/frame_000029.png").empty());
    EXPECT_TRUE(ReadBytes(dir + "frames/frame_000030.png").empty());
}

std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The rate as its maker knows it (an NTSC rate as such, a silent movie's
// from its filler) and the screen the player shows the picture on.
TEST(KestInfo, NamesTheRateAndTheScreen) {
    const std::string dir = ScratchDir();
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=30:duration=2", "-f", "lavfi", "-i",
               "sine=sample_rate=16000:duration=2", "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le",
               dir + "in.nut"});
    struct Case {
        std::vector<std::string> options;
        const char* rate;
        const char* screen;
    };
    const Case cases[] = {
        {{"--fps", "25", "--no-audio", "--size", "256x192", "--center"}, "25 per second (from the silent filler: the movie has no sound)",
         "256 x 256 screen, picture centred at (0, 32)"},
        {{"--fps", "59.94", "--no-audio", "--size", "160x120"}, "59.94 per second (60000/1001, from the silent filler",
         "256 x 256 screen, picture at (0, 0)"},
        {{"--fps", "29.97", "--size", "512x200", "--center-v"}, "29.97 per second (30000/1001, from the sound)",
         "512 x 256 screen, picture centred at (0, 28)"},
        {{"--fps", "15", "--size", "400x200", "--line-spacing", "gap", "--center-h"}, "15 per second (from the sound)",
         "512 x 512 screen, picture centred horizontally at (56, 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        std::vector<std::string> args = {"export", dir + "in.nut", "-q", "-y", "-o", dir + "m.KTD"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(RunKest(args).status, 0);
        const ToolRun run = RunKest({"info", dir + "m.KTD"});
        EXPECT_TRUE(Has(run.out, std::string("frame rate    ") + c.rate)) << run.out;
        EXPECT_TRUE(Has(run.out, std::string("on screen     ") + c.screen)) << run.out;
        EXPECT_TRUE(Has(RunKest({"info", "--json", dir + "m.KTD"}).out, "\"screen\": \"" + std::string(c.screen) + "\""));
    }
}

// Frames chosen by number, time or range and named by a pattern; what lies
// past the end is refused as a fact of the movie (1), a malformed choice as
// a mistake of the command line (2).
TEST(KestExtract, FramesByNumberTimeAndRange) {
    const std::string dir = ScratchDir();
    const std::string movie = dir + "m.KTD";
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=32x24:rate=10:duration=3", "-f", "lavfi", "-i",
               "sine=sample_rate=16000:duration=3", "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le",
               dir + "in.nut"});
    ASSERT_EQ(RunKest({"export", dir + "in.nut", "-q", "-o", movie}).status, 0);

    // 10 frames a second: 1 s is frame 10's start, and 1.05 s still frame 10.
    for (const auto& [choice, name] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--frame", "10"}, "n.png"}, {{"--at", "1"}, "t.png"}, {{"--at", "1.05"}, "u.png"}, {{"--frame", "6"}, "six.png"}}) {
        std::vector<std::string> args = {"extract", movie, "-q", "--png", dir + name};
        args.insert(args.end(), choice.begin(), choice.end());
        ASSERT_EQ(RunKest(args).status, 0) << name;
    }
    EXPECT_TRUE(ReadBytes(dir + "t.png") == ReadBytes(dir + "n.png"));
    EXPECT_TRUE(ReadBytes(dir + "u.png") == ReadBytes(dir + "n.png"));
    EXPECT_FALSE(ReadBytes(dir + "six.png") == ReadBytes(dir + "n.png"));

    struct Range {
        std::vector<std::string> args;
        std::string folder;
        std::set<std::string> files;
    };
    const Range ranges[] = {
        {{"--frames", dir + "p/%03d.png", "--frame", "5-7"}, "p", {"005.png", "006.png", "007.png"}},
        {{"--frames", dir + "t", "--from", "1", "--to", "1.3"}, "t", {"frame_000010.png", "frame_000011.png", "frame_000012.png"}},
        {{"--frames", dir + "e/", "--frame", "28-40"}, "e", {"frame_000028.png", "frame_000029.png"}},
        {{"--frames", dir + "a", "--at", "2.95"}, "a", {"frame_000029.png"}},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.folder);
        std::vector<std::string> args = {"extract", movie, "-q"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const ToolRun run = RunKest(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Listing(dir + r.folder), r.files);
    }
    EXPECT_TRUE(ReadBytes(dir + "p/006.png") == ReadBytes(dir + "six.png"));

    struct Refusal {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Refusal refusals[] = {
        {{"--at", "3.5", "--png", dir + "x.png"}, 1, "--at: 3.500 s lies past the end of"},
        {{"--frames", dir + "x", "--from", "3"}, 1, "--from: 3.000 s lies past the end of"},
        {{"--frame", "30", "--png", dir + "x.png"}, 1, "the movie holds 30 complete frame(s), 0 to 29"},
        {{"--frame", "5-7", "--png", dir + "x.png"}, 2, "--png writes one frame"},
        {{"--frame", "7-5", "--frames", dir + "x"}, 2, "--frame: '7-5' is not a range N-M with N up to M"},
        {{"--frames", dir + "x/%d-%d.png"}, 2, "is not a file-name pattern with one frame number"},
        {{"--frames", dir + "x/%05d.bmp"}, 2, ".png, .jpg (or .jpeg) or .webp"},
        {{"--wav", dir + "x.wav", "--from", "1"}, 2, "--from and --to choose the frames of --frames"},
        {{"--frames", dir + "x", "--from", "2", "--to", "1"}, 2, "--to: '1' is not a time after"},
        {{"--frames", dir + "x", "--at", "1", "--frame", "2"}, 2, "--frame and --at both choose the frame"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.message);
        std::vector<std::string> args = {"extract", movie};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const ToolRun run = RunKest(args);
        EXPECT_EQ(run.status, r.status);
        EXPECT_TRUE(Has(run.err, r.message)) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "x"));
    EXPECT_FALSE(std::filesystem::exists(dir + "x.png"));
}

// A preview shows what a still would: the visible screen at the display
// size, the screen memory, or the picture alone (an odd height given a
// black line more, as the encoders need).
TEST(KestExtract, PreviewShowsTheViewAskedFor) {
    const std::string dir = ScratchDir();
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x119:rate=10:duration=0.5", "-c:v", "rawvideo", "-pix_fmt", "bgr24",
               dir + "in.nut"});
    ASSERT_EQ(RunKest({"export", dir + "in.nut", "-q", "-o", dir + "m.KTD"}).status, 0);
    const std::pair<const char*, const char*> cases[] = {{"", "512,512"}, {"--screen-memory", "512,512"}, {"--picture-only", "160,120"}};
    for (const auto& [view, size] : cases) {
        SCOPED_TRACE(view);
        std::vector<std::string> args = {"extract", dir + "m.KTD", "-q", "-y", "--preview", dir + "p.mkv"};
        if (*view) args.push_back(view);
        ASSERT_EQ(RunKest(args).status, 0);
        EXPECT_EQ(Probe(dir + "p.mkv", "stream=width,height"), std::string(size).replace(3, 1, "\n") + "\n");
    }
    EXPECT_EQ(RunKest({"extract", dir + "m.KTD", "--preview", dir + "q.mkv", "--picture-only", "--screen-memory"}).status, 2);
}

}  // namespace
}  // namespace kest::testing
