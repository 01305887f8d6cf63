// From what the scan found and what the user asked for to what the export
// is told: which streams, the frame rate, the frame and sample counts, the
// picture size and what the summary should say about them. Nothing here
// reads a file: each rule is a function of plain facts, tested with tables
// of cases.
#pragma once

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdint>
#include <string>
#include <vector>

#include "input/media_facts.h"
#include "input/picture_path.h"
#include "input/spill_file.h"

namespace kest::tool {

// The player's clock ticks 60 times a second: no frame can be shorter.
inline constexpr int32_t kMaxFramesPerSecond = 60;
// How long a still picture lasts without --duration (and without sound).
inline constexpr double kStillSeconds = 5;
// The picture of a movie made from sound alone when nothing else is given.
inline constexpr int32_t kBlackSide = 128;

struct MediaOptions {
    // Both more than 0: this size. One of them -n: that side from the other,
    // keeping the aspect, a multiple of n. Both 0: the whole picture, as
    // large as the movie holds it.
    int32_t width = 0, height = 0;
    int32_t fpsNum = 0, fpsDen = 0;            // 0: the input's frame rate, at most 60
    int32_t inputFpsNum = 0, inputFpsDen = 0;  // image sequences and raw streams: their rate
    double start = 0;                          // seconds from the first picture
    double duration = -1;                      // seconds; negative: to the end
    bool audio = true;
    bool autorotate = true;  // turn the picture as its display matrix says
    enum class DeinterlaceMode { Auto, On, Off } deinterlace = DeinterlaceMode::Auto;
    int32_t threads = 0;     // decoder threads; 0: as many as FFmpeg picks
    int videoStream = -1;    // the Nth video stream, counted as ffmpeg's -map 0:v:N; -1: FFmpeg's choice
    int audioStream = -1;    // the Nth sound stream, likewise
    std::string picture;     // an image shown for the whole movie instead of the input's pictures
    bool holdLast = false;   // the last picture stays until the sound ends
    uint16_t lineSpacing = 0;       // the export's line spacing: the rows a movie holds depend on it
    int32_t audioFormatIndex = 0;   // the export's sound format: a movie of sound alone is as slow as it allows
    SpillRoom spill;                // where standard input of unknown length is held
};

enum class PictureSource {
    Video,  // the input's video stream
    Cover,  // the picture attached to a sound file
    File,   // --picture
    Black,  // sound alone
};

struct InputPlan {
    PictureSource picture = PictureSource::Video;
    int video = -1;      // the stream the picture comes from (video or cover); -1 for File and Black
    bool still = false;  // one picture for the whole movie
    AVRational timeBase{1, 1};  // of the video stream
    int64_t origin = 0;         // the first picture's time, in timeBase
    int64_t startTicks = 0;     // --start, in timeBase
    double zero = 0;            // the movie's zero on the input's clock, seconds: the first picture, or the sound's start
    AVRational rate{25, 1};
    int32_t frameCount = 0;
    int32_t pictureFrames = 0;  // of those, the frames the input's pictures fill; the last is held over the rest
    int32_t width = 0, height = 0;  // the picture handed to the export
    std::string turn;               // filters that turn it upright
    Deinterlace deinterlace = Deinterlace::Off;
    bool toneMap = false;  // HDR to SDR

    bool hasAudio = false;  // the movie carries sound (silence when audio is -1)
    int audio = -1;         // the sound stream decoded
    int32_t audioRate = 0, audioChannels = 0, audioSamples = 0;
    int64_t lead = 0;  // sample frames of silence before the sound starts; negative: skipped

    std::vector<std::string> notes;  // for the summary, one sentence each
};

// The plan for `facts` as `options` ask; `picture` holds the facts of the
// --picture file when one is given. Throws ToolError for an input that
// cannot give a movie (no stream to show, a stream asked for that is not
// there, a range past the end) and UsageError for options that contradict it.
InputPlan PlanInput(const MediaFacts& facts, const MediaOptions& options, const MediaFacts* picture = nullptr);

struct RateChoice {
    AVRational rate{0, 1};
    bool variable = false;  // some stretch runs faster than the rest
};

// The rate that keeps every picture of `video`: the rate it states, unless
// its pictures do not come at that rate, or come faster for a stretch, when
// it is that stretch's rate. Pictures without a time, reordered pictures and
// repeated fields do not look faster; jitter in the times is not a new rate.
RateChoice ChooseFrameRate(const StreamFacts& video);

struct PictureSize {
    int32_t width = 0, height = 0;
};

// The largest picture, no larger than the source, that holds the whole of a
// picture shown `shownWidth` x `shownHeight`: within 512 x 512 and within
// the rows the movie stores at its width and `lineSpacing`.
PictureSize FitPicture(double shownWidth, double shownHeight, uint16_t lineSpacing);

// The movie's rows for a picture `width` wide with `lineSpacing`, as the
// export caps them.
int32_t RowsHeld(int32_t width, uint16_t lineSpacing);

// The slowest whole frame rate at which one frame's sound fits its record
// in the sound format `audioFormatIndex`.
int32_t SoundOnlyRate(int32_t audioFormatIndex);

// "29.97", "25", "12.5": a rate as the summary shows it.
std::string RateText(AVRational rate);

}  // namespace kest::tool
