#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/cancel.h"
#include "commands/commands.h"
#include "commands/progress_line.h"
#include "commands/tool_error.h"
#include "movie/movie_file.h"
#include "movie/movie_sound.h"
#include "movie/player_screen.h"
#include "output/output_target.h"
#include "output/preview_writer.h"
#include "output/still_writer.h"
#include "output/wav_writer.h"

namespace kest::tool {
namespace {

namespace fs = std::filesystem;

struct ExtractOptions {
    std::string file;
    std::optional<int64_t> frame;
    std::string png;
    bool pictureOnly = false;
    std::string framesDir;
    std::string wav;
    std::string preview;
    std::string format;
    std::string decoder = "player";
    Overwrite overwrite = Overwrite::Ask;
    int64_t stopAtFrame = -1;
};

RgbImage FrameImage(MovieFile& movie, uint64_t index, bool pictureOnly) {
    const MovieFrame& frame = movie.Frame(index);
    return pictureOnly ? RenderPicture(movie.Layout(), frame) : RenderScreen(movie.Layout(), frame);
}

AdpcmDecoding DecodingOf(const ExtractOptions& o) {
    return o.decoder == "exact" ? AdpcmDecoding::Exact : AdpcmDecoding::Player;
}

// Ctrl-C or SIGTERM, asked before each frame. The tests' hook stops the
// process there, to be sent a signal and continued.
bool Cancelled(const ExtractOptions& o, uint64_t frame) {
    if (o.stopAtFrame >= 0 && frame == static_cast<uint64_t>(o.stopAtFrame)) StopForSignal();
    return CancelRequested();
}

std::string FrameName(const std::string& folder, uint64_t j) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06" PRIu64 ".png", j);
    return (fs::path(folder) / name).string();
}

// A stream has no name to tell its format by: -f names it, with a default
// that streams.
std::string FormatName(const std::string& output, const ExtractOptions& o, const char* fallback) {
    if (!NamesStandardOutput(output)) return output;
    return std::string("-.") + (o.format.empty() ? fallback : o.format);
}

// Two outputs on one file would leave one of them, and report both.
void RefuseSharedOutputs(const ExtractOptions& o) {
    struct Named {
        const char* option;
        const std::string& name;
    };
    const Named outputs[] = {{"--png", o.png}, {"--wav", o.wav}, {"--preview", o.preview}};
    auto where = [](const std::string& name) {
        std::error_code error;
        const fs::path path = fs::weakly_canonical(name, error);
        return error ? fs::path(name) : path;
    };
    for (std::size_t a = 0; a < std::size(outputs); ++a) {
        const std::string& first = outputs[a].name;
        if (first.empty()) continue;
        for (std::size_t b = a + 1; b < std::size(outputs); ++b) {
            const std::string& second = outputs[b].name;
            if (second.empty()) continue;
            const bool same = NamesStandardOutput(first) ? NamesStandardOutput(second)
                                                         : where(first) == where(second) || SameFile(first, second);
            if (same)
                throw UsageError(std::string(outputs[a].option) + " and " + outputs[b].option + " both write " +
                                 (NamesStandardOutput(first) ? std::string("to standard output") : Shown(first)) +
                                 "; give each output a file of its own");
        }
        if (!o.framesDir.empty() && !NamesStandardOutput(first) && where(first).parent_path() == where(o.framesDir)) {
            const std::string leaf = fs::path(first).filename().string();
            unsigned number = 0;
            char tail = 0;
            if (std::sscanf(leaf.c_str(), "frame_%6u.pn%c", &number, &tail) == 2 && tail == 'g' &&
                leaf.size() == std::string("frame_000000.png").size())
                throw UsageError(std::string(outputs[a].option) + " " + Shown(first) +
                                 " is one of the files --frames writes; give it a name of its own");
        }
    }
}

// Every frame as a numbered PNG file. Each file is complete when it appears;
// a cancel stops before the next one.
void WriteFrames(const ExtractOptions& o, MovieFile& movie) {
    const uint64_t count = movie.Layout().frameCount;
    std::error_code error;
    fs::create_directories(o.framesDir, error);
    if (error) throw ToolError("cannot create the folder " + Shown(o.framesDir) + ": " + error.message());
    // One question for the whole set, before any file is written.
    Overwrite policy = o.overwrite;
    for (uint64_t j = 0; j < count; ++j) {
        const std::string name = FrameName(o.framesDir, j);
        if (!fs::exists(fs::symlink_status(name, error))) continue;
        OutputTarget check(name, policy, {o.file});
        policy = Overwrite::Always;
    }
    ProgressLine progress(true);
    for (uint64_t j = 0; j < count; ++j) {
        if (Cancelled(o, j)) {
            progress.Finish();
            throw CancelledError("extract cancelled: " + Shown(o.framesDir) + " holds the first " + std::to_string(j) +
                                 " of " + std::to_string(count) + " frames, each complete");
        }
        progress.Show(static_cast<int32_t>(j), static_cast<int32_t>(count));
        OutputTarget target(FrameName(o.framesDir, j), policy, {o.file});
        WriteStill(target.Open(), target.Shown(), target.Target(), FrameImage(movie, j, o.pictureOnly));
        target.Commit();
    }
    progress.Finish();
    std::fprintf(stderr, "%s: %" PRIu64 " frames\n", Shown(o.framesDir).c_str(), count);
}

// What became of a single output that a cancel stopped: kept when it plays
// (finished properly), in the target's place only when no file was there.
[[noreturn]] void CancelledPart(OutputTarget& target, uint64_t frames, uint64_t total, const std::string& what,
                                const std::string& how) {
    const std::string of = " of " + std::to_string(total) + " frames";
    if (frames == 0) {
        target.Discard();
        throw CancelledError("extract cancelled before the first frame; " + target.Shown() +
                             (target.Direct() ? " holds nothing complete" : target.Replaces() ? " was left as it was" : " was not created"));
    }
    const std::string kept = target.KeepPartial();
    const std::string held = what + "the first " + std::to_string(frames) + of + how;
    if (kept == target.Target()) throw CancelledError("extract cancelled: " + target.Shown() + " holds " + held);
    throw CancelledError("extract cancelled: " + target.Shown() + " was left as it was, and " + Shown(kept) + " holds " + held);
}

void WritePreviewFile(const ExtractOptions& o, OutputTarget& target, MovieFile& movie) {
    const MovieLayout& m = movie.Layout();
    std::optional<MovieSoundDecoder> sound;
    if (m.audioCode != 0 && m.audioFormatIndex >= 0) sound.emplace(movie, DecodingOf(o));
    ProgressLine progress(true);
    const PreviewResult result = WritePreview(target.Open(), target.Shown(), FormatName(o.preview, o, "mkv"), movie,
                                              sound ? &*sound : nullptr, [&](uint64_t done, uint64_t total) {
                                                  if (Cancelled(o, done)) return false;
                                                  progress.Show(static_cast<int32_t>(done), static_cast<int32_t>(total));
                                                  return true;
                                              });
    progress.Finish();
    if (result.cancelled) CancelledPart(target, result.frames, m.frameCount, "", ", finished so that it plays");
    target.Commit();
    std::fprintf(stderr, "%s: %" PRIu64 " frames, %s\n", target.Shown().c_str(), result.frames, result.note.c_str());
}

void WriteWavFile(const ExtractOptions& o, OutputTarget& target, MovieFile& movie) {
    const uint64_t count = movie.Layout().frameCount;
    MovieSoundDecoder sound(movie, DecodingOf(o));
    uint64_t next = 0;
    bool cancelled = false;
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
    if (cancelled) CancelledPart(target, next, count, "the sound of ", ", finished so that it plays");
    target.Commit();
    std::fprintf(stderr, "%s: %" PRIu64 " samples at %d Hz, %s\n", target.Shown().c_str(), written, sound.Rate(),
                 sound.Channels() == 2 ? "stereo" : "mono");
}

void RunExtract(const ExtractOptions& o) {
    if (o.frame && o.png.empty()) throw UsageError("extract: --frame needs --png OUT.png, the still picture to write");
    if (o.png.empty() && o.framesDir.empty() && o.wav.empty() && o.preview.empty())
        throw UsageError("extract: nothing to extract (use --frame N --png OUT.png, --frames DIR, --wav or --preview)");
    if (!o.png.empty() && !o.frame) throw UsageError("extract: --png needs --frame N");
    if (o.frame && *o.frame < 0) throw UsageError("extract: --frame must be 0 or more");
    if (NamesStandardOutput(o.framesDir)) throw UsageError("--frames: a folder of files cannot go to standard output");
    const bool toStdout = NamesStandardOutput(o.png) || NamesStandardOutput(o.preview);
    if (!o.format.empty() && !toStdout)
        throw UsageError("-f: the format of --png - or --preview - (standard output); a file's name says its own");
    RefuseSharedOutputs(o);
    if (!o.format.empty()) {
        const bool still = o.format == "png" || o.format == "jpg" || o.format == "jpeg" || o.format == "webp";
        if (NamesStandardOutput(o.png) && !still) throw UsageError("-f " + o.format + ": --png - writes png, jpg or webp");
        if (NamesStandardOutput(o.preview) && still)
            throw UsageError("-f " + o.format + ": --preview - writes mkv, webm or gif");
    }
    if (!o.png.empty()) CheckStillName("--png", FormatName(o.png, o, "png"));

    // Every output is checked, and any question asked, before the work starts.
    const std::vector<std::string> inputs = {o.file};
    std::optional<OutputTarget> png, wav, preview;
    if (!o.png.empty()) png.emplace(o.png, o.overwrite, inputs);
    if (!o.wav.empty()) wav.emplace(o.wav, o.overwrite, inputs);
    if (!o.preview.empty()) {
        preview.emplace(o.preview, o.overwrite, inputs);
        CheckPreviewName(FormatName(o.preview, o, "mkv"), preview->Stream());
    }

    // A single still is read straight from its place: a long movie's other
    // records need not be read for it.
    const bool stillOnly = o.framesDir.empty() && !wav && !preview;
    MovieFile movie(o.file, stillOnly ? MovieFile::Check::Header : MovieFile::Check::Records);
    movie.RequireReadable();
    for (const auto& warning : movie.Report().warnings)
        std::fprintf(stderr, "kest: warning: %s: %s\n", movie.Shown().c_str(), warning.c_str());

    // Between outputs a cancel stops the rest; each one written is complete.
    const std::string between = "extract cancelled; the files written before it are complete";
    if (png) {
        WriteStill(png->Open(), png->Shown(), FormatName(o.png, o, "png"),
                   FrameImage(movie, static_cast<uint64_t>(*o.frame), o.pictureOnly));
        png->Commit();
        std::fprintf(stderr, "%s: frame %" PRId64 "\n", png->Shown().c_str(), *o.frame);
        StopWhenCancelled(between);
    }
    if (!o.framesDir.empty()) {
        WriteFrames(o, movie);
        StopWhenCancelled(between);
    }
    if (wav) {
        WriteWavFile(o, *wav, movie);
        StopWhenCancelled(between);
    }
    if (preview) WritePreviewFile(o, *preview, movie);
}

}  // namespace

