// Key codes and characters per layout, typed through the scripted keyboard,
// the layout tables themselves, and the choice of layout from the system's
// keyboard language.
#include "input/keycodes.h"
#include "scripted_fixture.h"

#include <set>

namespace {

constexpr std::uint16_t US = 0x0409, German = 0x0407, French = 0x040C;
constexpr std::uint8_t LeftShift = 0x2A;

struct KeyCase {
    const char *name;
    std::uint16_t language; // the system layout the devices start with
    std::uint8_t scan;
    bool shift;
    int code;      // internal key code of the key
    int character; // typed character, 0 for none
};

// Every letter key types its letter on US; German swaps Y and Z and moves
// punctuation; French is AZERTY with the digits on Shift. The characters
// are the game's own (plain ASCII where a real key has an accent).
const KeyCase KeyCases[] = {
    { "US_A", US, 0x1E, false, 65, 'a' },
    { "US_ShiftA", US, 0x1E, true, 65, 'A' },
    { "US_Y", US, 0x15, false, 89, 'y' },
    { "US_Z", US, 0x2C, false, 90, 'z' },
    { "US_Q", US, 0x10, false, 81, 'q' },
    { "US_2", US, 0x03, false, 50, '2' },
    { "US_Shift2", US, 0x03, true, 50, '@' },
    { "US_Semicolon", US, 0x27, false, 59, ';' },
    { "US_ShiftApostrophe", US, 0x28, true, 39, '"' },
    { "US_Minus", US, 0x0C, false, 45, '-' },
    { "US_ShiftSlash", US, 0x35, true, 47, '?' },
    { "US_Keypad8", US, 0x48, false, 200, 200 },
    { "US_Up", US, 0xC8, true, 200, 200 },
    { "US_KeypadPlus", US, 0x4E, false, 211, '+' },
    { "US_Enter", US, 0x1C, false, 223, 10 },
    { "US_KeypadEnter", US, 0x9C, false, 223, 10 },
    { "US_F5", US, 0x3F, false, 244, 0 },
    { "US_NumLock", US, 0x45, false, 0, 0 },
    { "German_Y", German, 0x15, false, 89, 'z' },
    { "German_ShiftY", German, 0x15, true, 89, 'Z' },
    { "German_Z", German, 0x2C, false, 90, 'y' },
    { "German_Shift3", German, 0x04, true, 51, 'S' },
    { "German_Shift7", German, 0x08, true, 55, '/' },
    { "German_Semicolon", German, 0x27, false, 59, 'o' },
    { "German_Apostrophe", German, 0x28, false, 39, 'a' },
    { "German_ShiftMinus", German, 0x0C, true, 45, 'B' },
    { "German_ShiftEquals", German, 0x0D, true, 61, '`' },
    { "German_ShiftComma", German, 0x33, true, 44, ';' },
    { "German_A", German, 0x1E, false, 65, 'a' },
    { "French_A", French, 0x1E, false, 65, 'q' },
    { "French_Q", French, 0x10, false, 81, 'a' },
    { "French_W", French, 0x11, false, 87, 'z' },
    { "French_Z", French, 0x2C, false, 90, 'w' },
    { "French_M", French, 0x32, false, 77, ',' },
    { "French_ShiftM", French, 0x32, true, 77, '?' },
    { "French_Semicolon", French, 0x27, false, 59, 'm' },
    { "French_Comma", French, 0x33, false, 44, ';' },
    { "French_1", French, 0x02, false, 49, '&' },
    { "French_Shift1", French, 0x02, true, 49, '1' },
    { "French_2", French, 0x03, false, 50, 'e' },
    { "French_Minus", French, 0x0C, false, 45, ')' },
    { "French_ShiftMinus", French, 0x0C, true, 45, '*' },
    { "French_B", French, 0x30, false, 66, 'b' },
};

class LayoutKeys : public ScriptedInputTest, public ::testing::WithParamInterface<KeyCase> { };

TEST_P(LayoutKeys, TypesCodeAndCharacter)
{
    const KeyCase &c = GetParam();
    backend.keyboardLanguage = c.language;
    ASSERT_TRUE(Start());
    if (c.shift) {
        backend.Key(LeftShift, true);
    }
    backend.Key(c.scan, true);
    Frame();
    EXPECT_EQ(di->keyState[c.code], 1);
    EXPECT_TRUE(di->KeyPressed(c.code));
    if (c.character) {
        ASSERT_EQ(listener.codes.size(), 1u);
        EXPECT_EQ(listener.codes[0], c.character);
    } else {
        EXPECT_TRUE(listener.codes.empty());
    }
    backend.Key(c.scan, false);
    Frame();
    EXPECT_EQ(di->keyState[c.code], 0);
    EXPECT_TRUE(di->KeyReleased(c.code));
}

INSTANTIATE_TEST_SUITE_P(InputKeys, LayoutKeys, ::testing::ValuesIn(KeyCases),
    [](const auto &info) { return std::string(info.param.name); });

TEST(InputKeyTables, LanguageRecordsSitOnTheBaseKeys)
{
    // A language table changes characters only: each of its records names a
    // key of the base table by the same scan code and key code.
    struct Table {
        const char *name;
        int layout;
    };
    const Table tables[] = {
        { "French", KeyLayout::French },
        { "German", KeyLayout::German },
        { "Greek", KeyLayout::Greek },
        { "Russian", KeyLayout::Russian },
    };
    for (const Table &t : tables) {
        SCOPED_TRACE(t.name);
        std::set<int> codes;
        EXPECT_FALSE(LayoutRows(t.layout).empty());
        for (const KeyLayoutRecord &r : LayoutRows(t.layout)) {
            bool found = false;
            for (const KeyLayoutRecord &b : BaseLayoutRows()) {
                found |= b.scanCode == r.scanCode && b.keyCode == r.keyCode;
            }
            EXPECT_TRUE(found) << "key " << r.keyCode;
            EXPECT_TRUE(codes.insert(r.keyCode).second) << "key " << r.keyCode << " twice";
        }
    }
    // The other codes type as the base layout.
    EXPECT_TRUE(LayoutRows(KeyLayout::English).empty());
    EXPECT_TRUE(LayoutRows(KeyLayout::Spanish).empty());
    std::set<int> scans, baseCodes;
    for (const KeyLayoutRecord &b : BaseLayoutRows()) {
        EXPECT_TRUE(scans.insert(b.scanCode).second);
        EXPECT_TRUE(baseCodes.insert(b.keyCode).second);
    }
    for (const SpecialKey &k : SpecialKeyRows()) {
        EXPECT_NE(k.keyCode, 0) << "an empty special row";
        EXPECT_TRUE(scans.insert(k.scanCode).second) << "scan " << k.scanCode << " twice";
    }
}

class InputLayout : public ScriptedInputTest { };

TEST_F(InputLayout, EdgeCasesOfTheTables)
{
    ASSERT_TRUE(Start());
    di->SetKeyboardLayout(KeyLayout::German);
    // The key at US Y (scan 0x15) keeps code 89 and types z; US Z types y.
    EXPECT_EQ(Input::KeyCodeTable[0x15], 89);
    EXPECT_EQ(Input::KeyCharTable[0x15], 'z');
    EXPECT_EQ(Input::KeyShiftCharTable[0x15], 'Z');
    EXPECT_EQ(Input::KeyCodeTable[0x2C], 90);
    EXPECT_EQ(Input::KeyCharTable[0x2C], 'y');
    // A binding on code 89 is shown with the layout's character.
    EXPECT_EQ(Input::CharForKeyCode(89), 'z');
    EXPECT_EQ(Input::CharForKeyCode(89 + 256), 'z'); // low 8 bits compared

    // The tables are rebuilt from zero: back on US the key types y again.
    di->SetKeyboardLayout(KeyLayout::English);
    EXPECT_EQ(Input::KeyCharTable[0x15], 'y');

    // Greek: Q and W type nothing but keep their codes.
    di->SetKeyboardLayout(KeyLayout::Greek);
    for (std::uint8_t scan : { 0x10, 0x11 }) {
        EXPECT_NE(Input::KeyCodeTable[scan], 0);
        EXPECT_EQ(Input::KeyCharTable[scan], 0);
        EXPECT_EQ(Input::KeyShiftCharTable[scan], 0);
    }
    // Bulgarian has no table of its own: the base layout.
    di->SetKeyboardLayout(KeyLayout::Bulgarian);
    EXPECT_EQ(Input::KeyCharTable[0x10], 'q');
    // No scan code carries code 252.
    EXPECT_EQ(Input::CharForKeyCode(252), 0);
}

TEST_F(InputLayout, CapsLockLeavesCharactersAlone)
{
    ASSERT_TRUE(Start());
    backend.Key(0x3A, true); // Caps Lock
    backend.Key(0x1E, true);
    Frame();
    ASSERT_EQ(listener.codes.size(), 1u);
    EXPECT_EQ(listener.codes[0], 'a');
}

struct LanguageCase {
    const char *name;
    std::uint16_t language;
    int layout;
};
const LanguageCase LanguageCases[] = {
    { "EnglishUS", 0x0409, KeyLayout::English },
    { "German", 0x0407, KeyLayout::German },
    { "SwissGerman", 0x0807, KeyLayout::German },
    { "Czech", 0x0405, KeyLayout::German },
    { "Polish", 0x0415, KeyLayout::German },
    { "Greek", 0x0408, KeyLayout::Greek },
    { "Bulgarian", 0x0402, KeyLayout::Bulgarian },
    { "French", 0x040C, KeyLayout::French },
    { "Belgian", 0x080C, KeyLayout::French },
    { "FrenchCanada", 0x0C0C, KeyLayout::English },
    { "Croatian", 0x041A, KeyLayout::German },
    { "SerbianLatin", 0x081A, KeyLayout::German },
    { "SerbianCyrillic", 0x0C1A, KeyLayout::Russian },
    { "Russian", 0x0419, KeyLayout::Russian },
    { "Georgian", 0x0437, KeyLayout::Russian },
    { "AzeriLatin", 0x042C, KeyLayout::English },
    { "AzeriCyrillic", 0x082C, KeyLayout::Russian },
    { "UzbekCyrillic", 0x0843, KeyLayout::Russian },
    { "Spanish", 0x040A, KeyLayout::English },
};

class LanguageLayout : public ScriptedInputTest,
                       public ::testing::WithParamInterface<LanguageCase> { };

TEST_P(LanguageLayout, ChosenWhenTheDevicesStart)
{
    const LanguageCase &c = GetParam();
    EXPECT_EQ(KeyboardLayoutForLanguage(c.language), c.layout);
    // And the tables the devices start with are that layout's.
    backend.keyboardLanguage = c.language;
    ASSERT_TRUE(Start());
    std::uint8_t chars[256];
    std::memcpy(chars, Input::KeyCharTable, sizeof chars);
    BuildKeyTables(c.layout);
    EXPECT_EQ(std::memcmp(chars, Input::KeyCharTable, sizeof chars), 0);
}

INSTANTIATE_TEST_SUITE_P(InputLanguages, LanguageLayout, ::testing::ValuesIn(LanguageCases),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
