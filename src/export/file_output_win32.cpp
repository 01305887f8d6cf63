/*
 * Supplies the Windows file operations: create makes the file or truncates it, write reports how
 * many bytes landed, and close releases the handle.
 */
#include <windows.h>

#include "kest/export.h"

namespace kest {
namespace {

MovieFile* Create(void*, const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The HANDLE itself serves as the MovieFile pointer, and null signals a failed create.
    return h == INVALID_HANDLE_VALUE ? nullptr : reinterpret_cast<MovieFile*>(h);
}

uint32_t Write(void*, MovieFile* file, const void* bytes, uint32_t count) {
    DWORD written = 0;
    // A failed call reports 0 bytes written, as the POSIX write does.
    if (!WriteFile(reinterpret_cast<HANDLE>(file), bytes, count, &written, nullptr)) return 0;
    return written;
}

void Close(void*, MovieFile* file) { CloseHandle(reinterpret_cast<HANDLE>(file)); }

constexpr FileOps kWin32Ops = {Create, Write, Close, nullptr};

}  // namespace

const FileOps& PlatformFileOps() { return kWin32Ops; }

}  // namespace kest
