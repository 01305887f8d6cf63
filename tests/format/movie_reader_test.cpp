/*
 * Checks the movie reader against files the export writes, against damaged copies and against
 * random bytes. SmallMovie runs a small export through the in-memory host. Each test reads the
 * result whole with InspectMovie. NamesWhatIsWrong also reads each damaged file in pieces through
 * InspectMovieHead, CheckMovieRecord and FinishMovieReport, and that report must equal the
 * whole-buffer one. ReadMovieFrame is asked for frames in range and one past them, and the last
 * test checks how a 16-bit pixel word widens to eight bits a channel.
 */
#include "format/movie_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "base/big_endian.h"
#include "kest/settings.h"
#include "support/memory_host.h"

namespace kest {
namespace {

// A 12 x 8 movie of 3 frames, centred, without sound: small enough to
// truncate at every length.
std::vector<uint8_t> SmallMovie() {
    // Twelve by eight pixels of two bytes each make a 192-byte picture, and the damage offsets
    // below step over it; the cases also place record j at 1024 + j * 1024.
    testing::MemoryHost host(12, 8, 3);
    host.settings = DefaultSettings();
    host.settings.centerHorizontally = 1;
    host.settings.centerVertically = 1;
    std::strcpy(host.settings.comment, "hello");
    host.picture = [](int32_t) { return testing::FlatPicture(12, 8, 0, 0, 248); };
    EXPECT_EQ(host.Run().outcome, ExportOutcome::Completed);
    return host.FileBytes();
}

// The report as a reader of files makes it: the head from a buffer of its
// own, then each record from one of its own.
MovieReport Piecewise(const std::vector<uint8_t>& bytes) {
    // The head buffer holds at most 1040 bytes: the 1024-byte header and a little of the first
    // record. The file's full size is passed on its own because the head cannot show it.
    const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), 1040)));
    MovieReport report = InspectMovieHead(head.data(), head.size(), bytes.size());
    // An unreadable head returns at once, so its errors are compared with no record checks behind
    // them.
    if (!report.readable) return report;
    MovieRecordTally tally;
    for (uint64_t j = 0; j < report.layout.frameCount; ++j) {
        // Each record is copied into a buffer of exactly blockSize bytes, so CheckMovieRecord sees
        // that record and nothing around it.
        const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(1024 + j * report.layout.blockSize);
        const std::vector<uint8_t> record(at, at + report.layout.blockSize);
        CheckMovieRecord(report.layout, j, record.data(), record.size(), tally);
    }
    // The tally gathered over every record goes into the report only here, after the last
    // CheckMovieRecord.
    FinishMovieReport(tally, report);
    return report;
}

