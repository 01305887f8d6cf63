/*
 * Drives whole movie exports through the in-memory host and checks the bytes of the resulting file
 * and the callbacks made on the way. Most tests build a MemoryHost with a picture size and frame
 * count, set its picture function, settings or source fields, and then run it. Run reports an
 * ExportResult; RunThroughTable goes through the plugin table and gives the host's integer result;
 * FileBytes reads the file back. The file is a 1024-byte header followed by one fixed-size block
 * per frame, whose size the header stores at offset 30. Each block holds a 16-byte frame header,
 * the 16-bit pixels, a 16-bit big-endian audio length, the audio bytes and zero padding; failure
 * tests swap in file or allocation operations that fail on a chosen call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/big_endian.h"
#include "format/movie_format.h"
#include "kest/export.h"
#include "support/counting_allocator.h"
#include "plugin/plugin_table.h"
#include "support/memory_host.h"

namespace kest {
namespace {

using testing::Callback;
using testing::CountingAllocator;
using testing::FlatPicture;
using testing::MemoryHost;

// Empty fixture: it only gives the tests a shared name.
class ExportDriver : public ::testing::Test {};

// A picture whose every pixel is different enough to show where it lands:
// blue = x * 8, green = row counted from the bottom * 8, red = 248.
std::vector<uint8_t> CoordinatePicture(int32_t width, int32_t height) {
    std::vector<uint8_t> bytes = FlatPicture(width, height, 0, 0, 0);
    // Rows are padded to a multiple of four bytes, the layout this indexing takes FlatPicture to
    // have: width 256 gives 768 bytes with no padding, width 5 gives 15 rounded up to 16.
    const int32_t stride = (width * 3 + 3) / 4 * 4;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &bytes[static_cast<std::size_t>(y * stride + x * 3)];
            // x * 8 and y * 8 wrap modulo 256 in the cast, so on a 256-wide picture blue repeats
            // every 32 columns; the tests read only pixels whose values they work out.
            p[0] = static_cast<uint8_t>(x * 8), p[1] = static_cast<uint8_t>(y * 8), p[2] = 248;
        }
    return bytes;
}

TEST_F(ExportDriver, SilentMovieOfThreeHundredFrames) {
    // 300 frames of 256 x 192, with no sound set on the host.
    MemoryHost host(256, 192, 300);
    host.picture = [](int32_t) { return CoordinatePicture(256, 192); };
    ASSERT_EQ(host.Run().outcome, ExportOutcome::Completed);

    const std::vector<uint8_t> file = host.FileBytes();
    // 99328 is 97 times 1024: 16 bytes of frame header, 98304 bytes of pixels and 2 bytes of audio
    // length leave 1006 bytes for the audio and the zero padding.
    const std::size_t block = 99328;
    ASSERT_EQ(file.size(), 1024 + 300 * block);
    // The header opens with the ten-byte tag, including its terminating zero, then big-endian
    // words from offset 10: width, height, three words pinned for these settings, and the block
    // size.
    EXPECT_EQ(std::memcmp(file.data(), "KEST-V3.0\0", 10), 0);
    EXPECT_EQ(GetBigEndian32(&file[10]), 256u);
    EXPECT_EQ(GetBigEndian32(&file[14]), 192u);
    EXPECT_EQ(GetBigEndian32(&file[18]), 2u);
    EXPECT_EQ(GetBigEndian32(&file[22]), 2u);
    EXPECT_EQ(GetBigEndian32(&file[26]), 0u);
    EXPECT_EQ(GetBigEndian32(&file[30]), block);

    const std::size_t picture = 256 * 192 * 2;
    std::vector<int32_t> lengths;
    for (std::size_t j = 0; j < 300; ++j) {
        const uint8_t* record = &file[1024 + j * block];
        // Every frame header must equal the first one byte for byte.
        ASSERT_EQ(std::memcmp(record, &file[1024], 16), 0) << "frame header of frame " << j;
        // The audio length follows the pixels; the bytes it counts must all be 0x80, and
        // everything after them to the end of the block must be zero.
        const uint32_t length = GetBigEndian16(record + 16 + picture);
        lengths.push_back(static_cast<int32_t>(length));
        for (uint32_t i = 0; i < length; ++i) ASSERT_EQ(record[18 + picture + i], 0x80) << j;
        for (std::size_t i = 18 + picture + length; i < block; ++i) ASSERT_EQ(record[i], 0) << j;
    }
    // Only the first three lengths are pinned; they are not all equal, so the byte count per frame
    // is not a constant.
    EXPECT_EQ((std::vector<int32_t>(lengths.begin(), lengths.begin() + 3)), (std::vector<int32_t>{260, 260, 261}));

    // Top row of the file is the top row of the picture (row 191 from the
    // bottom): green 191 * 8 & 255 = 248, blue 0 at column 0, red 248.
    const uint8_t* first = &file[1024 + 16];
    // The expected words put green in the top five bits, red in bits 6 to 10 and blue in bits 1 to
    // 5: green 31 << 11 plus red 31 << 6 with blue 0 gives 0xFFC0.
    EXPECT_EQ(GetBigEndian16(first), (248u >> 3) << 11 | (248u >> 3) << 6);
    // Last row of the file is the bottom row: green 0; column 3 has blue 24.
    const uint8_t* last = first + (191 * 256 + 3) * 2;
    // Red 31 << 6 plus blue 3 << 1 gives 0x07C6; green 0 comes from the source's bottom row, so
    // the rows come out flipped.
    EXPECT_EQ(GetBigEndian16(last), (248u >> 3) << 6 | (24u >> 3) << 1);
}

TEST_F(ExportDriver, CallbacksComeInTheHostsOrder) {
    MemoryHost host(8, 8, 3);
    // A completed export gives the host 1.
    ASSERT_EQ(host.RunThroughTable(), 1);
    std::vector<Callback> expected;
    // For each frame the driver polls Abort, reports Progress, reads the picture and asks for a
    // Preview, in that order, with no other callback between them.
    for (int j = 0; j < 3; ++j)
        expected.insert(expected.end(), {Callback::Abort, Callback::Progress, Callback::Video, Callback::Preview});
    ASSERT_EQ(host.calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(host.calls[i].callback, expected[i]) << i;
        // There are four calls per frame, so the call index divided by four is the frame number.
        const int32_t frame = static_cast<int32_t>(i / 4);
        if (expected[i] == Callback::Progress || expected[i] == Callback::Video) {
            EXPECT_EQ(host.calls[i].a, frame);
            // Progress carries the frame and the total of 3 frames; Video carries the frame and 0.
            EXPECT_EQ(host.calls[i].b, expected[i] == Callback::Progress ? 3 : 0);
        }
    }
}

TEST_F(ExportDriver, PaddedColumnsStayBlack) {
    // A width of 130 is stored as 132, the next multiple of four; the test checks the two added
    // columns.
    MemoryHost host(130, 96, 2);
    host.picture = [](int32_t) { return FlatPicture(130, 96, 255, 255, 255); };
    // Centring is asked for on both axes, yet the checks below find the picture in columns 0 to
    // 129 and the added columns after it.
    host.settings.centerHorizontally = host.settings.centerVertically = 1;
    ASSERT_EQ(host.Run().outcome, ExportOutcome::Completed);
    const std::vector<uint8_t> file = host.FileBytes();
    const uint32_t block = GetBigEndian32(&file[30]);
    ASSERT_EQ(GetBigEndian32(&file[10]), 132u);
    // The first word of the first frame header is pinned for these settings.
    EXPECT_EQ(GetBigEndian32(&file[1024]), 0xC1407Cu);
    for (uint32_t j = 0; j < 2; ++j)
        for (int row = 0; row < 96; ++row) {
            // Start of a row in frame j: the block offset, the 16-byte frame header, then 132
            // two-byte pixels a row.
            const uint8_t* pixels = &file[1024 + j * block + 16 + static_cast<uint32_t>(row) * 132 * 2];
            // A white source pixel gives 31 in each five-bit field with the low bit clear, 0xFFFE.
            EXPECT_EQ(GetBigEndian16(pixels + 129 * 2), 0xFFFEu);
            // Columns 130 and 131 have no source pixel and must stay zero, that is, black.
            EXPECT_EQ(GetBigEndian16(pixels + 130 * 2), 0u);
            EXPECT_EQ(GetBigEndian16(pixels + 131 * 2), 0u);
        }
}

TEST_F(ExportDriver, CommentWithoutTerminatorIsCutTo983Bytes) {
    MemoryHost host(4, 4, 1);
    // The comment field is filled to its last byte, so no terminating zero is left in it.
    std::memset(host.settings.comment, 'c', kCommentBytes);
    ASSERT_EQ(host.Run().outcome, ExportOutcome::Completed);
    const std::vector<uint8_t> file = host.FileBytes();
    // The header carries the comment from offset 40, so only 983 bytes fit before offset 1023,
    // which holds a zero although the source had none.
    for (int i = 40; i < 40 + 983; ++i) ASSERT_EQ(file[static_cast<std::size_t>(i)], 'c') << i;
    EXPECT_EQ(file[1023], 0);
}

// The table's export takes the module's record once, at the call: the
// dialog or the blob changing it meanwhile does not reach the frames still
// to come. Each field a frame reads is changed, to a value whose effect the
// pictures show: the mode (temporal error diffusion to the 2 x 2 dither),
// the gamma (none to 2.5) and the intensity bit (off to on: odd greys carry
// it).
TEST_F(ExportDriver, SettingsChangedDuringTheExportDoNotReachIt) {
    const auto movingPicture = [](int32_t frame) {
        // The grey levels are 13, 21, 29 and 37 over the four frames, so every frame converts
        // differently.
        const auto grey = static_cast<uint8_t>(13 + 8 * frame);
        return FlatPicture(64, 32, grey, grey, grey);
    };
    MemoryHost steady(64, 32, 4);
    steady.picture = movingPicture;
    steady.settings.reduceMode = 4;
    // This reference export keeps its settings fixed from start to end.
    ASSERT_EQ(steady.RunThroughTable(), 1);

    const struct {
        const char* what;
        void (*change)(OutputSettings&);
    } changes[] = {
        {"reduceMode", [](OutputSettings& s) { s.reduceMode = 1; }},
        {"gamma", [](OutputSettings& s) { s.gamma = 2.5; }},
        {"useIntensityBit", [](OutputSettings& s) { s.useIntensityBit = 1; }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        // Each pass changes one field only, on a copy of the steady settings.
        OutputSettings other = steady.settings;
        c.change(other);
        // The change would show: the same export made with it differs.
        MemoryHost changed(64, 32, 4);
        changed.picture = movingPicture;
        changed.settings = other;
        ASSERT_EQ(changed.RunThroughTable(), 1);
        // Without this guard, a field with no effect on the file would make the check below prove
        // nothing.
        ASSERT_NE(changed.FileBytes(), steady.FileBytes());

        MemoryHost changing(64, 32, 4);
        changing.settings = steady.settings;
        const OutputPluginTable& table = *GetOutputPluginTable();
        changing.picture = [&](int32_t frame) {
            // This picture read happens mid-export: the module's record is replaced after frame 0
            // and before frames 1 to 3.
            if (frame == 1) table.configSet(&other, kConfigBlobSize);
            return movingPicture(frame);
        };
        ASSERT_EQ(changing.RunThroughTable(), 1);
        OutputSettings held{};
        // configGet shows that the module took the new record, yet the file must match the steady
        // export byte for byte.
        table.configGet(&held);
        EXPECT_EQ(std::memcmp(&held, &other, sizeof other), 0);
        EXPECT_EQ(changing.FileBytes(), steady.FileBytes());
    }
}

TEST_F(ExportDriver, CancelKeepsWholeRecordsOnly) {
    // The export is cancelled at frame 0, and separately at frame 3, of 10 frames.
    for (int32_t cancelAt : {0, 3}) {
        MemoryHost host(16, 16, 10);
        host.cancelAtFrame = cancelAt;
        ExportResult r = host.Run();
        EXPECT_EQ(r.outcome, ExportOutcome::Cancelled);
        EXPECT_EQ(r.framesWritten, cancelAt);
        // A cancel counts as success for the host, unlike a failed write.
        EXPECT_EQ(HostResult(r.outcome), 1);
        const std::vector<uint8_t> file = host.FileBytes();
        ASSERT_GE(file.size(), 1024u);
        // No partial record is left: the size is the header plus whole blocks only.
        EXPECT_EQ(file.size(), 1024 + cancelAt * GetBigEndian32(&file[30]));
        // Picture reads and previews stop at the cancel, matching the frames written.
        EXPECT_EQ(host.Count(Callback::Video), cancelAt);
        EXPECT_EQ(host.Count(Callback::Preview), cancelAt);
    }
}

// Wraps the platform's file operations and makes the write numbered
// `failAt` report 0 bytes; with `shortBy`, every write takes that many bytes
// fewer than it was given (at least one).
struct FailingWrites {
    // -1 matches no write number, so by default no write fails.
    int failAt = -1;
    // Counts every call, the failing one included; tests use it to show that no write follows a
    // failure.
    int writes = 0;
    uint32_t shortBy = 0;
    static uint32_t Write(void* user, MovieFile* file, const void* bytes, uint32_t count) {
        auto& self = *static_cast<FailingWrites*>(user);
        // Post-increment makes the first write number 0.
        if (self.writes++ == self.failAt) return 0;
        // With shortBy 1000, a 1024-byte write takes 24 bytes and any write of 1000 bytes or fewer
        // takes 1; the caller must write the rest.
        const uint32_t part = count > self.shortBy ? count - self.shortBy : 1;
        // The platform write gets nullptr as its user pointer; this wrapper's own state travels
        // only through user.
        return PlatformFileOps().write(nullptr, file, bytes, part);
    }
    // The wrapper passes itself as the user pointer, so it must outlive the run that uses these
    // ops.
    FileOps Ops() { return {PlatformFileOps().create, Write, PlatformFileOps().close, this}; }
};

// A file that takes less than it is given gets the rest in further writes:
// the movie is the same as through whole writes.
TEST_F(ExportDriver, ShortWritesAreFollowedByTheRest) {
    MemoryHost whole(20, 12, 3);
    // 5000 stereo sample frames of a constant 700, so every record carries audio bytes.
    whole.SetAudio(44100, 2, std::vector<int16_t>(2 * 5000, 700));
    ASSERT_EQ(whole.Run().outcome, ExportOutcome::Completed);
    MemoryHost piecemeal(20, 12, 3);
    piecemeal.SetAudio(44100, 2, std::vector<int16_t>(2 * 5000, 700));
    // No write fails, but every write is 1000 bytes short.
    FailingWrites shortWrites{-1, 0, 1000};
    ASSERT_EQ(piecemeal.Run(shortWrites.Ops()).outcome, ExportOutcome::Completed);
    EXPECT_GT(shortWrites.writes, 4);  // the header and three records, each in parts
    // The retried pieces together must give the very same file as whole writes.
    EXPECT_EQ(piecemeal.FileBytes(), whole.FileBytes());
}

TEST_F(ExportDriver, FailedWriteEndsTheExportAtThatWrite) {
    // Writes: the header, then one a frame, the whole record at once.
    const int32_t block = 1024;  // 4 x 4 picture, 261 audio bytes at most
    // Silent and sounding exports must stop at the same write numbers, since each record goes out
    // in one write either way.
    for (bool withSound : {false, true}) {
        for (int failAt = 0; failAt < 4; ++failAt) {
            SCOPED_TRACE(::testing::Message() << (withSound ? "sound, " : "silent, ") << failAt);
            MemoryHost host(4, 4, 3);
            if (withSound) host.SetAudio(44100, 2, std::vector<int16_t>(2 * 5000, 1000));
            // Only the write numbered failAt fails; shortBy is 0, so every other write takes all
            // its bytes.
            FailingWrites failing{failAt};
            ExportResult r = host.Run(failing.Ops());
            EXPECT_EQ(r.outcome, ExportOutcome::WriteFailed);
            EXPECT_EQ(HostResult(r.outcome), 0);
            // No write is tried after the failed one.
            EXPECT_EQ(failing.writes, failAt + 1);
            // Write 0 is the header and write k for k >= 1 is record k - 1, so a failure at write
            // k leaves k - 1 complete records.
            const int completeFrames = failAt == 0 ? 0 : failAt - 1;
            EXPECT_EQ(r.framesWritten, completeFrames);
            EXPECT_EQ(host.Count(Callback::Preview), completeFrames);
            const std::size_t size = host.FileBytes().size();
            // A failed header write leaves an empty file; otherwise the file holds the header and
            // the complete records, with nothing from the failed write.
            EXPECT_EQ(size, failAt == 0 ? 0u : 1024u + static_cast<std::size_t>(completeFrames * block));
        }
    }
}

TEST_F(ExportDriver, MissingFolderCreatesNothing) {
    MemoryHost host(4, 4, 1);
    // The folder is never created, so creating the file fails.
    const std::string path = ::testing::TempDir() + "no_such_folder_kest/out.KTD";
    host.info.savePath = path.c_str();
    EXPECT_EQ(host.Run().outcome, ExportOutcome::CreateFailed);
    // The same source run through the table gives the host 0.
    EXPECT_EQ(host.RunThroughTable(), 0);
    // Neither run made any callback, so the file is created before the first Abort poll.
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(ExportDriver, NullPictureFailsAfterTheRecordsBefore) {
    MemoryHost host(4, 4, 5);
    // Frame 2's picture read returns null.
    host.nullPictureAtFrame = 2;
    ExportResult r = host.Run();
    EXPECT_EQ(r.outcome, ExportOutcome::NoPicture);
    // Frames 0 and 1 stay in the file as whole records, while the host is still told the export
    // failed.
    EXPECT_EQ(r.framesWritten, 2);
    EXPECT_EQ(host.FileBytes().size(), 1024u + 2 * 1024u);
    EXPECT_EQ(HostResult(r.outcome), 0);
}

TEST_F(ExportDriver, AudioWithoutVideoDoesNothing) {
    MemoryHost host(4, 4, 1);
    // The flags carry no video bit: the table reports 1, but no callback runs and no file is made.
    host.info.flags = kFlagAudio;
    EXPECT_EQ(host.RunThroughTable(), 1);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_FALSE(host.FileExists());
}

// Each limit from both sides: the last value taken (None) and the first
// refused. A refused source gets no callback and no file.
TEST_F(ExportDriver, SourcesThatCannotBeWrittenAreRefusedUntouched) {
    struct Case {
        const char* what;
        void (*change)(ExportSource&);
        RefusalReason reason;
    };
    // The longest accepted path is kMaxSavePath characters; one more is refused.
    static const std::string longestPath(kMaxSavePath, 'a');
    static const std::string longPath(kMaxSavePath + 1, 'a');
    const Case cases[] = {
        {"one frame", [](ExportSource& i) { i.frameCount = 1; }, RefusalReason::None},
        {"no frames", [](ExportSource& i) { i.frameCount = 0; }, RefusalReason::FrameCount},
        {"negative frames", [](ExportSource& i) { i.frameCount = -5; }, RefusalReason::FrameCount},
        {"1 x 1", [](ExportSource& i) { i.width = i.height = 1; }, RefusalReason::None},
        {"no width", [](ExportSource& i) { i.width = 0; }, RefusalReason::PictureSize},
        {"negative height", [](ExportSource& i) { i.height = -1; }, RefusalReason::PictureSize},
        {"rate 0", [](ExportSource& i) { i.rate = 0; }, RefusalReason::FrameRate},
        {"scale 0", [](ExportSource& i) { i.scale = 0; }, RefusalReason::FrameRate},
        // 1.01 lifts 100/101 to exactly 1 frame a second, the slowest with a
        // tick count; 99/101 stays below.
        {"100/101 frames a second", [](ExportSource& i) { i.flags = kFlagVideo, i.rate = 100, i.scale = 101; },
         RefusalReason::None},
        {"99/101 frames a second", [](ExportSource& i) { i.flags = kFlagVideo, i.rate = 99, i.scale = 101; },
         RefusalReason::FrameRateTooLow},
        {"half a frame a second", [](ExportSource& i) { i.rate = 1, i.scale = 2; }, RefusalReason::FrameRateTooLow},
        {"259-byte path", [](ExportSource& i) { i.savePath = longestPath.c_str(); }, RefusalReason::None},
        {"260-byte path", [](ExportSource& i) { i.savePath = longPath.c_str(); }, RefusalReason::SavePath},
        {"no path", [](ExportSource& i) { i.savePath = nullptr; }, RefusalReason::SavePath},
        {"audio rate 1", [](ExportSource& i) { i.flags |= kFlagAudio, i.audioRate = 1; }, RefusalReason::None},
        {"audio rate 0", [](ExportSource& i) { i.flags |= kFlagAudio, i.audioRate = 0; }, RefusalReason::AudioRate},
        {"one channel", [](ExportSource& i) { i.flags |= kFlagAudio, i.audioChannels = 1; }, RefusalReason::None},
        {"no channels", [](ExportSource& i) { i.flags |= kFlagAudio, i.audioChannels = 0; }, RefusalReason::AudioChannels},
        {"no samples", [](ExportSource& i) { i.flags |= kFlagAudio, i.audioSamples = 0; }, RefusalReason::None},
        {"negative samples", [](ExportSource& i) { i.flags |= kFlagAudio, i.audioSamples = -1; }, RefusalReason::AudioSamples},
        {"stereo in 4 bytes", [](ExportSource& i) { i.flags |= kFlagAudio, i.audioSampleBytes = 4; }, RefusalReason::None},
        {"odd sample bytes", [](ExportSource& i) { i.flags |= kFlagAudio, i.audioSampleBytes = 5; }, RefusalReason::AudioSampleBytes},
        {"stereo in 2 bytes", [](ExportSource& i) { i.flags |= kFlagAudio, i.audioSampleBytes = 2; }, RefusalReason::AudioSampleBytes},
        {"mono in 2 bytes", [](ExportSource& i) { i.flags |= kFlagAudio, i.audioChannels = 1, i.audioSampleBytes = 2; },
         RefusalReason::None},
        {"mono in 1 byte", [](ExportSource& i) { i.flags |= kFlagAudio, i.audioChannels = 1, i.audioSampleBytes = 1; },
         RefusalReason::AudioSampleBytes},
        {"no picture callback", [](ExportSource& i) { i.callbacks.readVideo = nullptr; }, RefusalReason::MissingCallback},
        {"no sound callback, no sound", [](ExportSource& i) { i.callbacks.readAudio = nullptr; }, RefusalReason::None},
        {"no sound callback", [](ExportSource& i) { i.flags |= kFlagAudio, i.callbacks.readAudio = nullptr; },
         RefusalReason::MissingCallback},
        // 48000 Hz stereo PCM: 16000 * 4 bytes a frame at 3 frames a second
        // fit the 16-bit length, 24000 * 4 at 2 do not.
        {"PCM at 3 frames a second", [](ExportSource& i) { i.flags |= kFlagAudio, i.rate = 3; }, RefusalReason::None},
        {"PCM at 2 frames a second", [](ExportSource& i) { i.flags |= kFlagAudio, i.rate = 2; }, RefusalReason::AudioTooLarge},
    };
    // PCM output at format index 5; the two frame-rate cases at the end of the table depend on it.
    OutputSettings pcm = DefaultSettings();
    pcm.audioFormatIndex = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryHost host(64, 48, 3);
        host.settings = pcm;
        // Base source: 48000 Hz stereo, 4 bytes a sample frame, 1000 samples; each case changes
        // its fields after these, so its values win.
        host.info.audioRate = 48000;
        host.info.audioChannels = 2;
        host.info.audioSampleBytes = 4;
        host.info.audioSamples = 1000;
        c.change(host.info);
        // CheckExportable is first checked on its own, with the same settings the run uses.
        EXPECT_EQ(CheckExportable(host.info, pcm), c.reason);
        // Accepted cases are not exported; only refusals are run.
        if (c.reason == RefusalReason::None) continue;
        ExportResult r = host.Run();
        EXPECT_EQ(r.outcome, ExportOutcome::Refused);
        EXPECT_EQ(r.reason, c.reason);
        // A refused run makes no callback and creates no file.
        EXPECT_TRUE(host.calls.empty());
        EXPECT_FALSE(host.FileExists());
        EXPECT_EQ(HostResult(r.outcome), 0);
        // Every refusal reason has a non-empty description.
        EXPECT_STRNE(DescribeRefusal(r.reason), "");
    }
}

TEST_F(ExportDriver, FailedAllocationCreatesNoFile) {
    // The probe run counts how many allocations a complete one-frame export tries.
    MemoryHost probe(8, 8, 1);
    CountingAllocator counting;
    ASSERT_EQ(probe.Run(PlatformFileOps(), counting.Ops()).outcome, ExportOutcome::Completed);
    const long allocations = counting.attempts;
    ASSERT_GE(allocations, 3);  // the run's state, the filler, the record
    // Makes each allocation fail in turn, from the first to the last one the probe counted.
    for (long failAt = 0; failAt < allocations; ++failAt) {
        SCOPED_TRACE(failAt);
        MemoryHost host(8, 8, 1);
        CountingAllocator failing{failAt};
        ExportResult r = host.Run(PlatformFileOps(), failing.Ops());
        EXPECT_EQ(r.outcome, ExportOutcome::AllocationFailed);
        EXPECT_EQ(HostResult(r.outcome), 0);
        EXPECT_TRUE(host.calls.empty());
        // Every allocation must come before any callback and before the file is created, or one of
        // these checks fails.
        EXPECT_FALSE(host.FileExists());
    }
}

}  // namespace
}  // namespace kest
