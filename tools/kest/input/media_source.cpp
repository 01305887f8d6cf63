#include "input/media_source.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/mem.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "commands/cancel.h"
#include "commands/tool_error.h"
#include "media/cancel_callback.h"
#include "media/ffmpeg_log.h"

namespace kest::tool {

// Bytes read at a position, for a context of our own: a held stream, or
// standard input redirected from a file.
struct MediaSource::Reader {
    virtual ~Reader() = default;
    virtual std::size_t ReadAt(uint64_t offset, void* to, std::size_t count) = 0;
    virtual uint64_t Size() const = 0;
    uint64_t position = 0;
};

namespace {

constexpr std::size_t kChunk = 1 << 20;
// A held stream goes on this far past the range asked for, so that the
// decoders never reach its cut end.
constexpr double kHoldMargin = 3;

struct HeldReader final : MediaSource::Reader {
    std::unique_ptr<SpillFile> spill;
    std::size_t ReadAt(uint64_t offset, void* to, std::size_t count) override { return spill->ReadAt(offset, to, count); }
    uint64_t Size() const override { return spill->Size(); }
};

struct FileReader final : MediaSource::Reader {
    int fd;
    uint64_t base, size;
    FileReader(int descriptor, uint64_t from, uint64_t bytes) : fd(descriptor), base(from), size(bytes) {}
    std::size_t ReadAt(uint64_t offset, void* to, std::size_t count) override {
        const ssize_t n = ::pread(fd, to, count, static_cast<off_t>(base + offset));
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    uint64_t Size() const override { return size; }
};

int ReadPacket(void* opaque, uint8_t* to, int size) {
    auto* r = static_cast<MediaSource::Reader*>(opaque);
    std::size_t n = 0;
    try {
        n = r->ReadAt(r->position, to, static_cast<std::size_t>(size));
    } catch (const ToolError&) {
        return AVERROR(EIO);
    }
    r->position += n;
    return n > 0 ? static_cast<int>(n) : AVERROR_EOF;
}

int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* r = static_cast<MediaSource::Reader*>(opaque);
    if (whence & AVSEEK_SIZE) return static_cast<int64_t>(r->Size());
    whence &= ~AVSEEK_FORCE;
    const int64_t at = whence == SEEK_SET   ? offset
                       : whence == SEEK_CUR ? static_cast<int64_t>(r->position) + offset
                       : whence == SEEK_END ? static_cast<int64_t>(r->Size()) + offset
                                            : -1;
    if (at < 0) return AVERROR(EINVAL);
    r->position = static_cast<uint64_t>(at);
    return at;
}

// What a stream that cannot seek has sent so far, copied into the spill file
// as a demuxer reads it: backward seeks are answered from what is held,
// forward ones by reading on.
struct Tee {
    AVIOContext* from;
    SpillFile& spill;
    uint64_t position = 0;
    std::string failure;  // a ToolError's text, which cannot pass through FFmpeg
    int status = 0;

