// What the player plays: a movie's frames in order, each with its record as
// the file holds it and its sound decoded as the player decodes it. The
// frames come from a movie file or from an export running in memory; the
// player treats both alike.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "format/movie_reader.h"
#include "kest/settings.h"

namespace kest::tool {

struct PlayFrame {
    int64_t index = 0;                          // in the whole movie
    std::shared_ptr<const MovieLayout> layout;  // the movie's; a live export's changes with its settings
    std::vector<uint8_t> record;                // frame header, picture, audio length and audio
    MovieFrame frame;                           // points into `record`
    int32_t soundRate = 0;                      // 0: no sound, the 60 Hz clock runs the frames
    int32_t soundChannels = 0;
    std::vector<int16_t> sound;                 // the frame's sound, interleaved
};

enum class Pull { Frame, Wait, End };

class PlaySource {
public:
    virtual ~PlaySource() = default;

    virtual const std::string& Name() const = 0;
    virtual int64_t FrameCount() const = 0;
    // When frame `frame` starts, in seconds from the first frame, and the
    // frame whose time holds `seconds` (clamped to the movie).
    virtual double FrameTime(int64_t frame) const = 0;
    virtual int64_t FrameAt(double seconds) const = 0;
    // The picture and sound formats, and a live export's settings, for the
    // overlay: a few short lines ("512 x 384, planar-ed, gamma 1.0\n...").
    virtual std::string Describe() const = 0;

    // The next frame in order, or Wait while it is being made, or End.
    virtual Pull Next(PlayFrame& frame) = 0;
    // From now on Next starts at `frame`, its sound decoded as a straight
    // play would have it there.
    virtual void Seek(int64_t frame) = 0;
    // The player shows `frame` now: nothing before it is asked for again
    // but through Seek.
    virtual void Release(int64_t) {}
    // Why the frames ended before FrameCount, or empty.
    virtual std::string StopReason() const { return {}; }

    // A live export's settings; null for a movie file, whose are fixed.
    virtual const OutputSettings* Settings() const { return nullptr; }
    // A live export runs on with `settings` from frame `at`, as a new export
    // started there would. Returns why it cannot (the settings kept), or empty.
    virtual std::string ChangeSettings(const OutputSettings&, int64_t) { return "a movie's settings are its own"; }
};

// The 60 Hz clock of a movie without sound: frame `frame` starts at this
// tick. Each frame is held for ticksMin or ticksMax ticks, spread so that the
// frames keep to `framesPerSecond` as closely as those counts allow.
int64_t FrameStartTick(int64_t frame, uint32_t ticksMin, uint32_t ticksMax, double framesPerSecond);
// The frame shown at `tick` by that clock.
int64_t FrameAtTick(int64_t tick, uint32_t ticksMin, uint32_t ticksMax, double framesPerSecond);

}  // namespace kest::tool
