// Bytes to an open file descriptor, whatever it is: a temporary file, a
// device, a FIFO or the pipe on standard output. Every byte is written or
// the reason is kept; a write that a signal interrupts is taken up again,
// and after a cancel only while the reader keeps up, so that a stream ends
// on a whole record where it can and a reader that stalls cannot hold the
// command.
#pragma once

extern "C" {
#include <libavformat/avio.h>
}

#include <cstddef>
#include <string>

namespace kest::tool {

// 0 when all `count` bytes were written, else the errno of the failure.
int WriteAll(int fd, const void* bytes, std::size_t count);

// The reason for a failed write in the user's terms: a full disk, the
// file-size limit, a reader that closed the pipe.
std::string WriteErrorText(int error);

// An FFmpeg output context's byte layer over `fd`, which seeks when the
// descriptor can (a muxer then goes back to fill in its sizes) and
// streams otherwise.
class DescriptorIo {
public:
    explicit DescriptorIo(int fd);
    ~DescriptorIo();
    DescriptorIo(const DescriptorIo&) = delete;
    DescriptorIo& operator=(const DescriptorIo&) = delete;

    AVIOContext* get() const { return io_; }
    bool Seekable() const;
    // The errno of the first failed write or seek, 0 when none failed.
    int Error() const { return error_; }

private:
    static int Write(void* opaque, uint8_t* bytes, int count);  // FFmpeg 5 passes it writable
    static int64_t Seek(void* opaque, int64_t offset, int whence);

    int fd_;
    int error_ = 0;
    AVIOContext* io_ = nullptr;
};

}  // namespace kest::tool
