/*
 * Reads packets for one video and one audio stream of an input and decodes each stream separately.
 * Demuxer hands out packets per stream, queueing those of the other wanted stream until its
 * decoder asks, all under one lock. StreamDecoder pulls its packets through Demuxer::Read and
 * feeds its codec, flushing it once the input ends. It turns runs of refused packets into a
 * failure instead of a loop without end.
 */
#include "input/stream_decoder.h"

#include <algorithm>

namespace kest::tool {
namespace {

// Refused packets in a row, with nothing decoded yet, after which a stream
// is taken to be unreadable rather than damaged here and there.
constexpr int kHopeless = 32;

}  // namespace

int64_t PictureTicks(const AVStream& s) {
    const AVRational rate = s.avg_frame_rate.num > 0 && s.avg_frame_rate.den > 0 ? s.avg_frame_rate
                            : s.r_frame_rate.num > 0 && s.r_frame_rate.den > 0  ? s.r_frame_rate
                                                                                : AVRational{25, 1};
    // This is one picture's duration in the stream's time base, at least 1: 30000/1001 frames per
    // second in a 1/90000 base gives 3003.
    return std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), s.time_base));
}

Demuxer::Demuxer(AvInput input, int video, int audio, int64_t frameTicks)
    : input_(std::move(input)),
      video_(video),
      audio_(audio),
      frameTicks_(frameTicks),
      repair_((input_->iformat->flags & AVFMT_TS_DISCONT) != 0) {}

bool Demuxer::Read(int stream, AVPacket* to, std::string& failure) {
    std::lock_guard lock(mutex_);
    std::deque<AvPacket>& waiting = queues_[stream];
    // Queued packets are served first, even after the input has ended.
    if (!waiting.empty()) {
        av_packet_move_ref(to, waiting.front().get());
        waiting.pop_front();
        return true;
    }
    while (!ended_) {
        const int r = av_read_frame(input_.get(), to);
        if (r < 0) {
            ended_ = true;
            // End of file is not a failure. Any other error stays in failure_ and goes to each
            // later caller that finds its queue empty.
            if (r != AVERROR_EOF) failure_ = std::string("reading failed: ") + AvErrorText(r);
            break;
        }
        const int index = to->stream_index;
        if ((index != video_ && index != audio_) || (to->flags & AV_PKT_FLAG_DISCARD)) {
            av_packet_unref(to);
            continue;
        }
        // Only video packets are repaired with a frame duration; audio gets 0.
        repair_.Repair(*to, input_->streams[index]->time_base, index == video_ ? frameTicks_ : 0);
        if (index == stream) return true;
        AvPacket kept(av_packet_alloc());
        if (!kept) {
            ended_ = true;
            failure_ = "out of memory for a packet";
            break;
        }
        av_packet_move_ref(kept.get(), to);
        queues_[index].push_back(std::move(kept));
    }
    failure = failure_;
    return false;
}

int Demuxer::Repairs() {
    std::lock_guard lock(mutex_);
    return repair_.Repairs();
}

StreamDecoder::StreamDecoder(Demuxer& demuxer, int streamIndex, int threads, const std::string& name)
    : demuxer_(demuxer), index_(streamIndex) {
    const AVStream* stream = demuxer.Format()->streams[index_];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) throw ToolError(name + ": no decoder for " + avcodec_get_name(stream->codecpar->codec_id));
    codec_.reset(Allocated(avcodec_alloc_context3(decoder), "a decoder"));
    int r = avcodec_parameters_to_context(codec_.get(), stream->codecpar);
    if (r < 0) throw ToolError(name + ": cannot set up the " + decoder->name + " decoder: " + AvErrorText(r));
    // The decoder reads packet timestamps in the stream's time base.
    codec_->pkt_timebase = stream->time_base;
    codec_->thread_count = threads;
    r = avcodec_open2(codec_.get(), decoder, nullptr);
    if (r < 0) throw ToolError(name + ": cannot open the " + decoder->name + " decoder: " + AvErrorText(r));
    packet_.reset(Allocated(av_packet_alloc(), "a packet"));
    frame_.reset(Allocated(av_frame_alloc(), "a decoded frame"));
}

void StreamDecoder::Damage(int error) {
    ++damaged_;
    lastError_ = error;
    // Only before the first frame: 32 damaged packets with nothing decoded mark the stream as
    // unreadable.
    if (decoded_ == 0 && damaged_ >= kHopeless)
        failure_ = std::string("decoding failed: ") + AvErrorText(error) + " in each of the first " + std::to_string(damaged_) +
                   " packets";
}

bool StreamDecoder::Next() {
    const int before = damaged_;
    int refusedInRow = 0;  // a decoder that answers only errors is not read forever
    for (;;) {
        if (!failure_.empty()) return false;
        if (refusedInRow > kHopeless) {
            failure_ = std::string("decoding failed: ") + AvErrorText(lastError_);
            return false;
        }
        const int r = avcodec_receive_frame(codec_.get(), frame_.get());
        if (r == 0) {
            ++decoded_;
            // damagedBefore_ keeps the count from the start of this call, so damaged_ minus
            // damagedBefore_ counts the damage met on the way to this frame.
            damagedBefore_ = before;
            return true;
        }
        if (r == AVERROR_EOF) break;
        if (r != AVERROR(EAGAIN)) {
            // What one damaged packet made of a frame; the frames after it still come.
            Damage(r);
            ++refusedInRow;
            continue;
        }
        // After the flush no packet can answer EAGAIN, so decoding ends.
        if (flushed_) break;
        std::string why;
        if (demuxer_.Read(index_, packet_.get(), why)) {
            refusedInRow = 0;
            const int sent = avcodec_send_packet(codec_.get(), packet_.get());
            av_packet_unref(packet_.get());
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF) Damage(sent);
        } else {
            if (!why.empty()) failure_ = why;
            // At the input's end, or on a read failure, a null packet flushes the decoder once, so
            // the frames it still holds come out.
            avcodec_send_packet(codec_.get(), nullptr);
            flushed_ = true;
        }
    }
    // Ending with damage and nothing decoded is a failure even below the 32-packet threshold.
    if (decoded_ == 0 && damaged_ > 0 && failure_.empty())
        failure_ = std::string("decoding failed: ") + AvErrorText(lastError_) + " in every packet";
    return false;
}

}  // namespace kest::tool
