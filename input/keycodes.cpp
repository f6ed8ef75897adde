// The layout tables and the building of the key tables from them. The
// language tables type the glyph codes of the game's own fonts (the Greek
// and Cyrillic fonts put their letters on ASCII codes), and plain ASCII
// where a real key carries an accent.
#include "input/keycodes.h"

#include "input/input.h"

namespace {

// Scan codes of the letter keys, A to Z.
// clang-format off
constexpr std::int32_t LetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                         0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                         0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
// clang-format on

constexpr KeyLayoutRecord Letter(char key, std::int32_t unshifted, std::int32_t shifted)
{
    // The index is only valid for an upper-case A to Z, since nothing here checks the range. The
    // key code stays the US letter whatever the key types: Letter('A', 'q', 'Q') takes
    // LetterScan[0], so scan code 0x1E keeps code 65 and types q or Q.
    return { LetterScan[key - 'A'], key, unshifted, shifted };
}

// The short form for a key that types its own letter, as all letters of the base layout do.
constexpr KeyLayoutRecord Letter(char key)
{
    // Moves the letter from the upper-case to the lower-case ASCII range: for 'Q' that is 81 - 65
    // + 97 = 113, which is 'q'.
    return Letter(key, key - 'A' + 'a', key);
}

// clang-format off
const KeyLayoutRecord KeyLayoutBase[47] = {
    {0x02, '1', '1', '!'}, {0x03, '2', '2', '@'}, {0x04, '3', '3', '#'}, {0x05, '4', '4', '$'},
    {0x06, '5', '5', '%'}, {0x07, '6', '6', '^'}, {0x08, '7', '7', '&'}, {0x09, '8', '8', '*'},
    {0x0A, '9', '9', '('}, {0x0B, '0', '0', ')'}, {0x0C, '-', '-', '_'}, {0x0D, '=', '=', '+'},
    Letter('Q'), Letter('W'), Letter('E'), Letter('R'), Letter('T'), Letter('Y'), Letter('U'),
    Letter('I'), Letter('O'), Letter('P'),
    {0x1A, '[', '[', '{'}, {0x1B, ']', ']', '}'},
    Letter('A'), Letter('S'), Letter('D'), Letter('F'), Letter('G'), Letter('H'), Letter('J'),
    Letter('K'), Letter('L'),
    {0x27, ';', ';', ':'}, {0x28, '\'', '\'', '"'}, {0x29, '`', '`', '~'}, {0x2B, '\\', '\\', '|'},
    Letter('Z'), Letter('X'), Letter('C'), Letter('V'), Letter('B'), Letter('N'), Letter('M'),
    {0x33, ',', ',', '<'}, {0x34, '.', '.', '>'}, {0x35, '/', '/', '?'},
};
// clang-format on

// clang-format off
const KeyLayoutRecord KeyLayoutFrench[18] = {
    Letter('A', 'q', 'Q'), Letter('M', ',', '?'), Letter('Q', 'a', 'A'),
    Letter('W', 'z', 'Z'), Letter('Z', 'w', 'W'), {0x27, ';', 'm', 'M'},
    {0x33, ',', ';', '.'}, {0x02, '1', '&', '1'}, {0x03, '2', 'e', '2'},
    {0x04, '3', '"', '3'}, {0x05, '4', '\'', '4'}, {0x06, '5', '(', '5'},
    {0x07, '6', '-', '6'}, {0x08, '7', 'e', '7'}, {0x09, '8', '_', '8'},
    {0x0A, '9', 'c', '9'}, {0x0B, '0', 'a', '0'}, {0x0C, '-', ')', '*'},
};
// clang-format on

// clang-format off
const KeyLayoutRecord KeyLayoutGerman[18] = {
    Letter('Y', 'z', 'Z'), Letter('Z', 'y', 'Y'), {0x33, ',', ',', ';'},
    {0x34, '.', '.', ':'}, {0x27, ';', 'o', 'O'}, {0x28, '\'', 'a', 'A'},
    {0x02, '1', '1', '!'}, {0x03, '2', '2', '"'}, {0x04, '3', '3', 'S'},
    {0x05, '4', '4', '$'}, {0x06, '5', '5', '%'}, {0x07, '6', '6', '&'},
    {0x08, '7', '7', '/'}, {0x09, '8', '8', '('}, {0x0A, '9', '9', ')'},
    {0x0B, '0', '0', '='}, {0x0C, '-', '-', 'B'}, {0x0D, '=', '=', '`'},
};
// clang-format on

// clang-format off
const KeyLayoutRecord KeyLayoutGreek[26] = {
    Letter('A', 'a', 'A'), Letter('B', 'b', 'B'), Letter('C', 'x', 'X'), Letter('D', 'd', 'D'),
    Letter('E', 'e', 'E'), Letter('F', 'v', 'V'), Letter('G', 'c', 'C'), Letter('H', 'g', 'G'),
    Letter('I', 'i', 'I'), Letter('J', 'n', 'N'), Letter('K', 'j', 'J'), Letter('L', 'k', 'K'),
    Letter('M', 'l', 'L'), Letter('N', 'm', 'M'), Letter('O', 'o', 'O'), Letter('P', 'p', 'P'),
    Letter('Q', 0, 0),     Letter('R', 'q', 'Q'), Letter('S', 's', 'S'), Letter('T', 't', 'T'),
    Letter('U', 'h', 'H'), Letter('V', 'y', 'Y'), Letter('W', 0, 0),     Letter('X', 'w', 'W'),
    Letter('Y', 'u', 'U'), Letter('Z', 'f', 'F'),
};
// clang-format on

// clang-format off
const KeyLayoutRecord KeyLayoutRussian[41] = {
    Letter('A', 'u', 'U'),  Letter('B', 'i', 'I'), Letter('C', 'r', 'R'), Letter('D', 'c', 'C'),
    Letter('E', 't', 'T'),  Letter('F', 'a', 'A'), Letter('G', 'p', 'P'), Letter('H', 'q', 'Q'),
    Letter('I', 'y', 'Y'),  Letter('J', 'o', 'O'), Letter('K', 'l', 'L'), Letter('L', 'e', 'E'),
    Letter('M', '}', ']'),  Letter('N', 's', 'S'), Letter('O', 'z', 'Z'), Letter('P', 'h', 'H'),
    Letter('Q', 'j', 'J'),  Letter('R', 'k', 'K'), Letter('S', '|', '\\'), Letter('T', 'f', 'F'),
    Letter('U', 'd', 'D'),  Letter('V', 'm', 'M'), Letter('W', 'w', 'W'), Letter('X', 'x', 'X'),
    Letter('Y', 'n', 'N'),  Letter('Z', '`', '`'),
    {0x1A, '[', 'v', 'V'},  {0x1B, ']', '{', '['}, {0x27, ';', 'g', 'G'}, {0x28, '\'', '~', '^'},
    {0x33, ',', 'b', 'B'},  {0x34, '.', '_', '_'}, {0x35, '/', '.', ','},
    {0x02, '1', '1', '!'},  {0x03, '2', '2', '"'}, {0x04, '3', '3', '#'}, {0x05, '4', '4', ';'},
    {0x06, '5', '5', '%'},  {0x07, '6', '6', ':'}, {0x08, '7', '7', '?'}, {0x0C, '-', '-', '-'},
};
// clang-format on

// clang-format off
const SpecialKey SpecialKeys[52] = {
    {0xC8, KeyCode::Up, 200},         {0x48, KeyCode::Up, 200},
    {0xD0, KeyCode::Down, 201},       {0x50, KeyCode::Down, 201},
    {0xCB, KeyCode::Left, 202},       {0x4B, KeyCode::Left, 202},
    {0xCD, KeyCode::Right, 203},      {0x4D, KeyCode::Right, 203},
    {0x4C, KeyCode::Centre, 204},
    {0xC7, KeyCode::Home, 205},       {0x47, KeyCode::Home, 205},
    {0xCF, KeyCode::End, 206},        {0x4F, KeyCode::End, 206},
    {0xC9, KeyCode::PageUp, 207},     {0x49, KeyCode::PageUp, 207},
    {0xD1, KeyCode::PageDown, 208},   {0x51, KeyCode::PageDown, 208},
    {0xD2, KeyCode::Insert, 209},     {0x52, KeyCode::Insert, 209},
    {0xD3, KeyCode::Delete, 210},     {0x53, KeyCode::Delete, 210},
    {0x4E, KeyCode::PadPlus, '+'},    {0x4A, KeyCode::PadMinus, '-'},
    {0x37, KeyCode::PadMultiply, '*'}, {0xB5, KeyCode::PadDivide, '/'},
    {0xB7, KeyCode::PrintScreen, 0},  {0x0F, KeyCode::Tab, 9},
    {0x0E, KeyCode::Backspace, 8},
    {0x2A, KeyCode::Shift, 0},        {0x36, KeyCode::Shift, 0},
    {0x38, KeyCode::Alt, 0},          {0xB8, KeyCode::Alt, 0},
    {0x1D, KeyCode::Ctrl, 0},         {0x9D, KeyCode::Ctrl, 0},
    {0x3A, KeyCode::CapsLock, 0},     {0xC5, KeyCode::Pause, 0},
    {0x1C, KeyCode::Enter, 10},       {0x9C, KeyCode::Enter, 10},
    {0x39, KeyCode::Space, ' '},      {0x01, KeyCode::Escape, 27},
    {0x3B, 240, 0}, {0x3C, 241, 0}, {0x3D, 242, 0}, {0x3E, 243, 0}, {0x3F, 244, 0},
    {0x40, 245, 0}, {0x41, 246, 0}, {0x42, 247, 0}, {0x43, 248, 0}, {0x44, 249, 0},
    {0x57, KeyCode::F11, 0},          {0x58, KeyCode::F12, 0},
};
// clang-format on

} // namespace

