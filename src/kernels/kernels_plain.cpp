// The plain family: no vector code. Every entry is set here, so a wider
// family only replaces what it does faster.
#include "kernels/kernel_table.h"
#include "picture/temporal_error_diffusion_rows.h"
#include "sound/low_pass_lanes.h"

namespace kest {

void AddPlainKernels(KernelTable& table) {
    table.tier = SimdTier::Plain;
    PictureKernels& picture = table.picture;
    picture = {};  // no whole-row steps: the look-up tables take every pixel
    picture.temporal = TemporalFrameTables;
    picture.planar = nullptr;  // the two-row walk
    picture.planarLanes = 1;

    table.sound.filterSum = LowPassFilter::SumPlain;
    table.sound.filterLanes = nullptr;  // one picked output at a time
    table.sound.filterLaneWidth = 1;
}

}  // namespace kest
