// How kest export takes real inputs, through the binary: pictures as a
// player shows them (turned upright, square pixels, deinterlaced, whole,
// with clean colour edges, HDR tone-mapped), frame rates the player can
// show and that keep every picture, stills and image sequences, damaged
// timestamps and sound, empty sound, inputs that cannot be read, pipes and
// FIFOs, and FFmpeg's own messages kept back where nothing is wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "format/movie_reader.h"
#include "input/picture_path.h"
#include "output/picture_metrics.h"
#include "tool_runner.h"

namespace kest::testing {
namespace {

MovieLayout Layout(const std::string& movie) {
    const std::vector<uint8_t> bytes = ReadBytes(movie);
    const MovieReport report = InspectMovie(bytes.data(), bytes.size());
    EXPECT_TRUE(report.readable) << movie;
    return report.layout;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Frame `frame` of a movie as stored, RGB top row first.
std::vector<uint8_t> MoviePicture(const std::string& movie, int frame, int width, int height) {
    const std::string png = movie + "." + std::to_string(frame) + ".png";
    const ToolRun run = RunKest({"extract", movie, "--frame", std::to_string(frame), "--png", png, "--picture-only"});
    EXPECT_EQ(run.status, 0) << run.err;
    return DecodeRgb(png, width, height);
}

double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
    return sum / static_cast<double>(a.size());
}

TEST(KestMediaInput, PicturesComeOutAsAPlayerShowsThem) {
    const std::string dir = ScratchDir();
    // A phone-style clip stored 64 x 32 and marked to be shown turned: white
    // with one black corner, so that a wrong turn or a mirror shows.
    RunFfmpeg({"-f", "lavfi", "-i", "color=white:size=64x32:rate=10:duration=0.5", "-vf",
               "drawbox=x=40:y=0:w=24:h=12:color=black:t=fill", "-c:v", "libx264", "-pix_fmt", "yuv444p", dir + "flat.mp4"});
    RunFfmpeg({"-i", dir + "flat.mp4", "-c", "copy", "-metadata:s:v:0", "rotate=90", dir + "phone.mp4"});
    ASSERT_EQ(RunKest({"export", dir + "phone.mp4", "-o", dir + "phone.KTD", "-q"}).status, 0);
    const MovieLayout upright = Layout(dir + "phone.KTD");
    ASSERT_EQ(upright.width, 32u);
    ASSERT_EQ(upright.height, 64u);
    // As ffmpeg itself shows it.
    RunFfmpeg({"-i", dir + "phone.mp4", "-frames:v", "1", dir + "shown.png"});
    EXPECT_LT(MeanDifference(MoviePicture(dir + "phone.KTD", 0, 32, 64), DecodeRgb(dir + "shown.png", 32, 64)), 12);
    ASSERT_EQ(RunKest({"export", dir + "phone.mp4", "-o", dir + "stored.KTD", "-q", "--no-autorotate"}).status, 0);
    EXPECT_EQ(Layout(dir + "stored.KTD").width, 64u);

    // DVD-sized pictures with non-square pixels, fitted into 512 wide.
    struct Case {
        const char* sar;
        uint32_t width, height;
    };
    for (const Case c : {Case{"8/9", 512, 384}, Case{"32/27", 512, 288}}) {
        SCOPED_TRACE(c.sar);
        RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=720x480:rate=10:duration=0.2", "-vf", std::string("setsar=") + c.sar,
                   "-c:v", "mpeg4", dir + "dvd.mp4"});
        ASSERT_EQ(RunKest({"export", dir + "dvd.mp4", "-o", dir + "dvd.KTD", "-q", "-y"}).status, 0);
        const MovieLayout dvd = Layout(dir + "dvd.KTD");
        EXPECT_EQ(dvd.width, c.width);
        EXPECT_EQ(dvd.height, c.height);
    }
}

// How far rows differ from the mean of their neighbours: the comb of two
// fields from different moments woven into one picture.
double Comb(const std::vector<uint8_t>& rgb, int width, int height) {
    double sum = 0;
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 0; x < width * 3; ++x) {
            const auto at = [&](int row) { return static_cast<double>(rgb[static_cast<std::size_t>(row) * width * 3 + x]); };
            sum += std::abs(2 * at(y) - at(y - 1) - at(y + 1));
        }
    return sum;
}