    bool ReadOn(uint8_t* buffer, std::size_t size) {
        if (CancelRequested()) {
            failure = "cancelled while the input was read";
            status = kExitCancelled;
            return false;
        }
        const int n = avio_read_partial(from, buffer, static_cast<int>(size));
        if (n <= 0) return false;
        try {
            spill.Append(buffer, static_cast<std::size_t>(n));
        } catch (const ToolError& e) {
            failure = e.what();
            status = e.status;
            return false;
        }
        return true;
    }
};

int TeeRead(void* opaque, uint8_t* to, int size) {
    Tee& t = *static_cast<Tee*>(opaque);
    if (t.position >= t.spill.Size() && !t.ReadOn(to, static_cast<std::size_t>(size)))
        return t.failure.empty() ? AVERROR_EOF : AVERROR_EXIT;
    std::size_t n = 0;
    try {
        n = t.spill.ReadAt(t.position, to, static_cast<std::size_t>(size));
    } catch (const ToolError& e) {
        t.failure = e.what();
        return AVERROR_EXIT;
    }
    t.position += n;
    return n > 0 ? static_cast<int>(n) : AVERROR_EOF;
}

int64_t TeeSeek(void* opaque, int64_t offset, int whence) {
    Tee& t = *static_cast<Tee*>(opaque);
    if (whence & AVSEEK_SIZE) return AVERROR(ENOSYS);
    whence &= ~AVSEEK_FORCE;
    const int64_t at = whence == SEEK_SET ? offset : whence == SEEK_CUR ? static_cast<int64_t>(t.position) + offset : -1;
    if (at < 0) return AVERROR(EINVAL);
    std::vector<uint8_t> buffer;
    while (static_cast<uint64_t>(at) > t.spill.Size()) {
        buffer.resize(kChunk);
        if (!t.ReadOn(buffer.data(), buffer.size())) return t.failure.empty() ? AVERROR_EOF : AVERROR_EXIT;
    }
    t.position = static_cast<uint64_t>(at);
    return at;
}

// Copies the rest of `from` into `spill`.
void CopyRest(AVIOContext* from, SpillFile& spill, Tee& tee) {
    std::vector<uint8_t> buffer(kChunk);
    while (tee.ReadOn(buffer.data(), buffer.size())) {
    }
    if (!tee.failure.empty()) throw ToolError(tee.failure, tee.status);
    if (from->error < 0 && from->error != AVERROR_EOF)
        throw ToolError("reading the input failed after " + std::to_string(spill.Size()) + " bytes: " + AvErrorText(from->error));
}

// Reads through a demuxer until every stream's packets have passed
// `seconds` from its first one, then stops: a live stream with --duration
// need not end for its range to be exported.
void HoldUntil(Tee& tee, double seconds) {
    FfmpegLogMuted muted;  // the decoders read the same bytes again and say what is wrong
    auto* buffer = static_cast<uint8_t*>(av_malloc(64 * 1024));
    AVIOContext* io = buffer ? avio_alloc_context(buffer, 64 * 1024, 0, &tee, TeeRead, nullptr, TeeSeek) : nullptr;
    if (!io) {
        av_free(buffer);
        throw ToolError("out of memory (the input)");
    }
    AVFormatContext* format = avformat_alloc_context();
    if (format) {
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input(&format, "", nullptr, nullptr) < 0) format = nullptr;  // freed on failure
    }
    if (format && avformat_find_stream_info(format, nullptr) >= 0) {
        std::vector<int64_t> first(format->nb_streams, AV_NOPTS_VALUE);
        AVPacket* packet = av_packet_alloc();
        while (packet && av_read_frame(format, packet) >= 0) {
            const AVStream* s = format->streams[packet->stream_index];
            const int64_t t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            const AVMediaType type = s->codecpar->codec_type;
            const bool timed = (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) && t != AV_NOPTS_VALUE;
            if (timed && first[static_cast<std::size_t>(packet->stream_index)] == AV_NOPTS_VALUE)
                first[static_cast<std::size_t>(packet->stream_index)] = t;
            const bool past = timed && static_cast<double>(t - first[static_cast<std::size_t>(packet->stream_index)]) *
                                               av_q2d(s->time_base) > seconds + kHoldMargin;
            av_packet_unref(packet);
            if (past) break;
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    av_freep(&io->buffer);
    avio_context_free(&io);
    if (!tee.failure.empty()) throw ToolError(tee.failure, tee.status);
}

}  // namespace

MediaSource::MediaSource(const std::string& path, const MediaOptions& options) {
    name_ = path == "-" ? std::string("standard input") : path;
    struct stat st {};
    if (path == "-") {
        if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
            // Redirected from a file: read in place, from where it stands.
            const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
            const uint64_t base = at > 0 ? static_cast<uint64_t>(at) : 0;
            const uint64_t size = static_cast<uint64_t>(st.st_size) > base ? static_cast<uint64_t>(st.st_size) - base : 0;
            if (size == 0) throw ToolError(name_ + " is empty: there is no video in it");
            ReadFrom(std::make_unique<FileReader>(STDIN_FILENO, base, size));
            return;
        }
        url_ = "pipe:0";
    } else if (::stat(path.c_str(), &st) != 0) {
        if (path.find('%') != std::string::npos) {
            url_ = path;
            sequence_ = true;
            return;
        }
        if (path.find("://") == std::string::npos) throw ToolError("cannot open " + path + ": " + std::strerror(errno));
        url_ = path;  // a protocol FFmpeg reads, such as https://
    } else if (S_ISDIR(st.st_mode)) {
        throw ToolError(path + " is a folder, not a video file");
    } else if (S_ISREG(st.st_mode) && st.st_size == 0) {
        throw ToolError(path + " is empty (0 bytes): there is no video in it");
    } else {
        url_ = "file:" + path;
    }
    OpenBytes(url_);
    if (io_->seekable & AVIO_SEEKABLE_NORMAL) return;

