/*
 * Plays a KEST movie file frame by frame, reading records through MovieFile and audio lengths and
 * payloads through a second stream opened on the same path. The constructor's IndexSound turns the
 * audio lengths into soundStart_, the samples before each frame. That index fixes FrameCount and
 * maps time to frames when there is sound; a silent movie uses the 60 Hz tick clock at
 * MovieFrameRate instead. Next copies a record, decodes its sound and saves the ADPCM state each
 * time play reaches a new frame. Seek restores a saved state, first running the decoder forward
 * over the payloads for version 30 formats.
 */
#include "play/movie_play_source.h"

#include <algorithm>
#include <cmath>

#include "base/big_endian.h"
#include "commands/tool_error.h"
#include "format/movie_format.h"
#include "movie/player_screen.h"
#include "sound/audio_format.h"

namespace kest::tool {
namespace {

// What the play reads of a movie opened with its records checked.
const MovieLayout& PlayableLayout(const MovieFile& movie, const std::string& path) {
    const MovieReport& r = movie.Report();
    if (!r.readable) {
        // Only the reader's first error is given.
        const std::string& why = r.errors.front();
        // The same line `info` gives: the reader names a file that is no movie.
        throw ToolError(path + (why.rfind("not a KEST movie", 0) == 0 ? ": " : " is not a readable KEST movie: ") + why);
    }
    // A movie with no complete frame is refused.
    if (r.layout.frameCount == 0) throw ToolError(path + " holds no complete frame to play");
    return r.layout;
}

// Sound needs both a non-zero code and a format row the table knows.
bool HasSound(const MovieLayout& m) { return m.audioCode != 0 && m.audioFormatIndex >= 0; }

}  // namespace

MoviePlaySource::MoviePlaySource(const std::string& path)
    : movie_(path, MovieFile::Check::Records), layout_(std::make_shared<MovieLayout>(PlayableLayout(movie_, path))) {
    raw_.open(path, std::ios::binary);
    if (!raw_) throw ToolError("cannot open " + path);
    if (HasSound(*layout_)) decoder_.emplace(*layout_, path, AdpcmDecoding::Player);
    IndexSound();
    fillerRate_ = MovieFrameRate(*layout_);
    // The saved state for frame 0 is a freshly constructed decoder state.
    states_.push_back(AdpcmDecoderState{});
}

void MoviePlaySource::ReadAt(uint64_t offset, uint8_t* to, std::size_t count) {
    raw_.seekg(static_cast<std::streamoff>(offset));
    raw_.read(reinterpret_cast<char*>(to), static_cast<std::streamsize>(count));
    if (!raw_ || static_cast<std::size_t>(raw_.gcount()) != count) {
        // Clearing the error flags lets later reads work after a failed one has thrown.
        raw_.clear();
        throw ToolError("cannot read " + Name() + " at byte " + std::to_string(offset) + ": the file changed or failed");
    }
}

void MoviePlaySource::IndexSound() {
    const MovieLayout& m = *layout_;
    // A record is the frame header, the picture, then 2 bytes of audio length and the payload; the
    // length sits at fixed - 2 within the record.
    const uint64_t fixed = kFrameHeaderSize + m.pictureBytes + 2;
    const bool pcm = HasSound(m) && kAudioFormats[m.audioFormatIndex].version == 40;
    const uint32_t sampleBytes = pcm ? 2u * static_cast<uint32_t>(MovieSoundChannels(m)) : 1;
    soundStart_.assign(1, 0);
    soundStart_.reserve(m.frameCount + 1);
    for (uint64_t j = 0; j < m.frameCount; ++j) {
        uint8_t length[2];
        ReadAt(kMovieHeaderSize + j * m.blockSize + fixed - 2, length, 2);
        const uint32_t bytes = GetBigEndian16(length);
        if (bytes > m.blockSize - fixed) {
            stop_ = "frame " + std::to_string(j) + "'s sound length (" + std::to_string(bytes) +
                    " bytes) runs past its record, so the frames from there on cannot be read";
            return;
        }
        // PCM lengths are bytes, so 1600 bytes of stereo make 1600 / 4 = 400 samples; any other
        // length counts two samples a byte, so 400 bytes make 800.
        soundStart_.push_back(soundStart_.back() + (pcm ? bytes / sampleBytes : 2u * bytes));
    }
    if (m.trailingBytes)
        stop_ = "the file ends " + std::to_string(m.trailingBytes) + " bytes into frame " + std::to_string(m.frameCount) +
                ", which is incomplete (a file cut short?)";
}

double MoviePlaySource::FrameTime(int64_t frame) const {
    // FrameCount itself is allowed, giving the time the last frame ends.
    frame = std::clamp<int64_t>(frame, 0, FrameCount());
    if (decoder_) return static_cast<double>(soundStart_[frame]) / decoder_->Rate();
    return static_cast<double>(FrameStartTick(frame, layout_->ticksMin, layout_->ticksMax, fillerRate_)) / 60.0;
}

int64_t MoviePlaySource::FrameAt(double seconds) const {
    int64_t frame = 0;
    if (decoder_) {
        const auto sample = static_cast<uint64_t>(std::max(0.0, seconds) * decoder_->Rate());
        // upper_bound finds the first frame starting after the sample, and one less is the frame
        // that holds it: with soundStart_ {0, 800, 1600}, sample 800 gives frame 1.
        frame = std::upper_bound(soundStart_.begin(), soundStart_.end(), sample) - soundStart_.begin() - 1;
    } else {
        frame = FrameAtTick(static_cast<int64_t>(std::max(0.0, seconds) * 60.0 + 1e-9), layout_->ticksMin,
                            layout_->ticksMax, fillerRate_);
    }
    return std::clamp<int64_t>(frame, 0, FrameCount() - 1);
}

std::string MoviePlaySource::Describe() const {
    const MovieLayout& m = *layout_;
    const std::string sound = HasSound(m) ? std::string(kAudioFormats[m.audioFormatIndex].label)
                                          : m.audioCode ? "unknown sound" : "no sound";
    return std::to_string(m.width) + " x " + std::to_string(m.height) + ", " + sound + "\n" + DescribeScreen(m);
}

void MoviePlaySource::DecodeStatesUpTo(int64_t frame) {
    // Running the decoder forward over the payloads alone is cheap: a few
    // hundred bytes a frame, no pictures.
    std::vector<uint8_t> payload;
    std::vector<int16_t> scratch;
    const MovieLayout& m = *layout_;
    const uint64_t fixed = kFrameHeaderSize + m.pictureBytes + 2;
    // Each pass restores the state at frame j's start, decodes j's payload and saves the state at
    // j + 1's start.
    while (static_cast<int64_t>(states_.size()) <= frame) {
        const auto j = static_cast<uint64_t>(states_.size() - 1);
        // Halving the sample count gives back the payload's byte count, since outside PCM each
        // byte counts two samples.
        const auto bytes = static_cast<std::size_t>(soundStart_[j + 1] - soundStart_[j]) / 2;
        payload.resize(bytes);
        if (bytes) ReadAt(kMovieHeaderSize + j * m.blockSize + fixed, payload.data(), bytes);
        MovieFrame f;
        f.audioLength = static_cast<uint32_t>(bytes);
        f.audio = payload.data();
        decoder_->Restore(states_.back());
        scratch.clear();
        decoder_->Decode(f, scratch);
        states_.push_back(decoder_->State());
    }
}

void MoviePlaySource::Seek(int64_t frame) {
    // Seeking to FrameCount is allowed; Next then returns End.
    next_ = std::clamp<int64_t>(frame, 0, FrameCount());
    if (!decoder_) return;
    if (kAudioFormats[layout_->audioFormatIndex].version == 30) DecodeStatesUpTo(next_);
    // Other formats restore the state saved for next_, or the last one saved if play has not
    // reached it yet.
    decoder_->Restore(states_[std::min<std::size_t>(next_, states_.size() - 1)]);
}

Pull MoviePlaySource::Next(PlayFrame& out) {
    if (next_ >= FrameCount()) return Pull::End;
    const MovieFrame& f = movie_.Frame(static_cast<uint64_t>(next_));
    const MovieLayout& m = *layout_;
    const std::size_t size = static_cast<std::size_t>(kFrameHeaderSize + m.pictureBytes + 2) + f.audioLength;
    out.index = next_;
    out.layout = layout_;
    // The record is copied, and the picture and audio pointers are moved into the copy.
    out.record.assign(f.picture - kFrameHeaderSize, f.picture - kFrameHeaderSize + size);
    out.frame = f;
    out.frame.picture = out.record.data() + kFrameHeaderSize;
    out.frame.audio = out.record.data() + (size - f.audioLength);
    out.sound.clear();
    out.soundRate = decoder_ ? decoder_->Rate() : 0;
    out.soundChannels = decoder_ ? decoder_->Channels() : 0;
    if (decoder_) {
        decoder_->Decode(out.frame, out.sound);
        // A state is saved only when this frame is the furthest play has reached, so states_ stays
        // a run with no gaps.
        if (static_cast<int64_t>(states_.size()) == next_ + 1) states_.push_back(decoder_->State());
    }
    ++next_;
    return Pull::Frame;
}

}  // namespace kest::tool
