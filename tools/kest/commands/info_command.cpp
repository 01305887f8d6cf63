/*
 * Runs the info subcommand: it opens a KEST movie with every check, prints its header, records,
 * duration, frame rate, screen and sound as aligned text or as JSON, and then throws a ToolError
 * when the file is unreadable or does not validate. Errors merges the reader's errors and warnings
 * with the tick contradiction, and the valid flag, the printed error lines and the final failure
 * all come from it. When opening throws in JSON mode, a minimal JSON answer is printed before the
 * error goes on, so a script always gets one JSON object.
 */
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/code_page.h"
#include "commands/commands.h"
#include "commands/log_level.h"
#include "commands/settings_options.h"
#include "commands/tool_error.h"
#include "movie/frame_ticks.h"
#include "movie/movie_file.h"
#include "movie/movie_rate.h"
#include "movie/player_screen.h"
#include "sound/audio_format.h"

namespace kest::tool {
namespace {

// Filled in by CLI11 while the command line is parsed, then read by RunInfo in the command's
// callback.
struct InfoOptions {
    std::string file;
    bool json = false;
    LogOptions log;
};

// A JSON string of UTF-8 text; a byte that is not part of valid UTF-8 (a
// file name can hold anything) becomes U+FFFD, so the output always parses.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
            else if (c < 0x20 || c == 0x7F) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The sequence length comes from the lead byte: F0 and up give 4, E0 and up 3, C2 and up
        // 2; continuation bytes and the overlong leads C0 and C1 give 0 and so fail.
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        // Keeps only the payload bits of the lead byte; each continuation byte then adds six more.
        uint32_t code = length == 4 ? c & 7u : length == 3 ? c & 15u : c & 31u;
        bool ok = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; ok && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            ok = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3Fu);
        }
        // Refuses code points above U+10FFFF, surrogates, and overlong 3- and 4-byte forms; E0 80
        // 80, for example, decodes to 0, below 0x800.
        ok = ok && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) &&
             !(length == 3 && code < 0x800) && !(length == 4 && code < 0x10000);
        if (ok) {
            out.append(text, i, length);
            i += length;
        } else {
            // A bad sequence costs one byte, so the next byte is read afresh: "\xC3(" becomes
            // U+FFFD then "(".
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out + "\"";
}

std::string JsonList(const std::vector<std::string>& lines) {
    std::string out = "[";
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? ", " : "") + JsonString(lines[i]);
    return out + "]";
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Two lowercase hex digits per byte, high nibble first, for commentBytes.
    for (const unsigned char c : bytes) out += digits[c >> 4], out += digits[c & 15];
    return out;
}

// Ticks are of a 60 Hz clock: 300 frames of 2 ticks give 600 / 60 = 10 s.
double Seconds(uint64_t frames, uint32_t ticks) { return static_cast<double>(frames) * ticks / 60.0; }

std::string AudioName(const MovieLayout& m) {
    if (m.audioCode == 0) return "none (silent filler)";
    if (m.audioFormatIndex < 0) return "unknown";
    return std::string(kAudioFormats[m.audioFormatIndex].label) + " (" + AudioShortName(m.audioFormatIndex) + ")";
}

// How long the movie plays. The sound (or the silent filler) fixes the
// frame rate exactly; the tick counts only bound it, unless they are equal.
struct Duration {
    bool known = false;
    double seconds = 0;
    bool fromSound = false;
};

Duration MovieDuration(const MovieLayout& m) {
    const double fps = MovieFrameRate(m);
    // The sound's rate wins: 150 frames at 29.97 fps give 5.005 s; ticks give an exact length only
    // when min and max agree and are not 0; otherwise unknown.
    if (fps > 0) return {true, static_cast<double>(m.frameCount) / fps, true};
    if (m.ticksMin && m.ticksMin == m.ticksMax) return {true, Seconds(m.frameCount, m.ticksMin), false};
    return {};
}

