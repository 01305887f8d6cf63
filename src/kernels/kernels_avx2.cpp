// The AVX2 family: every x86 build, the 32-bit module's too (with eight
// registers, as its SSE2 family has). Its ordered steps still look the gamma
// table up in pairs (AVX2's byte shuffle reaches 16 entries, not 256); its
// wavefront kernel has a gamma look-up of its own.
#include "kernels/kernel_table.h"
#include "picture/ordered_reduction_steps.h"
#include "picture/planar_wavefront.h"
#include "picture/temporal_error_diffusion_rows.h"
#include "sound/low_pass_lanes.h"

#if defined(KEST_HAS_AVX2_FAMILY)
namespace kest {

void AddAvx2Kernels(KernelTable& table) {
    table.tier = SimdTier::Avx2;
    PictureKernels& picture = table.picture;
    // Steps of 32 pixels, then SSE2's 16 for what is left of a gamma row.
    picture.orderedIdentity[0] = ReduceRowIdentityAvx2;
    picture.orderedIdentity[1] = nullptr;
    picture.orderedGamma[0] = ReduceRowGammaAvx2;
    picture.orderedGamma[1] = ReduceRowGammaSse2;
    picture.orderedReadsGammaPairs = true;
    picture.temporal = TemporalFrameAvx2;
    picture.temporalReadsGammaPairs = true;
    picture.planar = RunWavefrontAvx2;
    picture.planarLanes = kAvx2Lanes;
    picture.planarGammaRow = GammaRowAvx2;
    picture.planarReadsGammaPairs = false;

    table.sound.filterSum = LowPassFilter::SumAvx2;
    table.sound.filterLanes = LowPassFilter::SumLanesAvx2;
    table.sound.filterLaneWidth = 4;
}

}  // namespace kest
#endif