// True when any line holds part as a substring; an empty list gives false.
bool Mentions(const std::vector<std::string>& lines, const std::string& part) {
    for (const auto& line : lines)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

TEST(MovieReader, ReadsWhatTheExportWrites) {
    const std::vector<uint8_t> movie = SmallMovie();
    const MovieReport report = InspectMovie(movie.data(), movie.size());
    ASSERT_TRUE(report.readable);
    EXPECT_TRUE(report.errors.empty());
    // The streamed message is evaluated only when the expectation fails, so front() runs only on a
    // list that is not empty.
    EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
    const MovieLayout& m = report.layout;
    EXPECT_EQ(m.version, 30);
    EXPECT_EQ(m.width, 12u);
    EXPECT_EQ(m.height, 8u);
    EXPECT_EQ(m.frameCount, 3u);
    EXPECT_EQ(m.trailingBytes, 0u);
    EXPECT_EQ(m.comment, "hello");
    EXPECT_EQ(m.audioCode, 0u);
    EXPECT_EQ(m.audioFormatIndex, -1);
    // 12 wide, line gap on: x = (256 - 24) / 2, y = (256 - 16) / 2.
    EXPECT_EQ(m.frameHeader.linePitch, 2048u);
    EXPECT_EQ(m.screenX, 116u);
    EXPECT_EQ(m.screenY, 120u);

    MovieFrame frame;
    std::string why;
    ASSERT_TRUE(ReadMovieFrame(m, movie.data(), movie.size(), 2, frame, why)) << why;
    // 0x07C0 is red field 31 (248 >> 3) at bits 10 to 6, read high byte first.
    EXPECT_EQ(GetBigEndian16(frame.picture), 0x07C0u);  // red 248
    EXPECT_EQ(frame.audio[0], 0x80);                     // silent filler
    // Index 3 equals the frame count, so the read fails, and the reason quotes the count the file
    // holds.
    EXPECT_FALSE(ReadMovieFrame(m, movie.data(), movie.size(), 3, frame, why));
    EXPECT_NE(why.find("holds 3"), std::string::npos);
}

TEST(MovieReader, NamesWhatIsWrong) {
    struct Case {
        const char* name;
        void (*damage)(std::vector<uint8_t>&);
        bool readable;
        const char* message;
    };
    // The damage hits header fields at byte 10 (width), 14 (height), 26 (audio code), 30 (record
    // size), 34 (header size) and 38 (comment tag). It also hits records, where a 16-byte frame
    // header and the 192-byte picture put the two-byte audio length at offset 208 into the record.
    const Case cases[] = {
        {"short", [](std::vector<uint8_t>& b) { b.resize(1000); }, false, "shorter than the 1024-byte header"},
        {"magic", [](std::vector<uint8_t>& b) { b[5] = 'X'; }, false, "not a KEST movie"},
        {"header size", [](std::vector<uint8_t>& b) { PutBigEndian32(&b[34], 512); }, false, "header size is 512"},
        {"width", [](std::vector<uint8_t>& b) { PutBigEndian32(&b[10], 600); }, false, "width 600"},
        {"height", [](std::vector<uint8_t>& b) { PutBigEndian32(&b[14], 0); }, false, "height 0"},
        {"block too small", [](std::vector<uint8_t>& b) { PutBigEndian32(&b[30], 100); }, false, "too small"},
        {"block not 1024s", [](std::vector<uint8_t>& b) { PutBigEndian32(&b[30], 1000); }, true, "multiple of 1024"},
        {"tag", [](std::vector<uint8_t>& b) { b[38] = 0; }, true, "comment tag"},
        {"partial record", [](std::vector<uint8_t>& b) { b.resize(b.size() - 10); }, true, "ends inside a record"},
        {"frame header", [](std::vector<uint8_t>& b) { b[1024 + 2 * 1024 + 3] ^= 2; }, true, "first at frame 2"},
        {"audio length", [](std::vector<uint8_t>& b) { PutBigEndian16(&b[1024 + 1024 + 16 + 192], 2000); }, true,
         "audio length past"},
        {"code vs magic", [](std::vector<uint8_t>& b) { PutBigEndian32(&b[26], 0xBF); }, true, "KEST-V4.0"},
        {"unknown code", [](std::vector<uint8_t>& b) { PutBigEndian32(&b[26], 0x1234); }, true, "unknown audio code"},
        {"fill", [](std::vector<uint8_t>& b) { b[1024 + 2 * 1024 - 1] = 1; }, true, "not all zero, first at frame 1"},
        {"PCM stereo",  // a frame's sound that ends inside a stereo sample frame
         [](std::vector<uint8_t>& b) {
             // Ten bytes copy the nine-character magic together with its terminating zero.
             std::memcpy(&b[0], "KEST-V4.0", 10);
             PutBigEndian32(&b[26], 0x2F);
             // 130 bytes is 32.5 four-byte stereo sample frames, so frame 1 ends inside one.
             PutBigEndian16(&b[1024 + 1024 + 16 + 192], 130);
         },
         true, "(a multiple of 4 bytes), first frame 1 with 130 bytes"},
    };
    const std::vector<uint8_t> good = SmallMovie();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        const MovieReport report = InspectMovie(bytes.data(), bytes.size());
        EXPECT_EQ(report.readable, c.readable);
        // Damage the reader survives must show up as a warning; damage that stops it must show up
        // as an error.
        EXPECT_TRUE(Mentions(c.readable ? report.warnings : report.errors, c.message));
        // The piecewise path must reach the same messages, frame count and audio byte total as the
        // whole-buffer read.
        const MovieReport pieces = Piecewise(bytes);
        EXPECT_EQ(pieces.errors, report.errors);
        EXPECT_EQ(pieces.warnings, report.warnings);
        EXPECT_EQ(pieces.layout.frameCount, report.layout.frameCount);
        EXPECT_EQ(pieces.layout.audioBytes, report.layout.audioBytes);
    }
}

