// What the processor can run. A run makes its kernel table from a tier
// (kernels/kernel_table.h): an export takes RunSimdTier(), a test any tier up
// to DetectedSimdTier(). Pictures and sound name their kernels by the same
// tiers.
#pragma once

#include <cstdint>
#include <optional>

// 32-bit Windows callers keep the stack 4-byte aligned; a function that
// spills an SSE register needs 16 (and one that spills an AVX register 32,
// which the compiler then realigns to by itself).
#if defined(__i386__) && defined(__SSE2__)
#define KEST_ALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define KEST_ALIGN_STACK
#endif

// A function the AVX2 family's code is entered by: compiled for AVX2, the
// stack realigned on the way in.
#define KEST_AVX2_ENTRY KEST_ALIGN_STACK __attribute__((target("avx2")))

// This build has the AVX2 family: every x86 build that has SSE2, the 32-bit
// module included (its AVX2 kernels run only where the processor has AVX2).
#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#define KEST_HAS_AVX2_FAMILY 1
#endif
// The AVX-512 family: 64-bit builds only, where its 32 registers are.
#if defined(__x86_64__)
#define KEST_HAS_AVX512_FAMILY 1
#endif

namespace kest {

enum class SimdTier : int32_t {
    Plain = 0,   // no vector code
    Sse2 = 1,    // every x86 build: the 32-bit module is built for SSE2
    Avx2 = 2,    // AVX2, and the byte shuffles the pictures use
    Avx512 = 3,  // x86-64 with AVX-512 F, BW and VBMI (byte permutes)
};

// The widest tier this build and this processor both run.
SimdTier DetectedSimdTier();

// The tier an export runs on: DetectedSimdTier(), or a lower tier named in
// the environment variable KEST_SIMD_TIER (plain, sse2, avx2, avx512). The
// benchmarks and the Wine tests set it to time and check, on this
// processor, what a smaller one runs; a tier above the detected one, or a
// name it does not know, leaves the detected tier.
SimdTier RunSimdTier();

// The tier a KEST_SIMD_TIER value names, if any.
std::optional<SimdTier> ParseSimdTier(const char* name);

}  // namespace kest