TEST(KestMediaInput, InterlacedVideoIsDeinterlacedUnlessTurnedOff) {
    const std::string dir = ScratchDir();
    // A white bar moving 8 pixels a field, woven into interlaced MPEG-2.
    RunFfmpeg({"-f", "lavfi", "-i", "color=black:size=128x96:rate=50:duration=0.4", "-f", "lavfi", "-i",
               "color=white:size=16x96:rate=50:duration=0.4", "-filter_complex",
               "[0][1]overlay=x='t*400':y=0,tinterlace=interleave_top,fieldorder=tff", "-c:v", "mpeg2video", "-flags",
               "+ilme+ildct", "-top", "1", "-q:v", "2", dir + "fields.mpg"});
    ASSERT_EQ(RunKest({"export", dir + "fields.mpg", "-o", dir + "auto.KTD", "-q"}).status, 0);
    ASSERT_EQ(RunKest({"export", dir + "fields.mpg", "-o", dir + "off.KTD", "-q", "--deinterlace", "off"}).status, 0);
    const double woven = Comb(MoviePicture(dir + "off.KTD", 4, 128, 96), 128, 96);
    const double deinterlaced = Comb(MoviePicture(dir + "auto.KTD", 4, 128, 96), 128, 96);
    EXPECT_GT(woven, 0);
    EXPECT_LT(deinterlaced, woven / 3);
}

TEST(KestMediaInput, FrameRatesAboveThePlayersClockAreCapped) {
    const std::string dir = ScratchDir();
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=120:duration=1", "-f", "lavfi", "-i",
               "sine=duration=1:sample_rate=16000", "-c:v", "mpeg4", "-c:a", "pcm_s16le", dir + "fast.mkv"});
    const ToolRun run = RunKest({"export", dir + "fast.mkv", "-o", dir + "fast.KTD", "--audio", "pcm16s"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.err, "60 fps")) << run.err;
    const MovieLayout fast = Layout(dir + "fast.KTD");
    EXPECT_EQ(fast.frameCount, 60u);
    EXPECT_EQ(fast.ticksMin, 1u);
    // The pictures last as long as the sound: one second, within a frame.
    EXPECT_NEAR(static_cast<double>(fast.audioBytes), 16000 * 4, 16000 * 4 / 60.0);

    const ToolRun refused = RunKest({"export", dir + "fast.mkv", "-o", dir + "x.KTD", "--fps", "120"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(Has(refused.err, "at most 60")) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "x.KTD"));
}

TEST(KestMediaInput, AVariableRateKeepsEveryPicture) {
    const std::string dir = ScratchDir();
    // 1 s at 10 fps, then 1 s at 30 fps; every picture a different grey.
    RunFfmpeg({"-f", "lavfi", "-i", "nullsrc=size=64x48:rate=10:duration=1,geq=lum='mod(N*37\\,256)':cb=128:cr=128", "-f",
               "lavfi", "-i", "nullsrc=size=64x48:rate=30:duration=1,geq=lum='mod(N*37+100\\,256)':cb=128:cr=128",
               "-filter_complex", "[0][1]concat=n=2:v=1:a=0,settb=1/30", "-fps_mode", "vfr", "-c:v", "mpeg4", "-q:v", "2",
               dir + "vfr.mp4"});
    const ToolRun run = RunKest({"export", dir + "vfr.mp4", "-o", dir + "vfr.KTD", "--reduce", "bit"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.err, "at 30 fps")) << run.err;
    const std::vector<uint8_t> bytes = ReadBytes(dir + "vfr.KTD");
    const MovieReport report = InspectMovie(bytes.data(), bytes.size());
    ASSERT_TRUE(report.readable);
    EXPECT_NEAR(static_cast<double>(report.layout.frameCount), 60, 1);
    int changes = 0;
    std::vector<uint8_t> previous;
    for (uint64_t j = 0; j < report.layout.frameCount; ++j) {
        MovieFrame frame;
        std::string why;
        ASSERT_TRUE(ReadMovieFrame(report.layout, bytes.data(), bytes.size(), j, frame, why)) << why;
        std::vector<uint8_t> picture(frame.picture, frame.picture + report.layout.pictureBytes);
        if (j > 0 && picture != previous) ++changes;
        previous = std::move(picture);
    }
    EXPECT_EQ(changes, 39);  // 40 pictures, none lost
}

