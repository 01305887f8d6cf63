// How much a command says on stderr, in ffmpeg's levels: -q keeps only the
// errors, -v adds FFmpeg's own messages, --loglevel names a level. What a
// command was asked to print on stdout (a report, a table) is never held back.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

namespace kest::tool {

enum class LogLevel { Quiet, Error, Warning, Info, Verbose };

// True when messages of `level` are shown: errors unless quiet, warnings,
// then summaries and the progress line (info, the default), then FFmpeg's own.
bool Logs(LogLevel level);

// "kest: warning: TEXT" on stderr, unless the level hides warnings or the
// text is empty.
void Warn(const std::string& text);

// The level ffmpeg's word names: quiet, error, warning, info, verbose, and
// panic, fatal, debug and trace as the nearest of these.
std::optional<LogLevel> ParseLogLevel(const std::string& word);

struct LogOptions {
    bool quiet = false;
    bool verbose = false;
    std::optional<std::string> level;
};

// -q/--quiet, -v/--verbose and --loglevel LEVEL on `command`.
void AddLogOptions(CLI::App& command, LogOptions& options);

// Takes the level the options name for the rest of the process; throws a
// usage error for an unknown level or two options that disagree.
void ApplyLogOptions(const LogOptions& options);

}  // namespace kest::tool
