// Reads text back off a drawn screen: at each place the candidate whose glyph,
// drawn alone there by the display's own text drawing, differs least from the
// screen. For the tests that check what the heads-up display shows.
#pragma once

#include "display/d3d_display.h"
#include "display/font.h"
#include "platform/gfx/gfx.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The screen as ink or not, read back from the back buffer.
struct Screen {
    std::vector<std::uint32_t> argb;
    int w = 0, h = 0;
    float full = 255.0f; // the brightest channel of the text's colour

    // The brightest channel at (x, y), 0 off the screen.
    int Brightest(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= w || y >= h) {
            return 0;
        }
        std::uint32_t c = argb[std::size_t(y * w + x)];
        return std::max({ int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255) });
    }
    // The brightness at (x, y) in units of the text's.
    double Level(int x, int y) const { return std::min(1.0, double(Brightest(x, y)) / full); }
    bool Ink(int x, int y) const { return Brightest(x, y) > 30; }
    // Takes the display's back buffer.
    bool Read(D3DDisplay &display)
    {
        return platform::gfx::ReadSurface(display.BackBuffer(), argb, w, h);
    }
};

// The mean difference of brightness between two screens over a cell.
inline double CellDifference(const Screen &a, const Screen &b, int x, int y, int w, int h)
{
    double sum = 0;
    for (int j = 0; j < h; j++) {
        for (int i = 0; i < w; i++) {
            sum += std::abs(a.Level(x + i, y + j) - b.Level(x + i, y + j));
        }
    }
    return w > 0 && h > 0 ? sum / double(w * h) : 1e9;
}

class GlyphReader {
public:
    GlyphReader(D3DDisplay &display, Font &font, const Screen &screen)
        : display_(display)
        , font_(font)
        , screen_(screen)
    {
    }

    // The glyph of c alone, drawn at (x, y) (top left, pixels, y down) in
    // the colour and scale given over black.
    Screen GlyphAlone(char c, float x, float y, float scale, const Color &color)
    {
        display_.SetClearColor({ 0, 0, 0, 1 });
        EXPECT_TRUE(display_.BeginScene(true));
        display_.SetFont(&font_);
        display_.SetTextStyle(TextPlain);
        display_.SetTextScale(scale);
        display_.SetColor(color);
        const char text[2] = { c, 0 };
        display_.DrawText2D(text, x, y);
        EXPECT_TRUE(display_.EndScene());
        Screen alone;
        EXPECT_TRUE(alone.Read(display_));
        alone.full = screen_.full;
        return alone;
    }

    // Reads n characters of the candidates off the screen, left to right
    // from (x, y).
    std::string ReadText(const std::string &candidates, float x, float y, float scale,
        const Color &color, std::size_t n)
    {
        std::string out;
        const int ch = int(font_.GlyphOf('0').height * scale + 0.5f);
        for (std::size_t k = 0; k < n; k++) {
            char best = '?';
            double bestDifference = 1e300;
            for (char c : candidates) {
                int cw = int(font_.GlyphOf(c).advance * scale + 0.5f);
                double d = CellDifference(
                    screen_, GlyphAlone(c, x, y, scale, color), int(x), int(y), cw, ch);
                if (d < bestDifference) {
                    bestDifference = d;
                    best = c;
                }
            }
            out += best;
            x += font_.GlyphOf(best).advance * scale;
        }
        return out;
    }

private:
    D3DDisplay &display_;
    Font &font_;
    const Screen &screen_;
};
