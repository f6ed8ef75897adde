// The input layer on the SDL backend with SDL's virtual joysticks: axes,
// hat and buttons reach the per-frame state through SDL's own event path,
// shaped by the device's dead zone and saturation; force feedback reaches
// a recording haptic device. Runs on a real window (Xvfb in CI) or, with
// no display, on SDL's offscreen driver.
#include "core/app.h"
#include "core/maths.h"
#include "input/di_input.h"
#include "platform/input/sdl_input.h"
#include "platform/window/window.h"

#include <cmath>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>

namespace {

namespace input = platform::input;
namespace window = platform::window;
using ::testing::HasSubstr;

window::Window *TestWindow = nullptr;

class InputSdl : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!std::getenv("DISPLAY")) {
            ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        }
        MathTables::Build();
        ASSERT_TRUE(window::RegisterClass("InputTestWindow"));
        TestWindow = window::Create("InputTestWindow", "input test", 0, 0, 320, 240);
        ASSERT_NE(TestWindow, nullptr);
    }
    static void TearDownTestSuite()
    {
        window::Destroy(TestWindow);
        TestWindow = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(TestWindow, nullptr);
        input::SetBackend(nullptr);
        Pump();
    }
    void TearDown() override
    {
        di.reset();
        input::SetHapticOpener({});
    }

    // Starts the layer and returns the stick with this name, or -1.
    int Start(const char *name)
    {
        di = std::make_unique<DI>();
        ::testing::internal::CaptureStdout();
        bool ok = di->Init(TestWindow);
        log = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok) << log;
        for (int i = 0; i < 4; i++) {
            if (di->JoystickName(i) && std::string(di->JoystickName(i)) == name) {
                EXPECT_TRUE(di->EnableJoystick(i, true));
                return i;
            }
        }
        return -1;
    }
    // What the main loop does between frames: drain the window's messages
    // (SDL turns joystick changes into events on the way), then a frame.
    static void Pump()
    {
        window::Message m;
        while (window::PeekMessage(m)) { }
    }
    void Frame()
    {
        Pump();
        FrameTime = 1.0f / 60.0f;
        di->Update();
    }

    std::unique_ptr<DI> di;
    std::string log;
};

int Raw(double fraction)
{
    return static_cast<int>(std::lround(fraction * (fraction < 0 ? 32768.0 : 32767.0)));
}

TEST_F(InputSdl, FlightStickAxesHatAndButtons)
{
    input::VirtualJoystick vj("Virtual Flight Stick", 8, 20, 1);
    ASSERT_TRUE(vj.Attached());
    int s = Start("Virtual Flight Stick");
    ASSERT_GE(s, 0) << log;
    EXPECT_THAT(log, HasSubstr("Joystick (Virtual Flight Stick)\n\tFlightstick (HID)\n"));
    EXPECT_THAT(log, HasSubstr("Virtual Flight Stick OK\n"));
    EXPECT_EQ(di->JoystickAxisCount(s), 8);
    EXPECT_EQ(di->JoystickButtonCount(s), 20);
    EXPECT_TRUE(di->JoystickHasPov(s));

    struct Step {
        int axis;
        double fraction;
        float deadZone;
        const float *pair;
        int index;
        float expected;
    };
    // Axes 0..7 are X, Y, Z, Rx, Ry, Rz, slider 0, slider 1. The device
    // reads up to 10 % as 0 and from 70 % as full; the game's own dead zone
    // then drops values not above it.
    const Step steps[] = {
        { 0, 0.05, 0.0f, di->JoystickXY(s), 0, 0.0f },
        { 0, 0.40, 0.0f, di->JoystickXY(s), 0, 0.5f },
        { 0, 0.39, 0.5f, di->JoystickXY(s), 0, 0.0f }, // 48 steps: not above 0.5
        { 0, 0.80, 0.5f, di->JoystickXY(s), 0, 1.0f },
        { 1, -0.80, 0.5f, di->JoystickXY(s), 1, -1.0f },
        { 2, 0.55, 0.5f, di->JoystickTwistThrottle(s), 1, 0.75f },
        { 5, -0.40, 0.0f, di->JoystickTwistThrottle(s), 0, -0.5f },
        { 6, 1.0, 0.0f, di->JoystickSliders(s), 0, 1.0f },
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(testing::Message() << "axis " << st.axis << " at " << st.fraction);
        di->deadZone[s] = st.deadZone;
        vj.SetAxis(st.axis, Raw(st.fraction));
        Frame();
        EXPECT_NEAR(st.pair[st.index], st.expected, 1e-6f);
    }
    // The slider at full moved no hat.
    EXPECT_EQ(di->povEdge[s], 0);

    vj.SetHat(0, input::VirtualJoystick::HatUp);
    Frame();
    EXPECT_TRUE(di->JoystickPovPressed(s, 0));
    EXPECT_NEAR(di->stickThird[s][1], 1.0f, 1e-6f);
    vj.SetHat(0, input::VirtualJoystick::HatUp | input::VirtualJoystick::HatRight);
    Frame();
    EXPECT_TRUE(di->JoystickPovPressed(s, 1));
    EXPECT_NEAR(di->stickThird[s][0], 0.7071f, 1e-3f);
    vj.SetHat(0, input::VirtualJoystick::HatCentred);
    Frame();
    EXPECT_EQ(di->stickThird[s][0], 0.0f);
    EXPECT_EQ(di->povEdge[s], 0);

    vj.SetButton(3, true);
    vj.SetButton(15, true);
    vj.SetButton(16, true); // beyond the sixteen the game reads
    Frame();
    EXPECT_TRUE(di->JoystickButtonPressed(s, 3));
    EXPECT_TRUE(di->JoystickButtonDown(s, 15));
    vj.SetButton(3, false);
    Frame();
    EXPECT_TRUE(di->JoystickButtonReleased(s, 3));
    EXPECT_FALSE(di->JoystickButtonDown(s, 3));
}

