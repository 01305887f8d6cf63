/*
 * Fits a log message that names a path within the host's limit, counting UTF-16 units of UTF-8
 * text and shortening only the path. MessageNamingPath gives the path whatever room the text
 * before and after leaves. ShortenPath keeps the path whole when it fits. Otherwise it keeps the
 * root, the file name and its folder, and adds further folders alternately from front and back,
 * with an ellipsis and the path's own separator where names were dropped. When even root, gap and
 * file name overflow, CutMiddle cuts the raw text in its middle at character starts.
 */
#include "plugin2/log_message.h"

#include <vector>

namespace kest::host2 {
namespace {

// Three UTF-8 bytes but one UTF-16 unit, and it is counted through Utf16Units like any other text.
constexpr std::string_view kEllipsis = "\u2026";  // one unit

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
// UTF-8 continuation bytes have the bit pattern 10xxxxxx.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The position after `count` folder names from `at`, each with the
// separator that ends it.
std::size_t AfterNames(std::string_view path, std::size_t at, int count) {
    // Stops at the end of the path, so a last name without a trailing separator ends at
    // path.size().
    for (int i = 0; i < count && at < path.size(); ++i) {
        while (at < path.size() && !IsSeparator(path[at])) ++at;
        if (at < path.size()) ++at;
    }
    return at;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char a = text[i], b = prefix[i];
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        // Any separator matches any separator, so "//?/UNC/" also matches. Letters compare without
        // regard to ASCII case.
        if (IsSeparator(a) ? !IsSeparator(b) : lower(a) != lower(b)) return false;
    }
    return true;
}

// What names the volume, which the user needs to find the file again:
// "C:\", "\\server\share\", "\\?\C:\", "\\?\UNC\server\share\", "\".
std::size_t RootLength(std::string_view path) {
    // Skips the 8-character prefix, then takes two names: "\\?\UNC\srv\sh\a.ktd" has the root
    // "\\?\UNC\srv\sh\".
    if (StartsWithNoCase(path, "\\\\?\\UNC\\") || StartsWithNoCase(path, "\\\\.\\UNC\\")) return AfterNames(path, 8, 2);
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // A device prefix is followed by one name, so "\\?\C:\x" has the root "\\?\C:\" of length
        // 7.
        if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && IsSeparator(path[3])) return AfterNames(path, 4, 1);
        // A plain share takes two names: "\\srv\sh\x" has the root "\\srv\sh\".
        return AfterNames(path, 2, 2);
    }
    // OR-ing with 0x20 lowercases an ASCII letter for the range check. "C:\a" gives 3 and the
    // drive-relative "C:a" gives 2.
    if (path.size() >= 2 && path[1] == ':' && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z'))
        return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
    return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

// Where each character of `text` begins, and the text's end.
std::vector<std::size_t> CharacterStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size(); ++at)
        if (!IsContinuation(text[at])) starts.push_back(at);
    // The end entry lets starts[i + 1] bound the last character.
    starts.push_back(text.size());
    return starts;
}

// Half the room for the front, the rest for the back, whole characters.
std::string CutMiddle(std::string_view text, std::size_t units) {
    // With no room at all, the result is empty, not even the ellipsis.
    if (units == 0) return {};
    const std::vector<std::size_t> starts = CharacterStarts(text);
    const auto cost = [&](std::size_t i) { return Utf16Units(text.substr(starts[i], starts[i + 1] - starts[i])); };
    // One unit is kept for the ellipsis, and the front gets half the rest rounded down. For 11
    // units of ASCII text, room is 10, the front keeps 5 characters and the back keeps 5.
    std::size_t room = units - 1, frontRoom = room / 2;
    std::size_t head = 0, tail = starts.size() - 1;  // characters [0, head) and [tail, end) stay
    // The condition head < tail keeps the ends from overlapping. A two-unit character with one
    // unit left in its half stops the front and leaves that unit to the back.
    for (; head < tail && cost(head) <= frontRoom; ++head) {
        frontRoom -= cost(head);
        room -= cost(head);
    }
    // The back may use all the remaining room, including any units the front could not use.
    for (; tail > head && cost(tail - 1) <= room; --tail) room -= cost(tail - 1);
    return std::string(text.substr(0, starts[head])) + std::string(kEllipsis) + std::string(text.substr(starts[tail]));
}

}  // namespace

std::size_t Utf16Units(std::string_view utf8) {
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if ((b & 0xC0) != 0x80) ++units;
        // Lead bytes 0xF0 and above begin four-byte sequences, which need two UTF-16 units.
        if (b >= 0xF0) ++units;  // a surrogate pair
    }
    return units;
}

std::string ShortenPath(std::string_view path, std::size_t units) {
    if (Utf16Units(path) <= units) return std::string(path);
    const std::size_t rootLength = RootLength(path);
    const std::string_view root = path.substr(0, rootLength);
    std::vector<std::string_view> names;  // each with the separator that ends it
    for (std::size_t at = rootLength; at < path.size();) {
        const std::size_t end = AfterNames(path, at, 1);
        names.push_back(path.substr(at, end - at));
        at = end;
    }
    std::size_t separatorAt = rootLength;
    while (separatorAt < path.size() && !IsSeparator(path[separatorAt])) ++separatorAt;
    // Uses the first separator after the root, so "C:/a/b" gets "…/". A path with no separator
    // gets a backslash.
    const std::string gap =
        std::string(kEllipsis) + (separatorAt < path.size() ? path[separatorAt] : '\\');

    if (names.size() >= 2) {
        // The file and its folder always; more names from both ends in turn.
        std::size_t front = 0, back = names.size() - 2;
        std::size_t used = Utf16Units(root) + Utf16Units(gap) + Utf16Units(names[back]) + Utf16Units(names.back());
        if (used <= units) {
            bool fromFront = true;
            while (front < back) {
                const std::size_t costFront = Utf16Units(names[front]), costBack = Utf16Units(names[back - 1]);
                const bool fitsFront = used + costFront <= units, fitsBack = used + costBack <= units;
                if (!fitsFront && !fitsBack) break;
                // Turns alternate starting from the front. When only one side fits, that side is
                // taken, whoever's turn it is.
                if (fitsFront && (fromFront || !fitsBack)) {
                    used += costFront;
                    ++front;
                } else {
                    used += costBack;
                    --back;
                }
                fromFront = !fromFront;
            }
            std::string out(root);
            for (std::size_t i = 0; i < front; ++i) out += names[i];
            out += gap;
            for (std::size_t i = back; i < names.size(); ++i) out += names[i];
            return out;
        }
        // The fallback keeps root, gap and file name only, giving up the folder as well.
        std::string bare = std::string(root) + gap + std::string(names.back());
        if (Utf16Units(bare) <= units) return bare;
    }
    // Reached for a path with fewer than two names, or when even the bare form overflows.
    return CutMiddle(path, units);
}

std::string MessageNamingPath(std::string_view before, std::string_view path, std::string_view after) {
    const std::size_t fixed = Utf16Units(before) + Utf16Units(after);
    // Clamps to zero when before and after alone reach the limit. The path then shrinks to nothing
    // in most cases.
    const std::size_t room = fixed < kLogMessageUnits ? kLogMessageUnits - fixed : 0;
    return std::string(before) + ShortenPath(path, room) + std::string(after);
}

}  // namespace kest::host2
