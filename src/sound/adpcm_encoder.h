// The encoder of the player's 4-bit ADPCM (stated in format/movie_format.h):
// it carries the format's decoder (adpcm_decoder.h) and chooses every code
// against the value that decoder reconstructs.
#pragma once

#include <cstdint>

#include "sound/adpcm_decoder.h"

namespace kest {

// The encoder of one export's sound. One state serves encoder and local
// decoder: a code is decoded with the step it was chosen with, and the index
// moves once per code, afterwards.
class AdpcmEncoder {
public:
    void Reset() {
        state_ = AdpcmDecoderState{};
        step_ = AdpcmStepTable[0];
    }
    uint8_t Encode(int16_t sample);  // 4-bit code, 0..15
    // Encode for each of `count` samples, one code a byte.
    void EncodeRun(const int16_t* samples, int32_t count, uint8_t* codes);
    int16_t Decode(uint8_t code) {
        const int16_t predicted = AdpcmDecodeCode(state_, code);
        step_ = AdpcmStepTable[state_.stepIndex];
        return predicted;
    }
    const AdpcmDecoderState& State() const { return state_; }

private:
    AdpcmDecoderState state_{};
    int step_ = AdpcmStepTable[0];  // the step of state_.stepIndex, at hand for the next sample
};

// The plain encoder, branch by branch, deciding each bit and then decoding
// the code: what AdpcmEncoder::Encode must equal. Tests and benchmarks link
// it; the module does not.
uint8_t AdpcmEncodeReference(AdpcmDecoderState& state, int16_t sample);

}  // namespace kest
