// The kernel table a run makes: the plain tier plain all through, and the
// gamma pair table built by a converter only when the kernel its run took
// reads it.
#include "kernels/kernel_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "picture/picture_converter.h"
#include "picture/picture_state.h"
#include "sound/low_pass_lanes.h"

namespace kest {
namespace {

TEST(KernelTable, PlainTierHasNoVectorKernel) {
    const KernelTable plain = MakeKernelTable(SimdTier::Plain);
    EXPECT_EQ(plain.tier, SimdTier::Plain);
    for (const RowStep step : plain.picture.orderedIdentity) EXPECT_EQ(step, nullptr);
    for (const RowStep step : plain.picture.orderedGamma) EXPECT_EQ(step, nullptr);
    EXPECT_EQ(plain.picture.planar, nullptr);  // the two-row walk
    EXPECT_EQ(plain.sound.filterSum, &LowPassFilter::SumPlain);
    EXPECT_EQ(plain.sound.filterLanes, nullptr);
    // A tier above what the processor runs is never made for a run; the
    // table records how far the build's families reached.
    EXPECT_LE(MakeKernelTable(DetectedSimdTier()).tier, DetectedSimdTier());
}

// Frame 0 at gamma 1.8 on each tier: the pair table holds anything only where
// the table's kernel for that converter reads it, and only off the identity.
TEST(KernelTable, GammaPairsAreBuiltOnlyForKernelsThatReadThem) {
    struct Converter {
        const char* name;
        PictureConverter convert;
        bool PictureKernels::*reads;
    } const converters[] = {
        {"dither4x4", ConvertDither4x4, &PictureKernels::orderedReadsGammaPairs},
        {"temporal error diffusion", ConvertTemporalErrorDiffusion, &PictureKernels::temporalReadsGammaPairs},
        {"planar error diffusion", ConvertPlanarErrorDiffusion, &PictureKernels::planarReadsGammaPairs},
    };
    std::vector<uint8_t> picture(static_cast<std::size_t>(SourceRowStride(16)) * 4, 90);
    std::vector<Pixel16> words(16 * 4);
    for (int t = 0; t <= static_cast<int>(DetectedSimdTier()); ++t) {
        for (const Converter& c : converters) {
            for (const double gamma : {1.0, 1.8}) {
                SCOPED_TRACE(::testing::Message() << c.name << ", tier " << t << ", gamma " << gamma);
                const auto state = std::make_unique<PictureState>();
                state->kernels = MakeKernelTable(static_cast<SimdTier>(t)).picture;
                c.convert(*state, {picture.data(), 16, 4, words.data(), 16, 4, 0, gamma, 1});
                const bool built = std::any_of(std::begin(state->gammaPairs), std::end(state->gammaPairs),
                                               [](uint16_t pair) { return pair != 0; });
                EXPECT_EQ(built, state->kernels.*c.reads && gamma != 1.0);
            }
        }
    }
    // Which kernels read it: SSE2's and AVX2's byte look-ups, not AVX-512's.
    EXPECT_FALSE(MakeKernelTable(SimdTier::Plain).picture.orderedReadsGammaPairs);
#if defined(KEST_HAS_AVX2_FAMILY)
    if (DetectedSimdTier() >= SimdTier::Avx2) {
        const PictureKernels avx2 = MakeKernelTable(SimdTier::Avx2).picture;
        EXPECT_TRUE(avx2.orderedReadsGammaPairs);
        EXPECT_FALSE(avx2.planarReadsGammaPairs);
    }
#endif
}

}  // namespace
}  // namespace kest
