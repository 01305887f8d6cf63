/*
 * Opens a video input, plans an export from it, then hands out its pictures and sound through the
 * FrameSource calls. The MediaInput constructor opens the bytes once and picks the video stream
 * and an optional sound stream. An input that can be read twice has every packet scanned for exact
 * picture times and sound length, then is reopened over the same bytes for decoding. Standard
 * input, a FIFO or another unseekable source is planned from its header and decoded over its one
 * open. The plan fixes rate, frame count, picture size and sample count in shape_ before any
 * decoding. Picture and Audio then only move forward: a mutex-guarded Demuxer feeds each
 * StreamDecoder its own packets, pictures pass through DecodeAhead and PicturePath into a
 * bottom-up buffer, and sound through a fifo of interleaved 16-bit samples.
 */
#include "input/media_input.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "commands/tool_error.h"
#include "input/decode_ahead.h"
#include "input/timestamp_repair.h"
#include "media/av_handles.h"
#include "media/cancel_callback.h"
#include "media/ffmpeg_log.h"

namespace kest::tool {
namespace {

// Ticks times the time base as a double: 180000 ticks at 1/90000 give 2.0 s. AV_NOPTS_VALUE is not
// special here, so it must be ruled out before the call.
double Seconds(int64_t ticks, AVRational timeBase) { return static_cast<double>(ticks) * av_q2d(timeBase); }

// Whole rates print as integers; others print with three significant digits, so 30000/1001 prints
// as "30", because %.3g rounds 29.97 to 30.0 and drops the trailing zero.
std::string RateText(AVRational r) {
    char text[32];
    if (r.den == 1) std::snprintf(text, sizeof text, "%d", r.num);
    else std::snprintf(text, sizeof text, "%.3g", av_q2d(r));
    return text;
}

// Both parts must be positive, so the 0/1 that FFmpeg uses for an unknown rate counts as invalid,
// as does any zero or negative denominator.
bool Valid(AVRational r) { return r.num > 0 && r.den > 0; }

// Where the bytes come from: one open of a file, a FIFO or standard input,
// kept for the whole export. An image sequence is many files, which its
// demuxer opens itself.
struct Source {
    // The path as given, or "standard input" for "-".
    std::string name;  // for messages
    // What FFmpeg opens: "pipe:0", "file:" plus the path, or the path itself for a protocol URL or
    // an image sequence.
    std::string url;
    // Set only for a path with '%' that names no existing file; such a Source has no io, and its
    // demuxer opens each file itself.
    bool sequence = false;
    bool streamed = false;  // cannot be read twice
    // Empty for a sequence; otherwise held for the object's life, so both demuxer opens read the
    // same bytes.
    AvIo io;
};

// Opens the bytes for reading with CancelCallback's interrupt callback, and throws ToolError with
// FFmpeg's reason on failure. An io without normal seeking (a pipe, a FIFO, many network streams)
// is marked streamed, which later picks the single-pass plan.
void OpenBytes(Source& s) {
    AVIOContext* io = nullptr;
    const AVIOInterruptCB cancel = CancelCallback();
    const int r = avio_open2(&io, s.url.c_str(), AVIO_FLAG_READ, &cancel, nullptr);
    if (r < 0) throw ToolError("cannot open " + s.name + ": " + AvErrorText(r));
    s.io.reset(io);
    if (!(io->seekable & AVIO_SEEKABLE_NORMAL)) s.streamed = true;
}

// Sorts the path into one of five kinds before FFmpeg sees it: "-" is standard input; a missing
// path with '%' is an image sequence; a missing path with "://" is a protocol URL; a folder or a
// zero-byte regular file is refused with its own message; anything else that exists is opened as a
// local file.
Source OpenSource(const std::string& path) {
    Source s;
    s.name = path == "-" ? std::string("standard input") : path;
    struct stat st {};
    if (path == "-") {
        s.url = "pipe:0";
        s.streamed = true;
    } else if (::stat(path.c_str(), &st) != 0) {
        if (path.find('%') != std::string::npos) {
            s.url = path;
            s.sequence = true;
            return s;
        }
        // errno still holds the reason stat failed, such as no such file.
        if (path.find("://") == std::string::npos) throw ToolError("cannot open " + path + ": " + std::strerror(errno));
        s.url = path;  // a protocol FFmpeg reads, such as https://
    } else if (S_ISDIR(st.st_mode)) {
        // A folder can never hold the single file FFmpeg would open here.
        throw ToolError(path + " is a folder, not a video file");
    } else if (S_ISREG(st.st_mode) && st.st_size == 0) {
        throw ToolError(path + " is empty (0 bytes): there is no video in it");
    } else {
        // The "file:" prefix makes FFmpeg take the whole path as a local file name, even one with
        // a colon in it.
        s.url = "file:" + path;
    }
    OpenBytes(s);
    return s;
}

// The demuxer over `source`, with the streams found.
AvInput OpenDemuxer(Source& source, const MediaOptions& o) {
    // The cancel callback goes on the format context too, so reads inside the demuxer can be cut
    // short as well as reads of the bytes.
    AVFormatContext* raw = Allocated(avformat_alloc_context(), "the input");
    raw->interrupt_callback = CancelCallback();
    // With AVFMT_FLAG_CUSTOM_IO the format context borrows pb and does not close it, so source.io
    // outlives this demuxer and can be rewound for the second open.
    if (source.io) {
        raw->pb = source.io.get();
        raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    AVDictionary* options = nullptr;
    // The option is set only when --input-fps was given; whether it stays unused after opening
    // shows whether the demuxer takes it.
    const std::string inputRate = std::to_string(o.inputFpsNum) + "/" + std::to_string(o.inputFpsDen);
    if (o.inputFpsNum > 0) av_dict_set(&options, "framerate", inputRate.c_str(), 0);
    // The format first, so that a file of no known format and a damaged
    // file of a known one get different reasons.
    const AVInputFormat* format = nullptr;
    // The first probe, without a file name, tells whether the contents alone match a format; the
    // second lets the name help too, and its result is the format used to open.
    bool byContent = false;  // not only by the file's name
    if (source.io) {
        byContent = av_probe_input_buffer2(source.io.get(), &format, nullptr, nullptr, 0, 0) >= 0;
        format = nullptr;
        const int probed = av_probe_input_buffer2(source.io.get(), &format, source.url.c_str(), nullptr, 0, 0);
        if (probed < 0) {
            // The context is freed before any throw. A probe that hit end of file, or an input
            // whose next byte is already past its end while nothing was ever consumed (position
            // 0), counts as empty, not as unreadable.
            avformat_free_context(raw);
            // What the probe read is back in the buffer: nothing there, nothing sent.
            if (probed == AVERROR_EOF || ((avio_r8(source.io.get()), avio_feof(source.io.get())) && source.io->pos == 0))
                throw ToolError(source.name + " is empty: there is no video in it");
            // AVERROR_INVALIDDATA is what the probe returns when nothing matched; any other error
            // is a read failure and is reported as one.
            if (probed != AVERROR_INVALIDDATA) throw ToolError("cannot read " + source.name + ": " + AvErrorText(probed));
            throw ToolError(source.name + " is not a video file FFmpeg can read: its contents match no format it knows");
        }
    }
    // For a sequence or URL no probe ran, format is null, and FFmpeg probes by itself.
    int r = avformat_open_input(&raw, source.url.c_str(), format, &options);  // frees raw on failure
    // avformat_open_input leaves in options every entry no demuxer option took, so a "framerate"
    // still there means this format has no such option.
    const bool rateUnused = av_dict_get(options, "framerate", nullptr, 0) != nullptr;
    av_dict_free(&options);
    if (r < 0) {
        // A format was found but the one pass could not open it, so the message asks for a file or
        // a streaming format.
        if (source.streamed && format)
            throw ToolError("cannot read " + source.name + " (" + format->name + ") in a single pass (" + AvErrorText(r) +
                            "): save it to a file and export that, or send a streaming format such as MPEG-TS, Matroska or NUT");
        // Only the file's name matched a format, not its contents.
        if (format && !byContent)
            throw ToolError(source.name + " is not a video file FFmpeg can read: its contents match no format it knows");
        // The contents matched this format, yet opening failed, so the file is taken to be damaged
        // or cut short.
        if (format)
            throw ToolError(source.name + " is a damaged or incomplete " + format->name + " file (" + AvErrorText(r) + ")");
        throw ToolError("cannot open " + source.name + ": " + AvErrorText(r));
    }
    // From here the context is owned by AvInput and is closed on any throw.
    AvInput input(raw);
    if (rateUnused)
        throw UsageError("--input-fps: " + source.name + " (" + input->iformat->name +
                         ") states its own frame rate; --input-fps is for image sequences and raw video streams");
    // Reads ahead to fill in codec parameters and rates; the packets it reads stay buffered and
    // come back from av_read_frame.
    r = avformat_find_stream_info(input.get(), nullptr);
    if (r < 0) throw ToolError("cannot read the streams of " + source.name + ": " + AvErrorText(r));
    return input;
}

// Takes FFmpeg's best stream of `type` unless it is an attached picture (cover art), else the
// first such stream that is not one, else -1. A sound file whose only picture is cover art thus
// has no video stream.
int FindStream(AVFormatContext* input, AVMediaType type) {
    const int best = av_find_best_stream(input, type, -1, -1, nullptr, 0);
    if (best >= 0 && !(input->streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC)) return best;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* s = input->streams[i];
        if (s->codecpar->codec_type == type && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) return static_cast<int>(i);
    }
    return -1;
}

// One frame's length in `timeBase`, rounded to the nearest tick: 25 fps at 1/90000 gives 3600, and
// 30000/1001 at 1/1000 gives 33 (from 33.37). A time base coarser than a frame would round to 0,
// so the result is at least 1.
int64_t FrameTicks(AVRational rate, AVRational timeBase) {
    return std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), timeBase));
}

