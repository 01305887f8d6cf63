#include "input/image_sequence.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/stat.h>

namespace kest::tool {
namespace {

// The image reader looks this far past 0 for the first picture.
constexpr int kFirstNumbers = 5;

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The name of picture `number`, or nothing when `pattern` holds no number.
bool Numbered(const std::string& pattern, int number, std::string& name) {
    char buffer[4096];
    if (av_get_frame_filename2(buffer, sizeof buffer, pattern.c_str(), number, 0) < 0) return false;
    name = buffer;
    return true;
}

}  // namespace

std::vector<std::string> FilesOfInput(const std::string& input) {
    if (input.find('%') == std::string::npos || Exists(input)) return {input};
    std::string name;
    int first = 0;
    while (first < kFirstNumbers && Numbered(input, first, name) && !Exists(name)) ++first;
    if (first == kFirstNumbers || !Numbered(input, first, name)) return {input};
    std::vector<std::string> files;
    for (int n = first; n < INT32_MAX && Numbered(input, n, name) && Exists(name); ++n) files.push_back(name);
    return files;
}

}  // namespace kest::tool
