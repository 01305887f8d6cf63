/*
 * Reshapes the argument list before CLI11 parses it, so that usage mistakes are reported in kest's
 * own words. ExpandHelpCommand turns a leading help word into --help. CheckCommandNames walks the
 * subcommand tree along the leading words and throws a UsageError when a word names no command,
 * offering the nearest one by EditDistance. PrepareArguments walks the same tree, lets Respell
 * rewrite ffmpeg spellings, checks each option against the chosen command and counts the
 * positional arguments. It expects CheckCommandNames to have run first, and its args are what
 * CLI11 is given.
 */
#include "commands/command_line.h"

#include <algorithm>
#include <cctype>

#include "commands/ffmpeg_spellings.h"
#include "commands/tool_error.h"

namespace kest::tool {

// Only a first word of help is rewritten; an empty list, or help anywhere else, comes back
// unchanged. The word is dropped and --help is appended at the end, so options given after the
// command name stay ahead of it.
std::vector<std::string> ExpandHelpCommand(std::vector<std::string> args) {
    if (args.empty() || args[0] != "help") return args;
    args.erase(args.begin());
    args.push_back("--help");
    return args;
}

namespace {

// "export, info, extract, settings": the commands a user can give here.
std::string CommandNames(CLI::App& level) {
    // Names are joined with ", " in the order get_subcommands returns them, and help is left out.
    std::string names;
    for (const CLI::App* s : level.get_subcommands([](const CLI::App*) { return true; }))
        if (s->get_name() != "help") names += (names.empty() ? "" : ", ") + s->get_name();
    return names;
}

}  // namespace

// Descends one leading word at a time into the matching subcommand, extending path (for example
// "kest settings") for the messages.
void CheckCommandNames(CLI::App& app, const std::vector<std::string>& args) {
    CLI::App* level = &app;
    std::string path = "kest";
    for (const std::string& arg : args) {
        // An empty word also ends the walk; nothing after the first option is looked at here.
        if (arg.empty() || arg[0] == '-') return;  // options: CLI11 judges them
        std::vector<CLI::App*> subcommands = level->get_subcommands([](const CLI::App*) { return true; });
        // A command without subcommands takes no further command names, so the remaining words are
        // its own arguments.
        if (subcommands.empty()) return;
        const auto named = std::find_if(subcommands.begin(), subcommands.end(),
                                        [&](const CLI::App* s) { return s->get_name() == arg; });
        if (named != subcommands.end()) {
            level = *named;
            path += " " + arg;
            continue;
        }
        // A level that does not demand a subcommand may take this word as its own argument, so an
        // unmatched word is not an error there.
        if (level->get_require_subcommand_min() == 0) return;  // a positional argument
        std::string nearest;
        std::size_t best = 3;  // more edits than this is no longer a typing slip
        for (const CLI::App* s : subcommands) {
            if (s->get_name() == "help") continue;
            // The strict < keeps the first name found at the lowest distance. With best starting
            // at 3, only names within two edits are offered: "exprot" is one swap from "export",
            // distance 1.
            const std::size_t d = EditDistance(arg, s->get_name());
            if (d < best) best = d, nearest = s->get_name();
        }
        // At the top level the message says "command"; deeper down it names the parent, as in
        // "unknown 'kest settings' command 'x'".
        const std::string what = level == &app ? "command" : "'" + path + "' command";
        throw UsageError("unknown " + what + " '" + arg + "'; " +
                         (nearest.empty() ? "the commands are " + CommandNames(*level)
                                          : "did you mean '" + nearest + "'?"));
    }
    // Reached only when the words ran out while the current level still requires a subcommand,
    // including when no words were given at all.
    if (level->get_require_subcommand_min() > 0)
        throw UsageError("'" + path + "' needs a command: " + CommandNames(*level) + " (" + path +
                         " --help tells more)");
}

namespace {

// "-x", "--name" and "--name=value" are options; "-" (standard input or
// output) and negative numbers are not.
bool LooksLikeOption(const std::string& arg) {
    // A digit or a dot after the dash marks a number such as -2 or -.5. A lone "-" fails the size
    // check.
    return arg.size() > 1 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1])) && arg[1] != '.';
}

