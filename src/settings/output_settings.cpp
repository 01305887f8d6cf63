/*
 * Supplies the default record and copies the whole record byte for byte into and out of a host
 * blob.
 */
#include "kest/settings.h"

#include <cstring>

namespace kest {
namespace {

constexpr OutputSettings kDefaults = {0, 0, 0, 0, 0, 1.0, {}, 0, {}};

}  // namespace

OutputSettings DefaultSettings() { return kDefaults; }

std::size_t CommentLength(const OutputSettings& settings) {
    // Searches only kCommentBytes - 1 bytes; with no terminator among them, that count is the
    // length.
    const void* end = std::memchr(settings.comment, 0, kCommentBytes - 1);
    return end ? static_cast<const char*>(end) - settings.comment : kCommentBytes - 1;
}

int32_t SettingsToBlob(const OutputSettings& settings, void* destination) {
    if (destination) std::memcpy(destination, &settings, sizeof settings);
    return kConfigBlobSize;
}

int32_t SettingsFromBlob(OutputSettings& settings, const void* source, int32_t size) {
    // A wrong size or a null source leaves the record untouched and returns 0.
    if (size != kConfigBlobSize || source == nullptr) return 0;
    std::memcpy(&settings, source, sizeof settings);
    return kConfigBlobSize;
}

}  // namespace kest
