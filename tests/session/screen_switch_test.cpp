// The screen switch: every next-state code and the screen it enters; a
// refused Enter; the paused mark and the paused frame's wait for a switch
// while the window is in the background; activations that change nothing.
#include "session/screen_switch.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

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
    void Update() override { updates++; }
    bool refuse = false;
    int enters = 0, leaves = 0, updates = 0;
};

std::vector<unsigned> &Sleeps()
{
    static std::vector<unsigned> sleeps;
    return sleeps;
}
void RecordSleep(unsigned ms)
{
    Sleeps().push_back(ms);
}

struct CodeCase {
    std::int32_t code;
    int screen; // ScreenId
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
        screens.AfterRender(true);
        EXPECT_EQ(screens.Current(), &target) << "entered " << ScreenName(ScreenId(c.screen));
        EXPECT_EQ(target.enters, enters + 1);
        EXPECT_EQ(asking.leaves, 1);
        EXPECT_FALSE(target.paused);
        // The code stays on the screen that asked until its next Enter.
        EXPECT_EQ(asking.nextState, c.code);
        // Without a new code nothing changes.
        screens.AfterRender(true);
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
    screens.AfterRender(false);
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
    screens.AfterRender(false);
    EXPECT_EQ(screens.Current(), &frontEnd);
    EXPECT_EQ(arcade.enters, 1);
    EXPECT_EQ(frontEnd.enters, 1);
    EXPECT_TRUE(frontEnd.paused);
    // Even when the front end itself refuses.
    frontEnd.refuse = true;
    frontEnd.nextState = NextState::FrontEnd;
    screens.AfterRender(true);
    EXPECT_EQ(screens.Current(), &frontEnd);
    EXPECT_EQ(frontEnd.enters, 3);
    EXPECT_EQ(frontEnd.leaves, 1);
}

// Every screen's refused Enter, for each code that leads to it, ends on the
// front end with its Enter run once more.
TEST_F(Screens, EveryRefusedEnterEndsOnTheFrontEnd)
{
    BuildAll();
    Probe &frontEnd = probes[int(ScreenId::FrontEnd)];
    for (const CodeCase &c : kAllBuilt) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        Probe &target = probes[c.screen];
        frontEnd.refuse = false;
        target.refuse = true;
        Probe asking;
        screens.Start(&asking, true);
        const int frontEnters = frontEnd.enters;
        asking.nextState = c.code;
        screens.AfterRender(true);
        EXPECT_EQ(screens.Current(), &frontEnd);
        // The refusing front end itself: its Enter runs twice.
        EXPECT_EQ(frontEnd.enters, frontEnters + (c.screen == int(ScreenId::FrontEnd) ? 2 : 1));
        target.refuse = false;
    }
}

// A paused screen's frame waits 50 ms before its Update; an active one does not.
TEST_F(Screens, APausedFrameSleepsFiftyMilliseconds)
{
    BuildAll();
    Sleeps().clear();
    ScreenSwitch recorded(&RecordSleep);
    for (int i = 0; i < ScreenCount; i++) {
        recorded.Set(ScreenId(i), &probes[i]);
    }
    recorded.Start(&start, true);
    recorded.Update();
    EXPECT_TRUE(Sleeps().empty());
    EXPECT_EQ(start.updates, 1);
    // The switch happens in the background: the new screen is paused at once
    // and the very next frame sleeps.
    start.nextState = NextState::DemoGame;
    recorded.AfterRender(false);
    Probe &demo = probes[int(ScreenId::DemoGame)];
    ASSERT_EQ(recorded.Current(), &demo);
    EXPECT_TRUE(demo.paused);
    recorded.Update();
    EXPECT_EQ(Sleeps(), std::vector<unsigned> { 50u });
    EXPECT_EQ(demo.updates, 1);
    // Activation resumes frames without the wait.
    EXPECT_TRUE(recorded.Activate(true));
    recorded.Update();
    EXPECT_EQ(Sleeps().size(), 1u);
    EXPECT_EQ(demo.updates, 2);
}

// Only changes of the activation pass: a second activation (or deactivation)
// in a row reports nothing to do and leaves the paused flag alone.
TEST_F(Screens, RepeatedActivationsChangeNothing)
{
    BuildAll();
    EXPECT_FALSE(screens.Activate(true)); // no current screen yet
    screens.Start(&start, true);
    EXPECT_FALSE(screens.Activate(true));
    EXPECT_FALSE(start.paused);
    EXPECT_TRUE(screens.Activate(false));
    EXPECT_TRUE(start.paused);
    EXPECT_FALSE(screens.Activate(false));
    EXPECT_TRUE(start.paused);
    EXPECT_TRUE(screens.Activate(true));
    EXPECT_FALSE(start.paused);
    EXPECT_FALSE(screens.Activate(true));
}

TEST_F(Screens, StopLeavesTheCurrentScreen)
{
    screens.Start(&start, true);
    EXPECT_EQ(start.enters, 1);
    screens.Stop();
    EXPECT_EQ(start.leaves, 1);
    EXPECT_EQ(screens.Current(), nullptr);
    screens.AfterRender(true);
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
