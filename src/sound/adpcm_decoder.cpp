/*
 * Defines the 49-step table and the index adjustment, and decodes one 4-bit code in two ways: a
 * prediction kept in 16 bits that may wrap, or one saturated to the player's 12-bit range. Both
 * clamp the stored index first, add the code's difference at that step, then move the index.
 */
#include "sound/adpcm_decoder.h"

#include <algorithm>

namespace kest {

const int16_t AdpcmStepTable[kAdpcmSteps] = {
    16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,  45,   50,   55,   60,   66,   73,
    80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209, 230,  253,  279,  307,  337,  371,
    408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552,
};

const int8_t AdpcmIndexAdjust[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

namespace {

// The difference a code stands for at `step`: each quotient truncated on
// its own, the sign bit negating the sum.
int32_t CodeDifference(int32_t step, uint8_t code) {
    // Step 16 with code 7 gives 2 + 16 + 8 + 4 = 30; code 15 gives -30.
    int32_t diff = step / 8;
    if (code & 4) diff += step;
    if (code & 2) diff += step / 2;
    if (code & 1) diff += step / 4;
    return (code & 8) ? -diff : diff;
}

int8_t NextIndex(int32_t index, uint8_t code) {
    // Index 47 with code 4 (adjust +2) is held at 48; index 0 with code 3 (adjust -1) stays at 0.
    return static_cast<int8_t>(std::clamp(index + AdpcmIndexAdjust[code & 15], 0, kAdpcmSteps - 1));
}

}  // namespace

int16_t AdpcmDecodeCode(AdpcmDecoderState& state, uint8_t code) {
    const int32_t index = std::clamp<int32_t>(state.stepIndex, 0, kAdpcmSteps - 1);
    // Kept in 16 bits, as the encoder keeps it.
    state.predicted = static_cast<int16_t>(state.predicted + CodeDifference(AdpcmStepTable[index], code));
    state.stepIndex = NextIndex(index, code);
    return state.predicted;
}

int16_t PlayerAdpcmDecode(AdpcmDecoderState& state, uint8_t code) {
    const int32_t index = std::clamp<int32_t>(state.stepIndex, 0, kAdpcmSteps - 1);
    // Saturated before narrowing, so the 16-bit wrap of AdpcmDecodeCode cannot occur here.
    state.predicted = static_cast<int16_t>(std::clamp(state.predicted + CodeDifference(AdpcmStepTable[index], code),
                                                      kAdpcmPredictionMin, kAdpcmPredictionMax));
    state.stepIndex = NextIndex(index, code);
    return state.predicted;
}

}  // namespace kest
