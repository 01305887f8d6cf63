/*
 * Checks the audio side of export planning. SelectAudioFormat maps a row index to a format entry,
 * and PlanAudio turns a source and row into per-frame sample and byte budgets. FrameAudioProducer
 * emits one payload per frame between Begin and End. Record builds a video source with 16-bit
 * stereo host audio, with the audio flag optional.
 */
#include "sound/frame_audio_producer.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernels/kernel_table.h"

namespace kest {
namespace {

ExportSource Record(int32_t rate, int32_t scale, int32_t frames, bool audio, int32_t audioRate = 44100) {
    ExportSource info{};
    info.flags = kFlagVideo | (audio ? kFlagAudio : 0);
    info.rate = rate;
    info.scale = scale;
    info.frameCount = frames;
    info.audioRate = audioRate;
    info.audioChannels = 2;
    info.audioSampleBytes = 4;
    return info;
}

TEST(AudioFormatTable, RowSelection) {
    struct Case {
        int32_t index;
        int32_t rate;
        uint32_t code;
        int32_t version;
        bool stereo;
    };
    // Indexes -1, 17 and 32767 get the same values as row 0, so rows out of range fall back to it.
    const Case cases[] = {
        {0, 15625, 1027, 30, false}, {-1, 15625, 1027, 30, false}, {17, 15625, 1027, 30, false},
        {32767, 15625, 1027, 30, false}, {1, 10416, 771, 30, false}, {4, 3906, 3, 30, false},
        {5, 48000, 191, 40, true},   {9, 22050, 47, 40, true},     {16, 16000, 29, 40, false},
    };
    for (const Case& c : cases) {
        const AudioFormat& f = SelectAudioFormat(c.index);
        EXPECT_EQ(f.sampleRate, c.rate) << c.index;
        EXPECT_EQ(f.audioCode, c.code) << c.index;
        EXPECT_EQ(f.version, c.version) << c.index;
        EXPECT_EQ(f.stereo, c.stereo) << c.index;
    }
    EXPECT_STREQ(kAudioFormats[2].label, "ADPCM  7.8kHz Mono");
    EXPECT_STREQ(kAudioFormats[9].label, "PCM 22.05kHz  Stereo");
}

TEST(AudioPlan, WorkedBudgets) {
    struct Case {
        ExportSource info;
        int32_t row;
        int64_t total, q, r, s, m;
    };
    // In the first case, 15625 * 300 * 1001 / 30000 = 156406.25, which is kept as 156406. Since
    // 156406 = 300 * 521 + 106, q = 521, r = 106 and s = q + 1 = 522. The third case ignores row
    // 5: 15625 * 300 / 30 = 156250 = 300 * 520 + 250.
    const Case cases[] = {
        {Record(30000, 1001, 300, true), 0, 156406, 521, 106, 522, 261},
        {Record(30, 1, 300, true, 48000), 5, 480000, 1600, 0, 1600, 6404},
        {Record(30, 1, 300, false), 5, 156250, 520, 250, 521, 261},  // no audio: the row is ignored
        {Record(30000, 1001, 300, true), 12, 441441, 1471, 141, 1472, 2946},
    };
    for (const Case& c : cases) {
        AudioPlan p = PlanAudio(c.info, c.row);
        EXPECT_EQ(p.targetTotal, c.total);
        EXPECT_EQ(p.perFrameBase, c.q);
        EXPECT_EQ(p.perFrameRemainder, c.r);
        EXPECT_EQ(p.maxSamplesPerFrame, c.s);
        EXPECT_EQ(p.maxAudioBytes, c.m);
    }
    // Without host audio the plan reports audio code 0 and version 30, not row 5's stereo version
    // 40.
    AudioPlan silent = PlanAudio(Record(30, 1, 300, false), 5);
    EXPECT_EQ(silent.audioCode, 0u);
    EXPECT_EQ(silent.version, 30);
    EXPECT_FALSE(silent.stereo);
}

// Without host audio every payload is 0x80 filler, and a code left over from
// an odd sample count is counted into the next frame's bytes.
TEST(FrameAudioProducer, SilentFillerFollowsPendingCodeRule) {
    const ExportSource info = Record(30, 1, 300, false);
    FrameAudioProducer producer;
    // Row 3 is requested, but with no host audio the plan ignores it as in the third budget case.
    // Begin must succeed before ProduceFrame is called.
    ASSERT_TRUE(producer.Begin(info, PlanAudio(info, 3), MakeKernelTable(SimdTier::Plain).sound, SystemAllocator()));
    int64_t samples = 0, bytes = 0;
    std::vector<int32_t> lengths;
    for (int j = 0; j < 300; ++j) {
        AudioBytes a = producer.ProduceFrame();
        ASSERT_LE(a.count, producer.Plan().maxAudioBytes);
        for (int32_t i = 0; i < a.count; ++i) ASSERT_EQ(a.bytes[i], 0x80);
        lengths.push_back(a.count);
        bytes += a.count;
    }
    producer.End();
    // Frame 0 takes 520 samples for 260 bytes. Frame 1 takes 521, emitting 260 bytes and leaving
    // one code pending. Frame 2's 521 samples plus that code make 522 codes, which is 261 bytes.
    EXPECT_EQ((std::vector<int32_t>(lengths.begin(), lengths.begin() + 3)), (std::vector<int32_t>{260, 260, 261}));
    // 250 of the 300 frames take 521 samples, since r > n / 2 loses one.
    samples = 300 * 520 + 249;
    // The 156249 codes give 78124 whole bytes, and the odd code left at the end is in no payload.
    EXPECT_EQ(bytes, samples / 2);
}

TEST(FrameAudioProducer, FrameZeroTakesBaseEvenWhenRemainderIsLarge) {
    // 10 frames, 15625 * 10 * 1 / 29 = 5387 samples: q = 538, r = 7.
    const ExportSource info = Record(29, 1, 10, false);
    FrameAudioProducer producer;
    ASSERT_TRUE(producer.Begin(info, PlanAudio(info, 0), MakeKernelTable(SimdTier::Plain).sound, SystemAllocator()));
    const AudioPlan& p = producer.Plan();
    ASSERT_EQ(p.perFrameBase, 538);
    ASSERT_EQ(p.perFrameRemainder, 7);
    // Frame 0 yields 538 samples (269 bytes), even though r = 7 exceeds half of the 10 frames.
    EXPECT_EQ(producer.ProduceFrame().count, 538 / 2);
}

}  // namespace
}  // namespace kest
