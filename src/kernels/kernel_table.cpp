/*
 * Builds the kernel table for a run by laying each family this build has, up to the requested
 * tier, over the plain family.
 */
#include "kernels/kernel_table.h"

namespace kest {

KernelTable MakeKernelTable(SimdTier tier) {
    KernelTable table{};
    AddPlainKernels(table);
#if defined(__SSE2__)
    // Families run in widening order, so each one overwrites only the entries it sets.
    if (tier >= SimdTier::Sse2) AddSse2Kernels(table);
#endif
#if defined(KEST_HAS_AVX2_FAMILY)
    if (tier >= SimdTier::Avx2) AddAvx2Kernels(table);
#endif
#if defined(KEST_HAS_AVX512_FAMILY)
    if (tier >= SimdTier::Avx512) AddAvx512Kernels(table);
#endif
    (void)tier;
    return table;
}

}  // namespace kest
