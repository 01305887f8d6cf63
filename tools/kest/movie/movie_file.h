// A KEST movie read from its file, or from standard input, and checked by
// the core's reader. Memory stays the same whatever the movie's length, and
// the reads are large: records are taken from blocks of a few megabytes, so
// that a movie of millions of tiny records reads as fast as its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/movie_reader.h"

namespace kest::tool {

class MovieFile {
public:
    // How much the opening check reads: the header only (a frame is then
    // read straight from its place), the frame headers and audio lengths
    // (a few bytes a record), or every byte, fill included.
    enum class Check { Header, Records, Everything };

    // `path` "-" is standard input. Throws ToolError when the file cannot be
    // opened or read; the report says whether its content can. A file that
    // does not start as a movie is not read past its header. A stream (a
    // pipe, a FIFO) is checked as it goes by with Check::Everything; for the
    // others it is first copied to an unnamed temporary file, since its
    // records are read more than once.
    MovieFile(const std::string& path, Check check);
    ~MovieFile();
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;

    const std::string& Path() const { return path_; }
    // For messages: "standard input", or the name quoted when need be.
    std::string Shown() const;
    const MovieReport& Report() const { return report_; }
    const MovieLayout& Layout() const { return report_.layout; }
    // False when the file does not even start like a movie: wrong magic or
    // shorter than the header, so its fields mean nothing.
    bool LooksLikeMovie() const;

    // Throws ToolError with the reader's first error unless frames can be read.
    void RequireReadable() const;

    // Frame `index`, valid until the next call. Throws ToolError when it
    // cannot be read.
    const MovieFrame& Frame(uint64_t index);

private:
    // `count` bytes from byte `at`, or null when the file ends before them.
    // A stream only goes forward.
    const uint8_t* Take(uint64_t at, std::size_t count);
    const uint8_t* TakeFromFile(uint64_t at, std::size_t count);
    const uint8_t* TakeFromStream(uint64_t at, std::size_t count);
    std::size_t ReadSome(uint8_t* to, std::size_t count, uint64_t at);
    void CopyStreamToTemporaryFile();
    void CheckRecordHeads();
    void CheckEverything();

    std::string path_;
    int fd_ = -1;
    bool ownsFd_ = false;
    bool stream_ = false;
    uint64_t size_ = 0;  // of a file; of a stream, the bytes read so far
    MovieReport report_;
    std::vector<uint8_t> head_;
    // The bytes held: [blockAt_, blockAt_ + block_.size()).
    std::vector<uint8_t> block_;
    uint64_t blockAt_ = 0;
    std::vector<uint8_t> large_;  // a piece larger than a block
    MovieFrame frame_;
};

// Sample frames of sound the complete records carry, at the format's rate
// (the silent filler of a movie without sound counts as 15625 Hz ADPCM).
uint64_t MovieSoundSamples(const MovieLayout& layout);
int32_t MovieSoundRate(const MovieLayout& layout);
int32_t MovieSoundChannels(const MovieLayout& layout);

// The frame rate the sound implies (its samples spread over the frames), or
// 0 when the movie carries no sound to tell.
double MovieFrameRate(const MovieLayout& layout);

}  // namespace kest::tool
