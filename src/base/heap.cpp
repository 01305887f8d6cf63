/*
 * Backs SystemAllocator with the C heap: calloc returns the zeroed memory Allocator promises, free
 * releases it.
 */
#include "base/heap.h"

#include <cstdlib>

namespace kest {
namespace {

void* Calloc(void*, std::size_t bytes) { return std::calloc(bytes, 1); }
void Free(void*, void* block) { std::free(block); }

constexpr Allocator kSystem = {Calloc, Free, nullptr};

}  // namespace

const Allocator& SystemAllocator() { return kSystem; }

}  // namespace kest
