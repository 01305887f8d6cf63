// Decoding the player's 4-bit ADPCM (the coding is stated in
// format/movie_format.h): the step table, the index adjustment, and the
// two ways a code is decoded.
//
// The format's decoding keeps the predicted value as a 16-bit number with no
// clamp: the encoder chooses every code against it, so the encoder's
// prediction may leave the 12-bit range on loud, steep sound and goes on
// from the overshot value. The player saturates the prediction at
// -2048 .. 2047 instead, so from such a spot on it plays a sound offset from
// what the encoder meant; PlayerAdpcmDecode is what the player plays.
#pragma once

#include <cstdint>

namespace kest {

inline constexpr int kAdpcmSteps = 49;
extern const int16_t AdpcmStepTable[kAdpcmSteps];
// By the whole code: the sign bit does not change the adaptation.
extern const int8_t AdpcmIndexAdjust[16];

// The player's 12-bit range of the prediction.
inline constexpr int32_t kAdpcmPredictionMin = -2048;
inline constexpr int32_t kAdpcmPredictionMax = 2047;

struct AdpcmDecoderState {
    int16_t predicted = 0;  // 12-bit units
    int8_t stepIndex = 0;   // 0..48
};

// The format's decoding of one code (the encoder's own reconstruction):
// advances `state` and returns the new prediction, not clamped.
int16_t AdpcmDecodeCode(AdpcmDecoderState& state, uint8_t code);

// The player's decoding of one code: the same steps, with the prediction
// held to kAdpcmPredictionMin .. kAdpcmPredictionMax.
int16_t PlayerAdpcmDecode(AdpcmDecoderState& state, uint8_t code);

}  // namespace kest
