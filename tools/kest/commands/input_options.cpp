#include "commands/input_options.h"

#include <cstdio>

#include "commands/time_options.h"
#include "commands/tool_error.h"

namespace kest::tool {
namespace {

constexpr int32_t kMaxSide = 512;  // the largest picture the movie holds

bool ParsePair(const std::string& text, char separator, int32_t& a, int32_t& b) {
    long first = 0, second = 0;
    char sep = 0, extra = 0;
    if (std::sscanf(text.c_str(), "%ld%c%ld%c", &first, &sep, &second, &extra) != 3 || sep != separator) return false;
    if (first <= 0 || second <= 0 || first > INT32_MAX || second > INT32_MAX) return false;
    a = static_cast<int32_t>(first);
    b = static_cast<int32_t>(second);
    return true;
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
    command.add_option("--deinterlace", o.deinterlace, "auto (interlaced videos), on (every picture) or off (default auto)")
        ->check(CLI::IsMember({"auto", "on", "off"}));
    command.add_option("--start", o.start, "time to skip at the start of the input: seconds, MM:SS or HH:MM:SS.mmm");
    command.add_option("--duration", o.duration, "time to export: seconds, MM:SS or HH:MM:SS.mmm");
    command.add_flag("--no-audio", o.noAudio, "leave the sound out");
    command.add_option("--gain", o.gain, "scale the sound by DB decibels (-60 to 60) before the export takes it");
    command.add_option("--threads", o.threads, "decoder threads (default 0: FFmpeg's choice)");
}

MediaOptions ToMediaOptions(const InputOptions& o) {
    MediaOptions media;
    if (!o.size.empty()) {
        if (!ParsePair(o.size, 'x', media.width, media.height) || media.width > kMaxSide || media.height > kMaxSide)
            throw UsageError("--size: expected WIDTHxHEIGHT from 1x1 up to 512x512, the largest picture a movie holds, "
                             "such as 256x192");
    }
    if (!o.fps.empty()) {
        const FrameRate rate = ParseFrameRate("--fps", o.fps);
        media.fpsNum = rate.num;
        media.fpsDen = rate.den;
    }
    if (!o.inputFps.empty()) {
        const FrameRate rate = ParseFrameRate("--input-fps", o.inputFps);
        media.inputFpsNum = rate.num;
        media.inputFpsDen = rate.den;
    }
    media.autorotate = !o.noAutorotate;
    media.deinterlace = o.deinterlace == "on"    ? MediaOptions::DeinterlaceMode::On
                        : o.deinterlace == "off" ? MediaOptions::DeinterlaceMode::Off
                                                 : MediaOptions::DeinterlaceMode::Auto;
    if (o.start) media.start = ParseSeconds("--start", *o.start);
    if (o.duration) {
        media.duration = ParseSeconds("--duration", *o.duration);
        if (!(media.duration > 0)) throw UsageError("--duration: must be more than 0 seconds");
    }
    media.audio = !o.noAudio;
    if (o.threads < 0) throw UsageError("--threads: must be 0 (automatic) or more");
    media.threads = o.threads;
    return media;
}

bool NamesInputRange(const InputOptions& o) {
    return !o.size.empty() || !o.fps.empty() || !o.inputFps.empty() || o.start || o.duration;
}

std::vector<std::string> InputArguments(const InputOptions& o) {
    std::vector<std::string> args;
    const auto add = [&](const char* name, const std::string& value) {
        args.push_back(name);
        args.push_back(value);
    };
    if (!o.size.empty()) add("--size", o.size);
    if (!o.fps.empty()) add("--fps", o.fps);
    if (!o.inputFps.empty()) add("--input-fps", o.inputFps);
    if (o.noAutorotate) args.push_back("--no-autorotate");
    if (o.deinterlace != "auto") add("--deinterlace", o.deinterlace);
    if (o.start) add("--start", *o.start);
    if (o.duration) add("--duration", *o.duration);
    if (o.noAudio) args.push_back("--no-audio");
    if (o.gain) {
        char gain[32];
        std::snprintf(gain, sizeof gain, "%g", *o.gain);
        add("--gain", gain);
    }
    if (o.threads) add("--threads", std::to_string(o.threads));
    return args;
}

}  // namespace kest::tool
