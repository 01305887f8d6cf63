#include "base/cpu_features.h"

#include <cstdlib>
#include <cstring>

namespace kest {

// Asked again for each run that makes a kernel table: cheap, and no state to
// keep between runs.
SimdTier DetectedSimdTier() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
#endif
#if defined(KEST_HAS_AVX512_FAMILY)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi"))
        return SimdTier::Avx512;
#endif
#if defined(KEST_HAS_AVX2_FAMILY)
    // The support check includes the operating system's saving of the wide
    // registers.
    if (__builtin_cpu_supports("avx2")) return SimdTier::Avx2;
#endif
#if defined(__SSE2__)
    return SimdTier::Sse2;
#else
    return SimdTier::Plain;
#endif
}

std::optional<SimdTier> ParseSimdTier(const char* name) {
    if (name == nullptr) return std::nullopt;
    static constexpr struct {
        const char* name;
        SimdTier tier;
    } kNames[] = {{"plain", SimdTier::Plain}, {"sse2", SimdTier::Sse2}, {"avx2", SimdTier::Avx2},
                  {"avx512", SimdTier::Avx512}};
    for (const auto& n : kNames)
        if (std::strcmp(name, n.name) == 0) return n.tier;
    return std::nullopt;
}

SimdTier RunSimdTier() {
    const SimdTier detected = DetectedSimdTier();
    const std::optional<SimdTier> named = ParseSimdTier(std::getenv("KEST_SIMD_TIER"));
    return named && *named < detected ? *named : detected;
}

}  // namespace kest
