// A KEST movie file played as the player plays it: its frames in order, the
// sound of each decoded as the player decodes it (ADPCM held to 12 bits and
// carried across frames, PCM as stored), and seeks that take up the ADPCM
// state a straight play would have at the frame they land on.
#pragma once

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "movie/movie_file.h"
#include "movie/movie_sound.h"
#include "play/play_source.h"

namespace kest::tool {

class MoviePlaySource : public PlaySource {
public:
    // Throws ToolError, in the words `info` uses, for a file that is no
    // movie or cannot be read.
    explicit MoviePlaySource(const std::string& path);

    const std::string& Name() const override { return movie_.Path(); }
    int64_t FrameCount() const override { return static_cast<int64_t>(soundStart_.size()) - 1; }
    double FrameTime(int64_t frame) const override;
    int64_t FrameAt(double seconds) const override;
    std::string Describe() const override;
    Pull Next(PlayFrame& frame) override;
    void Seek(int64_t frame) override;
    std::string StopReason() const override { return next_ >= FrameCount() ? stop_ : std::string(); }

private:
    void ReadAt(uint64_t offset, uint8_t* to, std::size_t count);
    // Sound samples of the complete records up to where a record's sound
    // length runs past it; the reason the rest cannot play goes to stop_.
    void IndexSound();
    void DecodeStatesUpTo(int64_t frame);

    MovieFile movie_;
    std::shared_ptr<const MovieLayout> layout_;
    std::ifstream raw_;                  // the audio lengths and payloads, apart from the frames
    std::vector<uint64_t> soundStart_;   // samples before each playable frame, then the total
    std::optional<MovieSoundDecoder> decoder_;
    std::vector<AdpcmDecoderState> states_;  // the ADPCM state at the start of frames 0, 1, ...
    double fillerRate_ = 0;               // frames a second a silent movie's filler implies
    int64_t next_ = 0;
    std::string stop_;
};

}  // namespace kest::tool
