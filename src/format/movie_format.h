// THE KEST MOVIE FORMAT
//
// A KEST movie is a picture sequence with its sound for a player whose
// screen memory holds 512 pixels a line at 2 bytes a pixel from byte address
// 0xC00000, and whose clock ticks 60 times a second. Every number in the
// file is big-endian; 32-bit header fields sit at unaligned offsets.
//
// File
//   1024-byte header, then one record per frame, every record `blockSize`
//   bytes: frame J starts at 1024 + J * blockSize. The header holds no frame
//   count: there are (file length - 1024) / blockSize frames. The file is
//   written front to back and never rewritten; a stopped export ends after
//   its last complete record.
//
// Header (1024 bytes; bytes not named here are 0)
//    0  magic        "KEST-V3.0" (ADPCM sound or none) or "KEST-V4.0" (PCM),
//                    then a 0 byte
//   10  u32 width    stored width (below)
//   14  u32 height   stored height (below)
//   18  u32 ticksMin ticks a frame lasts, rounded down (below)
//   22  u32 ticksMax the same rounded up
//   26  u32 audioCode the sound format (sound/audio_format.cpp; 0: none)
//   30  u32 blockSize bytes a record, a multiple of 1024
//   34  u32 1024     the header's size, the first record's offset
//   38  "CM"         the comment's tag
//   40  comment      983 bytes at most, in code page 932, 0-terminated and
//                    0-filled to offset 1023
//
// Record (blockSize bytes)
//    0  frame header, 16 bytes, the same in every record:
//         u32 destAddress, u16 width, u16 height, u32 linePitch, u32 0
//   16  picture: P = width * height * 2 bytes, rows top first, each row
//       `width` pixel words; columns past the source's width are 0
//   16 + P  u16 audioLength, 0 .. 65535
//   18 + P  the frame's sound, audioLength bytes
//       then 0 bytes to the end of the record
//
// Pixel word (16 bits, big-endian)
//   green in bits 15-11, red 10-6, blue 5-1, and bit 0 an intensity bit the
//   three channels share: each channel reads as the 6-bit value
//   field * 2 + intensity.
//
// Ticks, and why 1.01
//   F = trunc(rate * 1.01 / scale) in double precision, where rate / scale is
//   the source's frame rate. The 1.01 lifts the NTSC rates, which run 0.1 %
//   slow (N * 1000 / 1001), to the whole rate they stand for: 29.97 gives
//   30, 23.976 gives 24, 59.94 gives 60; a whole rate stays itself, as 1 %
//   more never reaches the next integer below 100. Then ticksMin = 60 / F
//   and ticksMax = ticksMin + (60 % F != 0), both 1 for F >= 60: a 25 fps
//   frame lasts 2 or 3 ticks. F = 0 (below 1 / 1.01 frames a second) has no
//   tick count; such a source is refused.
//
// How the samples are spread over the frames
//   n  frames in the movie
//   T  samples of the whole movie at the target rate R:
//      trunc(R * n * scale / rate), in double precision, left to right
//   q  T / n, the base of every frame; r  T % n, the frames that take one more
//   S  q + (r != 0), the most samples a frame carries
//   Frame j takes q samples, plus one when an accumulator that starts at
//   n / 2 has reached n before r is added to it (it then loses n): the
//   extra samples fall evenly, and frame 0 always takes q. Samples of frame
//   j start at sample q * j plus the extras handed out before it.
//   Without sound the movie still carries a frame's share of 15625 Hz
//   ADPCM silence (every byte 0x80, audioCode 0).
//
// Sound payload and the block size
//   ADPCM ("KEST-V3.0"): two 4-bit codes a byte, the earlier in the low
//     nibble. A frame with an odd count of codes (its own plus one carried
//     from the frame before) carries its last code into the next frame's
//     first byte; a code left after the last frame is never written. So
//     audioLength = (carried + samples) / 2, and M = (S + 1) / 2.
//   PCM ("KEST-V4.0"): signed 16-bit samples, left then right for stereo;
//     M = (S + 1) * 4 stereo, (S + 1) * 2 mono.
//   blockSize = (P + M + 1041) / 1024 * 1024, where 1041 = 16 (frame header)
//   + 2 (audioLength) + 1023 (to round up to whole kilobytes). M must stay
//   below 65536: PCM below about 3 frames a second is refused.
//
// ADPCM coding (sound/adpcm_decoder.h, sound/adpcm_encoder.h)
//   Samples are 12-bit (the 16-bit sample shifted right by 4, arithmetic).
//   The decoder keeps a prediction and a step index 0 .. 48 into a table of
//   49 steps (16 .. 1552). A code's bit 3 is the sign; bits 2, 1 and 0 add
//   step, step / 2 and step / 4 to a base of step / 8 (each quotient
//   truncated); the prediction moves by that difference, and the index by
//   -1, -1, -1, -1, 2, 4, 6, 8 for magnitudes 0 .. 7, held to 0 .. 48. The
//   encoder sets each bit when what is left of the difference is strictly
//   above the bit's worth, and keeps its prediction as a 16-bit number
//   without a clamp. The player saturates its prediction at -2048 .. 2047:
//   where the encoder's prediction leaves that range on loud, steep sound,
//   the player plays from the saturated value on.
//
// Screen geometry and centring
//   Stored width: the source's width rounded up to a multiple of 4, at most
//   512. Line gap (a blank screen line between rows, linePitch 2048; else
//   1024): as the settings say, or on automatic for widths up to 128.
//   Stored height: the source's, at most 256 rows for widths up to 256 and
//   512 above, half that with a line gap; the lowest rows are kept.
//   destAddress = 0xC00000 + 2 x + 1024 y, with x and y 0 unless centred:
//     x = (256 - 2 width) / 2 for widths up to 128, (256 - width) / 2 up to
//         256, (512 - width) / 2 above;
//     y = with a line gap (256 - 2 height) / 2 for heights up to 128,
//         (512 - 2 height) / 2 above; without one (256 - height) / 2 up to
//         256, (512 - height) / 2 above.
//   The pictures that fit 256 are centred on the 256 x 256 screen, the
//   others on the 512 x 512 one.
//
// The names below are the terms of this statement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "kest/settings.h"

