// The fast planar form with SSE2: eight rows at once. This is what the
// 32-bit module runs, with only eight xmm registers.

#include "picture/planar_wavefront.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#define KEST_WAVEFRONT_TARGET
#include "picture/planar_wavefront_kernel.h"

namespace kest {
namespace {

// The operations RunWavefront is instantiated with: each wraps one SSE2 intrinsic on eight signed
// 16-bit lanes, or a short sequence where SSE2 has no single instruction.
struct Sse2 {
    using R = __m128i;
    static constexpr int32_t kLanes = kSse2Lanes;

    static R Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const R*>(p)); }
    // _mm_load_si128 faults unless p is 16-byte aligned, so this and StoreAligned serve only
    // buffers whose alignment the caller keeps.
    static R LoadAligned(const int16_t* p) { return _mm_load_si128(reinterpret_cast<const R*>(p)); }
    static void StoreAligned(int16_t* p, R v) { _mm_store_si128(reinterpret_cast<R*>(p), v); }
    static R Set(int16_t v) { return _mm_set1_epi16(v); }
    static R Add(R a, R b) { return _mm_add_epi16(a, b); }
    static R Sub(R a, R b) { return _mm_sub_epi16(a, b); }
    static R MulLo(R a, R b) { return _mm_mullo_epi16(a, b); }
    // MulLo keeps the low 16 bits of each signed 32-bit product and MulHi the high 16; for 300 *
    // 300 = 90000 = 0x15F90 they give 0x5F90 and 1.
    static R MulHi(R a, R b) { return _mm_mulhi_epi16(a, b); }
    // SSE2 has these only for signed 16-bit lanes, so Max and Min compare as signed.
    static R Max(R a, R b) { return _mm_max_epi16(a, b); }
    static R Min(R a, R b) { return _mm_min_epi16(a, b); }
    static R And(R a, R b) { return _mm_and_si128(a, b); }
    static R Or(R a, R b) { return _mm_or_si128(a, b); }
    // a + k where a < limit.
    static R AddWhereLess(R a, R limit, R k) { return _mm_add_epi16(a, _mm_and_si128(_mm_cmpgt_epi16(limit, a), k)); }
    // b where the mask is set, a elsewhere.
    static R Blend(R mask, R a, R b) { return _mm_or_si128(_mm_and_si128(mask, b), _mm_andnot_si128(mask, a)); }
    template <int n>
    static R ShiftLeft(R a) { return _mm_slli_epi16(a, n); }
    // ShiftRight fills with zeros while ShiftRightArithmetic copies the sign: 0xFFF8 (-8) shifted
    // by 1 gives 0x7FFC and 0xFFFC (-4) respectively.
    template <int n>
    static R ShiftRight(R a) { return _mm_srli_epi16(a, n); }
    template <int n>
    static R ShiftRightArithmetic(R a) { return _mm_srai_epi16(a, n); }
    // movemask gathers the top bit of every byte, so this is true when any byte has its top bit
    // set, as every byte of a true lane from a compare does.
    static bool Any(R a) { return _mm_movemask_epi8(a) != 0; }
    // Within each 16-bit lane the shifts clear the vacated half, so the OR swaps the bytes: 0x1234
    // becomes 0x3412.
    static R SwapBytes(R a) { return _mm_or_si128(_mm_slli_epi16(a, 8), _mm_srli_epi16(a, 8)); }

