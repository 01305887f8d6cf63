/*
 * Runs the `extract` subcommand, which turns a KEST movie into a still picture, a numbered set of
 * frame files, a WAV of its sound or a preview video. AddExtractCommand fills a shared
 * ExtractOptions that its callback hands to RunExtract. RunExtract first checks the options on
 * their own in CheckOptions and sets up each single output's target. It then opens the movie and
 * turns the options into a Plan (view, ADPCM decoding, frame span) in MakePlan, and refuses any
 * output that is also one of --frames' files. The outputs are written in a fixed order: still,
 * frames, sound, preview. A cancel is checked before each frame inside them and again between
 * them.
 */
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/cancel.h"
#include "commands/commands.h"
#include "commands/frame_choice.h"
#include "commands/log_level.h"
#include "commands/option_values.h"
#include "commands/progress_line.h"
#include "commands/progress_report.h"
#include "commands/time_options.h"
#include "commands/tool_error.h"
#include "movie/movie_file.h"
#include "movie/movie_rate.h"
#include "movie/movie_sound.h"
#include "movie/player_screen.h"
#include "output/output_extension.h"
#include "output/output_target.h"
#include "output/preview_writer.h"
#include "output/still_writer.h"
#include "output/wav_writer.h"

namespace kest::tool {
namespace {

namespace fs = std::filesystem;

// Filled by CLI11 from the command line. An empty string means that output was not asked for,
// while the optionals tell an absent value apart from an empty one.
struct ExtractOptions {
    std::string file;
    std::optional<std::string> frame;  // "N" or "N-M"
    std::optional<std::string> at;
    std::optional<std::string> from, to;
    std::string png;
    bool pictureOnly = false;
    bool screenMemory = false;
    std::string frames;  // a folder or a pattern
    std::string wav;
    std::string preview;
    std::optional<std::string> format;  // of a still or preview on standard output
    std::optional<std::string> decoder;
    Overwrite overwrite = Overwrite::Ask;
    LogOptions log;
    std::string progress;
    // -1 leaves the test hook off. Cancelled compares any other value with the number of frames
    // already done.
    int64_t stopAtFrame = -1;
};

// What the options ask for, checked against the movie.
struct Plan {
    // Visible unless --picture-only or --screen-memory picks another view. CheckOptions refuses
    // the two together.
    ScreenView view = ScreenView::Visible;
    AdpcmDecoding decoding = AdpcmDecoding::Player;
    uint64_t still = 0;  // --png's frame
    FrameSpan span;      // --frames' frames
};

// Formats a time to milliseconds for messages: 2.5 gives "2.500 s".
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

// A stream has no name to tell its format by: -f names it, with a default
// that streams.
std::string FormatName(const std::string& output, const ExtractOptions& o, const char* fallback) {
    if (!NamesStandardOutput(output)) return output;
    return std::string("-.") + (o.format ? *o.format : fallback);
}

// Holds a reference to the option's value, not a copy, so the ExtractOptions it points into must
// outlive the list. Both callers build the list straight from o.
struct NamedOutput {
    const char* option;
    const std::string& name;
};

// Two outputs on one file would leave one of them, and report both.
void RefuseSharedOutputs(const std::vector<NamedOutput>& outputs) {
    // Each unordered pair is compared once, and outputs that were not asked for (empty names) are
    // skipped. The message treats a shared standard output as one case of a shared target.
    for (std::size_t a = 0; a < outputs.size(); ++a)
        for (std::size_t b = a + 1; b < outputs.size(); ++b) {
            const std::string &first = outputs[a].name, &second = outputs[b].name;
            if (first.empty() || second.empty()) continue;
            if (SameTarget(first, second))
                throw UsageError(std::string(outputs[a].option) + " and " + outputs[b].option + " both write " +
                                 (NamesStandardOutput(first) ? std::string("to standard output") : Shown(first)) +
                                 "; give each output a file of its own");
        }
}

// Nor may a single output be one of the files --frames writes.
void RefuseOutputsAmongFrames(const ExtractOptions& o, const FrameSpan& span, uint64_t frameCount,
                              const std::vector<NamedOutput>& outputs) {
    // An empty movie writes no frame files. Its span is {0, 0}, so without this return frame 0
    // would still be checked.
    if (o.frames.empty() || frameCount == 0) return;
    std::vector<std::pair<const char*, fs::path>> singles;
    for (const NamedOutput& output : outputs)
        if (!output.name.empty() && !NamesStandardOutput(output.name)) singles.emplace_back(output.option, WhereMade(output.name));
    if (singles.empty()) return;
    const FrameFileNames names(o.frames);
    std::optional<std::string> folder;  // resolved once, unless a pattern numbers its folders too
    fs::path resolved;
    // Every frame in the span is checked, one name at a time, against each single output.
    for (uint64_t j = span.first; j <= span.last; ++j) {
        const fs::path name(names.Name(j));
        // The folder is resolved again only when it differs from the previous frame's. A plain
        // folder is resolved once; a pattern that numbers its folders is resolved again at each
        // change. The assignment inside the call updates folder before it is resolved.
        if (folder != name.parent_path().string()) resolved = WhereMade(*(folder = name.parent_path().string()));
        for (const auto& [option, where] : singles)
            if (where == resolved / name.filename())
                throw UsageError(std::string(option) + " " + Shown(name.string()) +
                                 " is one of the files --frames writes; give it a name of its own");
    }
}

// Checks what can be checked before the movie is opened.
void CheckOptions(const ExtractOptions& o) {
    // --frame or --at alone would choose a frame with nothing to write it to.
    if ((o.frame || o.at) && o.png.empty() && o.frames.empty())
        throw UsageError(std::string(o.frame ? "--frame" : "--at") +
                         " needs --png OUT.png (one frame) or --frames DIR (frames), which it chooses for");
    if (o.png.empty() && o.frames.empty() && o.wav.empty() && o.preview.empty())
        throw UsageError("extract: nothing to extract (use --png OUT.png with --frame N or --at TIME, --frames DIR, "
                         "--wav or --preview)");
    if (o.frame && o.at) throw UsageError("--frame and --at both choose the frame; give one of them");
    if ((o.from || o.to) && (o.frame || o.at))
        throw UsageError("--from and --to choose a range, as --frame N-M does; give one way of choosing");
    if ((o.from || o.to) && o.frames.empty()) throw UsageError("--from and --to choose the frames of --frames");
    if (!o.png.empty() && !o.frame && !o.at) throw UsageError("extract: --png needs --frame N or --at TIME");
    if (o.pictureOnly && o.screenMemory)
        throw UsageError("--picture-only and --screen-memory contradict each other: give the picture alone or the whole "
                         "screen memory");
    // The values' forms; whether they lie inside the movie is known once it is open.
    if (o.frame && ParseFrameNumbers("--frame", *o.frame).Count() != 1 && !o.png.empty())
        RefuseValue("--frame", *o.frame, "one frame number: --png writes one frame (--frames takes a range)");
    // ParseFrameNumbers above runs even without --png, so a malformed --frame is refused here, but
    // a range such as 3-7 is refused only with --png. The times are likewise parsed now just to
    // refuse a malformed value; MakePlan parses them again.
    if (o.at) ParseSeconds("--at", *o.at);
    if (o.from) ParseSeconds("--from", *o.from);
    if (o.to) ParseSeconds("--to", *o.to);
    if (NamesStandardOutput(o.frames)) throw UsageError("--frames: a set of files cannot go to standard output");
    if (o.format) {
        // The first four entries are the still formats, so a result below 4 marks a still: -f jpeg
        // gives a still, -f mkv a video. An unknown name is refused by ParseChoice itself.
        const bool still = ParseChoice("-f", *o.format, {"png", "jpg", "jpeg", "webp", "mkv", "webm", "gif", "mp4", "mov"}) < 4;
        if (NamesStandardOutput(o.png) && !still) RefuseValue("-f", *o.format, "a still's format for --png -: png, jpg or webp");
        if (NamesStandardOutput(o.preview) && still)
            RefuseValue("-f", *o.format, "a video's format for --preview -: mkv, webm or gif");
        if (!NamesStandardOutput(o.png) && !NamesStandardOutput(o.preview))
            throw UsageError("-f names the format of --png - or --preview - (standard output); a file's name says its own");
    }
    // Checked before RefuseSharedOutputs, so that progress and an output both going to standard
    // output get this message of their own.
    if (!o.progress.empty())
        for (const std::string* output : {&o.png, &o.wav, &o.preview})
            if (NamesStandardOutput(o.progress) && NamesStandardOutput(*output))
                throw UsageError("--progress " + o.progress + " and " + *output +
                                 " both write to standard output; send the progress to a file");
    RefuseSharedOutputs({{"--png", o.png}, {"--wav", o.wav}, {"--preview", o.preview}, {"--progress", o.progress}});
    // A still sent to standard output is checked under its -f format, so --png - -f webp is
    // checked as "-.webp".
    if (!o.png.empty()) CheckStillName("--png", FormatName(o.png, o, "png"));
    if (!o.frames.empty()) {
        const FrameFileNames names(o.frames);
        // Only a pattern carries an extension to check; a plain folder does not.
        if (names.IsPattern()) CheckStillName("--frames", o.frames);
    }
    // Parsed here only for its error. MakePlan parses it again to make the choice.
    if (o.decoder) ParseChoice("--decoder", *o.decoder, {"player", "exact"});
}

// Fits the options to the opened movie. --frame sets the span by number, then --at, --from and
// --to set its ends by time; CheckOptions has already refused mixing the two ways.
Plan MakePlan(const ExtractOptions& o, const MovieLayout& m) {
    Plan plan;
    plan.view = o.pictureOnly ? ScreenView::Picture : o.screenMemory ? ScreenView::Memory : ScreenView::Visible;
    if (o.decoder) plan.decoding = ParseChoice("--decoder", *o.decoder, {"player", "exact"}) ? AdpcmDecoding::Exact
                                                                                              : AdpcmDecoding::Player;
    // The tail of an out-of-range message. With 120 frames it reads "the movie holds 120 complete
    // frame(s), 0 to 119", and with none it stops after "0 complete frame(s)".
    const std::string holds = "the movie holds " + std::to_string(m.frameCount) + " complete frame(s)" +
                              (m.frameCount ? ", 0 to " + std::to_string(m.frameCount - 1) : std::string());
    // The default span is the whole movie. An empty movie gets {0, 0}, which WriteFrames and
    // RefuseOutputsAmongFrames guard against through their frame-count checks.
    plan.span = {0, m.frameCount ? m.frameCount - 1 : 0};
    if (o.frame) {
        plan.span = ParseFrameNumbers("--frame", *o.frame);
        // Only the start has to lie inside the movie. A range that runs past the end is cut to the
        // last frame, so 100-999 in a 120-frame movie becomes 100-119.
        if (plan.span.first >= m.frameCount) throw ToolError("--frame " + *o.frame + ": " + holds);
        plan.span.last = std::min(plan.span.last, m.frameCount - 1);
    }
    if (o.at || o.from || o.to) {
        const MovieRate rate = PlayRate(m);
        // Without a positive numerator, seconds cannot be turned into frames, and the length below
        // would divide by zero.
        if (rate.num <= 0)
            throw ToolError(o.file + " tells no frame rate (neither its sound nor its tick counts); choose frames by "
                            "number with --frame");
        // The length in seconds is frames × den / num. For example, 300 frames at 30000/1001 gives
        // 10.010 s.
        const double length = static_cast<double>(m.frameCount) * rate.den / rate.num;
        const auto frameAt = [&](const char* option, const std::string& text) {
            const double seconds = ParseSeconds(option, text);
            // Any time whose frame is at or past the frame count is refused, and the message gives
            // the movie's length.
            const uint64_t frame = FrameAtTime(seconds, rate);
            if (frame >= m.frameCount)
                throw ToolError(std::string(option) + ": " + Seconds(seconds) + " lies past the end of " + o.file + " (" +
                                Seconds(length) + ")");
            return frame;
        };
        // --at sets both ends to one frame. --from then moves only the start.
        if (o.at) plan.span.first = plan.span.last = frameAt("--at", *o.at);
        if (o.from) plan.span.first = frameAt("--from", *o.from);
        if (o.to) {
            const double end = ParseSeconds("--to", *o.to);
            // --to keeps the last frame that starts before the given time. It is refused when
            // there is no such frame, when that frame lies before the start, or when the time is
            // not after --from.
            const std::optional<uint64_t> last = LastFrameBefore(end, rate);
            if (!last || *last < plan.span.first || (o.from && end <= ParseSeconds("--from", *o.from)))
                RefuseValue("--to", *o.to, "a time after the first frame chosen" + (o.from ? " (--from " + *o.from + ")" : std::string()));
            // Cut to the movie's last frame, as --frame is.
            plan.span.last = std::min(*last, m.frameCount ? m.frameCount - 1 : 0);
        }
    }
    // --png writes the span's first frame. With --frame, CheckOptions has already refused a range
    // for --png, and with --at both ends are the same frame.
    plan.still = plan.span.first;
    return plan;
}

// Ctrl-C or SIGTERM, asked before each frame. The tests' hook stops the
// process there, to be sent a signal and continued.
bool Cancelled(const ExtractOptions& o, uint64_t frame) {
    // The process stops itself only when the hook is set and the number of frames done equals it.
    // The cancel flag is read afterwards, so a signal sent while the process is stopped takes
    // effect at this same frame.
    if (o.stopAtFrame >= 0 && frame == static_cast<uint64_t>(o.stopAtFrame)) StopForSignal();
    return CancelRequested();
}

// The chosen frames as numbered still files. Each file is complete when it
// appears; a cancel stops before the next one.
void WriteFrames(const ExtractOptions& o, const Plan& plan, MovieFile& movie, ProgressReport* report) {
    const FrameFileNames names(o.frames);
    const FrameSpan span = plan.span;
    // An empty movie writes nothing, although its {0, 0} span counts one frame.
    const uint64_t count = movie.Layout().frameCount ? span.Count() : 0;
    // The folder is made first, so that the checks and writes below have somewhere to go.
    if (!names.Folder().empty()) {
        std::error_code error;
        std::filesystem::create_directories(names.Folder(), error);
        if (error) throw ToolError("cannot create the folder " + Shown(names.Folder()) + ": " + error.message());
    }
    // One question for the whole set, before any file is written.
    Overwrite policy = o.overwrite;
    // Only names that already exist get a check target. symlink_status counts even a link whose
    // target is missing. Once one name has been checked, the policy becomes Always, so later files
    // are not asked about again. Each check target is destroyed at the end of its iteration
    // without Commit.
    for (uint64_t j = span.first; j < span.first + count; ++j) {
        const std::string name = names.Name(j);
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(name, error))) continue;
        OutputTarget check(name, policy, {o.file});
        policy = Overwrite::Always;
    }
    ProgressLine progress(Logs(LogLevel::Info));
    for (uint64_t j = span.first; j < span.first + count; ++j) {
        const uint64_t done = j - span.first;
        // Checked before each frame, so every file already on disk is whole. The report is ended
        // at the count reached before the cancel is thrown.
        if (Cancelled(o, done)) {
            progress.Finish();
            if (report) report->End(static_cast<int64_t>(done), static_cast<int64_t>(count));
            throw CancelledError("extract cancelled: " + Shown(o.frames) + " holds the first " + std::to_string(done) +
                                 " of " + std::to_string(count) + " frames, each complete");
        }
        progress.Show(static_cast<int32_t>(done), static_cast<int32_t>(count));
        if (report) report->Update(static_cast<int64_t>(done), static_cast<int64_t>(count));
        // Each frame gets its own target and is committed as soon as it is written, so a later
        // cancel or failure leaves the earlier frames in place.
        OutputTarget target(names.Name(j), policy, {o.file});
        WriteStill(target.Open(), target.Shown(), target.Target(), DrawView(movie.Layout(), movie.Frame(j), plan.view));
        target.Commit();
    }
    progress.Finish();
    if (report) report->End(static_cast<int64_t>(count), static_cast<int64_t>(count));
    if (Logs(LogLevel::Info)) std::fprintf(stderr, "%s: %" PRIu64 " frames\n", Shown(o.frames).c_str(), count);
}

