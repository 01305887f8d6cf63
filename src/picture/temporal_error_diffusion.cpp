// Temporal error diffusion, fast form: no error moves along a row, so the
// run's kernel takes whole rows through its vector steps, and the
// quantisation tables finish what is left of a row (the plain kernel is
// the tables alone). Word for word the same as the plain form.

#include <algorithm>
#include <iterator>

#include "picture/gamma_table.h"
#include "picture/picture_converter.h"
#include "picture/temporal_error_diffusion_rows.h"

namespace kest {

void StartRunGamma(PictureState& state, double gamma, bool kernelReadsPairs) {
    BuildGammaTable(state.gamma, gamma);
    if (kernelReadsPairs && !state.gamma.identity) BuildGammaPairs(state.gammaPairs, state.gamma);
}

void StartTemporalRun(PictureState& state, const PictureFrame& f) {
    for (auto& plane : state.temporal) std::fill(std::begin(plane), std::end(plane), int16_t{0});
    for (auto& plane : state.temporalBytes) std::fill(std::begin(plane), std::end(plane), int8_t{0});
    StartRunGamma(state, f.gamma, state.kernels.temporalReadsGammaPairs);
}

void TemporalFrameTables(PictureState& state, const PictureFrame& f, const PictureWalk& walk) {
    for (int32_t y = 0; y < walk.rows; ++y)
        TemporalPixels(walk.In(y), walk.Out(y), TemporalErrorRows(state, y).channel, 0, walk.columns,
                       state.gamma.Entries(), f.useIntensityBit);
}

void ConvertTemporalErrorDiffusion(PictureState& state, const PictureFrame& f) {
    if (f.frameIndex == 0) StartTemporalRun(state, f);
    state.kernels.temporal(state, f, PictureWalk(f, kMaxPictureSide));
}

}  // namespace kest