// What one read of the packets tells before anything is decoded.
struct PacketScan {
    // Sorted only after the whole read, since packets come in decode order.
    std::vector<int64_t> times;  // the pictures' presentation times, sorted
    // Of the last video packet read, or one frame's ticks when it states none.
    int64_t lastDuration = 0;
    // The first timed sound packet in read order, in the sound's time base; AV_NOPTS_VALUE when
    // none had a time.
    int64_t audioFirst = AV_NOPTS_VALUE;
    int64_t audioTicks = 0;      // the sound's length from its packets' durations
    bool audioDurationsKnown = true;
    int64_t audioPackets = 0;
    int repairs = 0;
};

// Reads the whole input once, before decoding. Each chosen packet is passed through the timestamp
// repair first (with one frame's ticks for video, 0 for sound), so the times kept are the repaired
// ones the decoders will later see. A read error ends the scan as end of file does.
PacketScan ScanPackets(AVFormatContext* input, int video, int audio, AVRational nominalRate) {
    const AVRational videoBase = input->streams[video]->time_base;
    const int64_t frameTicks = FrameTicks(nominalRate, videoBase);
    TimestampRepair repair((input->iformat->flags & AVFMT_TS_DISCONT) != 0);
    PacketScan scan;
    AvPacket packet(Allocated(av_packet_alloc(), "a packet"));
    int64_t previous = AV_NOPTS_VALUE;
    while (av_read_frame(input, packet.get()) >= 0) {
        const int index = packet->stream_index;
        // Packets of other streams and packets the demuxer flags to discard are skipped without
        // repair.
        if ((index == video || index == audio) && !(packet->flags & AV_PKT_FLAG_DISCARD)) {
            const AVRational tb = input->streams[index]->time_base;
            repair.Repair(*packet, tb, index == video ? frameTicks : 0);
            if (index == video) {
                int64_t t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                // A picture with neither pts nor dts follows the previous one by one frame: at 25
                // fps in 1/90000, times 0, 3600 and an untimed packet give 0, 3600, 7200; an
                // untimed first picture gets 0.
                if (t == AV_NOPTS_VALUE) t = previous == AV_NOPTS_VALUE ? 0 : previous + frameTicks;
                scan.times.push_back(t);
                previous = t;
                scan.lastDuration = packet->duration > 0 ? packet->duration : frameTicks;
            } else {
                ++scan.audioPackets;
                const int64_t t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                // Only the first timed packet is kept; later ones are counted but not compared.
                if (scan.audioFirst == AV_NOPTS_VALUE && t != AV_NOPTS_VALUE) scan.audioFirst = t;
                // One packet without a duration makes the summed length unusable, and the header's
                // duration is used instead.
                if (packet->duration > 0) scan.audioTicks += packet->duration;
                else scan.audioDurationsKnown = false;
            }
        }
        av_packet_unref(packet.get());
    }
    // With B-frames presentation order differs from read order; HighestRate and the first and last
    // times both need them sorted.
    std::sort(scan.times.begin(), scan.times.end());
    scan.repairs = repair.Repairs();
    return scan;
}