// What became of a single output that a cancel stopped: kept when it plays
// (finished properly), in the target's place only when no file was there.
[[noreturn]] void CancelledPart(OutputTarget& target, uint64_t frames, uint64_t total, const std::string& what) {
    // When no frame was written, nothing is kept. The message depends on whether the target was
    // written in place, would have replaced a file, or would have been new.
    if (frames == 0) {
        target.Discard();
        throw CancelledError("extract cancelled before the first frame; " + target.Shown() +
                             (target.Direct() ? " holds nothing complete" : target.Replaces() ? " was left as it was" : " was not created"));
    }
    // KeepPartial gives the path that now holds the partial output. When that path is the target,
    // the message says the target holds it; otherwise the old file was left and the partial output
    // sits at the returned path.
    const std::string kept = target.KeepPartial();
    const std::string held = what + "the first " + std::to_string(frames) + " of " + std::to_string(total) +
                             " frames, finished so that it plays";
    if (kept == target.Target()) throw CancelledError("extract cancelled: " + target.Shown() + " holds " + held);
    throw CancelledError("extract cancelled: " + target.Shown() + " was left as it was, and " + Shown(kept) + " holds " + held);
}

void WritePreviewFile(const ExtractOptions& o, const Plan& plan, OutputTarget& target, MovieFile& movie,
                      ProgressReport* report) {
    const MovieLayout& m = movie.Layout();
    std::optional<MovieSoundDecoder> sound;
    // Sound is decoded only when the movie has an audio code and a format index. Otherwise
    // WritePreview gets a null decoder.
    if (m.audioCode != 0 && m.audioFormatIndex >= 0) sound.emplace(movie, plan.decoding);
    ProgressLine progress(Logs(LogLevel::Info));
    const PreviewResult result = WritePreview(target.Open(), target.Shown(), FormatName(o.preview, o, "mkv"), movie,
                                              plan.view, sound ? &*sound : nullptr, [&](uint64_t done, uint64_t total) {
                                                  // Returns false on a cancel. result.cancelled and
                                                  // result.frames are then read below.
                                                  if (Cancelled(o, done)) return false;
                                                  progress.Show(static_cast<int32_t>(done), static_cast<int32_t>(total));
                                                  if (report) report->Update(static_cast<int64_t>(done), static_cast<int64_t>(total));
                                                  return true;
                                              });
    progress.Finish();
    // The preview is given the whole movie, not plan.span, so the total is the movie's frame
    // count.
    if (report) report->End(static_cast<int64_t>(result.frames), static_cast<int64_t>(m.frameCount));
    if (result.cancelled) CancelledPart(target, result.frames, m.frameCount, "");
    target.Commit();
    if (Logs(LogLevel::Info))
        std::fprintf(stderr, "%s: %" PRIu64 " frames, %s\n", target.Shown().c_str(), result.frames, result.note.c_str());
}

