/*
 * Runs the export subcommand. AddExportCommand registers its options into one shared
 * ExportOptions, and the callback hands them to RunExportCommand. RunExportCommand refuses
 * contradictory usage before any input is opened. It then builds OutputSettings and MediaOptions,
 * opens the input, checks the export's refusals and the free room, applies the sound gain and runs
 * the export into an OutputTarget. The target is committed only on a completed run without a
 * cancel; a cancel ends in CancelledError, and every other outcome throws ToolError. A summary and
 * a predictor warning may follow on standard error, depending on the log level.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/cancel.h"
#include "commands/commands.h"
#include "commands/input_options.h"
#include "commands/log_level.h"
#include "commands/option_values.h"
#include "commands/progress_line.h"
#include "commands/progress_report.h"
#include "commands/settings_options.h"
#include "commands/tool_error.h"
#include "kest/export.h"
#include "format/movie_format.h"
#include "input/image_sequence.h"
#include "input/media_input.h"
#include "input/normalize_gain.h"
#include "input/sound_gain.h"
#include "input/tool_host.h"
#include "movie/predictor_range.h"
#include "output/output_extension.h"
#include "output/output_target.h"
#include "sound/audio_format.h"

namespace kest::tool {
namespace {


// Filled by CLI11 through the options that AddExportCommand registers. The frame numbers and
// assumeFree stay at their defaults unless the hidden options give them.
struct ExportOptions {
    std::string input;
    bool inputGiven = false;  // an empty INPUT is a mistake, not the demo clip
    std::string output;
    InputOptions taken;
    // Not bound to any option: it is derived from taken by SoundGain in RunExportCommand and then
    // read by ApplySoundGain.
    std::optional<double> gain;
    bool normalize = false;
    bool listAudio = false;
    LogOptions log;
    std::string progress;
    // -1 means no such frame is set. All three values go unchanged into HostOptions.
    int32_t cancelAtFrame = -1;
    int32_t failAtFrame = -1;
    int32_t stopAtFrame = -1;
    // When set, this count is used in place of the target's own free-byte count for the room
    // check.
    std::optional<uint64_t> assumeFree;
    Overwrite overwrite = Overwrite::Ask;
    SettingsOptions settings;
};

// The buffer holds 31 characters; snprintf truncates anything longer.
std::string Format(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Decibels(double decibels) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f dB", decibels);
    // Exactly zero reads "0 dB" without a sign. Any other value always carries a sign and one
    // decimal: 1.5 gives "+1.5 dB", and -6 gives "-6.0 dB".
    return decibels == 0 ? std::string("0 dB") : std::string(text);
}

// Options that only mean something for the sound, given with --no-audio.
void RefuseSoundWithoutSound(const ExportOptions& o) {
    // Contradictions are reported one at a time, --audio first.
    if (!o.taken.noAudio) return;
    const std::string contradicts = " contradict each other: --no-audio leaves the sound out";
    if (o.settings.audio)
        throw UsageError("--no-audio and --audio " + *o.settings.audio + contradicts + ", --audio chooses its format; give one");
    // This tests the gain as given in taken; o.gain is not derived until after this check.
    if (o.taken.gain) throw UsageError("--no-audio and --gain" + contradicts + ", so there is nothing to scale");
    if (o.normalize) throw UsageError("--no-audio and --normalize" + contradicts + ", so there is nothing to scale");
}

// Scales the source's sound by --gain or --normalize; returns the words the
// summary adds about it.
std::string ApplySoundGain(const ExportOptions& o, int32_t audioFormatIndex, const SpillRoom& room, uint64_t movieBytes,
                           std::unique_ptr<FrameSource>& source) {
    // Without sound, or with neither option, the source is left as it is and the summary adds
    // nothing.
    if (!source->Shape().hasAudio || (!o.gain && !o.normalize)) return {};
    // --gain wraps the source. Giving both options was refused earlier.
    if (o.gain) {
        source = WithGain(std::move(source), *o.gain);
        return ", sound gain " + Decibels(*o.gain);
    }
    const AudioFormat& format = SelectAudioFormat(audioFormatIndex);
    // Only the version-30 format is normalized. For any other format, the source stays unscaled
    // and the summary says why.
    if (format.version != 30) return ", sound gain 0 dB (--normalize: PCM sound has no predictor to keep in range)";
    // NormalizeSound takes over the source and returns its replacement with the chosen gain.
    // atZero tells whether 0 dB would have left the range.
    NormalizedSound normalized = NormalizeSound(std::move(source), audioFormatIndex, room, movieBytes);
    source = std::move(normalized.source);
    return ", sound gain " + Decibels(normalized.decibels) + " chosen by --normalize" +
           (normalized.atZero.outside
                ? " (at 0 dB the ADPCM predictor would leave the player's 12-bit range " +
                      DescribeExcursions(normalized.atZero, format.sampleRate) + ")"
                : std::string(" (the ADPCM predictor stays in the player's 12-bit range at 0 dB)"));
}

// The player saturates the predictor that the encoder lets overshoot: say
// where the written movie's sound will play differently.
void WarnOfPredictorDrift(const MovieStreamWatch& watch) {
    const std::optional<MoviePredictor> watched = watch.Result();
    // The watch saw the written bytes. Without a result, or with no excursion outside the range,
    // there is nothing to say.
    if (!watched || !watched->excursions.outside) return;
    if (!Logs(LogLevel::Warning)) return;
    std::fprintf(stderr,
                 "warning: the sound's ADPCM predictor left the player's 12-bit range %s; the player's sound drifts "
                 "from the encoder's there (--normalize picks a gain that avoids it)\n",
                 DescribeExcursions(watched->excursions, watched->sampleRate).c_str());
}

// How the stored picture differs from the one the host hands over: the
// width is rounded up to a multiple of 4 with black columns on the right,
// and the height is capped by the width and the line spacing.
std::string PictureNotes(const SourceShape& shape, const MovieGeometry& g) {
    std::string notes;
    // For example, a source 318 pixels wide stored at 320 gives "2 black column(s)". Each note
    // starts with a newline and an indent, so it sits on its own line under the summary.
    if (g.width > shape.width)
        notes += "\n  the width " + std::to_string(shape.width) + " is stored as " + std::to_string(g.width) +
                 " (a multiple of 4), with " + std::to_string(g.width - shape.width) + " black column(s) on the right";
    if (g.height < shape.height)
        notes += "\n  the movie holds " + std::to_string(g.height) + " rows at this width and line spacing, so only the " +
                 "lowest " + std::to_string(g.height) + " of the picture's " + std::to_string(shape.height) + " rows are kept";
    return notes;
}

std::string RefusalMessage(RefusalReason reason, const SourceShape& shape) {
    // Only a too-low frame rate gets a message of its own, with the rate shown as rate/scale (1/2
    // gives 0.5). Every other reason is put in DescribeRefusal's words.
    if (reason == RefusalReason::FrameRateTooLow)
        return "export refused: the input runs at " + Format("%.3g", static_cast<double>(shape.rate) / shape.scale) +
               " frames a second, and the player shows no frame longer than a second; give --fps 1 or more, and each "
               "picture is repeated to last as long";
    return std::string("export refused: ") + DescribeRefusal(reason);
}

void RunExportCommand(ExportOptions& o) {
    // Logging is set before anything can print. --list-audio prints its table and skips every
    // later check, so it needs no -o.
    ApplyLogOptions(o.log);
    if (o.listAudio) {
        std::fputs(AudioFormatTable().c_str(), stdout);
        return;
    }
    if (o.output.empty()) throw UsageError("export: an output file is required (-o OUTPUT)");
    // inputGiven tells an INPUT given as an empty string from no INPUT at all, which would mean
    // the demo clip.
    if (o.inputGiven && o.input.empty())
        throw UsageError("export: the INPUT file name is empty; name a video file, or leave INPUT out for the demo clip");
    // These checks need no file, so they run before the settings are applied or any input is
    // opened.
    if (o.taken.gain && o.normalize) throw UsageError("--gain and --normalize both set the sound's gain; give one of them");
    RefuseSoundWithoutSound(o);
    o.gain = SoundGain(o.taken);
    // Two writers on standard output would mix progress lines into the movie's bytes.
    if (!o.progress.empty() && NamesStandardOutput(o.progress) && NamesStandardOutput(o.output))
        throw UsageError("--progress " + o.progress + " and -o " + o.output +
                         " both write to standard output; send the progress to a file");
    if (!o.progress.empty() && SameTarget(o.progress, o.output))
        throw UsageError("-o and --progress both write " + Shown(o.output) + "; give each output a file of its own");

    OutputSettings settings{};
    // The settings come first because the media options take their line spacing and sound format
    // from them.
    ApplySettingsOptions(o.settings, settings);
    MediaOptions media = ToMediaOptions(o.taken);
    media.lineSpacing = settings.lineSpacing;
    media.audioFormatIndex = settings.audioFormatIndex;
    // Every file the export reads: the video, each picture of a sequence,
    // the settings blob, --picture.
    std::vector<std::string> inputs;
    if (!o.input.empty()) inputs = FilesOfInput(o.input);
    if (!o.settings.settingsFile.empty()) inputs.push_back(o.settings.settingsFile);
    if (!o.taken.picture.empty()) inputs.push_back(o.taken.picture);
    // The extension is checked before the target is set up, but its warning is printed only after
    // the target was accepted.
    const std::string misnamed = CheckOutputExtension("-o", o.output, kMovieOutput, o.overwrite);
    OutputTarget target(o.output, o.overwrite, inputs);
    const std::string shown = target.Shown();
    Warn(misnamed);
    std::vector<std::string> taken = inputs;
    taken.push_back(o.output);
    std::optional<ProgressReport> report;
    if (!o.progress.empty()) report.emplace(o.progress, o.overwrite, taken);
    // What the input must hold on disk (standard input until it ends, the
    // sound --normalize goes over) lies beside the movie.
    media.spill.folder = target.Direct() ? std::filesystem::temp_directory_path().string()
                                         : std::filesystem::path(target.Target()).parent_path().string();
    // A bare file name has an empty parent path, so the spill then goes to the current directory.
    if (media.spill.folder.empty()) media.spill.folder = ".";
    media.spill.output = shown;
    media.spill.assumeFree = o.assumeFree;

    std::unique_ptr<FrameSource> source = OpenExportInput("export", o.input, o.taken, media);
    // A cancel that interrupts the reading of the input ends in main; one
    // that comes between the steps ends here.
    const std::string nothingWritten = "export cancelled before the first frame; " + shown + " was not touched";
    StopWhenCancelled(nothingWritten);

    // The export's own refusals come first: nothing more is read for a
    // movie it would not make.
    const RefusalReason refusal = PlannedRefusal(source->Shape(), settings);
    // PlannedRefusal judges from the shape and the settings alone, before any frame is read.
    if (refusal != RefusalReason::None) throw ToolError(RefusalMessage(refusal, source->Shape()));
    // A damaged input can plan hours of frames: refuse before the disk fills.
    const bool normalizing = o.normalize && source->Shape().hasAudio && SelectAudioFormat(settings.audioFormatIndex).version == 30;
    const uint64_t held = normalizing ? HeldSoundBytes(source->Shape()) : 0;
    // A direct target skips the room check. The check is also skipped when either the planned size
    // or the free count is unknown.
    if (!target.Direct()) {
        const std::optional<uint64_t> needed = PlannedMovieBytes(source->Shape(), settings);
        const std::optional<uint64_t> free = o.assumeFree ? o.assumeFree : target.FreeBytes();
        // For example, a movie needing 900 bytes with 200 held is refused against 1000 bytes free.
        if (needed && free && *needed + held > *free)
            throw ToolError("not enough room for " + shown + ": the movie needs " + std::to_string(*needed) + " bytes" +
                            (held ? " and --normalize holds its sound in " + std::to_string(held) + " more while it searches"
                                  : std::string()) +
                            ", and its file system has " + std::to_string(*free) + " bytes free");
    }
    // For a direct target, NormalizeSound is given 0 as the planned movie size.
    const std::string gainNote = ApplySoundGain(o, settings.audioFormatIndex, media.spill,
                                                target.Direct() ? 0 : PlannedMovieBytes(source->Shape(), settings).value_or(0), source);
    StopWhenCancelled(nothingWritten);

    // Read after ApplySoundGain, since that call may have replaced the source.
    const SourceShape& shape = source->Shape();
    if (report) report->SetFrameRate(static_cast<double>(shape.rate) / shape.scale);
    HostOptions host;
    host.progress = Logs(LogLevel::Info);
    host.report = report ? &*report : nullptr;
    host.cancelAtFrame = o.cancelAtFrame;
    host.failAtFrame = o.failAtFrame;
    host.stopAtFrame = o.stopAtFrame;
    // The descriptor is asked for only after every refusal and check above.
    host.fd = target.Open();
    MovieStreamWatch watch;
    // Each written chunk is also fed to the watch, which follows the sound's predictor for
    // WarnOfPredictorDrift.
    host.written = [&watch](const uint8_t* bytes, std::size_t count) { watch.Take(bytes, count); };
    // The name in the export's record only; the bytes go to the descriptor.
    const HostRun run = RunExport(*source, "movie", settings, host);
    const ExportResult& r = run.result;
    // A failure of the source itself takes precedence over the cancel in the messages below.
    const std::string failure = source->Failure();
    // The temporary file goes with the exception; say what became of the target.
    const std::string untouched =
        target.Direct() ? "" : target.Replaces() ? "; " + shown + " was left as it was" : "; " + shown + " was not created";

    // A write or an open that a cancel interrupted is the cancel, and so is
    // one that came after the last frame: the movie is kept as a cancel keeps it.
    const bool cancelled = r.outcome == ExportOutcome::Cancelled ||
                           (CancelRequested() && (r.outcome == ExportOutcome::WriteFailed ||
                                                  r.outcome == ExportOutcome::CreateFailed ||
                                                  r.outcome == ExportOutcome::Completed));
    // The progress report is ended only for a run with no read failure that completed or was
    // cancelled.
    if (report && failure.empty() && (r.outcome == ExportOutcome::Completed || cancelled))
        report->End(r.framesWritten, shape.frameCount);
    if (cancelled) {
        if (!failure.empty()) throw ToolError(failure + untouched);
        const std::string frames = std::to_string(r.framesWritten) + " complete frame(s) written before the cancel";
        // With no complete frame and a file target, there is nothing to keep. A direct target goes
        // on to KeepPartial even at zero frames.
        if (r.framesWritten == 0 && !target.Direct())
            throw CancelledError("export cancelled before the first frame was complete" + untouched);
        // KeepPartial returns the name the partial movie is under: the output itself, or another
        // file when an existing target was left alone.
        const std::string kept = target.KeepPartial();
        if (kept == o.output) throw CancelledError("export cancelled: " + shown + " holds the " + frames);
        throw CancelledError("export cancelled: " + shown + " was left as it was, and the " + frames + " are in " +
                             Shown(kept));
    }
    switch (r.outcome) {
        // This is the only outcome that does not throw, so the summary below always describes a
        // committed movie.
        case ExportOutcome::Completed: target.Commit(); break;
        case ExportOutcome::Refused: throw ToolError(RefusalMessage(r.reason, shape));
        case ExportOutcome::CreateFailed:
            throw ToolError("cannot create " + shown + ": " + (run.fileError.empty() ? "unknown error" : run.fileError));
        case ExportOutcome::WriteFailed:
            throw ToolError("writing " + shown + " failed after " + std::to_string(r.framesWritten) +
                            " frame(s): " + (run.fileError.empty() ? "unknown error" : run.fileError) + untouched);
        default:
            throw ToolError(std::string("export failed: ") + DescribeOutcome(r.outcome) + untouched);
    }

    if (Logs(LogLevel::Info)) {
        const MovieGeometry g = ComputeGeometry(shape.width, shape.height, settings);
        const char* sound = shape.hasAudio ? SelectAudioFormat(settings.audioFormatIndex).label : "no sound";
        const AVRational rate{shape.rate, shape.scale};
        // Seconds are framesWritten * scale / rate: 300 frames at 30000/1001 give about 10.01 s.
        const double seconds = static_cast<double>(r.framesWritten) * shape.scale / shape.rate;
        std::fprintf(stderr, "%s: %d frames at %s fps, %.2f s, %d x %d, %s%s%s\n", shown.c_str(), r.framesWritten,
                     RateText(rate).c_str(), seconds, g.width, g.height, sound, gainNote.c_str(), PictureNotes(shape, g).c_str());
        for (const std::string& note : source->Notes()) std::fprintf(stderr, "  %s\n", note.c_str());
    }
    // The drift check runs even when the summary is not logged; WarnOfPredictorDrift prints only
    // at warning level.
    if (shape.hasAudio) WarnOfPredictorDrift(watch);
}

}  // namespace

void AddExportCommand(CLI::App& app) {
    // The shared pointer keeps the options alive for as long as CLI11 holds the callback that
    // copies it.
    auto options = std::make_shared<ExportOptions>();
    CLI::App* command = app.add_subcommand("export", "export a video file (or the built-in demo clip) as a KEST movie");
    command->add_option("INPUT", options->input, "any video file FFmpeg can open, an image sequence such as img%03d.png, or - for standard input; without it, the built-in demo clip");
    command->add_option("-o,--output", options->output, "the KEST movie to write (.KTD or .KTS; - for standard output)");
    AddInputOptions(*command, options->taken);
    command->add_flag("--normalize", options->normalize,
                      "for ADPCM sound: the largest gain, at most 0 dB, that keeps the predictor in the player's range");
    AddSettingsOptions(*command, options->settings);
    command->add_flag("--list-audio", options->listAudio, "print the table of sound formats and exit");
    AddOverwriteOptions(*command, options->overwrite);
    AddLogOptions(*command, options->log);
    command->add_option("--progress", options->progress,
                        "write machine-readable progress (frame=, fps=, time=, progress=) to this file, or - for "
                        "standard output")
        ->type_name("FILE");
    AddThreadsOption(*command, options->taken);
    // An empty group hides an option from the help, and it is never offered as the suggestion for
    // a mistyped option.
    command->add_option("--cancel-at-frame", options->cancelAtFrame, "cancel before this frame, as Ctrl-C does")
        ->group("");
    command->add_option("--fail-at-frame", options->failAtFrame, "fail the writes from this frame on, as a full disk does")
        ->group("");
    command->add_option("--stop-at-frame", options->stopAtFrame, "stop the process (SIGSTOP) before this frame")
        ->group("");
    command->add_option("--assume-free", options->assumeFree, "take this many bytes as free on the output's file system")
        ->group("");
    command->footer("ffmpeg's spellings work too: -i INPUT, -ss (--start), -t (--duration), -to (--to), -r (--fps), "
                    "-s (--size), -an (--no-audio), -loglevel or -v LEVEL, -hide_banner and -nostdin (no effect).");
    command->callback([options, command] {
        // count("INPUT") tells an empty INPUT that was given apart from none at all, which the
        // string alone cannot.
        options->inputGiven = command->count("INPUT") > 0;
        RunExportCommand(*options);
    });
}

}  // namespace kest::tool