// The rate that keeps every picture of the input: its nominal rate, or for
// a variable rate the highest it holds for a few pictures in a row (not the
// average, which drops pictures where the rate is above it).
AVRational HighestRate(const std::vector<int64_t>& times, AVRational timeBase, AVRational average, AVRational nominal,
                       bool& variable) {
    // Measures the rate over windows of up to 8 intervals and keeps the fastest. Fewer than 3
    // pictures give too few intervals, so the average is returned as is.
    variable = false;
    if (times.size() < 3) return average;
    const std::size_t span = std::min<std::size_t>(8, times.size() - 1);
    double peak = 0;
    for (std::size_t i = 0; i + span < times.size(); ++i) {
        const double seconds = Seconds(times[i + span] - times[i], timeBase);
        // Windows whose ends share a time are skipped. Example in 1/1000: 8 intervals across 133
        // ms give 8 / 0.133 = 60.15 fps.
        if (seconds > 0) peak = std::max(peak, static_cast<double>(span) / seconds);
    }
    // Timestamps in milliseconds jitter by up to 1 % at 120 fps.
    if (peak <= 0 || (Valid(average) && peak <= av_q2d(average) * 1.025)) return average;
    // A peak no more than 2.5 % above the average counts as jitter on a constant rate, so the
    // average is kept and `variable` stays false; a peak with no positive window does the same.
    variable = true;
    // Timestamps in milliseconds jitter: the stream's own rate, or the
    // nearest usual one, is meant.
    auto near = [peak](AVRational r) { return Valid(r) && std::fabs(av_q2d(r) - peak) <= 0.015 * peak; };
    // `nominal` is the stream's own grid rate, preferred when within 1.5 % of the peak.
    if (near(nominal)) return nominal;
    // Otherwise the usual rate nearest the peak within 1.5 % wins: for a peak of 60.15, 60 (0.15
    // off) beats 60000/1001 (0.21 off).
    const AVRational usual[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {48, 1},  {50, 1}, {60000, 1001},
                                {60, 1},       {5, 1},  {10, 1}, {12, 1},       {15, 1}, {20, 1}, {120, 1}};
    AVRational best{0, 1};
    for (const AVRational& r : usual)
        if (near(r) && (!Valid(best) || std::fabs(av_q2d(r) - peak) < std::fabs(av_q2d(best) - peak))) best = r;
    // No usual rate near: the peak itself as a fraction with a denominator of at most 1001, such
    // as 37/1 for 37.0.
    return Valid(best) ? best : av_d2q(peak, 1001);
}

// One demuxer feeding the video and the sound decoders, each taking its own
// stream's packets at its own pace from its own thread.
class Demuxer {
public:
    // Ticks and repair mode come from the same rules as ScanPackets, so decoding repairs the
    // packets as the scan did.
    Demuxer(AvInput input, int video, int audio, AVRational nominalRate)
        : input_(std::move(input)),
          video_(video),
          audio_(audio),
          frameTicks_(FrameTicks(nominalRate, input_->streams[video]->time_base)),
          repair_((input_->iformat->flags & AVFMT_TS_DISCONT) != 0) {}

    AVFormatContext* Format() const { return input_.get(); }

    // The next packet of `stream` moved into `to`; false at the end of the
    // input or when reading failed (`failure` says why).
    bool Read(int stream, AVPacket* to, std::string& failure) {
        // Holds the lock for the whole call, including reads from the file, so the two decoding
        // threads never read the demuxer at once and the repair sees packets in file order.
        std::lock_guard lock(mutex_);
        std::deque<AvPacket>& waiting = queues_[stream];
        // Packets already read for this stream go first, in the order they were read.
        if (!waiting.empty()) {
            av_packet_move_ref(to, waiting.front().get());
            waiting.pop_front();
            return true;
        }
        // Reads until a packet of `stream` turns up; packets of the other chosen stream wait in
        // its queue until its decoder asks.
        while (!ended_) {
            const int r = av_read_frame(input_.get(), to);
            if (r < 0) {
                // The end is sticky: once reading stops, both streams get their queued packets and
                // then false.
                ended_ = true;
                // End of file leaves failure_ empty, so a normal end carries no reason.
                if (r != AVERROR_EOF) failure_ = std::string("reading failed: ") + AvErrorText(r);
                break;
            }
            const int index = to->stream_index;
            if ((index != video_ && index != audio_) || (to->flags & AV_PKT_FLAG_DISCARD)) {
                av_packet_unref(to);
                continue;
            }
            // Repaired once, here, before the packet goes to either stream.
            repair_.Repair(*to, input_->streams[index]->time_base, index == video_ ? frameTicks_ : 0);
            if (index == stream) return true;
            // Allocating a packet to keep for the other stream can fail; that ends the input for
            // both streams with a reason.
            AvPacket kept(av_packet_alloc());
            if (!kept) {
                ended_ = true;
                failure_ = "out of memory for a packet";
                break;
            }
            av_packet_move_ref(kept.get(), to);
            queues_[index].push_back(std::move(kept));
        }
        // Every false return carries the stored reason, so both decoders learn of a read failure,
        // however late they ask.
        failure = failure_;
        return false;
    }

    // Locked because the decoding threads may be inside Read.
    int Repairs() {
        std::lock_guard lock(mutex_);
        return repair_.Repairs();
    }

private:
    AvInput input_;
    int video_, audio_;
    int64_t frameTicks_;
    std::mutex mutex_;
    TimestampRepair repair_;
    // One queue per stream index, for packets read ahead of the stream that asked.
    std::map<int, std::deque<AvPacket>> queues_;
    bool ended_ = false;
    std::string failure_;
};

// One stream's decoder, fed from the shared demuxer.
class StreamDecoder {
public:
    // Sets up a decoder from the stream's parameters and throws ToolError naming `name` when none
    // exists or it will not open. pkt_timebase tells the decoder the packets' time base, so its
    // frame times come out in the stream's ticks.
    StreamDecoder(Demuxer& demuxer, int streamIndex, int threads, const std::string& name)
        : demuxer_(demuxer), index_(streamIndex) {
        const AVStream* stream = demuxer.Format()->streams[index_];
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!decoder) throw ToolError(name + ": no decoder for " + avcodec_get_name(stream->codecpar->codec_id));
        codec_.reset(Allocated(avcodec_alloc_context3(decoder), "a decoder"));
        int r = avcodec_parameters_to_context(codec_.get(), stream->codecpar);
        if (r < 0) throw ToolError(name + ": cannot set up the " + decoder->name + " decoder: " + AvErrorText(r));
        codec_->pkt_timebase = stream->time_base;
        // 0 leaves the thread count to FFmpeg.
        codec_->thread_count = threads;
        r = avcodec_open2(codec_.get(), decoder, nullptr);
        if (r < 0) throw ToolError(name + ": cannot open the " + decoder->name + " decoder: " + AvErrorText(r));
        packet_.reset(Allocated(av_packet_alloc(), "a packet"));
        frame_.reset(Allocated(av_frame_alloc(), "a decoded frame"));
    }

    // Valid until the next call to Next.
    AVFrame* Frame() const { return frame_.get(); }
    const std::string& Failure() const { return failure_; }

    // The next decoded frame; false at the end of the stream or on a failure.
    bool Next() {
        // Asks for a frame first and feeds one packet only when the decoder needs more, so one
        // packet can give several frames or none.
        for (;;) {
            int r = avcodec_receive_frame(codec_.get(), frame_.get());
            if (r == 0) return true;
            if (r == AVERROR_EOF) return false;
            if (r != AVERROR(EAGAIN)) {
                failure_ = std::string("decoding failed: ") + AvErrorText(r);
                return false;
            }
            // After the flush, EAGAIN would not change, so the stream ends here.
            if (flushed_) return false;
            std::string why;
            if (demuxer_.Read(index_, packet_.get(), why)) {
                // A damaged packet is skipped, as players do; the frames
                // around it still come.
                (void)avcodec_send_packet(codec_.get(), packet_.get());
                av_packet_unref(packet_.get());
            } else {
                // A read failure is kept, yet the decoder is still drained, so Failure can be
                // non-empty while Next keeps returning frames.
                if (!why.empty()) failure_ = why;
                // A null packet starts draining; the decoder then gives its held frames and
                // AVERROR_EOF.
                avcodec_send_packet(codec_.get(), nullptr);
                flushed_ = true;
            }
        }
    }

