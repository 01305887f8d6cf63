// The AVX-512 family (F, BW and VBMI), x86-64 only: its byte permutes look
// the whole gamma table up in registers, so none of its kernels reads the
// pair table.
#include "kernels/kernel_table.h"
#include "picture/ordered_reduction_steps.h"
#include "picture/planar_wavefront.h"
#include "picture/temporal_error_diffusion_rows.h"
#include "sound/low_pass_lanes.h"

#if defined(KEST_HAS_AVX512_FAMILY)
namespace kest {

void AddAvx512Kernels(KernelTable& table) {
    table.tier = SimdTier::Avx512;
    PictureKernels& picture = table.picture;
    // Steps of 64 pixels, then of 32 for what is left.
    picture.orderedIdentity[0] = ReduceRowIdentityAvx512;
    picture.orderedIdentity[1] = ReduceRowIdentityAvx2;
    picture.orderedGamma[0] = ReduceRowGamma64Avx512;
    picture.orderedGamma[1] = ReduceRowGammaAvx512;
    picture.orderedReadsGammaPairs = false;
    picture.temporal = TemporalFrameAvx512;
    picture.temporalReadsGammaPairs = false;
    picture.planar = RunWavefrontAvx512;
    picture.planarLanes = kAvx512Lanes;
    picture.planarGammaRow = GammaRowAvx512;
    picture.planarReadsGammaPairs = false;

    // The consecutive sums have no kernel of this family: AVX2's stays.
    table.sound.filterLanes = LowPassFilter::SumLanesAvx512;
    table.sound.filterLaneWidth = 8;
}

}  // namespace kest
#endif
