#include "sound/low_pass_filter.h"

#include <algorithm>
#include <cstddef>

#include "base/correctly_rounded.h"
#include "base/cpu_features.h"
#include "sound/low_pass_lanes.h"
#include "sound/sound_kernels.h"

namespace kest::LowPassFilter {
namespace {

constexpr double kPi = 3.141592653589793;

// Outputs are made a block at a time from the block's inputs converted to
// double once. A block's inputs are all read before any of its outputs is
// written, and outputs land below the next block's first input, so running
// in place stays safe.
constexpr int32_t kBlock = 512;

}  // namespace

void SumPlain(const double* h, const double* x, double* sums, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int k = 0; k < kTaps; ++k) sum = sum + x[i + k] * h[k];
        sums[i] = sum;
    }
}

namespace {

// Runs `channels` interleaved channels (1 or 2), each through the kernel.
int32_t Run(FilterSumKernel sum, const double* h, const int16_t* input, int16_t* output, int32_t count,
            int channels) {
    double sums[kBlock];
    for (int32_t start = 0; start < count; start += kBlock) {
        const int32_t n = count - start < kBlock ? count - start : kBlock;
        // Both channels' inputs are read before either's outputs are written.
        double xs[2][kBlock + kTaps - 1];
        for (int c = 0; c < channels; ++c) {
            const int16_t* in = input + static_cast<std::ptrdiff_t>(start) * channels + c;
            for (int32_t j = 0; j < n + kTaps - 1; ++j) xs[c][j] = in[static_cast<std::ptrdiff_t>(j) * channels];
        }
        for (int c = 0; c < channels; ++c) {
            sum(h, xs[c], sums, n);
            int16_t* out = output + static_cast<std::ptrdiff_t>(start) * channels + c;
            for (int32_t j = 0; j < n; ++j) out[static_cast<std::ptrdiff_t>(j) * channels] = ToSample(sums[j]);
        }
    }
    return count;
}

// Picked outputs first .. end - 1, one at a time.
void PickedPlain(const double* h, const int16_t* input, int channels, const int32_t* at, int32_t first, int32_t end,
                 int16_t* output) {
    for (int32_t i = first; i < end; ++i)
        for (int c = 0; c < channels; ++c) {
            const int16_t* x = input + static_cast<std::ptrdiff_t>(at[i]) * channels + c;
            double sum = 0.0;
            for (int k = 0; k < kTaps; ++k) sum = sum + static_cast<double>(x[k * channels]) * h[k];
            output[static_cast<std::ptrdiff_t>(i) * channels + c] = ToSample(sum);
        }
}

// A block's lane rows and sums live on the stack; a block holds up to
// kMaxGroups outputs a lane, fewer when the rows they reach would not fit.
constexpr int32_t kRowDoubles = 4096;
constexpr int32_t kMaxGroups = 128;

}  // namespace

// Outputs are taken a block at a time: lane l of a block computes its l-th
// run of `per` consecutive outputs. Between a lane and lane 0 the start
// moves by its least distance D_l plus 0 or 1 (the resampler's steps differ
// by at most one), so lane l's rows are the inputs from D_l on and the
// group's mask says which lanes start a row later. A group that would need
// more (the resampler never makes one) is summed plainly.
KEST_ALIGN_STACK void FilterPickedOn(const SoundKernels& kernels, const double* h, const int16_t* input,
                                     int channels, const int32_t* at, int32_t count, int16_t* output) {
    if (count <= 0) return;
    const int width = kernels.filterLanes ? kernels.filterLaneWidth : 1;
    const int64_t last = static_cast<int64_t>(at[count - 1]) + kTaps - 1;  // the last sample frame there is
    const int32_t maxRows = kRowDoubles / width;
    alignas(64) double rows[kRowDoubles];
    alignas(64) double sums[kMaxGroups * 8];
    int32_t base[kMaxGroups];
    uint8_t masks[kMaxGroups];
    int32_t which[kMaxGroups];
    int32_t distance[8];
    int32_t start = 0;
    while (width > 1 && count - start >= width) {
        int32_t per = std::min((count - start) / width, kMaxGroups);
        const int32_t origin = at[start];
        while (per > 0 && at[start + per - 1] - origin + kTaps + 1 > maxRows) --per;
        if (per == 0) break;
        const int32_t rowCount = at[start + per - 1] - origin + kTaps + 1;

        for (int l = 0; l < width; ++l) {
            int32_t d = at[start + l * per] - at[start];
            for (int32_t j = 1; j < per; ++j) d = std::min(d, at[start + l * per + j] - at[start + j]);
            distance[l] = d;
        }
        int32_t groups = 0;
        for (int32_t j = 0; j < per; ++j) {
            unsigned bits = 0;
            bool fits = true;
            for (int l = 0; l < width; ++l) {
                const int32_t e = at[start + l * per + j] - at[start + j] - distance[l];
                fits = fits && e <= 1;
                bits |= static_cast<unsigned>(e & 1) << l;
            }
            if (fits) {
                base[groups] = at[start + j] - origin;
                masks[groups] = static_cast<uint8_t>(bits);
                which[groups++] = j;
            } else {
                for (int l = 0; l < width; ++l) {
                    const int32_t i = start + l * per + j;
                    PickedPlain(h, input, channels, at, i, i + 1, output);
                }
            }
        }
        for (int c = 0; c < channels; ++c) {
            for (int l = 0; l < width; ++l) {
                const int64_t from = static_cast<int64_t>(origin) + distance[l];
                const int64_t readable = std::clamp<int64_t>(last + 1 - from, 0, rowCount);
                const int16_t* x = input + from * channels + c;
                double* lane = rows + l;
                int64_t m = 0;
                for (; m < readable; ++m) lane[m * width] = static_cast<double>(x[m * channels]);
                for (; m < rowCount; ++m) lane[m * width] = 0.0;  // past the input: never summed
            }
            kernels.filterLanes(h, rows, base, masks, groups, sums);
            for (int32_t g = 0; g < groups; ++g)
                for (int l = 0; l < width; ++l) {
                    const std::ptrdiff_t i = start + l * per + which[g];
                    output[i * channels + c] = ToSample(sums[g * width + l]);
                }
        }
        start += width * per;
    }
    PickedPlain(h, input, channels, at, start, count, output);
}

Taps DesignLowPass(int32_t cutoff, int32_t rate) {
    Taps taps;
    double* coefficients = taps.h;
    const double a = cutoff;
    const double halfRate = static_cast<double>(rate) / 2.0;
    const double w = (kPi / halfRate) * a;  // cutoff in radians per sample
    for (int i = 1; i <= kCentre; ++i) {
        const double di = i;
        const double sinc = CorrectlyRoundedSin(di * w) * (1.0 / (di * kPi));
        const double window = CorrectlyRoundedCos(di * kPi / 150.0) * 0.46 + 0.54;
        coefficients[kCentre + i] = coefficients[kCentre - i] = sinc * window;
    }
    // Evaluated in this order; the result is 2a/b up to the last bits.
    const double inner = 1.0 - a / halfRate;
    coefficients[kCentre] = 1.0 - inner;
    return taps;
}

int32_t FilterMonoOn(const SoundKernels& kernels, const double* h, const int16_t* input, int16_t* output,
                     int32_t count) {
    return Run(kernels.filterSum, h, input, output, count, 1);
}

int32_t FilterStereoOn(const SoundKernels& kernels, const double* h, const int16_t* input, int16_t* output,
                       int32_t count) {
    return Run(kernels.filterSum, h, input, output, count, 2);
}

}  // namespace kest::LowPassFilter