// Every reason the movie is not valid: why it cannot be read, then how it
// departs from what the export writes (each of which fails the check too),
// then what only the sound and the header together tell: ticks that would
// show the pictures out of step with the sound.
std::vector<std::string> Errors(const MovieReport& r) {
    std::vector<std::string> errors = r.errors;
    // Warnings count as errors, so any departure fails validation.
    errors.insert(errors.end(), r.warnings.begin(), r.warnings.end());
    if (r.readable)
        if (const std::optional<std::string> ticks = TickContradiction(r.layout)) errors.push_back(*ticks);
    return errors;
}

bool Valid(const MovieReport& r) { return r.readable && Errors(r).empty(); }

const char* RateSource(MovieRate::From from) {
    switch (from) {
        case MovieRate::From::Sound: return "sound";
        case MovieRate::From::SilentFiller: return "silent filler";
        case MovieRate::From::Ticks: return "ticks";
        case MovieRate::From::Nothing: break;
    }
    // Nothing has no source name, hence null.
    return nullptr;
}

// "29.97 per second (30000/1001, from the sound)"; empty when nothing tells.
std::string RateLine(const MovieLayout& m) {
    const MovieRate rate = PlayRate(m);
    std::string from;
    switch (rate.from) {
        case MovieRate::From::Sound: from = "from the sound"; break;
        case MovieRate::From::SilentFiller: from = "from the silent filler: the movie has no sound"; break;
        case MovieRate::From::Ticks: from = "from the tick counts"; break;
        case MovieRate::From::Nothing: return {};
    }
    // Only NTSC-style /1001 rates show their fraction, e.g. "30000/1001, ".
    const std::string fraction = rate.den == 1001 ? std::to_string(rate.num) + "/1001, " : "";
    return RateText(rate.num, rate.den) + " per second (" + fraction + from + ")";
}

void PrintText(const MovieFile& movie) {
    const MovieReport& r = movie.Report();
    const MovieLayout& m = r.layout;
    std::printf("file          %s (%" PRIu64 " bytes)\n", movie.Shown().c_str(), m.fileSize);
    // Version 40 is V4.0; any other value is printed as V3.0.
    std::printf("magic         %s\n", m.version == 40 ? "KEST-V4.0" : "KEST-V3.0");
    std::printf("picture       %u x %u\n", m.width, m.height);
    std::printf("frame ticks   %u-%u of 60 Hz\n", m.ticksMin, m.ticksMax);
    std::printf("audio code    0x%04X: %s\n", m.audioCode, AudioName(m).c_str());
    std::printf("block size    %u\n", m.blockSize);
    std::printf("header size   %u\n", m.headerSize);
    std::printf("comment tag   %s\n", m.commentTag ? "CM" : "(missing)");
    // The CP932 comment is converted lossily and JSON-quoted, so control bytes show as escapes.
    std::printf("comment       %s\n", JsonString(Cp932ToUtf8Lossy(m.comment)).c_str());
    if (r.readable) {
        std::printf("frames        %" PRIu64 " (from the file length)", m.frameCount);
        if (m.trailingBytes) std::printf(", then a partial record of %" PRIu64 " bytes", m.trailingBytes);
        std::printf("\n");
        const Duration d = MovieDuration(m);
        // An exact duration when one source fixes it; otherwise, with both tick counts set, the
        // range they allow.
        if (d.known)
            std::printf("duration      %.3f s (%s)\n", d.seconds,
                        d.fromSound ? (m.audioCode ? "the length of the sound" : "the length of the silent filler")
                                    : "from the tick counts");
        else if (m.ticksMin && m.ticksMax)
            std::printf("duration      %.3f-%.3f s (from the tick counts; no sound tells the frame rate)\n",
                        Seconds(m.frameCount, m.ticksMin), Seconds(m.frameCount, m.ticksMax));
        // When the sound fixed the duration, the ticks' own figure is shown beside it as a
        // cross-check.
        if (d.fromSound && m.ticksMin && m.ticksMax) {
            if (m.ticksMin == m.ticksMax)
                std::printf("by the ticks  %.3f s (%" PRIu64 " frames of %u ticks at 60 Hz)\n", Seconds(m.frameCount, m.ticksMin),
                            m.frameCount, m.ticksMin);
            else
                std::printf("by the ticks  %.3f-%.3f s (%" PRIu64 " frames of %u to %u ticks at 60 Hz)\n",
                            Seconds(m.frameCount, m.ticksMin), Seconds(m.frameCount, m.ticksMax), m.frameCount, m.ticksMin,
                            m.ticksMax);
        }
        const std::string rate = RateLine(m);
        if (!rate.empty()) std::printf("frame rate    %s\n", rate.c_str());
        if (m.frameCount) {
            const MovieFrameHeader& h = m.frameHeader;
            std::printf("on screen     %s, address 0x%06X\n", DescribeScreen(m).c_str(), h.destAddress);
            std::printf("line pitch    %u (%s)\n", h.linePitch,
                        h.linePitch == 2048 ? "a blank line between rows" : h.linePitch == 1024 ? "no gap" : "unusual");
        }
        const uint64_t samples = MovieSoundSamples(m);
        // Only a real, known sound format prints a sound line; the seconds are samples over the
        // sound's rate.
        if (m.audioCode != 0 && m.audioFormatIndex >= 0)
            std::printf("sound         %" PRIu64 " samples, %.3f s at %d Hz %s\n", samples,
                        static_cast<double>(samples) / MovieSoundRate(m), MovieSoundRate(m),
                        MovieSoundChannels(m) == 2 ? "stereo" : "mono");
    }
    for (const auto& e : Errors(r)) std::printf("error         %s\n", e.c_str());
    std::printf("valid         %s\n", Valid(r) ? "yes" : "no");
}

