/*
 * Registers `kest settings` with two subcommands that share one SettingsCommandOptions, and
 * exactly one of them must be named. show reads a settings blob and prints its fields on standard
 * output; make builds OutputSettings from the settings options and writes them as a blob. Each
 * callback applies its own log options first and then does its work.
 */
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/code_page.h"
#include "commands/commands.h"
#include "commands/log_level.h"
#include "commands/settings_options.h"
#include "commands/tool_error.h"
#include "output/output_target.h"
#include "sound/audio_format.h"

namespace kest::tool {
namespace {

struct SettingsCommandOptions {
    std::string file;
    std::string output;
    SettingsOptions settings;
    Overwrite overwrite = Overwrite::Ask;
    LogOptions log;
};

void ShowSettings(const std::string& path) {
    const OutputSettings s = ReadSettingsBlob(path);
    // The stored comment need not end in a zero byte, so the scan stops at kCommentBytes rather
    // than reading past the field; a full length is flagged when printed.
    std::size_t commentLength = 0;
    while (commentLength < kCommentBytes && s.comment[commentLength]) ++commentLength;
    std::printf("reduce         %u (%s)\n", s.reduceMode, ReduceModeName(s.reduceMode));
    std::printf("line spacing   %u (%s)\n", s.lineSpacing, LineSpacingName(s.lineSpacing));
    std::printf("intensity bit  %s\n", s.useIntensityBit ? "on" : "off");
    std::printf("centre         horizontally %s, vertically %s\n", s.centerHorizontally ? "on" : "off",
                s.centerVertically ? "on" : "off");
    std::printf("gamma          %g\n", s.gamma);
    // The format is looked up for any index; for one out of range the short name falls back to
    // "adpcm15.6" and the line adds "out of range".
    const AudioFormat& f = SelectAudioFormat(s.audioFormatIndex);
    const bool inRange = s.audioFormatIndex >= 0 && s.audioFormatIndex < kAudioFormatCount;
    std::printf("audio          %d (%s: %s%s)\n", s.audioFormatIndex, inRange ? AudioShortName(s.audioFormatIndex) : "adpcm15.6",
                f.label, inRange ? "" : ", out of range");
    // Stored in the player's code page; shown in UTF-8, a byte that is not
    // CP932 as U+FFFD.
    const std::string comment = Cp932ToUtf8Lossy(std::string_view(s.comment, commentLength));
    std::printf("comment        \"%s\"%s\n", comment.c_str(),
                commentLength == kCommentBytes ? " (no terminating zero byte)" : "");
}

void MakeSettings(const SettingsCommandOptions& o) {
    // Refused before any settings are built, whether -o was left out or given empty.
    if (o.output.empty()) throw UsageError("settings make: an output file is required (-o FILE)");
    std::vector<std::string> inputs;
    // A --settings file used as the starting point is passed as an input to the output checks made
    // when writing.
    if (!o.settings.settingsFile.empty()) inputs.push_back(o.settings.settingsFile);
    // Value-initialized, so every field is zero before the options are laid over it.
    OutputSettings settings{};
    ApplySettingsOptions(o.settings, settings);
    WriteSettingsBlob(o.output, o.overwrite, inputs, settings);
}

}  // namespace

void AddSettingsCommand(CLI::App& app) {
    auto options = std::make_shared<SettingsCommandOptions>();
    CLI::App* command = app.add_subcommand("settings", "show or make a 1016-byte settings blob as the editor stores it");
    // Requires exactly one of show or make; `kest settings` alone is a usage error.
    command->require_subcommand(1);
    CLI::App* show = command->add_subcommand("show", "print a settings blob's fields");
    show->add_option("FILE", options->file, "the settings blob")->required();
    AddLogOptions(*show, options->log);
    show->callback([options] {
        ApplyLogOptions(options->log);
        ShowSettings(options->file);
    });
    CLI::App* make = command->add_subcommand("make", "write a settings blob from the settings options");
    // The settings, overwrite and log options are added to make only; show takes the blob path and
    // the log options.
    AddSettingsOptions(*make, options->settings);
    make->add_option("-o,--output", options->output, "the blob to write (- for standard output)");
    AddOverwriteOptions(*make, options->overwrite);
    AddLogOptions(*make, options->log);
    make->callback([options] {
        ApplyLogOptions(options->log);
        MakeSettings(*options);
    });
}

}  // namespace kest::tool
