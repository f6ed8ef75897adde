// Small text helpers: names in the archive, the string table and on the
// command line match ignoring ASCII case.
#pragma once

#include <cstddef>

inline char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// <0, 0 or >0 like strcmp, ignoring ASCII case.
inline int CompareNoCase(const char *a, const char *b)
{
    for (;; a++, b++) {
        unsigned char ca = static_cast<unsigned char>(LowerAscii(*a));
        unsigned char cb = static_cast<unsigned char>(LowerAscii(*b));
        if (ca != cb || ca == 0) {
            return ca - cb;
        }
    }
}

inline bool SameText(const char *a, const char *b)
{
    return CompareNoCase(a, b) == 0;
}

// True when text begins with prefix, ignoring ASCII case.
inline bool StartsWithNoCase(const char *text, const char *prefix)
{
    for (; *prefix; text++, prefix++) {
        if (LowerAscii(*text) != LowerAscii(*prefix)) {
            return false;
        }
    }
    return true;
}
