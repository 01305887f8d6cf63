// The values options take, refused in one voice: "--gamma: 'abc' is not a
// number from 0.1 to 3.0". Whatever the option and whatever is wrong with
// the value (its form or its range), the sentence names both and says what
// would be taken, so a user reads one kind of message everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kest::tool {

// Throws the usage error "OPTION: 'TEXT' is not WANTED".
[[noreturn]] void RefuseValue(const std::string& option, const std::string& text, const std::string& wanted);

// A decimal number within [low, high]; `wanted` describes it ("a number
// from 0.1 to 3.0").
double ParseNumber(const std::string& option, const std::string& text, double low, double high, const std::string& wanted);

// A whole number within [low, high], in decimal digits with an optional sign.
int64_t ParseWholeNumber(const std::string& option, const std::string& text, int64_t low, int64_t high,
                         const std::string& wanted);

// The position of `text` among `choices`; refused as "one of a, b or c".
std::size_t ParseChoice(const std::string& option, const std::string& text, const std::vector<std::string>& choices);

// "a, b or c".
std::string ListOfChoices(const std::vector<std::string>& choices);

}  // namespace kest::tool
