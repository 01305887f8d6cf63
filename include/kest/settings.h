// The settings record: what the dialog edits, what a host keeps as an opaque
// 1016-byte blob, and what an export takes by value. Where the record lives
// is the host's business (a module keeps one for its editor).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kest {

enum class ReduceMode : uint16_t {
    BitTruncate = 0,
    Dither2x2 = 1,
    Dither4x4 = 2,
    TemporalDither2x2 = 3,
    TemporalErrorDiffusion = 4,
    PlanarErrorDiffusion = 5,
};

enum class LineSpacing : uint16_t { Auto = 0, NoGap = 1, Gap = 2 };

inline constexpr std::size_t kCommentBytes = 984;

#pragma pack(push, 1)
struct OutputSettings {
    uint16_t reduceMode;      // ReduceMode; other values convert as BitTruncate
    uint16_t lineSpacing;     // LineSpacing; other values act as Auto
    int32_t useIntensityBit;  // nonzero: pictures carry the intensity bit
    int32_t centerHorizontally;
    int32_t centerVertically;
    double gamma;             // exponent 1/gamma for the gamma table
    char comment[kCommentBytes];  // zero-terminated ANSI text
    int16_t audioFormatIndex;     // row of the audio format table
    uint8_t reserved[6];          // travels with the blob, never read
};
#pragma pack(pop)

static_assert(sizeof(OutputSettings) == 1016);
static_assert(offsetof(OutputSettings, lineSpacing) == 2);
static_assert(offsetof(OutputSettings, useIntensityBit) == 4);
static_assert(offsetof(OutputSettings, centerHorizontally) == 8);
static_assert(offsetof(OutputSettings, centerVertically) == 12);
static_assert(offsetof(OutputSettings, gamma) == 16);
static_assert(offsetof(OutputSettings, comment) == 24);
static_assert(offsetof(OutputSettings, audioFormatIndex) == 1008);
static_assert(offsetof(OutputSettings, reserved) == 1010);

inline constexpr int32_t kConfigBlobSize = sizeof(OutputSettings);

// A freshly loaded module's record: all zero, gamma 1.0.
OutputSettings DefaultSettings();

// Length of the comment as the export and the dialog read it: up to the first
// zero byte, and never more than 983 bytes (a blob not made by the dialog may
// carry no terminator at all).
std::size_t CommentLength(const OutputSettings& settings);

// The blob exchange as the editors' entries answer it: the record's bytes
// into `destination` (null: only the size), and back from a blob of exactly
// kConfigBlobSize bytes (anything else is refused whole, with 0).
int32_t SettingsToBlob(const OutputSettings& settings, void* destination);
int32_t SettingsFromBlob(OutputSettings& settings, const void* source, int32_t size);

}  // namespace kest
