// --normalize: the host's sound of the whole movie is held on disk and run
// through the export's own sound path (the same mixing, filter, resampling
// and encoder) at trial gains, to find the largest gain, at most 0 dB, on a
// 0.1 dB grid, at which the encoder's predictor stays inside the player's
// 12-bit range from the first sample to the last. The movie is then made
// from the held sound at that gain. Memory stays the same at any length:
// the sound lies in a spill file beside the output, read a block at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "input/frame_source.h"
#include "input/spill_file.h"
#include "movie/predictor_range.h"

namespace kest::tool {

struct NormalizedSound {
    std::unique_ptr<FrameSource> source;  // the input with the chosen gain
    double decibels = 0;                  // the gain chosen
    PredictorExcursions atZero;           // the predictor at 0 dB
};

// The bytes the held sound of `shape` takes on disk.
uint64_t HeldSoundBytes(const SourceShape& shape);

// `source` must have sound and `audioFormatIndex` name an ADPCM format. The
// sound is held in `room`, leaving `reserve` bytes of it for the movie. The
// search stops lowering the gain at -60 dB; throws ToolError when the
// source fails while its sound is read or the room runs out.
NormalizedSound NormalizeSound(std::unique_ptr<FrameSource> source, int32_t audioFormatIndex, const SpillRoom& room,
                               uint64_t reserve);

}  // namespace kest::tool
