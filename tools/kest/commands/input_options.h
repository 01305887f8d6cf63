// How the input is taken, as options: shared by `kest export` and `kest
// play`, which run the same input path, so that a choice made by eye in the
// player is the same command line's choice in the export.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/frame_source.h"
#include "input/media_input.h"

namespace kest::tool {

struct InputOptions {
    std::string size;
    std::string fps;
    std::string inputFps;
    std::optional<std::string> deinterlace;
    bool noAutorotate = false;
    std::optional<std::string> start;
    std::optional<std::string> duration;
    std::optional<std::string> to;
    bool noAudio = false;
    std::optional<std::string> gain;
    std::optional<std::string> threads;
};

// The options on `command`, --threads apart: it comes last among a
// command's options, after those of the settings and the output.
void AddInputOptions(CLI::App& command, InputOptions& options);
void AddThreadsOption(CLI::App& command, InputOptions& options);

// The options as the input path takes them; throws a usage error for a
// value that cannot be used.
MediaOptions ToMediaOptions(const InputOptions& options);

// --gain in decibels, when given; a usage error when it is no gain.
std::optional<double> SoundGain(const InputOptions& options);

// True when an option that only an input file has (--size, --fps,
// --input-fps, --start, --duration, --to) was given.
bool NamesInputRange(const InputOptions& options);

// The input a command names, as the export takes it: INPUT through the input
// path, or the built-in demo clip when INPUT is left out (a usage error then
// for the options only a file has). `kest play` opens its videos here too,
// so that what it shows is what the export of the same command line makes.
std::unique_ptr<FrameSource> OpenExportInput(const std::string& command, const std::string& input,
                                             const InputOptions& options, const MediaOptions& media);

// The options as a command line would give them again ("--size", "256x192", ...).
std::vector<std::string> InputArguments(const InputOptions& options);

}  // namespace kest::tool
