/*
 * Writes bytes to a descriptor for FFmpeg. WriteAll loops until every byte is out, and
 * DescriptorIo puts it behind an AVIOContext with a 64 KiB buffer. The Write callback keeps the
 * first error and fails every later call with it, and a seek callback is given only when lseek
 * works on the descriptor.
 */
#include "output/descriptor_io.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "commands/cancel.h"
#include "commands/tool_error.h"

namespace kest::tool {
namespace {

// After a cancel, how long a reader may keep a write waiting.
constexpr int kCancelledWriteWaitMs = 2000;

constexpr int kIoBufferBytes = 1 << 16;

}  // namespace

int WriteAll(int fd, const void* bytes, std::size_t count) {
    const auto* at = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t n = ::write(fd, at, count);
        if (n > 0) {
            at += n;
            count -= static_cast<std::size_t>(n);
            continue;
        }
        // An EINTR retries at once unless a cancel is pending; then poll waits up to 2 s for room,
        // and a timeout or a poll error ends the write with EINTR.
        if (n < 0 && errno != EINTR) return errno;
        if (n == 0) return EIO;
        if (!CancelRequested()) continue;
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, kCancelledWriteWaitMs) <= 0) return EINTR;
    }
    return 0;
}

std::string WriteErrorText(int error) {
    switch (error) {
        case EFBIG: return "the file-size limit was reached (File too large; see ulimit -f)";
        case EPIPE: return "the reader closed the pipe";
        case EINTR: return "interrupted";
        default: return std::strerror(error);
    }
}

DescriptorIo::DescriptorIo(int fd) : fd_(fd) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (!buffer) throw ToolError("out of memory (output buffer)");
    // lseek fails on a pipe or a FIFO, so those get no seek callback and FFmpeg streams.
    const bool seekable = ::lseek(fd, 0, SEEK_CUR) >= 0;
    // `this` is the opaque pointer, so this object must outlive io_.
    io_ = avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, Write, seekable ? Seek : nullptr);
    if (!io_) {
        av_free(buffer);
        throw ToolError("out of memory (output buffer)");
    }
}

DescriptorIo::~DescriptorIo() {
    if (!io_) return;
    // FFmpeg may swap the buffer, so the context's current buffer is freed rather than the one
    // allocated.
    av_freep(&io_->buffer);
    avio_context_free(&io_);
}

bool DescriptorIo::Seekable() const { return io_->seekable & AVIO_SEEKABLE_NORMAL; }

int DescriptorIo::Write(void* opaque, uint8_t* bytes, int count) {
    auto* self = static_cast<DescriptorIo*>(opaque);
    if (self->error_) return AVERROR(self->error_);
    const int error = WriteAll(self->fd_, bytes, static_cast<std::size_t>(count));
    if (error) {
        self->error_ = error;
        return AVERROR(error);
    }
    return count;
}

int64_t DescriptorIo::Seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<DescriptorIo*>(opaque);
    // AVSEEK_SIZE asks for the total size, and fstat answers it.
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(self->fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
    }
    // The AVSEEK_FORCE bit is masked off, leaving a plain whence for lseek.
    const off_t at = ::lseek(self->fd_, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

}  // namespace kest::tool