TEST(KestMediaInput, StillsLastAndImageSequencesTakeTheirRate) {
    const std::string dir = ScratchDir();
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", dir + "still.png"});
    for (int i = 1; i <= 6; ++i)
        RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=32x24:rate=25", "-vf", "select=eq(n\\," + std::to_string(i) + ")",
                   "-frames:v", "1", dir + "img00" + std::to_string(i) + ".png"});
    struct Case {
        std::vector<std::string> args;
        uint32_t frames, ticksMin, ticksMax;
    };
    const Case cases[] = {
        {{dir + "still.png", "--duration", "2"}, 50, 2, 3},
        {{dir + "still.png"}, 125, 2, 3},  // 5 s
        {{dir + "img%03d.png", "--input-fps", "3"}, 6, 20, 20},
        {{dir + "img%03d.png"}, 6, 2, 3},  // 25 fps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = {"export", "-y", "-q", "-o", dir + "s.KTD"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = RunKest(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const MovieLayout layout = Layout(dir + "s.KTD");
        EXPECT_EQ(layout.frameCount, c.frames);
        EXPECT_EQ(layout.ticksMin, c.ticksMin);
        EXPECT_EQ(layout.ticksMax, c.ticksMax);
    }
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=32x24:rate=10:duration=0.2", "-c:v", "mpeg4", dir + "clip.mkv"});
    const ToolRun refused = RunKest({"export", dir + "clip.mkv", "-o", dir + "x.KTD", "--input-fps", "3"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(Has(refused.err, "states its own frame rate")) << refused.err;
}

TEST(KestMediaInput, TimestampJumpsInATransportStreamAreRepaired) {
    const std::string dir = ScratchDir();
    // Two 1-second recordings, the second stamped 30 s later, joined byte
    // for byte as a capture that restarts does.
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1", "-f", "lavfi", "-i", "sine=duration=1", "-c:v",
               "mpeg2video", "-c:a", "mp2", dir + "a.ts"});
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1", "-f", "lavfi", "-i", "sine=duration=1", "-c:v",
               "mpeg2video", "-c:a", "mp2", "-output_ts_offset", "30", dir + "b.ts"});
    std::vector<uint8_t> joined = ReadBytes(dir + "a.ts");
    const std::vector<uint8_t> second = ReadBytes(dir + "b.ts");
    joined.insert(joined.end(), second.begin(), second.end());
    WriteBytes(dir + "jump.ts", joined.data(), joined.size());
    const ToolRun run = RunKest({"export", dir + "jump.ts", "-o", dir + "jump.KTD"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.err, "timestamps jumped and were repaired")) << run.err;
    EXPECT_NEAR(static_cast<double>(Layout(dir + "jump.KTD").frameCount), 50, 2);
}

TEST(KestMediaInput, ASoundStreamWithoutSamplesGivesSilence) {
    const std::string dir = ScratchDir();
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-f", "s16le", "-ar", "48000", "-ac", "2", "-i",
               "/dev/null", "-map", "0", "-map", "1", "-c:v", "mpeg4", "-c:a", "pcm_s16le", dir + "mute.mkv"});
    const ToolRun run = RunKest({"export", dir + "mute.mkv", "-o", dir + "mute.KTD", "--audio", "pcm16s"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.err, "no samples")) << run.err;
    const MovieLayout layout = Layout(dir + "mute.KTD");
    EXPECT_EQ(layout.audioFormatIndex, 10);
    EXPECT_EQ(layout.audioBytes, 16000u * 4);
    ASSERT_EQ(RunKest({"extract", dir + "mute.KTD", "--wav", dir + "mute.wav"}).status, 0);
    const Wav wav = ReadWav(dir + "mute.wav");
    ASSERT_FALSE(wav.samples.empty());
    for (const int16_t s : wav.samples) ASSERT_EQ(s, 0);
}

