// The player shows each picture for the header's tick counts of its 60 Hz
// clock and plays the sound at its own rate; the export takes both from the
// same frame rate. A movie whose ticks and sound tell two different rates
// plays its pictures out of step with its sound.
#pragma once

#include <optional>
#include <string>

#include "format/movie_reader.h"

namespace kest::tool {

// Nothing when the tick counts fit the frame rate the sound (or the silent
// filler) gives, as the export computes them or at least bracketing 60 /
// rate, or when there is no sound to tell the rate; otherwise the sentence
// that says how they disagree.
std::optional<std::string> TickContradiction(const MovieLayout& layout);

}  // namespace kest::tool
