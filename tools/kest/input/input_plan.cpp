#include "input/input_plan.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "commands/tool_error.h"
#include "kest/export.h"
#include "format/movie_format.h"
#include "sound/audio_format.h"

namespace kest::tool {
namespace {

bool Valid(AVRational r) { return r.num > 0 && r.den > 0; }

double Seconds(int64_t ticks, AVRational timeBase) { return static_cast<double>(ticks) * av_q2d(timeBase); }

std::string Decimal(double value, int digits) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

// Seconds as typed: "10", "2.5", "0.125".
std::string Typed(double seconds) {
    std::string text = Decimal(seconds, 3);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

// The length of the movie as the summary and the notes give it.
std::string SecondsText(double seconds) { return Decimal(seconds, 2) + " s"; }

// A rate measured from times, as the rate the stream most likely means:
// its own, or a usual one, when within the times' rounding of it.
AVRational Snap(double measured, const StreamFacts& v) {
    static constexpr AVRational kUsual[] = {{24000, 1001}, {24, 1}, {25, 1},  {30000, 1001}, {30, 1}, {48, 1},
                                            {50, 1},       {60000, 1001}, {60, 1}, {5, 1}, {10, 1}, {12, 1},
                                            {15, 1},       {20, 1}, {120, 1}};
    AVRational best{0, 1};
    double distance = 0.015 * measured;
    auto consider = [&](AVRational r) {
        if (!Valid(r)) return;
        const double d = std::fabs(av_q2d(r) - measured);
        if (d <= distance) best = r, distance = d;
    };
    consider(v.averageRate);
    consider(v.baseRate);
    for (const AVRational r : kUsual) consider(r);
    return Valid(best) ? best : av_d2q(measured, 1001);
}

// The "Nth of its kind" list, as ffmpeg's -map 0:v:N counts.
std::vector<const StreamFacts*> OfKind(const MediaFacts& facts, AVMediaType type) {
    std::vector<const StreamFacts*> streams;
    for (const StreamFacts& s : facts.streams)
        if (s.type == type) streams.push_back(&s);
    return streams;
}

std::string Describe(const StreamFacts& s) {
    std::string text = s.codec;
    if (s.type == AVMEDIA_TYPE_VIDEO) text += " " + std::to_string(s.width) + "x" + std::to_string(s.height);
    if (s.type == AVMEDIA_TYPE_AUDIO)
        text += " " + std::to_string(s.sampleRate) + " Hz " +
                (s.channels == 1 ? std::string("mono") : s.channels == 2 ? std::string("stereo") : std::to_string(s.channels) + " channels");
    if (s.cover) text += " (cover picture)";
    if (!s.language.empty()) text += " [" + s.language + "]";
    return text;
}

const StreamFacts* TakeNth(const MediaFacts& facts, AVMediaType type, int n, const char* option, const char* kind) {
    const std::vector<const StreamFacts*> streams = OfKind(facts, type);
    if (n < static_cast<int>(streams.size())) return streams[static_cast<std::size_t>(n)];
    std::string list;
    for (std::size_t i = 0; i < streams.size(); ++i)
        list += (i ? ", " : "") + std::to_string(i) + ": " + Describe(*streams[i]);
    throw ToolError(std::string(option) + " " + std::to_string(n) + ": " + facts.name +
                    (streams.empty() ? std::string(" has no ") + kind + " stream"
                                     : " has " + std::to_string(streams.size()) + " " + kind + " stream" +
                                           (streams.size() == 1 ? "" : "s") + ", counted from 0: " + list));
}

const StreamFacts* ByIndex(const MediaFacts& facts, int index) {
    for (const StreamFacts& s : facts.streams)
        if (s.index == index) return &s;
    return nullptr;
}

// The video FFmpeg would pick, or any, before a cover picture.
const StreamFacts* DefaultVideo(const MediaFacts& facts) {
    const StreamFacts* best = ByIndex(facts, facts.bestVideo);
    if (best && best->type == AVMEDIA_TYPE_VIDEO && !best->cover) return best;
    const StreamFacts* cover = nullptr;
    for (const StreamFacts& s : facts.streams) {
        if (s.type != AVMEDIA_TYPE_VIDEO) continue;
        if (!s.cover) return &s;
        if (!cover) cover = &s;
    }
    return cover;
}

const StreamFacts* DefaultAudio(const MediaFacts& facts) {
    const StreamFacts* best = ByIndex(facts, facts.bestAudio);
    if (best && best->type == AVMEDIA_TYPE_AUDIO) return best;
    const std::vector<const StreamFacts*> all = OfKind(facts, AVMEDIA_TYPE_AUDIO);
    return all.empty() ? nullptr : all.front();
}

// The picture's size as shown: square pixels, turned upright.
void ShownSize(const StreamFacts& s, const MediaOptions& o, InputPlan& plan, double& width, double& height) {
    if (s.width <= 0 || s.height <= 0) throw ToolError("the picture of " + std::string("stream ") + std::to_string(s.index) + " has no size");
    bool sidesSwap = false;
    int degrees = 0;
    if (o.autorotate && s.displayMatrix) {
        plan.turn = TurnFilters(s.displayMatrix->data(), degrees, sidesSwap);
        if (degrees != 0)
            plan.notes.push_back("turned " + (degrees == 270 ? std::string("90° anticlockwise") : std::to_string(degrees) + "° clockwise") +
                                 ", as the video says it is shown (--no-autorotate keeps it as stored)");
    }
    const double aspect = Valid(s.sampleAspect) ? av_q2d(s.sampleAspect) : 1.0;
    width = s.width * aspect;
    height = s.height;
    if (sidesSwap) std::swap(width, height);
}

// --size with one side -n: that side from the other, keeping the aspect, a
// multiple of n, as ffmpeg's scale filter takes it.
PictureSize AskedSize(const MediaOptions& o, double shownWidth, double shownHeight) {
    PictureSize size{o.width, o.height};
    auto fromOther = [](double other, double ratio, int32_t multiple) {
        const double exact = other * ratio / multiple;
        return static_cast<int32_t>(std::max(1.0, std::round(exact))) * multiple;
    };
    if (o.height < 0) size.height = fromOther(o.width, shownHeight / shownWidth, -o.height);
    if (o.width < 0) size.width = fromOther(o.height, shownWidth / shownHeight, -o.width);
    if (size.width > 512 || size.height > 512) {
        char shown[64];
        std::snprintf(shown, sizeof shown, "%.0f x %.0f", shownWidth, shownHeight);
        throw ToolError("--size gives " + std::to_string(size.width) + " x " + std::to_string(size.height) +
                        " for this picture (" + shown + " as shown), beyond the 512 x 512 a movie holds; give a smaller " +
                        (o.height < 0 ? "width" : "height") + ", or leave --size out to fit the whole picture");
    }
    return size;
}

// The pictures over the time they span, for the summary.
AVRational AverageRate(const StreamFacts& v) {
    const auto [first, last] = std::minmax_element(v.times.begin(), v.times.end());
    const double seconds = first == v.times.end() ? 0 : Seconds(*last - *first + v.lastDuration, v.timeBase);
    return seconds > 0 ? av_d2q(static_cast<double>(v.pictures) / seconds, 1001) : v.averageRate;
}

// What one frame of the movie holds: 1 / rate seconds.
double FrameSeconds(AVRational rate) { return av_q2d(av_inv_q(rate)); }

}  // namespace

std::string RateText(AVRational r) {
    return r.den == 1 ? std::to_string(r.num) : Typed(av_q2d(r));
}

RateChoice ChooseFrameRate(const StreamFacts& v) {
    const AVRational declared = Valid(v.averageRate) ? v.averageRate : v.baseRate;
    std::vector<int64_t> t = v.times;
    std::sort(t.begin(), t.end());
    t.erase(std::unique(t.begin(), t.end()), t.end());
    RateChoice choice{Valid(declared) ? declared : AVRational{25, 1}, false};
    if (t.size() < 3) return choice;
    const double span = Seconds(t.back() - t.front(), v.timeBase);
    if (!(span > 0)) return choice;

    // Pictures without a time still came: they count toward the rate, not
    // toward a gap of their own. A stated rate that the count over the
    // whole stream does not bear out (repeated fields, a wrong header)
    // gives way to the count.
    const double counted = static_cast<double>(std::max<int64_t>(v.pictures, static_cast<int64_t>(t.size())) - 1) / span;
    AVRational base = declared;
    if (!Valid(base) || std::fabs(av_q2d(base) / counted - 1) > 0.1) base = Snap(counted, v);
    choice.rate = base;

    // A stretch that runs faster than the rest: a window of a few pictures
    // smooths out jitter in the times; a run of such windows that lasts half
    // a second and holds 16 gaps shorter than the rate allows is a rate of
    // its own. A burst of a few pictures is not.
    constexpr std::size_t kWindow = 8;
    if (t.size() <= kWindow) return choice;
    const double faster = av_q2d(base) * 1.05;
    std::vector<double> rates(t.size() - kWindow);
    for (std::size_t i = 0; i < rates.size(); ++i) {
        const double seconds = Seconds(t[i + kWindow] - t[i], v.timeBase);
        rates[i] = seconds > 0 ? kWindow / seconds : 0;
    }
    double peak = 0;
    for (std::size_t i = 0; i < rates.size();) {
        if (rates[i] <= faster) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < rates.size() && rates[j] > faster) ++j;
        const double seconds = Seconds(t[j - 1 + kWindow] - t[i], v.timeBase);
        std::size_t shortGaps = 0;
        for (std::size_t m = i; m + 1 < j + kWindow; ++m) shortGaps += Seconds(t[m + 1] - t[m], v.timeBase) * faster < 1;
        if (shortGaps >= 2 * kWindow && seconds >= 0.5) {
            std::vector<double> run(rates.begin() + static_cast<std::ptrdiff_t>(i), rates.begin() + static_cast<std::ptrdiff_t>(j));
            std::nth_element(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(run.size() / 2), run.end());
            peak = std::max(peak, run[run.size() / 2]);
        }
        i = j;
    }
    if (peak > 0) choice = {Snap(peak, v), true};
    return choice;
}

int32_t RowsHeld(int32_t width, uint16_t lineSpacing) {
    OutputSettings settings{};
    settings.lineSpacing = lineSpacing;
    return ComputeGeometry(width, 512, settings).height;
}

PictureSize FitPicture(double shownWidth, double shownHeight, uint16_t lineSpacing) {
    const int32_t wholeWidth = static_cast<int32_t>(std::clamp(std::round(shownWidth), 1.0, 1e9));
    const int32_t wholeHeight = static_cast<int32_t>(std::clamp(std::round(shownHeight), 1.0, 1e9));
    if (wholeWidth <= 512 && wholeHeight <= RowsHeld(wholeWidth, lineSpacing)) return {wholeWidth, wholeHeight};
    // Shrunk: the width a multiple of 4, so that no black columns are added,
    // and the rows from it; a narrower picture may hold fewer rows, so the
    // fit is tried again until it holds.
    double scale = std::min({1.0, 512.0 / shownWidth, 512.0 / shownHeight});
    PictureSize size;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const double width = shownWidth * scale;
        if (width >= 4) {
            size.width = static_cast<int32_t>(width + 1e-9) / 4 * 4;
            size.height = static_cast<int32_t>(std::lround(shownHeight * size.width / shownWidth));
        } else {
            size.width = static_cast<int32_t>(std::max(1L, std::lround(width)));
            size.height = static_cast<int32_t>(std::lround(shownHeight * scale));
        }
        size.height = std::max(size.height, 1);
        const int32_t rows = RowsHeld(size.width, lineSpacing);
        if (size.height <= rows) break;
        scale = std::min(scale, rows / shownHeight) * (1 - 1e-12);
    }
    return size;
}

