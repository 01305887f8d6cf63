// Failures of the tool reach main as exceptions carrying the one line the
// user sees; main prints it and exits with the status it names.
#pragma once

#include <stdexcept>
#include <string>

namespace kest::tool {

inline constexpr int kExitFailure = 1;  // the work could not be done
inline constexpr int kExitUsage = 2;    // the command line is wrong
inline constexpr int kExitCancelled = 130;  // as a shell reports a Ctrl-C; SIGTERM too

struct ToolError : std::runtime_error {
    int status;
    explicit ToolError(const std::string& message, int exitStatus = kExitFailure)
        : std::runtime_error(message), status(exitStatus) {}
};

inline ToolError UsageError(const std::string& message) { return ToolError(message, kExitUsage); }

// A file name as messages show it: as it is, or in double quotes with C
// escapes when it holds a control character (a newline would split the
// one line a message is).
std::string Shown(const std::string& name);

// The same escapes for a whole message, the last guard of the one-line rule.
std::string OneLine(const std::string& message);

}  // namespace kest::tool
