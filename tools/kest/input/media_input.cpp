#include "input/media_input.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "commands/tool_error.h"
#include "input/decode_ahead.h"
#include "input/media_scan.h"
#include "input/media_source.h"
#include "input/stream_decoder.h"
#include "media/av_handles.h"
#include "media/ffmpeg_log.h"

namespace kest::tool {
namespace {

double Seconds(int64_t ticks, AVRational timeBase) { return static_cast<double>(ticks) * av_q2d(timeBase); }

int64_t FrameDuration(const AVFrame* f) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
    return f->duration;
#else
    return f->pkt_duration;
#endif
}

// The picture a sound file carries in its header, decoded on its own.
AvFrame DecodeAttached(const AVStream& stream, const std::string& name) {
    const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!decoder) throw ToolError(name + ": no decoder for its cover picture (" + avcodec_get_name(stream.codecpar->codec_id) + ")");
    AvCodec codec(Allocated(avcodec_alloc_context3(decoder), "a decoder"));
    int r = avcodec_parameters_to_context(codec.get(), stream.codecpar);
    if (r >= 0) r = avcodec_open2(codec.get(), decoder, nullptr);
    AvFrame frame = CheckedFrame();
    if (r >= 0) r = avcodec_send_packet(codec.get(), &stream.attached_pic);
    if (r >= 0) r = avcodec_send_packet(codec.get(), nullptr);
    if (r >= 0) r = avcodec_receive_frame(codec.get(), frame.get());
    if (r < 0) throw ToolError(name + ": its cover picture cannot be decoded (" + AvErrorText(r) + ")");
    return frame;
}

class MediaInput final : public FrameSource {
public:
    MediaInput(std::unique_ptr<MediaSource> source, InputPlan plan, const MediaOptions& options,
               std::unique_ptr<MediaSource> pictureFile)
        : source_(std::move(source)), plan_(std::move(plan)) {
        shape_.width = plan_.width;
        shape_.height = plan_.height;
        shape_.rate = plan_.rate.num;
        shape_.scale = plan_.rate.den;
        shape_.frameCount = plan_.frameCount;
        shape_.hasAudio = plan_.hasAudio;
        shape_.audioRate = plan_.audioRate;
        shape_.audioChannels = plan_.audioChannels;
        shape_.audioSamples = plan_.audioSamples;
        stride_ = (shape_.width * 3 + 3) / 4 * 4;
        picture_.assign(static_cast<std::size_t>(stride_) * shape_.height, 0);
        lead_ = plan_.lead;
        rangeStart_ = plan_.picture == PictureSource::Video ? Seconds(plan_.origin + plan_.startTicks, plan_.timeBase)
                                                           : plan_.zero + options.start;
        const std::string& name = source_->Name();

        // The decoding read, from the input's start.
        const bool videoRead = plan_.picture == PictureSource::Video;
        if (videoRead || plan_.audio >= 0 || plan_.picture == PictureSource::Cover) {
            AvInput input = [&] {
                FfmpegLogMuted muted;  // the scan read this header; what is wrong shows while decoding
                return source_->OpenDemuxer(options);
            }();
            const int videoIndex = videoRead ? plan_.video : -1;
            if (static_cast<int>(input->nb_streams) <= std::max({plan_.video, plan_.audio}))
                throw ToolError(name + " changed while it was read");
            for (unsigned i = 0; i < input->nb_streams; ++i)
                if (static_cast<int>(i) != videoIndex && static_cast<int>(i) != plan_.audio) input->streams[i]->discard = AVDISCARD_ALL;
            if (plan_.picture == PictureSource::Cover) ShowStill(DecodeAttached(*input->streams[plan_.video], name).get());
            const int64_t pictureTicks = videoRead ? PictureTicks(*input->streams[videoIndex]) : 1;
            demuxer_ = std::make_unique<Demuxer>(std::move(input), videoIndex, plan_.audio, pictureTicks);
        }
        if (plan_.audio >= 0) {
            audio_ = std::make_unique<StreamDecoder>(*demuxer_, plan_.audio, options.threads, name);
            audioBase_ = demuxer_->Format()->streams[plan_.audio]->time_base;
        }
        if (plan_.picture == PictureSource::File) {
            AvInput input = pictureFile->OpenDemuxer(MediaOptions{});
            const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
            if (stream < 0) throw ToolError("--picture: " + pictureFile->Name() + " holds no picture");
            Demuxer demuxer(std::move(input), stream, -1, 1);
            StreamDecoder decoder(demuxer, stream, options.threads, pictureFile->Name());
            if (!decoder.Next())
                throw ToolError("--picture: " + pictureFile->Name() + ": no picture could be decoded" +
                                (decoder.Failure().empty() ? "" : " (" + decoder.Failure() + ")"));
            ShowStill(decoder.Frame());
        }
        if (!videoRead) return;

        PicturePathSettings way;
        way.width = shape_.width;
        way.height = shape_.height;
        way.rate = plan_.rate;
        way.timeBase = plan_.timeBase;
        way.turn = plan_.turn;
        way.deinterlace = plan_.deinterlace;
        way.toneMap = plan_.toneMap;
        // Decoding has a thread of its own and the filters run on the
        // export's: on two cores the two keep both busy, and filter threads
        // beside them would only add the rows their slices share and the
        // waits for one another.
        way.threads = std::thread::hardware_concurrency() <= 2 ? 1 : 0;
        pictures_ = std::make_unique<PicturePath>(way);
        filtered_ = CheckedFrame();
        frameTicks_ = PictureTicks(*demuxer_->Format()->streams[plan_.video]);
        video_ = std::make_unique<StreamDecoder>(*demuxer_, plan_.video, options.threads, name);
        if (plan_.still) {
            if (!video_->Next())
                throw ToolError(name + ": no picture could be decoded" + (video_->Failure().empty() ? "" : " (" + video_->Failure() + ")"));
            ShowStill(video_->Frame());
            return;
        }
        StreamDecoder* video = video_.get();
        videoAhead_ = std::make_unique<DecodeAhead>(
            [video](AVFrame* to) {
                if (!video->Next()) return false;
                av_frame_move_ref(to, video->Frame());
                return true;
            },
            [video] { return video->Failure(); });
    }