private:
    Demuxer& demuxer_;
    int index_;
    AvCodec codec_;
    AvPacket packet_;
    AvFrame frame_;
    bool flushed_ = false;
    std::string failure_;
};

// The frame's duration, in the stream's time base: libavutil from 57.30.100 on has `duration`,
// older versions `pkt_duration`.
int64_t FrameDuration(const AVFrame* f) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
    return f->duration;
#else
    return f->pkt_duration;
#endif
}

// The FrameSource over one input: it plans the whole export in its constructor and afterwards
// decodes only as far as Picture and Audio ask.
class MediaInput final : public FrameSource {
public:
    MediaInput(const std::string& path, const MediaOptions& options) : source_(OpenSource(path)) {
        const std::string& name = source_.name;
        // The first demuxer; for a file it serves only the packet scan, for a single-pass input it
        // also does the decoding.
        AvInput first = OpenDemuxer(source_, options);
        const int videoIndex = FindStream(first.get(), AVMEDIA_TYPE_VIDEO);
        if (videoIndex < 0) throw ToolError(name + " has no video stream");
        const int audioIndex = options.audio ? FindStream(first.get(), AVMEDIA_TYPE_AUDIO) : -1;
        const AVStream* videoStream = first->streams[videoIndex];
        // Discarded streams are dropped inside the demuxer; ScanPackets and Demuxer::Read also
        // filter by index.
        for (unsigned i = 0; i < first->nb_streams; ++i)
            if (static_cast<int>(i) != videoIndex && static_cast<int>(i) != audioIndex)
                first->streams[i]->discard = AVDISCARD_ALL;
        timeBase_ = videoStream->time_base;

        // The stated average rate, then the time-grid rate, then 25, so later divisions by the
        // rate always have a valid one.
        AVRational nominal = videoStream->avg_frame_rate;
        if (!Valid(nominal)) nominal = videoStream->r_frame_rate;
        if (!Valid(nominal)) nominal = AVRational{25, 1};

        // Needs only the header, so the size is known before the scan.
        PictureShape(first.get(), videoStream, options);

        // A file is read twice over one open: its packets first, for the
        // exact times of its pictures and sound, then decoded. What arrives
        // once (standard input, a FIFO) is planned from what its header says.
        PacketScan scan;
        const std::string format = first->iformat->name;
        // "image2" or any demuxer whose name ends in "_pipe" is a picture format; the length check
        // keeps compare inside the string.
        const bool imageFormat = format == "image2" || (format.size() > 5 && format.compare(format.size() - 5, 5, "_pipe") == 0);
        if (!source_.streamed) {
            // Decoding reads the same packets again and says what is wrong with them.
            FfmpegLogMuted muted;
            scan = ScanPackets(first.get(), videoIndex, audioIndex, nominal);
            if (scan.times.empty()) throw ToolError(name + ": the video stream holds no pictures");
            // A file with exactly one picture is a still, whatever its format.
            still_ = scan.times.size() == 1;
        } else {
            // Without a scan, only the format shows a still picture.
            still_ = imageFormat;
            // An index that came after the pictures it points to (an MP4
            // written without +faststart) sends the demuxer back to bytes
            // that a single pass has already let go.
            const AVIndexEntry* firstPicture = avformat_index_get_entry(first->streams[videoIndex], 0);
            const AVIOContext* io = source_.io.get();
            // io->pos minus the buffered bytes is the file offset of the earliest byte still held;
            // a first picture before it can no longer be read in a single pass.
            if (firstPicture && io && firstPicture->pos < io->pos - (io->buf_end - io->buffer))
                throw ToolError(name + " keeps its index after its pictures (" + format +
                                "), which a single pass cannot go back to: save it to a file and export that, "
                                "or write it with -movflags +faststart");
        }

        // The rate: asked for, or the input's within the player's 60.
        AVRational rate{options.fpsNum, options.fpsDen};
        // Only when no --fps was given: the scanned highest rate for a file, or the header's rate
        // for a single-pass input.
        if (!Valid(rate)) {
            bool variable = false;
            rate = source_.streamed ? nominal : HighestRate(scan.times, timeBase_, nominal, videoStream->r_frame_rate, variable);
            if (!Valid(rate)) rate = AVRational{25, 1};
            if (variable)
                notes_.push_back("at " + RateText(rate) + " fps, the highest frame rate of the input, which varies (" +
                                 RateText(videoStream->avg_frame_rate) + " fps on average): no picture is dropped");
            // Rates above kMaxFramesPerSecond are capped to it, with a note.
            if (av_cmp_q(rate, AVRational{kMaxFramesPerSecond, 1}) > 0) {
                notes_.push_back("at 60 fps: the input runs at " + RateText(rate) +
                                 " fps, faster than the player's clock ticks (60 a second); pictures were dropped by time");
                rate = AVRational{kMaxFramesPerSecond, 1};
            }
        }
        // Reduced so that num and den fit in int32: 60000/1000 becomes 60/1.
        av_reduce(&rate.num, &rate.den, rate.num, rate.den, INT32_MAX);
        shape_.rate = rate.num;
        shape_.scale = rate.den;
        const double fps = av_q2d(rate);

        // The range, in seconds from the first picture.
        int64_t audioFirst = scan.audioFirst;
        if (!source_.streamed) {
            // Times count from the earliest picture, so an input starting at 10 s has its first
            // picture at 0.
            origin_ = scan.times.front();
        } else {
            // No scan: the stream's start time, else the format's start converted from
            // AV_TIME_BASE microseconds, else 0.
            origin_ = videoStream->start_time != AV_NOPTS_VALUE ? videoStream->start_time
                      : first->start_time != AV_NOPTS_VALUE ? av_rescale_q(first->start_time, AV_TIME_BASE_Q, timeBase_)
                                                            : 0;
        }
        const AVStream* audioStream = audioIndex >= 0 ? first->streams[audioIndex] : nullptr;
        // For a single-pass input, or when no sound packet had a time, the header's start time is
        // used.
        if (audioStream && audioFirst == AV_NOPTS_VALUE) audioFirst = audioStream->start_time;
        // Seconds from the first picture to the first sound: sound at 0.00 s with the first
        // picture at 0.04 s gives -0.04.
        const double audioStart =
            audioStream && audioFirst != AV_NOPTS_VALUE ? Seconds(audioFirst, audioStream->time_base) - Seconds(origin_, timeBase_) : 0;
        // -1 until a length is known.
        double audioLength = -1;  // seconds, unknown
        // The summed packet durations, trusted only when every scanned packet stated one; else the
        // header's duration, if any.
        if (audioStream && !source_.streamed && scan.audioDurationsKnown)
            audioLength = Seconds(scan.audioTicks, audioStream->time_base);
        else if (audioStream && audioStream->duration > 0)
            audioLength = Seconds(audioStream->duration, audioStream->time_base);

        double videoEnd = -1;
        if (still_) {
            // A still lasts as long as --duration asks, else until its sound ends, else
            // kStillSeconds after --start.
            videoEnd = options.duration >= 0       ? options.start + options.duration
                       : audioLength > 0 ? audioStart + audioLength
                                         : options.start + kStillSeconds;
            // A note only when the length was not asked for.
            if (options.duration < 0)
                notes_.push_back(audioLength > 0 ? "a still picture, shown as long as its sound lasts"
                                                 : "a still picture, shown for " + RateText(AVRational{static_cast<int>(kStillSeconds), 1}) +
                                                       " s (--duration sets how long)");
        } else if (!source_.streamed) {
            // Last picture time plus its duration, from the origin: pictures every 3600 ticks
            // ending at 896400, with 3600 more, in 1/90000, give 10 s.
            videoEnd = Seconds(scan.times.back() + scan.lastDuration - origin_, timeBase_);
        } else if (first->duration != AV_NOPTS_VALUE && first->duration > 0 &&
                   first->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
            // The header's end is used only when it is positive and not estimated from the
            // bitrate.
            const int64_t formatStart = first->start_time != AV_NOPTS_VALUE ? first->start_time : 0;
            videoEnd = Seconds(formatStart + first->duration, AV_TIME_BASE_Q) - Seconds(origin_, timeBase_);
        } else if (options.duration < 0) {
            // With --duration given, videoEnd stays -1 and the range is --start plus --duration.
            throw ToolError(name + " (" + format +
                            ") does not say how long it is, and the export must know its frame count before it starts: "
                            "give --duration, or save it to a file and export that");
        }
        // Only checked when an end is known.
        if (videoEnd >= 0 && options.start >= videoEnd)
            throw ToolError("--start " + std::to_string(options.start) + " s lies past the end of the video (" +
                            std::to_string(videoEnd) + " s)");
        // An asked --duration shortens the range but never lengthens it past the video's end.
        double rangeEnd = videoEnd >= 0 ? videoEnd : options.start + options.duration;
        if (options.duration >= 0) rangeEnd = std::min(rangeEnd, options.start + options.duration);
        // A range shorter than one output frame still shows its picture once.
        const int64_t frames = std::max<int64_t>(1, std::llround((rangeEnd - options.start) * fps));
        // Example: 10 s at 30000/1001 is 299.7, rounded to 300 frames; a range shorter than half a
        // frame still gives 1.
        if (frames > INT32_MAX) throw ToolError(name + " has too many frames for one movie");
        shape_.frameCount = static_cast<int32_t>(frames);
        // --start in the video's ticks: 2.5 s at 1/90000 is 225000.
        startTicks_ = std::llround(options.start / av_q2d(timeBase_));
        // A single-pass plan from the header is checked at its end for pictures that go on.
        checkLonger_ = source_.streamed && !still_ && options.duration < 0;
        if (scan.repairs > 0) repairedInScan_ = true;

        if (audioStream) {
            const AVCodecParameters* p = audioStream->codecpar;
            shape_.hasAudio = true;
            // 48000 Hz when the stream states no rate; anything but mono becomes stereo.
            shape_.audioRate = p->sample_rate > 0 ? p->sample_rate : 48000;
            shape_.audioChannels = p->ch_layout.nb_channels == 1 ? 1 : 2;
            // The range's exact sample count: 300 frames at 30000/1001 and 48000 Hz give 300 ×
            // 48000 × 1001 / 30000 = 480480.
            const int64_t rangeSamples = av_rescale(shape_.frameCount, int64_t{shape_.audioRate} * rate.den, rate.num);
            // Sample frames of silence before the sound starts; a negative value is sound before
            // --start that is dropped.
            lead_ = std::llround((audioStart - options.start) * shape_.audioRate);
            int64_t samples = rangeSamples;
            if (!source_.streamed && scan.audioPackets == 0) {
                samples = 0;
                notes_.push_back("the sound stream holds no samples: the movie's sound is silence");
            } else if (audioLength >= 0) {
                // Silence plus sound, kept within the range: sound 0.5 s after --start and 3 s
                // long at 48000 Hz gives 24000 + 144000 = 168000.
                samples = std::clamp<int64_t>(lead_ + std::llround(audioLength * shape_.audioRate), 0, rangeSamples);
            }
            // Without a known length the sound is planned to fill the range.
            if (samples > INT32_MAX) throw ToolError(name + ": the sound is too long for one movie");
            shape_.audioSamples = static_cast<int32_t>(samples);
        }

        // The decoding read, over the same open.
        audioIndex_ = audioStream && shape_.audioSamples > 0 ? audioIndex : -1;
        // A single pass keeps its one open; a sound not decoded has its packets discarded, so none
        // wait in the demuxer's queue.
        if (source_.streamed) {
            if (audioIndex_ < 0 && audioIndex >= 0) first->streams[audioIndex]->discard = AVDISCARD_ALL;
            demuxer_ = std::make_unique<Demuxer>(std::move(first), videoIndex, audioIndex_, nominal);
        } else {
            // Closing the first demuxer leaves source_.io open, since it was custom IO.
            first.reset();
            if (source_.io) {
                // A sequence has no io; its demuxer reopens its files from the url.
                const int64_t r = avio_seek(source_.io.get(), 0, SEEK_SET);
                if (r < 0) throw ToolError("cannot read " + name + " again from its start: " + AvErrorText(static_cast<int>(r)));
            }
            AvInput again = [&] {
                FfmpegLogMuted muted;
                return OpenDemuxer(source_, options);
            }();
            // The stream indices from the first open are used again, so the second open must have
            // at least as many streams.
            if (static_cast<int>(again->nb_streams) <= std::max(videoIndex, audioIndex))
                throw ToolError(name + " changed while it was read");
            // Uses audioIndex_, so a sound with nothing to export is discarded in this open too.
            for (unsigned i = 0; i < again->nb_streams; ++i)
                if (static_cast<int>(i) != videoIndex && static_cast<int>(i) != audioIndex_)
                    again->streams[i]->discard = AVDISCARD_ALL;
            demuxer_ = std::make_unique<Demuxer>(std::move(again), videoIndex, audioIndex_, nominal);
        }
        frameTicks_ = FrameTicks(nominal, timeBase_);
        // The whole range in the video's ticks: 300 frames at 25 fps in 1/90000 give 1080000, the
        // end time a still picture is given.
        stillEndPts_ = av_rescale_q(shape_.frameCount, av_inv_q(rate), timeBase_);

        const AVStream* decodedVideo = demuxer_->Format()->streams[videoIndex];
        Deinterlace deinterlace = Deinterlace::Off;
        const AVFieldOrder order = decodedVideo->codecpar->field_order;
        const bool interlaced = order == AV_FIELD_TT || order == AV_FIELD_BB || order == AV_FIELD_TB || order == AV_FIELD_BT;
        // On deinterlaces every picture; Auto deinterlaces only when the stored field order says
        // the stream is interlaced.
        if (options.deinterlace == MediaOptions::DeinterlaceMode::On) deinterlace = Deinterlace::All;
        else if (options.deinterlace == MediaOptions::DeinterlaceMode::Auto && interlaced) deinterlace = Deinterlace::Flagged;
        if (deinterlace == Deinterlace::Flagged)
            notes_.push_back("deinterlaced, as the video is interlaced (--deinterlace off keeps its fields)");
        PicturePathSettings way;
        way.width = shape_.width;
        way.height = shape_.height;
        way.rate = rate;
        way.timeBase = timeBase_;
        // turn_ comes from PictureShape, so it must run first.
        way.turn = turn_;
        way.deinterlace = deinterlace;
        // Decoding has a thread of its own and the filters run on the
        // export's: on two cores the two keep both busy, and filter threads
        // beside them would only add the rows their slices share and the
        // waits for one another.
        way.threads = std::thread::hardware_concurrency() <= 2 ? 1 : 0;
        // The filter chain that turns decoded frames into pictures of the export's size and rate.
        pictures_ = std::make_unique<PicturePath>(way);
        filtered_.reset(Allocated(av_frame_alloc(), "a picture"));

        // The video decoder is driven from DecodeAhead's own thread from here on.
        video_ = std::make_unique<StreamDecoder>(*demuxer_, videoIndex, options.threads, name);
        StreamDecoder* video = video_.get();
        // The lambdas hold a raw pointer to video_, so video_ must outlive videoAhead_.
        videoAhead_ = std::make_unique<DecodeAhead>(
            [video](AVFrame* to) {
                if (!video->Next()) return false;
                av_frame_move_ref(to, video->Frame());
                return true;
            },
            [video] { return video->Failure(); });
        // Sound is decoded on the calling thread, as Audio asks for it.
        if (audioIndex_ >= 0) audio_ = std::make_unique<StreamDecoder>(*demuxer_, audioIndex_, options.threads, name);
    }

