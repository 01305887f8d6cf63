/*
 * AVX2 versions of the two filter sums. SumAvx2 computes consecutive outputs sixteen at a time and
 * hands the rest to SumPlain. SumLanesAvx2 sums picked outputs laid in four lanes, four groups at
 * a time and then one by one. Each output gets the plain loop's products and additions in the
 * plain loop's order.
 */
#include "sound/low_pass_filter.h"
#include "sound/low_pass_lanes.h"

// Every x86 build, the 32-bit module's included, whose kernel table takes
// it only where the processor has AVX2.
#if defined(KEST_HAS_AVX2_FAMILY)
#include <immintrin.h>

namespace kest::LowPassFilter {
namespace {

// The target names AVX2 but not FMA, so the compiler cannot fuse the
// multiply into the add.
__attribute__((target("avx2"))) inline __m256d MaskOf(uint8_t bits) {
    // Lane l keeps bit l of `bits` (values 1, 2, 4, 8), and the signed compare with zero turns a
    // set bit into all ones, whose sign bit makes blendv take the next row; bits 0b0101 picks the
    // next row in lanes 0 and 2.
    const __m256i lane = _mm256_and_si256(_mm256_set1_epi64x(bits), _mm256_setr_epi64x(1, 2, 4, 8));
    return _mm256_castsi256_pd(_mm256_cmpgt_epi64(lane, _mm256_setzero_si256()));
}

}  // namespace

// Sixteen outputs, four to a register. The target names AVX2 but not FMA, so
// the compiler cannot fuse the multiply into the add.
KEST_AVX2_ENTRY void SumAvx2(const double* h, const double* x, double* sums, int32_t n) {
    int32_t i = 0;
    // Sixteen outputs per pass; the last n mod 16 (8 of n = 40) go to SumPlain, which adds in the
    // same order.
    for (; i + 16 <= n; i += 16) {
        __m256d a0 = _mm256_setzero_pd(), a1 = _mm256_setzero_pd(), a2 = _mm256_setzero_pd(),
                a3 = _mm256_setzero_pd();
        const double* p = x + i;
        // p moves one value per tap, so lane j of a0 adds x[i + j + k] * h[k] at tap k, the plain
        // loop's term.
        for (int k = 0; k < kTaps; ++k, ++p) {
            const __m256d hk = _mm256_broadcast_sd(h + k);
            a0 = _mm256_add_pd(a0, _mm256_mul_pd(_mm256_loadu_pd(p), hk));
            a1 = _mm256_add_pd(a1, _mm256_mul_pd(_mm256_loadu_pd(p + 4), hk));
            a2 = _mm256_add_pd(a2, _mm256_mul_pd(_mm256_loadu_pd(p + 8), hk));
            a3 = _mm256_add_pd(a3, _mm256_mul_pd(_mm256_loadu_pd(p + 12), hk));
        }
        _mm256_storeu_pd(sums + i, a0);
        _mm256_storeu_pd(sums + i + 4, a1);
        _mm256_storeu_pd(sums + i + 8, a2);
        _mm256_storeu_pd(sums + i + 12, a3);
    }
    SumPlain(h, x + i, sums + i, n - i);
}

KEST_AVX2_ENTRY void SumLanesAvx2(const double* h, const double* rows, const int32_t* base, const uint8_t* masks,
                                  int32_t groups, double* sums) {
    int32_t g = 0;
    for (; g + 4 <= groups; g += 4) {
        // Row r starts at rows + 4r, so base is scaled by the lane count.
        const double* p0 = rows + 4 * base[g];
        const double* p1 = rows + 4 * base[g + 1];
        const double* p2 = rows + 4 * base[g + 2];
        const double* p3 = rows + 4 * base[g + 3];
        const __m256d m0 = MaskOf(masks[g]), m1 = MaskOf(masks[g + 1]), m2 = MaskOf(masks[g + 2]),
                      m3 = MaskOf(masks[g + 3]);
        // c holds row base + k and n holds row base + k + 1, so the blend gives lane l row base +
        // k + e_l; the last tap loads row base + 301, so the rows must reach that far.
        __m256d c0 = _mm256_loadu_pd(p0), c1 = _mm256_loadu_pd(p1), c2 = _mm256_loadu_pd(p2),
                c3 = _mm256_loadu_pd(p3);
        __m256d a0 = _mm256_setzero_pd(), a1 = _mm256_setzero_pd(), a2 = _mm256_setzero_pd(),
                a3 = _mm256_setzero_pd();
        for (int k = 0; k < kTaps; ++k) {
            const __m256d hk = _mm256_broadcast_sd(h + k);
            const int next = 4 * (k + 1);
            const __m256d n0 = _mm256_loadu_pd(p0 + next), n1 = _mm256_loadu_pd(p1 + next),
                          n2 = _mm256_loadu_pd(p2 + next), n3 = _mm256_loadu_pd(p3 + next);
            a0 = _mm256_add_pd(a0, _mm256_mul_pd(_mm256_blendv_pd(c0, n0, m0), hk));
            a1 = _mm256_add_pd(a1, _mm256_mul_pd(_mm256_blendv_pd(c1, n1, m1), hk));
            a2 = _mm256_add_pd(a2, _mm256_mul_pd(_mm256_blendv_pd(c2, n2, m2), hk));
            a3 = _mm256_add_pd(a3, _mm256_mul_pd(_mm256_blendv_pd(c3, n3, m3), hk));
            // The next row becomes the current one, so each row is loaded once per group.
            c0 = n0, c1 = n1, c2 = n2, c3 = n3;
        }
        // Group g's sums land at 4g .. 4g + 3, lane l at 4g + l.
        _mm256_storeu_pd(sums + 4 * g, a0);
        _mm256_storeu_pd(sums + 4 * g + 4, a1);
        _mm256_storeu_pd(sums + 4 * g + 8, a2);
        _mm256_storeu_pd(sums + 4 * g + 12, a3);
    }
    // The groups mod 4 left over, with the same arithmetic one group at a time.
    for (; g < groups; ++g) {
        const double* p = rows + 4 * base[g];
        const __m256d m = MaskOf(masks[g]);
        __m256d c = _mm256_loadu_pd(p), a = _mm256_setzero_pd();
        for (int k = 0; k < kTaps; ++k) {
            const __m256d n = _mm256_loadu_pd(p + 4 * (k + 1));
            a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_blendv_pd(c, n, m), _mm256_broadcast_sd(h + k)));
            c = n;
        }
        _mm256_storeu_pd(sums + 4 * g, a);
    }
}

}  // namespace kest::LowPassFilter
#endif
