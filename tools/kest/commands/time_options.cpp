/*
 * Parses the times and frame rates users type into exact values, or refuses them with usage errors
 * that say what would be taken. ParseSeconds takes off a leading minus, then picks ClockSeconds
 * when the text has a colon and PlainSeconds otherwise. It applies the sign and kMaxSeconds limits
 * to either result. ParseFrameRate tries the named rates, then a fraction N/D or a decimal, which
 * it turns into an integer fraction, maps near-NTSC decimals to N x 1000/1001 and reduces by the
 * greatest common divisor. The digit checks come before from_chars, so it never sees a sign, space
 * or form they do not allow.
 */
#include "commands/time_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numeric>
#include <string_view>
#include <vector>

#include "commands/option_values.h"
#include "commands/tool_error.h"

namespace kest::tool {
namespace {

// Empty text is not all digits, so every caller that needs a number rejects a missing field.
bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits only, already checked; a value too large for a double is infinity.
double DigitsValue(std::string_view digits) {
    // from_chars leaves value unchanged on overflow, so that case is mapped to HUGE_VAL here, and
    // callers refuse it against their limits.
    double value = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return r.ec == std::errc::result_out_of_range ? HUGE_VAL : value;
}

// ".25" as 0.25; empty as 0.
double FractionValue(std::string_view digits) {
    if (digits.empty()) return 0;
    // Prefixing '0.' makes from_chars read the digits as a fraction: '25' becomes 0.25.
    const std::string text = "0." + std::string(digits);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Every separator splits and empty fields are kept. '1::2' gives three parts with the middle one
// empty, and a trailing separator gives an empty last part.
std::vector<std::string_view> Split(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t next = s.find(separator, at);
        parts.push_back(s.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        if (next == std::string_view::npos) return parts;
        at = next + 1;
    }
}

// "[HH:]MM:SS[.m...]", minutes and seconds 0-59 in one or two digits, as
// ffmpeg reads a duration; false when the text is not of that form.
bool ClockSeconds(std::string_view s, double& seconds) {
    const std::vector<std::string_view> fields = Split(s, ':');
    if (fields.size() < 2 || fields.size() > 3) return false;
    std::string_view last = fields.back();
    std::string_view fraction;
    // The fraction may be empty, so '01:30.' is read as 90 seconds.
    if (const std::size_t dot = last.find('.'); dot != std::string_view::npos) {
        fraction = last.substr(dot + 1);
        last = last.substr(0, dot);
        if (!fraction.empty() && !AllDigits(fraction)) return false;
    }
    const std::string_view minutes = fields[fields.size() - 2];
    // Minutes and seconds take one or two digits, up to 59. Hours have no digit limit here, since
    // ParseSeconds caps the total. Example: '1:02:03.25' gives 3600 + 120 + 3 + 0.25 = 3723.25.
    for (const std::string_view sixty : {minutes, last})
        if (!AllDigits(sixty) || sixty.size() > 2 || DigitsValue(sixty) > 59) return false;
    double hours = 0;
    if (fields.size() == 3) {
        if (!AllDigits(fields[0])) return false;
        hours = DigitsValue(fields[0]);
    }
    seconds = hours * 3600 + DigitsValue(minutes) * 60 + DigitsValue(last) + FractionValue(fraction);
    return true;
}

// "S[.m...]" with an optional exponent (the tool took plain numbers before)
// and ffmpeg's unit suffixes s, ms and us.
bool PlainSeconds(std::string_view s, double& seconds) {
    double unit = 1;
    // 'ms' and 'us' are tried before 's' because both end in 's'. Example: '1500ms' gives 1500 x
    // 0.001 = 1.5 seconds.
    if (s.ends_with("ms")) unit = 1e-3, s.remove_suffix(2);
    else if (s.ends_with("us")) unit = 1e-6, s.remove_suffix(2);
    else if (s.ends_with("s")) s.remove_suffix(1);
    std::string_view mantissa = s, exponent;
    // A sign is allowed only just after the exponent letter, and at least one digit must follow
    // it, so '1e' and '1e+' are refused.
    if (const std::size_t e = s.find_first_of("eE"); e != std::string_view::npos) {
        mantissa = s.substr(0, e);
        exponent = s.substr(e + 1);
        if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.remove_prefix(1);
        if (!AllDigits(exponent)) return false;
    }
    const std::size_t dot = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : mantissa.substr(dot + 1);
    // The mantissa needs a digit on at least one side of the dot: '.5' and '5.' pass, '.' does
    // not. No sign is allowed, since ParseSeconds took the minus off already.
    if (whole.empty() && fraction.empty()) return false;
    if ((!whole.empty() && !AllDigits(whole)) || (!fraction.empty() && !AllDigits(fraction))) return false;
    double value = 0;
    // With the form already checked, from_chars reads the whole text, exponent included, and must
    // consume all of it.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    if (r.ptr != s.data() + s.size()) return false;
    seconds = (r.ec == std::errc::result_out_of_range ? HUGE_VAL : value) * unit;
    return true;
}

// Callers pass at most 9, so the product stays at or below 10^9.
uint64_t Power10(std::size_t k) {
    uint64_t p = 1;
    while (k--) p *= 10;
    return p;
}

}  // namespace

double ParseSeconds(const std::string& option, const std::string& text) {
    std::string_view s = text;
    // The minus is taken off here rather than by the parsers, so a negative sign passes only on a
    // value of 0, as in '-0'.
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) s.remove_prefix(1);
    double seconds = 0;
    const bool clock = s.find(':') != std::string_view::npos;
    if (!(clock ? ClockSeconds(s, seconds) : PlainSeconds(s, seconds)))
        RefuseValue(option, text, "a time: give seconds (90 or 1.5), MM:SS or HH:MM:SS.mmm");
    if (negative && seconds > 0) RefuseValue(option, text, "a time of 0 or more seconds");
    // The negated comparison refuses any value that does not compare at or below the limit,
    // infinity from an overflowing number included.
    if (!(seconds <= kMaxSeconds)) RefuseValue(option, text, "a time within 100 hours (360000 s, or 100:00:00)");
    return seconds;
}

FrameRate ParseFrameRate(const std::string& option, const std::string& text) {
    struct Named {
        const char* name;
        int32_t num, den;
    };
    // Names are matched exactly, before any numeric parsing.
    static constexpr Named kNamed[] = {{"ntsc", 30000, 1001}, {"pal", 25, 1}, {"film", 24, 1}, {"ntsc-film", 24000, 1001}};
    for (const Named& n : kNamed)
        if (text == n.name) return {n.num, n.den};

    const auto bad = [&] { RefuseValue(option, text, "a frame rate: give a number (25, 29.97, 12.5) or a fraction N/D (30000/1001)"); };
    const auto notPositive = [&] { RefuseValue(option, text, "a frame rate of more than 0 frames a second"); };
    const auto tooLarge = [&] {
        RefuseValue(option, text, "a frame rate that fits a fraction of 32-bit numbers (at most 2147483647)");
    };
    std::string_view s = text;
    // A leading minus is never accepted. A minus followed by a digit or dot gets the not-positive
    // message, anything else the general one.
    if (!s.empty() && s[0] == '-') {
        s.remove_prefix(1);
        if (!s.empty() && (std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '.')) notPositive();
        bad();
    }

    uint64_t num = 0, den = 1;
    if (const std::size_t slash = s.find('/'); slash != std::string_view::npos) {
        const std::string_view n = s.substr(0, slash), d = s.substr(slash + 1);
        if (!AllDigits(n) || !AllDigits(d)) bad();
        // Ten digits at most keeps each part below 10^10, exact in a double, so the casts and the
        // later int32 check work on exact values.
        if (n.size() > 10 || d.size() > 10) tooLarge();
        num = static_cast<uint64_t>(DigitsValue(n));
        den = static_cast<uint64_t>(DigitsValue(d));
        if (den == 0) bad();
    } else {
        const std::size_t dot = s.find('.');
        const std::string_view whole = s.substr(0, dot);
        const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
        if (whole.empty() && fraction.empty()) bad();
        if ((!whole.empty() && !AllDigits(whole)) || (!fraction.empty() && !AllDigits(fraction))) bad();
        // Nine decimals and ten whole digits keep whole x 10^9 + fraction below 10^19, inside
        // uint64_t. Example: '12.5' gives den 10 and num 125, reduced below to 25/2.
        if (fraction.size() > 9) RefuseValue(option, text, "a frame rate of at most 9 decimals; give it as a fraction N/D");
        if (whole.size() > 10) tooLarge();
        den = Power10(fraction.size());
        num = static_cast<uint64_t>(DigitsValue(whole)) * den + static_cast<uint64_t>(DigitsValue(fraction));
        // 29.97 and its kin are how the NTSC rates N x 1000/1001 are written:
        // a decimal that is such a rate rounded or cut to its own number of
        // places stands for the exact fraction.
        if (fraction.size() >= 2 && num % den != 0) {
            // Example: '29.97' gives den 100 and num 2997. For 30, exact is 3,000,000, and both
            // the truncated 3,000,000/1001 and the rounded value are 2997, so it matches and
            // returns 30000/1001. The check needs two or more decimals and a value that is not
            // whole, so '30.0' stays 30.
            for (const uint64_t nominal : {15, 24, 30, 48, 60, 120, 240}) {
                const uint64_t exact = nominal * 1000 * den;  // times 1001 too
                if (num == exact / 1001 || num == (2 * exact + 1001) / 2002)
                    return {static_cast<int32_t>(nominal * 1000), 1001};
            }
        }
    }
    if (num == 0) notPositive();
    // Reducing before the range check lets large fractions fit: 4000000000/2000000000 becomes 2/1.
    const uint64_t divisor = std::gcd(num, den);
    num /= divisor, den /= divisor;
    if (num > INT32_MAX || den > INT32_MAX) tooLarge();
    return {static_cast<int32_t>(num), static_cast<int32_t>(den)};
}

}  // namespace kest::tool