TEST(KestMediaInput, InputsThatHoldNoVideoSayWhy) {
    const std::string dir = ScratchDir();
    WriteBytes(dir + "empty.mp4", "", 0);
    const std::string text = "these are notes, not a video\n";
    WriteBytes(dir + "notes.mp4", text.data(), text.size());
    std::filesystem::create_directory(dir + "folder.mp4");
    // An MP4 cut off before its index, as an interrupted download leaves it.
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1", "-c:v", "mpeg4", dir + "whole.mp4"});
    const std::vector<uint8_t> whole = ReadBytes(dir + "whole.mp4");
    WriteBytes(dir + "cut.mp4", whole.data(), whole.size() / 2);
    struct Case {
        std::vector<std::string> args;
        std::string input;
        const char* message;
    };
    const Case cases[] = {
        {{dir + "empty.mp4"}, "/dev/null", "is empty"},
        {{dir + "notes.mp4"}, "/dev/null", "not a video file"},
        {{dir + "folder.mp4"}, "/dev/null", "is a folder"},
        {{dir + "cut.mp4"}, "/dev/null", "is a damaged or incomplete mov"},
        {{"-"}, "/dev/null", "standard input is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"export", "-y", "-o", dir + "x.KTD"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = RunKestWithInput(args, c.input);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(Has(run.err, c.message)) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "x.KTD"));
}

// What arrives once (a pipe, a FIFO) is held beside the output until it
// ends, then read like a file: its exact length counts, whatever its header
// says or leaves out, and nothing of the hold is left behind.
TEST(KestMediaInput, PipesAndFifosAreHeldBesideTheOutput) {
    const std::string dir = ScratchDir();
    const std::string out = dir + "out/";
    std::filesystem::create_directory(out);
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1", "-f", "lavfi", "-i", "sine=duration=1", "-c:v",
               "mpeg4", "-c:a", "pcm_s16le", dir + "in.mkv"});
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1", "-c:v", "mpeg2video", dir + "live.ts"});
    // A header that states twice the length.
    const std::vector<uint8_t> original = ReadBytes(dir + "in.mkv");
    const uint8_t durationElement[] = {0x44, 0x89, 0x88};  // a 64-bit float, milliseconds
    const auto at = std::search(original.begin(), original.end(), std::begin(durationElement), std::end(durationElement));
    ASSERT_NE(at, original.end());
    std::vector<uint8_t> lie = original;
    const double milliseconds = 2000;
    uint64_t bits = 0;
    std::memcpy(&bits, &milliseconds, sizeof bits);
    for (int i = 0; i < 8; ++i) lie[static_cast<std::size_t>(at - original.begin()) + 3 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    WriteBytes(dir + "lie.mkv", lie.data(), lie.size());
    ASSERT_EQ(::mkfifo((dir + "fifo").c_str(), 0600), 0);
    // The writer gives up after a while should nobody read.
    ASSERT_EQ(std::system(("timeout 60 sh -c 'cat " + dir + "in.mkv > " + dir + "fifo' &").c_str()), 0);
    struct Case {
        std::vector<std::string> args;
        std::string input;
        bool pipe;
        uint32_t frames;
        const char* note;
        uint64_t audioBytes;  // PCM 16 kHz stereo, or the silent filler
    };
    const Case cases[] = {
        {{"-"}, dir + "in.mkv", false, 25, "", 16000 * 4},
        {{"-"}, dir + "in.mkv", true, 25, "", 16000 * 4},
        {{dir + "fifo"}, "/dev/null", false, 25, "", 16000 * 4},
        {{"-"}, dir + "lie.mkv", true, 25, "", 16000 * 4},
        // MPEG-TS states no length at all.
        {{"-"}, dir + "live.ts", true, 25, "", 15625 / 2},
        {{"-", "--duration", "0.6"}, dir + "live.ts", true, 15, "", 9375 / 2},
        {{"-", "--duration", "10"}, dir + "live.ts", true, 25, "--duration 10 s reaches past the end of the input", 15625 / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back() + " " + c.input + (c.pipe ? " through a pipe" : ""));
        std::vector<std::string> args = {"export", "-y", "-o", out + "out.KTD", "--audio", "pcm16s"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = c.pipe ? RunKestFromPipe(args, "cat " + c.input) : RunKestWithInput(args, c.input, 60);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(Has(run.out + run.err, c.note)) << run.out << run.err;
        const MovieLayout layout = Layout(out + "out.KTD");
        EXPECT_EQ(layout.frameCount, c.frames);
        EXPECT_NEAR(static_cast<double>(layout.audioBytes), static_cast<double>(c.audioBytes), 2);
    }

    // A live stream that never ends: with --duration, the hold stops a
    // little past the range.
    const ToolRun live = RunKestFromPipe({"export", "-y", "-o", out + "out.KTD", "--duration", "1", "-"},
                                         std::string(KEST_FFMPEG) + " -v quiet -f lavfi -i testsrc=size=64x48:rate=25 -c:v mpeg2video -f mpegts -");
    ASSERT_EQ(live.status, 0) << live.err;
    EXPECT_EQ(Layout(out + "out.KTD").frameCount, 25u);

    // The hold is checked for room, as the movie is.
    const ToolRun full = RunKestFromPipe({"export", "-y", "-o", out + "full.KTD", "--assume-free", "1000", "-"}, "cat " + dir + "in.mkv");
    EXPECT_EQ(full.status, 1);
    EXPECT_TRUE(Has(full.err, "not enough room beside " + out + "full.KTD to hold standard input")) << full.err;
    // Nothing but the movie is left in the output's folder, whichever way the runs ended.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(out)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"out.KTD"});
}

// DVD rips and broadcast recordings: a picture whose packet carries no
// time once looked like a faster rate, and the movie juddered.
TEST(KestMediaInput, MpegProgramAndTransportStreamsKeepTheirRate) {
    const std::string dir = ScratchDir();
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=720x480:rate=30000/1001", "-f", "lavfi", "-i", "sine=r=48000", "-t", "5",
               "-target", "ntsc-dvd", "-b:v", "400k", dir + "dvd.mpg"});
    RunFfmpeg({"-i", dir + "dvd.mpg", "-c", "copy", dir + "dvd.ts"});
    for (const char* name : {"dvd.mpg", "dvd.ts"}) {
        SCOPED_TRACE(name);
        const ToolRun run = RunKest({"export", dir + name, "-o", dir + "dvd.KTD", "-y"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(Has(run.out + run.err, "150 frames at 29.97 fps, 5.00 s")) << run.out << run.err;
        const MovieLayout layout = Layout(dir + "dvd.KTD");
        EXPECT_EQ(layout.ticksMin, 2u);
        EXPECT_EQ(layout.ticksMax, 2u);
    }
}

TEST(KestMediaInput, TheWholePictureIsKeptByDefault) {
    const std::string dir = ScratchDir();
    // A portrait picture, white in its top quarter: the rows a crop loses.
    RunFfmpeg({"-f", "lavfi", "-i", "color=black:size=240x320:rate=10:duration=0.2", "-vf",
               "drawbox=x=0:y=0:w=240:h=80:color=white:t=fill", "-c:v", "ffv1", dir + "portrait.mkv"});
    struct Case {
        std::vector<std::string> size;
        int width, height;
    };
    const Case cases[] = {
        {{}, 192, 256},  // 256 rows at this width
        {{"--size", "96:-1"}, 96, 128},
        {{"--size", "-4x64"}, 48, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.empty() ? "default" : c.size.back());
        std::vector<std::string> args = {"export", dir + "portrait.mkv", "-o", dir + "p.KTD", "-y"};
        args.insert(args.end(), c.size.begin(), c.size.end());
        const ToolRun run = RunKest(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(Has(run.out + run.err, "rows are kept")) << run.out;
        const MoviePictureRgb picture = MovieRgb(dir + "p.KTD", 0);
        ASSERT_EQ(picture.width, c.width);
        ASSERT_EQ(picture.height, c.height);
        EXPECT_GT(picture.rgb[3 * static_cast<std::size_t>(c.width) + 3], 200) << "the top rows are gone";
        EXPECT_LT(picture.rgb.back(), 50);
    }
    // A size the rows cannot hold is cut as before, and said.
    const ToolRun cut = RunKest({"export", dir + "portrait.mkv", "-o", dir + "p.KTD", "-y", "--size", "240x320"});
    ASSERT_EQ(cut.status, 0) << cut.err;
    EXPECT_TRUE(Has(cut.out + cut.err, "only the lowest 256 of the picture's 320 rows are kept")) << cut.out;
}

// Red beside green, shrunk by more than 2: the chroma, at half width in the
// source, must be brought to full size before it is shrunk, or each edge
// gets a dark seam.
TEST(KestMediaInput, ColourEdgesStayCleanWhenShrunk) {
    const std::string dir = ScratchDir();
    RunFfmpeg({"-f", "lavfi", "-i",
               "nullsrc=s=1280x720:d=0.1:r=10,format=gbrp,geq=r='if(lt(mod(X\\,64)\\,32)\\,255\\,0)':"
               "g='if(lt(mod(X\\,64)\\,32)\\,0\\,255)':b=0",
               "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p", dir + "stripes.mp4"});
    ASSERT_EQ(RunKest({"export", dir + "stripes.mp4", "-o", dir + "s.KTD", "-q", "--reduce", "bit"}).status, 0);
    // FFmpeg's bicubic scaler with the chroma interpolated at full width.
    RunFfmpeg({"-i", dir + "stripes.mp4", "-frames:v", "1", "-vf",
               "scale=512:288:flags=bicubic+accurate_rnd+full_chroma_int+full_chroma_inp,format=rgb24", "-f", "rawvideo",
               dir + "ref.rgb"});
    const MoviePictureRgb movie = MovieRgb(dir + "s.KTD", 0);
    const tool::RgbImage reference{512, 288, ReadBytes(dir + "ref.rgb")};
    ASSERT_EQ(movie.width, 512);
    // With the seams it was 20 dB; what is left is the chroma's siting,
    // which FFmpeg's scaler puts at the centre and zimg where MPEG puts it.
    EXPECT_GT(tool::Psnr({movie.width, movie.height, movie.rgb}, reference), 24);
}

TEST(KestMediaInput, HdrIsToneMappedToSdr) {
    const std::string dir = ScratchDir();
    for (const char* transfer : {"smpte2084", "arib-std-b67"}) {
        SCOPED_TRACE(transfer);
        RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=10:duration=0.1", "-vf", "format=yuv420p10le", "-c:v",
                   "ffv1", "-color_trc", transfer, "-color_primaries", "bt2020", "-colorspace", "bt2020nc", "-color_range",
                   "tv", dir + "hdr.mkv"});
        const ToolRun run = RunKest({"export", dir + "hdr.mkv", "-o", dir + "hdr.KTD", "-y", "--size", "160x120", "--reduce", "bit"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(Has(run.out + run.err, "tone-mapped to SDR BT.709")) << run.out;
        // What the ffmpeg program makes with the same filters.
        const std::string filters =
            tool::ScaleFilters({320, 240, AV_PIX_FMT_YUV420P10LE, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG}, 160, 120, true);
        RunFfmpeg({"-i", dir + "hdr.mkv", "-frames:v", "1", "-vf", filters + ",format=rgb24", "-f", "rawvideo", dir + "ref.rgb"});
        const MoviePictureRgb movie = MovieRgb(dir + "hdr.KTD", 0);
        EXPECT_LT(MeanDifference(movie.rgb, ReadBytes(dir + "ref.rgb")), 5);
    }
}

TEST(KestMediaInput, QuietWhereNothingIsWrong) {
    const std::string dir = ScratchDir();
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1", dir + "still.jpg"});
    RunFfmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libmp3lame", dir + "song.mp3"});
    for (const char* name : {"still.jpg", "song.mp3"}) {
        SCOPED_TRACE(name);
        const ToolRun plain = RunKest({"export", dir + name, "-o", dir + "x.KTD", "-y"});
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_FALSE(Has(plain.out + plain.err, "FFmpeg reported problems")) << plain.out;
        const ToolRun verbose = RunKest({"export", dir + name, "-o", dir + "x.KTD", "-y", "-v"});
        ASSERT_EQ(verbose.status, 0) << verbose.err;
        EXPECT_FALSE(Has(verbose.err, "[")) << verbose.err;
    }
}

// A damaged packet in the middle of the sound: skipped, with silence in its
// place, so that what follows stays with its pictures; a stream of nothing
// but damage fails.
TEST(KestMediaInput, ADamagedSoundPacketIsSkippedWithSilenceInItsPlace) {
    const std::string dir = ScratchDir();
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=2", "-f", "lavfi", "-i",
               "sine=frequency=440:sample_rate=16000:duration=2", "-c:v", "mpeg4", "-c:a", "flac", "-frame_size", "1600",
               dir + "good.mkv"});
    const std::vector<uint8_t> good = ReadBytes(dir + "good.mkv");
    std::vector<std::size_t> frames;  // where each FLAC frame starts
    for (std::size_t i = 0; i + 1 < good.size(); ++i)
        if (good[i] == 0xFF && good[i + 1] == 0xF8) frames.push_back(i);
    ASSERT_GE(frames.size(), 20u);
    auto damage = [&](std::vector<uint8_t> bytes, std::size_t frame) {
        for (std::size_t i = frame + 6; i < frame + 60; ++i) bytes[i] ^= 0x5A;
        return bytes;
    };
    const std::vector<uint8_t> one = damage(good, frames[10]);  // the sound from 1.0 s to 1.1 s
    WriteBytes(dir + "bad.mkv", one.data(), one.size());
    const ToolRun run = RunKest({"export", dir + "bad.mkv", "-o", dir + "bad.KTD", "--audio", "pcm16m"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.out + run.err, "1 damaged sound packet(s) skipped, with 0.100 s of silence in their place")) << run.out;
    ASSERT_EQ(RunKest({"extract", dir + "bad.KTD", "--wav", dir + "bad.wav"}).status, 0);
    const Wav wav = ReadWav(dir + "bad.wav");
    ASSERT_EQ(wav.samples.size(), 32000u);
    auto loudness = [&](std::size_t from, std::size_t to) {
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) sum += std::abs(wav.samples[i]);
        return sum / static_cast<double>(to - from);
    };
    EXPECT_LT(loudness(16000 + 50, 17600 - 50), 10);  // the lost packet: silence
    EXPECT_GT(loudness(17600 + 50, 32000), 1000);     // after it, the sound goes on to the end
    EXPECT_GT(loudness(0, 16000 - 50), 1000);

    std::vector<uint8_t> all = good;
    for (const std::size_t frame : frames) all = damage(std::move(all), frame);
    WriteBytes(dir + "worse.mkv", all.data(), all.size());
    const ToolRun fails = RunKest({"export", dir + "worse.mkv", "-o", dir + "worse.KTD", "--audio", "pcm16m"});
    EXPECT_EQ(fails.status, 1);
    EXPECT_TRUE(Has(fails.err, "sound decoding failed")) << fails.err;
}

