// The built archive's movie clips: every clip the game shows is there, is a
// 128 x 128 "MMV1" clip that plays to its end on a heads-up screen's
// picture (A4R4G4B4), draws something, and sounds within the screen's
// 10-second sample.
#include "core/gamedata.h"
#include "core/strings.h"
#include "sound/mmv_clip.h"
#include "sound/sample.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Walks every clip name through one pass: fetch the blob from the archive, load it, start it
// against a picture and a silent sample, and step it one frame time at a time until it stops. The
// pixel counts are gathered during the steps, while the audio is judged afterwards from what the
// clip left in the sample.
std::vector<std::string> ClipNames()
{
    std::vector<std::string> names;
    for (int level = 1; level <= 5; level++) {
        char name[32];
        std::snprintf(name, sizeof name, "Arcade%02dMovie_en", level);
        names.push_back(name);
    }
    names.push_back("ArcadeVictoryMovie_en");
    for (const char *pod : { "Main", "Cargo", "Solar", "Engine", "Fuel", "Cannon", "Cluster",
             "Missile", "Mine", "Bomb" }) {
        names.push_back(std::string("UI") + pod + "Movie");
    }
    return names;
}

TEST(BuiltMovies, EveryClipIsThereAndPlaysOnTheScreens)
{
    GameData data;
    ASSERT_TRUE(data.Open(TETHERIX_GDT_FILE)) << data.LastError();
    for (const std::string &name : ClipNames()) {
        SCOPED_TRACE(name);
        BinaryBlob *blob = data.GetBinary(name.c_str());
        ASSERT_NE(blob, nullptr);
        MmvClip clip;
        ASSERT_TRUE(clip.Load(blob->Data(), blob->Size()));
        EXPECT_EQ(clip.Width(), 128);
        EXPECT_EQ(clip.Height(), 128);
        EXPECT_GT(clip.FrameCount(), 10);
        clip.SetColor({ 0.3f, 0.9f, 1.0f, 0.8f });
        std::vector<std::uint16_t> pixels(128 * 128);
        ClipPicture picture { MmvClip::FormatA4R4G4B4, 128, 128,
            reinterpret_cast<std::uint8_t *>(pixels.data()) };
        Sample sample;
        sample.CreateSilentSeconds(0, 22050, 10.0f);
        clip.Start(picture, sample);
        int shown = 0, lit = 0;
        // The loop ends only when an advance returns false and the clip no longer plays, so a step
        // without a new frame does not cut the count short.
        while (clip.AdvanceBy(picture, clip.FrameTime()) || clip.IsPlaying()) {
            shown = clip.CurrentFrame() + 1;
            for (std::uint16_t p : pixels) {
                lit += p != 0;
            }
        }
        EXPECT_EQ(shown, clip.FrameCount());
        // The count runs over all frames, so one pixel in ten is an average: 11 frames need more
        // than 18022 nonzero pixels, and single dark frames are allowed.
        EXPECT_GT(lit, shown * 128 * 128 / 10);
        EXPECT_EQ(clip.ReadOffset(), 0u); // stopped
        double seconds = double(clip.AudioBytes()) / clip.AudioRate();
        EXPECT_GT(seconds, 1.0);
        EXPECT_LE(seconds, 10.0);
        int loud = 0;
        for (std::uint8_t b : sample.data) {
            // Bytes are read as unsigned with silence at 128, so 99 and 157 count as loud.
            loud += b < 100 || b > 156;
        }
        EXPECT_GT(loud, 1000);
    }
}

} // namespace
