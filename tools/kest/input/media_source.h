// Where an input's bytes come from, opened once and read from its start as
// often as the input needs: a file, an image sequence (which its demuxer
// opens file by file), a URL FFmpeg reads, or what arrives only once
// (standard input, a FIFO, a stream that cannot seek), which is first held
// whole in a spill file beside the output, so that it is read like a file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "input/input_plan.h"
#include "input/spill_file.h"
#include "media/av_handles.h"

namespace kest::tool {

class MediaSource {
public:
    // `path` is a file, an image sequence pattern such as img%03d.png, a URL
    // or "-" for standard input. A stream that cannot seek is held until it
    // ends, or with --duration until a little past the range. Throws
    // ToolError naming what failed.
    MediaSource(const std::string& path, const MediaOptions& options);
    ~MediaSource();
    MediaSource(const MediaSource&) = delete;
    MediaSource& operator=(const MediaSource&) = delete;

    const std::string& Name() const { return name_; }

    // A demuxer over the input from its start, its streams found. Throws
    // ToolError saying why an input cannot be read (empty, no known format,
    // damaged) and UsageError for --input-fps given to a format with a rate
    // of its own.
    AvInput OpenDemuxer(const MediaOptions& options);

    // Bytes read at a position, behind a context of our own.
    struct Reader;

private:
    void OpenBytes(const std::string& url);
    void ReadFrom(std::unique_ptr<Reader> reader);

    std::string name_;  // for messages
    std::string url_;
    bool sequence_ = false;
    AvIo io_;                          // FFmpeg's own reader of the file
    std::unique_ptr<Reader> reader_;   // or ours, over a held stream or a redirected file
    AVIOContext* readerIo_ = nullptr;  // the context over reader_
};

}  // namespace kest::tool
