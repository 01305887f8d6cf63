#include "movie/movie_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/big_endian.h"
#include "commands/cancel.h"
#include "commands/tool_error.h"
#include "format/movie_format.h"
#include "output/descriptor_io.h"
#include "sound/audio_format.h"

namespace kest::tool {
namespace {

constexpr uint64_t kRecordFixedBytes = kFrameHeaderSize + 2;  // frame header and audio length
// What one read takes: large enough that tiny records cost no more than
// their bytes, small enough to stay out of the way.
constexpr std::size_t kBlockBytes = 4u << 20;
// Records up to this size are read whole even when only their first words
// are checked: one large read is cheaper than two small ones a record.
constexpr uint64_t kReadWholeRecordsUpTo = 16u << 10;
// A record is checked whole up to this size; the fill of a larger one (which
// the export never writes: its fill is below 1032 bytes) is read in pieces.
constexpr std::size_t kWholeRecordLimit = 1u << 20;
constexpr uint64_t kUnknownLength = uint64_t{1} << 62;

const char* Cancelled() { return "cancelled while reading the movie; nothing was written"; }

}  // namespace

MovieFile::MovieFile(const std::string& path, Check check) : path_(path) {
    if (path == "-") {
        fd_ = STDIN_FILENO;
    } else {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw ToolError("cannot open " + Shown() + ": " + std::strerror(errno));
        ownsFd_ = true;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw ToolError("cannot read " + Shown() + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw ToolError("cannot read " + Shown() + ": it is a folder, not a KEST movie");
    stream_ = !S_ISREG(st.st_mode);
    size_ = stream_ ? 0 : static_cast<uint64_t>(st.st_size);

    // The header and the first record's frame header say what the rest is.
    const std::size_t headBytes = kMovieHeaderSize + kFrameHeaderSize;
    const uint8_t* head = Take(0, headBytes);
    std::size_t got = headBytes;
    if (!head) {
        got = static_cast<std::size_t>(stream_ ? size_ : std::min<uint64_t>(size_, headBytes));
        head = got ? Take(0, got) : nullptr;
    }
    head_.assign(head, head + got);
    // A stream's length is known at its end: until then, as long as can be.
    const uint64_t length = stream_ ? (got < headBytes ? got : kUnknownLength) : size_;
    report_ = InspectMovieHead(head_.data(), got, length);
    if (!report_.readable) return;
    if (check == Check::Everything) {
        CheckEverything();
        return;
    }
    if (stream_) CopyStreamToTemporaryFile();
    report_ = InspectMovieHead(head_.data(), got, size_);
    if (!report_.readable || check == Check::Header) return;
    CheckRecordHeads();
}

MovieFile::~MovieFile() {
    if (ownsFd_) ::close(fd_);
}

std::string MovieFile::Shown() const { return path_ == "-" ? std::string("standard input") : kest::tool::Shown(path_); }

bool MovieFile::LooksLikeMovie() const { return Layout().fileSize >= kMovieHeaderSize && Layout().version != 0; }

void MovieFile::RequireReadable() const {
    if (!report_.readable) throw ToolError(Shown() + ": " + report_.errors.front());
}

std::size_t MovieFile::ReadSome(uint8_t* to, std::size_t count, uint64_t at) {
    for (;;) {
        const ssize_t n = stream_ ? ::read(fd_, to, count) : ::pread(fd_, to, count, static_cast<off_t>(at));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) throw ToolError("cannot read " + Shown() + ": " + std::strerror(errno));
        StopWhenCancelled(Cancelled());
    }
}

const uint8_t* MovieFile::Take(uint64_t at, std::size_t count) {
    return stream_ ? TakeFromStream(at, count) : TakeFromFile(at, count);
}

const uint8_t* MovieFile::TakeFromFile(uint64_t at, std::size_t count) {
    if (at > size_ || size_ - at < count) return nullptr;
    if (at >= blockAt_ && at - blockAt_ + count <= block_.size()) return block_.data() + (at - blockAt_);
    std::vector<uint8_t>& into = count > kBlockBytes ? large_ : block_;
    const auto length = static_cast<std::size_t>(std::max<uint64_t>(count, std::min<uint64_t>(kBlockBytes, size_ - at)));
    into.resize(length);
    std::size_t done = 0;
    while (done < length) {
        const std::size_t n = ReadSome(into.data() + done, length - done, at + done);
        if (n == 0) break;
        done += n;
    }
    if (done < count)
        throw ToolError("cannot read " + Shown() + " at byte " + std::to_string(at) + ": the file changed or failed");
    into.resize(done);
    if (&into == &block_) blockAt_ = at;
    return into.data();
}

// The block holds the stream's bytes from blockAt_ on; a request moves it
// forward, keeping what is still wanted.
const uint8_t* MovieFile::TakeFromStream(uint64_t at, std::size_t count) {
    if (at < blockAt_) throw ToolError(Shown() + " cannot be read twice: it is a stream");
    const uint64_t held = blockAt_ + block_.size();
    if (at >= held) {
        block_.clear();
        blockAt_ = held;
        // Bytes skipped over are read and let go.
        uint8_t skip[1 << 16];
        while (blockAt_ < at) {
            const std::size_t n = ReadSome(skip, static_cast<std::size_t>(std::min<uint64_t>(sizeof skip, at - blockAt_)), 0);
            if (n == 0) return nullptr;
            blockAt_ += n;
            size_ = blockAt_;
        }
    } else {
        block_.erase(block_.begin(), block_.begin() + static_cast<std::ptrdiff_t>(at - blockAt_));
        blockAt_ = at;
    }
    const std::size_t want = std::max(count, kBlockBytes);
    while (block_.size() < count) {
        const std::size_t had = block_.size();
        block_.resize(want);
        const std::size_t n = ReadSome(block_.data() + had, want - had, 0);
        block_.resize(had + n);
        size_ = std::max(size_, blockAt_ + block_.size());
        if (n == 0) return nullptr;
    }
    return block_.data();
}

// A stream read in one pass; the extracts read records more than once.
void MovieFile::CopyStreamToTemporaryFile() {
    const char* folder = std::getenv("TMPDIR");
    const std::string dir = folder && *folder ? folder : "/tmp";
    int copy = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (copy < 0) {
        std::string name = dir + "/kest-stdin-XXXXXX";
        copy = ::mkostemp(name.data(), O_CLOEXEC);
        if (copy >= 0) ::unlink(name.c_str());
    }
    if (copy < 0) throw ToolError("cannot make a temporary file in " + dir + " to hold " + Shown() + ": " + std::strerror(errno));
    auto fail = [&](int error) {
        ::close(copy);
        throw ToolError("cannot hold " + Shown() + " in a temporary file in " + dir + ": " + WriteErrorText(error) +
                        "; save the movie to a file and name that");
    };
    if (const int error = WriteAll(copy, block_.data(), block_.size())) fail(error);
    uint64_t total = blockAt_ + block_.size();
    std::vector<uint8_t> buffer(kBlockBytes);
    for (;;) {
        if (CancelRequested()) {
            ::close(copy);
            StopWhenCancelled(Cancelled());
        }
        const std::size_t n = ReadSome(buffer.data(), buffer.size(), 0);
        if (n == 0) break;
        if (const int error = WriteAll(copy, buffer.data(), n)) fail(error);
        total += n;
    }
    fd_ = copy;
    ownsFd_ = true;
    stream_ = false;
    size_ = total;
    block_.clear();
    blockAt_ = 0;
}

void MovieFile::CheckRecordHeads() {
    const MovieLayout& m = Layout();
    const uint64_t fixed = kRecordFixedBytes + m.pictureBytes;
    const bool whole = m.blockSize <= kReadWholeRecordsUpTo;
    // Only the words the checks look at; the picture stays zero.
    std::vector<uint8_t> record(static_cast<std::size_t>(fixed), 0);
    MovieRecordTally tally;
    for (uint64_t j = 0; j < m.frameCount; ++j) {
        if (CancelRequested()) throw CancelledError(Cancelled());
        const uint64_t at = kMovieHeaderSize + j * m.blockSize;
        const uint8_t* words = nullptr;
        if (whole) {
            words = Take(at, static_cast<std::size_t>(fixed));
        } else {
            const uint8_t* header = Take(at, kFrameHeaderSize);
            if (header) std::memcpy(record.data(), header, kFrameHeaderSize);
            const uint8_t* length = header ? Take(at + fixed - 2, 2) : nullptr;
            if (length) std::memcpy(record.data() + fixed - 2, length, 2);
            words = length ? record.data() : nullptr;
        }
        if (!words)
            throw ToolError("cannot read " + Shown() + " at byte " + std::to_string(at) + ": the file changed or failed");
        CheckMovieRecord(m, j, words, static_cast<std::size_t>(fixed), tally);
    }
    FinishMovieReport(tally, report_);
}

// One pass from front to back, so that a stream is checked as it comes:
// its length, and so the frame count, is known at its end.
void MovieFile::CheckEverything() {
    const MovieLayout m = Layout();
    const uint64_t fixed = kRecordFixedBytes + m.pictureBytes;
    const std::size_t piece = static_cast<std::size_t>(std::min<uint64_t>(m.blockSize, std::max<uint64_t>(fixed, kWholeRecordLimit)));
    MovieRecordTally tally;
    uint64_t j = 0;
    for (;; ++j) {
        if (CancelRequested()) throw CancelledError(Cancelled());
        const uint64_t at = kMovieHeaderSize + j * m.blockSize;
        const uint8_t* record = Take(at, piece);
        if (!record) break;
        // Only complete records count: a partial last one is the report's own point.
        const MovieRecordTally before = tally;
        const uint64_t dirty = tally.dirtyFill, overlong = tally.overlong;
        CheckMovieRecord(m, j, record, piece, tally);
        bool complete = true;
        for (uint64_t done = piece; done < m.blockSize;) {
            const auto n = static_cast<std::size_t>(std::min<uint64_t>(m.blockSize - done, kWholeRecordLimit));
            const uint8_t* rest = Take(at + done, n);
            if (!rest) {
                complete = false;
                break;
            }
            if (tally.dirtyFill == dirty && tally.overlong == overlong && std::any_of(rest, rest + n, [](uint8_t b) { return b != 0; }) &&
                tally.dirtyFill++ == 0)
                tally.firstDirtyFill = j;
            done += n;
        }
        if (!complete) {
            tally = before;
            break;
        }
    }
    if (stream_) {
        // The rest of the stream is its partial last record.
        while (Take(size_, 1)) StopWhenCancelled(Cancelled());
    }
    report_ = InspectMovieHead(head_.data(), head_.size(), size_);
    if (report_.readable) FinishMovieReport(tally, report_);
}

const MovieFrame& MovieFile::Frame(uint64_t index) {
    RequireReadable();
    const MovieLayout& m = Layout();
    if (index >= m.frameCount)
        throw ToolError(Shown() + ": frame " + std::to_string(index) + " does not exist: the movie holds " +
                        std::to_string(m.frameCount) + " complete frame(s)");
    const uint64_t fixed = kRecordFixedBytes + m.pictureBytes;
    const uint64_t at = kMovieHeaderSize + index * m.blockSize;
    const uint8_t* record = Take(at, static_cast<std::size_t>(fixed));
    if (!record) throw ToolError("cannot read " + Shown() + " at byte " + std::to_string(at) + ": the file changed or failed");
    const uint32_t audioLength = GetBigEndian16(record + fixed - 2);
    // The read stays inside the record even when the length says otherwise;
    // the core's check then refuses the frame.
    const auto length = static_cast<std::size_t>(fixed + std::min<uint64_t>(audioLength, m.blockSize - fixed));
    record = Take(at, length);
    if (!record) throw ToolError("cannot read " + Shown() + " at byte " + std::to_string(at) + ": the file changed or failed");
    std::string why;
    if (!ReadMovieRecord(m, record, length, index, frame_, why)) throw ToolError(Shown() + ": " + why);
    return frame_;
}

int32_t MovieSoundRate(const MovieLayout& layout) {
    return layout.audioFormatIndex >= 0 ? kAudioFormats[layout.audioFormatIndex].sampleRate : 15625;
}

int32_t MovieSoundChannels(const MovieLayout& layout) {
    return layout.audioFormatIndex >= 0 && kAudioFormats[layout.audioFormatIndex].stereo ? 2 : 1;
}

uint64_t MovieSoundSamples(const MovieLayout& layout) {
    const bool pcm = layout.audioFormatIndex >= 0 && kAudioFormats[layout.audioFormatIndex].version == 40;
    return pcm ? layout.audioBytes / (2u * static_cast<unsigned>(MovieSoundChannels(layout))) : layout.audioBytes * 2;
}

double MovieFrameRate(const MovieLayout& layout) {
    const uint64_t samples = MovieSoundSamples(layout);
    if (samples == 0 || layout.frameCount == 0) return 0;
    if (layout.audioCode != 0 && layout.audioFormatIndex < 0) return 0;
    return static_cast<double>(MovieSoundRate(layout)) * static_cast<double>(layout.frameCount) / static_cast<double>(samples);
}

}  // namespace kest::tool
