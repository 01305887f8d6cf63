// Temporal error diffusion, AVX2 tier: 32 pixels a step, in bytes from the
// load to the store (temporal_error_diffusion_rows.h has the arithmetic):
// no widening to 16-bit lanes, no packing back, no multiplies. Under a gamma
// other than the identity the row's bytes are looked up in pairs as they
// are loaded.

#include "base/cpu_features.h"

#if defined(KEST_HAS_AVX2_FAMILY)
#include <immintrin.h>

#include "picture/simd_bytes_avx2.h"
#include "picture/temporal_error_diffusion_rows.h"

namespace kest {
namespace {

// Every broadcast value a 32-pixel step uses, built once per frame and passed by reference to each
// row.
struct Constants {
    BgrShufflesAvx2 bgr;
    // lowBand and highBand bound f for Sf, below11 and from53 bound Lf with the shared bit, the
    // evenFrom values bound A without it; eightHalf takes A from Sf, and seven and redLow drop the
    // bits red's 16-bit shifts carry across bytes.
    __m256i flip, one, evenFrom32, lowBand, highBand, eightHalf, below11, from53, evenFrom11, evenFrom53, seven, redLow,
        highFlips, lowFlips;
};

__attribute__((target("avx2"))) Constants MakeConstants() {
    Constants k;
    k.bgr = MakeBgrShufflesAvx2();
    // XOR with 0x80 makes byte g read as the signed g - 128, so the saturating signed add of the
    // error is the clamp.
    k.flip = _mm256_set1_epi8(static_cast<char>(0x80));
    k.one = _mm256_set1_epi8(1);
    k.lowBand = _mm256_set1_epi8(kBelowLowBand);
    k.highBand = _mm256_set1_epi8(kAboveHighBand);
    k.eightHalf = _mm256_set1_epi8(static_cast<char>(0xF8));
    k.below11 = _mm256_set1_epi8(kLevelBelow11);
    k.from53 = _mm256_set1_epi8(kLevelFrom53);
    k.evenFrom11 = _mm256_set1_epi8(kEvenFrom11);
    k.evenFrom53 = _mm256_set1_epi8(kEvenFrom53);
    k.evenFrom32 = _mm256_set1_epi8(kEvenFrom32);
    k.seven = _mm256_set1_epi8(7);
    k.redLow = _mm256_set1_epi8(static_cast<char>(0xC0));
    k.highFlips = _mm256_set1_epi8(static_cast<char>(kHighFlips));
    k.lowFlips = _mm256_set1_epi8(kLowFlips);
    return k;
}

// Returns the first column left undone, a multiple of 32: for 100 columns the steps run at 0, 32
// and 64 and it returns 96.
template <bool kGamma, bool kIntensity>
__attribute__((target("avx2"))) int32_t Row(const uint8_t* in, Pixel16* out, int8_t* const errors[3],
                                             int32_t columns, const Constants& k, const uint16_t* gammaPairs) {
    const __m256i zero = _mm256_setzero_si256();
    int32_t x = 0;
    // Each step consumes 96 source bytes, three per pixel.
    for (; x + 32 <= columns; x += 32, in += 96) {
        // With gamma the bytes go through the pairs table before the flip, so the flip always
        // applies to the corrected byte.
        BgrBlocksAvx2 blocks = kGamma ? LoadBgr32Avx2(in, gammaPairs) : LoadBgr32Avx2(in);
        blocks = {_mm256_xor_si256(blocks.a, k.flip), _mm256_xor_si256(blocks.b, k.flip),
                  _mm256_xor_si256(blocks.d, k.flip)};
        // Pixels 0-15 in the low half, 16-31 in the high one, as the errors.
        __m256i f[3];
#pragma GCC unroll 3
        // The channel bytes and a 32-byte load of the errors share a pixel order, so each error
        // meets its own pixel; the saturating add clamps.
        for (int c = 0; c < 3; ++c)
            f[c] = _mm256_adds_epi8(BgrChannelAvx2(k.bgr, blocks, c),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(errors[c] + x)));
        __m256i intensity = zero, levelOffset = k.one;
        if constexpr (kIntensity) {
            // The flip leaves bit 0 alone, so this is 1 in bytes where all three clamped values
            // are odd.
            intensity = _mm256_and_si256(_mm256_and_si256(f[0], f[1]), _mm256_and_si256(f[2], k.one));
            // Each byte holds 0 or 1, so the 16-bit shift carries nothing across bytes: the offset
            // is 1 or 5.
            levelOffset = _mm256_or_si256(_mm256_slli_epi16(intensity, 2), k.one);
        }
        __m256i a[3];
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) {
            // A compare yields -1 where true: subtracting it adds 1 where v < 80, adding it
            // subtracts 1 where v >= 176.
            const __m256i sf = _mm256_add_epi8(_mm256_sub_epi8(f[c], _mm256_cmpgt_epi8(k.lowBand, f[c])),
                                               _mm256_cmpgt_epi8(f[c], k.highBand));
            a[c] = _mm256_and_si256(sf, k.eightHalf);
            __m256i error;
            if constexpr (kIntensity) {
                const __m256i lf = _mm256_add_epi8(a[c], levelOffset);
                error = _mm256_sub_epi8(_mm256_sub_epi8(f[c], lf), _mm256_cmpgt_epi8(k.below11, lf));
                // kLevelFrom32 is 0, so the zero register serves as that bound; adding each mask
                // subtracts 1.
                error = _mm256_add_epi8(error,
                                        _mm256_add_epi8(_mm256_cmpgt_epi8(lf, zero), _mm256_cmpgt_epi8(lf, k.from53)));
            } else {
                // Without the bit Lf is A + 1: the same bounds, one lower, on A.
                error = _mm256_add_epi8(_mm256_sub_epi8(f[c], a[c]), _mm256_cmpgt_epi8(a[c], k.evenFrom11));
                error = _mm256_add_epi8(error, _mm256_add_epi8(_mm256_cmpgt_epi8(a[c], k.evenFrom32),
                                                               _mm256_cmpgt_epi8(a[c], k.evenFrom53)));
            }
            // Each error replaces the one just read, ready for the same pixel in the next frame.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(errors[c] + x), error);
        }
        // A's low three bits are clear, so blue's shift brings nothing across
        // from the next byte; red's do, and the masks drop it.
        const __m256i high = _mm256_xor_si256(
            _mm256_or_si256(a[1], _mm256_and_si256(_mm256_srli_epi16(a[2], 5), k.seven)), k.highFlips);
        // A >> 2 puts blue's h in bits 1-5, leaving bit 0 for the intensity; red's A << 3 moves
        // the low two bits of its h to bits 6-7.
        __m256i low =
            _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(a[2], 3), k.redLow), _mm256_srli_epi16(a[0], 2));
        if constexpr (kIntensity) low = _mm256_or_si256(low, intensity);
        // A's flipped top bit reaches bit 5 after blue's shift, hence 0x20; in high, 0x84 is
        // green's bit 7 and red's bit 7 moved to bit 2.
        low = _mm256_xor_si256(low, k.lowFlips);
        // Words 0-7 | 16-23 and 8-15 | 24-31, high byte first in memory.
        const __m256i first = _mm256_unpacklo_epi8(high, low);
        const __m256i second = _mm256_unpackhi_epi8(high, low);
        auto* to = reinterpret_cast<__m128i*>(out + x);
        // Both low halves come first (pixels 0-15), then both high halves (16-31), restoring pixel
        // order in memory.
        _mm_storeu_si128(to, _mm256_castsi256_si128(first));
        _mm_storeu_si128(to + 1, _mm256_castsi256_si128(second));
        _mm_storeu_si128(to + 2, _mm256_extracti128_si256(first, 1));
        _mm_storeu_si128(to + 3, _mm256_extracti128_si256(second, 1));
    }
    return x;
}