    ~MediaInput() override {
        videoAhead_.reset();  // stops the decoding thread before what it uses goes
        // swrLayout_ is a plain C struct, so its channel map is freed by hand.
        av_channel_layout_uninit(&swrLayout_);
    }
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    const SourceShape& Shape() const override { return shape_; }
    std::string Failure() const override { return failure_; }

    // Adds notes that depend on how far decoding went, so the list is complete only after the
    // export.
    std::vector<std::string> Notes() const override {
        std::vector<std::string> notes = notes_;
        if (repairedInScan_ || demuxer_->Repairs() > 0)
            notes.push_back("the input's timestamps jumped and were repaired, as its format allows");
        // A shortfall of one frame is taken as rounding and not noted; the note also needs at
        // least one picture decoded and Picture called once.
        if (!still_ && delivered_ >= 0 && shape_.frameCount - produced_ > 1 && produced_ > 0)
            notes.push_back("the input ended early: " + std::to_string(produced_) + " of " + std::to_string(shape_.frameCount) +
                            " frames; the last picture was held to the end");
        if (longer_)
            notes.push_back("the input went on past the length its header states; the movie ends there, at " +
                            std::to_string(shape_.frameCount) + " frames (--duration sets the length)");
        // FfmpegInputProblems and FfmpegLogShown come from the FFmpeg log handling; the note
        // appears only when problems were counted but not shown.
        const int problems = FfmpegInputProblems();
        if (problems > 0 && !FfmpegLogShown())
            notes.push_back("FFmpeg reported problems in the input (kest export -v shows them)");
        return notes;
    }

