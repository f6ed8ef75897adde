// The per-frame state: key edges, typed characters and auto-repeat, the
// mouse, and the joystick values, driven through the scripted devices.
#include "input/keycodes.h"
#include "scripted_fixture.h"

#include <cmath>

namespace {

namespace input = platform::input;
constexpr std::uint8_t ScanA = 0x1E, ScanB = 0x30, ScanShift = 0x2A, ScanCtrl = 0x1D,
                       ScanNumLock = 0x45;

class InputState : public ScriptedInputTest { };

TEST_F(InputState, PressAndReleaseInOneFrame)
{
    ASSERT_TRUE(Start());
    backend.Key(ScanA, true);
    backend.Key(ScanA, false);
    Frame();
    EXPECT_TRUE(di->KeyPressed('A'));
    EXPECT_TRUE(di->KeyReleased('A'));
    EXPECT_EQ(di->keyEdge['A'], 3);
    EXPECT_EQ(di->keyState['A'], 0);
    Frame();
    EXPECT_EQ(di->keyEdge['A'], 0);
}

// Shift+Tab typed within one slow frame: Shift is up again by the time the
// frame reads it, yet the Tab went down under it.
TEST_F(InputState, ShiftHeldAsAKeyWentDownCountsWithinTheFrame)
{
    constexpr std::uint8_t ScanTab = 0x0F;
    ASSERT_TRUE(Start());
    backend.Key(ScanShift, true);
    backend.Key(ScanTab, true);
    backend.Key(ScanTab, false);
    backend.Key(ScanShift, false);
    Frame();
    EXPECT_TRUE(di->KeyPressedShifted(KeyCode::Tab));
    backend.Key(ScanTab, true);
    backend.Key(ScanTab, false);
    Frame();
    EXPECT_TRUE(di->KeyPressed(KeyCode::Tab));
    EXPECT_FALSE(di->KeyPressedShifted(KeyCode::Tab));
}

TEST_F(InputState, SeventeenthCharacterOfAFrameIsDropped)
{
    ASSERT_TRUE(Start());
    // Seventeen different keys: Q..P, A..L, Z..X (scan codes 0x10.. and 0x1E..).
    const std::uint8_t scans[17] = { 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
        0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x2D };
    for (std::uint8_t s : scans) {
        backend.Key(s, true);
    }
    Frame();
    EXPECT_EQ(listener.codes.size(), 16u);
    // The last key still went down and is held ('X' is 88).
    EXPECT_TRUE(di->KeyPressed('X'));
    EXPECT_EQ(di->keyState['X'], 1);
    EXPECT_EQ(listener.codes.back(), 'h');
}

TEST_F(InputState, AnyKeyIncludesUnmappedKeys)
{
    ASSERT_TRUE(Start());
    EXPECT_FALSE(di->KeyPressed(-1));
    backend.Key(ScanNumLock, true); // no entry in the tables: code 0
    Frame();
    EXPECT_TRUE(di->KeyPressed(-1));
    EXPECT_TRUE(di->KeyPressed(0));
    EXPECT_FALSE(di->KeyPressed(256));
    EXPECT_FALSE(di->KeyReleased(-1));
}

TEST_F(InputState, CtrlIsPassedWithEachCharacter)
{
    ASSERT_TRUE(Start());
    backend.Key(ScanCtrl, true);
    backend.Key(ScanA, true);
    Frame();
    ASSERT_EQ(listener.codes.size(), 1u);
    EXPECT_TRUE(listener.ctrl[0]);
}

// Repeats while A is held for `frames` frames of length dt, counting the
// first character too.
int CharactersWhileHeld(
    ScriptedInputTest &t, RecordingListener &l, input::ScriptedInput &b, float dt, int frames)
{
    (void)t;
    b.Key(ScanA, true);
    for (int i = 0; i < frames; i++) {
        FrameTime = dt;
        TheInput->Update();
    }
    return static_cast<int>(l.codes.size());
}

struct RepeatCase {
    const char *name;
    float dt;
    int frames;
    int characters;
};
// The first repeat comes on the first frame whose summed time since the
// press is above 0.35 s, later ones when 0.1 s more has passed, at most one
// a frame. At 25 fps (0.04 s): press at frame 0, repeats at frames 9, 12,
// 15, 18 (the timer restarts at 0.25 and needs three more frames). At 7 fps
// every frame from the fourth repeats.
const RepeatCase RepeatCases[] = {
    { "At25fpsBeforeTheFirstRepeat", 0.04f, 9, 1 },
    { "At25fpsFirstRepeat", 0.04f, 10, 2 },
    { "At25fpsFourRepeats", 0.04f, 19, 5 },
    { "At7fps", 1.0f / 7.0f, 6, 4 },
};

class Repeat : public ScriptedInputTest, public ::testing::WithParamInterface<RepeatCase> { };

TEST_P(Repeat, Timeline)
{
    const RepeatCase &c = GetParam();
    ASSERT_TRUE(Start());
    EXPECT_EQ(CharactersWhileHeld(*this, listener, backend, c.dt, c.frames), c.characters);
    for (int code : listener.codes) {
        EXPECT_EQ(code, 'a');
    }
}

INSTANTIATE_TEST_SUITE_P(InputRepeat, Repeat, ::testing::ValuesIn(RepeatCases),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(InputState, RepeatStopsOnAKeyWithoutCharacter)
{
    ASSERT_TRUE(Start());
    backend.Key(ScanA, true);
    Frame(0.04f);
    backend.Key(ScanShift, true); // no character: lastChar 0
    for (int i = 0; i < 30; i++) {
        Frame(0.04f);
    }
    EXPECT_EQ(listener.codes.size(), 1u);
}

TEST_F(InputState, NewListenerGetsNoRepeat)
{
    ASSERT_TRUE(Start());
    backend.Key(ScanA, true);
    Frame(0.04f);
    RecordingListener other;
    di->SetKeyListener(&other);
    for (int i = 0; i < 30; i++) {
        Frame(0.04f);
    }
    EXPECT_TRUE(other.codes.empty());
    EXPECT_EQ(listener.codes.size(), 1u);
}

TEST_F(InputState, SameListenerAgainKeepsTheRepeat)
{
    ASSERT_TRUE(Start());
    backend.Key(ScanA, true);
    Frame(0.04f);
    di->SetKeyListener(&listener);
    for (int i = 0; i < 10; i++) {
        Frame(0.04f);
    }
    EXPECT_GT(listener.codes.size(), 1u);
}

TEST_F(InputState, RepeatStopsWhenTheWindowLosesFocus)
{
    ASSERT_TRUE(Start());
    backend.Key(ScanA, true);
    Frame(0.04f);
    // Focus goes elsewhere while A is held: the key-up never arrives. The
    // application disables keyboard and mouse and resets the input.
    backend.LoseFocus();
    di->EnableKeyboard(false);
    di->EnableMouse(false);
    di->Reset();
    for (int i = 0; i < 30; i++) {
        Frame(0.04f);
    }
    EXPECT_EQ(listener.codes.size(), 1u);
    EXPECT_EQ(di->keyState['A'], 0);
}

TEST_F(InputState, ListenerThatLeavesStopsDelivery)
{
    struct Leaving : KeyListener {
        void OnChar(int, bool) override
        {
            count++;
            TheInput->SetKeyListener(nullptr);
        }
        int count = 0;
    } leaving;
    ASSERT_TRUE(Start(false));
    di->SetKeyListener(&leaving);
    backend.Key(ScanA, true);
    backend.Key(ScanB, true);
    Frame();
    EXPECT_EQ(leaving.count, 1);
}

TEST_F(InputState, InjectedKeyHasAnEdgeButIsNotHeld)
{
    ASSERT_TRUE(Start());
    Frame();
    di->InjectKey(KeyCode::Backspace);
    EXPECT_TRUE(di->KeyPressed(KeyCode::Backspace));
    EXPECT_EQ(di->keyState[KeyCode::Backspace], 0);
    ASSERT_EQ(listener.codes.size(), 1u);
    EXPECT_EQ(listener.codes[0], KeyCode::Backspace);
    EXPECT_FALSE(listener.ctrl[0]);
}

TEST_F(InputState, NoListenerDropsCharacters)
{
    ASSERT_TRUE(Start(false));
    backend.Key(ScanA, true);
    Frame();
    di->SetKeyListener(&listener);
    Frame();
    EXPECT_TRUE(listener.codes.empty());
    EXPECT_EQ(di->keyState['A'], 1);
}

TEST_F(InputState, Mouse)
{
    ASSERT_TRUE(Start());
    backend.MouseMove(3, -4);
    backend.MouseMove(10, 1);
    backend.Wheel(240);
    backend.MouseButton(0, true);
    backend.MouseButton(2, true);
    backend.MouseButton(2, false);
    Frame();
    EXPECT_EQ(di->mouseDX, 13.0f);
    EXPECT_EQ(di->mouseDY, -3.0f);
    // 240 units at 120 a notch.
    EXPECT_EQ(di->mouseWheel, 2.0f);
    EXPECT_TRUE(di->MouseWheel(0));
    EXPECT_FALSE(di->MouseWheel(1));
    EXPECT_TRUE(di->MouseWheel(5));
    EXPECT_TRUE(di->MouseButtonPressed(0));
    EXPECT_EQ(di->mouseButton[0], 1);
    EXPECT_TRUE(di->MouseButtonPressed(2));
    EXPECT_TRUE(di->MouseButtonReleased(2));
    EXPECT_EQ(di->mouseButton[2], 0);
    EXPECT_TRUE(di->MouseButtonPressed(-1));
    EXPECT_FALSE(di->MouseButtonPressed(8));

    backend.Wheel(-120);
    backend.MouseButton(0, false);
    Frame();
    EXPECT_EQ(di->mouseDX, 0.0f);
    EXPECT_EQ(di->mouseWheel, -1.0f);
    EXPECT_TRUE(di->MouseWheel(1));
    EXPECT_FALSE(di->MouseWheel(0));
    EXPECT_TRUE(di->MouseButtonReleased(0));
    EXPECT_FALSE(di->MouseButtonPressed(-1));
    EXPECT_TRUE(di->MouseHasWheel());
    EXPECT_EQ(di->MouseButtonCount(), 5);
}

TEST_F(InputState, OutOfRangeSticksAndButtons)
{
    ASSERT_TRUE(Start());
    const float *shared = di->JoystickXY(7);
    EXPECT_EQ(shared[0], 0.0f);
    EXPECT_EQ(shared[1], 0.0f);
    EXPECT_EQ(di->JoystickTwistThrottle(-1), shared);
    EXPECT_EQ(di->JoystickSliders(4), shared);
    EXPECT_FALSE(di->JoystickPovPressed(4, 0));
    EXPECT_FALSE(di->JoystickButtonDown(0, 16));
    EXPECT_FALSE(di->JoystickButtonPressed(0, 16));
    EXPECT_FALSE(di->JoystickButtonPressed(4, 0));
}

// ---- joysticks ----

class InputStick : public ScriptedInputTest {
protected:
    void SetUp() override
    {
        ScriptedInputTest::SetUp();
        backend.sticks.resize(2);
        ASSERT_TRUE(Start());
        ASSERT_TRUE(di->EnableJoystick(0, true));
        ASSERT_TRUE(di->EnableJoystick(1, true));
    }
};

struct AxisCase {
    const char *name;
    std::uint32_t offset;
    double fraction; // of the raw range
    float deadZone;  // the game's own threshold
    float expected;
    int pair;  // 0 stickXY, 1 stickTwistThrottle, 2 sliders
    int index; // within the pair
};
// The device shapes each axis: up to 10 % of its travel reads 0, from 70 %
// on full, linearly between, in -100..100; the game scales by 0.01 and
// drops values not above its dead zone (0.5 when the front end sets it).
const AxisCase AxisCases[] = {
    { "XInsideDeviceDeadZone", input::JoyOffset::X, 0.05, 0.0f, 0.0f, 0, 0 },
    { "XAtForty", input::JoyOffset::X, 0.40, 0.0f, 0.5f, 0, 0 },
    { "XAtFortyUnderGameDeadZone", input::JoyOffset::X, 0.40, 0.5f, 0.0f, 0, 0 },
    { "XAtFiftyFive", input::JoyOffset::X, 0.55, 0.5f, 0.75f, 0, 0 },
    { "XSaturated", input::JoyOffset::X, 0.80, 0.5f, 1.0f, 0, 0 },
    { "YBackwards", input::JoyOffset::Y, -1.0, 0.0f, -1.0f, 0, 1 },
    { "ZIsThrottle", input::JoyOffset::Z, 0.40, 0.0f, 0.5f, 1, 1 },
    { "RzIsTwist", input::JoyOffset::Rz, -0.40, 0.0f, -0.5f, 1, 0 },
    { "Slider0", input::JoyOffset::Slider0, 0.40, 0.0f, 0.5f, 2, 0 },
    { "Slider1", input::JoyOffset::Slider1, -0.80, 0.0f, -1.0f, 2, 1 },
};

class StickAxis : public InputStick, public ::testing::WithParamInterface<AxisCase> { };

TEST_P(StickAxis, ShapedIntoThePair)
{
    const AxisCase &c = GetParam();
    di->deadZone[1] = c.deadZone;
    int raw = static_cast<int>(std::lround(c.fraction * (c.fraction < 0 ? 32768.0 : 32767.0)));
    backend.StickAxis(1, c.offset, raw);
    Frame();
    const float *pair = c.pair == 0 ? di->JoystickXY(1)
        : c.pair == 1               ? di->JoystickTwistThrottle(1)
                                    : di->JoystickSliders(1);
    EXPECT_NEAR(pair[c.index], c.expected, 1e-6f);
    // Stick 0 is untouched.
    EXPECT_EQ(di->JoystickXY(0)[0], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(InputAxes, StickAxis, ::testing::ValuesIn(AxisCases),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(InputStick, OtherAxesAreIgnored)
{
    backend.StickAxis(0, input::JoyOffset::Rx, 32767);
    backend.StickAxis(0, input::JoyOffset::Ry, 32767);
    Frame();
    EXPECT_EQ(di->stickXY[0][0], 0.0f);
    EXPECT_EQ(di->stickTwistThrottle[0][0], 0.0f);
    EXPECT_EQ(di->stickThird[0][0], 0.0f);
}

struct HatCase {
    const char *name;
    std::vector<std::uint32_t> angles; // hundredths of a degree, in order, in one frame
    std::uint8_t edges;
    float first, second;
};
// The hat's pair is (sine, cosine) of its angle; an edge records a value
// moving outward past 0.5 or -0.5, never one returning to the centre.
const HatCase HatCases[] = {
    { "North", { 0 }, 4, 0.0f, 1.0f },
    { "NorthThenEast", { 0, 9000 }, 4 | 2, 1.0f, 0.0f },
    { "SouthWest", { 22500 }, 1 | 8, -0.7071f, -0.7071f },
    { "West", { 27000 }, 1, -1.0f, 0.0f },
    { "South", { 18000 }, 8, 0.0f, -1.0f },
    { "NorthThenCentre", { 0, input::PovCentred }, 4, 0.0f, 0.0f },
    { "NorthEastEast", { 0, 4500, 9000 }, 4 | 2, 1.0f, 0.0f },
};

class Hat : public InputStick, public ::testing::WithParamInterface<HatCase> { };

TEST_P(Hat, PairAndEdges)
{
    const HatCase &c = GetParam();
    for (std::uint32_t a : c.angles) {
        backend.StickPov(0, a);
    }
    Frame();
    EXPECT_EQ(di->povEdge[0], c.edges);
    EXPECT_NEAR(di->stickThird[0][0], c.first, 1e-3f);
    EXPECT_NEAR(di->stickThird[0][1], c.second, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(InputHats, Hat, ::testing::ValuesIn(HatCases),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(InputStick, HatFromNorthToEastInTwoFramesSetsOnlyRight)
{
    backend.StickPov(0, 0);
    Frame();
    backend.StickPov(0, 9000);
    Frame();
    // The second value falling from 1 to 0 crosses no threshold.
    EXPECT_EQ(di->povEdge[0], 2);
    EXPECT_TRUE(di->JoystickPovPressed(0, 1));
    EXPECT_FALSE(di->JoystickPovPressed(0, 0));
    EXPECT_TRUE(di->JoystickPovPressed(0, 9));
}

TEST_F(InputStick, SlidersNeverMoveTheHat)
{
    // A throttle slider resting at full: no hat edge now, and none when the
    // hat returns to the centre later.
    backend.StickAxis(0, input::JoyOffset::Slider0, 32767);
    backend.StickAxis(0, input::JoyOffset::Slider1, -32768);
    Frame();
    EXPECT_EQ(di->povEdge[0], 0);
    EXPECT_EQ(di->stickThird[0][0], 0.0f);
    backend.StickPov(0, 0);
    backend.StickPov(0, input::PovCentred);
    Frame();
    EXPECT_EQ(di->povEdge[0], 4);
    EXPECT_EQ(di->JoystickSliders(0)[0], 1.0f);
    EXPECT_EQ(di->JoystickSliders(0)[1], -1.0f);
}

TEST_F(InputStick, Buttons)
{
    backend.StickButton(1, 3, true);
    backend.StickButton(0, 15, true);
    backend.StickButton(0, 16, true); // beyond the sixteen the game reads
    Frame();
    EXPECT_TRUE(di->JoystickButtonDown(1, 3));
    EXPECT_FALSE(di->JoystickButtonDown(0, 3));
    EXPECT_TRUE(di->JoystickButtonPressed(1, 3));
    EXPECT_TRUE(di->JoystickButtonPressed(-1, 3));
    EXPECT_TRUE(di->JoystickButtonPressed(-1, -1));
    EXPECT_TRUE(di->JoystickButtonPressed(0, 15));
    // Bit 2s for stick s: stick 1 holds button 3.
    EXPECT_EQ(di->stickButton[3], 1 << 2);
    EXPECT_EQ(di->stickEdge[3], 1 << 2);
    backend.StickButton(1, 3, false);
    Frame();
    EXPECT_FALSE(di->JoystickButtonDown(1, 3));
    EXPECT_TRUE(di->JoystickButtonReleased(1, 3));
    EXPECT_TRUE(di->JoystickButtonReleased(-1, -1));
    EXPECT_FALSE(di->JoystickButtonPressed(-1, -1));
    EXPECT_EQ(di->stickEdge[3], 2 << 2);
    EXPECT_TRUE(di->JoystickButtonDown(0, 15));
}

TEST_F(InputStick, ResetClearsStateAndBufferedEvents)
{
    backend.StickAxis(0, input::JoyOffset::X, 32767);
    backend.StickButton(0, 1, true);
    Frame();
    EXPECT_EQ(di->stickXY[0][0], 1.0f);
    backend.StickButton(0, 2, true); // waiting when the screen changes
    di->Reset();
    EXPECT_EQ(di->stickXY[0][0], 0.0f);
    EXPECT_EQ(di->stickButton[1], 0);
    Frame();
    EXPECT_FALSE(di->JoystickButtonDown(0, 2));
}

} // namespace
