// Which of an input's streams make the movie, through the binary: sound
// alone over its cover picture, --picture or black; sound that goes on past
// the pictures; the Nth video or sound stream, as ffmpeg's -map counts them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "format/movie_reader.h"
#include "tool_runner.h"

namespace kest::testing {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Reads the whole movie into memory and inspects it. An unreadable movie is only recorded as a
// failure through EXPECT_TRUE, so the caller still gets the report's layout and its own checks go
// on to fail on the numbers.
MovieLayout Layout(const std::string& movie) {
    const std::vector<uint8_t> bytes = ReadBytes(movie);
    const MovieReport report = InspectMovie(bytes.data(), bytes.size());
    EXPECT_TRUE(report.readable) << movie;
    return report.layout;
}

// Gives the average byte value, or 0 for no bytes so an empty picture cannot divide by zero. A
// white picture averages near 255 and a black one near 0, which is why the checks below compare it
// with 200.
double Mean(const std::vector<uint8_t>& bytes) {
    double sum = 0;
    for (const uint8_t b : bytes) sum += b;
    return bytes.empty() ? 0 : sum / static_cast<double>(bytes.size());
}

TEST(KestInputStreams, SoundAloneMakesAMovie) {
    const std::string dir = ScratchDir();
    RunFfmpeg({"-f", "lavfi", "-i", "sine=duration=3", "-c:a", "libmp3lame", dir + "song.mp3"});
    // Two seconds of 48 kHz stereo, so with --audio pcm48s at 3 fps it makes the 6 frames expected
    // below.
    RunFfmpeg({"-f", "lavfi", "-i", "sine=duration=2:sample_rate=48000", "-ac", "2", "-c:a", "flac", dir + "song.flac"});
    // A music file with its cover, as tagging programs store it.
    RunFfmpeg({"-f", "lavfi", "-i", "sine=duration=2", "-f", "lavfi", "-i", "color=white:size=300x300:duration=0.1", "-map", "0",
               "-map", "1", "-frames:v", "1", "-c:a", "libmp3lame", "-c:v", "mjpeg", "-disposition:v", "attached_pic",
               dir + "cover.mp3"});
    // A single white 64 x 48 frame, for the case that passes it with --picture.
    RunFfmpeg({"-f", "lavfi", "-i", "color=white:size=64x48", "-frames:v", "1", dir + "picture.png"});
    struct Case {
        std::vector<std::string> args;
        const char* note;
        // ticks is compared with layout.ticksMin; every case has ticks times frame rate equal to
        // 60, with 60 at 1 fps and 20 at 3 fps.
        uint32_t frames, ticks, width, height;
        bool white;
    };
    const Case cases[] = {
        {{dir + "song.mp3"}, "sound alone, shown over a black picture at 1 fps", 3, 60, 128, 128, false},
        // One frame's 48 kHz stereo PCM fits its record from 3 frames a second.
        {{dir + "song.flac", "--audio", "pcm48s"}, "at 3 fps", 6, 20, 128, 128, false},
        {{dir + "cover.mp3"}, "sound with its cover picture", 2, 60, 300, 300, true},
        {{dir + "song.mp3", "--picture", dir + "picture.png"}, "sound with the picture of --picture", 3, 60, 64, 48, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        // Every case writes the same s.KTD, so -y lets it be overwritten.
        std::vector<std::string> args = {"export", "-y", "-o", dir + "s.KTD"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = RunKest(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(Has(run.out + run.err, c.note)) << run.out;
        const MovieLayout layout = Layout(dir + "s.KTD");
        EXPECT_EQ(layout.frameCount, c.frames);
        EXPECT_EQ(layout.ticksMin, c.ticks);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        // Frame numbers count from 0, so this reads the last picture of the movie.
        const MoviePictureRgb picture = MovieRgb(dir + "s.KTD", static_cast<int>(c.frames) - 1);
        EXPECT_EQ(Mean(picture.rgb) > 200, c.white) << Mean(picture.rgb);
    }
    // The sound is all there.
    ASSERT_EQ(RunKest({"extract", dir + "s.KTD", "--wav", dir + "s.wav"}).status, 0);
    double tail = 0;
    const Wav wav = ReadWav(dir + "s.wav");
    // The index arithmetic assumes 15625 samples a second. The window runs from 2000 to 1000
    // samples before the 3 s mark, and this assert makes sure the window exists before it is read.
    ASSERT_GT(wav.samples.size(), 3u * 15625 - 2000);
    for (std::size_t i = 3 * 15625 - 2000; i < 3 * 15625 - 1000; ++i) tail += std::abs(wav.samples[i]);
    // A mean absolute sample above 1000 shows the sound is still loud near its end rather than cut
    // short or silent.
    EXPECT_GT(tail / 1000, 1000);
}

TEST(KestInputStreams, SoundLongerThanThePicturesIsSaidOrHeld) {
    const std::string dir = ScratchDir();
    // One second of pictures, two of sound.
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-f", "lavfi", "-i", "sine=duration=2", "-c:v",
               "mpeg4", "-c:a", "pcm_s16le", dir + "in.mkv"});
    const ToolRun cut = RunKest({"export", dir + "in.mkv", "-o", dir + "cut.KTD"});
    ASSERT_EQ(cut.status, 0) << cut.err;
    EXPECT_TRUE(Has(cut.out + cut.err, "the sound goes on 1.00 s past the last picture")) << cut.out;
    // One second of pictures at 10 fps gives 10 frames, so without --hold-last the extra second of
    // sound is only reported, not kept.
    EXPECT_EQ(Layout(dir + "cut.KTD").frameCount, 10u);

    const ToolRun held = RunKest({"export", dir + "in.mkv", "-o", dir + "held.KTD", "--hold-last"});
    ASSERT_EQ(held.status, 0) << held.err;
    // With --hold-last the movie runs to the sound's 2 s: 2 s at 10 fps is 20 frames.
    EXPECT_TRUE(Has(held.out + held.err, "20 frames at 10 fps, 2.00 s")) << held.out;
    EXPECT_EQ(Layout(dir + "held.KTD").audioBytes, 15625u);
    // Frame 19 repeats frame 9, the last real picture. Frame 9 differing from frame 8 shows that
    // testsrc pictures change, so the equality is not trivially true.
    EXPECT_EQ(MovieRgb(dir + "held.KTD", 19).rgb, MovieRgb(dir + "held.KTD", 9).rgb);
    EXPECT_NE(MovieRgb(dir + "held.KTD", 9).rgb, MovieRgb(dir + "held.KTD", 8).rgb);
}

// Crossings of zero a second: the tone of a sound track.
double Tone(const Wav& wav) {
    int crossings = 0;
    // Counts each step from a negative sample to a non-negative one, which happens once per cycle
    // of a sine. A 300 Hz tone over 1 s gives about 300.
    for (std::size_t i = 1; i < wav.samples.size(); ++i) crossings += wav.samples[i - 1] < 0 && wav.samples[i] >= 0;
    return wav.samples.empty() ? 0 : crossings * static_cast<double>(wav.rate) / static_cast<double>(wav.samples.size());
}

TEST(KestInputStreams, TheNthStreamAsFfmpegCountsThem) {
    const std::string dir = ScratchDir();
    // Two pictures (the second white) and two sound tracks (300 Hz, then 2000 Hz).
    RunFfmpeg({"-f", "lavfi", "-i", "color=black:size=64x48:rate=10:duration=1", "-f", "lavfi", "-i",
               "color=white:size=32x24:rate=10:duration=1", "-f", "lavfi", "-i", "sine=frequency=300:duration=1", "-f", "lavfi",
               "-i", "sine=frequency=2000:duration=1", "-map", "0", "-map", "1", "-map", "2", "-map", "3", "-c:v", "mpeg4", "-c:a",
               "pcm_s16le", "-metadata:s:a:1", "language=jpn", dir + "two.mkv"});
    struct Case {
        std::vector<std::string> choice;
        double tone;
        uint32_t width;
    };
    // The default takes the first stream of each kind. The width tells the videos apart (64 for
    // the first, 32 for the second) and the tone tells the sound tracks apart.
    const Case cases[] = {
        {{}, 300, 64},
        {{"--audio-stream", "1"}, 2000, 64},
        {{"-map", "0:a:1", "-map", "0:v:1"}, 2000, 32},
        {{"--video-stream", "1"}, 300, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice.empty() ? "default" : c.choice.front());
        std::vector<std::string> args = {"export", dir + "two.mkv", "-o", dir + "t.KTD", "-y", "--audio", "pcm16m"};
        args.insert(args.end(), c.choice.begin(), c.choice.end());
        const ToolRun run = RunKest(args);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(RunKest({"extract", dir + "t.KTD", "--wav", dir + "t.wav", "-y"}).status, 0);
        // Allows a 5 % error in the measured tone.
        EXPECT_NEAR(Tone(ReadWav(dir + "t.wav")), c.tone, c.tone / 20);
        EXPECT_EQ(Layout(dir + "t.KTD").width, c.width);
    }
    const ToolRun missing = RunKest({"export", dir + "two.mkv", "-o", dir + "x.KTD", "--audio-stream", "2"});
    // An out-of-range stream number exits with 1, while a -map naming another input exits with 2
    // below.
    EXPECT_EQ(missing.status, 1);
    // Streams are listed from 0 with codec, rate and channels. Only the second has a [jpn] tag,
    // because only it was given language metadata.
    EXPECT_TRUE(Has(missing.err, "has 2 sound streams, counted from 0: 0: pcm_s16le 44100 Hz mono, "
                                 "1: pcm_s16le 44100 Hz mono [jpn]"))
        << missing.err;
    const ToolRun wrong = RunKest({"export", dir + "two.mkv", "-o", dir + "x.KTD", "-map", "1:a:0"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(Has(wrong.err, "-map: '1:a:0' is not a stream of the input, 0:v:N or 0:a:N")) << wrong.err;
}

}  // namespace
}  // namespace kest::testing