// A flag expects no items; anything that expects at least one takes a value.
bool TakesValue(const CLI::Option& option) { return option.get_items_expected_max() > 0; }

// The names a user may type for `command`'s options, long ones first, and
// the ffmpeg spellings it takes; options hidden from the help (the tests'
// hooks) are taken but never suggested.
std::vector<std::string> KnownNames(const CLI::App& command, const std::string& path) {
    // Options with an empty group are the hidden ones. Short names follow the long ones, then the
    // ffmpeg spellings, so on a tie in distance a long name wins in RefuseUnknownOption.
    std::vector<std::string> longNames, shortNames;
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_group().empty()) continue;
        for (const std::string& name : option->get_lnames()) longNames.push_back("--" + name);
        for (const std::string& name : option->get_snames()) shortNames.push_back("-" + name);
    }
    longNames.insert(longNames.end(), shortNames.begin(), shortNames.end());
    for (const std::string& spelled : FfmpegSpellings(path)) longNames.push_back(spelled);
    return longNames;
}

[[noreturn]] void RefuseUnknownOption(const CLI::App& command, const std::string& path, const std::string& arg) {
    // Only the part before any '=' is compared, so "--outptu=x" is matched as "--outptu".
    const std::string typed = arg.substr(0, arg.find('='));
    // Counts the characters after the leading dashes: "--gamma" gives 5.
    const auto letters = [](const std::string& name) { return name.size() - name.find_first_not_of('-'); };
    std::string nearest;
    // A slip of a key or two in a long name; one in a short one.
    std::size_t best = letters(typed) >= 6 ? 3 : 2;
    // For example, "--gama" has 4 letters, so only one edit is allowed; "--outptu" has 6, so up to
    // two are allowed.
    for (const std::string& name : KnownNames(command, path)) {
        const std::size_t d = EditDistance(typed, name);
        if (d < best) best = d, nearest = name;
    }
    throw UsageError("unknown option '" + typed + "' for '" + path + "'" +
                     (nearest.empty() ? "" : "; did you mean '" + nearest + "'?") + " (" + path +
                     " --help lists its options)");
}

// The description's first clause says what the value is.
std::string WhatItIs(const CLI::Option& option) {
    const std::string& what = option.get_description();
    // Cuts at whichever comes first, " (" or ';': "gamma, 0.1-3.0 (above 1 ...)" gives "gamma,
    // 0.1-3.0". With neither present, both finds are npos and the whole description is kept.
    return what.substr(0, std::min(what.find(" ("), what.find(';')));
}

[[noreturn]] void RefuseMissingValue(const CLI::Option& option, const std::string& typed) {
    throw UsageError(typed + " needs a value: " + WhatItIs(option));
}

// The names of `command`'s positional arguments ("INPUT", "FILE").
std::vector<const CLI::Option*> Positionals(const CLI::App& command) {
    std::vector<const CLI::Option*> positionals;
    for (const CLI::Option* option : command.get_options())
        if (option->get_positional() && !option->nonpositional()) positionals.push_back(option);
    return positionals;
}

}  // namespace

