/*
 * Encodes the player's view of each movie frame, with the movie's sound when there is any, into
 * the container the output name's extension picks. WritePreview checks the name and opens the
 * muxer on the descriptor. Through PreviewEncoder::Open it opens the video encoder and, when sound
 * can be carried, an audio encoder with a resampler and a sample FIFO. For each frame it draws,
 * pads, converts and encodes the picture, then pumps the sound decoded so far up to that frame's
 * end time. Packets from both encoders go through PreviewEncoder::Encode to the interleaving
 * muxer, and the trailer is written even when a step throws.
 */
#include "output/preview_writer.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "commands/tool_error.h"
#include "media/av_handles.h"
#include "movie/movie_rate.h"
#include "movie/player_screen.h"
#include "output/descriptor_io.h"

namespace kest::tool {
namespace {

// Each container with the encoders it takes, best first. H.264 is found by
// name first, since a hardware wrapper may come first by codec id.
struct Container {
    const char* extension;
    const char* muxer;
    bool streams;  // writes front to back, never going back to finish the file
    // Encoders tried by name, in order; unset entries are null and skipped.
    const char* videoNames[3];
    // Tried by id only after every name has failed; unset entries are AV_CODEC_ID_NONE and
    // skipped.
    AVCodecID videoIds[2];
    AVCodecID audioIds[3];  // AV_CODEC_ID_NONE: the container carries no sound
};

// GIF's empty audio list leaves every entry AV_CODEC_ID_NONE, so AudioEncoder finds nothing and a
// GIF preview is silent.
constexpr Container kContainers[] = {
    {".mp4", "mp4", false, {"libx264"}, {AV_CODEC_ID_H264, AV_CODEC_ID_MPEG4}, {AV_CODEC_ID_AAC, AV_CODEC_ID_MP3, AV_CODEC_ID_MP2}},
    {".mov", "mov", false, {"libx264"}, {AV_CODEC_ID_H264, AV_CODEC_ID_MPEG4}, {AV_CODEC_ID_AAC, AV_CODEC_ID_MP3}},
    {".mkv", "matroska", true, {"libx264"}, {AV_CODEC_ID_H264, AV_CODEC_ID_MPEG4}, {AV_CODEC_ID_AAC, AV_CODEC_ID_OPUS, AV_CODEC_ID_MP3}},
    {".webm", "webm", true, {"libvpx-vp9", "libvpx"}, {AV_CODEC_ID_VP9, AV_CODEC_ID_VP8}, {AV_CODEC_ID_OPUS, AV_CODEC_ID_VORBIS}},
    {".gif", "gif", true, {"gif"}, {AV_CODEC_ID_GIF}, {}},
};

const Container* ContainerOf(const std::string& name) {
    // The extension is matched regardless of case, so "OUT.MKV" picks Matroska; a name with no
    // extension matches nothing.
    std::string extension = std::filesystem::path(name).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const Container& c : kContainers)
        if (extension == c.extension) return &c;
    return nullptr;
}

std::string Upper(const char* text) {
    std::string out = text;
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

// An encoder for `id` that needs neither special hardware nor leave to use
// experimental code.
const AVCodec* FindEncoder(AVCodecID id) {
    void* at = nullptr;
    // Walks every registered codec in registration order and returns the first encoder for the id
    // that passes the filter.
    while (const AVCodec* codec = av_codec_iterate(&at))
        if (codec->id == id && av_codec_is_encoder(codec) &&
            !(codec->capabilities & (AV_CODEC_CAP_EXPERIMENTAL | AV_CODEC_CAP_HARDWARE)))
            return codec;
    return nullptr;
}

const AVCodec* VideoEncoder(const Container& c) {
    for (const char* name : c.videoNames)
        if (name)
            if (const AVCodec* codec = avcodec_find_encoder_by_name(name)) return codec;
    for (AVCodecID id : c.videoIds)
        if (id != AV_CODEC_ID_NONE)
            if (const AVCodec* codec = FindEncoder(id)) return codec;
    return nullptr;
}

const AVCodec* AudioEncoder(const Container& c) {
    for (AVCodecID id : c.audioIds)
        if (id != AV_CODEC_ID_NONE)
            if (const AVCodec* codec = FindEncoder(id)) return codec;
    return nullptr;
}

// Keeps the wanted rate when the encoder lists no rates or lists that one. Otherwise it returns
// 48000 if listed, else the first listed rate. E.g. with {44100, 48000} and 22050 wanted, best
// becomes 44100 and then 48000, which is returned.
int ChooseRate(const AVCodec* encoder, int wanted) {
    if (!encoder->supported_samplerates) return wanted;
    int best = 0;
    for (const int* r = encoder->supported_samplerates; *r; ++r) {
        if (*r == wanted) return wanted;
        if (*r == 48000 || !best) best = *r;
    }
    return best;
}

class PreviewEncoder {
public:
    PreviewEncoder(const std::string& path, AVFormatContext* output, const DescriptorIo& io)
        : path_(path), output_(output), io_(io) {}

    // Only negative results throw. A recorded descriptor error takes precedence over FFmpeg's
    // code, since it names the write that failed underneath.
    void Check(int r, const char* what) const {
        if (r >= 0) return;
        if (io_.Error()) throw ToolError("writing " + path_ + " failed: " + WriteErrorText(io_.Error()));
        throw ToolError("writing " + path_ + " failed (" + what + "): " + AvErrorText(r));
    }

    // The order matters. The set-up callback fills the context, and the global-header flag is set
    // before avcodec_open2 so the codec puts its headers in extradata. The stream parameters are
    // copied after opening so they carry that extradata. The stream's time base starts as the
    // codec's, and the muxer may change it when the header is written.
    AvCodec Open(const AVCodec* encoder, AVStream*& stream, void (*setUp)(AVCodecContext*, void*), void* data) {
        AvCodec codec(Allocated(avcodec_alloc_context3(encoder), "encoder"));
        setUp(codec.get(), data);
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        Check(avcodec_open2(codec.get(), encoder, nullptr), encoder->name);
        stream = Allocated(avformat_new_stream(output_, nullptr), "stream");
        Check(avcodec_parameters_from_context(stream->codecpar, codec.get()), "stream parameters");
        stream->time_base = codec->time_base;
        return codec;
    }

    // Sends `frame` (null: flush) and writes every packet that comes out.
    void Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        Check(avcodec_send_frame(codec, frame), "encoding");
        for (;;) {
            // One send can yield zero, one or several packets. EAGAIN means the encoder wants more
            // input, and EOF means a flush has finished.
            const int r = avcodec_receive_packet(codec, packet_.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            Check(r, "encoding");
            // A picture lasts one tick of the encoder's clock; without it the
            // container ends the video at the last picture's start.
            if (codec->codec_type == AVMEDIA_TYPE_VIDEO && packet_->duration == 0) packet_->duration = 1;
            // Packets come stamped in the codec's time base, which can differ from the stream's
            // once the header has been written.
            av_packet_rescale_ts(packet_.get(), codec->time_base, stream->time_base);
            packet_->stream_index = stream->index;
            Check(av_interleaved_write_frame(output_, packet_.get()), "muxing");
        }
    }

private:
    std::string path_;
    AVFormatContext* output_;
    const DescriptorIo& io_;
    // One packet is reused for every receive; av_interleaved_write_frame takes its contents and
    // leaves it blank.
    AvPacket packet_ = CheckedPacket();
};

struct VideoSetUp {
    int32_t width, height;
    AVRational rate;
    const AVCodec* encoder;
    AVPixelFormat pixels;
};

// Pictures as the encoder takes them: GIF needs a palette, and 3-3-2 RGB is
// one FFmpeg's scaler dithers to directly.
AVPixelFormat PixelsFor(const AVCodec* encoder) {
    return encoder->id == AV_CODEC_ID_GIF ? AV_PIX_FMT_RGB8 : AV_PIX_FMT_YUV420P;
}

void SetUpVideo(AVCodecContext* c, void* data) {
    const auto* s = static_cast<VideoSetUp*>(data);
    c->width = s->width;
    c->height = s->height;
    c->pix_fmt = s->pixels;
    // The time base is one frame (1/30 at 30/1), so a picture's pts is its frame index.
    c->time_base = av_inv_q(s->rate);
    c->framerate = s->rate;
    c->gop_size = 60;
    const std::string name = s->encoder->name;
    if (name == "libx264") {
        av_opt_set(c->priv_data, "preset", "veryfast", 0);
        av_opt_set(c->priv_data, "crf", "18", 0);
    } else if (name == "libvpx-vp9" || name == "libvpx") {
        // Constant quality, at the encoder's quickest: a preview, not an archive.
        av_opt_set(c->priv_data, "deadline", "realtime", 0);
        av_opt_set_int(c->priv_data, "cpu-used", 8, 0);
        av_opt_set_int(c->priv_data, "crf", 20, 0);
        // VP8 gets an 8 Mb/s bit rate alongside its crf, while VP9 gets 0.
        c->bit_rate = name == "libvpx" ? 8000000 : 0;
    } else if (c->codec_id != AV_CODEC_ID_GIF) {
        // Any other encoder found by id, such as MPEG-4 part 2, gets a fixed 6 Mb/s; GIF gets no
        // bit rate.
        c->bit_rate = 6000000;
    }
}

}  // namespace

AVRational PreviewFrameRate(const MovieLayout& layout) {
    const MovieRate rate = PlayRate(layout);
    if (rate.num > 0) return AVRational{rate.num, rate.den};
    // Between the rates the tick counts allow, which is all there is to go by.
    if (layout.ticksMin && layout.ticksMax) return av_d2q(120.0 / (layout.ticksMin + layout.ticksMax), 1000);
    return AVRational{30, 1};
}

void CheckPreviewName(const std::string& name, bool stream) {
    const Container* container = ContainerOf(name);
    if (!container)
        throw UsageError("--preview " + Shown(name) + ": a preview is written as .mp4, .mkv, .webm, .mov or .gif; " +
                         "name the file with one of these");
    // extension + 1 drops the dot, so the message says "MP4".
    if (stream && !container->streams)
        throw UsageError("--preview: " + Upper(container->extension + 1) +
                         " cannot be sent down a pipe: it writes its index after the pictures, going back to the "
                         "start of the file, which a pipe cannot do; use Matroska (.mkv, or -f mkv for standard output)");
    if (!VideoEncoder(*container))
        throw ToolError("cannot write " + name + ": this FFmpeg has no video encoder for " + container->extension +
                        "; use .mp4");
}

PreviewResult WritePreview(int fd, const std::string& path, const std::string& formatName, MovieFile& movie, ScreenView view,
                           MovieSoundDecoder* sound, const std::function<bool(uint64_t, uint64_t)>& keepGoing) {
    movie.RequireReadable();
    const MovieLayout& m = movie.Layout();
    if (m.frameCount == 0) throw ToolError(Shown(movie.Path()) + " holds no complete frame");
    const AVRational rate = PreviewFrameRate(m);
    DescriptorIo io(fd);
    // An unseekable descriptor is treated as a pipe. The check throws for any name it refuses, so
    // the container lookup on the next line is never null.
    CheckPreviewName(formatName, !io.Seekable());
    const Container& container = *ContainerOf(formatName);

    AVFormatContext* context = nullptr;
    int r = avformat_alloc_output_context2(&context, nullptr, container.muxer, nullptr);
    if (r < 0) throw ToolError("cannot write " + path + ": " + AvErrorText(r));
    AvOutput out(context);
    // The muxer writes through io's context, which io keeps owning.
    out->pb = io.get();
    out->flags |= AVFMT_FLAG_CUSTOM_IO;
    PreviewEncoder enc(path, out.get(), io);

    const AVCodec* videoEncoder = VideoEncoder(container);
    int32_t width = 0, height = 0;
    ViewSize(m, view, width, height);
    // Each size is rounded up to even: 321 × 201 becomes 322 × 202.
    VideoSetUp videoSetUp{(width + 1) / 2 * 2, (height + 1) / 2 * 2, rate, videoEncoder, PixelsFor(videoEncoder)};
    AVStream* videoStream = nullptr;
    AvCodec video = enc.Open(videoEncoder, videoStream, SetUpVideo, &videoSetUp);

    // Sound is encoded only when a decoder is given, the movie has samples and the container has
    // an audio encoder.
    const AVCodec* audioEncoder = sound && MovieSoundSamples(m) > 0 ? AudioEncoder(container) : nullptr;
    AvCodec audio;
    AVStream* audioStream = nullptr;
    SwrHandle swr;
    std::unique_ptr<AVAudioFifo, void (*)(AVAudioFifo*)> fifo(nullptr, av_audio_fifo_free);
    if (audioEncoder) {
        struct AudioSetUp {
            const AVCodec* encoder;
            const MovieSoundDecoder* sound;
        } audioSetUp{audioEncoder, sound};
        audio = enc.Open(
            audioEncoder, audioStream,
            [](AVCodecContext* c, void* data) {
                const auto* s = static_cast<AudioSetUp*>(data);
                // Uses the first sample format the encoder lists, else planar float.
                c->sample_fmt = s->encoder->sample_fmts ? s->encoder->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
                c->sample_rate = ChooseRate(s->encoder, s->sound->Rate());
                av_channel_layout_default(&c->ch_layout, s->sound->Channels());
                // 128 kb/s per channel, so 256000 for stereo.
                c->bit_rate = 128000 * s->sound->Channels();
                // The time base is one sample, so audioPts counts samples.
                c->time_base = AVRational{1, c->sample_rate};
            },
            &audioSetUp);
        SwrContext* raw = nullptr;
        AVChannelLayout in{};
        av_channel_layout_default(&in, sound->Channels());
        // Converts the decoder's interleaved 16-bit samples, at the movie's rate and channel
        // count, to the encoder's format, layout and chosen rate.
        r = swr_alloc_set_opts2(&raw, &audio->ch_layout, audio->sample_fmt, audio->sample_rate, &in, AV_SAMPLE_FMT_S16,
                                sound->Rate(), 0, nullptr);
        swr.reset(raw);
        if (r >= 0) r = swr_init(swr.get());
        enc.Check(r, "sound conversion");
        // Holds converted samples until a whole encoder frame is there; 4096 is only its starting
        // size.
        fifo.reset(Allocated(av_audio_fifo_alloc(audio->sample_fmt, audio->ch_layout.nb_channels, 4096), "sound buffer"));
    }

    enc.Check(avformat_write_header(out.get(), nullptr), "header");
    // A muxer keeps packets until its trailer is written (the GIF muxer holds
    // one back to time it), so a failure on the way still ends the file.
    struct Trailer {
        AVFormatContext* output;
        bool written = false;
        // Runs only when a throw unwinds past here, because the normal path sets written first.
        ~Trailer() {
            if (!written) av_write_trailer(output);
        }
    } trailer{out.get()};

    const int32_t frameWidth = videoSetUp.width, frameHeight = videoSetUp.height;
    // Same size in and out; only the pixel format changes.
    SwsHandle sws(Allocated(sws_getContext(frameWidth, frameHeight, AV_PIX_FMT_RGB24, frameWidth, frameHeight,
                                           videoSetUp.pixels, SWS_BICUBIC, nullptr, nullptr, nullptr),
                            "picture conversion"));
    AvFrame picture = CheckedFrame();
    picture->width = frameWidth;
    picture->height = frameHeight;
    picture->format = videoSetUp.pixels;
    enc.Check(av_frame_get_buffer(picture.get(), 0), "picture buffer");

    // An encoder that reports frame_size 0 gets 1024 samples per frame.
    const int frameSize = audio && audio->frame_size > 0 ? audio->frame_size : 1024;
    const std::size_t channels = sound ? static_cast<std::size_t>(sound->Channels()) : 1;
    // The sound of the records read so far and not yet converted, from
    // sample frame `pendingFrom` of the movie on.
    std::vector<int16_t> pending;
    std::size_t pendingFrom = 0;
    // soundAt counts source sample frames already handed to the resampler, and audioPts counts
    // encoder-rate samples already sent.
    std::size_t soundAt = 0;
    int64_t audioPts = 0;
    // Converts sound up to `until` (source sample frames) and encodes every
    // whole encoder frame; at the end, also the last partial one.
    auto pumpAudio = [&](std::size_t until, bool last) {
        if (!audio) return;
        // The limit never goes past what has been decoded, so an end of SIZE_MAX means all pending
        // sound.
        until = std::min(until, pendingFrom + pending.size() / channels);
        while (soundAt < until || last) {
            // At most 4096 source frames per conversion. Once soundAt reaches until on the last
            // call, n is 0, and the null input flushes what the resampler still holds.
            const std::size_t n = std::min<std::size_t>(until - soundAt, 4096);
            const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(pending.data() + (soundAt - pendingFrom) * channels)};
            // Room for the output of n input samples plus what the resampler keeps back, at least
            // 1 so the buffer can be allocated.
            const int outRoom = swr_get_out_samples(swr.get(), static_cast<int>(n));
            AvFrame converted = CheckedFrame();
            converted->format = audio->sample_fmt;
            converted->sample_rate = audio->sample_rate;
            av_channel_layout_copy(&converted->ch_layout, &audio->ch_layout);
            converted->nb_samples = std::max(outRoom, 1);
            enc.Check(av_frame_get_buffer(converted.get(), 0), "sound buffer");
            const int got = swr_convert(swr.get(), converted->data, converted->nb_samples, n ? in : nullptr,
                                        static_cast<int>(n));
            enc.Check(got, "sound conversion");
            if (got > 0) av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(converted->data), got);
            soundAt += n;
            const bool drained = last && n == 0;
            // Whole frames go out as soon as the FIFO has them. Only after the final flush does a
            // shorter last frame go out.
            while (av_audio_fifo_size(fifo.get()) >= frameSize || (drained && av_audio_fifo_size(fifo.get()) > 0)) {
                AvFrame chunk = CheckedFrame();
                chunk->format = audio->sample_fmt;
                chunk->sample_rate = audio->sample_rate;
                av_channel_layout_copy(&chunk->ch_layout, &audio->ch_layout);
                chunk->nb_samples = std::min(frameSize, av_audio_fifo_size(fifo.get()));
                enc.Check(av_frame_get_buffer(chunk.get(), 0), "sound buffer");
                av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(chunk->data), chunk->nb_samples);
                chunk->pts = audioPts;
                audioPts += chunk->nb_samples;
                enc.Encode(audio.get(), audioStream, chunk.get());
            }
            if (drained) break;
        }
        // Drops the converted sound from pending, and moves pendingFrom with it so offsets into
        // pending stay right.
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>((soundAt - pendingFrom) * channels));
        pendingFrom = soundAt;
    };

    // Allocated once and zeroed. Every drawn picture covers the same top-left area, so the padding
    // column and row stay black.
    std::vector<uint8_t> padded(static_cast<std::size_t>(frameWidth) * frameHeight * 3, 0);
    PreviewResult result;
    for (uint64_t j = 0; j < m.frameCount; ++j) {
        if (!keepGoing(j, m.frameCount)) {
            result.cancelled = true;
            break;
        }
        const MovieFrame& frame = movie.Frame(j);
        if (audio) sound->Decode(frame, pending);
        const RgbImage drawn = DrawView(m, frame, view);
        // Drawn into the top left of a frame of even size, the rest black.
        for (int32_t y = 0; y < drawn.height; ++y)
            std::memcpy(&padded[static_cast<std::size_t>(y) * frameWidth * 3],
                        &drawn.rgb[static_cast<std::size_t>(y) * drawn.width * 3], static_cast<std::size_t>(drawn.width) * 3);
        // The encoder may still hold the previous picture's buffer, so it is made writable again
        // before being filled.
        enc.Check(av_frame_make_writable(picture.get()), "picture buffer");
        const uint8_t* src[1] = {padded.data()};
        const int srcStride[1] = {frameWidth * 3};
        sws_scale(sws.get(), src, srcStride, 0, frameHeight, picture->data, picture->linesize);
        picture->pts = static_cast<int64_t>(j);
        enc.Encode(video.get(), videoStream, picture.get());
        result.frames = j + 1;
        if (audio)
            pumpAudio(static_cast<std::size_t>(av_rescale(static_cast<int64_t>(j + 1), int64_t{sound->Rate()} * rate.den, rate.num)),
                      false);
    }
    // A cancelled preview ends properly too: its sound stops with its pictures.
    enc.Encode(video.get(), videoStream, nullptr);
    if (audio) {
        // A cancelled preview's sound is cut at the end of its last picture; a finished one takes
        // all the decoded sound.
        const std::size_t soundEnd =
            result.cancelled ? static_cast<std::size_t>(av_rescale(static_cast<int64_t>(result.frames),
                                                                   int64_t{sound->Rate()} * rate.den, rate.num))
                             : SIZE_MAX;
        pumpAudio(soundEnd, true);
        enc.Encode(audio.get(), audioStream, nullptr);
    }
    // Set before the call, so the destructor does not try the trailer again if this one fails.
    trailer.written = true;
    enc.Check(av_write_trailer(out.get()), "trailer");
    // Pushes buffered bytes to the descriptor, so a failed write shows in pb->error.
    avio_flush(out->pb);
    enc.Check(out->pb->error, "file");

    // E.g. "libx264 and aac at 30.000 fps", or "gif, no sound (.gif has none)".
    result.note = std::string(videoEncoder->name);
    if (audio) result.note += std::string(" and ") + audioEncoder->name;
    else if (sound && MovieSoundSamples(m) > 0) result.note += std::string(", no sound (") + container.extension + " has none)";
    else result.note += ", no sound";
    char fps[32];
    std::snprintf(fps, sizeof fps, " at %.3f fps", av_q2d(rate));
    result.note += fps;
    return result;
}

}  // namespace kest::tool
