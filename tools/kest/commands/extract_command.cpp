#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    std::optional<std::string> decoder;
    Overwrite overwrite = Overwrite::Ask;
    LogOptions log;
    std::string progress;
    int64_t stopAtFrame = -1;
};

// What the options ask for, checked against the movie.
struct Plan {
    ScreenView view = ScreenView::Visible;
    AdpcmDecoding decoding = AdpcmDecoding::Player;
    uint64_t still = 0;  // --png's frame
    FrameSpan span;      // --frames' frames
};

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

// Checks what can be checked before the movie is opened.
void CheckOptions(const ExtractOptions& o) {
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
    if (o.at) ParseSeconds("--at", *o.at);
    if (o.from) ParseSeconds("--from", *o.from);
    if (o.to) ParseSeconds("--to", *o.to);
    if (!o.png.empty()) CheckStillName("--png", o.png);
    if (!o.frames.empty()) {
        const FrameFileNames names(o.frames);
        if (names.IsPattern()) CheckStillName("--frames", o.frames);
    }
    if (!o.preview.empty()) CheckPreviewName(o.preview);
    if (o.decoder) ParseChoice("--decoder", *o.decoder, {"player", "exact"});
    if (!o.progress.empty())
        for (const std::string* output : {&o.png, &o.wav, &o.preview})
            if (NamesStandardOutput(o.progress) && NamesStandardOutput(*output))
                throw UsageError("--progress " + o.progress + " and " + *output +
                                 " both write to standard output; send the progress to a file");
}

Plan MakePlan(const ExtractOptions& o, const MovieLayout& m) {
    Plan plan;
    plan.view = o.pictureOnly ? ScreenView::Picture : o.screenMemory ? ScreenView::Memory : ScreenView::Visible;
    if (o.decoder) plan.decoding = ParseChoice("--decoder", *o.decoder, {"player", "exact"}) ? AdpcmDecoding::Exact
                                                                                              : AdpcmDecoding::Player;
    const std::string holds = "the movie holds " + std::to_string(m.frameCount) + " complete frame(s)" +
                              (m.frameCount ? ", 0 to " + std::to_string(m.frameCount - 1) : std::string());
    plan.span = {0, m.frameCount ? m.frameCount - 1 : 0};
    if (o.frame) {
        plan.span = ParseFrameNumbers("--frame", *o.frame);
        if (plan.span.first >= m.frameCount) throw ToolError("--frame " + *o.frame + ": " + holds);
        plan.span.last = std::min(plan.span.last, m.frameCount - 1);
    }
    if (o.at || o.from || o.to) {
        const MovieRate rate = PlayRate(m);
        if (rate.num <= 0)
            throw ToolError(o.file + " tells no frame rate (neither its sound nor its tick counts); choose frames by "
                            "number with --frame");
        const double length = static_cast<double>(m.frameCount) * rate.den / rate.num;
        const auto frameAt = [&](const char* option, const std::string& text) {
            const double seconds = ParseSeconds(option, text);
            const uint64_t frame = FrameAtTime(seconds, rate);
            if (frame >= m.frameCount)
                throw ToolError(std::string(option) + ": " + Seconds(seconds) + " lies past the end of " + o.file + " (" +
                                Seconds(length) + ")");
            return frame;
        };
        if (o.at) plan.span.first = plan.span.last = frameAt("--at", *o.at);
        if (o.from) plan.span.first = frameAt("--from", *o.from);
        if (o.to) {
            const double end = ParseSeconds("--to", *o.to);
            const std::optional<uint64_t> last = LastFrameBefore(end, rate);
            if (!last || *last < plan.span.first || (o.from && end <= ParseSeconds("--from", *o.from)))
                RefuseValue("--to", *o.to, "a time after the first frame chosen" + (o.from ? " (--from " + *o.from + ")" : std::string()));
            plan.span.last = std::min(*last, m.frameCount ? m.frameCount - 1 : 0);
        }
    }
    plan.still = plan.span.first;
    return plan;
}

// Ctrl-C or SIGTERM, asked before each frame. The tests' hook stops the
// process there, to be sent a signal and continued.
bool Cancelled(const ExtractOptions& o, uint64_t frame) {
    if (o.stopAtFrame >= 0 && frame == static_cast<uint64_t>(o.stopAtFrame)) StopForSignal();
    return CancelRequested();
}