TEST_F(InputSdl, GamepadLayout)
{
    input::VirtualJoystick pad("Virtual Pad", 6, 15, 0, true);
    ASSERT_TRUE(pad.Attached());
    int s = Start("Virtual Pad");
    ASSERT_GE(s, 0) << log;
    EXPECT_THAT(log, HasSubstr("Joystick (Virtual Pad)\n\tGamepad (HID)\n"));
    // Sticks on X, Y, Rx, Ry; both triggers on one centred Z.
    EXPECT_EQ(di->JoystickAxisCount(s), 5);
    EXPECT_EQ(di->JoystickButtonCount(s), 10);
    EXPECT_TRUE(di->JoystickHasPov(s));

    pad.SetAxis(0, Raw(0.8)); // left stick X
    pad.SetAxis(4, 32767);    // left trigger
    Frame();
    EXPECT_EQ(di->JoystickXY(s)[0], 1.0f);
    EXPECT_EQ(di->JoystickTwistThrottle(s)[1], 1.0f);
    pad.SetAxis(5, 32767); // right trigger as well: back to the centre
    Frame();
    EXPECT_EQ(di->JoystickTwistThrottle(s)[1], 0.0f);
    EXPECT_EQ(di->JoystickTwistThrottle(s)[0], 0.0f); // no Rz on a pad

    pad.SetButton(0, true);  // A
    pad.SetButton(9, true);  // left shoulder
    pad.SetButton(11, true); // pad up
    Frame();
    EXPECT_TRUE(di->JoystickButtonPressed(s, 0));
    EXPECT_TRUE(di->JoystickButtonPressed(s, 4));
    EXPECT_TRUE(di->JoystickPovPressed(s, 0));
}

TEST_F(InputSdl, FifthStickIsListedButNotOpened)
{
    std::vector<std::unique_ptr<input::VirtualJoystick>> sticks;
    for (int i = 0; i < 5; i++) {
        std::string name = "Virtual " + std::to_string(i);
        sticks.push_back(std::make_unique<input::VirtualJoystick>(name.c_str(), 2, 2, 0));
        ASSERT_TRUE(sticks.back()->Attached());
    }
    Start("none");
    EXPECT_THAT(log, HasSubstr("Joystick (Virtual 4)\n"));
    EXPECT_THAT(log, HasSubstr("Virtual 3 OK\n"));
    EXPECT_THAT(log, ::testing::Not(HasSubstr("Virtual 4 OK\n")));
    for (int i = 0; i < 4; i++) {
        EXPECT_TRUE(di->JoystickPresent(i));
    }
}

TEST_F(InputSdl, UnpluggedStickGoesQuiet)
{
    auto vj = std::make_unique<input::VirtualJoystick>("Virtual Unplugged", 2, 4, 0);
    int s = Start("Virtual Unplugged");
    ASSERT_GE(s, 0);
    vj->SetButton(1, true);
    Frame();
    EXPECT_TRUE(di->JoystickButtonDown(s, 1));
    vj->Detach();
    ::testing::internal::CaptureStdout();
    Frame();
    Frame();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(di->JoystickAcquired(s));
}

TEST_F(InputSdl, ForceFeedbackReachesTheHapticDevice)
{
    input::RecordingHaptic haptic;
    input::SetHapticOpener([&](const std::string &name) -> input::Haptic * {
        return name == "Virtual Force Stick" ? &haptic : nullptr;
    });
    input::VirtualJoystick vj("Virtual Force Stick", 2, 4, 0);
    input::VirtualJoystick other("Virtual Plain Stick", 2, 4, 0);
    int s = Start("Virtual Force Stick");
    ASSERT_GE(s, 0);
    EXPECT_THAT(log, HasSubstr("Virtual Force Stick OK\nFF - constant force \"Constant Force\"\n"));
    EXPECT_TRUE(di->JoystickHasForceFeedback(s));
    haptic.calls.clear();
    // The craft's firing kick: a constant force of 0.3 for 0.15 s.
    di->PlayForce(s, DI::ConstantForce, { 0, -1, 0 }, 0.3f, 0.15f, 10);
    std::vector<std::string> expected
        = { "update 0 Constant dir=0,-10000,0 len=150 level=9830", "run 0 x1" };
    EXPECT_EQ(haptic.calls, expected);
    for (int i = 0; i < 4; i++) {
        if (i != s && di->JoystickPresent(i)) {
            EXPECT_FALSE(di->JoystickHasForceFeedback(i));
        }
    }
    di.reset(); // effects go before the haptic device
}

TEST_F(InputSdl, InitNeedsAVisibleWindow)
{
    di = std::make_unique<DI>();
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(di->Init(nullptr));
    EXPECT_THAT(
        ::testing::internal::GetCapturedStdout(), HasSubstr("Invalid (or invisible) window!\n"));
    EXPECT_TRUE(input::WindowVisible(TestWindow));
}

} // namespace
