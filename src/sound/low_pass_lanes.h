// The summing kernels of the low-pass filter, one file per instruction set;
// the kernel table names them. Internal to the filter.
//
// The picked outputs are laid in L lanes: the inputs a lane needs are
// converted to double once and stored lane by lane, row m holding L values
// (`rows[m * L + l]`). A group is L outputs summed side by side: lane l starts
// at row base + e_l, where e_l (0 or 1) is bit l of the group's mask, so a tap
// needs two neighbouring rows, blended by the mask, and no gather. Each lane
// is still summed alone in increasing tap order with no fused multiply-add.
#pragma once

#include <cstdint>

#include "base/cpu_features.h"

namespace kest::LowPassFilter {

// Consecutive outputs (FilterSumKernel).
void SumPlain(const double* h, const double* x, double* sums, int32_t n);
#if defined(__SSE2__)
void SumSse2(const double* h, const double* x, double* sums, int32_t n);
#endif
#if defined(KEST_HAS_AVX2_FAMILY)
void SumAvx2(const double* h, const double* x, double* sums, int32_t n);
#endif

// Picked outputs in lanes (FilterLaneKernel).
#if defined(__SSE2__)
void SumLanesSse2(const double* h, const double* rows, const int32_t* base, const uint8_t* masks, int32_t groups,
                  double* sums);  // L = 2
#endif
#if defined(KEST_HAS_AVX2_FAMILY)
void SumLanesAvx2(const double* h, const double* rows, const int32_t* base, const uint8_t* masks, int32_t groups,
                  double* sums);  // L = 4
#endif
#if defined(KEST_HAS_AVX512_FAMILY)
void SumLanesAvx512(const double* h, const double* rows, const int32_t* base, const uint8_t* masks, int32_t groups,
                    double* sums);  // L = 8
#endif

}  // namespace kest::LowPassFilter
