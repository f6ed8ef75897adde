// Text from peers and files as it is printed and logged: one line, no
// control character, every escape standing for a byte that was there.
#include "core/escaped_text.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct EscapeCase {
    const char *name;
    std::string text;
    std::string shown;
};

const EscapeCase kEscapeCases[] = {
    { "plain text passes", "Hosty 1.0 (LAN)", "Hosty 1.0 (LAN)" },
    { "a forged event line stays on the line", "hi\n@session-lost", "hi\\n@session-lost" },
    { "carriage return and tab by name", "a\rb\tc", "a\\rb\\tc" },
    // An escape sequence that would clear the screen and set the title.
    { "terminal escapes", "\x1b[2J\x1b]0;x\x07", "\\x1b[2J\\x1b]0;x\\x07" },
    { "every other control byte and DEL in hex", std::string("\x01\x1f\x7f", 3),
        "\\x01\\x1f\\x7f" },
    // A literal backslash-n typed by a peer must not read as a newline.
    { "a backslash is doubled", "C:\\new", "C:\\\\new" },
    // U+009B, the one-character control sequence introducer, in UTF-8.
    { "C1 controls in UTF-8",
        "a\xc2\x9b"
        "31m",
        "a\\xc2\\x9b31m" },
    // Latin-1 and UTF-8 letters are not controls.
    { "letters above ASCII pass", "Z\xc3\xa9phyr \xc2\xa9", "Z\xc3\xa9phyr \xc2\xa9" },
    { "a lead byte at the end passes", "end\xc2", "end\xc2" },
};

TEST(EscapedText, ShowsControlCharactersEscaped)
{
    for (const EscapeCase &c : kEscapeCases) {
        SCOPED_TRACE(c.name);
        std::string out;
        AppendEscaped(out, c.text.data(), c.text.size());
        EXPECT_EQ(out, c.shown);
        if (c.text.find('\0') == std::string::npos) {
            EXPECT_EQ(Escaped(c.text.c_str()), c.shown);
        }
    }
}

TEST(EscapedText, ANullOrEmptyTextIsEmpty)
{
    EXPECT_EQ(Escaped(nullptr), "");
    EXPECT_EQ(Escaped(""), "");
    std::string out = "kept";
    AppendEscaped(out, "\0", 1);
    EXPECT_EQ(out, "kept\\x00");
}

} // namespace
