/*
 * Encodes one RGB picture as a single PNG, JPEG or WebP image and writes the encoder's packet
 * straight to the descriptor, with no muxer. The file's extension selects a row of kFormats, which
 * names the FFmpeg encoder and the pixel format to hand it. CheckStillName refuses unknown
 * extensions and missing encoders, and WriteStill runs the same check before it uses the lookup.
 */
#include "output/still_writer.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "commands/tool_error.h"
#include "media/av_handles.h"
#include "output/descriptor_io.h"

namespace kest::tool {
namespace {

struct StillFormat {
    const char* extension;
    const char* encoder;
    AVPixelFormat pixels;  // what the encoder is handed
};

// WebP is lossless so that the picture stays the player's exactly; JPEG
// keeps full-resolution colour, since the pictures are small and sharp.
constexpr StillFormat kFormats[] = {
    {".png", "png", AV_PIX_FMT_RGB24},
    {".jpg", "mjpeg", AV_PIX_FMT_YUVJ444P},
    {".jpeg", "mjpeg", AV_PIX_FMT_YUVJ444P},
    {".webp", "libwebp", AV_PIX_FMT_RGB32},
};

// Case-insensitive, so "SHOT.PNG" matches .png.
const StillFormat* FormatOf(const std::string& name) {
    std::string extension = std::filesystem::path(name).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const StillFormat& f : kFormats)
        if (extension == f.extension) return &f;
    return nullptr;
}

const AVCodec* EncoderOf(const StillFormat& format) { return avcodec_find_encoder_by_name(format.encoder); }

}  // namespace

void CheckStillName(const std::string& option, const std::string& name) {
    const StillFormat* format = FormatOf(name);
    if (!format)
        throw UsageError(option + " " + name + ": a still picture is written as .png, .jpg (or .jpeg) or .webp; " +
                         "name the file with one of these");
    if (!EncoderOf(*format))
        throw ToolError("cannot write " + name + ": this FFmpeg has no " + format->encoder + " encoder; use .png");
}

void WriteStill(int fd, const std::string& path, const std::string& formatName, const RgbImage& image) {
    // Throws for an unknown extension or a missing encoder, so the dereference on the next line is
    // non-null; the empty option name only shows in such a message.
    CheckStillName("", formatName);
    const StillFormat& format = *FormatOf(formatName);
    const AVCodec* encoder = EncoderOf(format);
    AvCodec codec(Allocated(avcodec_alloc_context3(encoder), "encoder"));
    codec->width = image.width;
    codec->height = image.height;
    codec->pix_fmt = format.pixels;
    codec->time_base = AVRational{1, 1};
    // JPEG uses full-range YUV at a fixed quantiser of 2 (FF_QP2LAMBDA × 2) rather than a bit
    // rate.
    if (format.pixels == AV_PIX_FMT_YUVJ444P) {
        codec->color_range = AVCOL_RANGE_JPEG;
        codec->flags |= AV_CODEC_FLAG_QSCALE;
        codec->global_quality = FF_QP2LAMBDA * 2;
    }
    if (std::strcmp(format.encoder, "libwebp") == 0) av_opt_set_int(codec->priv_data, "lossless", 1, 0);
    int r = avcodec_open2(codec.get(), encoder, nullptr);
    if (r < 0) throw ToolError("cannot write " + path + ": " + AvErrorText(r));

    AvFrame frame = CheckedFrame();
    frame->width = image.width;
    frame->height = image.height;
    frame->format = format.pixels;
    r = av_frame_get_buffer(frame.get(), 0);
    if (r < 0) throw ToolError("cannot write " + path + ": " + AvErrorText(r));
    if (format.pixels == AV_PIX_FMT_RGB24) {
        // Copied row by row, because the frame's linesize can be larger than width × 3 for
        // alignment.
        for (int32_t y = 0; y < image.height; ++y)
            std::memcpy(frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0],
                        image.rgb.data() + static_cast<std::size_t>(y) * image.width * 3,
                        static_cast<std::size_t>(image.width) * 3);
    } else {
        const uint8_t* source[1] = {image.rgb.data()};
        const int sourceStride[1] = {image.width * 3};
        // Same size with point sampling, so only the pixel format changes: to YUV 4:4:4 for JPEG
        // or 32-bit packed RGB for WebP.
        SwsHandle sws(Allocated(sws_getContext(image.width, image.height, AV_PIX_FMT_RGB24, image.width, image.height,
                                               format.pixels, SWS_POINT, nullptr, nullptr, nullptr),
                                "picture conversion"));
        sws_scale(sws.get(), source, sourceStride, 0, image.height, frame->data, frame->linesize);
    }

    AvPacket packet = CheckedPacket();
    // Sends the one picture and then the flush, then takes a single packet, which holds the whole
    // image.
    r = avcodec_send_frame(codec.get(), frame.get());
    if (r >= 0) r = avcodec_send_frame(codec.get(), nullptr);
    if (r >= 0) r = avcodec_receive_packet(codec.get(), packet.get());
    if (r < 0) throw ToolError("cannot encode " + path + ": " + AvErrorText(r));

    // That packet is the whole file; a nonzero result from WriteAll is the descriptor error that
    // gets reported.
    if (const int error = WriteAll(fd, packet->data, static_cast<std::size_t>(packet->size)))
        throw ToolError("writing " + path + " failed: " + WriteErrorText(error));
}

}  // namespace kest::tool
