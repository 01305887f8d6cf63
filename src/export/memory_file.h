// A movie file that lives in memory, for the hosts that read the movie back
// at once (the tool's comparison, the fuzzers) or only look at it as it
// streams past (the long-export check). Not part of the modules.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kest/export.h"

namespace kest {

struct MemoryFile {
    std::vector<uint8_t> bytes;  // everything written since the last create
    bool created = false;
    // When set, each write goes here instead of into `bytes`.
    std::function<void(const uint8_t* bytes, uint32_t count)> stream;
};

// FileOps whose every create starts `file` afresh, whatever the path.
FileOps MemoryFileOps(MemoryFile& file);

}  // namespace kest