int32_t SoundOnlyRate(int32_t audioFormatIndex) {
    const AudioFormat& format = SelectAudioFormat(audioFormatIndex);
    for (int32_t rate = 1; rate < kMaxFramesPerSecond; ++rate) {
        ExportSource info{};
        info.flags = kFlagAudio;
        info.rate = rate;
        info.scale = 1;
        info.frameCount = rate;
        info.audioRate = format.sampleRate;
        if (PlanAudio(info, audioFormatIndex).maxAudioBytes <= kMaxAudioLength) return rate;
    }
    return kMaxFramesPerSecond;
}

namespace {

// The streams the movie is made of.
struct Chosen {
    const StreamFacts* video = nullptr;  // the video, or a cover picture
    const StreamFacts* sound = nullptr;
    const StreamFacts* shown = nullptr;  // whose picture is shown: the video, the cover or --picture's
};

Chosen ChooseStreams(const MediaFacts& facts, const MediaOptions& o, const MediaFacts* pictureFile, InputPlan& plan) {
    if (o.audioStream >= 0 && !o.audio) throw UsageError("--audio-stream and --no-audio contradict each other; give one of them");
    Chosen c;
    c.video = o.videoStream >= 0 ? TakeNth(facts, AVMEDIA_TYPE_VIDEO, o.videoStream, "--video-stream", "video") : DefaultVideo(facts);
    c.sound = !o.audio             ? nullptr
              : o.audioStream >= 0 ? TakeNth(facts, AVMEDIA_TYPE_AUDIO, o.audioStream, "--audio-stream", "sound")
                                   : DefaultAudio(facts);
    if (pictureFile) {
        plan.picture = PictureSource::File;
        c.shown = DefaultVideo(*pictureFile);
        if (!c.shown) throw ToolError("--picture: " + pictureFile->name + " holds no picture");
    } else if (c.video) {
        plan.picture = c.video->cover ? PictureSource::Cover : PictureSource::Video;
        plan.video = c.video->index;
        c.shown = c.video;
    } else if (c.sound) {
        plan.picture = PictureSource::Black;
    } else {
        const bool anySound = !OfKind(facts, AVMEDIA_TYPE_AUDIO).empty();
        throw ToolError(facts.name + (anySound ? " has no video stream, and --no-audio leaves out its sound: there is nothing to export"
                                               : " has no video or sound stream: there is nothing to export"));
    }
    if (plan.picture == PictureSource::Video) {
        if (c.video->pictures == 0) throw ToolError(facts.name + ": the video stream holds no pictures");
        plan.timeBase = c.video->timeBase;
    }
    plan.still = plan.picture != PictureSource::Video || c.video->pictures == 1;
    return c;
}

// The picture's size, turn and filters.
void PlanPicture(const StreamFacts* shown, const MediaOptions& o, InputPlan& plan) {
    if (!shown) {
        // Black, square, so that W:-1 is W x W.
        const int32_t side = o.width > 0 ? o.width : o.height > 0 ? o.height : kBlackSide;
        plan.width = o.width > 0 ? o.width : side;
        plan.height = o.height > 0 ? o.height : side;
        return;
    }
    double width = 0, height = 0;
    ShownSize(*shown, o, plan, width, height);
    const PictureSize size = o.width > 0 && o.height > 0 ? PictureSize{o.width, o.height}
                             : o.width != 0           ? AskedSize(o, width, height)
                                                      : FitPicture(width, height, o.lineSpacing);
    plan.width = size.width;
    plan.height = size.height;
    if (shown->interlaced && o.deinterlace == MediaOptions::DeinterlaceMode::Auto) plan.deinterlace = Deinterlace::Flagged;
    if (o.deinterlace == MediaOptions::DeinterlaceMode::On) plan.deinterlace = Deinterlace::All;
    if (plan.deinterlace == Deinterlace::Flagged)
        plan.notes.push_back("deinterlaced, as the video is interlaced (--deinterlace off keeps its fields)");
    if (shown->transfer == AVCOL_TRC_SMPTE2084 || shown->transfer == AVCOL_TRC_ARIB_STD_B67) {
        plan.toneMap = true;
        plan.notes.push_back(std::string("HDR (") + (shown->transfer == AVCOL_TRC_SMPTE2084 ? "PQ" : "HLG") +
                             ") tone-mapped to SDR BT.709, as a screen without HDR shows it");
    }
}

// The output rate: asked for, the input's within the player's 60, or for
// sound alone the slowest its sound format allows; with what to say of it.
AVRational PlanRate(const StreamFacts* video, const RateChoice& input, const MediaOptions& o, std::string& note) {
    AVRational rate{o.fpsNum, o.fpsDen};
    if (Valid(rate)) return rate;
    if (!video) {
        rate = AVRational{SoundOnlyRate(o.audioFormatIndex), 1};
        note = " at " + RateText(rate) + " fps, the slowest rate at which a frame's sound fits its record (--fps sets another)";
        return rate;
    }
    rate = input.rate;
    if (input.variable)
        note = "at " + RateText(rate) + " fps, the highest frame rate the input keeps up for a stretch (" +
               RateText(AverageRate(*video)) + " fps on average): no picture is dropped";
    if (av_cmp_q(rate, AVRational{kMaxFramesPerSecond, 1}) > 0) {
        note = "at 60 fps: the input runs at " + RateText(rate) +
               " fps, faster than the player's clock ticks (60 a second); pictures were dropped by time";
        rate = AVRational{kMaxFramesPerSecond, 1};
    }
    return rate;
}

// How long the sound lasts, in seconds; -1 when unknown.
double SoundLength(const StreamFacts& sound) {
    if (sound.packets == 0) return 0;
    // The packets' lengths added up, or where the last one ends when that
    // is later: lengths in a coarse time base (milliseconds) lose a little each.
    double length = sound.durationsKnown ? Seconds(sound.ticks, sound.timeBase) : -1;
    if (sound.end != AV_NOPTS_VALUE && sound.first != AV_NOPTS_VALUE)
        return std::max(length, Seconds(sound.end - sound.first, sound.timeBase));
    if (length < 0 && sound.headerDuration > 0) length = Seconds(sound.headerDuration, sound.timeBase);
    return length;
}

// The sound within the movie's range.
void PlanSound(const StreamFacts& sound, double soundStart, double soundLength, const MediaOptions& o, const std::string& name,
               InputPlan& plan) {
    plan.hasAudio = true;
    plan.audioRate = sound.sampleRate > 0 ? sound.sampleRate : 48000;
    plan.audioChannels = sound.channels == 1 ? 1 : 2;
    const int64_t rangeSamples = av_rescale(plan.frameCount, int64_t{plan.audioRate} * plan.rate.den, plan.rate.num);
    plan.lead = std::llround((soundStart - o.start) * plan.audioRate);
    int64_t samples = rangeSamples;
    if (sound.packets == 0) {
        samples = 0;
        plan.notes.push_back("the sound stream holds no samples: the movie's sound is silence");
    } else if (soundLength >= 0) {
        samples = std::clamp<int64_t>(plan.lead + std::llround(soundLength * plan.audioRate), 0, rangeSamples);
    }
    if (samples > INT32_MAX) throw ToolError(name + ": the sound is too long for one movie");
    plan.audioSamples = static_cast<int32_t>(samples);
    plan.audio = samples > 0 ? sound.index : -1;
}

}  // namespace

