// Every buffer an export takes comes from the Allocator its host passed, so
// that a host (or a test) decides where memory comes from and can refuse
// any one request.
#pragma once

#include <cstddef>

#include "kest/export.h"

namespace kest {

// Zeroed memory, or null when the allocator refuses.
inline void* Allocate(const Allocator& allocator, std::size_t bytes) {
    return allocator.allocate(allocator.user, bytes == 0 ? 1 : bytes);
}
inline void Release(const Allocator& allocator, void* block) {
    if (block) allocator.release(allocator.user, block);
}

}  // namespace kest
