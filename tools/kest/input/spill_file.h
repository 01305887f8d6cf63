// Disk room for what the tool must hold but should not keep in memory:
// standard input of unknown length until it ends, and the sound that
// --normalize goes over several times. The file lies beside the output but
// has no name, so the system removes it however the process ends, a crash
// or a kill included, and nothing is left to clean up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kest::tool {

// Where a spill file goes and how much it may take.
struct SpillRoom {
    std::string folder = ".";             // the output's folder
    std::string output;                   // the output's name, for messages
    std::optional<uint64_t> assumeFree;   // tests: take this many bytes as free
};

// Bytes free for an unprivileged writer in `folder`, or nothing when the
// file system does not say.
std::optional<uint64_t> FreeBytesIn(const std::string& folder);

class SpillFile {
public:
    // `what` names the contents in messages ("standard input", "the sound").
    // `reserve` bytes of the folder's free room are kept for what comes after
    // (the movie). Throws ToolError when the file cannot be made.
    SpillFile(const SpillRoom& room, std::string what, uint64_t reserve = 0);
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    // Throws ToolError when the folder's room runs out or the write fails.
    void Append(const void* bytes, std::size_t count);
    // Up to `count` bytes from `offset`; fewer only at the end.
    std::size_t ReadAt(uint64_t offset, void* to, std::size_t count) const;
    uint64_t Size() const { return size_; }

private:
    [[noreturn]] void NoRoom(const std::string& why) const;

    SpillRoom room_;
    std::string what_;
    int fd_ = -1;
    uint64_t size_ = 0;
    std::optional<uint64_t> limit_;  // the most this file may hold
};

}  // namespace kest::tool
