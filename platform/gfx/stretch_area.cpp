/*
 * Works out which part of a picture must be stretched again. ChangedPixels compares two pictures
 * and gives a half-open rectangle; StretchSpan takes one axis of such a rectangle, widens it in
 * place and gives the matching target span. Neither keeps any state.
 */
#include "platform/gfx/stretch_area.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace platform::gfx {

StretchArea ChangedPixels(const std::uint32_t *before, const std::uint32_t *now, int w, int h)
{
    StretchArea area;
    if (w <= 0 || h <= 0) {
        return area;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(w) * sizeof(std::uint32_t);
    const auto row
        = [w](const std::uint32_t *p, int y) { return p + static_cast<std::size_t>(y) * w; };
    const auto same
        = [&](int y) { return std::memcmp(row(before, y), row(now, y), rowBytes) == 0; };
    int top = 0;
    while (top < h && same(top)) {
        top++;
    }
    if (top == h) {
        return area;
    }
    int bottom = h - 1;
    // Needs no bound of its own: row top is known to differ, so the walk stops there at the
    // latest.
    while (same(bottom)) {
        bottom--;
    }
    // Each row between only needs looking at outside the columns found so far.
    int left = w, right = -1;
    for (int y = top; y <= bottom; y++) {
        const std::uint32_t *a = row(before, y), *b = row(now, y);
        int x = 0;
        while (x < left && a[x] == b[x]) {
            x++;
        }
        if (x == w) {
            continue; // the row is the same
        }
        left = std::min(left, x);
        int r = w - 1;
        while (r > right && a[r] == b[r]) {
            r--;
        }
        right = std::max(right, r);
    }
    area = { left, top, right + 1, bottom + 1 };
    return area;
}

void StretchSpan(int n, int m, int &a0, int &a1, int &t0, int &t1)
{
    if (n <= 0 || m <= 0 || a1 <= a0) {
        a0 = a1 = t0 = t1 = 0;
        return;
    }
    const int g = std::gcd(n, m);
    const int from = n / g, onto = m / g; // one block
    // With n 640 and m 800 a block is 4 pixels onto 5. The span [5, 6) widens to [4, 7), touches
    // block 1 alone, and becomes [4, 8) onto [5, 10).
    const int b0 = std::max(a0 - 1, 0) / from;
    const int b1 = std::min((std::min(a1 + 1, n) + from - 1) / from, g);
    a0 = b0 * from;
    a1 = b1 * from;
    t0 = b0 * onto;
    t1 = b1 * onto;
}

} // namespace platform::gfx