void WriteWavFile(const ExtractOptions& o, const Plan& plan, OutputTarget& target, MovieFile& movie) {
    // The WAV likewise covers the whole movie, not plan.span.
    const uint64_t count = movie.Layout().frameCount;
    MovieSoundDecoder sound(movie, plan.decoding);
    uint64_t next = 0;
    bool cancelled = false;
    // WriteWav pulls samples through the callback until it returns false. Each call clears the
    // buffer, then decodes the next frame's sound. next counts the frames handed over, so on a
    // cancel it is the number of frames whose sound was passed to WriteWav.
    const uint64_t written = WriteWav(target.Open(), target.Shown(), sound.Rate(), sound.Channels(), [&](std::vector<int16_t>& samples) {
        samples.clear();
        if (next == count) return false;
        if (Cancelled(o, next)) {
            cancelled = true;
            return false;
        }
        sound.Decode(movie.Frame(next++), samples);
        return true;
    });
    // A cancel before frame 40, for example, reports the sound of the first 40 frames, 0 to 39.
    if (cancelled) CancelledPart(target, next, count, "the sound of ");
    target.Commit();
    if (Logs(LogLevel::Info))
        std::fprintf(stderr, "%s: %" PRIu64 " samples at %d Hz, %s\n", target.Shown().c_str(), written, sound.Rate(),
                     sound.Channels() == 2 ? "stereo" : "mono");
}

