#include "commands/ffmpeg_spellings.h"

#include <cctype>

#include "commands/log_level.h"
#include "commands/option_values.h"
#include "commands/tool_error.h"

namespace kest::tool {
namespace {

struct Spelling {
    const char* command;  // "kest export"; null for every command
    const char* spelled;
    const char* meaning;  // kest's option; "" for the INPUT; null: taken and ignored
};

// ffmpeg's -v is also kest's -v flag; it is read as a level only when a
// level's name follows, so "-v in.mp4" stays the flag.
constexpr Spelling kSpellings[] = {
    {nullptr, "-hide_banner", nullptr},  // kest prints no banner
    {nullptr, "-nostdin", nullptr},      // kest reads standard input only for an input named -, or to ask
    {nullptr, "-loglevel", "--loglevel"},
    {"kest export", "-i", ""},
    {"kest export", "-ss", "--start"},
    {"kest export", "-t", "--duration"},
    {"kest export", "-to", "--to"},
    {"kest export", "-r", "--fps"},
    {"kest export", "-s", "--size"},
    {"kest export", "-an", "--no-audio"},
    {"kest compare", "-i", ""},
    {"kest info", "-i", ""},
    {"kest extract", "-i", ""},
    {"kest compare", "-ss", "--at"},
};

bool Applies(const Spelling& s, const std::string& path) { return !s.command || path == s.command; }

// "0:a:N" (or "0:a", the first) as ffmpeg names the Nth sound stream of the
// first input; the only map an export of one input can take.
std::string SoundStreamOfMap(const std::string& value) {
    const std::string prefix = "0:a";
    if (value == prefix) return "0";
    if (value.rfind(prefix + ":", 0) == 0) {
        const std::string n = value.substr(prefix.size() + 1);
        if (!n.empty() && n.size() <= 3 && n.find_first_not_of("0123456789") == std::string::npos) return n;
    }
    RefuseValue("-map", value, "a sound stream of the input, 0:a:N (the pictures are always the first video stream's)");
}

}  // namespace

std::optional<Respelled> Respell(const CLI::App& command, const std::string& path, const std::vector<std::string>& args,
                                 std::size_t at) {
    const std::string& arg = args[at];
    const bool hasNext = at + 1 < args.size();
    if (arg == "-v" && hasNext && ParseLogLevel(args[at + 1])) return Respelled{1, {"--loglevel"}, false};
    // The sound stream option names the stream the way -map does.
    if (arg == "-map" && command.get_option_no_throw("--audio-stream") && hasNext)
        return Respelled{2, {"--audio-stream", SoundStreamOfMap(args[at + 1])}, false};
    for (const Spelling& s : kSpellings) {
        if (!Applies(s, path) || arg != s.spelled) continue;
        if (!s.meaning) return Respelled{1, {}, false};
        if (*s.meaning) return Respelled{1, {s.meaning}, false};
        if (!hasNext) throw UsageError(std::string(s.spelled) + " needs a value: the input file");
        return Respelled{2, {args[at + 1]}, true};
    }
    return std::nullopt;
}

std::vector<std::string> FfmpegSpellings(const std::string& path) {
    std::vector<std::string> names;
    for (const Spelling& s : kSpellings)
        if (Applies(s, path)) names.push_back(s.spelled);
    return names;
}

}  // namespace kest::tool