void PrintJson(const MovieFile& movie) {
    const MovieReport& r = movie.Report();
    const MovieLayout& m = r.layout;
    // JSON names the file by Path() and the text output by Shown().
    std::printf("{\n  \"file\": %s,\n  \"fileSize\": %" PRIu64 ",\n", JsonString(movie.Path()).c_str(), m.fileSize);
    std::printf("  \"valid\": %s,\n  \"readable\": %s,\n", Valid(r) ? "true" : "false", r.readable ? "true" : "false");
    // Header fields only mean something when the file looks like a movie.
    if (movie.LooksLikeMovie()) {
        std::printf("  \"magic\": %s,\n", m.version == 40 ? "\"KEST-V4.0\"" : "\"KEST-V3.0\"");
        std::printf("  \"width\": %u,\n  \"height\": %u,\n  \"frameTicksMin\": %u,\n  \"frameTicksMax\": %u,\n", m.width,
                    m.height, m.ticksMin, m.ticksMax);
        std::printf("  \"audioCode\": %u,\n  \"audioFormat\": %s,\n", m.audioCode,
                    m.audioFormatIndex >= 0 ? JsonString(AudioShortName(m.audioFormatIndex)).c_str() : "null");
        std::printf("  \"audioFormatIndex\": %d,\n", m.audioFormatIndex);
        const CodePageResult comment = Cp932ToUtf8(m.comment);
        std::printf("  \"blockSize\": %u,\n  \"headerSize\": %u,\n  \"commentTag\": %s,\n", m.blockSize, m.headerSize,
                    m.commentTag ? "true" : "false");
        // The comment is decoded strictly when it is valid CP932 and lossily otherwise;
        // commentIsCp932 says which, and commentBytes keeps the raw bytes in hex.
        std::printf("  \"comment\": %s,\n  \"commentBytes\": \"%s\",\n  \"commentIsCp932\": %s,\n",
                    JsonString(comment.ok ? comment.text : Cp932ToUtf8Lossy(m.comment)).c_str(), Hex(m.comment).c_str(),
                    comment.ok ? "true" : "false");
    }
    if (r.readable) {
        std::printf("  \"frames\": %" PRIu64 ",\n  \"trailingBytes\": %" PRIu64 ",\n", m.frameCount, m.trailingBytes);
        const Duration d = MovieDuration(m);
        if (d.known) std::printf("  \"duration\": %.3f,\n  \"durationFrom\": \"%s\",\n", d.seconds, d.fromSound ? "sound" : "ticks");
        else std::printf("  \"duration\": null,\n  \"durationFrom\": null,\n");
        // Both bounds are printed even when a tick count is 0, which gives 0.000.
        std::printf("  \"durationMin\": %.3f,\n  \"durationMax\": %.3f,\n", Seconds(m.frameCount, m.ticksMin),
                    Seconds(m.frameCount, m.ticksMax));
        const MovieRate rate = PlayRate(m);
        std::printf("  \"frameRate\": %.6g,\n", rate.PerSecond());
        if (rate.num > 0)
            std::printf("  \"frameRateFraction\": \"%d/%d\",\n  \"frameRateFrom\": \"%s\",\n", rate.num, rate.den,
                        RateSource(rate.from));
        else std::printf("  \"frameRateFraction\": null,\n  \"frameRateFrom\": null,\n");
        std::printf("  \"soundSamples\": %" PRIu64 ",\n", MovieSoundSamples(m));
        if (m.frameCount) {
            const ScreenWindow screen = VisibleScreen(m);
            std::printf("  \"destAddress\": %u,\n  \"screenX\": %u,\n  \"screenY\": %u,\n  \"linePitch\": %u,\n",
                        m.frameHeader.destAddress, m.screenX, m.screenY, m.frameHeader.linePitch);
            std::printf("  \"screenWidth\": %d,\n  \"screenLines\": %d,\n  \"screen\": %s,\n", screen.width,
                        screen.lines, JsonString(DescribeScreen(m)).c_str());
        }
    }
    // Past the first reason, what is said of a file that is not a movie is noise.
    const bool movieLike = movie.LooksLikeMovie();
    // A non-movie with reader errors reports only the first of them.
    const std::vector<std::string> errors = movieLike || r.errors.empty() ? Errors(r) : std::vector<std::string>{r.errors.front()};
    // Warnings are always empty here because Errors has already merged them into errors.
    std::printf("  \"errors\": %s,\n  \"warnings\": []\n}\n", JsonList(errors).c_str());
}