// The span views a table that lives as long as the program, so callers may keep it and need not
// free anything.
std::span<const KeyLayoutRecord> BaseLayoutRows()
{
    return KeyLayoutBase;
}

// Like BaseLayoutRows, this hands out a view of a static table. A table holds only the rows that a
// layout puts over the base, so its rows do not make a complete keyboard by themselves: the French
// one has 18 rows against the base's 47.
std::span<const KeyLayoutRecord> LayoutRows(int layout)
{
    switch (layout) {
    case KeyLayout::French:
        return KeyLayoutFrench;
    case KeyLayout::German:
        return KeyLayoutGerman;
    case KeyLayout::Greek:
        return KeyLayoutGreek;
    case KeyLayout::Russian:
        return KeyLayoutRussian;
    default:
        // With an empty span the inner loop of BuildKeyTables runs zero times for this layout, so
        // the base rows stand. English, Spanish, Italian and Bulgarian end here, and so does any
        // unknown code.
        return {};
    }
}

std::span<const SpecialKey> SpecialKeyRows()
{
    return SpecialKeys;
}

// The tables are static members of Input, so a rebuild changes the layout for the whole program.
// The special keys share no scan code with the layout rows, so among the rows only the order of
// base before layout matters.
void BuildKeyTables(int layout)
{
    // Scan codes that no row names, such as 0x56, keep what this clear leaves in them.
    Input::ClearKeyTables();
    for (const SpecialKey &k : SpecialKeys) {
        // A character of 0 marks a key that types nothing, such as Shift or F11, and such a key
        // gets only its key code. The others pass the same character twice, so Tab gives 9 with or
        // without Shift.
        if (k.character) {
            Input::SetKeyTranslation(k.scanCode, k.keyCode, k.character, k.character);
        } else {
            Input::SetKeyCode(k.scanCode, k.keyCode);
        }
    }
    // The layout's own rows go over the base's.
    for (std::span<const KeyLayoutRecord> rows : { BaseLayoutRows(), LayoutRows(layout) }) {
        // For German, scan code 0x15 is first set to type y and Y by the base row and then z and Z
        // by the German row. In the other order the base would undo every layout.
        for (const KeyLayoutRecord &r : rows) {
            // A layout row repeats the key code that the base has for its scan code, so only the
            // characters change and bindings stay where they are. A new row must keep to this.
            // Zero characters, as for Q and W in the Greek table, replace the base's letters with
            // none.
            Input::SetKeyTranslation(r.scanCode, r.keyCode, r.unshifted, r.shifted);
        }
    }
}