    // Arrives once: held whole, then read like a file. Ctrl-C stops the wait.
    auto held = std::make_unique<HeldReader>();
    held->spill = std::make_unique<SpillFile>(options.spill, name_);
    Tee tee{io_.get(), *held->spill, 0, {}, 0};
    if (options.duration >= 0) HoldUntil(tee, options.start + options.duration);
    else CopyRest(io_.get(), *held->spill, tee);
    if (CancelRequested()) throw CancelledError("cancelled while " + name_ + " was read; nothing was written");
    if (held->Size() == 0) throw ToolError(name_ + " is empty: there is no video in it");
    io_.reset();
    ReadFrom(std::move(held));
}

MediaSource::~MediaSource() {
    if (readerIo_) {
        av_freep(&readerIo_->buffer);
        avio_context_free(&readerIo_);
    }
}

void MediaSource::OpenBytes(const std::string& url) {
    AVIOContext* io = nullptr;
    const AVIOInterruptCB cancel = CancelCallback();
    const int r = avio_open2(&io, url.c_str(), AVIO_FLAG_READ, &cancel, nullptr);
    if (r < 0) throw ToolError("cannot open " + name_ + ": " + AvErrorText(r));
    io_.reset(io);
}

void MediaSource::ReadFrom(std::unique_ptr<Reader> reader) {
    reader_ = std::move(reader);
    auto* buffer = static_cast<uint8_t*>(Allocated(av_malloc(64 * 1024), "the input"));
    readerIo_ = avio_alloc_context(buffer, 64 * 1024, 0, reader_.get(), ReadPacket, nullptr, Seek);
    if (!readerIo_) {
        av_free(buffer);
        throw ToolError("out of memory (the input)");
    }
    url_.clear();
}

AvInput MediaSource::OpenDemuxer(const MediaOptions& o) {
    AVIOContext* io = readerIo_ ? readerIo_ : io_.get();
    if (io) {
        const int64_t r = avio_seek(io, 0, SEEK_SET);
        if (r < 0) throw ToolError("cannot read " + name_ + " again from its start: " + AvErrorText(static_cast<int>(r)));
    }
    AVFormatContext* raw = Allocated(avformat_alloc_context(), "the input");
    raw->interrupt_callback = CancelCallback();
    AVDictionary* options = nullptr;
    const std::string inputRate = std::to_string(o.inputFpsNum) + "/" + std::to_string(o.inputFpsDen);
    if (o.inputFpsNum > 0) av_dict_set(&options, "framerate", inputRate.c_str(), 0);
    // The format first, so that a file of no known format and a damaged
    // file of a known one get different reasons.
    const AVInputFormat* format = nullptr;
    bool byContent = false;  // not only by the file's name
    if (io) {
        byContent = av_probe_input_buffer2(io, &format, nullptr, nullptr, 0, 0) >= 0;
        format = nullptr;
        const int probed = av_probe_input_buffer2(io, &format, url_.c_str(), nullptr, 0, 0);
        if (probed < 0) {
            avformat_free_context(raw);
            av_dict_free(&options);
            // What the probe read is back in the buffer: nothing there, nothing sent.
            if (probed == AVERROR_EOF || ((avio_r8(io), avio_feof(io)) && io->pos == 0))
                throw ToolError(name_ + " is empty: there is no video in it");
            if (probed != AVERROR_INVALIDDATA) throw ToolError("cannot read " + name_ + ": " + AvErrorText(probed));
            throw ToolError(name_ + " is not a video file FFmpeg can read: its contents match no format it knows");
        }
        // A format that opens its files itself (a picture by its name) has
        // no use for ours, and would say so.
        if (!(format->flags & AVFMT_NOFILE)) {
            raw->pb = io;
            raw->flags |= AVFMT_FLAG_CUSTOM_IO;
        }
    }
    int r = avformat_open_input(&raw, url_.c_str(), format, &options);  // frees raw on failure
    const bool rateUnused = av_dict_get(options, "framerate", nullptr, 0) != nullptr;
    av_dict_free(&options);
    if (r < 0) {
        if (format && !byContent)
            throw ToolError(name_ + " is not a video file FFmpeg can read: its contents match no format it knows");
        if (format) throw ToolError(name_ + " is a damaged or incomplete " + format->name + " file (" + AvErrorText(r) + ")");
        throw ToolError("cannot open " + name_ + ": " + AvErrorText(r));
    }
    AvInput input(raw);
    if (rateUnused)
        throw UsageError("--input-fps: " + name_ + " (" + input->iformat->name +
                         ") states its own frame rate; --input-fps is for image sequences and raw video streams");
    r = avformat_find_stream_info(input.get(), nullptr);
    if (r < 0) throw ToolError("cannot read the streams of " + name_ + ": " + AvErrorText(r));
    return input;
}

}  // namespace kest::tool