    ~MediaInput() override {
        videoAhead_.reset();  // stops the decoding thread before what it uses goes
        av_channel_layout_uninit(&swrLayout_);
    }
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    const SourceShape& Shape() const override { return shape_; }
    std::string Failure() const override { return failure_; }

    std::vector<std::string> Notes() const override {
        std::vector<std::string> notes = plan_.notes;
        if (picturesEnded_ && produced_ > 0 && plan_.pictureFrames - produced_ > 1)
            notes.push_back("the input ended early: " + std::to_string(produced_) + " of " + std::to_string(plan_.pictureFrames) +
                            " frames; the last picture was held to the end");
        if (audio_ && audio_->Damaged() > 0) {
            char text[160];
            std::snprintf(text, sizeof text, "%d damaged sound packet(s) skipped, with %.3f s of silence in their place",
                          audio_->Damaged(), static_cast<double>(silenced_) / std::max(1, shape_.audioRate));
            notes.push_back(text);
        }
        const int problems = FfmpegInputProblems();
        if (problems > 0 && !FfmpegLogShown())
            notes.push_back("FFmpeg reported problems in the input (kest export -v shows them)");
        return notes;
    }

    const uint8_t* Picture(int32_t frame) override {
        if (!pictures_ || plan_.still) return picture_.data();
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
                    break;
                case PicturePath::Result::Hungry:
                    FeedPicture();
                    break;
                case PicturePath::Result::Ended:
                    picturesEnded_ = true;
                    if (produced_ == 0) failure_ = source_->Name() + ": no picture could be decoded";
                    break;
                case PicturePath::Result::Failed:
                    failure_ = source_->Name() + ": " + why;
                    break;
            }
        }
        return picture_.data();
    }

    const int16_t* Audio(int32_t start, int32_t count) override {
        sound_.assign(static_cast<std::size_t>(std::max(count, 0)) * shape_.audioChannels, 0);
        if (!audio_) return sound_.data();
        // Calls are contiguous; a gap would be skipped over.
        while (position_ < start) TakeSamples(nullptr, static_cast<int32_t>(std::min<int64_t>(start - position_, 65536)));
        TakeSamples(sound_.data(), count);
        return sound_.data();
    }

