// A bitmap with every glyph of a 256-character set and a table of each
// character's advance, height and rectangle in the image; "FNV1" records.
#pragma once

#include "display/bitmap.h"

#include <cstdint>

class File;

struct Glyph {
    float advance = 0; // text units
    float height = 0;
    float u0 = 0, v0 = 0; // top-left texture coordinates
    float u1 = 0, v1 = 0; // bottom-right
};
static_assert(sizeof(Glyph) == 24);

class Font : public Bitmap {
public:
    static constexpr std::uint32_t Magic = 0x464E5631; // 'FNV1'

    bool Write(File &file) const;
    bool Read(File &file);

    // Indexed by the unsigned character code.
    const Glyph &GlyphOf(char c) const { return glyphs[static_cast<unsigned char>(c)]; }

    std::uint16_t textureSlot = 0;
    Glyph glyphs[256] = {};
};
