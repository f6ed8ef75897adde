// Golden images of what the display drew: the back buffer saved as a Windows
// bitmap file and compared with a golden PNG by ImageMagick, within a small
// colour tolerance. TETHERIX_UPDATE_GOLDEN=1 rewrites the golden file instead
// of comparing.
#pragma once

#include "display/bitmap.h"
#include "display/d3d_display.h"
#include "platform/gfx/gfx.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

struct Rgb {
    double r = -1, g = -1, b = -1;
};

// The mean colour of a square of the image around (x, y) (pixels, y down),
// by ImageMagick.
inline Rgb RegionMean(const std::string &image, int x, int y, int half, const std::string &scratch)
{
    char cmd[512];
    std::snprintf(cmd, sizeof cmd,
        "convert '%s' -crop %dx%d+%d+%d +repage -format '%%[fx:255*mean.r] %%[fx:255*mean.g] "
        "%%[fx:255*mean.b]' info: > '%s' 2>/dev/null",
        image.c_str(), 2 * half + 1, 2 * half + 1, x - half, y - half, scratch.c_str());
    Rgb c;
    if (std::system(cmd) == 0) {
        std::ifstream(scratch) >> c.r >> c.g >> c.b;
    }
    return c;
}

// ImageMagick is one of the test tools (scripts/install-deps.sh installs it):
// without it a test that looks at images fails, with this reason, rather than
// passing unchecked. False, with the failure recorded, when it is missing.
inline bool HaveImageMagick()
{
    const bool found
        = std::system("command -v compare > /dev/null 2>&1 && command -v convert > /dev/null 2>&1")
        == 0;
    EXPECT_TRUE(found)
        << "ImageMagick is not installed (Debian package imagemagick; scripts/install-deps.sh "
           "installs it)";
    return found;
}

// The display's back buffer as a Windows bitmap file at path.
inline void SaveBackBuffer(const D3DDisplay &display, const std::string &path)
{
    std::vector<std::uint32_t> argb;
    int w = 0, h = 0;
    EXPECT_TRUE(platform::gfx::ReadSurface(display.BackBuffer(), argb, w, h));
    Bitmap shot;
    shot.Create(PixelFormat::A8R8G8B8, w, h);
    for (int i = 0; i < w * h; i++) {
        shot.SetPixel(i, argb[std::size_t(i)] | 0xFF000000);
    }
    EXPECT_TRUE(shot.SaveBmp(path.c_str()));
}

// Differing pixels beyond a small colour tolerance, by ImageMagick; -1 when it
// could not read one of the files. scratch: a file for compare's answer.
inline long ImageDifferences(
    const std::string &image, const std::string &golden, const std::string &scratch)
{
    std::string cmd
        = "compare -metric AE -fuzz 3% '" + image + "' '" + golden + "' null: 2> '" + scratch + "'";
    (void)std::system(cmd.c_str());
    std::ifstream in(scratch);
    double n = -1;
    in >> n;
    return long(n);
}

// A few edge pixels may round differently between renderers.
inline void MatchGoldenImage(
    const std::string &image, const std::string &golden, const std::string &scratch)
{
    if (std::getenv("TETHERIX_UPDATE_GOLDEN")) {
        std::string cmd = "convert '" + image + "' '" + golden + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        return;
    }
    ASSERT_TRUE(std::ifstream(golden).good()) << "no golden image " << golden;
    long d = ImageDifferences(image, golden, scratch);
    EXPECT_GE(d, 0) << "compare could not read " << image << " or " << golden;
    EXPECT_LE(d, 40) << image << " vs " << golden;
}
