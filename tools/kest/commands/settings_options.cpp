/*
 * Maps the settings dialog's choices to command-line options and back, and reads and writes the
 * raw settings record as a file. ApplySettingsOptions builds an OutputSettings in three steps: the
 * defaults, then an optional blob read by ReadSettingsBlob, then each option that was given.
 * SettingsArguments goes the other way and turns a record into the option list that names its
 * fields. The name tables hold the stored values by position, so one index serves parsing,
 * printing and the audio table. Bad values end as usage errors, and unreadable or wrongly sized
 * files end as failures.
 */
#include "commands/settings_options.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "commands/code_page.h"
#include "commands/option_values.h"
#include "commands/tool_error.h"
#include "output/descriptor_io.h"
#include "output/output_target.h"
#include "sound/audio_format.h"

namespace kest::tool {
namespace {

// Entry i names row i of kAudioFormats, as AudioFormatTable and AudioShortName pair them. The
// position is the stored audioFormatIndex, so the order has to stay as it is.
const char* const kAudioNames[kAudioFormatCount] = {
    "adpcm15.6", "adpcm10.4", "adpcm7.8", "adpcm5.2", "adpcm3.9", "pcm48s",   "pcm44.1s", "pcm32s", "pcm24s",
    "pcm22.05s", "pcm16s",    "pcm48m",   "pcm44.1m", "pcm32m",   "pcm24m", "pcm22.05m", "pcm16m",
};

// Position in each table is the value held in the record. ParseChoice's result is stored as
// reduceMode or lineSpacing, and ReduceModeName and LineSpacingName read the same position back.
const char* const kReduceNames[] = {"bit", "dither2x2", "dither4x4", "temporal2x2", "temporal-ed", "planar-ed"};
const char* const kSpacingNames[] = {"auto", "nogap", "gap"};

// Linear, exact and case-sensitive match, so 'PCM48S' is not found; returns -1 when no entry
// equals the text.
template <std::size_t N>
int32_t IndexOf(const char* const (&names)[N], const std::string& text) {
    for (std::size_t i = 0; i < N; ++i)
        if (text == names[i]) return static_cast<int32_t>(i);
    return -1;
}

// Copies a table into the string list that ParseChoice and ListOfChoices take.
template <std::size_t N>
std::vector<std::string> Names(const char* const (&names)[N]) {
    return std::vector<std::string>(std::begin(names), std::end(names));
}

// "'😀' (U+1F600)" for a UTF-8 character; empty when the bytes are not one.
std::string NameCharacter(const std::string& utf8) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    const std::size_t n = utf8.size();
    uint32_t code = 0;
    // The lead byte picks the length class, and every later byte must be a continuation byte
    // (10xxxxxx). Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, shown as U+00E9.
    if (n == 1 && b(0) < 0x80) code = b(0);
    else if (n == 2 && (b(0) & 0xE0) == 0xC0) code = (b(0) & 0x1Fu) << 6 | (b(1) & 0x3Fu);
    else if (n == 3 && (b(0) & 0xF0) == 0xE0) code = (b(0) & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
    else if (n == 4 && (b(0) & 0xF8) == 0xF0)
        code = (b(0) & 0x07u) << 18 | (b(1) & 0x3Fu) << 12 | (b(2) & 0x3Fu) << 6 | (b(3) & 0x3Fu);
    else return {};
    for (std::size_t i = 1; i < n; ++i)
        if ((b(i) & 0xC0) != 0x80) return {};
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
    return "'" + utf8 + "' (" + hex + ")";
}

// The comment as the header stores it. The command line is read as UTF-8,
// whatever the locale says: terminals and scripts send UTF-8 today, and the
// C locale a script often runs under names no encoding at all.
std::string CommentBytes(const std::string& utf8) {
    // Utf8ToCp932 reports the sequence it could not convert and its offset. If NameCharacter can
    // name that sequence, it is valid UTF-8 that CP932 lacks. If it cannot, the input itself is
    // not UTF-8, and the offset is all there is to show.
    const CodePageResult cp932 = Utf8ToCp932(utf8);
    if (!cp932.ok) {
        const std::string named = NameCharacter(cp932.offending);
        if (named.empty())
            throw UsageError("--comment: byte " + std::to_string(cp932.offset) +
                             " is not UTF-8; give the text in UTF-8, as kest reads its command line");
        throw UsageError("--comment: " + named + " cannot be stored in the player's code page (CP932)");
    }
    // One byte of the stored field is kept back from the text, hence the limit kCommentBytes - 1,
    // which the message gives as 983.
    if (cp932.text.size() > kCommentBytes - 1)
        throw UsageError("--comment: " + std::to_string(cp932.text.size()) +
                         " bytes in the player's code page (CP932), at most 983 fit");
    return cp932.text;
}

// Deleter for the unique_ptr in ReadSettingsBlob, so the file is closed on every throw after it is
// opened.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

const char* AudioShortName(int32_t index) {
    // Out-of-range indices show as '?' rather than reading past the table.
    return index >= 0 && index < kAudioFormatCount ? kAudioNames[index] : "?";
}

int32_t ParseAudioFormat(const std::string& text) {
    // One or two digits are taken as a row index, so '07' gives 7, and a number from 17 to 99 is
    // refused without trying the names. Longer digit strings fall through to the name search and
    // are not found there. The size limit also keeps stoi well inside its range.
    if (!text.empty() && text.size() <= 2 && text.find_first_not_of("0123456789") == std::string::npos) {
        const int32_t index = std::stoi(text);
        return index < kAudioFormatCount ? index : -1;
    }
    return IndexOf(kAudioNames, text);
}

const char* ReduceModeName(uint16_t reduceMode) {
    // A stored value past the table prints as 'bit' with a note instead of indexing out of range;
    // LineSpacingName does the same with 'auto'.
    return reduceMode < 6 ? kReduceNames[reduceMode] : "bit (out-of-range value)";
}

const char* LineSpacingName(uint16_t lineSpacing) {
    return lineSpacing < 3 ? kSpacingNames[lineSpacing] : "auto (out-of-range value)";
}

std::string AudioFormatTable() {
    std::string table = "index  name       dialog text              rate  channels  encoding     code\n";
    // Each row becomes one fixed-width line, led by the index and short name that --audio accepts.
    // A format with version 30 is listed as 4-bit ADPCM, any other as 16-bit PCM.
    for (int32_t i = 0; i < kAudioFormatCount; ++i) {
        const AudioFormat& f = kAudioFormats[i];
        char line[160];
        std::snprintf(line, sizeof line, "%5d  %-9s  %-22s  %5d  %-8s  %-11s  0x%04X\n", i, kAudioNames[i], f.label,
                      f.sampleRate, f.stereo ? "stereo" : "mono", f.version == 30 ? "4-bit ADPCM" : "16-bit PCM",
                      f.audioCode);
        table += line;
    }
    return table;
}

OutputSettings ReadSettingsBlob(const std::string& path) {
    // Suffix shared by every message about a file of the wrong kind or size.
    const std::string expected = "; give the 1016-byte file that 'kest settings make' writes";
    struct stat st {};
    // stat comes before fopen, so that a folder, device or pipe gets its own message instead of a
    // read error or a size mismatch.
    if (::stat(path.c_str(), &st) != 0) throw ToolError("cannot read settings file " + path + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw ToolError("settings file " + path + " is a folder" + expected);
    if (!S_ISREG(st.st_mode)) throw ToolError("settings file " + path + " is not a regular file" + expected);
    const std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path.c_str(), "rb"));
    if (!in) throw ToolError("cannot read settings file " + path + ": " + std::strerror(errno));
    // One byte more than a blob tells a longer file from a blob.
    std::vector<char> bytes(static_cast<std::size_t>(kConfigBlobSize) + 1);
    // fread stops at end of file, so size is the file's length capped at kConfigBlobSize + 1.
    // Exactly kConfigBlobSize is accepted, one byte more means the file is longer, and anything
    // fewer is reported with its count.
    const std::size_t size = std::fread(bytes.data(), 1, bytes.size(), in.get());
    if (std::ferror(in.get())) throw ToolError("cannot read settings file " + path + ": " + std::strerror(errno));
    if (size != static_cast<std::size_t>(kConfigBlobSize))
        throw ToolError("settings file " + path + " is " +
                        (size > static_cast<std::size_t>(kConfigBlobSize) ? "longer than 1016 bytes"
                                                                          : std::to_string(size) + " bytes, not 1016") +
                        expected);
    OutputSettings settings;
    // sizeof settings equals kConfigBlobSize, as WriteSettingsBlob asserts, so the whole record
    // comes from the file's bytes as stored.
    std::memcpy(&settings, bytes.data(), sizeof settings);
    return settings;
}

double ParseGamma(const std::string& text) { return ParseNumber("--gamma", text, 0.1, 3.0, "a number from 0.1 to 3.0"); }

void WriteSettingsBlob(const std::string& path, Overwrite policy, const std::vector<std::string>& inputs,
                       const OutputSettings& settings) {
    // The target is built with the overwrite policy and the input paths. Commit is reached only
    // after every byte is written, because a write error throws before it.
    OutputTarget target(path, policy, inputs);
    // The same bytes GetConfigBlob hands the editor: the record as it is held.
    static_assert(sizeof settings == kConfigBlobSize);
    uint8_t blob[kConfigBlobSize];
    std::memcpy(blob, &settings, sizeof blob);
    if (const int error = WriteAll(target.Open(), blob, sizeof blob))
        throw ToolError("writing " + target.Shown() + " failed: " + WriteErrorText(error));
    target.Commit();
}

std::vector<std::string> SettingsArguments(const OutputSettings& s) {
    char gamma[32];
    // Three significant digits: 2.2 prints as '2.2' and 1.2345 as '1.23', so a gamma read back can
    // differ slightly from the stored one.
    std::snprintf(gamma, sizeof gamma, "%.3g", s.gamma);
    std::vector<std::string> args = {"--reduce", ReduceModeName(s.reduceMode), "--gamma", gamma,
                                     "--line-spacing", LineSpacingName(s.lineSpacing)};
    // Both centring flags together become the single --center, which sets both when applied.
    if (s.centerHorizontally && s.centerVertically) args.push_back("--center");
    else if (s.centerHorizontally) args.push_back("--center-h");
    else if (s.centerVertically) args.push_back("--center-v");
    if (s.useIntensityBit) args.push_back("--intensity");
    // An index outside the table prints as row 0's name, so the list holds an --audio value that
    // ParseAudioFormat accepts.
    args.insert(args.end(), {"--audio", AudioShortName(s.audioFormatIndex >= 0 && s.audioFormatIndex < kAudioFormatCount
                                                           ? s.audioFormatIndex : 0)});
    const std::size_t length = CommentLength(s);
    // Only a non-empty comment is listed, converted from the player's code page back to the UTF-8
    // that the command line is read in.
    if (length) args.insert(args.end(), {"--comment", Cp932ToUtf8Lossy(std::string_view(s.comment, length))});
    return args;
}

void AddSettingsOptions(CLI::App& command, SettingsOptions& o) {
    // The optional values stay empty unless given, which is how ApplySettingsOptions tells an
    // option left out from one given.
    command.add_option("--settings", o.settingsFile, "start from a 1016-byte settings blob as the editor stores it");
    command.add_option("--reduce", o.reduce, "colour reduction: " + ListOfChoices(Names(kReduceNames)));
    command.add_option("--gamma", o.gamma, "gamma, 0.1-3.0 (above 1 brightens the mid-tones)")->type_name("G");
    command.add_option("--line-spacing", o.lineSpacing, "line spacing: " + ListOfChoices(Names(kSpacingNames)));
    command.add_flag("--center", o.center, "centre the picture on the player's screen");
    command.add_flag("--center-h", o.centerH, "centre horizontally");
    command.add_flag("--center-v", o.centerV, "centre vertically");
    command.add_flag("--intensity", o.intensity, "use the pixels' intensity bit");
    command.add_option("--audio", o.audio, "sound format: index 0-16 or a name such as adpcm15.6, pcm48s, pcm44.1m");
    command.add_option("--comment", o.comment, "comment for the movie header, stored in the player's code page (CP932): at most 983 bytes there");
}

void ApplySettingsOptions(const SettingsOptions& o, OutputSettings& s) {
    // Order matters: defaults first, then the blob replaces the whole record, then only the
    // options that were given overwrite their fields.
    s = DefaultSettings();
    if (!o.settingsFile.empty()) s = ReadSettingsBlob(o.settingsFile);
    if (o.reduce) s.reduceMode = static_cast<uint16_t>(ParseChoice("--reduce", *o.reduce, Names(kReduceNames)));
    if (o.gamma) s.gamma = ParseGamma(*o.gamma);
    if (o.lineSpacing)
        s.lineSpacing = static_cast<uint16_t>(ParseChoice("--line-spacing", *o.lineSpacing, Names(kSpacingNames)));
    // These flags only ever set the centring and intensity fields and never clear them, so a
    // blob's 1 survives when the flag is left out.
    if (o.center || o.centerH) s.centerHorizontally = 1;
    if (o.center || o.centerV) s.centerVertically = 1;
    if (o.intensity) s.useIntensityBit = 1;
    if (o.audio) {
        const int32_t index = ParseAudioFormat(*o.audio);
        if (index < 0)
            RefuseValue("--audio", *o.audio,
                        "a sound format: an index 0-16 or a name such as adpcm15.6 or pcm48s (kest export --list-audio "
                        "lists them)");
        s.audioFormatIndex = static_cast<int16_t>(index);
    }
    if (o.comment) {
        if (o.comment->find('\0') != std::string::npos) throw UsageError("--comment: contains a zero byte");
        const std::string bytes = CommentBytes(*o.comment);
        // The dialog leaves the bytes behind a shorter text as they were;
        // a fresh comment from the command line clears them.
        std::memset(s.comment, 0, sizeof s.comment);
        std::memcpy(s.comment, bytes.data(), bytes.size());
    }
}

}  // namespace kest::tool