    // Moves forward to `frame`, converting only the picture that is asked for, so skipped frames
    // cost no copy. A frame at or before delivered_ returns the buffer as it is, and a failure
    // stops the loop and returns the latest picture held.
    const uint8_t* Picture(int32_t frame) override {
        // An out-of-range frame becomes the nearest valid one.
        frame = std::clamp(frame, 0, shape_.frameCount - 1);
        while (delivered_ < frame && failure_.empty()) {
            if (picturesEnded_) {
                ++delivered_;  // the last picture stays on screen
                continue;
            }
            std::string why;
            switch (pictures_->Next(filtered_.get(), why)) {
                case PicturePath::Result::Picture:
                    ++delivered_;
                    ++produced_;
                    if (delivered_ == frame) Convert(filtered_.get());
                    av_frame_unref(filtered_.get());
                    // Reaching the last planned frame of a header-planned input triggers one look
                    // past it.
                    if (delivered_ == shape_.frameCount - 1 && checkLonger_) longer_ = GoesOn();
                    break;
                case PicturePath::Result::Hungry:
                    // The filters need another decoded picture before they can give one.
                    FeedPicture();
                    break;
                case PicturePath::Result::Ended:
                    picturesEnded_ = true;
                    // Ending without a single picture is a failure; after at least one, the last
                    // is held.
                    if (produced_ == 0) failure_ = source_.name + ": no picture could be decoded";
                    break;
                case PicturePath::Result::Failed:
                    failure_ = source_.name + ": " + why;
                    break;
            }
        }
        return picture_.data();
    }

    const int16_t* Audio(int32_t start, int32_t count) override {
        // Starts from silence, so parts with no sound need no writing; a negative count gives an
        // empty buffer.
        sound_.assign(static_cast<std::size_t>(std::max(count, 0)) * shape_.audioChannels, 0);
        if (!audio_) return sound_.data();
        // Calls are contiguous; a gap would be skipped over.
        while (position_ < start) TakeSamples(nullptr, static_cast<int32_t>(std::min<int64_t>(start - position_, 65536)));
        // Samples are moved straight into sound_, whose size was just set.
        TakeSamples(sound_.data(), count);
        return sound_.data();
    }

private:
    // The export's picture size: the stored picture turned upright and with
    // square pixels, fitted into 512 x 512 unless a size is asked for.
    void PictureShape(AVFormatContext* format, const AVStream* stream, const MediaOptions& options) {
        // A stream with no picture size is refused, since every size below derives from it.
        const int32_t width = stream->codecpar->width, height = stream->codecpar->height;
        if (width <= 0 || height <= 0) throw ToolError(source_.name + ": the video stream has no picture size");
        bool sidesSwap = false;
        int degrees = 0;
        if (options.autorotate) {
            const auto* matrix =
                reinterpret_cast<const int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
            // turn_, the degrees and whether width and height trade places come from TurnFilters,
            // given the display matrix or null.
            turn_ = TurnFilters(matrix, degrees, sidesSwap);
            // 270 degrees clockwise is reported as 90 degrees anticlockwise.
            const std::string turn = degrees == 270 ? "90° anticlockwise" : std::to_string(degrees) + "° clockwise";
            if (degrees != 0)
                notes_.push_back("turned " + turn + ", as the video says it is shown (--no-autorotate keeps it as stored)");
        }
        // The sample aspect from the stream or its frames; an invalid one counts as square pixels.
        AVRational sar = av_guess_sample_aspect_ratio(format, const_cast<AVStream*>(stream), nullptr);
        if (!Valid(sar)) sar = AVRational{1, 1};
        // Shown size with square pixels: 720 × 576 with a sample aspect of 16/15 is 768 × 576,
        // swapped when the picture is turned by 90 or 270 degrees.
        double shownWidth = width * av_q2d(sar), shownHeight = height;
        if (sidesSwap) std::swap(shownWidth, shownHeight);
        // An asked size is taken as both width and height given.
        if (options.width > 0) {
            shape_.width = options.width;
            shape_.height = options.height;
        } else {
            DefaultPictureSize(static_cast<int32_t>(std::clamp(std::round(shownWidth), 1.0, double{INT32_MAX})),
                               static_cast<int32_t>(shownHeight), shape_.width, shape_.height);
        }
        // Each row holds 3 bytes a pixel, rounded up to a multiple of 4: width 510 gives 1530,
        // then 1532.
        stride_ = (shape_.width * 3 + 3) / 4 * 4;
        // Assigned only here, so the pointer Picture returns stays the same for the object's life.
        picture_.assign(static_cast<std::size_t>(stride_) * shape_.height, 0);
    }

