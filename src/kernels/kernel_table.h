// The kernels one run uses, pictures and sound, chosen once when the run
// starts: the converters and the sound filter call through this table and
// test no processor feature themselves.
//
// The table is filled family by family, as far as the run's tier goes: the
// plain family first (every entry, in plain code), then each wider family
// over what the one before left, one function per instruction-set family,
// one file each. A family replaces only the entries it has a faster kernel
// for, so a new kernel is one assignment in its family's function (and its
// flag, when it reads the gamma pair table); the tests compare every tier
// the processor runs with the plain forms.
#pragma once

#include "base/cpu_features.h"
#include "picture/picture_kernels.h"
#include "sound/sound_kernels.h"

namespace kest {

struct KernelTable {
    SimdTier tier;  // the widest family that filled the table
    PictureKernels picture;
    SoundKernels sound;
};

// The plain family, then every family up to `tier` that this build has.
KernelTable MakeKernelTable(SimdTier tier);

void AddPlainKernels(KernelTable& table);
#if defined(__SSE2__)
void AddSse2Kernels(KernelTable& table);
#endif
#if defined(KEST_HAS_AVX2_FAMILY)
void AddAvx2Kernels(KernelTable& table);
#endif
#if defined(KEST_HAS_AVX512_FAMILY)
void AddAvx512Kernels(KernelTable& table);
#endif

}  // namespace kest
