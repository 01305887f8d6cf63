// The switch that runs an export on a lower tier than the processor's: the
// names it takes, and that it never raises the tier.

#include "base/cpu_features.h"

#include <gtest/gtest.h>

#include "support/scoped_simd_tier.h"

namespace kest {
namespace {

TEST(SimdTierSwitch, TakesTheTiersNamesOnly) {
    struct Case {
        const char* name;
        std::optional<SimdTier> tier;
    } const cases[] = {
        {"plain", SimdTier::Plain}, {"sse2", SimdTier::Sse2}, {"avx2", SimdTier::Avx2},
        {"avx512", SimdTier::Avx512}, {"AVX2", std::nullopt}, {"avx2 ", std::nullopt},
        {"2", std::nullopt},          {"", std::nullopt},       {nullptr, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseSimdTier(c.name), c.tier) << (c.name ? c.name : "(null)");
}

TEST(SimdTierSwitch, LowersTheRunsTierNeverRaisesIt) {
    const auto detected = static_cast<int>(DetectedSimdTier());
    for (int t = 0; t <= 3; ++t) {
        const testing::ScopedSimdTier named(testing::kSimdTierNames[t]);
        EXPECT_EQ(static_cast<int>(RunSimdTier()), std::min(t, detected)) << testing::kSimdTierNames[t];
    }
    const testing::ScopedSimdTier unknown("fastest");
    EXPECT_EQ(RunSimdTier(), DetectedSimdTier());
}

}  // namespace
}  // namespace kest
