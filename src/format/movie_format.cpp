/*
 * Computes the KEST layout numbers (stored picture geometry, frame ticks and record size) and
 * writes the movie and frame headers as fixed big-endian byte arrays. ComputeGeometry's result
 * feeds BuildFrameHeader and gives the picture size that ComputeBlockSize needs. The tick pair and
 * the block size travel to BuildMovieHeader in MovieHeaderFields.
 */
#include "format/movie_format.h"

#include <algorithm>
#include <cstring>

#include "base/big_endian.h"

namespace kest {

MovieGeometry ComputeGeometry(int32_t hostWidth, int32_t hostHeight, const OutputSettings& settings) {
    MovieGeometry g{};
    constexpr int32_t kSmall = kSmallScreenSide, kLarge = kScreenSide;
    int32_t w = hostWidth;
    // Rounds up to a multiple of 4: 250 becomes 252, and 256 stays 256.
    if (w % 4 != 0) w = (w / 4) * 4 + 4;
    w = std::min(w, kLarge);
    int32_t h = std::min(hostHeight, kLarge);

    switch (static_cast<LineSpacing>(settings.lineSpacing)) {
        case LineSpacing::NoGap: g.lineGap = false; break;
        case LineSpacing::Gap: g.lineGap = true; break;
        // On automatic, only widths up to 128 get a line gap.
        default: g.lineGap = w <= kNarrowWidth; break;
    }
    // A line gap takes two screen lines a row.
    const int32_t rows = w <= kSmall ? kSmall : kLarge;
    // Example: width 300 with no gap allows 512 rows, while width 200 with a gap allows 256 / 2 =
    // 128 rows.
    h = std::min(h, g.lineGap ? rows / 2 : rows);

    g.destAddress = kScreenBase;
    if (settings.centerHorizontally) {
        // This branch applies whether or not there is a gap. Width 100 gives x = (256 - 200) / 2 =
        // 28.
        if (w <= kNarrowWidth) g.x = (kSmall - 2 * w) / 2;
        else if (w <= kSmall) g.x = (kSmall - w) / 2;
        else g.x = (kLarge - w) / 2;
        // Each pixel is 2 bytes, so x pixels move the address by 2x bytes.
        g.destAddress += 2 * g.x;
    }
    if (settings.centerVertically) {
        // With a gap the picture covers 2h screen lines: h = 100 gives y = (256 - 200) / 2 = 28.
        if (g.lineGap) g.y = h <= kSmall / 2 ? (kSmall - 2 * h) / 2 : (kLarge - 2 * h) / 2;
        else g.y = h <= kSmall ? (kSmall - h) / 2 : (kLarge - h) / 2;
        // y counts screen lines of 1024 bytes each, whether or not there is a gap.
        g.destAddress += kScreenLineBytes * g.y;
    }
    g.width = w;
    g.height = h;
    return g;
}

std::optional<FrameTicks> ComputeFrameTicks(int32_t rate, int32_t scale) {
    if (rate <= 0 || scale <= 0) return std::nullopt;
    const double f = static_cast<double>(rate) * kNtscLift / static_cast<double>(scale);
    // Any f below 1 would truncate to F = 0, which has no tick count.
    if (!(f >= 1.0)) return std::nullopt;
    // At 60 frames a second or faster, every frame lasts one tick.
    if (f >= kTicksPerSecond) return FrameTicks{1, 1};
    const auto F = static_cast<uint32_t>(f);
    const uint32_t low = kTicksPerSecond / F;
    // Example: 25 fps gives f = 25.25 and F = 25, so low is 2 and max is 3 because 60 % 25 = 10.
    // 30 fps gives 2 and 2.
    return FrameTicks{low, low + (kTicksPerSecond % F != 0 ? 1u : 0u)};
}

int64_t ComputeBlockSize(int64_t pictureBytes, int64_t maxAudioBytes) {
    // Example: P = 98304 and M = 1024 give (98304 + 1024 + 1041) / 1024 = 99 in integer division,
    // so the block size is 101376.
    return (pictureBytes + maxAudioBytes + kRecordRoundUp) / kBlockUnit * kBlockUnit;
}

void BuildMovieHeader(uint8_t (&header)[kMovieHeaderSize], const MovieHeaderFields& fields) {
    std::memset(header, 0, sizeof header);
    // Only nine magic bytes are copied; the tenth stays 0 from the memset.
    std::memcpy(header + header_offset::kMagic, fields.version == 40 ? "KEST-V4.0" : "KEST-V3.0", 9);
    PutBigEndian32(header + header_offset::kWidth, static_cast<uint32_t>(fields.width));
    PutBigEndian32(header + header_offset::kHeight, static_cast<uint32_t>(fields.height));
    PutBigEndian32(header + header_offset::kTicksMin, fields.ticks.min);
    PutBigEndian32(header + header_offset::kTicksMax, fields.ticks.max);
    PutBigEndian32(header + header_offset::kAudioCode, fields.audioCode);
    PutBigEndian32(header + header_offset::kBlockSize, fields.blockSize);
    PutBigEndian32(header + header_offset::kHeaderSize, kMovieHeaderSize);
    header[header_offset::kCommentTag] = 'C';
    header[header_offset::kCommentTag + 1] = 'M';
    // The clamp keeps the last comment byte zero, as its terminator, and leaves the rest of the
    // memset's zeros as the fill.
    const std::size_t length = std::min<std::size_t>(fields.commentLength, kCommentBytes - 1);
    if (length) std::memcpy(header + header_offset::kComment, fields.comment, length);
}

void BuildFrameHeader(uint8_t (&frameHeader)[kFrameHeaderSize], const MovieGeometry& geometry) {
    std::memset(frameHeader, 0, sizeof frameHeader);
    PutBigEndian32(frameHeader + 0, geometry.destAddress);
    // Width and height are at most 512 after ComputeGeometry, so they fit the 16-bit fields.
    PutBigEndian16(frameHeader + 4, static_cast<uint32_t>(geometry.width));
    PutBigEndian16(frameHeader + 6, static_cast<uint32_t>(geometry.height));
    // Bytes 12 to 15 stay 0 from the memset.
    PutBigEndian32(frameHeader + 8, geometry.LinePitch());
}

}  // namespace kest
