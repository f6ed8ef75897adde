// The part of a scaled full screen's picture stretched again: the changed
// pixels' bounds, and their widening to whole blocks of the scale.
#include "platform/gfx/stretch_area.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

using platform::gfx::ChangedPixels;
using platform::gfx::StretchArea;
using platform::gfx::StretchSpan;

TEST(StretchArea, ChangedPixelsAreBoundedByTheSmallestRectangle)
{
    constexpr int W = 8, H = 6;
    const struct {
        const char *name;
        std::vector<std::pair<int, int>> changed; // x, y
        StretchArea area;
    } cases[] = {
        { "none", {}, {} },
        { "one pixel", { { 3, 2 } }, { 3, 2, 4, 3 } },
        { "the corners", { { 0, 0 }, { 7, 5 } }, { 0, 0, 8, 6 } },
        // The widest row is not the first or last changed one.
        { "a diamond", { { 4, 1 }, { 1, 3 }, { 6, 3 }, { 4, 4 } }, { 1, 1, 7, 5 } },
        { "the last column of the last row", { { 7, 5 } }, { 7, 5, 8, 6 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> before(W * H, 0xFF102030u), now = before;
        for (auto [x, y] : c.changed) {
            now[y * W + x] ^= 1u; // the least step of one channel
        }
        EXPECT_EQ(ChangedPixels(before.data(), now.data(), W, H), c.area);
    }
}

TEST(StretchArea, SpansWidenByThePixelTheFilterReadsToWholeBlocks)
{
    const struct {
        int n, m, a0, a1;   // stretch n onto m, changed [a0, a1)
        int b0, b1, t0, t1; // widened, and the target pixels
    } cases[] = {
        { 640, 1024, 100, 101, 95, 105, 152, 168 },    // blocks of 5 onto 8
        { 640, 1024, 0, 1, 0, 5, 0, 8 },               // clamped at the first pixel
        { 640, 1024, 639, 640, 635, 640, 1016, 1024 }, // and at the last
        { 640, 1024, 5, 10, 0, 15, 0, 24 },            // a pixel past each block edge
        { 480, 768, 0, 480, 0, 480, 0, 768 },          // the whole
        { 512, 1024, 10, 11, 9, 12, 18, 24 },          // twice: blocks of one pixel
        { 1280, 1024, 640, 641, 635, 645, 508, 516 },  // smaller: blocks of 5 onto 4
        { 641, 1024, 300, 301, 0, 641, 0, 1024 },      // no common edge but the ends
        { 640, 1024, 7, 7, 0, 0, 0, 0 },               // nothing changed
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(
            testing::Message() << c.n << " onto " << c.m << " [" << c.a0 << ", " << c.a1 << ")");
        int a0 = c.a0, a1 = c.a1, t0 = -1, t1 = -1;
        StretchSpan(c.n, c.m, a0, a1, t0, t1);
        EXPECT_EQ(a0, c.b0);
        EXPECT_EQ(a1, c.b1);
        EXPECT_EQ(t0, c.t0);
        EXPECT_EQ(t1, c.t1);
    }
}

// Every target pixel outside the span found reads no changed pixel: neither
// of the two a linear filter blends at its centre (clamped to the edges), for
// every single changed pixel of a few scales.
TEST(StretchArea, TargetPixelsLeftOutReadNoChangedPixel)
{
    const int scales[][2]
        = { { 640, 1024 }, { 800, 1024 }, { 1280, 1024 }, { 480, 768 }, { 7, 13 } };
    for (const auto &s : scales) {
        const int n = s[0], m = s[1];
        for (int p = 0; p < n; p++) {
            int a0 = p, a1 = p + 1, t0 = 0, t1 = 0;
            StretchSpan(n, m, a0, a1, t0, t1);
            ASSERT_LE(a0, p);
            ASSERT_GE(a1, p + 1);
            for (int t = 0; t < m; t++) {
                if (t >= t0 && t < t1) {
                    continue;
                }
                const double centre = (t + 0.5) * n / m - 0.5;
                const int first = static_cast<int>(std::floor(centre));
                const int read[2]
                    = { std::clamp(first, 0, n - 1), std::clamp(first + 1, 0, n - 1) };
                ASSERT_TRUE(read[0] != p && read[1] != p)
                    << n << " onto " << m << ": pixel " << p << ", target " << t;
            }
        }
    }
}

} // namespace
