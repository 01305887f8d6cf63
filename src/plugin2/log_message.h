// Messages for the host's log. The host shows at most 1024 UTF-16 units of
// a message and drops the rest, which is where our paragraphs say what to
// do; a long save path gives way instead, shortened in its middle.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kest::host2 {

// One unit short of the host's 1024, so that a host counting its
// terminating NUL among them still shows the whole message.
inline constexpr std::size_t kLogMessageUnits = 1023;

// UTF-16 units of a UTF-8 text: two for a character beyond the basic plane.
std::size_t Utf16Units(std::string_view utf8);

// `path` (UTF-8) in at most `units` UTF-16 units: whole when it fits; else
// its root (drive, share or device prefix), as many leading and trailing
// folders as fit, always the file name and the folder that holds it, and
// "…" where folders were left out. Only when even that does not fit is the
// text itself cut in its middle, never inside a character.
std::string ShortenPath(std::string_view path, std::size_t units);

// before + path + after within kLogMessageUnits, the path alone giving way.
std::string MessageNamingPath(std::string_view before, std::string_view path, std::string_view after);

}  // namespace kest::host2