// Splits the identifier and chooses by primary language first; the sublanguage counts only where
// one language is typed in more than one way. For example 0x040C has primary 0x0C and sublanguage
// 1 and gives French, while 0x0C0C has sublanguage 3 and gives English.
int KeyboardLayoutForLanguage(std::uint16_t languageId)
{
    unsigned primary = languageId & 0x3FF;
    // The identifier has 16 bits, so the shift leaves just the six sublanguage bits, 0 to 63, and
    // needs no mask.
    unsigned sub = languageId >> 10;
    switch (primary) {
    case 0x05: // Czech
    case 0x07: // German
    case 0x0E: // Hungarian
    case 0x15: // Polish
    case 0x18: // Romanian
    case 0x1B: // Slovak
    case 0x24: // Slovenian
        // None of these but German has a layout code of its own. They share the German table, with
        // z on the US Y key and y on the US Z key.
        return KeyLayout::German;
    case 0x08:
        return KeyLayout::Greek;
    case 0x02:
        // LayoutRows has no case for this code, so the keyboard still types as the base layout;
        // the code only tells Bulgarian apart from English.
        return KeyLayout::Bulgarian;
    case 0x0C: // French; Canadian French types as English
        return sub == 3 ? KeyLayout::English : KeyLayout::French;
    case 0x1A: // Croatian and Serbian; Serbian in Cyrillic
        // 0x0C1A has sublanguage 3 and gives Russian; 0x041A and 0x081A, with 1 and 2, give
        // German.
        return sub == 3 ? KeyLayout::Russian : KeyLayout::German;
    case 0x19: // Russian
    case 0x22: // Ukrainian
    case 0x23: // Belarusian
    case 0x27: // Lithuanian
    case 0x37: // Georgian
        return KeyLayout::Russian;
    case 0x2C: // Azeri
    case 0x43: // Uzbek; both in Cyrillic
        // Sublanguage 2 is the Cyrillic form: 0x082C gives Russian, while 0x042C, the Latin form,
        // gives English.
        return sub == 2 ? KeyLayout::Russian : KeyLayout::English;
    default:
        // Spanish and Italian identifiers come here too, although they have layout codes. The
        // typed characters are the same either way, because those codes have no rows of their own.
        return KeyLayout::English;
    }
}
