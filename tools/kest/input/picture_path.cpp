/*
 * Builds and drives an FFmpeg filter graph that turns decoded pictures into the export's frames.
 * The output has a constant rate, is upright, and is scaled to the export's size in planar RGB.
 * TurnFilters derives the turning filters from a display matrix and ScaleFilters the zscale chain;
 * Build joins them, after deinterlacing and the fps filter, into one chain. The graph is built
 * from the first frame fed, since the buffer source needs that frame's size, format, aspect and
 * colour tags. Callers Feed pictures, call End once, and pull frames with Next, feeding more
 * whenever it answers Hungry.
 */
#include "input/picture_path.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstdio>

namespace kest::tool {

std::string TurnFilters(const int32_t* m, int& degrees, bool& sidesSwap) {
    degrees = 0;
    sidesSwap = false;
    if (!m) return {};
    // av_display_rotation_get gives a counterclockwise angle, so the sign is flipped for a
    // clockwise turn, rounded to whole degrees.
    double theta = -std::round(av_display_rotation_get(m));
    // Brings the angle into about -0.9 to 359.1 degrees: -90 becomes 270 and 360 becomes 0.
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    if (std::isnan(theta)) return {};
    if (std::fabs(theta - 90) < 1.0) {
        degrees = 90;
        sidesSwap = true;
        // The sign of m[3] tells a plain quarter turn from one that also mirrors, choosing between
        // the two transposes.
        return m[3] > 0 ? "transpose=cclock_flip" : "transpose=clock";
    }
    if (std::fabs(theta - 180) < 1.0) {
        degrees = 180;
        std::string f;
        // A half turn is hflip plus vflip, but each is added only where its diagonal entry is
        // negative, so a matrix negating one axis gets just that flip.
        if (m[0] < 0) f = "hflip";
        if (m[4] < 0) f += f.empty() ? "vflip" : ",vflip";
        return f;
    }
    if (std::fabs(theta - 270) < 1.0) {
        degrees = 270;
        sidesSwap = true;
        return m[3] < 0 ? "transpose=clock_flip" : "transpose=cclock";
    }
    // Any other angle beyond a degree goes to the rotate filter in radians, and the size is not
    // swapped: for 45 degrees, degrees is 45 and sidesSwap stays false.
    if (std::fabs(theta) > 1.0) {
        degrees = static_cast<int>(std::lround(theta));
        char text[64];
        std::snprintf(text, sizeof text, "rotate=%f*PI/180", theta);
        return text;
    }
    return m[4] < 0 ? "vflip" : "";
}

std::string ScaleFilters(const ScaleInput& in, int32_t width, int32_t height, bool toneMap) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(in.format);
    // Palette and gray formats count as RGB here, so they take no matrix or range tags.
    const bool rgb = d && ((d->flags & AV_PIX_FMT_FLAG_RGB) || d->nb_components < 3 || (d->flags & AV_PIX_FMT_FLAG_PAL));
    if (rgb && in.width == width && in.height == height && !toneMap) return "format=gbrp";
    // The kernel of FFmpeg's own bicubic scaler (B = 0, C = 0.6), which the
    // plug-in's hosts use.
    // zimg takes subsampled chroma only in whole samples: an odd-sized
    // picture has its chroma brought to full size first.
    std::string before;
    // For example, with 4:2:0 at 1919 pixels wide, log2_chroma_w is 1 and 1919 & 1 is 1, so the
    // picture goes to 4:4:4 first, in 16 bits when it is deeper than 8.
    if (!rgb && ((in.width & ((1 << d->log2_chroma_w) - 1)) || (in.height & ((1 << d->log2_chroma_h) - 1))))
        before = d->comp[0].depth > 8 ? "format=yuv444p16," : "format=yuv444p,";
    std::string zscale = before + "zscale=w=" + std::to_string(width) + ":h=" + std::to_string(height) + ":filter=bicubic:param_a=0:param_b=0.6";
    if (!rgb) {
        // An untagged matrix is taken as BT.601 (170m). An untagged range counts as full only for
        // the yuvj formats.
        if (in.matrix == AVCOL_SPC_UNSPECIFIED || in.matrix == AVCOL_SPC_RESERVED) zscale += ":matrixin=170m";
        const bool fullByFormat = in.format == AV_PIX_FMT_YUVJ420P || in.format == AV_PIX_FMT_YUVJ422P ||
                                  in.format == AV_PIX_FMT_YUVJ444P || in.format == AV_PIX_FMT_YUVJ440P || in.format == AV_PIX_FMT_YUVJ411P;
        if (in.range == AVCOL_RANGE_UNSPECIFIED) zscale += fullByFormat ? ":rangein=full" : ":rangein=limited";
    }
    if (!toneMap) return zscale + ",format=gbrp";
    // In linear light at 100 cd/m² to 1.0, BT.709's primaries, the tone curve
    // brings highlights within range, then BT.709's transfer.
    return zscale + ":transfer=linear:npl=100:primaries=709,format=gbrpf32le,tonemap=tonemap=hable:desat=0,"
                    "zscale=transfer=709,format=gbrp";
}