TEST(KestMediaInput, FfmpegSpeaksOnlyWhenAskedTo) {
    const std::string dir = ScratchDir();
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=128x96:rate=25:duration=1", "-c:v", "mpeg4", "-g", "100", dir + "in.avi"});
    // Garbage over the middle of the pictures: the decoder complains.
    std::vector<uint8_t> bytes = ReadBytes(dir + "in.avi");
    for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 3000 && i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7919 >> 3);
    WriteBytes(dir + "damaged.avi", bytes.data(), bytes.size());

    const ToolRun quiet = RunKest({"export", dir + "damaged.avi", "-o", dir + "a.KTD"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_FALSE(Has(quiet.err, "[mpeg4 @")) << quiet.err;  // the summary only
    EXPECT_TRUE(Has(quiet.err, "FFmpeg reported problems")) << quiet.err;
    const ToolRun verbose = RunKest({"export", dir + "damaged.avi", "-o", dir + "b.KTD", "-v"});
    ASSERT_EQ(verbose.status, 0) << verbose.err;
    EXPECT_TRUE(Has(verbose.err, "[mpeg4 @")) << verbose.err;
    const ToolRun silent = RunKest({"export", dir + "damaged.avi", "-o", dir + "c.KTD", "-q"});
    EXPECT_EQ(silent.out + silent.err, "");
    EXPECT_TRUE(ReadBytes(dir + "a.KTD") == ReadBytes(dir + "b.KTD"));
}

}  // namespace
}  // namespace kest::testing
