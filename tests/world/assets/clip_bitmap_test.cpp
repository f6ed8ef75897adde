// A movie clip on the screens' own pictures: decoded into the display's
// Bitmap of the heads-up and cockpit screens (128 x 128, A4R4G4B4), where
// each pixel reads back as its shade.
#include "display/bitmap.h"
#include "sound/mmv_clip.h"
#include "sound/sample.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(ClipOnBitmap, FramesLandInTheScreensBitmap)
{
    // Two frames: a diagonal of shades, then its mirror.
    std::vector<std::vector<std::uint8_t>> frames(2, std::vector<std::uint8_t>(128 * 128));
    for (int i = 0; i < 128 * 128; i++) {
        int x = i % 128, y = i / 128;
        frames[0][std::size_t(i)] = std::uint8_t((x + y) / 16 % 16);
        frames[1][std::size_t(i)] = std::uint8_t((127 - x + y) / 16 % 16);
    }
    const auto record = MmvClip::Write(128, 128, 1.0f, 0.1f, frames, 11025, {});
    MmvClip clip;
    ASSERT_TRUE(clip.Load(record.data(), record.size()));
    clip.SetColor({ 1.0f, 0.5f, 0.0f, 0.8f });
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.Create(PixelFormat::A4R4G4B4, 128, 128));
    Sample sample;
    sample.CreateSilentSeconds(0, 22050, 1.0f);
    clip.Start(bitmap, sample);
    for (int f = 0; f < 2; f++) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(clip.AdvanceBy(PictureOf(bitmap), f == 0 ? 0.05f : 0.1f));
        EXPECT_EQ(clip.CurrentFrame(), f);
        int wrong = 0;
        for (int i = 0; i < 128 * 128; i++) {
            // The bitmap's own reading of the pixel, against the shade table.
            std::uint32_t want = clip.Shade4444(frames[std::size_t(f)][std::size_t(i)]);
            // The bitmap widens each 4-bit channel by four bits.
            std::uint32_t argb = (want >> 12 & 15) << 28 | (want >> 8 & 15) << 20
                | (want >> 4 & 15) << 12 | (want & 15) << 4;
            wrong += bitmap.GetPixel(i) != argb;
        }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
