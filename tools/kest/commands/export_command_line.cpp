/*
 * Builds one `kest export` line from an input name, an output name and the chosen input and output
 * settings, quoting each word so that a POSIX shell splits the line back into the same words.
 */
#include "commands/export_command_line.h"

#include <vector>

#include "commands/settings_options.h"

namespace kest::tool {

std::string ShellWord(const std::string& word) {
    // A word made only of these characters needs no quotes. An empty word is quoted, so it stays a
    // word and comes out as ''.
    const bool plain = !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                               "0123456789_./:=+-,%@") == std::string::npos;
    if (plain) return word;
    std::string quoted = "'";
    // Inside single quotes only the quote itself is special, so each ' closes the quotes, adds an
    // escaped quote and reopens them: it's becomes 'it'\''s'.
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ExportCommandLine(const std::string& input, const std::string& output, const InputOptions& taken,
                              const OutputSettings& settings) {
    std::vector<std::string> words = {"kest", "export"};
    // A name that starts with '-' would read as an option.
    if (!input.empty()) words.push_back(input[0] == '-' && input != "-" ? "./" + input : input);
    words.insert(words.end(), {"-o", output});
    for (const std::string& a : InputArguments(taken)) words.push_back(a);
    for (const std::string& a : SettingsArguments(settings)) words.push_back(a);
    std::string line;
    for (const std::string& w : words) line += (line.empty() ? "" : " ") + ShellWord(w);
    return line;
}

}  // namespace kest::tool
