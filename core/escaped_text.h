// Text from outside the program (a peer's chat or player name, a name read
// from a file) made safe to print or log on one line: control characters
// and the backslash become escapes, so the text can neither start a line of
// its own nor reach a terminal as a command, and an escape in the output
// always stands for a byte that was there.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

// Appends length bytes of text to out, escaped: newline, carriage return,
// tab and backslash as \n, \r, \t and \\; every other byte below 0x20, DEL,
// and the control characters U+0080 to U+009F written in UTF-8 (0xC2 0x80
// to 0xC2 0x9F) as \xHH per byte. Every other byte passes unchanged. With
// keepLines (for whole lines the program wrote itself), newline, tab and
// backslash pass unchanged and a carriage return is \x0d.
inline void AppendEscaped(
    std::string &out, const char *text, std::size_t length, bool keepLines = false)
{
    static const char digits[] = "0123456789abcdef";
    auto hex = [&out](unsigned char c) {
        out += "\\x";
        out += digits[c >> 4];
        out += digits[c & 15];
    };
    for (std::size_t i = 0; i < length; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (keepLines && (c == '\n' || c == '\t' || c == '\\')) {
            out += static_cast<char>(c);
        } else if (keepLines && c == '\r') {
            hex(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            hex(c);
        } else if (c == 0xC2 && i + 1 < length && static_cast<unsigned char>(text[i + 1]) >= 0x80
            && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            hex(c);
            hex(static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(c);
        }
    }
}

// The escaped form of a NUL-terminated text; a null text gives "".
inline std::string Escaped(const char *text)
{
    std::string out;
    if (text) {
        AppendEscaped(out, text, std::strlen(text));
    }
    return out;
}
