// The screen switch: every next-state code and the screen it enters, with
// every screen built and with the screens of today's program; a refused
// Enter; the paused mark for a switch while the window is in the background.
#include "session/screen_switch.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// A screen that records its Enter and Leave; Enter clears the code like the
// base does, without the input device.
class Probe : public AppState {
public:
    bool Enter() override
    {
        nextState = NextState::Stay;
        enters++;
        return !refuse;
    }
    void Leave() override { leaves++; }
    bool refuse = false;
    int enters = 0, leaves = 0;
};

constexpr int None = -1; // the program ends: the screen is not built

struct CodeCase {
    std::int32_t code;
    int screen; // ScreenId, or None
};

// With all nine screens built.
const CodeCase kAllBuilt[] = {
    { 1, int(ScreenId::IntroMovie) },
    { 2, int(ScreenId::FrontEnd) },
    { 3, int(ScreenId::LaunchSequence) },
    { 4, int(ScreenId::ArcadeGame) },
    { 5, int(ScreenId::FrontEnd) },
    { 6, int(ScreenId::FrontEnd) },
    { 7, int(ScreenId::DeathmatchGame) },
    { 8, int(ScreenId::GameOver) },
    { 9, int(ScreenId::DemoGame) },
    { 10, int(ScreenId::Credits) },
    { 11, int(ScreenId::ExitPicture) },
    { 12, int(ScreenId::FrontEnd) },
    { -3, int(ScreenId::FrontEnd) },
    { 99, int(ScreenId::FrontEnd) },
};

class Screens : public ::testing::Test {
protected:
    void BuildAll()
    {
        for (int i = 0; i < ScreenCount; i++) {
            screens.Set(ScreenId(i), &probes[i]);
        }
    }
    LogCapture log;
    ScreenSwitch screens;
    Probe probes[ScreenCount];
    Probe start;
};

TEST_F(Screens, EveryCodeEntersItsScreen)
{
    BuildAll();
    for (const CodeCase &c : kAllBuilt) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        Probe asking;
        screens.Start(&asking, true);
        ASSERT_EQ(screens.Current(), &asking);
        Probe &target = probes[c.screen];
        int enters = target.enters;
        asking.nextState = c.code;
        EXPECT_TRUE(screens.AfterRender(true));
        EXPECT_EQ(screens.Current(), &target) << "entered " << ScreenName(ScreenId(c.screen));
        EXPECT_EQ(target.enters, enters + 1);
        EXPECT_EQ(asking.leaves, 1);
        EXPECT_FALSE(target.paused);
        // The code stays on the screen that asked until its next Enter.
        EXPECT_EQ(asking.nextState, c.code);
        // Without a new code nothing changes.
        EXPECT_TRUE(screens.AfterRender(true));
        EXPECT_EQ(screens.Current(), &target);
    }
}

TEST_F(Screens, ACodeAskedInTheBackgroundPausesTheNewScreen)
{
    BuildAll();
    screens.Start(&start, false);
    EXPECT_TRUE(start.paused);
    start.paused = false;
    start.nextState = NextState::Credits;
    EXPECT_TRUE(screens.AfterRender(false));
    EXPECT_EQ(screens.Current(), &probes[int(ScreenId::Credits)]);
    EXPECT_TRUE(probes[int(ScreenId::Credits)].paused);
}

TEST_F(Screens, ARefusedEnterLeavesTheFrontEndCurrent)
{
    BuildAll();
    Probe &arcade = probes[int(ScreenId::ArcadeGame)];
    Probe &frontEnd = probes[int(ScreenId::FrontEnd)];
    arcade.refuse = true;
    screens.Start(&start, true);
    start.nextState = NextState::ArcadeGame;
    EXPECT_TRUE(screens.AfterRender(false));
    EXPECT_EQ(screens.Current(), &frontEnd);
    EXPECT_EQ(arcade.enters, 1);
    EXPECT_EQ(frontEnd.enters, 1);
    EXPECT_TRUE(frontEnd.paused);
    // Even when the front end itself refuses.
    frontEnd.refuse = true;
    frontEnd.nextState = NextState::FrontEnd;
    EXPECT_TRUE(screens.AfterRender(true));
    EXPECT_EQ(screens.Current(), &frontEnd);
    EXPECT_EQ(frontEnd.enters, 3);
    EXPECT_EQ(frontEnd.leaves, 1);
}

// Today's program builds none of the nine screens: every code ends it, with
// one log line naming the code and the screen.
TEST_F(Screens, ACodeWhoseScreenIsNotBuiltEndsTheProgram)
{
    for (const CodeCase &c : kAllBuilt) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        ScreenSwitch fresh;
        Probe asking;
        fresh.Start(&asking, true);
        asking.nextState = c.code;
        EXPECT_FALSE(fresh.AfterRender(true));
        EXPECT_FALSE(fresh.AfterRender(true)); // still ending, logged once
        EXPECT_EQ(fresh.Current(), &asking);
        EXPECT_EQ(asking.leaves, 0);
        std::string line = std::string("No ") + ScreenName(ScreenId(c.screen))
            + " screen for next-state code " + std::to_string(c.code) + ": ending the program\n";
        EXPECT_EQ(log.Count(line), 1) << log.Text();
    }
}

TEST_F(Screens, ARefusedEnterWithoutAFrontEndEndsTheProgram)
{
    Probe &credits = probes[int(ScreenId::Credits)];
    credits.refuse = true;
    screens.Set(ScreenId::Credits, &credits);
    screens.Start(&start, true);
    start.nextState = NextState::Credits;
    EXPECT_FALSE(screens.AfterRender(true));
    EXPECT_EQ(log.Count("No FrontEnd screen for next-state code 2: ending the program\n"), 1);
}

TEST_F(Screens, StopLeavesTheCurrentScreen)
{
    screens.Start(&start, true);
    EXPECT_EQ(start.enters, 1);
    screens.Stop();
    EXPECT_EQ(start.leaves, 1);
    EXPECT_EQ(screens.Current(), nullptr);
    EXPECT_TRUE(screens.AfterRender(true));
}

TEST(CaptureSurfaces, FormatFollowsTheDisplayDepth)
{
    const std::pair<int, std::uint32_t> formats[]
        = { { 16, 5 }, { 24, 6 }, { 32, 7 }, { 8, 0 }, { 15, 0 }, { 0, 0 } };
    for (const auto &[depth, format] : formats) {
        EXPECT_EQ(CaptureFormatForDepth(depth), format) << depth << " bits";
    }
}

} // namespace
