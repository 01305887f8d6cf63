/*
 * Turns each frame's sound payload into 16-bit samples. The constructor refuses a movie without
 * sound or with an unknown audio code, then takes rate, channels and PCM-or-not from the format
 * table. Decode appends one frame at a time, and ADPCM state carries across calls.
 */
#include "movie/movie_sound.h"

#include <algorithm>
#include <string>

#include "base/big_endian.h"
#include "commands/tool_error.h"
#include "sound/adpcm_decoder.h"
#include "sound/audio_format.h"

namespace kest::tool {

MovieSoundDecoder::MovieSoundDecoder(const MovieFile& movie, AdpcmDecoding decoding) : decoding_(decoding) {
    movie.RequireReadable();
    const MovieLayout& m = movie.Layout();
    if (m.audioCode == 0) throw ToolError(movie.Path() + " has no sound (audio code 0)");
    if (m.audioFormatIndex < 0) throw ToolError(movie.Path() + " has an unknown audio code " + std::to_string(m.audioCode));
    const AudioFormat& format = kAudioFormats[m.audioFormatIndex];
    rate_ = format.sampleRate;
    channels_ = format.stereo ? 2 : 1;
    pcm_ = format.version == 40;
}

void MovieSoundDecoder::Decode(const MovieFrame& frame, std::vector<int16_t>& samples) {
    if (pcm_) {
        const uint32_t frameBytes = 2u * static_cast<uint32_t>(channels_);
        // This rounds down to whole sample frames: stereo PCM with 10 bytes of audio keeps 8
        // bytes, which is two sample frames.
        const uint32_t whole = frame.audioLength / frameBytes * frameBytes;
        for (uint32_t i = 0; i < whole; i += 2) samples.push_back(static_cast<int16_t>(GetBigEndian16(frame.audio + i)));
        return;
    }
    for (uint32_t i = 0; i < frame.audioLength; ++i) {
        for (const uint8_t code : {static_cast<uint8_t>(frame.audio[i] & 15), static_cast<uint8_t>(frame.audio[i] >> 4)}) {
            // 12-bit values widened to 16 bits; an unclamped overshoot past
            // the 12-bit range is clipped to what 16 bits hold.
            const int32_t value =
                (decoding_ == AdpcmDecoding::Player ? PlayerAdpcmDecode(state_, code) : AdpcmDecodeCode(state_, code)) * 16;
            // Player values are at most 2047 × 16 = 32752, so the clamp can only act on Exact
            // values.
            samples.push_back(static_cast<int16_t>(std::clamp(value, -32768, 32767)));
        }
    }
}

}  // namespace kest::tool
