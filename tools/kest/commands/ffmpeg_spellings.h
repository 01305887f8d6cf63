// The spellings ffmpeg's users type by habit (-i, -ss, -t, -to, -r, -s, -an,
// -hide_banner, -nostdin, -loglevel, -v LEVEL), taken where they cannot be
// misread: each stands for one of kest's own options, into which it is
// rewritten before the command line is parsed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace kest::tool {

struct Respelled {
    std::size_t taken = 1;           // arguments from `at` that the spelling covers
    std::vector<std::string> args;   // what they become
    bool positional = false;         // args are the command's INPUT, whatever they look like
};

// What args[at] means when it is an ffmpeg spelling that `command` (named
// `path`, such as "kest export") takes; nothing when it is none.
std::optional<Respelled> Respell(const CLI::App& command, const std::string& path, const std::vector<std::string>& args,
                                 std::size_t at);

// The ffmpeg spellings `path`'s command takes, for suggesting the nearest
// one to a mistyped option.
std::vector<std::string> FfmpegSpellings(const std::string& path);

}  // namespace kest::tool
