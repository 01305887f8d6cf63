// The sound kernels one run uses, chosen once when the run starts (see
// kernels/kernel_table.h). Every kernel sums each output alone, in
// increasing tap order, with no fused multiply-add, so that every choice
// writes the same samples.
#pragma once

#include <cstdint>

namespace kest {

// sums[i] = x[i] * h[0] + ... + x[i + 300] * h[300], added in that order, for
// i = 0 .. n - 1; x holds n + 300 values.
using FilterSumKernel = void (*)(const double* h, const double* x, double* sums, int32_t n);

// The picked outputs laid in L lanes (see low_pass_lanes.h):
// sums[g * L + l] = sum over k of rows[(base[g] + k + e_l) * L + l] * h[k],
// for g = 0 .. groups - 1, e_l bit l of masks[g].
using FilterLaneKernel = void (*)(const double* h, const double* rows, const int32_t* base, const uint8_t* masks,
                                  int32_t groups, double* sums);

struct SoundKernels {
    FilterSumKernel filterSum;      // consecutive outputs
    FilterLaneKernel filterLanes;   // the outputs a resampler picks; null: one at a time
    int32_t filterLaneWidth;        // L of filterLanes
};

}  // namespace kest
