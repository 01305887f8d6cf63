/*
 * Declares the options that shape how an export reads its input (size, rates, rotation,
 * deinterlacing, time range, sound, gain, threads), checks their text, and turns it into
 * MediaOptions. InputOptions keeps the raw text; ToMediaOptions validates it and must run before
 * OpenExportInput, which opens either the named input or, when none is named, the demo clip.
 * SoundGain checks the gain separately, and InputArguments writes the options back out as
 * command-line arguments in a fixed order.
 */
#include "commands/input_options.h"

#include <cstdio>

#include "commands/option_values.h"
#include "commands/time_options.h"
#include "commands/tool_error.h"
#include "input/demo_clip.h"
#include "input/sound_gain.h"

namespace kest::tool {
namespace {

constexpr int32_t kMaxSide = 512;  // the largest picture the movie holds

// Exactly three items must match: a number, the separator, a number; anything after them makes a
// fourth and fails. "256x192" gives 256 and 192; "256x192x", "0x5" and "256*192" are refused.
bool ParsePair(const std::string& text, char separator, int32_t& a, int32_t& b) {
    long first = 0, second = 0;
    char sep = 0, extra = 0;
    if (std::sscanf(text.c_str(), "%ld%c%ld%c", &first, &sep, &second, &extra) != 3 || sep != separator) return false;
    if (first <= 0 || second <= 0 || first > INT32_MAX || second > INT32_MAX) return false;
    a = static_cast<int32_t>(first);
    b = static_cast<int32_t>(second);
    return true;
}

// The player shows a frame for 1 to 60 ticks of its 60 Hz clock: from one
// frame a second (the export takes down to 1/1.01) up to 60.
FrameRate OutputFrameRate(const std::string& text) {
    const FrameRate rate = ParseFrameRate("--fps", text);
    const std::string range = "a frame rate from 1 to 60";
    // The rate must be at least 100/101 per second: 99/100 gives 9999 < 10000 and is refused,
    // while 199/200 gives 20099 and passes.
    if (int64_t{rate.num} * 101 < int64_t{rate.den} * 100)
        RefuseValue("--fps", text,
                    range + ": the player shows no frame longer than a second; give --fps 1 or more, and each "
                            "picture is repeated to last as long");
    // Refuses, for example, 61/1, above kMaxFramesPerSecond frames per second.
    if (int64_t{rate.num} > int64_t{kMaxFramesPerSecond} * rate.den)
        RefuseValue("--fps", text, range + ": the player's clock ticks 60 times a second, so it shows at most 60 frames a second");
    return rate;
}

}  // namespace

void AddInputOptions(CLI::App& command, InputOptions& o) {
    command.add_option("--size", o.size, "picture size WxH, at most 512x512 (default: fit into 512x512 when larger)");
    command.add_option("--fps", o.fps,
                       "constant output frame rate N, N/D or a decimal such as 12.5, at most 60; 29.97, 23.976 and "
                       "59.94 are the NTSC fractions (default: the input's, at most 60)");
    command.add_option("--input-fps", o.inputFps,
                       "frame rate of an image sequence (img%03d.png) or a raw video stream (default 25)");
    command.add_flag("--no-autorotate", o.noAutorotate, "keep the picture as stored, not turned as the video says");
    command.add_option("--deinterlace", o.deinterlace, "auto (interlaced videos), on (every picture) or off (default auto)");
    command.add_option("--start", o.start, "time to skip at the start of the input: seconds, MM:SS or HH:MM:SS.mmm");
    command.add_option("--duration", o.duration, "time to export: seconds, MM:SS or HH:MM:SS.mmm");
    command.add_option("--to", o.to, "time in the input where the export ends, instead of --duration");
    command.add_flag("--no-audio", o.noAudio, "leave the sound out");
    command.add_option("--gain", o.gain, "scale the sound by DB decibels (-60 to 60) before the export takes it")
        ->type_name("DB");
}

void AddThreadsOption(CLI::App& command, InputOptions& o) {
    command.add_option("--threads", o.threads, "decoder threads (default 0: FFmpeg's choice)")->type_name("N");
}

MediaOptions ToMediaOptions(const InputOptions& o) {
    MediaOptions media;
    if (!o.size.empty()) {
        // "600x400", for example, parses but exceeds kMaxSide and is refused.
        if (!ParsePair(o.size, 'x', media.width, media.height) || media.width > kMaxSide || media.height > kMaxSide)
            RefuseValue("--size", o.size,
                        "a size from 1x1 to 512x512, the largest picture a movie holds: WIDTHxHEIGHT, such as 256x192");
    }
    if (!o.fps.empty()) {
        const FrameRate rate = OutputFrameRate(o.fps);
        media.fpsNum = rate.num;
        media.fpsDen = rate.den;
    }
    if (!o.inputFps.empty()) {
        const FrameRate rate = ParseFrameRate("--input-fps", o.inputFps);
        media.inputFpsNum = rate.num;
        media.inputFpsDen = rate.den;
    }
    media.autorotate = !o.noAutorotate;
    if (o.deinterlace) {
        constexpr MediaOptions::DeinterlaceMode kModes[] = {MediaOptions::DeinterlaceMode::Auto,
                                                            MediaOptions::DeinterlaceMode::On,
                                                            MediaOptions::DeinterlaceMode::Off};
        // ParseChoice's index selects from kModes, which lists the modes in the same order as the
        // names.
        media.deinterlace = kModes[ParseChoice("--deinterlace", *o.deinterlace, {"auto", "on", "off"})];
    }
    if (o.start) media.start = ParseSeconds("--start", *o.start);
    if (o.duration && o.to) throw UsageError("--duration and --to both say where the export ends; give one of them");
    if (o.duration) {
        media.duration = ParseSeconds("--duration", *o.duration);
        // Written as !(x > 0) so that a NaN is refused as well as 0 and negatives.
        if (!(media.duration > 0)) RefuseValue("--duration", *o.duration, "a length of more than 0 seconds");
    }
    if (o.to) {
        const double end = ParseSeconds("--to", *o.to);
        if (!(end > media.start))
            RefuseValue("--to", *o.to, "a time after the start" + (o.start ? " (--start " + *o.start + ")" : std::string()));
        // --start 10 --to 25 gives a duration of 15 s.
        media.duration = end - media.start;
    }
    media.audio = !o.noAudio;
    if (o.threads)
        media.threads = static_cast<int32_t>(
            ParseWholeNumber("--threads", *o.threads, 0, 1024, "a number of decoder threads from 0 (FFmpeg's choice) to 1024"));
    return media;
}

std::optional<double> SoundGain(const InputOptions& o) {
    if (!o.gain) return std::nullopt;
    return ParseNumber("--gain", *o.gain, -kMaxGainDecibels, kMaxGainDecibels, "a gain from -60 to 60 dB");
}

bool NamesInputRange(const InputOptions& o) {
    // Rotation, deinterlacing, sound, gain and threads are not counted, so they are still allowed
    // with the demo clip.
    return !o.size.empty() || !o.fps.empty() || !o.inputFps.empty() || o.start || o.duration || o.to;
}

std::unique_ptr<FrameSource> OpenExportInput(const std::string& command, const std::string& input,
                                             const InputOptions& options, const MediaOptions& media) {
    // An empty input name selects the demo clip, which refuses the options that name an input
    // range.
    if (!input.empty()) return OpenMediaInput(input, media);
    if (NamesInputRange(options))
        throw UsageError(command + ": --size, --fps, --input-fps, --start, --duration and --to apply to an INPUT file, not "
                                   "the demo clip");
    return MakeDemoClip(media.audio);
}

std::vector<std::string> InputArguments(const InputOptions& o) {
    std::vector<std::string> args;
    // Adds the option and its value only when the value is present and non-empty.
    const auto add = [&](const char* name, const std::optional<std::string>& value) {
        if (!value || value->empty()) return;
        args.push_back(name);
        args.push_back(*value);
    };
    add("--size", o.size);
    add("--fps", o.fps);
    add("--input-fps", o.inputFps);
    if (o.noAutorotate) args.push_back("--no-autorotate");
    add("--deinterlace", o.deinterlace);
    add("--start", o.start);
    add("--duration", o.duration);
    add("--to", o.to);
    if (o.noAudio) args.push_back("--no-audio");
    add("--gain", o.gain);
    add("--threads", o.threads);
    return args;
}

}  // namespace kest::tool
