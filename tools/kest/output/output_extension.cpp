/*
 * Decides whether an output name's extension contradicts what is written. Names of streams and
 * devices are let through; so are names with no extension, with one of the kind's own extensions,
 * or with one that no format claims. Any other name is refused, or with -y only warned about.
 */
#include "output/output_extension.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "commands/tool_error.h"

namespace kest::tool {

const OutputKind kMovieOutput{"a KEST movie", {".ktd", ".kts"}, ".KTD", ".KTD or .KTS"};
const OutputKind kWavOutput{"WAV sound", {".wav"}, ".wav", ".wav"};

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool NamesNoFile(const std::string& path) {
    // "-", "pipe:" and /dev/ or /proc/ paths, and existing files that are neither regular files
    // nor folders, carry no extension worth checking.
    if (path == "-" || path.rfind("pipe:", 0) == 0 || path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0)
        return true;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// Another format's extension: one FFmpeg writes by that name, or a movie's.
bool ClaimedByAnotherFormat(const std::string& extension, const std::string& path) {
    // FFmpeg guesses by file name alone; the movie extensions are checked by hand.
    return extension == ".ktd" || extension == ".kts" || av_guess_format(nullptr, path.c_str(), nullptr) != nullptr;
}

}  // namespace

std::string CheckOutputExtension(const std::string& option, const std::string& path, const OutputKind& kind, Overwrite policy) {
    if (NamesNoFile(path)) return {};
    const std::filesystem::path name(path);
    // Lower-cased, so "OUT.KTD" matches ".ktd"; "out.MP4" written as a movie becomes ".mp4", which
    // FFmpeg claims, so it is refused with "out.KTD" as the suggestion.
    const std::string extension = Lower(name.extension().string());
    if (extension.empty()) return {};
    for (const char* own : kind.extensions)
        if (extension == own) return {};
    if (!ClaimedByAnotherFormat(extension, path)) return {};

    const std::string ext = name.extension().string();
    // Under -y the same finding becomes a warning rather than an error, and the original spelling
    // of the extension is kept.
    if (policy == Overwrite::Always) return path + " holds " + kind.what + ", whatever its extension " + ext + " says";
    std::filesystem::path suggestion = name;
    suggestion.replace_extension(kind.usual);
    throw UsageError(option + " " + path + ": " + ext + " is another format's extension, but this writes " + kind.what +
                     " (" + kind.spelled + "); name it " + suggestion.string() + ", or add -y to write it as named");
}

}  // namespace kest::tool