// The chosen frames as numbered still files. Each file is complete when it
// appears; a cancel stops before the next one.
void WriteFrames(const ExtractOptions& o, const Plan& plan, MovieFile& movie, ProgressReport* report) {
    const FrameFileNames names(o.frames);
    const FrameSpan span = plan.span;
    const uint64_t count = movie.Layout().frameCount ? span.Count() : 0;
    if (!names.Folder().empty()) {
        std::error_code error;
        std::filesystem::create_directories(names.Folder(), error);
        if (error) throw ToolError("cannot create the folder " + names.Folder() + ": " + error.message());
    }
    // One question for the whole set, before any file is written.
    Overwrite policy = o.overwrite;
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
        if (Cancelled(o, done)) {
            progress.Finish();
            if (report) report->End(static_cast<int64_t>(done), static_cast<int64_t>(count));
            throw ToolError("extract cancelled: " + o.frames + " holds the first " + std::to_string(done) + " of " +
                                std::to_string(count) + " frames, each complete",
                            kExitCancelled);
        }
        progress.Show(static_cast<int32_t>(done), static_cast<int32_t>(count));
        if (report) report->Update(static_cast<int64_t>(done), static_cast<int64_t>(count));
        OutputTarget target(names.Name(j), policy, {o.file});
        WriteStill(target.Open(), target.Target(), DrawView(movie.Layout(), movie.Frame(j), plan.view));
        target.Commit();
    }
    progress.Finish();
    if (report) report->End(static_cast<int64_t>(count), static_cast<int64_t>(count));
    if (Logs(LogLevel::Info)) std::printf("%s: %" PRIu64 " frames\n", o.frames.c_str(), count);
}

void WritePreviewFile(const ExtractOptions& o, const Plan& plan, OutputTarget& target, MovieFile& movie,
                      ProgressReport* report) {
    const MovieLayout& m = movie.Layout();
    std::optional<MovieSoundDecoder> sound;
    if (m.audioCode != 0 && m.audioFormatIndex >= 0) sound.emplace(movie, plan.decoding);
    ProgressLine progress(Logs(LogLevel::Info));
    const PreviewResult result = WritePreview(target.Open(), o.preview, movie, plan.view, sound ? &*sound : nullptr,
                                              [&](uint64_t done, uint64_t total) {
                                                  if (Cancelled(o, done)) return false;
                                                  progress.Show(static_cast<int32_t>(done), static_cast<int32_t>(total));
                                                  if (report) report->Update(static_cast<int64_t>(done), static_cast<int64_t>(total));
                                                  return true;
                                              });
    progress.Finish();
    if (report) report->End(static_cast<int64_t>(result.frames), static_cast<int64_t>(m.frameCount));
    if (!result.cancelled) {
        target.Commit();
        if (Logs(LogLevel::Info))
            std::printf("%s: %" PRIu64 " frames, %s\n", o.preview.c_str(), result.frames, result.note.c_str());
        return;
    }
    const std::string of = " of " + std::to_string(m.frameCount) + " frames";
    if (result.frames == 0) {
        target.Discard();
        throw ToolError("preview cancelled before the first frame; " + o.preview +
                            (target.Replaces() ? " was left as it was" : " was not created"),
                        kExitCancelled);
    }
    const std::string kept = target.KeepPartial();
    const std::string held = "the first " + std::to_string(result.frames) + of + ", finished so that it plays";
    if (kept == o.preview) throw ToolError("preview cancelled: " + o.preview + " holds " + held, kExitCancelled);
    throw ToolError("preview cancelled: " + o.preview + " was left as it was, and " + kept + " holds " + held,
                    kExitCancelled);
}

