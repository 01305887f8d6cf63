/*
 * Registers `kest play` and runs it: a KEST movie plays through MoviePlaySource, and any other
 * input, or the demo clip when INPUT is left out, is exported live through LiveExport with the
 * same input and settings options as `kest export`. AddPlayCommand binds every option into one
 * shared PlayOptions, and its callback records whether INPUT was given before RunPlay checks the
 * values, refuses export options for a movie and hands the source and PlayerOptions to RunPlayer.
 * Key presses in the player reach back through callbacks that write a settings blob or print the
 * matching export command line. Without SDL, RunPlay only throws.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/export_command_line.h"
#include "commands/input_options.h"
#include "commands/log_level.h"
#include "commands/option_values.h"
#include "commands/settings_options.h"
#include "commands/tool_error.h"
#include "input/media_input.h"
#include "input/sound_gain.h"
#include "output/output_target.h"
#if KEST_HAVE_SDL
#include "play/live_export.h"
#include "play/movie_play_source.h"
#include "play/player.h"
#endif

namespace kest::tool {
namespace {

// inputGiven tells an empty INPUT typed on the command line from INPUT left out, since both leave
// `input` empty.
struct PlayOptions {
    std::string input;
    bool inputGiven = false;
    InputOptions taken;
    SettingsOptions settings;
    std::optional<std::string> scale;
    bool smooth = false;
    bool fullscreen = false;
    std::optional<std::string> volume;
    bool overlay = false;
    bool normalize = false;
    LogOptions log;
};

#if KEST_HAVE_SDL

// A KEST movie by its first bytes, or by its name when they say otherwise
// (a damaged movie is refused as a movie, not tried as a video).
bool IsMovie(const std::string& path) {
    // "-" names standard input, which is always taken as a video here.
    if (path == "-") return false;
    std::ifstream in(path, std::ios::binary);
    char magic[6] = {};
    // A file shorter than six bytes, or one that cannot be opened, fails the read and falls
    // through to the extension test.
    if (in.read(magic, sizeof magic) && std::memcmp(magic, "KEST-V", sizeof magic) == 0) return true;
    std::string extension = std::filesystem::path(path).extension().string();
    // Lowercased so that clip.KTD and clip.ktd both count as movies.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".ktd" || extension == ".kts";
}

// True for any settings option given; used only to refuse them when the input is a movie.
bool GivesSettings(const SettingsOptions& s) {
    return !s.settingsFile.empty() || s.reduce || s.gamma || s.lineSpacing || s.center || s.centerH || s.centerV ||
           s.intensity || s.audio || s.comment;
}

bool GivesInputOptions(const InputOptions& o) {
    return NamesInputRange(o) || o.noAutorotate || o.deinterlace || o.noAudio || o.gain || o.threads;
}

// "clip" for clip.mp4, "demo" for the built-in clip.
std::string Stem(const PlayOptions& o) {
    // Examples: clip.mp4 gives "clip", no INPUT gives "demo", and "-" or a path with no stem gives
    // "play".
    const std::string stem = o.input.empty() || o.input == "-" ? "" : std::filesystem::path(o.input).stem().string();
    return stem.empty() ? (o.input.empty() ? "demo" : "play") : stem;
}

// The first of STEM.settings, STEM-2.settings, ... in the current folder
// that names no file: a key press never replaces one.
std::string FreshName(const std::string& stem, const std::string& extension) {
    // Tries clip.settings, then clip-2.settings, clip-3.settings and so on; symlink_status makes a
    // dangling symlink count as taken, and a name whose status cannot be read counts as free.
    for (int n = 1;; ++n) {
        const std::string name = stem + (n > 1 ? "-" + std::to_string(n) : "") + extension;
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(name, error))) return name;
    }
}

std::unique_ptr<PlaySource> OpenLive(const PlayOptions& o) {
    OutputSettings settings{};
    ApplySettingsOptions(o.settings, settings);
    const MediaOptions media = ToMediaOptions(o.taken);
    const std::string input = o.input;
    const InputOptions taken = o.taken;
    const std::optional<double> gain = SoundGain(o.taken);
    // The counter is shared by every copy of the opener: the first open of "-" passes and any
    // later one throws.
    auto opened = std::make_shared<int>(0);
    // Captures copies of the options, not `o`, because LiveExport keeps the opener and calls it
    // again to reopen the input when going back.
    auto open = [input, taken, media, gain, opened]() {
        // Standard input is read once; a seek back cannot read it again.
        if (input == "-" && (*opened)++ > 0)
            throw ToolError("standard input cannot be read again to go back; save the stream to a file to seek in it");
        std::unique_ptr<FrameSource> source = OpenExportInput("play", input, taken, media);
        // The gain is applied only when the source has sound; --gain on a silent input has no
        // effect here.
        if (gain && source->Shape().hasAudio) source = WithGain(std::move(source), *gain);
        return source;
    };
    return std::make_unique<LiveExport>(input.empty() ? "demo clip" : input, open, settings);
}

// Every usage check runs before the display is looked for, so a bad option is reported the same
// way on a machine with no display.
void RunPlay(const PlayOptions& o) {
    ApplyLogOptions(o.log);
    if (o.inputGiven && o.input.empty())
        throw UsageError("play: the INPUT file name is empty; name a movie or a video, or leave INPUT out for the demo clip");
    // Export's --normalize reads the whole sound before the first frame; a
    // play starts at once, so it takes the gain that choice printed.
    if (o.normalize)
        throw UsageError("play: --normalize measures the whole sound before the export starts, which a play does not "
                         "wait for; kest export prints the gain it chose (\"sound gain ... chosen by --normalize\"): "
                         "give it to play as --gain DB");
    PlayerOptions player;
    // The range admits 0, which asks the player for the largest factor that fits.
    if (o.scale)
        player.scale = static_cast<int32_t>(
            ParseWholeNumber("--scale", *o.scale, 0, 16, "a whole factor from 1 to 16, or 0 for the largest that fits"));
    if (o.volume)
        player.volume = static_cast<int32_t>(ParseWholeNumber("--volume", *o.volume, 0, 100, "a volume from 0 to 100 percent"));
    // IsMovie is skipped when INPUT is left out, so the demo clip always goes through the live
    // export.
    const bool movie = !o.input.empty() && IsMovie(o.input);
    // A movie already carries its settings, so any export option given with one is refused rather
    // than silently ignored.
    if (movie && (GivesSettings(o.settings) || GivesInputOptions(o.taken)))
        throw UsageError("play: the export's options apply to a video being exported; " + o.input +
                         " is a KEST movie and plays with the settings it was made with");
    const std::string noDisplay = NoDisplayReason();
    if (!noDisplay.empty())
        throw ToolError(noDisplay + "; kest extract MOVIE --preview movie.mp4 writes a video to watch elsewhere");

    std::unique_ptr<PlaySource> source;
    if (movie) source = std::make_unique<MoviePlaySource>(o.input);
    else source = OpenLive(o);

    player.smooth = o.smooth;
    player.fullscreen = o.fullscreen;
    player.overlay = o.overlay;
    // Sound failing to open is not fatal: the play goes on and only a warning is printed, which -q
    // hides.
    player.noSound = [](const std::string& why) {
        Warn("no sound device (" + why + "): the pictures run on the computer's clock, without sound");
    };
    // A failed write is printed on stderr and returned as the callback's message instead of ending
    // the play; a success goes to a fresh name, never over an existing file.
    player.saveSettings = [&o](const OutputSettings& settings) {
        const std::string name = FreshName(Stem(o), ".settings");
        try {
            WriteSettingsBlob(name, Overwrite::Never, {}, settings);
        } catch (const ToolError& e) {
            std::fprintf(stderr, "kest: %s\n", e.what());
            return std::string(e.what());
        }
        if (Logs(LogLevel::Info))
            std::fprintf(stderr, "kest play: settings written to %s (kest export ... --settings %s)\n", name.c_str(),
                         ShellWord(name).c_str());
        return "settings written to " + name;
    };
    player.saveCommand = [&o](const OutputSettings& settings) {
        // The command line is the data asked for: standard output.
        std::printf("%s\n", ExportCommandLine(o.input, Stem(o) + ".KTD", o.taken, settings).c_str());
        std::fflush(stdout);
        return std::string("export command line printed");
    };

    // Runs until the player stops, either by the user quitting or by the source ending or failing.
    const PlayerSummary summary = RunPlayer(*source, player);
    if (Logs(LogLevel::Verbose))
        std::fprintf(stderr, "kest play: %lld frame(s) shown, %lld dropped, in %.2f s\n",
                     static_cast<long long>(summary.shown), static_cast<long long>(summary.dropped), summary.seconds);
    const std::string why = source->StopReason();
    // A stop reason is an error only when the user did not quit, so quitting in the middle of a
    // play is not a failure.
    if (!summary.quit && !why.empty())
        throw ToolError(source->Name() + ": stopped after frame " + std::to_string(summary.lastFrame) + ": " + why);
}

#else

// Same signature as the SDL build, so play is registered either way and the missing SDL is
// reported only when the command runs.
void RunPlay(const PlayOptions&) {
    throw ToolError("this kest was built without SDL2, which play needs for its window and sound (on Debian: install "
                    "libsdl2-dev and build again); kest extract MOVIE --preview movie.mp4 writes a video to watch instead");
}

#endif

}  // namespace

void AddPlayCommand(CLI::App& app) {
    // Held in a shared_ptr because CLI11 binds options to these fields by reference, and the
    // callback still uses them after this function returns.
    auto options = std::make_shared<PlayOptions>();
    CLI::App* command = app.add_subcommand(
        "play", "watch a KEST movie as the player shows it, or any video through the export, live");
    command->add_option("INPUT", options->input,
                        "a KEST movie, or any video file the export takes (exported in memory as it plays); "
                        "without it, the built-in demo clip");
    AddInputOptions(*command, options->taken);
    AddSettingsOptions(*command, options->settings);
    command->add_option("--scale", options->scale,
                        "the window's whole factor over the 512-pixel display (default: the largest that fits)")
        ->type_name("N");
    command->add_flag("--smooth", options->smooth, "filter the picture when scaling instead of repeating pixels");
    command->add_flag("--fullscreen", options->fullscreen, "start full screen (f switches)");
    command->add_option("--volume", options->volume, "sound volume in percent, 0-100 (9 and 0 change it)")
        ->type_name("P");
    command->add_flag("--overlay", options->overlay, "start with the overlay of frame, time and formats (i switches)");
    // Not listed: taken only to say why play does without it.
    command->add_flag("--normalize", options->normalize)->group("");
    AddLogOptions(*command, options->log);
    // Added after the settings and log options, since --threads comes last among a command's
    // options.
    AddThreadsOption(*command, options->taken);
    command->footer("-v also prints, at the end, how many frames were shown and how many dropped. ffmpeg's spellings "
                    "work too: -i INPUT, -ss (--start), -t (--duration), -to (--to), -r (--fps), -s (--size), -an "
                    "(--no-audio), -loglevel or -v LEVEL, -hide_banner and -nostdin (no effect).");
    command->callback([options, command] {
        // Read inside the callback, after parsing, because only the count tells an empty INPUT
        // from one left out.
        options->inputGiven = command->count("INPUT") > 0;
        RunPlay(*options);
    });
}

}  // namespace kest::tool