PreparedArguments PrepareArguments(CLI::App& app, const std::vector<std::string>& args) {
    // The command the arguments name, as CheckCommandNames found them.
    CLI::App* command = &app;
    std::string path = "kest";
    std::size_t at = 0;
    // Leading words that name subcommands are consumed and copied unchanged into prepared.args.
    // The first option or unmatched word stops the descent.
    for (; at < args.size() && !LooksLikeOption(args[at]); ++at) {
        CLI::App* next = nullptr;
        for (CLI::App* s : command->get_subcommands([](const CLI::App*) { return true; }))
            if (s->get_name() == args[at]) next = s;
        if (!next) break;
        command = next;
        path += " " + args[at];
    }
    PreparedArguments prepared{std::vector<std::string>(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(at)), path};
    std::vector<std::string>& out = prepared.args;
    // A mutable copy of the remaining words, because Respell's replacements are spliced into it in
    // place.
    std::vector<std::string> work(args.begin() + static_cast<std::ptrdiff_t>(at), args.end());

    std::vector<std::string> positionals;
    bool optionsEnded = false, help = false;
    for (std::size_t i = 0; i < work.size();) {
        const std::string arg = work[i];
        // After "--", every word counts as positional, dashed or not.
        if (optionsEnded || !LooksLikeOption(arg)) {
            positionals.push_back(arg);
            out.push_back(arg);
            ++i;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            out.push_back(arg);
            ++i;
            continue;
        }
        // Respell reports how many words, starting at i, it consumed. Those words are erased.
        // Rewritten kest options are reinserted at i, and the loop continues without advancing, so
        // the next round validates them.
        if (const std::optional<Respelled> respelled = Respell(*command, path, work, i)) {
            const auto from = work.begin() + static_cast<std::ptrdiff_t>(i);
            work.erase(from, from + static_cast<std::ptrdiff_t>(respelled->taken));
            if (respelled->positional) {
                positionals.insert(positionals.end(), respelled->args.begin(), respelled->args.end());
                out.insert(out.end(), respelled->args.begin(), respelled->args.end());
            } else {
                // kest's own options, checked below like any other.
                work.insert(work.begin() + static_cast<std::ptrdiff_t>(i), respelled->args.begin(), respelled->args.end());
            }
            continue;
        }
        out.push_back(arg);
        ++i;
        // Help is noted so that the positional counts below are skipped. -h still goes through the
        // short-option lookup.
        if (arg == "-h" || arg == "--help") help = true;
        if (arg.rfind("--", 0) == 0) {
            const std::size_t equals = arg.find('=');
            const CLI::Option* option = command->get_option_no_throw(arg.substr(0, equals));
            if (!option) RefuseUnknownOption(*command, path, arg);
            // A value after '=' is already in this word. Otherwise the next word is taken as the
            // value, whatever it looks like, even if it starts with a dash.
            if (TakesValue(*option) && equals == std::string::npos) {
                if (i == work.size()) RefuseMissingValue(*option, arg);
                out.push_back(work[i++]);
            }
            continue;
        }
        // One or more short options: flags, the last of which may take a
        // value, attached or the next argument (-yq, -oout.KTD, -o out.KTD).
        for (std::size_t k = 1; k < arg.size(); ++k) {
            // Each letter is looked up as its own short option. In -oout.KTD, -o takes the rest of
            // the word, "out.KTD". In -yo out.KTD, o is the last letter, so the next word is
            // taken.
            const CLI::Option* option = command->get_option_no_throw(std::string("-") + arg[k]);
            if (!option) RefuseUnknownOption(*command, path, arg);
            if (!TakesValue(*option)) continue;
            if (k + 1 == arg.size()) {
                if (i == work.size()) RefuseMissingValue(*option, std::string("-") + arg[k]);
                out.push_back(work[i++]);
            }
            break;
        }
    }
    // When help was asked for, or the level still has subcommands, the positional counts are left
    // to CLI11.
    if (help || !command->get_subcommands([](const CLI::App*) { return true; }).empty()) return prepared;

    const std::vector<const CLI::Option*> wanted = Positionals(*command);
    // Only the first extra word is named: with one INPUT wanted and "a b" given, 'b' is reported.
    if (positionals.size() > wanted.size()) {
        const std::string& extra = positionals[wanted.size()];
        std::string takes;
        for (const CLI::Option* option : wanted) takes += (takes.empty() ? "" : " and ") + option->get_name();
        throw UsageError("unexpected argument '" + extra + "': '" + path + "' takes " +
                         (takes.empty() ? "no file name" : "one " + takes) + " (" + path + " --help tells more)");
    }
    // Checks start at the first positional not given, and only a required one is refused.
    for (std::size_t k = positionals.size(); k < wanted.size(); ++k)
        if (wanted[k]->get_required())
            throw UsageError("'" + path + "' needs " + wanted[k]->get_name() + ", " + WhatItIs(*wanted[k]) +
                             " (" + path + " --help tells more)");
    return prepared;
}

// d[i][j] is the distance between the first i letters of a and the first j letters of b. The first
// row and column count pure insertions or deletions.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    // Optimal string alignment distance.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // A swap of two neighbouring letters costs one edit, so "exprot" against "export"
            // gives 1 rather than 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace kest::tool
