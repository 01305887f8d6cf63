// The frame rate a movie plays at, as its maker knows it. The sound fixes
// it: its samples spread over the frames (a movie without sound carries a
// silent filler that does the same). Sample counts are whole, so the rate
// they give is off by a little (a silent 25 fps movie gives 25.001, an NTSC
// one 59.942): a rate that close to a common one (whole numbers, halves and
// the NTSC rates N x 1000/1001) is that one.
#pragma once

#include <cstdint>
#include <string>

#include "format/movie_reader.h"

namespace kest::tool {

struct MovieRate {
    enum class From { Sound, SilentFiller, Ticks, Nothing };
    int32_t num = 0;  // 0 when nothing tells
    int32_t den = 1;
    double measured = 0;  // frames a second as the source says, before snapping
    From from = From::Nothing;
    double PerSecond() const { return num > 0 ? static_cast<double>(num) / den : 0; }
};

// The rate from the sound, else from tick counts that are all equal; nothing
// when neither tells (unequal counts only bound it).
MovieRate PlayRate(const MovieLayout& layout);

// "25", "12.5", "29.97", "59.94", "23.976": the way rates are written.
std::string RateText(int32_t num, int32_t den);

}  // namespace kest::tool
