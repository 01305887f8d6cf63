// What a scan of an input finds, before anything is decoded: its streams as
// its header states them and the times its packets carry. Plain data, so
// that the plan made from it can be tested with cases written by hand.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kest::tool {

struct StreamFacts {
    int index = -1;  // in the file
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    std::string codec;     // for lists of streams
    std::string language;  // as tagged, or empty
    bool cover = false;    // a picture attached to the file (cover art), not a video
    AVRational timeBase{1, 1};

    // Pictures.
    int32_t width = 0, height = 0;
    AVRational sampleAspect{0, 1};  // 0: square
    std::optional<std::array<int32_t, 9>> displayMatrix;
    bool interlaced = false;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVRational averageRate{0, 1};  // as the file states it; 0: unknown
    AVRational baseRate{0, 1};     // the stream's time grid (FFmpeg's r_frame_rate)
    std::vector<int64_t> times;    // presentation times the pictures carry, in order
    int64_t pictures = 0;          // packets, those without a time included
    int64_t lastDuration = 0;      // of the latest picture, 0: unknown

    // Sound.
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int64_t packets = 0;
    int64_t first = AV_NOPTS_VALUE;  // the first packet's time
    int64_t ticks = 0;               // the packets' durations added up
    bool durationsKnown = true;      // every packet stated one
    int64_t end = AV_NOPTS_VALUE;    // where the latest packet ends, its length guessed when not stated
    int64_t headerDuration = 0;      // as the header states it, in timeBase; 0: none
};

struct MediaFacts {
    std::string name;    // for messages: the path, or "standard input"
    std::string format;  // the demuxer's name
    bool imageFormat = false;  // a picture file or an image sequence
    std::vector<StreamFacts> streams;
    int bestVideo = -1, bestAudio = -1;  // FFmpeg's own choice, as file indices
    int repairs = 0;                     // packets whose times were mended
};

}  // namespace kest::tool