private:
    // One picture for the whole movie, through the same filters as a video's.
    void ShowStill(AVFrame* frame) {
        PicturePathSettings way;
        way.width = shape_.width;
        way.height = shape_.height;
        way.rate = AVRational{1, 1};
        way.timeBase = AVRational{1, 1};
        way.turn = plan_.turn;
        way.toneMap = plan_.toneMap;
        way.threads = 1;
        PicturePath path(way);
        frame->pts = 0;
        std::string why = path.Feed(frame);
        if (why.empty()) why = path.End(1);
        AvFrame out = CheckedFrame();
        if (why.empty() && path.Next(out.get(), why) != PicturePath::Result::Picture && why.empty())
            why = "the picture did not come through the filters";
        if (!why.empty()) throw ToolError(source_->Name() + ": " + why);
        Convert(out.get());
    }

    // Hands the filters the next decoded picture, timed from the range's start.
    void FeedPicture() {
        AVFrame* f = videoAhead_->Next();
        if (!f) {
            const std::string why = videoAhead_->Failure();
            if (!why.empty()) {
                failure_ = source_->Name() + ": video " + why;
                return;
            }
            const std::string ended = pictures_->End(lastPts_ + lastDuration_);
            if (!ended.empty()) failure_ = source_->Name() + ": " + ended;
            return;
        }
        int64_t t = f->best_effort_timestamp;
        int64_t pts = t == AV_NOPTS_VALUE ? (lastPts_ == INT64_MIN ? 0 : lastPts_ + lastDuration_)
                                          : t - plan_.origin - plan_.startTicks;
        // Pictures go forward in time; one out of order shows right after.
        if (lastPts_ != INT64_MIN && pts <= lastPts_) pts = lastPts_ + 1;
        f->pts = pts;
        lastPts_ = pts;
        lastDuration_ = FrameDuration(f) > 0 ? FrameDuration(f) : frameTicks_;
        const std::string why = pictures_->Feed(f);
        if (!why.empty()) failure_ = source_->Name() + ": " + why;
    }

    // Planar RGB (gbrp) into the host's 24-bit BGR, bottom row first.
    void Convert(const AVFrame* f) {
        const int32_t w = std::min(shape_.width, f->width), h = std::min(shape_.height, f->height);
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* to = &picture_[static_cast<std::size_t>(shape_.height - 1 - y) * stride_];
            const uint8_t* g = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0];
            const uint8_t* b = f->data[1] + static_cast<std::ptrdiff_t>(y) * f->linesize[1];
            const uint8_t* r = f->data[2] + static_cast<std::ptrdiff_t>(y) * f->linesize[2];
            for (int32_t x = 0; x < w; ++x) {
                to[3 * x] = b[x];
                to[3 * x + 1] = g[x];
                to[3 * x + 2] = r[x];
            }
        }
    }

    // Moves `count` sample frames of the exported sound into `to` (or drops
    // them when `to` is null): silence before the sound, the decoded sound,
    // silence after it.
    void TakeSamples(int16_t* to, int32_t count) {
        const int channels = shape_.audioChannels;
        int32_t done = 0;
        while (done < count) {
            if (!soundBegun_ && !BeginSound()) {
                position_ += count - done;
                return;
            }
            if (position_ < lead_) {
                const int32_t n = static_cast<int32_t>(std::min<int64_t>(count - done, lead_ - position_));
                done += n, position_ += n;  // already zero
                continue;
            }
            if (fifoAt_ == fifo_.size() && !Refill()) {
                position_ += count - done;
                return;  // the rest stays silent
            }
            const std::size_t available = (fifo_.size() - fifoAt_) / static_cast<std::size_t>(channels);
            const int32_t n = static_cast<int32_t>(std::min<std::size_t>(static_cast<std::size_t>(count - done), available));
            if (to)
                std::memcpy(to + static_cast<std::size_t>(done) * channels, fifo_.data() + fifoAt_,
                            static_cast<std::size_t>(n) * channels * sizeof(int16_t));
            fifoAt_ += static_cast<std::size_t>(n) * channels;
            done += n, position_ += n;
        }
    }

    // Where a decoded frame's first sample belongs, in sample frames from
    // the movie's start; nothing when the frame carries no time.
    bool Place(const AVFrame* f, int64_t& at) const {
        if (f->best_effort_timestamp == AV_NOPTS_VALUE || f->sample_rate <= 0) return false;
        at = std::llround((Seconds(f->best_effort_timestamp, audioBase_) - rangeStart_) * shape_.audioRate);
        return true;
    }

    // Decodes the first sound frame and places the sound by its time.
    bool BeginSound() {
        soundBegun_ = true;
        if (!DecodeSound()) return false;
        int64_t at = 0;
        if (Place(audio_->Frame(), at)) lead_ = at;
        decodedEnd_ = lead_;
        TakeDecoded();
        return true;
    }

    bool DecodeSound() {
        if (audio_->Next()) return true;
        if (!audio_->Failure().empty()) failure_ = source_->Name() + ": sound " + audio_->Failure();
        return false;
    }

    // The decoded frame into the fifo, less what lies before the range. A
    // frame after packets that could not be decoded starts where its time
    // says, with silence in the place of what was lost.
    void TakeDecoded() {
        const AVFrame* f = audio_->Frame();
        int64_t gap = 0, at = 0;
        if (audio_->DamagedSinceLastFrame() > 0 && Place(f, at) && at > decodedEnd_)
            gap = std::min<int64_t>(at - decodedEnd_, int64_t{audio_->DamagedSinceLastFrame()} * 2 * longestFrame_);
        longestFrame_ = std::max<int64_t>(longestFrame_, f->nb_samples);
        ConvertSound(f);
        if (gap > 0) {
            fifo_.insert(fifo_.begin(), static_cast<std::size_t>(gap) * shape_.audioChannels, int16_t{0});
            silenced_ += gap;
        }
        const int64_t frames = static_cast<int64_t>(fifo_.size()) / shape_.audioChannels;
        decodedEnd_ += frames;
        std::size_t skip = 0;
        if (skipped_ < -lead_) {
            const int64_t n = std::min(frames, -lead_ - skipped_);
            skipped_ += n;
            skip = static_cast<std::size_t>(n) * shape_.audioChannels;
        }
        fifoAt_ = skip;
    }

    // The next sound frame into the fifo; false at the end of the sound.
    bool Refill() {
        for (;;) {
            if (!DecodeSound()) return false;
            TakeDecoded();
            if (fifoAt_ < fifo_.size()) return true;
        }
    }

    void ConvertSound(const AVFrame* f) {
        const int channels = shape_.audioChannels;
        fifo_.resize(static_cast<std::size_t>(f->nb_samples) * channels);
        // 16-bit interleaved mono or stereo goes through untouched.
        if (f->format == AV_SAMPLE_FMT_S16 && f->ch_layout.nb_channels == channels) {
            std::memcpy(fifo_.data(), f->data[0], fifo_.size() * sizeof(int16_t));
            return;
        }
        AVChannelLayout in{};
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, f->ch_layout.nb_channels);
        else av_channel_layout_copy(&in, &f->ch_layout);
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
            if (r < 0) {
                failure_ = source_->Name() + ": cannot convert the sound: " + AvErrorText(r);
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
        const int n = swr_convert(swr_.get(), out, f->nb_samples, const_cast<const uint8_t**>(f->extended_data),
                                  f->nb_samples);
        fifo_.resize(static_cast<std::size_t>(std::max(n, 0)) * channels);
    }

    std::unique_ptr<MediaSource> source_;
    InputPlan plan_;
    double rangeStart_ = 0;  // the movie's first moment, in seconds of the input's clock
    SourceShape shape_;
    int64_t frameTicks_ = 1;

    std::unique_ptr<Demuxer> demuxer_;
    std::unique_ptr<StreamDecoder> video_;
    std::unique_ptr<DecodeAhead> videoAhead_;  // the only user of video_ from here on; goes first
    std::unique_ptr<PicturePath> pictures_;
    AvFrame filtered_;
    int64_t lastPts_ = INT64_MIN;
    int64_t lastDuration_ = 1;
    bool picturesEnded_ = false;
    int32_t delivered_ = -1;     // the frame in picture_
    int32_t produced_ = 0;       // frames that came from the input, not held over
    int32_t stride_ = 0;
    std::vector<uint8_t> picture_;

    std::unique_ptr<StreamDecoder> audio_;
    AVRational audioBase_{1, 1};
    bool soundBegun_ = false;
    int64_t lead_ = 0;
    int64_t skipped_ = 0;
    int64_t position_ = 0;     // sample frames delivered
    int64_t decodedEnd_ = 0;   // where the sound decoded so far ends, from the movie's start
    int64_t longestFrame_ = 1; // the most sample frames one decoded frame held
    int64_t silenced_ = 0;     // sample frames of silence put in for damaged packets
    std::vector<int16_t> fifo_;
    std::size_t fifoAt_ = 0;
    std::vector<int16_t> sound_;
    SwrHandle swr_;
    int swrFormat_ = -1;
    int swrRate_ = 0;
    AVChannelLayout swrLayout_{};

    std::string failure_;
};

}  // namespace

std::unique_ptr<FrameSource> OpenMediaInput(const std::string& path, const MediaOptions& options) {
    if (options.fpsNum > 0 && options.fpsDen > 0 && int64_t{options.fpsNum} > int64_t{kMaxFramesPerSecond} * options.fpsDen)
        throw UsageError("--fps: at most " + std::to_string(kMaxFramesPerSecond) +
                         ", since the player's clock ticks 60 times a second and shows no frame for less than one tick");
    auto source = std::make_unique<MediaSource>(path, options);
    const MediaFacts facts = ScanMedia(*source, options);
    std::unique_ptr<MediaSource> pictureFile;
    MediaFacts pictureFacts;
    if (!options.picture.empty()) {
        MediaOptions plain;
        plain.spill = options.spill;
        pictureFile = std::make_unique<MediaSource>(options.picture, plain);
        pictureFacts = ScanMedia(*pictureFile, plain);
    }
    InputPlan plan = PlanInput(facts, options, pictureFile ? &pictureFacts : nullptr);
    return std::make_unique<MediaInput>(std::move(source), std::move(plan), options, std::move(pictureFile));
}

}  // namespace kest::tool