    // 48 bytes of each of the eight lanes (16 steps of blue, green, red) into
    // 48 vectors of one byte position each, widened to 16 bits.
    static void TransposeIn(uint8_t* const* lanes, int32_t offset, R* out) {
        // Unpacking against zero zero-extends each byte to 16 bits.
        const R z = _mm_setzero_si128();
#pragma GCC unroll 16
        // Pass k takes bytes 16k .. 16k + 15 of every lane and fills out[16k] .. out[16k + 15].
        for (int k = 0; k < 3; ++k) {
            R a[8];
#pragma GCC unroll 16
            for (int j = 0; j < 8; ++j) a[j] = _mm_loadu_si128(reinterpret_cast<const R*>(lanes[j] + offset + 16 * k));
            R b[8], c[8];
#pragma GCC unroll 16
            for (int j = 0; j < 4; ++j) {
                // b[2j] pairs the bytes of lanes 2j and 2j + 1 for columns 0-7, b[2j + 1] for
                // columns 8-15.
                b[2 * j] = _mm_unpacklo_epi8(a[2 * j], a[2 * j + 1]);
                b[2 * j + 1] = _mm_unpackhi_epi8(a[2 * j], a[2 * j + 1]);
            }
#pragma GCC unroll 16
            for (int h = 0; h < 2; ++h) {
                // Rows 4h .. 4h + 3: columns 0-3, 4-7, 8-11, 12-15 in 32-bit groups.
                c[4 * h + 0] = _mm_unpacklo_epi16(b[4 * h], b[4 * h + 2]);
                c[4 * h + 1] = _mm_unpackhi_epi16(b[4 * h], b[4 * h + 2]);
                c[4 * h + 2] = _mm_unpacklo_epi16(b[4 * h + 1], b[4 * h + 3]);
                c[4 * h + 3] = _mm_unpackhi_epi16(b[4 * h + 1], b[4 * h + 3]);
            }
#pragma GCC unroll 16
            for (int q = 0; q < 4; ++q) {
                // Columns 4q .. 4q + 3, two to a vector.
                const R lo = _mm_unpacklo_epi32(c[q], c[4 + q]);
                // lo holds columns 4q and 4q + 1 with eight lane bytes each, lanes 0-3 from c[q]
                // and 4-7 from c[4 + q]; hi holds columns 4q + 2 and 4q + 3.
                const R hi = _mm_unpackhi_epi32(c[q], c[4 + q]);
                // Widening puts lane j's byte in word j, so out[i] is byte i of all eight lanes;
                // out[17], for example, is byte 17 (k = 1, q = 0).
                out[16 * k + 4 * q + 0] = _mm_unpacklo_epi8(lo, z);
                out[16 * k + 4 * q + 1] = _mm_unpackhi_epi8(lo, z);
                out[16 * k + 4 * q + 2] = _mm_unpacklo_epi8(hi, z);
                out[16 * k + 4 * q + 3] = _mm_unpackhi_epi8(hi, z);
            }
        }
    }

    // 16 step vectors of eight words back into the lanes, 16 words each.
    static void TransposeOut(const R* in, uint8_t* const* lanes, int32_t offset) {
#pragma GCC unroll 16
        for (int h = 0; h < 2; ++h) {
            // Steps 8h .. 8h + 7, one word per lane, become bytes offset + 16h .. + 15 of each
            // lane: an 8 by 8 word transpose, done twice.
            const R* v = in + 8 * h;
            R p[8], q[8];
#pragma GCC unroll 16
            for (int j = 0; j < 4; ++j) {
                // p[2j] interleaves steps 2j and 2j + 1 for lanes 0-3, p[2j + 1] for lanes 4-7.
                p[2 * j] = _mm_unpacklo_epi16(v[2 * j], v[2 * j + 1]);
                p[2 * j + 1] = _mm_unpackhi_epi16(v[2 * j], v[2 * j + 1]);
            }
#pragma GCC unroll 16
            for (int g = 0; g < 2; ++g) {
                // q[j] ends up holding lanes 2j and 2j + 1 for steps 0-3 (g = 0), and q[4 + j] the
                // same lanes for steps 4-7.
                q[4 * g + 0] = _mm_unpacklo_epi32(p[4 * g], p[4 * g + 2]);
                q[4 * g + 1] = _mm_unpackhi_epi32(p[4 * g], p[4 * g + 2]);
                q[4 * g + 2] = _mm_unpacklo_epi32(p[4 * g + 1], p[4 * g + 3]);
                q[4 * g + 3] = _mm_unpackhi_epi32(p[4 * g + 1], p[4 * g + 3]);
            }
#pragma GCC unroll 16
            for (int j = 0; j < 4; ++j) {
                // The low 64 bits of each give lane 2j's eight steps and the high give lane 2j +
                // 1's.
                _mm_storeu_si128(reinterpret_cast<R*>(lanes[2 * j] + offset + 16 * h), _mm_unpacklo_epi64(q[j], q[4 + j]));
                _mm_storeu_si128(reinterpret_cast<R*>(lanes[2 * j + 1] + offset + 16 * h),
                                 _mm_unpackhi_epi64(q[j], q[4 + j]));
            }
        }
    }
};

}  // namespace

// The SSE2 entry, built only where __SSE2__ is defined: the shared kernel instantiated with Sse2.
KEST_ALIGN_STACK void RunWavefrontSse2(const WavefrontJob& job) { RunWavefront<Sse2>(job); }

}  // namespace kest

#endif