// gamma feeds the remainder through TemporalPixels, while the vector steps read the pairs table.
template <bool kIntensity>
__attribute__((target("avx2"))) void Rows(PictureState& state, const PictureWalk& walk, const Constants& k) {
    const uint16_t* gamma = state.gamma.Entries();
    for (int32_t y = 0; y < walk.rows; ++y) {
        const TemporalErrorRows errors(state, y);
        const uint8_t* in = walk.In(y);
        Pixel16* out = walk.Out(y);
        // The identity case takes Row<false>, which never reads gammaPairs, since StartRunGamma
        // builds the pairs only for a gamma other than the identity.
        const int32_t x =
            state.gamma.identity ? Row<false, kIntensity>(in, out, errors.channel, walk.columns, k, state.gammaPairs)
                                 : Row<true, kIntensity>(in, out, errors.channel, walk.columns, k, state.gammaPairs);
        // The tables finish columns x onward with the same error rows, so every pixel gets the
        // plain form's result.
        TemporalPixels(in, out, errors.channel, x, walk.columns, gamma, kIntensity);
    }
}

}  // namespace

// Branching once on the shared bit keeps that test out of the per-step loop.
KEST_AVX2_ENTRY void TemporalFrameAvx2(PictureState& state, const PictureFrame& f, const PictureWalk& walk) {
    const Constants k = MakeConstants();
    if (f.useIntensityBit) Rows<true>(state, walk, k);
    else Rows<false>(state, walk, k);
}

}  // namespace kest
#endif
