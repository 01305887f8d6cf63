/*
 * Escapes control characters so that file names and messages stay on one line. Bytes from 0x80 up
 * pass through, so UTF-8 text is kept as it is.
 */
#include "commands/tool_error.h"

#include <cstdio>

namespace kest::tool {
namespace {

bool Control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Quotes and backslashes are escaped only in the quoted form that Shown builds, where they would
// otherwise break the quoting.
std::string Escaped(const std::string& text, bool quotes) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (Control(c)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else if (quotes && (c == '"' || c == '\\')) {
            out += '\\';
            out += ch;
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

std::string Shown(const std::string& name) {
    for (const char c : name)
        if (Control(static_cast<unsigned char>(c))) return "\"" + Escaped(name, true) + "\"";
    return name;
}

std::string OneLine(const std::string& message) { return Escaped(message, false); }

}  // namespace kest::tool
