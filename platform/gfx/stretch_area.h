// The part of a scaled picture that a present has to stretch again: the
// pixels that changed since the last picture, widened by the linear filter's
// reach and to whole blocks of the scale, so that stretching that part alone
// over the last stretch gives the very pixels a stretch of the whole would.
#pragma once

#include <cstdint>

namespace platform::gfx {

// Pixels [x0, x1) x [y0, y1) of a picture.
struct StretchArea {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    bool operator==(const StretchArea &) const = default;
};

// The smallest rectangle holding every pixel that differs between two
// pictures of w x h pixels (rows of w); empty when they are the same.
StretchArea ChangedPixels(const std::uint32_t *before, const std::uint32_t *now, int w, int h);

// One axis of a stretch of n pixels onto m: widens the changed span [a0, a1)
// by a pixel each side (what a linear filter reads) and out to the next
// edges that both sizes share (the scale's blocks: n / g pixels onto m / g,
// g their greatest common divisor), and gives the target pixels [t0, t1)
// that those n-side pixels stretch onto. An empty span stays empty.
void StretchSpan(int n, int m, int &a0, int &a1, int &t0, int &t1);

} // namespace platform::gfx
