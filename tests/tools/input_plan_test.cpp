// The plan from an input's facts to what the export is told, on facts
// written by hand: the frame rate the pictures' times show, the size that
// holds the whole picture, the streams chosen, sound alone and sound that
// outlasts the pictures.
#include "input/input_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "commands/tool_error.h"

namespace kest::tool {
namespace {

constexpr AVRational kTicks90k{1, 90000};

// A video stream whose pictures come at the given gaps (90 kHz ticks), in
// presentation order.
StreamFacts VideoWithGaps(const std::vector<int64_t>& gaps, AVRational declared, int64_t unstamped = 0) {
    StreamFacts v;
    v.index = 0;
    v.type = AVMEDIA_TYPE_VIDEO;
    v.codec = "h264";
    v.width = 640;
    v.height = 480;
    v.timeBase = kTicks90k;
    v.averageRate = declared;
    v.baseRate = declared;
    int64_t t = 0;
    v.times.push_back(t);
    for (const int64_t gap : gaps) v.times.push_back(t += gap);
    v.pictures = static_cast<int64_t>(v.times.size()) + unstamped;
    v.lastDuration = gaps.empty() ? 3600 : gaps.back();
    return v;
}

std::vector<int64_t> Repeat(int64_t gap, int count) { return std::vector<int64_t>(static_cast<std::size_t>(count), gap); }

std::vector<int64_t> Join(std::vector<int64_t> a, const std::vector<int64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ChooseFrameRate, TheRateThePicturesKeepNotTheirTimesFlaws) {
    // A constant 25 fps with every tenth picture's time missing.
    std::vector<int64_t> holes;
    for (int i = 0; i < 100; ++i) holes.push_back(i % 10 == 9 ? 7200 : 3600);
    // Pictures at 30 then 120 fps for two seconds (a slow-motion part), then 30 again.
    const std::vector<int64_t> slowMotion = Join(Join(Repeat(3000, 60), Repeat(750, 240)), Repeat(3000, 60));
    // Timestamps in whole milliseconds at 29.97 fps: 33, 33, 34, ...
    std::vector<int64_t> jitter;
    for (int i = 0; i < 150; ++i) jitter.push_back((i % 3 == 2 ? 34 : 33) * 90);
    // Film at 23.976 fps with every other picture's first field repeated.
    std::vector<int64_t> pulldown;
    for (int i = 0; i < 120; ++i) pulldown.push_back(i % 2 ? 4504 : 3003);
    // Eight pictures at twice the rate, as a capture that stalled and caught up.
    std::vector<int64_t> burst = Repeat(3600, 50);
    for (int i = 20; i < 28; ++i) burst[static_cast<std::size_t>(i)] = 1800;
    struct Case {
        const char* what;
        StreamFacts video;
        AVRational rate;
        bool variable;
    };
    const Case cases[] = {
        // A DVD's MPEG-2: one picture without a time, which once counted as a faster stretch.
        {"dvd", VideoWithGaps(Repeat(3003, 298), {30000, 1001}, 1), {30000, 1001}, false},
        {"holes", VideoWithGaps(holes, {25, 1}, 10), {25, 1}, false},
        {"jitter", VideoWithGaps(jitter, {30000, 1001}), {30000, 1001}, false},
        {"burst", VideoWithGaps(burst, {25, 1}), {25, 1}, false},
        // Film with repeated fields, its header stating the field-repeated 29.97.
        {"pulldown", VideoWithGaps(pulldown, {30000, 1001}), {24000, 1001}, false},
        // A times-only-every-other-picture stream: the count keeps the rate.
        {"sparse", VideoWithGaps(Repeat(7200, 50), {25, 1}, 50), {25, 1}, false},
        // A cut from 15 to 30 fps: the faster stretch decides.
        {"cut", VideoWithGaps(Join(Repeat(6000, 15), Repeat(3000, 60)), {25, 1}), {30, 1}, true},
        {"slow motion", VideoWithGaps(slowMotion, {3600, 97}), {120, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RateChoice choice = ChooseFrameRate(c.video);
        EXPECT_EQ(av_cmp_q(choice.rate, c.rate), 0) << choice.rate.num << "/" << choice.rate.den;
        EXPECT_EQ(choice.variable, c.variable);
    }
    // Reordered pictures (B-frames) give the same rate as pictures in order.
    StreamFacts reordered = VideoWithGaps(Repeat(3600, 60), {0, 1});
    for (std::size_t i = 1; i + 2 < reordered.times.size(); i += 3) std::swap(reordered.times[i], reordered.times[i + 2]);
    EXPECT_EQ(av_cmp_q(ChooseFrameRate(reordered).rate, AVRational{25, 1}), 0);
}

TEST(FitPicture, TheWholePictureAsLargeAsTheMovieHoldsIt) {
    struct Case {
        double width, height;
        uint16_t lineSpacing;  // 0 auto, 1 no gap, 2 gap
        int32_t outWidth, outHeight;
    };
    const Case cases[] = {
        {1920, 1080, 0, 512, 288},  // 512 wide holds 512 rows
        {640, 480, 0, 512, 384},
        {42, 24, 0, 42, 24},        // small pictures are not enlarged
        {200, 200, 0, 200, 200},
        {240, 320, 0, 192, 256},    // 256 rows at widths up to 256
        {360, 640, 0, 288, 512},    // a phone's portrait clip
        {100, 200, 0, 64, 128},     // auto spacing leaves a gap up to 128 wide: 128 rows
        {100, 200, 1, 100, 200},
        {3, 1000, 0, 1, 128},
        {640, 480, 2, 340, 255},    // with the gap, 256 rows above 256 wide
        {853.3, 480, 0, 512, 288},  // 16:9 DVD pixels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " spacing " + std::to_string(c.lineSpacing));
        const PictureSize size = FitPicture(c.width, c.height, c.lineSpacing);
        EXPECT_EQ(size.width, c.outWidth);
        EXPECT_EQ(size.height, c.outHeight);
        EXPECT_LE(size.height, RowsHeld(size.width, c.lineSpacing));
    }
}

TEST(SoundOnlyRate, TheSlowestWholeRateAtWhichAFramesSoundFits) {
    // ADPCM 15.6 kHz mono, PCM 48 kHz stereo and mono, 32 kHz stereo, 16 kHz mono.
    const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {5, 3}, {11, 2}, {7, 2}, {16, 1}};
    for (const auto& [format, rate] : cases) EXPECT_EQ(SoundOnlyRate(format), rate) << format;
}

StreamFacts Sound(int index, double start, double seconds, int rate = 48000, int channels = 2) {
    StreamFacts s;
    s.index = index;
    s.type = AVMEDIA_TYPE_AUDIO;
    s.codec = "aac";
    s.timeBase = AVRational{1, rate};
    s.sampleRate = rate;
    s.channels = channels;
    s.packets = static_cast<int64_t>(seconds * rate / 1024);
    s.first = std::llround(start * rate);
    s.ticks = std::llround(seconds * rate);
    return s;
}

StreamFacts Video(int index, double seconds, int width = 640, int height = 480) {
    StreamFacts v = VideoWithGaps(Repeat(3600, static_cast<int>(seconds * 25) - 1), {25, 1});
    v.index = index;
    v.width = width;
    v.height = height;
    return v;
}

MediaFacts File(std::vector<StreamFacts> streams) {
    MediaFacts f;
    f.name = "in.mkv";
    f.format = "matroska,webm";
    f.streams = std::move(streams);
    return f;
}

bool Noted(const InputPlan& plan, const std::string& part) {
    for (const std::string& note : plan.notes)
        if (note.find(part) != std::string::npos) return true;
    return false;
}

TEST(PlanInput, SoundAloneAndSoundThatOutlastsThePictures) {
    StreamFacts cover;
    cover.index = 1;
    cover.type = AVMEDIA_TYPE_VIDEO;
    cover.codec = "mjpeg";
    cover.width = cover.height = 300;
    cover.cover = true;
    cover.pictures = 1;
    struct Case {
        const char* what;
        MediaFacts facts;
        MediaOptions options;
        PictureSource picture;
        int32_t frames, width, height;
        const char* note;
    };
    MediaOptions pcm;
    pcm.audioFormatIndex = 5;
    MediaOptions hold;
    hold.holdLast = true;
    MediaOptions longer;
    longer.duration = 10;
    const Case cases[] = {
        {"music", File({Sound(0, 0, 3)}), {}, PictureSource::Black, 3, kBlackSide, kBlackSide, "over a black picture at 1 fps"},
        {"pcm music", File({Sound(0, 0, 3)}), pcm, PictureSource::Black, 9, kBlackSide, kBlackSide, "at 3 fps"},
        {"cover", File({Sound(0, 0, 2.5), cover}), {}, PictureSource::Cover, 3, 300, 300, "its cover picture"},
        {"longer sound", File({Video(0, 3), Sound(1, 0, 6)}), {}, PictureSource::Video, 75, 512, 384, "the sound goes on 3.00 s"},
        {"held", File({Video(0, 3), Sound(1, 0, 6)}), hold, PictureSource::Video, 150, 512, 384, "held for the last 3.00 s"},
        {"duration past the end", File({Video(0, 3)}), longer, PictureSource::Video, 75, 512, 384,
         "--duration 10 s reaches past the end of the input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const InputPlan plan = PlanInput(c.facts, c.options);
        EXPECT_EQ(plan.picture, c.picture);
        EXPECT_EQ(plan.frameCount, c.frames);
        EXPECT_EQ(plan.width, c.width);
        EXPECT_EQ(plan.height, c.height);
        EXPECT_TRUE(Noted(plan, c.note)) << (plan.notes.empty() ? "no notes" : plan.notes.front());
    }
    // A picture without sound lasts as long as --duration says.
    MediaOptions silent;
    silent.audio = false;
    EXPECT_THROW(PlanInput(File({Sound(0, 0, 3), cover}), silent), ToolError);
    silent.duration = 2;
    EXPECT_EQ(PlanInput(File({Sound(0, 0, 3), cover}), silent).frameCount, 2);

    // The whole of a sound alone is kept: its last frame is part silence.
    const InputPlan music = PlanInput(File({Sound(0, 0, 3.5)}), {});
    EXPECT_EQ(music.frameCount, 4);
    EXPECT_EQ(music.audioSamples, 3.5 * 48000);
}

TEST(PlanInput, StreamsAreChosenAsFfmpegCountsThem) {
    StreamFacts english = Sound(1, 0, 2);
    english.language = "eng";
    StreamFacts japanese = Sound(2, 0, 2, 44100, 6);
    japanese.language = "jpn";
    const MediaFacts two = File({Video(0, 2), english, japanese, Video(3, 2, 320, 240)});
    MediaOptions second;
    second.audioStream = 1;
    second.videoStream = 1;
    const InputPlan plan = PlanInput(two, second);
    EXPECT_EQ(plan.audio, 2);
    EXPECT_EQ(plan.audioChannels, 2);  // more than two are mixed down
    EXPECT_EQ(plan.video, 3);
    EXPECT_EQ(PlanInput(two, {}).audio, 1);

    MediaOptions third;
    third.audioStream = 2;
    try {
        PlanInput(two, third);
        ADD_FAILURE() << "a third sound stream was found";
    } catch (const ToolError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "--audio-stream 2: in.mkv has 2 sound streams, counted from 0: 0: aac 48000 Hz stereo [eng], "
                  "1: aac 44100 Hz 6 channels [jpn]");
    }
    MediaOptions none;
    none.audio = false;
    EXPECT_THROW(PlanInput(File({Sound(0, 0, 1)}), none), ToolError);
    EXPECT_THROW(PlanInput(File({}), {}), ToolError);
}

TEST(PlanInput, PictureSizeAndColour) {
    struct Case {
        int32_t width, height;  // --size
        int32_t outWidth, outHeight;
    };
    // A 640 x 360 picture.
    for (const Case& c : {Case{256, -1, 256, 144}, Case{-1, 100, 178, 100}, Case{-4, 100, 176, 100}, Case{0, 0, 512, 288}}) {
        MediaOptions o;
        o.width = c.width;
        o.height = c.height;
        const InputPlan plan = PlanInput(File({Video(0, 1, 640, 360)}), o);
        EXPECT_EQ(plan.width, c.outWidth) << c.width << ":" << c.height;
        EXPECT_EQ(plan.height, c.outHeight) << c.width << ":" << c.height;
    }
    MediaOptions tall;
    tall.width = 512;
    tall.height = -1;
    EXPECT_THROW(PlanInput(File({Video(0, 1, 1080, 1920)}), tall), ToolError);

    StreamFacts hdr = Video(0, 1);
    hdr.transfer = AVCOL_TRC_SMPTE2084;
    const InputPlan mapped = PlanInput(File({hdr}), {});
    EXPECT_TRUE(mapped.toneMap);
    EXPECT_TRUE(Noted(mapped, "HDR (PQ) tone-mapped to SDR BT.709"));
    EXPECT_FALSE(PlanInput(File({Video(0, 1)}), {}).toneMap);
}

}  // namespace
}  // namespace kest::tool