// A file that could not be read at all still gets its JSON, so that a
// script reads one kind of answer whatever happened.
void PrintUnreadableJson(const std::string& path, const std::string& why) {
    std::printf("{\n  \"file\": %s,\n  \"valid\": false,\n  \"readable\": false,\n  \"errors\": %s,\n  "
                "\"warnings\": []\n}\n",
                JsonString(path).c_str(), JsonList({why}).c_str());
}

std::unique_ptr<MovieFile> OpenMovie(const InfoOptions& o) {
    try {
        return std::make_unique<MovieFile>(o.file, MovieFile::Check::Everything);
    } catch (const ToolError& e) {
        // The JSON answer goes out before the rethrow, so the caller still sees the failure.
        if (o.json) PrintUnreadableJson(o.file, e.what());
        throw;
    }
}

void RunInfo(const InfoOptions& o) {
    ApplyLogOptions(o.log);
    const std::unique_ptr<MovieFile> opened = OpenMovie(o);
    const MovieFile& movie = *opened;
    // A file that is not a movie has no fields worth showing: only the reason.
    if (o.json) PrintJson(movie);
    else if (movie.LooksLikeMovie()) PrintText(movie);
    // The report is written out before the failure below is raised.
    std::fflush(stdout);
    const MovieReport& r = movie.Report();
    if (!r.readable) {
        // An unreadable report is taken to carry at least one error.
        const std::string& why = r.errors.front();
        // The reader already says so when the file is no movie at all.
        throw ToolError(movie.Shown() + (why.rfind("not a KEST movie", 0) == 0 ? ": " : " is not a readable KEST movie: ") + why);
    }
    const std::vector<std::string> errors = Errors(r);
    // With three errors the message is the first one followed by " (and 2 more)".
    if (!errors.empty())
        throw ToolError(movie.Shown() + " does not validate: " + errors.front() +
                        (errors.size() > 1 ? " (and " + std::to_string(errors.size() - 1) + " more)" : ""));
}

}  // namespace

void AddInfoCommand(CLI::App& app) {
    // A shared pointer lets the options outlive this function: the parser writes into them and the
    // callback reads them.
    auto options = std::make_shared<InfoOptions>();
    CLI::App* command = app.add_subcommand("info", "show and validate a KEST movie's header and records");
    command->add_option("FILE", options->file, "the KEST movie (- for standard input)")->required();
    command->add_flag("--json", options->json, "print JSON for scripts");
    AddLogOptions(*command, options->log);
    command->callback([options] { RunInfo(*options); });
}

}  // namespace kest::tool