namespace kest {

inline constexpr int32_t kMovieHeaderSize = 1024;
inline constexpr int32_t kFrameHeaderSize = 16;
inline constexpr int32_t kAudioLengthBytes = 2;
inline constexpr int32_t kBlockUnit = 1024;        // records are whole multiples of it
// 1041: what a record holds besides the picture and the sound, plus what
// rounds the sum up to a whole kBlockUnit.
inline constexpr int32_t kRecordRoundUp = kFrameHeaderSize + kAudioLengthBytes + kBlockUnit - 1;
inline constexpr int64_t kMaxAudioLength = 65535;  // the record's 16-bit audioLength

inline constexpr uint32_t kScreenBase = 0xC00000;  // the player's screen memory
inline constexpr int32_t kScreenLineBytes = 1024;  // 512 pixels of 2 bytes
inline constexpr int32_t kScreenSide = 512;        // the largest stored width and height
inline constexpr int32_t kSmallScreenSide = 256;   // the screen of the pictures that fit it
inline constexpr int32_t kNarrowWidth = 128;       // up to here: line gap on automatic

inline constexpr int32_t kTicksPerSecond = 60;
// Lifts N * 1000 / 1001 frames a second to N before the ticks are counted.
inline constexpr double kNtscLift = 1.01;

namespace header_offset {
inline constexpr int kMagic = 0, kWidth = 10, kHeight = 14, kTicksMin = 18, kTicksMax = 22,
                     kAudioCode = 26, kBlockSize = 30, kHeaderSize = 34, kCommentTag = 38, kComment = 40;
}

// Where the picture goes on the player's screen.
struct MovieGeometry {
    int32_t width;   // stored width: host width rounded up to 4, at most 512
    int32_t height;  // stored height, capped by width and line gap
    bool lineGap;    // rows every other screen line (pitch 2048)
    int32_t x;       // centring offsets, pixels and screen lines
    int32_t y;
    uint32_t destAddress;
    int32_t PictureBytes() const { return width * height * 2; }
    uint32_t LinePitch() const { return static_cast<uint32_t>(lineGap ? 2 * kScreenLineBytes : kScreenLineBytes); }
};

MovieGeometry ComputeGeometry(int32_t hostWidth, int32_t hostHeight, const OutputSettings& settings);

struct FrameTicks {
    uint32_t min;
    uint32_t max;
};

// ticksMin and ticksMax; empty when F is 0.
std::optional<FrameTicks> ComputeFrameTicks(int32_t rate, int32_t scale);

// blockSize for P = pictureBytes and M = maxAudioBytes.
int64_t ComputeBlockSize(int64_t pictureBytes, int64_t maxAudioBytes);

struct MovieHeaderFields {
    int32_t version;  // 40 writes "KEST-V4.0", anything else "KEST-V3.0"
    int32_t width;
    int32_t height;
    FrameTicks ticks;
    uint32_t audioCode;
    uint32_t blockSize;
    const char* comment;  // copied up to commentLength bytes, then a zero
    std::size_t commentLength;
};

void BuildMovieHeader(uint8_t (&header)[kMovieHeaderSize], const MovieHeaderFields& fields);
void BuildFrameHeader(uint8_t (&frameHeader)[kFrameHeaderSize], const MovieGeometry& geometry);

}  // namespace kest
