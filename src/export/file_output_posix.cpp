#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "kest/export.h"

namespace kest {
namespace {

MovieFile* Create(void*, const char* path) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return reinterpret_cast<MovieFile*>(static_cast<intptr_t>(fd) + 1);
}

int Descriptor(MovieFile* file) { return static_cast<int>(reinterpret_cast<intptr_t>(file) - 1); }

// One write; the export writes again for the rest of a short one. A signal
// that interrupts the call before anything is written is not a failure.
uint32_t Write(void*, MovieFile* file, const void* bytes, uint32_t count) {
    for (;;) {
        const ssize_t n = ::write(Descriptor(file), bytes, count);
        if (n < 0 && errno == EINTR) continue;
        return n <= 0 ? 0 : static_cast<uint32_t>(n);
    }
}

void Close(void*, MovieFile* file) { ::close(Descriptor(file)); }

constexpr FileOps kPosixOps = {Create, Write, Close, nullptr};

}  // namespace

const FileOps& PlatformFileOps() { return kPosixOps; }

}  // namespace kest