InputPlan PlanInput(const MediaFacts& facts, const MediaOptions& o, const MediaFacts* pictureFile) {
    InputPlan plan;
    const std::string& name = facts.name;
    const Chosen chosen = ChooseStreams(facts, o, pictureFile, plan);
    const StreamFacts* sound = chosen.sound;
    const bool soundOnly = plan.picture != PictureSource::Video;
    const StreamFacts* video = soundOnly ? nullptr : chosen.video;
    PlanPicture(chosen.shown, o, plan);
    const RateChoice input = video ? ChooseFrameRate(*video) : RateChoice{};
    std::string rateNote;
    AVRational rate = PlanRate(video, input, o, rateNote);
    av_reduce(&rate.num, &rate.den, rate.num, rate.den, INT32_MAX);
    plan.rate = rate;
    const double fps = av_q2d(rate);

    // The times, in seconds from the movie's zero: the first picture, or for
    // sound alone the sound's start.
    if (video) {
        plan.origin = *std::min_element(video->times.begin(), video->times.end());
        plan.zero = Seconds(plan.origin, plan.timeBase);
    } else if (sound && sound->first != AV_NOPTS_VALUE) {
        plan.zero = Seconds(sound->first, sound->timeBase);
    }
    const double soundStart = sound && sound->first != AV_NOPTS_VALUE ? Seconds(sound->first, sound->timeBase) - plan.zero : 0;
    const double soundLength = sound ? SoundLength(*sound) : -1;
    const double soundEnd = soundLength > 0 ? soundStart + soundLength : -1;

    double videoEnd = 0;
    bool endsWithSound = false;  // the movie lasts as long as its sound
    if (video && !plan.still) {
        const int64_t last = *std::max_element(video->times.begin(), video->times.end());
        const int64_t lastDuration = video->lastDuration > 0 ? video->lastDuration : av_rescale_q(1, av_inv_q(rate), plan.timeBase);
        videoEnd = Seconds(last + std::max<int64_t>(lastDuration, 1) - plan.origin, plan.timeBase);
        // Pictures that carry no time may come last: at a constant rate the
        // count says how long the pictures last.
        if (!input.variable && video->pictures > static_cast<int64_t>(video->times.size()))
            videoEnd = std::max(videoEnd, static_cast<double>(video->pictures) / av_q2d(input.rate));
    } else if (soundEnd > 0 && (soundOnly || o.duration < 0)) {
        videoEnd = soundEnd;
        endsWithSound = true;
        if (!soundOnly) plan.notes.push_back("a still picture, shown as long as its sound lasts");
    } else if (o.duration >= 0) {
        videoEnd = o.start + o.duration;
    } else if (soundOnly) {
        const char* why = !sound                ? ": no sound is taken from it"
                          : sound->packets == 0 ? ": its sound holds no samples"
                                                : ": the length of its sound is not known";
        throw ToolError(name + why + ", and a movie of one picture alone needs --duration to say how long it lasts");
    } else {
        videoEnd = o.start + kStillSeconds;
        plan.notes.push_back("a still picture, shown for " + RateText(AVRational{static_cast<int>(kStillSeconds), 1}) +
                             " s (--duration sets how long)");
    }

    // Sound past the last picture: held with --hold-last, otherwise said.
    const double frame = FrameSeconds(rate);
    const bool soundGoesOn = !plan.still && soundEnd > videoEnd + std::max(0.5, 2 * frame);
    const double lastPicture = videoEnd;
    if (soundGoesOn && o.holdLast) {
        videoEnd = soundEnd;
        endsWithSound = true;
    }
    if (o.start >= videoEnd)
        throw ToolError("--start " + Decimal(o.start, 3) + " s lies past the end of " + (soundOnly ? "the sound" : "the video") +
                        " (" + Decimal(videoEnd, 3) + " s)");
    double rangeEnd = videoEnd;
    if (o.duration >= 0 && o.start + o.duration > videoEnd + frame / 2)
        plan.notes.push_back("--duration " + Typed(o.duration) + " s reaches past the end of the input; the movie ends with it, after " +
                             SecondsText(videoEnd - o.start));
    if (o.duration >= 0) rangeEnd = std::min(rangeEnd, o.start + o.duration);
    if (soundGoesOn && (o.duration < 0 || o.start + o.duration > lastPicture)) {
        plan.notes.push_back(o.holdLast ? "the last picture is held for the last " + Decimal(rangeEnd - lastPicture, 2) +
                                              " s, while the sound goes on"
                                        : "the sound goes on " + Decimal(soundEnd - lastPicture, 2) +
                                              " s past the last picture; the movie ends with the pictures (--hold-last "
                                              "holds the last picture until the sound ends)");
    }
    // A movie that ends with its sound keeps all of it, its last frame part
    // silence, but for a twentieth of a frame (an encoder's padding, which
    // the packets' lengths count). Otherwise the nearest whole frame.
    const double frames = (rangeEnd - o.start) * fps;
    const int64_t count = std::max<int64_t>(1, endsWithSound ? static_cast<int64_t>(std::ceil(frames - 0.05)) : std::llround(frames));
    if (count > INT32_MAX) throw ToolError(name + " has too many frames for one movie");
    plan.frameCount = static_cast<int32_t>(count);
    plan.pictureFrames =
        static_cast<int32_t>(std::clamp<int64_t>(std::llround((std::min(rangeEnd, lastPicture) - o.start) * fps), 1, count));
    plan.startTicks = video ? std::llround(o.start / av_q2d(plan.timeBase)) : 0;
    if (facts.repairs > 0 && video) plan.notes.push_back("the input's timestamps jumped and were repaired, as its format allows");
    if (soundOnly) {
        const char* what = plan.picture == PictureSource::Black   ? "sound alone, shown over a black picture"
                           : plan.picture == PictureSource::Cover ? "sound with its cover picture"
                                                                  : "sound with the picture of --picture";
        rateNote = what + rateNote;
    }
    if (!rateNote.empty()) plan.notes.insert(plan.notes.begin(), rateNote);
    if (sound) PlanSound(*sound, soundStart, soundLength, o, name, plan);
    return plan;
}

}  // namespace kest::tool