    // Whether pictures go on past the planned end: a header that said less
    // than the stream holds. One more frame may come from rounding.
    bool GoesOn() {
        // Needs two more pictures before calling the input longer, since the planned count was
        // rounded and may be one short. The pictures taken are past the movie's end and are
        // dropped.
        int more = 0;
        while (more < 2 && failure_.empty()) {
            std::string why;
            const PicturePath::Result r = pictures_->Next(filtered_.get(), why);
            if (r == PicturePath::Result::Picture) {
                ++more;
                av_frame_unref(filtered_.get());
            } else if (r == PicturePath::Result::Hungry) {
                FeedPicture();
            } else {
                break;
            }
        }
        failure_.clear();  // what comes after the movie's end is no reason to fail it
        return more >= 2;
    }

    // Hands the filters the next decoded picture, timed from the range's start.
    void FeedPicture() {
        // Null means the decoder stopped, by failing or by reaching its end.
        AVFrame* f = videoAhead_->Next();
        if (!f) {
            const std::string why = videoAhead_->Failure();
            if (!why.empty()) {
                failure_ = source_.name + ": video " + why;
                return;
            }
            // Ending sets the last picture's end: a still lasts at least through the whole range;
            // otherwise the last picture keeps its own duration.
            const std::string ended = pictures_->End(still_ ? std::max(stillEndPts_, lastPts_ + 1) : lastPts_ + lastDuration_);
            if (!ended.empty()) failure_ = source_.name + ": " + ended;
            return;
        }
        // Times are set relative to the origin and --start, so the range begins at 0 and earlier
        // pictures get negative times: with origin 0 and --start 2 s in 1/90000, a picture at
        // 183600 gets 3600. An untimed picture follows the previous one by its duration.
        int64_t t = f->best_effort_timestamp;
        int64_t pts = t == AV_NOPTS_VALUE ? (lastPts_ == INT64_MIN ? 0 : lastPts_ + lastDuration_) : t - origin_ - startTicks_;
        // Pictures go forward in time; one out of order shows right after.
        if (lastPts_ != INT64_MIN && pts <= lastPts_) pts = lastPts_ + 1;
        // A time equal to or before the last is pushed one tick past it: 7200 after 7200 becomes
        // 7201.
        f->pts = pts;
        lastPts_ = pts;
        // The frame's own duration, else one frame at the nominal rate, for an untimed next
        // picture and for the end.
        lastDuration_ = FrameDuration(f) > 0 ? FrameDuration(f) : frameTicks_;
        const std::string why = pictures_->Feed(f);
        if (!why.empty()) failure_ = source_.name + ": " + why;
    }

