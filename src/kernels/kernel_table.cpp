#include "kernels/kernel_table.h"

namespace kest {

KernelTable MakeKernelTable(SimdTier tier) {
    KernelTable table{};
    AddPlainKernels(table);
#if defined(__SSE2__)
    if (tier >= SimdTier::Sse2) AddSse2Kernels(table);
#endif
#if defined(__x86_64__)
    if (tier >= SimdTier::Avx2) AddAvx2Kernels(table);
    if (tier >= SimdTier::Avx512) AddAvx512Kernels(table);
#endif
    (void)tier;
    return table;
}

}  // namespace kest