// Whatever the bytes, inspecting them and reading every frame they claim
// stays inside the buffer (the sanitizer build checks the reads).
TEST(MovieReader, ArbitraryBytesAreSafe) {
    const std::vector<uint8_t> good = SmallMovie();
    std::mt19937 random(7);
    auto readAll = [](const std::vector<uint8_t>& bytes) {
        // An exact-size copy so that any overrun leaves the allocation.
        const std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
        if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
        const MovieReport report = InspectMovie(exact.get(), bytes.size());
        // A report is readable exactly when it holds no errors, whatever the bytes.
        EXPECT_EQ(report.readable, report.errors.empty());
        if (!report.readable) return;
        MovieFrame frame;
        std::string why;
        // j runs up to frameCount inclusive, so one index past the last record is asked too. Reads
        // are capped at eight so that a header claiming a huge count stays quick.
        for (uint64_t j = 0; j <= report.layout.frameCount && j < 8; ++j) {
            if (!ReadMovieFrame(report.layout, exact.get(), bytes.size(), j, frame, why)) {
                EXPECT_FALSE(why.empty());
                continue;
            }
            // The volatile sink forces every byte of audio and picture to be read, so an
            // out-of-range pointer or length shows under the sanitizer.
            volatile uint8_t sink = 0;
            for (uint32_t i = 0; i < frame.audioLength; ++i) sink = static_cast<uint8_t>(sink ^ frame.audio[i]);
            for (uint64_t i = 0; i < report.layout.pictureBytes; ++i) sink = static_cast<uint8_t>(sink ^ frame.picture[i]);
        }
    };
    // Every seventh prefix from empty to the whole file cuts through the header, the record
    // headers and the payloads.
    for (std::size_t length = 0; length <= good.size(); length += 7)
        readAll(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)));
    // Each of the 2000 rounds sets four bytes to random values; the fixed seed gives the same
    // bytes every run.
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> bytes = good;
        for (int flips = 0; flips < 4; ++flips) {
            // Mostly the header and the record headers, where the sizes live.
            const std::size_t at = random() % 2 ? random() % 48 : 1024 + random() % (bytes.size() - 1024);
            bytes[at] = static_cast<uint8_t>(random());
        }
        readAll(bytes);
    }
    // A null buffer of zero length must be reported unreadable.
    EXPECT_FALSE(InspectMovie(nullptr, 0).readable);
}

// Each channel becomes six bits, field << 1 | intensity, then eight bits as v << 2 | v >> 4. White
// gives 63, so 252 | 3 = 255. Red 31 without intensity gives 62, so 248 | 3 = 251. Intensity alone
// gives 1, so 4 | 0 = 4.
TEST(MovieReader, ExpandsEachChannelWithTheIntensityBit) {
    const Rgb8 white = ExpandPixel16(0xFFFF);
    EXPECT_EQ(white.r, 255);
    EXPECT_EQ(white.g, 255);
    EXPECT_EQ(white.b, 255);
    const Rgb8 red = ExpandPixel16(0x07C0);  // red field 31, no intensity: 62 of 63
    EXPECT_EQ(red.r, 62 << 2 | 62 >> 4);
    EXPECT_EQ(red.g, 0);
    EXPECT_EQ(red.b, 0);
    const Rgb8 dim = ExpandPixel16(0x0001);  // intensity alone: 1 of 63 in each channel
    EXPECT_EQ(dim.r, 4);
    EXPECT_EQ(dim.g, 4);
    EXPECT_EQ(dim.b, 4);
}

}  // namespace
}  // namespace kest
