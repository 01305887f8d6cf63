// Temporal error diffusion, SSE2 tier: 16 pixels a step, in bytes from the
// load to the store as in the AVX2 tier (temporal_error_diffusion_rows.h has
// the arithmetic), the pixels parted into channels by unpacks (under a gamma
// other than the identity the row's bytes are looked up in pairs as they
// are loaded, SSE2 having no byte shuffle). The 32-bit module runs this with
// eight registers, so the constants are few and most are read from memory.

#if defined(__SSE2__)
#include <emmintrin.h>

#include "base/cpu_features.h"
#include "picture/simd_bytes_sse2.h"
#include "picture/temporal_error_diffusion_rows.h"

namespace kest {
namespace {

struct Constants {
    __m128i flip, one, lowBand, highBand, eightHalf, below11, from53, evenFrom11, evenFrom32, evenFrom53, seven, redLow,
        highFlips, lowFlips;
};

Constants MakeConstants() {
    const auto bytes = [](int32_t v) { return _mm_set1_epi8(static_cast<char>(v)); };
    return {bytes(0x80),        bytes(1),           bytes(kBelowLowBand), bytes(kAboveHighBand), bytes(0xF8),
            bytes(kLevelBelow11), bytes(kLevelFrom53), bytes(kEvenFrom11), bytes(kEvenFrom32),   bytes(kEvenFrom53),
            bytes(7),           bytes(0xC0),        bytes(kHighFlips),    bytes(kLowFlips)};
}

// Converts groups of 16 pixels (48 input bytes) and returns the first column it left for the
// per-pixel path: with 37 columns it stops at 32 and returns 32.
template <bool kGamma, bool kIntensity>
int32_t Row(const uint8_t* in, Pixel16* out, int8_t* const errors[3], int32_t columns, const uint16_t* gammaPairs,
            const Constants& k) {
    int32_t x = 0;
    for (; x + 16 <= columns; x += 16, in += 48) {
        const BgrPlanesSse2 planes = kGamma ? DeinterleaveBgr16Sse2(in, gammaPairs) : DeinterleaveBgr16Sse2(in);
        const __m128i channel[3] = {planes.blue, planes.green, planes.red};
        __m128i f[3];
#pragma GCC unroll 3
        // XOR with 0x80 moves bytes from 0..255 to -128..127 for the signed compares; the stored
        // error is added with saturation, so a sum clamps at -128 or 127 instead of wrapping.
        for (int c = 0; c < 3; ++c)
            f[c] = _mm_adds_epi8(_mm_xor_si128(channel[c], k.flip),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(errors[c] + x)));
        __m128i intensity = _mm_setzero_si128(), levelOffset = k.one;
        if constexpr (kIntensity) {
            // Bit 0 is set only where it is set in all three sums; levelOffset is then 5 there and
            // 1 elsewhere.
            intensity = _mm_and_si128(_mm_and_si128(f[0], f[1]), _mm_and_si128(f[2], k.one));
            levelOffset = _mm_or_si128(_mm_slli_epi16(intensity, 2), k.one);
        }
        __m128i a[3];
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) {
            // A true compare is -1, so sums below lowBand rise by one and sums above highBand fall
            // by one before the low three bits are cleared.
            const __m128i sf = _mm_add_epi8(_mm_sub_epi8(f[c], _mm_cmplt_epi8(f[c], k.lowBand)),
                                            _mm_cmpgt_epi8(f[c], k.highBand));
            a[c] = _mm_and_si128(sf, k.eightHalf);
            __m128i error;
            if constexpr (kIntensity) {
                const __m128i lf = _mm_add_epi8(a[c], levelOffset);
                // The residual from the level, plus one where the level is below below11 and minus
                // one for each of 0 and from53 that it exceeds.
                error = _mm_sub_epi8(_mm_sub_epi8(f[c], lf), _mm_cmplt_epi8(lf, k.below11));
                error = _mm_add_epi8(error, _mm_add_epi8(_mm_cmpgt_epi8(lf, _mm_setzero_si128()),
                                                         _mm_cmpgt_epi8(lf, k.from53)));
            } else {
                error = _mm_add_epi8(_mm_sub_epi8(f[c], a[c]), _mm_cmpgt_epi8(a[c], k.evenFrom11));
                error = _mm_add_epi8(error, _mm_add_epi8(_mm_cmpgt_epi8(a[c], k.evenFrom32),
                                                         _mm_cmpgt_epi8(a[c], k.evenFrom53)));
            }
            // The error slots read above are overwritten with the new residuals.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(errors[c] + x), error);
        }
        // Shifts act on 16-bit lanes, so the & 7 drops bits that came from the neighbouring byte;
        // green's five bits sit in bits 3..7 and red's top three in bits 0..2.
        const __m128i high =
            _mm_xor_si128(_mm_or_si128(a[1], _mm_and_si128(_mm_srli_epi16(a[2], 5), k.seven)), k.highFlips);
        // Red's next two bits go to bits 6..7 and blue's to bits 1..5; because a's low bits are
        // clear, the shift carries only zeros across bytes, which leaves bit 0 for intensity.
        __m128i low = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(a[2], 3), k.redLow), _mm_srli_epi16(a[0], 2));
        if constexpr (kIntensity) low = _mm_or_si128(low, intensity);
        low = _mm_xor_si128(low, k.lowFlips);
        // High byte first in memory.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_unpacklo_epi8(high, low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 8), _mm_unpackhi_epi8(high, low));
    }
    return x;
}

template <bool kIntensity>
void Rows(PictureState& state, const PictureWalk& walk, const Constants& k) {
    const uint16_t* gamma = state.gamma.Entries();
    const uint16_t* pairs = state.gammaPairs;
    for (int32_t y = 0; y < walk.rows; ++y) {
        const TemporalErrorRows errors(state, y);
        const uint8_t* in = walk.In(y);
        Pixel16* out = walk.Out(y);
        // Gamma is chosen once per row as a template argument, so the 16-pixel loop has no branch
        // on it.
        const int32_t x = state.gamma.identity ? Row<false, kIntensity>(in, out, errors.channel, walk.columns, pairs, k)
                                               : Row<true, kIntensity>(in, out, errors.channel, walk.columns, pairs, k);
        // Columns from x to the end go through the per-pixel path with the full gamma table.
        TemporalPixels(in, out, errors.channel, x, walk.columns, gamma, kIntensity);
    }
}

}  // namespace

KEST_ALIGN_STACK void TemporalFrameSse2(PictureState& state, const PictureFrame& f, const PictureWalk& walk) {
    const Constants k = MakeConstants();
    if (f.useIntensityBit) Rows<true>(state, walk, k);
    else Rows<false>(state, walk, k);
}

}  // namespace kest
#endif
