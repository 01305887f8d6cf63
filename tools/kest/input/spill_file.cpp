/*
 * Holds data in a file without a name in a given folder, capped at the folder's free room less a
 * reserve. The constructor measures the room and opens the file. Append writes at the held size
 * with pwrite and ReadAt reads with pread, so neither depends on a shared file offset.
 */
#include "input/spill_file.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "commands/tool_error.h"

namespace kest::tool {
namespace {

// A file without a name in `folder`: O_TMPFILE where the file system has it,
// otherwise a fresh name removed as soon as the file is open.
int OpenNameless(const std::string& folder) {
#ifdef O_TMPFILE
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only errors that mean O_TMPFILE is not supported fall back to a named file; any other
    // failure is returned as it is.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
#endif
    std::string name = (folder.empty() ? std::string(".") : folder) + "/.kest-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    // Unlinking at once leaves the open descriptor as the file's only reference.
    if (named >= 0) ::unlink(name.c_str());
    return named;
}

}  // namespace

std::optional<uint64_t> FreeBytesIn(const std::string& folder) {
    struct statvfs vfs {};
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &vfs) != 0) return std::nullopt;
    // f_bavail counts blocks free to unprivileged writers, in units of f_frsize.
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

SpillFile::SpillFile(const SpillRoom& room, std::string what, uint64_t reserve) : room_(room), what_(std::move(what)) {
    const std::optional<uint64_t> free = room_.assumeFree ? room_.assumeFree : FreeBytesIn(room_.folder);
    // With 10 GB free and a 4 GB reserve, the file may hold 6 GB. A reserve above the free room
    // sets a limit of 0, so any nonempty append throws. Unknown free room sets no limit.
    if (free) limit_ = *free > reserve ? *free - reserve : 0;
    fd_ = OpenNameless(room_.folder);
    if (fd_ < 0) throw ToolError("cannot hold " + what_ + " in " + room_.folder + ": " + std::strerror(errno));
}

SpillFile::~SpillFile() {
    if (fd_ >= 0) ::close(fd_);
}

void SpillFile::NoRoom(const std::string& why) const {
    throw ToolError("not enough room beside " + room_.output + " to hold " + what_ + " (" + why +
                    "): free some space there, or write the movie to another disk");
}

void SpillFile::Append(const void* bytes, std::size_t count) {
    // The limit is checked before writing, so nothing of a block that would not fit is written.
    if (limit_ && size_ + count > *limit_)
        NoRoom(std::to_string(size_ + count) + " bytes needed, " + std::to_string(*limit_) + " free");
    const auto* from = static_cast<const uint8_t*>(bytes);
    // pwrite may write less than asked or be interrupted, so the loop resumes at the new size.
    while (count > 0) {
        const ssize_t n = ::pwrite(fd_, from, count, static_cast<off_t>(size_));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
                NoRoom(std::to_string(size_) + " bytes held when the disk was full");
            throw ToolError("cannot hold " + what_ + " beside " + room_.output + ": " +
                            (n < 0 ? std::strerror(errno) : "nothing was written"));
        }
        from += n;
        count -= static_cast<std::size_t>(n);
        size_ += static_cast<uint64_t>(n);
    }
}

std::size_t SpillFile::ReadAt(uint64_t offset, void* to, std::size_t count) const {
    std::size_t done = 0;
    // Reading stops at the held size, so a read reaching past the end returns fewer bytes, or 0.
    while (done < count && offset + done < size_) {
        const ssize_t n = ::pread(fd_, static_cast<uint8_t*>(to) + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw ToolError("cannot read back " + what_ + " held beside " + room_.output + ": " +
                                    (n < 0 ? std::strerror(errno) : "it ended early"));
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace kest::tool