void AddExtractCommand(CLI::App& app) {
    auto options = std::make_shared<ExtractOptions>();
    CLI::App* command = app.add_subcommand("extract", "turn a KEST movie's frames, sound or all of it into common files");
    command->add_option("FILE", options->file, "the KEST movie, or - for standard input")->required();
    command->add_option("--frame", options->frame, "the frame to write with --png (0 is the first)");
    command->add_option("--png", options->png,
                        "write frame N as the player shows it, as a still picture (.png, .jpg or .webp; - for "
                        "standard output)");
    command->add_flag("--picture-only", options->pictureOnly, "write only the stored picture, not the whole screen");
    command->add_option("--frames", options->framesDir, "write every frame as numbered PNG files into this folder");
    command->add_option("--wav", options->wav, "write the sound as a WAV file (- for standard output)");
    command->add_option("--preview", options->preview,
                        "write a video of what the player shows, with its sound (.mp4, .mkv, .webm, .mov or .gif; - "
                        "for standard output)");
    command->add_option("-f,--format", options->format,
                        "the format of --png - (png, jpg, webp; default png) or --preview - (mkv, webm, gif; default "
                        "mkv)")
        ->check(CLI::IsMember({"png", "jpg", "jpeg", "webp", "mkv", "webm", "gif", "mp4", "mov"}));
    command->add_option("--decoder", options->decoder,
                        "ADPCM decoding for --wav and --preview: player (as the player plays it, the default) or exact "
                        "(as the encoder reckons it, overshoots unclamped)")
        ->check(CLI::IsMember({"player", "exact"}));
    AddOverwriteOptions(*command, options->overwrite);
    command->add_option("--stop-at-frame", options->stopAtFrame,
                        "stop the process (SIGSTOP) before this frame of --frames, --wav or --preview")
        ->group("");
    command->callback([options] { RunExtract(*options); });
}

}  // namespace kest::tool
