// The command line before CLI11 sees it: `kest help COMMAND` as
// `kest COMMAND --help`, a mistyped command or option answered with the
// nearest one, and ffmpeg's spellings turned into kest's options.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace kest::tool {

// "help export" becomes "export --help", "help" alone "--help".
std::vector<std::string> ExpandHelpCommand(std::vector<std::string> args);

// Throws a usage error for an argument where a command (or a command's
// subcommand) is required that names none: "unknown command 'exprot'; did
// you mean 'export'?".
void CheckCommandNames(CLI::App& app, const std::vector<std::string>& args);

struct PreparedArguments {
    std::vector<std::string> args;  // for CLI11, in the order given
    std::string command;            // "kest export", for pointing at its --help
};

// Rewrites ffmpeg's spellings into the options they stand for and refuses,
// with a usage error in kest's words, what the chosen command cannot take:
// an unknown option (naming the nearest known one), an option without its
// value, an argument too many or a required one missing. Run after
// CheckCommandNames.
PreparedArguments PrepareArguments(CLI::App& app, const std::vector<std::string>& args);

// Edits between two words, a swap of neighbours counting as one.
std::size_t EditDistance(const std::string& a, const std::string& b);

}  // namespace kest::tool
