/*
 * Splits the content lists into lines and fields and checks each field. ForEachLine counts lines
 * in the Source and hands those that are not comments to a callback, which walks the line with
 * Word or QuotedText; both move a shared index past what they took. The number and name checks
 * report through Source::Error, whose constant false lets a caller return the failure directly and
 * so stop the reading.
 */
#include "tools/gdt/source_lines.h"

#include "core/log.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <type_traits>

namespace {

bool IsBlank(char c)
{
    // The file is opened in binary mode, so a line ending in CR LF keeps its '\r'; counting it as
    // a blank stops it from sticking to the last word.
    return c == ' ' || c == '\t' || c == '\r';
}

void SkipBlanks(const std::string &s, std::size_t &i)
{
    while (i < s.size() && IsBlank(s[i])) {
        i++;
    }
}

bool IsComment(const std::string &s)
{
    // Only a leading '#' counts; later in a line it is ordinary text.
    std::size_t i = 0;
    SkipBlanks(s, i);
    return i >= s.size() || s[i] == '#';
}

// The whole word parsed as T, with from_chars' rules (no sign '+', no spaces).
template <typename T> bool Parse(const std::string &word, T &out, int base = 10)
{
    const char *end = word.data() + word.size();
    std::from_chars_result r;
    if constexpr (std::is_integral_v<T>) {
        r = std::from_chars(word.data(), end, out, base);
    } else {
        r = std::from_chars(word.data(), end, out);
    }
    // The end test refuses a number with a tail, such as "12x"; a value too large for T fails
    // through r.ec.
    return !word.empty() && r.ec == std::errc() && r.ptr == end;
}

} // namespace

bool Source::Error(const std::string &what, const std::string &detail) const
{
    Log::Printf("%s:%d: %s%s%s\n", path.c_str(), line, what.c_str(), detail.empty() ? "" : ": ",
        detail.c_str());
    return false;
}

bool ForEachLine(Source &src, const std::function<bool(const std::string &)> &onLine)
{
    std::ifstream in(src.path, std::ios::binary);
    if (!in) {
        return src.Error("cannot be read");
    }
    std::string s;
    while (std::getline(in, s)) {
        // Counted before the comment test, so that messages give the line's real place in the
        // file.
        src.line++;
        if (!IsComment(s) && !onLine(s)) {
            return false;
        }
    }
    return true;
}

std::string Word(const std::string &s, std::size_t &i)
{
    SkipBlanks(s, i);
    std::size_t start = i;
    // Quotes mean nothing here: "a b" in quotes comes out as two words, so a quoted field must be
    // read with QuotedText.
    while (i < s.size() && !IsBlank(s[i])) {
        i++;
    }
    return s.substr(start, i - start);
}

std::vector<std::string> Words(const std::string &s)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    // Word skips blanks first, so an empty word can only mean the end of the line.
    for (std::string w = Word(s, i); !w.empty(); w = Word(s, i)) {
        out.push_back(w);
    }
    return out;
}

int Indent(const std::string &s)
{
    std::size_t i = 0;
    SkipBlanks(s, i);
    return int(i);
}

bool QuotedText(const Source &src, const std::string &s, std::size_t &i, std::string &out)
{
    SkipBlanks(s, i);
    if (i >= s.size() || s[i] != '"') {
        return src.Error("expected a text in double quotes");
    }
    out.clear();
    for (i++; i < s.size(); i++) {
        char c = s[i];
        if (c == '"') {
            // Leaves i just past the closing quote, ready for the next field.
            i++;
            return true;
        }
        if (c == '\\') {
            // A backslash that ends the line has nothing to escape and is reported as a missing
            // quote.
            if (++i >= s.size()) {
                break;
            }
            switch (s[i]) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                return src.Error("unknown escape", std::string("\\") + s[i]);
            }
            continue;
        }
        out += c;
    }
    return src.Error("the text has no closing quote");
}

bool OnlyBlanksLeft(const Source &src, const std::string &s, std::size_t i)
{
    SkipBlanks(s, i);
    return i >= s.size() || src.Error("unexpected text after the value", s.substr(i));
}

bool Integer(const Source &src, const std::string &word, int low, int high, int &out)
{
    // Both limits are allowed values. After a range error, out already holds the refused number,
    // so use it only on true.
    if (!Parse(word, out) || out < low || out > high) {
        return src.Error(
            "expected a whole number from " + std::to_string(low) + " to " + std::to_string(high),
            word);
    }
    return true;
}

bool Real(const Source &src, const std::string &word, double low, double high, double &out)
{
    // from_chars accepts "inf" and "nan", and a NaN would pass both comparisons, hence the finite
    // test.
    if (!Parse(word, out) || !std::isfinite(out) || out < low || out > high) {
        return src.Error("expected a number in range", word);
    }
    return true;
}

bool Real(const Source &src, const std::string &word, float &out)
{
    if (!Parse(word, out) || !std::isfinite(out)) {
        return src.Error("expected a number", word);
    }
    return true;
}

bool Argb(const Source &src, const std::string &word, std::uint32_t &out)
{
    // The length test is needed because from_chars would also take fewer digits, such as "FF".
    if (word.size() != 8 || !Parse(word, out, 16)) {
        return src.Error("expected a colour of eight hex digits AARRGGBB", word);
    }
    return true;
}

bool ItemName(const Source &src, const std::string &name)
{
    // The length is counted in bytes, so a UTF-8 letter may use up more than one.
    if (name.empty() || name.size() > std::size_t(MaxItemName)) {
        return src.Error("a name has 1 to " + std::to_string(MaxItemName) + " characters", name);
    }
    return true;
}
