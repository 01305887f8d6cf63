// Inside the temporal error diffusion converter: the arithmetic its vector
// steps share, the tables that finish a row, and each tier's pass over a
// frame. Errors are carried as bytes in state.temporalBytes.
//
// The SSE2 and AVX2 steps work in bytes throughout, 16 or 32 pixels to a
// register and no widening. The clamp: a corrected byte g with its top bit
// flipped reads as the signed byte g - 128, a saturating signed add of the
// error keeps it within -128 .. 127, so the sum f is the clamped value v
// with its top bit flipped (and bit 0, the intensity test's, untouched).
// From f, with compares and adds alone:
//   Sf = f + [v < 80] - [v >= 176]: flipped, S = v + 1 - n with n counting
//        the two bounds, and the half level h = S >> 3;
//   A  = Sf & 0xF8, which is 8 h flipped, and the word's fields are A's bits;
//   Lf = A + 4 I + 1, which is 4 q + 1 flipped for the 6-bit level
//        q = 2 h + I (I the shared bit);
//   level q stands for 4 q + [q >= 11] + [q >= 32] + [q >= 53], so the error
//   is f - Lf + [Lf < -83] - [Lf > 0] - [Lf > 84], in wrapping bytes;
//   without the shared bit Lf is A + 1, and the error f - A less the same
//   bounds, one lower, on A.
// The checks below hold these to Quantize6 for every value and bit.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/cpu_features.h"
#include "picture/picture_converter.h"
#include "picture/reduction_tables.h"

