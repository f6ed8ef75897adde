// The 8-bit texts of the game's fonts as UTF-8, for the system clipboard.
#pragma once

#include <string>

// Bytes below 128 as they are; the others by the Windows code page of the
// font set (FontSetLatin 1252, FontSetCyrillic 1251, FontSetGreek 1253; any
// other set as Latin). A byte that names no character there becomes U+FFFD.
std::string CodePageToUtf8(const char *text, int fontSet);
