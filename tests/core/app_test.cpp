// The frame timer on a stepped clock, and RunApp's loop, activation and
// failure codes on SDL's headless video driver.
#include "core/app.h"
#include "platform/system/system.h"
#include "platform/window/window.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace sys = platform::system;

namespace {

// The installed clock is a member of the fixture, so TearDown must take it out before the fixture
// is destroyed.
class FrameTimerTest : public ::testing::Test {
protected:
    void SetUp() override { sys::SetClock(&clock_); }
    void TearDown() override { sys::SetClock(nullptr); }
    // 1 MHz counter: one tick is one microsecond.
    sys::SteppedClock clock_ { 1000000 };
};

} // namespace

TEST_F(FrameTimerTest, TicksMeasureFramesAndElapsedTime)
{
    clock_.Set(5000000);
    FrameTimer::Init();
    clock_.Advance(250000);
    // Read before Tick, which overwrites it. The new value weighs the old rate twice and this
    // frame's once: an old rate of 1 would give (2 + 4) / 3 = 2.
    float smoothedBefore = SmoothedFrameRate;
    FrameTimer::Tick();
    EXPECT_FLOAT_EQ(FrameTime, 0.25f);
    EXPECT_FLOAT_EQ(FrameRate, 4.0f);
    EXPECT_FLOAT_EQ(SmoothedFrameRate, (2.0f * smoothedBefore + 4.0f) * 0.33333334f);
    clock_.Advance(500000);
    FrameTimer::Tick();
    EXPECT_FLOAT_EQ(FrameTime, 0.5f);
    EXPECT_FLOAT_EQ(ElapsedTime, 0.75f);

    // A frame under a microsecond still updates FrameTime.
    FrameTimer::Tick();
    EXPECT_EQ(FrameTime, 0.0f);
    // With no ticks passed the rate is that of a one-microsecond frame, not a division by zero.
    EXPECT_EQ(FrameRate, 1000000.0f);

    clock_.Advance(100);
    EXPECT_TRUE(FrameTimer::Reset());
    EXPECT_EQ(ElapsedTime, 0.0f);
    clock_.Advance(1000000);
    FrameTimer::Tick();
    EXPECT_FLOAT_EQ(ElapsedTime, 1.0f);
    // Reset clears the elapsed time but not the start of the running frame: the 100 ticks before
    // it still count, giving 1000100 ticks, while ElapsedTime holds only the 1000000 after it.
    EXPECT_FLOAT_EQ(FrameTime, 1.0001f);
}

TEST_F(FrameTimerTest, UnreadableCounterLeavesOutputsAlone)
{
    FrameTimer::Init();
    clock_.Advance(40000);
    FrameTimer::Tick();
    clock_.SetReadable(false);
    clock_.Advance(90000);
    FrameTimer::Tick();
    // Still the 40000 ticks of the last readable frame; the 90000 passed since are not measured.
    EXPECT_FLOAT_EQ(FrameTime, 0.04f);
    EXPECT_FALSE(FrameTimer::Reset());
}

TEST_F(FrameTimerTest, FixedStepClockAdvancesOnEveryTick)
{
    // The test never advances this clock by hand: 20000000 ticks at 1000000000 a second make each
    // frame 0.02 s.
    sys::SteppedClock fixed(1000000000, 20000000); // 20 ms a frame
    sys::SetClock(&fixed);
    FrameTimer::Init();
    for (int i = 0; i < 3; i++) {
        FrameTimer::Tick();
        EXPECT_FLOAT_EQ(FrameTime, 0.02f);
    }
    EXPECT_FLOAT_EQ(ElapsedTime, 0.06f);
}

// Seconds become nanoseconds, so 0.02 gives 20000000. Text that is not wholly a number, values of
// zero or less and values over the limit give 0; that limit lies between 1 and 11.
TEST(FixedStep, SettingGivesNanosecondsPerFrame)
{
    const struct {
        const char *value;
        std::int64_t step;
    } cases[] = { { "0.02", 20000000 }, { "1", 1000000000 }, { "", 0 }, { "abc", 0 }, { "0", 0 },
        { "-1", 0 }, { "0.02s", 0 }, { "11", 0 } };
    for (const auto &c : cases) {
        EXPECT_EQ(sys::FixedStepFromSetting(c.value), c.step) << c.value;
    }
}

namespace {

// An App that records what the framework calls on it.
class ProbeApp : public App {
public:
    // Counted from 1 and compared after updates has been raised; 0 would never match.
    int quitInFrame = 1;
    bool initResult = true;
    std::vector<bool> activations;
    int updates = 0, renders = 0, shutdowns = 0, inits = 0;
    int clientWidth = 0, clientHeight = 0;
    std::vector<std::pair<bool, bool>> postInFrame1; // activation messages to send

    bool Init() override
    {
        inits++;
        return initResult;
    }
    void Update() override
    {
        updates++;
        // Read during the frame, because the window no longer exists when RunApp returns.
        platform::window::ClientSize(TheWindow, clientWidth, clientHeight);
        if (updates == 1) {
            for (auto [active, minimized] : postInFrame1) {
                platform::window::PostActivate(active, minimized);
            }
        }
        // An exact match, so the extra frame after the quit does not ask to quit again.
        if (updates == quitInFrame) {
            QuitApp();
        }
    }
    void Render() override { renders++; }
    void Shutdown() override { shutdowns++; }
    void Activate(bool active) override { activations.push_back(active); }
};

class RunAppTest : public ::testing::Test {
protected:
    // Has to be in place before SDL's video starts, so it is set once ahead of the suite's first
    // test.
    static void SetUpTestSuite() { ::setenv("SDL_VIDEODRIVER", "dummy", 1); }
};

} // namespace

TEST_F(RunAppTest, OneMoreFrameRunsAfterTheQuitMessage)
{
    // Constructing the app is enough for RunApp to find it; it is not passed in.
    ProbeApp app;
    app.quitInFrame = 3;
    EXPECT_EQ(RunApp(nullptr), 0);
    EXPECT_EQ(app.updates, 4);
    EXPECT_EQ(app.renders, 4);
    EXPECT_EQ(app.shutdowns, 1);
    EXPECT_EQ(app.clientWidth, 640);
    EXPECT_EQ(app.clientHeight, 480);
    EXPECT_EQ(TheWindow, nullptr); // destroyed once the program is done with it
}

TEST_F(RunAppTest, FailedInitReturnsMinusThreeWithoutShutdown)
{
    ProbeApp app;
    app.initResult = false;
    EXPECT_EQ(RunApp(nullptr), -3);
    EXPECT_EQ(app.inits, 1);
    EXPECT_EQ(app.updates, 0);
    EXPECT_EQ(app.shutdowns, 0);
}

TEST_F(RunAppTest, MinimisedCountsAsInactive)
{
    ProbeApp app;
    // The messages are posted during frame 1, so the loop has to go round again to deliver them.
    app.quitInFrame = 2;
    // (focus, minimised) as the window system reports them.
    app.postInFrame1 = { { true, false }, { true, true }, { false, false }, { true, false } };
    EXPECT_EQ(RunApp(nullptr), 0);
    // Active means focused and not minimised, so { true, true } gives false. The two false results
    // in a row are both reported, not merged.
    EXPECT_EQ(app.activations, (std::vector<bool> { true, false, false, true }));
}
