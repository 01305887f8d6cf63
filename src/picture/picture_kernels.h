// The picture kernels one run uses, chosen once when the run starts (see
// kernels/kernel_table.h): the converters call what is here and test no
// processor feature themselves. Each kernel writes the words the plain
// forms write.
#pragma once

#include <cstdint>

#include "picture/pixel16.h"

namespace kest {

struct PictureState;
struct PictureFrame;
struct PictureWalk;
struct WavefrontJob;

// Bit truncation and the ordered dithers: a whole-row step converts pixels
// 0 .. n - 1 of a row, n a multiple of 16 as large as `columns` allows (of
// its own step), and returns n; `matrixRow` holds the row's four matrix
// values (all 0 for truncation), `gammaBytes` the gamma table's bytes and
// `gammaPairs` its pairs.
using RowStep = int32_t (*)(const uint8_t* in, Pixel16* out, int32_t columns, const uint16_t* matrixRow,
                            int32_t useIntensityBit, const uint8_t* gammaBytes, const uint16_t* gammaPairs);

// Temporal error diffusion: every row of a frame, the walk already limited
// to the planes' side.
using TemporalFrame = void (*)(PictureState& state, const PictureFrame& frame, const PictureWalk& walk);

// Planar error diffusion: every step of a frame laid out in lanes.
using WavefrontKernel = void (*)(const WavefrontJob& job);
// The gamma look-up of n bytes, for the wavefront's lane buffers.
using GammaRow = void (*)(const uint8_t* in, uint8_t* out, int32_t n, const uint8_t* table);

struct PictureKernels {
    // Tried in turn, each from where the one before stopped (null: none);
    // the look-up tables finish the row.
    RowStep orderedIdentity[2];  // the gamma table is the identity
    RowStep orderedGamma[2];     // any other table
    bool orderedReadsGammaPairs;

    TemporalFrame temporal;
    bool temporalReadsGammaPairs;

    // Null: the plain two-row walk. Otherwise `planarLanes` rows at once; a
    // null planarGammaRow looks the gamma table up in pairs.
    WavefrontKernel planar;
    int32_t planarLanes;
    GammaRow planarGammaRow;
    bool planarReadsGammaPairs;
};

}  // namespace kest
