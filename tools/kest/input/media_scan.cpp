/*
 * Reads an input once without decoding anything. Each video and audio stream is first described
 * from its header, then every packet is read for its time and length. Streams of other kinds and
 * cover pictures are marked AVDISCARD_ALL so the demuxer skips their packets. `slot` maps an
 * FFmpeg stream index to its place in facts.streams, or -1 for streams left out. Each counted
 * packet's times go through TimestampRepair before use, and the number of repairs is returned with
 * the facts.
 */
#include "input/media_scan.h"

extern "C" {
#include <libavutil/display.h>
}

#include <algorithm>
#include <cstring>

#include "input/stream_decoder.h"
#include "input/timestamp_repair.h"
#include "media/ffmpeg_log.h"

namespace kest::tool {
namespace {

// Picture streams get size, pixel aspect, display matrix, interlacing, colour and both rates;
// sound streams get rate, channels and header duration, with an unknown or negative duration
// stored as 0.
StreamFacts Describe(const AVStream& s) {
    const AVCodecParameters& p = *s.codecpar;
    StreamFacts f;
    f.index = s.index;
    f.type = p.codec_type;
    f.codec = avcodec_get_name(p.codec_id);
    if (const AVDictionaryEntry* language = av_dict_get(s.metadata, "language", nullptr, 0)) f.language = language->value;
    f.cover = (s.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    f.timeBase = s.time_base;
    if (p.codec_type == AVMEDIA_TYPE_VIDEO) {
        f.width = p.width;
        f.height = p.height;
        // The stream's own aspect wins when its numerator is positive; otherwise the codec's is
        // used.
        f.sampleAspect = s.sample_aspect_ratio.num > 0 ? s.sample_aspect_ratio : p.sample_aspect_ratio;
        std::size_t size = 0;
        // A display matrix is nine 32-bit values, 36 bytes; side data shorter than that is
        // ignored.
        if (const uint8_t* matrix = av_stream_get_side_data(&s, AV_PKT_DATA_DISPLAYMATRIX, &size); matrix && size >= 36) {
            std::array<int32_t, 9> m{};
            std::memcpy(m.data(), matrix, sizeof m);
            f.displayMatrix = m;
        }
        // Only the four field orders count as interlaced; progressive or unknown order gives
        // false.
        f.interlaced = p.field_order == AV_FIELD_TT || p.field_order == AV_FIELD_BB || p.field_order == AV_FIELD_TB ||
                       p.field_order == AV_FIELD_BT;
        f.transfer = p.color_trc;
        f.primaries = p.color_primaries;
        f.averageRate = s.avg_frame_rate;
        f.baseRate = s.r_frame_rate;
    } else {
        f.sampleRate = p.sample_rate;
        f.channels = p.ch_layout.nb_channels;
        f.headerDuration = s.duration > 0 ? s.duration : 0;
    }
    return f;
}

// A sound packet's length in its stream's time base, for packets that do
// not state theirs.
int64_t PacketTicks(const AVStream& s) {
    const AVCodecParameters& p = *s.codecpar;
    // For example, frame_size 1024 at 48000 Hz in a 1/90000 time base gives 1920 ticks; if either
    // value is unknown, the result is 0.
    return p.frame_size > 0 && p.sample_rate > 0 ? av_rescale_q(p.frame_size, AVRational{1, p.sample_rate}, s.time_base) : 0;
}

}  // namespace

MediaFacts ScanMedia(MediaSource& source, const MediaOptions& options) {
    FfmpegLogMuted muted;
    AvInput input = source.OpenDemuxer(options);
    MediaFacts facts;
    facts.name = source.Name();
    facts.format = input->iformat->name;
    // The size check keeps a bare "_pipe" name from matching.
    facts.imageFormat = facts.format == "image2" ||
                        (facts.format.size() > 5 && facts.format.compare(facts.format.size() - 5, 5, "_pipe") == 0);
    facts.bestVideo = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    facts.bestAudio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    std::vector<int> slot(input->nb_streams, -1);  // a stream's place in facts.streams
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* s = input->streams[i];
        const AVMediaType type = s->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) {
            s->discard = AVDISCARD_ALL;
            continue;
        }
        facts.streams.push_back(Describe(*s));
        if (facts.streams.back().cover) {
            facts.streams.back().pictures = 1;
            s->discard = AVDISCARD_ALL;  // its one picture is in the header
            continue;
        }
        // Only streams whose packets are counted get a slot.
        slot[i] = static_cast<int>(facts.streams.size() - 1);
    }

