// The decoding read: one demuxer feeding a video and a sound decoder, each
// taking its own stream's packets at its own pace from its own thread, with
// the times mended as in the scan.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "input/timestamp_repair.h"
#include "media/av_handles.h"

namespace kest::tool {

// A picture's length in its stream's time base, at the rate the stream
// states (25 when it states none): the step expected of a picture without
// a time of its own.
int64_t PictureTicks(const AVStream& stream);

class Demuxer {
public:
    // `video` and `audio` are the streams read (-1: none); `frameTicks` is a
    // picture's length in the video's time base, for mending its times.
    Demuxer(AvInput input, int video, int audio, int64_t frameTicks);

    AVFormatContext* Format() const { return input_.get(); }

    // The next packet of `stream` moved into `to`; false at the end of the
    // input or when reading failed (`failure` says why).
    bool Read(int stream, AVPacket* to, std::string& failure);
    int Repairs();

private:
    AvInput input_;
    int video_, audio_;
    int64_t frameTicks_;
    std::mutex mutex_;
    TimestampRepair repair_;
    std::map<int, std::deque<AvPacket>> queues_;
    bool ended_ = false;
    std::string failure_;
};

// One stream's decoder, fed from the shared demuxer. A packet the decoder
// refuses is skipped, as players do, and counted; the stream fails only
// when nothing of it decodes.
class StreamDecoder {
public:
    StreamDecoder(Demuxer& demuxer, int streamIndex, int threads, const std::string& name);

    AVFrame* Frame() const { return frame_.get(); }
    const std::string& Failure() const { return failure_; }
    // Packets skipped so far, and those since the frame last returned.
    int Damaged() const { return damaged_; }
    int DamagedSinceLastFrame() const { return damaged_ - damagedBefore_; }

    // The next decoded frame; false at the end of the stream or on a failure.
    bool Next();

private:
    void Damage(int error);

    Demuxer& demuxer_;
    int index_;
    AvCodec codec_;
    AvPacket packet_;
    AvFrame frame_;
    bool flushed_ = false;
    int decoded_ = 0;
    int damaged_ = 0;
    int damagedBefore_ = 0;  // as the frame before the current one left it
    int lastError_ = 0;
    std::string failure_;
};

}  // namespace kest::tool