std::string PicturePath::Build(const AVFrame& first) {
    graph_.reset(Allocated(avfilter_graph_alloc(), "the picture filters"));
    graph_->nb_threads = settings_.threads;
    const PicturePathSettings& s = settings_;
    // An unknown aspect ratio (numerator 0) is taken as square pixels.
    const AVRational sar = first.sample_aspect_ratio.num > 0 ? first.sample_aspect_ratio : AVRational{1, 1};
    char args[256];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", first.width,
                  first.height, first.format, s.timeBase.num, s.timeBase.den, sar.num, sar.den);
    int r = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in", args, nullptr, graph_.get());
    if (r >= 0)
        r = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph_.get());
    if (r < 0) return std::string("cannot set up the picture filters: ") + AvErrorText(r);

    std::string chain;
    auto add = [&chain](const std::string& filter) {
        if (!filter.empty()) chain += (chain.empty() ? "" : ",") + filter;
    };
    if (s.deinterlace != Deinterlace::Off)
        add(std::string("bwdif=mode=send_frame:parity=auto:deint=") + (s.deinterlace == Deinterlace::All ? "all" : "interlaced"));
    char fps[96];
    // start_time=0 makes output frame 0 begin at pts 0, with pictures repeated or dropped to the
    // nearest output tick.
    std::snprintf(fps, sizeof fps, "fps=fps=%d/%d:start_time=0:round=near", s.rate.num, s.rate.den);
    add(fps);
    add(s.turn);
    // Only the transposes swap width and height, since rotate keeps the frame's size. ScaleFilters
    // therefore gets the sides as they will be after turning.
    const bool sidesSwap = s.turn.rfind("transpose", 0) == 0;
    add(ScaleFilters({sidesSwap ? first.height : first.width, sidesSwap ? first.width : first.height,
                      static_cast<AVPixelFormat>(first.format), first.colorspace, first.color_range},
                     s.width, s.height, s.toneMap));
    // Conversions FFmpeg puts in by itself (a format zimg does not read)
    // round accurately.
    graph_->scale_sws_opts = av_strdup("flags=bicubic+accurate_rnd+full_chroma_int");

    AvFilterInOut outputs(Allocated(avfilter_inout_alloc(), "the picture filters"));
    AvFilterInOut inputs(Allocated(avfilter_inout_alloc(), "the picture filters"));
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    if (!outputs->name || !inputs->name) return "out of memory for the picture filters";
    // avfilter_graph_parse_ptr takes both lists and may change them, so they leave their owning
    // handles and are freed by hand afterwards, whatever it returns.
    AVFilterInOut* out = outputs.release();
    AVFilterInOut* in = inputs.release();
    r = avfilter_graph_parse_ptr(graph_.get(), chain.c_str(), &in, &out, nullptr);
    avfilter_inout_free(&in);
    avfilter_inout_free(&out);
    if (r >= 0) r = avfilter_graph_config(graph_.get(), nullptr);
    if (r < 0) return "cannot set up the picture filters (" + chain + "): " + AvErrorText(r);
    return {};
}

std::string PicturePath::Feed(AVFrame* frame) {
    if (!graph_) {
        std::string why;
        try {
            // Build may throw from its allocations; that message is returned like its own
            // failures, so Feed reports only by string.
            why = Build(*frame);
        } catch (const ToolError& e) {
            why = e.what();
        }
        if (!why.empty()) return why;
    }
    const int r = av_buffersrc_add_frame_flags(source_, frame, 0);
    return r < 0 ? std::string("cannot filter a picture: ") + AvErrorText(r) : std::string();
}

std::string PicturePath::End(int64_t endPts) {
    // ended_ is set even without a graph, so Next then answers Ended instead of Hungry.
    ended_ = true;
    if (!graph_) return {};
    // Closing at endPts lets the rate filter repeat the last picture up to that time.
    const int r = av_buffersrc_close(source_, endPts, 0);
    return r < 0 ? std::string("cannot end the pictures: ") + AvErrorText(r) : std::string();
}

PicturePath::Result PicturePath::Next(AVFrame* out, std::string& failure) {
    if (!graph_) return ended_ ? Result::Ended : Result::Hungry;
    const int r = av_buffersink_get_frame(sink_, out);
    if (r >= 0) return Result::Picture;
    if (r == AVERROR(EAGAIN)) return ended_ ? Result::Ended : Result::Hungry;
    if (r == AVERROR_EOF) return Result::Ended;
    failure = std::string("cannot filter a picture: ") + AvErrorText(r);
    return Result::Failed;
}

}  // namespace kest::tool
