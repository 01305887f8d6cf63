/*
 * Holds the process-wide log level and turns -q, -v and --loglevel into it. ApplyLogOptions sets
 * the file-local level once from the parsed options, and Logs and Warn read it after that, so
 * anything asked before the call is judged at the Info default. The word table maps ffmpeg's level
 * names onto kest's five levels, and choosing Verbose also turns on FFmpeg's own log output.
 */
#include "commands/log_level.h"

#include <cstdio>

#include "commands/option_values.h"
#include "commands/tool_error.h"
#include "media/ffmpeg_log.h"

namespace kest::tool {
namespace {

// Starts at Info, so Logs answers as for the default until ApplyLogOptions runs.
LogLevel current = LogLevel::Info;

struct Word {
    const char* name;
    LogLevel level;
};
// ffmpeg's names in its order; the first five are the ones kest documents.
constexpr Word kWords[] = {
    {"quiet", LogLevel::Quiet},     {"error", LogLevel::Error}, {"warning", LogLevel::Warning},
    {"info", LogLevel::Info},       {"verbose", LogLevel::Verbose}, {"panic", LogLevel::Error},
    {"fatal", LogLevel::Error},     {"debug", LogLevel::Verbose},   {"trace", LogLevel::Verbose},
};

}  // namespace

// Compares by enum order: with current at Warning, Error (1) and Warning (2) show and Info (3)
// does not; a message at Quiet never shows.
bool Logs(LogLevel level) { return level != LogLevel::Quiet && static_cast<int>(level) <= static_cast<int>(current); }

void Warn(const std::string& text) {
    if (!text.empty() && Logs(LogLevel::Warning)) std::fprintf(stderr, "kest: warning: %s\n", text.c_str());
}

// Exact, case-sensitive match against the table: "Info" or " info" gives nullopt.
std::optional<LogLevel> ParseLogLevel(const std::string& word) {
    for (const Word& w : kWords)
        if (word == w.name) return w.level;
    return std::nullopt;
}

void AddLogOptions(CLI::App& command, LogOptions& options) {
    command.add_flag("-q,--quiet", options.quiet, "say nothing but errors: no progress line, no summary");
    command.add_flag("-v,--verbose", options.verbose, "also show FFmpeg's own warnings and errors");
    command.add_option("--loglevel", options.level, "how much to say: quiet, error, warning, info (default) or verbose")
        ->type_name("LEVEL");
}

void ApplyLogOptions(const LogOptions& o) {
    // Counts each option given, so any two, even -q with --loglevel error, are refused.
    if (int{o.quiet} + int{o.verbose} + int{o.level.has_value()} > 1)
        throw UsageError("-q, -v and --loglevel each set how much kest says; give one of them");
    LogLevel level = LogLevel::Info;
    if (o.quiet) level = LogLevel::Error;
    if (o.verbose) level = LogLevel::Verbose;
    if (o.level) {
        const std::optional<LogLevel> named = ParseLogLevel(*o.level);
        if (!named) RefuseValue("--loglevel", *o.level, "a level: quiet, error, warning, info or verbose");
        level = *named;
    }
    current = level;
    if (level == LogLevel::Verbose) ShowFfmpegLog();
}

}  // namespace kest::tool
