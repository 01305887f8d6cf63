/*
 * Parses option values and refuses every bad one through RefuseValue, so a failure of form or of
 * range becomes the same usage error. The number parsers skip one leading '+', then require
 * std::from_chars to consume all the remaining text and the result to lie in the closed range.
 */
#include "commands/option_values.h"

#include <charconv>
#include <cmath>

#include "commands/tool_error.h"

namespace kest::tool {

void RefuseValue(const std::string& option, const std::string& text, const std::string& wanted) {
    throw UsageError(option + ": '" + text + "' is not " + wanted);
}

double ParseNumber(const std::string& option, const std::string& text, double low, double high, const std::string& wanted) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // Only one '+' is skipped: "++1" leaves "+1", which from_chars rejects, while a '-' is left
    // for from_chars to read as the sign.
    if (first != last && *first == '+') ++first;
    double value = 0;
    // from_chars takes no leading space and no "0x"; "nan" and "inf" fail the range.
    const auto [end, error] = std::from_chars(first, last, value);
    // An empty text or a lone "+" fails on first == last; trailing text such as "1.5x" fails on
    // end != last.
    if (first == last || error != std::errc() || end != last || !std::isfinite(value) || value < low || value > high)
        RefuseValue(option, text, wanted);
    return value;
}

int64_t ParseWholeNumber(const std::string& option, const std::string& text, int64_t low, int64_t high,
                         const std::string& wanted) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // A value too large for int64_t makes from_chars report result_out_of_range, and it is refused
    // like any other.
    if (first == last || error != std::errc() || end != last || value < low || value > high)
        RefuseValue(option, text, wanted);
    return value;
}

std::string ListOfChoices(const std::vector<std::string>& choices) {
    std::string list;
    for (std::size_t i = 0; i < choices.size(); ++i)
        list += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
    return list;
}

std::size_t ParseChoice(const std::string& option, const std::string& text, const std::vector<std::string>& choices) {
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (text == choices[i]) return i;
    // No return follows, since RefuseValue is [[noreturn]].
    RefuseValue(option, text, "one of " + ListOfChoices(choices));
}

}  // namespace kest::tool
