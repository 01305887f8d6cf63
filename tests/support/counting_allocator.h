// An allocator for the tests that counts the export's requests and refuses
// the one numbered `failFrom` and every later one, so that each allocation
// can be made to fail in turn and the clean-up checked.
#pragma once

#include <cstdlib>

#include "kest/export.h"

namespace kest::testing {

struct CountingAllocator {
    long failFrom = -1;  // negative: never refuse
    long attempts = 0;   // requests so far

    Allocator Ops() { return {Take, Give, this}; }

private:
    static void* Take(void* user, std::size_t bytes) {
        auto& self = *static_cast<CountingAllocator*>(user);
        const long index = self.attempts++;
        if (self.failFrom >= 0 && index >= self.failFrom) return nullptr;
        return std::calloc(bytes, 1);
    }
    static void Give(void*, void* block) { std::free(block); }
};

}  // namespace kest::testing