namespace kest {

// The signed bounds the steps compare f and Lf with.
inline constexpr int8_t kBelowLowBand = 80 - 128;    // f < this: v < 80
inline constexpr int8_t kAboveHighBand = 175 - 128;  // f > this: v >= 176
inline constexpr int8_t kLevelBelow11 = 45 - 128;    // Lf < this: q < 11
inline constexpr int8_t kLevelFrom32 = 0;            // Lf > this: q >= 32
inline constexpr int8_t kLevelFrom53 = 212 - 128;    // Lf > this: q >= 53
// Without the shared bit, on A.
inline constexpr int8_t kEvenFrom11 = kLevelBelow11 - 2;
inline constexpr int8_t kEvenFrom32 = kLevelFrom32 - 1;
inline constexpr int8_t kEvenFrom53 = kLevelFrom53 - 1;

// One channel's byte steps for a flipped clamped value and the shared bit:
// the flipped 8 h (A) and the error.
struct ByteQuantized {
    int8_t flippedEightHalf, error;
};
inline constexpr ByteQuantized QuantizeFlippedByte(int8_t f, int32_t intensity) {
    const auto wrap = [](int32_t n) { return static_cast<int8_t>(static_cast<uint8_t>(n & 0xFF)); };
    const int8_t sf = wrap(f + (f < kBelowLowBand) - (f > kAboveHighBand));
    const int8_t a = wrap(sf & 0xF8);
    if (intensity == 0) return {a, wrap(f - a - (a > kEvenFrom11) - (a > kEvenFrom32) - (a > kEvenFrom53))};
    const int8_t lf = wrap(a + 4 * intensity + 1);
    return {a, wrap(f - lf + (lf < kLevelBelow11) - (lf > kLevelFrom32) - (lf > kLevelFrom53))};
}

inline constexpr bool ByteQuantiseIsExact() {
    for (int32_t v = 0; v <= 255; ++v)
        for (int32_t intensity = 0; intensity <= 1; ++intensity) {
            const int32_t q = ((126 * v + 255) / 510 & ~1) | intensity;
            const ByteQuantized b = QuantizeFlippedByte(static_cast<int8_t>(v - 128), intensity);
            if (((b.flippedEightHalf & 0xFF) ^ 0x80) != 8 * (q >> 1)) return false;
            if (b.error != v - (510 * q + 63) / 126) return false;
        }
    return true;
}
static_assert(ByteQuantiseIsExact());

inline constexpr bool FlippedClampIsExact() {
    for (int32_t g = 0; g <= 255; ++g)
        for (int32_t error = -6; error <= 6; ++error) {
            const int32_t sum = std::clamp(static_cast<int8_t>(g ^ 0x80) + error, -128, 127);
            if ((static_cast<uint8_t>(sum) ^ 0x80) != std::clamp(g + error, 0, 255)) return false;
        }
    return true;
}
static_assert(FlippedClampIsExact());

// The stored word from the three channels' A (blue, green, red) and the
// shared bit, as two bytes: high first in memory,
//   high = 8 h_green | h_red >> 2,  low = (h_red & 3) << 6 | h_blue << 1 | I.
// A is flipped, hence the XORs. 16-bit shifts stand in for byte shifts: the
// masks drop the bits red's shifts bring across from the neighbouring
// byte, and blue's brings none, A's low three bits being clear.
inline constexpr uint8_t kHighFlips = 0x84, kLowFlips = 0x20;
inline constexpr bool ByteWordIsExact() {
    for (int32_t hb = 0; hb < 32; ++hb)
        for (int32_t hg = 0; hg < 32; ++hg)
            for (int32_t hr = 0; hr < 32; ++hr) {
                const int32_t ab = (8 * hb) ^ 0x80, ag = (8 * hg) ^ 0x80, ar = (8 * hr) ^ 0x80;
                const int32_t high = (ag | (ar >> 5 & 7)) ^ kHighFlips;
                const int32_t low = ((ar << 3 & 0xC0) | ab >> 2) ^ kLowFlips;
                if ((high << 8 | low) != PackPixel16(static_cast<unsigned>(hg), static_cast<unsigned>(hr),
                                                     static_cast<unsigned>(hb), 0))
                    return false;
            }
    return true;
}
static_assert(ByteWordIsExact());

// Pixels `x` .. `columns` - 1 of a row through the quantisation tables, for
// what a tier's vector steps leave over.
inline void TemporalPixels(const uint8_t* in, Pixel16* out, int8_t* const errors[3], int32_t x, int32_t columns,
                           const uint16_t* gamma, int32_t useIntensityBit) {
    const QuantizeTable& q = QuantizeTables();
    const uint32_t* qb = q[0] + kQuantizeBias;
    const uint32_t* qg = q[1] + kQuantizeBias;
    const uint32_t* qr = q[2] + kQuantizeBias;
    int8_t* blue = errors[0];
    int8_t* green = errors[1];
    int8_t* red = errors[2];
    for (in += 3 * x; x < columns; ++x, in += 3) {
        // Gamma 0 .. 255 plus a carried error of -6 .. 6 stays inside the
        // tables' -16 .. 271.
        const uint32_t b = qb[gamma[in[0]] + blue[x]];
        const uint32_t g = qg[gamma[in[1]] + green[x]];
        const uint32_t r = qr[gamma[in[2]] + red[x]];
        const uint32_t intensity = QuantizedIntensity(b, g, r, useIntensityBit);
        blue[x] = static_cast<int8_t>(QuantizedError(b, intensity));
        green[x] = static_cast<int8_t>(QuantizedError(g, intensity));
        red[x] = static_cast<int8_t>(QuantizedError(r, intensity));
        PutStored(out + x, QuantizedWord(b, g, r, intensity));
    }
}

// Row y's three error rows.
struct TemporalErrorRows {
    int8_t* channel[3];
    TemporalErrorRows(PictureState& state, int32_t y) {
        for (int c = 0; c < 3; ++c) channel[c] = state.temporalBytes[c] + y * kMaxPictureSide;
    }
};

// Every row of a frame; the walk is already limited to the planes' side.
void TemporalFrameTables(PictureState& state, const PictureFrame& f, const PictureWalk& walk);
#if defined(__SSE2__)
void TemporalFrameSse2(PictureState& state, const PictureFrame& f, const PictureWalk& walk);
#endif
#if defined(KEST_HAS_AVX2_FAMILY)
void TemporalFrameAvx2(PictureState& state, const PictureFrame& f, const PictureWalk& walk);
#endif
#if defined(KEST_HAS_AVX512_FAMILY)
void TemporalFrameAvx512(PictureState& state, const PictureFrame& f, const PictureWalk& walk);
#endif

}  // namespace kest
