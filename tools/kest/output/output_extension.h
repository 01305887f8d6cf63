// Outputs that are what their names say. A KEST movie named .mp4, or WAV
// data named .mp3, is opened by the wrong program and looks broken, so a name
// whose extension belongs to another format is refused unless -y says to
// write it anyway. A name without an extension, or with one no format
// claims, says nothing and is taken.
#pragma once

#include <string>
#include <vector>

#include "output/output_target.h"

namespace kest::tool {

struct OutputKind {
    const char* what;                     // "a KEST movie"
    std::vector<const char*> extensions;  // its own, lower case: ".ktd", ".kts"
    const char* usual;                    // the one a suggested name gets: ".KTD"
    const char* spelled;                  // how they are written: ".KTD or .KTS"
};

extern const OutputKind kMovieOutput;
extern const OutputKind kWavOutput;

// Throws a usage error for `path` (given with `option`) when its extension
// says another format than `kind`, unless `policy` is Always (-y): then it
// returns the warning to show once the output is known to be writable
// (empty when the name is fine). Standard output and devices have no name
// to check.
std::string CheckOutputExtension(const std::string& option, const std::string& path, const OutputKind& kind, Overwrite policy);

}  // namespace kest::tool
