/*
 * Derives a movie's play rate. The rate the sound implies is snapped to a common rate, or else
 * kept to thousandths. Without sound, tick counts give a rate only when all are equal. Every
 * fraction is reduced by its gcd before it is stored, and RateText prints it with at most three
 * decimals.
 */
#include "movie/movie_rate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "movie/movie_file.h"

namespace kest::tool {
namespace {

struct Rational {
    int64_t num, den;
};

// The common rate nearest `fps` within `tolerance` (relative); {0, 1} for none.
Rational Snap(double fps, double tolerance) {
    Rational best{0, 1};
    double bestError = tolerance;
    auto consider = [&](int64_t num, int64_t den) {
        // This is the relative error of fps against num/den. For example, 29.97 against 30000/1001
        // gives 29.97 × 1001 / 30000 − 1, about 1e-6.
        const double error = std::fabs(fps * static_cast<double>(den) / static_cast<double>(num) - 1);
        if (error < bestError) bestError = error, best = {num, den};
    };
    for (int64_t n = 1; n <= 120; ++n) consider(n, 2);  // halves, and whole numbers among them
    for (const int64_t n : {15, 24, 30, 48, 60}) consider(n * 1000, 1001);
    return best;
}

Rational Reduced(Rational r) {
    const int64_t d = std::gcd(r.num, r.den);
    return {r.num / d, r.den / d};
}

}  // namespace

MovieRate PlayRate(const MovieLayout& layout) {
    MovieRate rate;
    const double fromSound = MovieFrameRate(layout);
    if (fromSound > 0) {
        rate.measured = fromSound;
        rate.from = layout.audioCode == 0 ? MovieRate::From::SilentFiller : MovieRate::From::Sound;
        // A sample or two either way over the whole sound, or 0.03 %.
        const double samples = static_cast<double>(MovieSoundSamples(layout));
        // With few samples the 2.5-sample term wins: 2000 samples allow 1.25e-3. From about 8334
        // samples on, the 3e-4 floor applies.
        Rational r = Snap(fromSound, std::max(3e-4, 2.5 / samples));
        // When no common rate is close enough, the measured rate is kept in thousandths. For
        // example, 17.3456 gives llround(17345.6) = 17346/1000, which reduces to 8673/500.
        if (r.num == 0) r = {std::llround(fromSound * 1000), 1000};
        r = Reduced(r);
        rate.num = static_cast<int32_t>(r.num);
        rate.den = static_cast<int32_t>(r.den);
        return rate;
    }
    // Equal tick counts fix the rate; unequal ones only bound it.
    if (layout.ticksMin > 0 && layout.ticksMin == layout.ticksMax) {
        rate.from = MovieRate::From::Ticks;
        // The counts are ticks of the 60 Hz clock per frame: 2 ticks give 60/2 = 30/1, and 4 give
        // 15/1.
        const Rational r = Reduced({60, layout.ticksMin});
        rate.num = static_cast<int32_t>(r.num);
        rate.den = static_cast<int32_t>(r.den);
        rate.measured = rate.PerSecond();
    }
    return rate;
}

std::string RateText(int32_t num, int32_t den) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(num) / den);
    std::string s = text;
    // This trims trailing zeros and then a bare point: "12.500" becomes "12.5", and "25.000"
    // becomes "25." and then "25".
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
}

}  // namespace kest::tool
