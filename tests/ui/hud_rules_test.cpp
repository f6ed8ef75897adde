// The heads-up display's rules that need no device: the HUD unit, the
// timer's text and alpha, the globe's blink alphas, the distance fade, the
// smoothed gauges and the candidate box's growth.
#include "sound/mmv_clip.h"
#include "ui/hud.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(HudRules, UnitAndTheGlobeCentreOnA768LineScreen)
{
    float u = HudRules::Unit(768.0f);
    EXPECT_NEAR(u, 1.28f, 1e-5f);
    EXPECT_NEAR(94.0f * u, 120.3f, 0.05f);
    EXPECT_NEAR(95.0f * u, 121.6f, 0.05f);
    EXPECT_NEAR(78.0f * u, 99.84f, 1e-3f);
    EXPECT_NEAR(HudRules::Unit(480.0f), 0.8f, 1e-5f);
}

TEST(HudRules, TimerTextAndAlpha)
{
    struct Case {
        float seconds;
        const char *text;
        float alpha;
    };
    const Case cases[] = { { 90.0f, " 1:30.0", 0.3f }, { 60.0f, " 1:00.0", 0.3f },
        { 40.0f, " 0:40.0", 0.65f }, { 10.26f, " 0:10.2", 1.0f }, { 0.0f, " 0:00.0", 1.0f },
        { -3.0f, " 0:00.0", 1.0f }, { 754.3f, "12:34.3", 0.3f } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(HudRules::TimerText(c.seconds), c.text);
        EXPECT_NEAR(HudRules::TimerAlpha(true, c.seconds), c.alpha, 1e-5f);
    }
    EXPECT_EQ(HudRules::TimerAlpha(false, 10.0f), 0.0f);
}

TEST(HudRules, CraftsThatDoNotFlyBlink)
{
    EXPECT_EQ(HudRules::BlipAlpha(1, false), 1.0f);
    EXPECT_EQ(HudRules::BlipAlpha(1, true), 1.0f);
    EXPECT_EQ(HudRules::BlipAlpha(0, true), 1.0f);
    EXPECT_EQ(HudRules::BlipAlpha(2, true), 0.5f);
    EXPECT_EQ(HudRules::BlipAlpha(3, true), 0.25f);
    for (int state : { 0, 2, 3 }) {
        EXPECT_EQ(HudRules::BlipAlpha(state, false), 0.0f);
    }
}

TEST(HudRules, DistanceFade)
{
    // At 1100 from the centre the horizon is 458.25757 + 458.25757 away.
    float reach = 2.0f * 458.25757f;
    EXPECT_EQ(HudRules::FadeAmount(50.0f, 1100.0f), 0.0f);
    EXPECT_NEAR(HudRules::FadeAmount(reach, 1100.0f), 1.0f, 1e-5f);
    EXPECT_NEAR(HudRules::FadeAmount((100.0f + reach) / 2, 1100.0f), 0.5f, 1e-5f);
    // Inside the planet the reach stays a number.
    float m = HudRules::FadeAmount(300.0f, 900.0f);
    EXPECT_TRUE(m >= 0.0f && m <= 1.0f);
}

HudView OneCraft()
{
    HudView view;
    view.present = true;
    view.slots[0].occupied = true;
    view.slots[0].local = true;
    view.slots[0].lives = 3;
    return view;
}

TEST(Hud, GaugesApproachTheirTargets)
{
    Hud hud;
    HudView view = OneCraft();
    view.power = 4.0f; // half the energy gauge
    view.fuel = 2.0f;  // the fuel gauge full
    view.health = 0.25f;
    view.weakestHealth = 0.5f;
    hud.Update(view, 0.25f);
    EXPECT_NEAR(hud.GaugeValues().energy, 0.5f * (1.0f - std::exp(-1.0f)), 1e-4f);
    for (int i = 0; i < 100; i++) {
        hud.Update(view, 0.05f);
    }
    EXPECT_NEAR(hud.GaugeValues().energy, 0.5f, 1e-4f);
    EXPECT_NEAR(hud.GaugeValues().fuel, 1.0f, 1e-4f);
    EXPECT_NEAR(hud.GaugeValues().health, 0.25f, 1e-4f);
    EXPECT_NEAR(hud.GaugeValues().weakest, 0.5f, 1e-4f);
    hud.Reset();
    EXPECT_EQ(hud.GaugeValues().energy, 0.0f);
    EXPECT_EQ(hud.GaugeValues().health, 1.0f);
}

TEST(Hud, NewCandidateGrowsToFullSizeInASeventhOfASecond)
{
    Hud hud;
    HudView view = OneCraft();
    int first = 0, second = 0;
    view.candidate = { true, &first, { 0, 1100, 0 }, "CargoPod" };
    hud.Update(view, 1.0f / 14.0f);
    EXPECT_NEAR(hud.CandidateSize(), 0.5f, 1e-5f);
    hud.Update(view, 1.0f / 14.0f);
    EXPECT_GT(hud.CandidateSize(), 0.9999f); // full size: its texts show
    hud.Update(view, 1.0f);
    EXPECT_EQ(hud.CandidateSize(), 1.0f);
    view.candidate.identity = &second;
    hud.Update(view, 0.0f);
    EXPECT_EQ(hud.CandidateSize(), 0.0f);
}