    // Copies rows bottom-up, top row of the frame into the last row of the buffer, 3 bytes a
    // pixel. Only the overlap of the two sizes is copied; the rest keeps what it held.
    void Convert(const AVFrame* f) {
        const int32_t w = std::min(shape_.width, f->width), h = std::min(shape_.height, f->height);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(&picture_[static_cast<std::size_t>(shape_.height - 1 - y) * stride_],
                        f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0], static_cast<std::size_t>(w) * 3);
    }

    // Moves `count` sample frames of the exported sound into `to` (or drops
    // them when `to` is null): silence before the sound, the decoded sound,
    // silence after it.
    void TakeSamples(int16_t* to, int32_t count) {
        // position_ counts every sample frame passed, heard or not, so the lead and the range line
        // up whatever the calls ask.
        const int channels = shape_.audioChannels;
        int32_t done = 0;
        while (done < count) {
            // The first sound is decoded once; if none comes, the whole rest stays silent.
            if (!soundBegun_ && !BeginSound()) {
                position_ += count - done;
                return;
            }
            // Before the lead, no sound is read; the output is already zero, or nothing is written
            // when `to` is null.
            if (position_ < lead_) {
                const int32_t n = static_cast<int32_t>(std::min<int64_t>(count - done, lead_ - position_));
                done += n, position_ += n;  // already zero
                continue;
            }
            // Refill false means the sound ended or failed; the rest of this call stays silent.
            if (fifoAt_ == fifo_.size() && !Refill()) {
                position_ += count - done;
                return;  // the rest stays silent
            }
            // Whole sample frames left in the fifo; fifoAt_ counts int16 values, not frames.
            const std::size_t available = (fifo_.size() - fifoAt_) / static_cast<std::size_t>(channels);
            const int32_t n = static_cast<int32_t>(std::min<std::size_t>(static_cast<std::size_t>(count - done), available));
            if (to)
                std::memcpy(to + static_cast<std::size_t>(done) * channels, fifo_.data() + fifoAt_,
                            static_cast<std::size_t>(n) * channels * sizeof(int16_t));
            fifoAt_ += static_cast<std::size_t>(n) * channels;
            done += n, position_ += n;
        }
    }

    // Decodes the first sound frame and places the sound by its time.
    bool BeginSound() {
        // Set first, so a sound that cannot begin is not tried again.
        soundBegun_ = true;
        if (!DecodeSound()) return false;
        const AVFrame* f = audio_->Frame();
        // The first frame's own time replaces the planned lead: a frame at 0.1 s with the origin
        // and --start at 0 gives 4800 at 48000 Hz. Without a time the planned lead is kept.
        if (f->best_effort_timestamp != AV_NOPTS_VALUE && f->sample_rate > 0) {
            const AVRational audioBase = demuxer_->Format()->streams[audioIndex_]->time_base;
            const double at = Seconds(f->best_effort_timestamp, audioBase) - Seconds(origin_ + startTicks_, timeBase_);
            lead_ = std::llround(at * shape_.audioRate);
        }
        TakeDecoded();
        return true;
    }

    // A decoding failure becomes the input's failure; a plain end does not.
    bool DecodeSound() {
        if (audio_->Next()) return true;
        if (!audio_->Failure().empty()) failure_ = source_.name + ": sound " + audio_->Failure();
        return false;
    }

    // The decoded frame into the fifo, less what lies before the range.
    void TakeDecoded() {
        // Sound before the range is dropped across frames: with a lead of -2400 and 1024-sample
        // frames, the first two frames are skipped whole, the third loses 352 and gives its other
        // 672.
        ConvertSound(audio_->Frame());
        std::size_t skip = 0;
        if (skipped_ < -lead_) {
            const int64_t frames = static_cast<int64_t>(fifo_.size()) / shape_.audioChannels;
            const int64_t n = std::min(frames, -lead_ - skipped_);
            skipped_ += n;
            skip = static_cast<std::size_t>(n) * shape_.audioChannels;
        }
        fifoAt_ = skip;
    }

    // The next sound frame into the fifo; false at the end of the sound.
    bool Refill() {
        // Keeps decoding until a frame leaves samples after skipping, so a true return always has
        // samples to copy.
        for (;;) {
            if (!DecodeSound()) return false;
            TakeDecoded();
            if (fifoAt_ < fifo_.size()) return true;
        }
    }

    // Turns one decoded frame into interleaved 16-bit samples in fifo_, sized first for the
    // frame's sample count.
    void ConvertSound(const AVFrame* f) {
        const int channels = shape_.audioChannels;
        fifo_.resize(static_cast<std::size_t>(f->nb_samples) * channels);
        // 16-bit interleaved mono or stereo goes through untouched.
        if (f->format == AV_SAMPLE_FMT_S16 && f->ch_layout.nb_channels == channels) {
            // AV_SAMPLE_FMT_S16 is interleaved, so the bytes are already in the fifo's layout.
            std::memcpy(fifo_.data(), f->data[0], fifo_.size() * sizeof(int16_t));
            return;
        }
        AVChannelLayout in{};
        // An unspecified channel order gets the default layout for its count, so the converter
        // knows which channel is which.
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, f->ch_layout.nb_channels);
        else av_channel_layout_copy(&in, &f->ch_layout);
        // The converter is rebuilt only when format, rate or layout differ from the last frame's,
        // so a stream that changes midway still converts.
        if (!swr_ || f->format != swrFormat_ || f->sample_rate != swrRate_ || av_channel_layout_compare(&in, &swrLayout_) != 0) {
            AVChannelLayout out{};
            av_channel_layout_default(&out, channels);
            SwrContext* raw = nullptr;
            // The source's own rate: the export resamples as the plug-in does.
            int r = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_S16, f->sample_rate, &in,
                                        static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
            swr_.reset(raw);
            if (r >= 0) r = swr_init(swr_.get());
            av_channel_layout_uninit(&out);
            // A converter that cannot be set up leaves this frame silent and records the failure.
            if (r < 0) {
                failure_ = source_.name + ": cannot convert the sound: " + AvErrorText(r);
                swr_.reset();
                av_channel_layout_uninit(&in);
                std::fill(fifo_.begin(), fifo_.end(), int16_t{0});
                return;
            }
            swrFormat_ = f->format;
            swrRate_ = f->sample_rate;
            av_channel_layout_uninit(&swrLayout_);
            av_channel_layout_copy(&swrLayout_, &in);
        }
        av_channel_layout_uninit(&in);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(fifo_.data())};
        // The output rate equals the input rate, so each frame gives about its own sample count;
        // the fifo is cut to what came out, and an error leaves it empty.
        const int n = swr_convert(swr_.get(), out, f->nb_samples, const_cast<const uint8_t**>(f->extended_data),
                                  f->nb_samples);
        fifo_.resize(static_cast<std::size_t>(std::max(n, 0)) * channels);
    }

    Source source_;
    SourceShape shape_;
    std::vector<std::string> notes_;
    // A picture shown for the whole range rather than a run of pictures.
    bool still_ = false;
    bool repairedInScan_ = false;
    std::string turn_;
    AVRational timeBase_{1, 1};
    int64_t origin_ = 0;      // the first picture's time
    int64_t startTicks_ = 0;  // --start in the video's time base
    int64_t frameTicks_ = 1;
    // The range's end in the video's ticks, the end time a still picture is given.
    int64_t stillEndPts_ = 0;

    std::unique_ptr<Demuxer> demuxer_;
    std::unique_ptr<StreamDecoder> video_;
    std::unique_ptr<DecodeAhead> videoAhead_;  // the only user of video_ from here on; goes first
    std::unique_ptr<PicturePath> pictures_;
    AvFrame filtered_;
    // INT64_MIN: no picture fed yet.
    int64_t lastPts_ = INT64_MIN;
    // In the video's ticks.
    int64_t lastDuration_ = 1;
    bool picturesEnded_ = false;
    // Only a single-pass plan without --duration.
    bool checkLonger_ = false;  // the plan came from a header, not from the packets
    // Set by GoesOn when two pictures came past the planned end.
    bool longer_ = false;
    int32_t delivered_ = -1;  // the frame in picture_
    int32_t produced_ = 0;    // frames that came from the input, not held over
    int32_t stride_ = 0;
    std::vector<uint8_t> picture_;

    int audioIndex_ = -1;  // the sound stream decoded, or -1
    std::unique_ptr<StreamDecoder> audio_;
    bool soundBegun_ = false;
    // Sample frames of silence before the sound; negative: sound frames dropped at the start.
    int64_t lead_ = 0;
    // Sound frames dropped so far, up to -lead_.
    int64_t skipped_ = 0;
    int64_t position_ = 0;  // sample frames delivered
    std::vector<int16_t> fifo_;
    // Index into fifo_ in int16 values; equal to its size when empty.
    std::size_t fifoAt_ = 0;
    // The buffer Audio returns, rewritten on each call.
    std::vector<int16_t> sound_;
    SwrHandle swr_;
    // -1 while no converter exists.
    int swrFormat_ = -1;
    int swrRate_ = 0;
    AVChannelLayout swrLayout_{};

    std::string failure_;
};

}  // namespace

// Fits the shown size into 512 × 512. A size already within it is kept as is. Otherwise the width
// is scaled, floored to a multiple of 4 (at least 4), and the height follows the rounded width,
// kept within 1 to 512: 1920 × 1080 gives 512 × 288, 1000 × 3000 gives 168 × 504.
void DefaultPictureSize(int32_t width, int32_t height, int32_t& outWidth, int32_t& outHeight) {
    if (width <= 512 && height <= 512) {
        outWidth = width;
        outHeight = height;
        return;
    }
    const double fit = std::min(512.0 / width, 512.0 / height);
    // The 1e-9 keeps a product such as 511.9999999 from flooring one pixel short.
    outWidth = std::max(4, static_cast<int32_t>(width * fit + 1e-9) / 4 * 4);
    outHeight = std::clamp(static_cast<int32_t>(std::lround(static_cast<double>(height) * outWidth / width)), 1, 512);
}

std::unique_ptr<FrameSource> OpenMediaInput(const std::string& path, const MediaOptions& options) {
    // Compared in 64 bits so the multiplication cannot overflow: 120000/1001 is refused, as 120000
    // exceeds 60 × 1001.
    if (options.fpsNum > 0 && options.fpsDen > 0 && int64_t{options.fpsNum} > int64_t{kMaxFramesPerSecond} * options.fpsDen)
        throw UsageError("--fps: at most " + std::to_string(kMaxFramesPerSecond) +
                         ", since the player's clock ticks 60 times a second and shows no frame for less than one tick");
    return std::make_unique<MediaInput>(path, options);
}

}  // namespace kest::tool
