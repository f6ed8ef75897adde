// Internal key codes and keyboard layouts. Every key has a one-byte code
// that follows its position on a US keyboard (the key where US has A is 65
// in every layout), so bindings stay on the same physical keys; the
// characters a key types follow the chosen layout.
#pragma once

#include <cstdint>
#include <span>

// Letters are their upper-case ASCII code, digits their ASCII digit, and
// punctuation keys the US unshifted character. The special keys:
namespace KeyCode {
constexpr int Up = 200, Down = 201, Left = 202, Right = 203, Centre = 204, Home = 205, End = 206;
constexpr int PageUp = 207, PageDown = 208, Insert = 209, Delete = 210;
constexpr int PadPlus = 211, PadMinus = 212, PadMultiply = 213, PadDivide = 214;
constexpr int PrintScreen = 215, Tab = 216, Backspace = 217, Shift = 218, Alt = 219, Ctrl = 220;
constexpr int CapsLock = 221, Pause = 222, Enter = 223, Space = 224, Escape = 225;
constexpr int F1 = 240, F10 = 249, F11 = 250, F12 = 251;
} // namespace KeyCode

// Layouts, by the game's language codes; only 2, 3, 13 and 14 have tables
// of their own, every other code types as the base (US) layout.
namespace KeyLayout {
constexpr int English = 1, French = 2, German = 3, Spanish = 4, Italian = 5, Greek = 13,
              Russian = 14;
constexpr int Bulgarian = 15;
} // namespace KeyLayout

struct KeyLayoutRecord {
    std::int32_t scanCode;
    std::int32_t keyCode;
    std::int32_t unshifted;
    std::int32_t shifted;
};

// The rows of the base (US) layout, and the rows a layout puts over them:
// empty for a code with no table of its own.
std::span<const KeyLayoutRecord> BaseLayoutRows();
std::span<const KeyLayoutRecord> LayoutRows(int layout);

// The special keys every layout gets: scan code, key code and the character
// typed with or without Shift (0: none).
struct SpecialKey {
    std::int32_t scanCode;
    std::int32_t keyCode;
    std::int32_t character;
};
std::span<const SpecialKey> SpecialKeyRows();

// Rebuilds Input's three key tables from zero for a layout code.
void BuildKeyTables(int layout);
// The layout for the system's keyboard language identifier (primary
// language in the low 10 bits, sublanguage in the high 6).
int KeyboardLayoutForLanguage(std::uint16_t languageId);