// The icons over 0.6 s in 50 ms frames: on 0.2 s, off 0.1 s, with one life
// in a mode that counts lives; always shown otherwise.
TEST(Hud, ALastLifeBlinksOnlyWhereLivesCount)
{
    struct Case {
        int lives;
        bool counts;
        const char *shown;
    };
    const Case cases[]
        = { { 1, true, "1111001111" }, { 1, false, "1111111111" }, { 2, true, "1111111111" } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lives);
        SCOPED_TRACE(c.counts);
        Hud hud;
        HudView view = OneCraft();
        view.slots[0].lives = c.lives;
        view.countsLives = c.counts;
        hud.Update(view, 0.0f);
        // The blink starts off: the first update turns it on.
        hud.Update(view, 0.1f);
        std::string shown;
        for (int i = 0; i < 10; i++) {
            shown += hud.LifeIconsShown() ? '1' : '0';
            hud.Update(view, 0.05f);
        }
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(Hud, TimerHiddenWithoutALimitAndNothingWithoutTheParticipant)
{
    Hud hud;
    HudView view = OneCraft();
    hud.Update(view, 0.1f);
    EXPECT_EQ(hud.TimerAlphaValue(), 0.0f);
    view.timeLimit = true;
    view.secondsLeft = 90.0f;
    hud.Update(view, 0.1f);
    EXPECT_EQ(hud.TimerString(), " 1:30.0");
    EXPECT_NEAR(hud.TimerAlphaValue(), 0.3f, 1e-6f);
    view.secondsLeft = 10.0f;
    view.viewed = 1; // no second participant
    hud.Update(view, 0.1f);
    EXPECT_EQ(hud.TimerString(), " 1:30.0");
}

// A clip of frames frames of one shade, a tenth of a second each.
std::vector<std::uint8_t> FlatClip(int frames, int shade)
{
    std::vector<std::vector<std::uint8_t>> pictures(
        std::size_t(frames), std::vector<std::uint8_t>(128 * 128, std::uint8_t(shade)));
    return MmvClip::Write(128, 128, 1.0f, 0.1f, pictures, 11025, {});
}

TEST(Hud, MovieScreenFadesInPlaysFadesOutAndGivesTheClipBack)
{
    const auto record = FlatClip(5, 15);
    MmvClip clip;
    ASSERT_TRUE(clip.Load(record.data(), record.size()));
    Hud hud;
    HudView view = OneCraft();
    int cleared = 0;
    view.clip = &clip;
    view.clearClip = [&] {
        cleared++;
        view.clip = nullptr;
    };
    hud.Update(view, 0.05f); // starts it at alpha 0
    EXPECT_EQ(hud.MovieClip(), &clip);
    EXPECT_EQ(hud.MovieAlpha(), 0.0f);
    // Rising by 5 a second: full after a fifth of a second.
    std::string alphas;
    for (int i = 0; i < 5; i++) {
        hud.Update(view, 0.05f);
        alphas += std::to_string(int(hud.MovieAlpha() * 100.0f + 0.5f)) + " ";
    }
    EXPECT_EQ(alphas, "25 50 75 100 100 ");
    // Five frames of 0.1 s end it; then it falls by 2 a second and, below
    // 0, the screen lets go of the clip and clears it once.
    for (int i = 0; i < 6 && clip.IsPlaying(); i++) {
        hud.Update(view, 0.05f);
    }
    EXPECT_FALSE(clip.IsPlaying());
    hud.Update(view, 0.25f);
    EXPECT_NEAR(hud.MovieAlpha(), 0.5f, 1e-5f);
    EXPECT_EQ(cleared, 0);
    hud.Update(view, 0.3f);
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(hud.MovieClip(), nullptr);
    hud.Update(view, 0.3f);
    EXPECT_EQ(cleared, 1);
}

TEST(Hud, ANewClipReplacesThePlayingOneAndResetStopsIt)
{
    const auto record = FlatClip(50, 15);
    MmvClip first, second;
    ASSERT_TRUE(first.Load(record.data(), record.size()));
    ASSERT_TRUE(second.Load(record.data(), record.size()));
    Hud hud;
    HudView view = OneCraft();
    view.clip = &first;
    hud.Update(view, 0.05f);
    hud.Update(view, 0.1f);
    EXPECT_TRUE(first.IsPlaying());
    view.clip = &second;
    hud.Update(view, 0.05f);
    EXPECT_FALSE(first.IsPlaying());
    EXPECT_TRUE(second.IsPlaying());
    EXPECT_EQ(hud.MovieClip(), &second);
    EXPECT_EQ(hud.MovieAlpha(), 0.0f);
    hud.Reset();
    EXPECT_FALSE(second.IsPlaying());
    EXPECT_EQ(hud.MovieClip(), nullptr);
}

} // namespace