void RunExtract(const ExtractOptions& o) {
    ApplyLogOptions(o.log);
    CheckOptions(o);

    // Every output is checked, and any question asked, before the work starts.
    const std::vector<std::string> inputs = {o.file};
    std::optional<OutputTarget> png, wav, preview;
    if (!o.png.empty()) png.emplace(o.png, o.overwrite, inputs);
    if (!o.wav.empty()) {
        // The text from the extension check is passed to Warn only after the target has been set
        // up.
        const std::string misnamed = CheckOutputExtension("--wav", o.wav, kWavOutput, o.overwrite);
        wav.emplace(o.wav, o.overwrite, inputs);
        Warn(misnamed);
    }
    if (!o.preview.empty()) {
        preview.emplace(o.preview, o.overwrite, inputs);
        CheckPreviewName(FormatName(o.preview, o, "mkv"), preview->Stream());
    }

    // A single still by number is read straight from its place: a long
    // movie's other records need not be read for it (a time needs the
    // sound's length, which the records tell).
    const bool stillOnly = o.frames.empty() && !wav && !preview && !o.at;
    MovieFile movie(o.file, stillOnly ? MovieFile::Check::Header : MovieFile::Check::Records);
    movie.RequireReadable();
    const MovieLayout& m = movie.Layout();
    const Plan plan = MakePlan(o, m);
    // Possible only once the span is known, which needs the opened movie.
    RefuseOutputsAmongFrames(o, plan.span, m.frameCount,
                             {{"--png", o.png}, {"--wav", o.wav}, {"--preview", o.preview}, {"--progress", o.progress}});
    // The log is made once no output can turn out to be one of --frames'.
    std::optional<ProgressReport> report;
    if (!o.progress.empty()) report.emplace(o.progress, o.overwrite, std::vector<std::string>{o.file});
    // The report's rate comes from the same play rate that the time options use.
    if (report) report->SetFrameRate(PlayRate(m).PerSecond());
    for (const auto& warning : movie.Report().warnings) Warn(movie.Shown() + ": " + warning);

    // Between outputs a cancel stops the rest; each one written is complete.
    const std::string between = "extract cancelled; the files written before it are complete";
    if (png) {
        WriteStill(png->Open(), png->Shown(), FormatName(o.png, o, "png"), DrawView(m, movie.Frame(plan.still), plan.view));
        png->Commit();
        if (Logs(LogLevel::Info)) std::fprintf(stderr, "%s: frame %" PRIu64 "\n", png->Shown().c_str(), plan.still);
        StopWhenCancelled(between);
    }
    if (!o.frames.empty()) {
        WriteFrames(o, plan, movie, report ? &*report : nullptr);
        StopWhenCancelled(between);
    }
    if (wav) {
        WriteWavFile(o, plan, *wav, movie);
        StopWhenCancelled(between);
    }
    // --frames and the preview end the report themselves, and --png and --wav never update it. So
    // a run with a report but neither of those two is ended here at the whole frame count.
    if (preview) WritePreviewFile(o, plan, *preview, movie, report ? &*report : nullptr);
    else if (report && o.frames.empty()) report->End(static_cast<int64_t>(m.frameCount), static_cast<int64_t>(m.frameCount));
}

}  // namespace