    // Presentation times as the pictures carry them. A picture without one
    // counts, but gives no time; when most have none (formats that state
    // only decoding times) those take their place.
    std::vector<std::vector<int64_t>> decodeTimes(facts.streams.size());
    std::vector<int64_t> ticks(facts.streams.size());
    for (std::size_t k = 0; k < facts.streams.size(); ++k) {
        const AVStream& s = *input->streams[facts.streams[k].index];
        ticks[k] = facts.streams[k].type == AVMEDIA_TYPE_VIDEO ? PictureTicks(s) : PacketTicks(s);
    }
    // Starting at INT64_MIN lets the first timed picture always set lastDuration.
    std::vector<int64_t> latest(facts.streams.size(), INT64_MIN);
    TimestampRepair repair((input->iformat->flags & AVFMT_TS_DISCONT) != 0);
    AvPacket packet(Allocated(av_packet_alloc(), "a packet"));
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        // The unsigned cast also turns a negative index into one past the table.
        const int at = static_cast<unsigned>(packet->stream_index) < slot.size() ? slot[static_cast<std::size_t>(packet->stream_index)] : -1;
        if (at >= 0 && !(packet->flags & AV_PKT_FLAG_DISCARD)) {
            const std::size_t k = static_cast<std::size_t>(at);
            StreamFacts& s = facts.streams[k];
            repair.Repair(*packet, s.timeBase, s.type == AVMEDIA_TYPE_VIDEO ? ticks[k] : 0);
            if (s.type == AVMEDIA_TYPE_VIDEO) {
                ++s.pictures;
                if (packet->pts != AV_NOPTS_VALUE) s.times.push_back(packet->pts);
                const int64_t t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                if (t != AV_NOPTS_VALUE) {
                    decodeTimes[k].push_back(t);
                    // The picture with the highest time, the later packet on a tie, sets
                    // lastDuration; a packet without a length falls back to the stated rate.
                    if (t >= latest[k]) latest[k] = t, s.lastDuration = packet->duration > 0 ? packet->duration : ticks[k];
                }
            } else {
                ++s.packets;
                const int64_t t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                if (s.first == AV_NOPTS_VALUE && t != AV_NOPTS_VALUE) s.first = t;
                // One packet without a length clears durationsKnown, but ticks still sums the
                // packets that have one.
                if (packet->duration > 0) s.ticks += packet->duration;
                else s.durationsKnown = false;
                if (t != AV_NOPTS_VALUE) s.end = std::max(s.end == AV_NOPTS_VALUE ? t : s.end, t + (packet->duration > 0 ? packet->duration : ticks[k]));
            }
        }
        // The packet is reused, so each read must be released first.
        av_packet_unref(packet.get());
    }
    for (std::size_t k = 0; k < facts.streams.size(); ++k) {
        StreamFacts& s = facts.streams[k];
        if (s.type != AVMEDIA_TYPE_VIDEO || s.cover) continue;
        // decodeTimes holds pts or dts for every timed picture. With 10 pictures timed that way
        // but only 3 carrying pts, 6 < 10, so decode times replace them.
        if (s.times.size() * 2 < decodeTimes[k].size()) s.times = std::move(decodeTimes[k]);
        // No time at all: the pictures follow one another at the stated rate.
        if (s.times.empty())
            for (int64_t i = 0; i < s.pictures; ++i) s.times.push_back(i * ticks[k]);
        // Packets arrive in decoding order, so times are sorted into display order.
        std::sort(s.times.begin(), s.times.end());
        // lastDuration is still 0 when no picture had a time.
        if (s.lastDuration == 0) s.lastDuration = ticks[k];
    }
    facts.repairs = repair.Repairs();
    return facts;
}

}  // namespace kest::tool
