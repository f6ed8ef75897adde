// The fonts' 8-bit texts as UTF-8 for the clipboard, per code page. The
// expected bytes are Python's: bytes([b]).decode("cp125x").encode("utf-8").
#include "session/code_page.h"
#include "world/assets/asset_registry.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Sends a table of short texts through CodePageToUtf8, each with its font set and the UTF-8 bytes
// wanted, covering plain text, letters of three code pages, undefined bytes and a set number
// without a code page of its own.
TEST(CodePage, EachFontSetByItsWindowsCodePage)
{
    struct Case {
        const char *name;
        std::string text;
        int set;
        std::string want;
    };
    const Case cases[] = {
        { "plain text and line ends", "Ann\t120\r\n", FontSetLatin, "Ann\t120\r\n" },
        { "1252 e diaeresis", "Zo\xEB", FontSetLatin, "Zo\xC3\xAB" },
        { "1252 euro sign", "\x80", FontSetLatin, "\xE2\x82\xAC" },
        { "1252 hole", "\x81", FontSetLatin, "\xEF\xBF\xBD" },
        { "1251 capital A", "\xC0", FontSetCyrillic, "\xD0\x90" },
        { "1251 small ya", "\xFF", FontSetCyrillic, "\xD1\x8F" },
        { "1251 numero sign", "\xB9", FontSetCyrillic, "\xE2\x84\x96" },
        { "1253 small alpha", "\xE1", FontSetGreek, "\xCE\xB1" },
        { "1253 hole", "\xFF", FontSetGreek, "\xEF\xBF\xBD" },
        { "an unknown set is Latin", "\xEB", 7, "\xC3\xAB" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodePageToUtf8(c.text.c_str(), c.set), c.want);
    }
    // A null text gives an empty string. It stands outside the table because the cases hold a
    // std::string, which can't be null.
    EXPECT_EQ(CodePageToUtf8(nullptr, FontSetLatin), "");
}

} // namespace
