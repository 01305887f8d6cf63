/*
 * Implements MemoryFileOps, whose callbacks reach the MemoryFile through the user pointer rather
 * than the returned handle.
 */
#include "export/memory_file.h"

namespace kest {
namespace {

MovieFile* Create(void* user, const char*) {
    auto& file = *static_cast<MemoryFile*>(user);
    file.bytes.clear();
    file.created = true;
    // The handle is the MemoryFile's address and is never null. Write ignores it.
    return reinterpret_cast<MovieFile*>(&file);
}

uint32_t Write(void* user, MovieFile*, const void* bytes, uint32_t count) {
    auto& file = *static_cast<MemoryFile*>(user);
    const auto* at = static_cast<const uint8_t*>(bytes);
    if (file.stream) file.stream(at, count);
    else file.bytes.insert(file.bytes.end(), at, at + count);
    // The full count is always reported, so an export into memory never sees a short write.
    return count;
}

void Close(void*, MovieFile*) {}

}  // namespace

FileOps MemoryFileOps(MemoryFile& file) { return {Create, Write, Close, &file}; }

}  // namespace kest