void RunExtract(const ExtractOptions& o) {
    ApplyLogOptions(o.log);
    CheckOptions(o);

    // Every output is checked, and any question asked, before the work starts.
    const std::vector<std::string> inputs = {o.file};
    std::optional<OutputTarget> png, wav, preview;
    if (!o.png.empty()) png.emplace(o.png, o.overwrite, inputs);
    if (!o.wav.empty()) {
        const std::string misnamed = CheckOutputExtension("--wav", o.wav, kWavOutput, o.overwrite);
        wav.emplace(o.wav, o.overwrite, inputs);
        Warn(misnamed);
    }
    if (!o.preview.empty()) preview.emplace(o.preview, o.overwrite, inputs);
    std::optional<ProgressReport> report;
    if (!o.progress.empty()) {
        std::vector<std::string> taken = {o.file, o.png, o.wav, o.preview};
        report.emplace(o.progress, o.overwrite, taken);
    }

    MovieFile movie(o.file, MovieFile::Check::Records);
    movie.RequireReadable();
    const MovieLayout& m = movie.Layout();
    const Plan plan = MakePlan(o, m);
    if (report) report->SetFrameRate(PlayRate(m).PerSecond());
    for (const auto& warning : movie.Report().warnings) Warn(o.file + ": " + warning);

    CancelOnInterrupt interrupt;
    // Between outputs a cancel stops the rest; each one written is complete.
    auto stopWhenCancelled = [&] {
        if (CancelRequested()) throw ToolError("extract cancelled; the files written before it are complete", kExitCancelled);
    };
    if (png) {
        WriteStill(png->Open(), o.png, DrawView(m, movie.Frame(plan.still), plan.view));
        png->Commit();
        if (Logs(LogLevel::Info)) std::printf("%s: frame %" PRIu64 "\n", o.png.c_str(), plan.still);
        stopWhenCancelled();
    }
    if (!o.frames.empty()) {
        WriteFrames(o, plan, movie, report ? &*report : nullptr);
        stopWhenCancelled();
    }
    if (wav) {
        MovieSoundDecoder sound(movie, plan.decoding);
        uint64_t next = 0;
        const uint64_t written =
            WriteWav(wav->Open(), o.wav, sound.Rate(), sound.Channels(), [&](std::vector<int16_t>& samples) {
                samples.clear();
                if (next == m.frameCount) return false;
                sound.Decode(movie.Frame(next++), samples);
                return true;
            });
        wav->Commit();
        if (Logs(LogLevel::Info))
            std::printf("%s: %" PRIu64 " samples at %d Hz, %s\n", o.wav.c_str(), written, sound.Rate(),
                        sound.Channels() == 2 ? "stereo" : "mono");
        stopWhenCancelled();
    }
    if (preview) WritePreviewFile(o, plan, *preview, movie, report ? &*report : nullptr);
    else if (report && o.frames.empty()) report->End(static_cast<int64_t>(m.frameCount), static_cast<int64_t>(m.frameCount));
}

}  // namespace

void AddExtractCommand(CLI::App& app) {
    auto options = std::make_shared<ExtractOptions>();
    CLI::App* command = app.add_subcommand("extract", "turn a KEST movie's frames, sound or all of it into common files");
    command->add_option("FILE", options->file, "the KEST movie")->required();
    command->add_option("--frame", options->frame,
                        "the frame to write with --png (0 is the first), or a range N-M of them for --frames")
        ->type_name("N[-M]");
    command->add_option("--at", options->at, "the frame showing at this time, for --png or --frames: seconds, MM:SS or "
                                             "HH:MM:SS.mmm");
    command->add_option("--from", options->from, "--frames from the frame showing at this time on");
    command->add_option("--to", options->to, "--frames up to the last frame that starts before this time");
    command->add_option("--png", options->png,
                        "write one frame as the player shows it, as a still picture (.png, .jpg or .webp)");
    command->add_flag("--picture-only", options->pictureOnly,
                      "--png, --frames and --preview show the stored picture alone, not the screen");
    command->add_flag("--screen-memory", options->screenMemory,
                      "--png, --frames and --preview show the whole 512 x 512 screen memory, not the visible screen");
    command->add_option("--frames", options->frames,
                        "write frames as numbered PNG files into this folder, or named by a pattern such as "
                        "frames/%05d.png (.png, .jpg or .webp)");
    command->add_option("--wav", options->wav, "write the sound as a WAV file");
    command->add_option("--preview", options->preview,
                        "write a video of what the player shows, with its sound (.mp4, .mkv, .webm, .mov or .gif)");
    command->add_option("--decoder", options->decoder,
                        "ADPCM decoding for --wav and --preview: player (as the player plays it, the default) or exact "
                        "(as the encoder reckons it, overshoots unclamped)");
    AddOverwriteOptions(*command, options->overwrite);
    AddLogOptions(*command, options->log);
    command->add_option("--progress", options->progress,
                        "write machine-readable progress (frame=, fps=, time=, progress=) to this file, or - for "
                        "standard output")
        ->type_name("FILE");
    command->add_option("--stop-at-frame", options->stopAtFrame,
                        "stop the process (SIGSTOP) before this frame of --frames or --preview")
        ->group("");
    command->callback([options] { RunExtract(*options); });
}

}  // namespace kest::tool
