// A font like those the content builder makes: 16 x 16 cells of 12 x 16
// texels in a 256 x 256 image, each glyph 9 x 14 shades of grey (different
// for every character, soft at the edges) one texel in from its cell's
// top-left corner, its rectangle the cell's height and 11 or 12 wide.
#pragma once

#include "display/font.h"

inline void MakeLineFont(Font &f, const char *name)
{
    f.Create(PixelFormat::L8, 256, 256);
    f.SetName(name);
    for (int c = 32; c < 256; c++) {
        const int cx = (c % 16) * 12 + 1, cy = (c / 16) * 16 + 1;
        for (int y = 0; y < 14; y++) {
            for (int x = 0; x < 9; x++) {
                const int edge = std::min(std::min(x, 8 - x), std::min(y, 13 - y));
                const int shade = (c * 37 + x * 11 + y * 23) % 256;
                f.pixels[(cy + y) * 256 + cx + x]
                    = static_cast<std::uint8_t>(edge == 0 ? shade / 4 : shade);
            }
        }
        const float w = c % 3 ? 11 : 12, h = 16;
        f.glyphs[c] = { w, h, (cx - 1) / 256.0f, (cy - 1) / 256.0f, (cx - 1 + w) / 256.0f,
            (cy - 1 + h) / 256.0f };
    }
}
