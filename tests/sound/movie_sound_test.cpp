// The video player's sound through the sound system: the track plays once
// on the device and stops with the movie.
#include "platform/audio/audio.h"
#include "sound/dsound.h"
#include "sound/movie_sound.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace audio = platform::audio;

namespace {

int Peak(int frames)
{
    std::vector<std::int16_t> out(std::size_t(frames) * 2);
    EXPECT_TRUE(audio::RenderOutput(out.data(), frames));
    int peak = 0;
    for (std::int16_t v : out) {
        peak = std::max(peak, std::abs(int(v)));
    }
    return peak;
}

TEST(MovieSound, TrackPlaysOnceAndStopsWithTheMovie)
{
    audio::SetOutput(audio::Output::Manual);
    DSound sound;
    ASSERT_TRUE(sound.InitDevice());
    sound.SetEffectsVolume(1.0f);
    // Half a second of a square wave, louder on the left.
    std::vector<std::int16_t> track(11025 * 2);
    for (std::size_t i = 0; i < track.size(); i += 2) {
        track[i] = (i / 2) % 50 < 25 ? 12000 : -12000;
        track[i + 1] = std::int16_t(track[i] / 4);
    }
    MovieSound movie(&sound);
    EXPECT_EQ(Peak(1000), 0);
    ASSERT_TRUE(movie.Play(track, 22050));
    EXPECT_EQ(movie.Track().frames, 11025u);
    EXPECT_GT(Peak(2000), 6000);
    movie.Stop();
    EXPECT_EQ(Peak(1000), 0);

    // Played to its end, it falls silent by itself.
    ASSERT_TRUE(movie.Play(track, 22050));
    Peak(11025);
    EXPECT_EQ(Peak(1000), 0);

    // Nothing to play, or an impossible rate: refused.
    EXPECT_FALSE(movie.Play({}, 22050));
    EXPECT_FALSE(movie.Play(track, 10));
}

} // namespace
