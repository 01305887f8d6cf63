// The SSE2 family: every x86 build has it (the 32-bit module is built for
// SSE2). SSE2 has no byte shuffle, so its picture steps look the gamma
// table up two bytes at a time in the pair table.
#include "kernels/kernel_table.h"
#include "picture/ordered_reduction_steps.h"
#include "picture/planar_wavefront.h"
#include "picture/temporal_error_diffusion_rows.h"
#include "sound/low_pass_lanes.h"

#if defined(__SSE2__)
namespace kest {

void AddSse2Kernels(KernelTable& table) {
    table.tier = SimdTier::Sse2;
    PictureKernels& picture = table.picture;
    picture.orderedIdentity[0] = ReduceRowIdentitySse2;
    picture.orderedIdentity[1] = nullptr;
    picture.orderedGamma[0] = ReduceRowGammaSse2;
    picture.orderedGamma[1] = nullptr;
    picture.orderedReadsGammaPairs = true;
    picture.temporal = TemporalFrameSse2;
    picture.temporalReadsGammaPairs = true;
    picture.planar = RunWavefrontSse2;
    picture.planarLanes = kSse2Lanes;
    picture.planarGammaRow = nullptr;
    picture.planarReadsGammaPairs = true;

    table.sound.filterSum = LowPassFilter::SumSse2;
    table.sound.filterLanes = LowPassFilter::SumLanesSse2;
    table.sound.filterLaneWidth = 2;
}

}  // namespace kest
#endif