// The options live in a shared_ptr, so the callback that CLI11 runs after parsing still owns them.
void AddExtractCommand(CLI::App& app) {
    auto options = std::make_shared<ExtractOptions>();
    CLI::App* command = app.add_subcommand("extract", "turn a KEST movie's frames, sound or all of it into common files");
    command->add_option("FILE", options->file, "the KEST movie (- for standard input)")->required();
    command->add_option("--frame", options->frame,
                        "the frame to write with --png (0 is the first), or a range N-M of them for --frames")
        ->type_name("N[-M]");
    command->add_option("--at", options->at, "the frame showing at this time, for --png or --frames: seconds, MM:SS or "
                                             "HH:MM:SS.mmm");
    command->add_option("--from", options->from, "--frames from the frame showing at this time on");
    command->add_option("--to", options->to, "--frames up to the last frame that starts before this time");
    command->add_option("--png", options->png,
                        "write one frame as the player shows it, as a still picture (.png, .jpg or .webp; - for "
                        "standard output)");
    command->add_flag("--picture-only", options->pictureOnly,
                      "--png, --frames and --preview show the stored picture alone, not the screen");
    command->add_flag("--screen-memory", options->screenMemory,
                      "--png, --frames and --preview show the whole 512 x 512 screen memory, not the visible screen");
    command->add_option("--frames", options->frames,
                        "write frames as numbered PNG files into this folder, or named by a pattern such as "
                        "frames/%05d.png (.png, .jpg or .webp)");
    command->add_option("--wav", options->wav, "write the sound as a WAV file (- for standard output)");
    command->add_option("--preview", options->preview,
                        "write a video of what the player shows, with its sound (.mp4, .mkv, .webm, .mov or .gif; - "
                        "for standard output)");
    command->add_option("-f,--format", options->format,
                        "the format of --png - (png, jpg, webp; default png) or --preview - (mkv, webm, gif; default "
                        "mkv)")
        ->type_name("FORMAT");
    command->add_option("--decoder", options->decoder,
                        "ADPCM decoding for --wav and --preview: player (as the player plays it, the default) or exact "
                        "(as the encoder reckons it, overshoots unclamped)");
    AddOverwriteOptions(*command, options->overwrite);
    AddLogOptions(*command, options->log);
    command->add_option("--progress", options->progress,
                        "write machine-readable progress (frame=, fps=, time=, progress=) to this file, or - for "
                        "standard output")
        ->type_name("FILE");
    // The empty group hides this option from help. Its value is the frame at which Cancelled stops
    // the process.
    command->add_option("--stop-at-frame", options->stopAtFrame,
                        "stop the process (SIGSTOP) before this frame of --frames, --wav or --preview")
        ->group("");
    command->callback([options] { RunExtract(*options); });
}

}  // namespace kest::tool
