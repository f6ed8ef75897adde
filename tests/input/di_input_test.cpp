// DI on the scripted devices: creation steps and their failures, the log
// lines, acquiring, per-frame read errors, the device buffer, and force
// feedback translated into haptic calls.
#include "platform/input/haptic.h"
#include "scripted_fixture.h"

#include <cstring>

namespace {

namespace input = platform::input;
using ::testing::HasSubstr;
using ::testing::Not;

class InputDI : public ScriptedInputTest { };

// All devices are listed before the first one is opened, so the log has a block of names followed
// by a block of OK lines in the same order.
TEST_F(InputDI, StartUpLog)
{
    backend.sticks.resize(2);
    backend.sticks[0].name = "Pad One";
    backend.sticks[0].subtype = input::SubtypeGamepad;
    backend.sticks[1].name = "Stick Two";
    backend.sticks[1].subtype = 9; // not a subtype the log knows
    ASSERT_TRUE(Start());
    EXPECT_EQ(startLog,
        "\n==================== INPUT\n"
        "Keyboard (Keyboard)\n"
        "Mouse (Mouse)\n"
        "Joystick (Pad One)\n\tGamepad (HID)\n"
        "Joystick (Stick Two)\n\tBogus subtype (HID)\n"
        "Keyboard OK\n"
        "Mouse OK\n"
        "Pad One OK\n"
        "Stick Two OK\n");
    EXPECT_TRUE(di->HasKeyboard());
    EXPECT_TRUE(di->HasMouse());
    EXPECT_TRUE(di->KeyboardAcquired());
    EXPECT_TRUE(di->MouseAcquired());
    EXPECT_TRUE(di->JoystickPresent(1));
    EXPECT_FALSE(di->JoystickAcquired(1)); // joysticks wait for EnableJoystick
    EXPECT_STREQ(di->JoystickName(0), "Pad One");
    EXPECT_EQ(di->JoystickName(2), nullptr);
    EXPECT_EQ(di->JoystickAxisCount(0), 6);
    EXPECT_EQ(di->JoystickButtonCount(0), 16);
    EXPECT_TRUE(di->JoystickHasPov(0));
    // Every joystick counts as a controller.
    EXPECT_TRUE(di->JoystickIsController(1));
    EXPECT_FALSE(di->JoystickIsController(2));
    EXPECT_FALSE(di->JoystickHasForceFeedback(0));
    EXPECT_EQ(di->GetErrorStep(), 0);
}

TEST_F(InputDI, DevicesAreSetUpAsTheGameReadsThem)
{
    backend.sticks.resize(1);
    ASSERT_TRUE(Start());
    // The calls are joined into one string so that the comparison covers their order as well as
    // their values: a call added, dropped or moved fails the test. Dead zone and saturation count
    // in ten-thousandths, so 10 % is 1000 and 70 % is 7000.
    std::string calls;
    for (const std::string &c : backend.calls) {
        calls += c + "\n";
    }
    // Non-exclusive foreground (2 | 4) for keyboard and mouse, exclusive
    // foreground (1 | 4) for the stick; 32 buffered events each; the
    // stick's shaping: 10 % dead zone, 70 % saturation, -100..100.
    EXPECT_EQ(calls,
        "Keyboard Cooperate 6\n"
        "Keyboard Format 1\n"
        "Keyboard SetProperty BufferSize 32\n"
        "Mouse Cooperate 6\n"
        "Mouse Format 2\n"
        "Mouse SetProperty BufferSize 32\n"
        "Mouse SetProperty AxisMode 0\n"
        "Joystick 0 Cooperate 5\n"
        "Joystick 0 Format 3\n"
        "Joystick 0 SetProperty AutoCenter 0\n"
        "Joystick 0 SetProperty BufferSize 32\n"
        "Joystick 0 SetProperty AxisMode 1\n"
        "Joystick 0 SetProperty DeadZone 1000\n"
        "Joystick 0 SetProperty Saturation 7000\n"
        "Joystick 0 SetRange -100 100\n");
}

// One creation step that is made to fail, with what Start must then report. The name becomes part
// of the test's name, where GoogleTest accepts only letters, digits and underscores.
struct FailCase {
    const char *name;
    // Apart from "" and "enum", this is the key under which the backend looks up a forced failure,
    // so it must match the text of the call exactly.
    const char *call; // forced to fail with Generic; "" for the directory itself
    int step;
    const char *line;
};
const FailCase FailCases[] = {
    { "DirectInputCreate", "", 1, "DI::CreateDevice DirectInputCreate failed 80004005\n" },
    { "Enumerate", "enum", 2, "DI::CreateDevice EnumDevices failed 80004005\n" },
    { "Keyboard", "Create Keyboard", 3,
        "DI::CreateDevice CreateDevice[Keyboard] failed 80004005\n" },
    { "Mouse", "Create Mouse", 4, "DI::CreateDevice CreateDevice[Mouse] failed 80004005\n" },
};

class CreateFailure : public InputDI, public ::testing::WithParamInterface<FailCase> { };

TEST_P(CreateFailure, StopsWithStepAndCode)
{
    const FailCase &c = GetParam();
    // Creating the directory and enumerating have result fields of their own in the backend; the
    // device steps are failed through the name of the call.
    if (std::strcmp(c.call, "") == 0) {
        backend.createResult = input::Generic;
    } else if (std::strcmp(c.call, "enum") == 0) {
        backend.enumResult = input::Generic;
    } else {
        backend.failures[c.call] = input::Generic;
    }
    EXPECT_FALSE(Start());
    EXPECT_EQ(di->GetErrorStep(), c.step);
    EXPECT_EQ(di->GetErrorCode(), input::Generic);
    EXPECT_THAT(startLog, HasSubstr(c.line));
    // Start-up shows the message from the two queries and gives up; a
    // later Init releases what was made.
    di->Shutdown();
    // In the Mouse case the keyboard step has already passed, so this also checks that a partly
    // built set of devices is released.
    EXPECT_EQ(backend.OpenDevices(), 0);
}

INSTANTIATE_TEST_SUITE_P(InputSteps, CreateFailure, ::testing::ValuesIn(FailCases),
    [](const auto &info) { return std::string(info.param.name); });

// The log stops right after its heading: the window is checked before any device is listed.
TEST_F(InputDI, HiddenWindowFailsBeforeAnyDevice)
{
    backend.windowVisible = false;
    EXPECT_FALSE(Start());
    EXPECT_EQ(startLog, "\n==================== INPUT\nInvalid (or invisible) window!\n");
    EXPECT_EQ(backend.OpenDevices(), 0);
}

TEST_F(InputDI, JoystickFailuresOnlyLeaveThatStickOut)
{
    // Sticks 0 to 2 fail at one step each: creation, cooperative level and data format. Stick 3 is
    // merely not attached, and stick 4 is one more than the four that get opened.
    backend.sticks.resize(5);
    for (int i = 0; i < 5; i++) {
        backend.sticks[static_cast<std::size_t>(i)].name = "Stick " + std::to_string(i);
    }
    // Being unattached is logged as a question but does not stop the set-up, so this stick still
    // ends with its OK line and counts as present.
    backend.sticks[3].attached = false;
    backend.failures["Create Joystick 0"] = input::Generic;
    backend.failures["Cooperate Joystick 1"] = input::OtherAppHasPriority;
    backend.failures["Format Joystick 2"] = input::InvalidParam;
    ASSERT_TRUE(Start());
    EXPECT_THAT(startLog, HasSubstr("DI::CreateDevice CreateDevice[Joystick 0] failed 80004005\n"));
    EXPECT_THAT(startLog, HasSubstr("DI::CreateDevice SetCoopLevel[Joystick 1] failed 80070005\n"));
    EXPECT_THAT(
        startLog, HasSubstr("DI::CreateDevice SetDataFormat[Joystick 2] failed 80070057\n"));
    EXPECT_THAT(startLog, HasSubstr("DI::CreateDevice Joystick 3 not attached?\nStick 3 OK\n"));
    // The fifth stick is listed but never opened.
    EXPECT_THAT(startLog, HasSubstr("Joystick (Stick 4)\n"));
    EXPECT_THAT(startLog, Not(HasSubstr("Stick 4 OK")));
    EXPECT_FALSE(di->JoystickPresent(0));
    EXPECT_FALSE(di->JoystickPresent(1));
    EXPECT_FALSE(di->JoystickPresent(2));
    EXPECT_TRUE(di->JoystickPresent(3));
    // A stick that was left out answers 0 axes, not the 6 that a scripted stick has.
    EXPECT_EQ(di->JoystickAxisCount(1), 0);
    // Recorded, though start-up goes on.
    EXPECT_EQ(di->GetErrorStep(), 5);
    // Sticks 1 and 2 had been created before their later step failed, so the count also shows that
    // they were released again.
    EXPECT_EQ(backend.OpenDevices(), 3); // keyboard, mouse, stick 3
}

TEST_F(InputDI, JoystickNames)
{
    backend.sticks.resize(2);
    backend.sticks[0].name = std::string(50, 'N');
    // A stick whose name cannot be read still has an empty name; the null pointer is the answer
    // for a stick that does not exist.
    backend.failures["Name Joystick 1"] = input::Generic;
    ASSERT_TRUE(Start());
    // Cut to the 39 characters the name buffer holds.
    EXPECT_EQ(std::string(di->JoystickName(0)), std::string(39, 'N'));
    EXPECT_STREQ(di->JoystickName(1), "");
}

TEST_F(InputDI, AcquireFailuresAreLogged)
{
    backend.sticks.resize(1);
    // The keyboard is refused by a forced result, the mouse and the stick by the inactive window
    // below; both causes give the same code, 80070005.
    backend.failures["Acquire Keyboard"] = input::OtherAppHasPriority;
    ::testing::internal::CaptureStdout();
    // Init is called directly, without Start, so that the first attempt to acquire each device is
    // made here, where its result can be checked.
    ASSERT_TRUE(di->Init(Window()));
    EXPECT_FALSE(di->EnableKeyboard(true));
    backend.windowActive = false; // foreground devices need the active window
    EXPECT_FALSE(di->EnableMouse(true));
    EXPECT_FALSE(di->EnableJoystick(0, true));
    EXPECT_FALSE(di->EnableJoystick(2, true)); // no such stick: nothing logged
    std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(log, HasSubstr("DI::EnableKeyboard Acquire failed 80070005\n"));
    EXPECT_THAT(log, HasSubstr("DI::EnableMouse Acquiring failed 80070005\n"));
    EXPECT_THAT(log, HasSubstr("DI::EnableJoystick 0 failed 80070005\n"));
    EXPECT_THAT(log, Not(HasSubstr("DI::EnableJoystick 2")));
    backend.windowActive = true;
    EXPECT_TRUE(di->EnableMouse(true));
    EXPECT_TRUE(di->EnableMouse(true)); // already acquired
    // The result tells whether the request succeeded, not whether the device is now acquired:
    // switching off returns true as well.
    EXPECT_TRUE(di->EnableMouse(false));
    EXPECT_FALSE(di->MouseAcquired());
}

// One forced result for one device call, and the whole log of the frame in which it happens. The
// comparison is exact, so an empty line demands silence.
struct PollCase {
    const char *name;
    const char *call;
    input::Result result;
    const char *line; // "" when nothing is logged
};
// Whether a code is logged depends on the call as well as on the code: NotAcquired is silent from
// the keyboard read but logged from the mouse read.
const PollCase PollCases[] = {
    { "KeyboardReadFails", "Read Keyboard", input::Generic,
        "DI::PollDevices Poll[Keyboard] failed 80004005\n" },
    { "KeyboardNotAcquired", "Read Keyboard", input::NotAcquired, "" },
    { "KeyboardOverflowIsNoError", "Read Keyboard", input::BufferOverflow, "" },
    { "MousePollFails", "Poll Mouse", input::Generic,
        "DI::PollDevices Poll[Mouse] failed 80004005\n" },
    { "MouseReadFails", "Read Mouse", input::Generic,
        "DI::PollDevices GetDeviceData[mouse] failed 80004005\n" },
    { "MouseReadNotAcquired", "Read Mouse", input::NotAcquired,
        "DI::PollDevices GetDeviceData[mouse] failed 8007000C\n" },
    { "StickPollFails", "Poll Joystick 0", input::Generic,
        "DI::PollDevices Poll[Joystick 0] failed 80004005\n" },
    { "StickReadFails", "Read Joystick 0", input::Generic,
        "DI::PollDevices GetDeviceData[Joystick 0] failed 80004005\n" },
    { "StickInputLost", "Poll Joystick 0", input::InputLost, "" },
};

class PollError : public InputDI, public ::testing::WithParamInterface<PollCase> { };

TEST_P(PollError, LoggedOrNot)
{
    const PollCase &c = GetParam();
    backend.sticks.resize(1);
    ASSERT_TRUE(Start());
    // Start leaves joysticks unacquired, so without this the stick cases would run on a device
    // that is not in use. The failure is set afterwards so that it strikes the frame and not the
    // start-up.
    ASSERT_TRUE(di->EnableJoystick(0, true));
    backend.failures[c.call] = c.result;
    EXPECT_EQ(LoggedFrame(), c.line);
}

INSTANTIATE_TEST_SUITE_P(InputReads, PollError, ::testing::ValuesIn(PollCases),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(InputDI, FlushErrors)
{
    backend.sticks.resize(1);
    ASSERT_TRUE(Start());
    // The mouse's NotAcquired must leave no line between the other two. InputLost is logged here,
    // though the same code from polling a stick is silent.
    backend.failures["Flush Keyboard"] = input::Generic;
    backend.failures["Flush Mouse"] = input::NotAcquired; // silent
    backend.failures["Flush Joystick 0"] = input::InputLost;
    ::testing::internal::CaptureStdout();
    di->Reset();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
        "DI::FlushDevices GetDeviceData[keyboard] failed 80004005\n"
        "DI::FlushDevices GetDeviceData[Joystick 0] failed 8007001E\n");
}

TEST_F(InputDI, LostFocusDropsTheDevicesUntilEnabledAgain)
{
    ASSERT_TRUE(Start());
    backend.Key(0x1E, true);
    backend.LoseFocus();
    // The next read says input was lost; acquiring again fails quietly
    // while the window is in the background.
    EXPECT_EQ(LoggedFrame(), "");
    // The press of A came before the focus was lost. It must not leave the key held, as its
    // release might never be delivered to this window.
    EXPECT_EQ(di->keyState['A'], 0);
    EXPECT_FALSE(di->KeyboardAcquired());
    // Getting the focus back does not acquire the keyboard by itself; the explicit enable is what
    // makes the press of B arrive.
    backend.RegainFocus();
    EXPECT_TRUE(di->EnableKeyboard(true));
    backend.Key(0x30, true);
    Frame();
    EXPECT_TRUE(di->KeyPressed('B'));
}

TEST_F(InputDI, MoreThanABufferOfEventsArrivesOverFrames)
{
    ASSERT_TRUE(Start());
    // Twenty presses and releases of A: 40 events, 32 read a frame.
    for (int i = 0; i < 20; i++) {
        backend.Key(0x1E, true);
        backend.Key(0x1E, false);
    }
    Frame();
    // 32 events are 16 presses with their releases, and each press gives one code. The 8 events
    // left over bring the other 4 codes in the next frame, and the list is not cleared in between,
    // hence 20.
    EXPECT_EQ(listener.codes.size(), 16u);
    Frame();
    EXPECT_EQ(listener.codes.size(), 20u);
}

TEST_F(InputDI, AFloodOfEventsLosesNoKeyUp)
{
    ASSERT_TRUE(Start());
    // Ten keys go down, then a flood far beyond what the queue keeps, then
    // the ten come up: every key must end up released.
    const std::uint8_t held[10] = { 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19 };
    for (std::uint8_t s : held) {
        backend.Key(s, true);
    }
    for (int i = 0; i < 400; i++) {
        backend.Key(0x1E, true);
        backend.Key(0x1E, false);
    }
    for (std::uint8_t s : held) {
        backend.Key(s, false);
    }
    // The test sends 10 + 800 + 10 = 820 events. Forty frames of 32 can take 1280, so the queue is
    // empty at the end however many of them it kept.
    for (int i = 0; i < 40; i++) {
        Frame();
    }
    // All codes are checked, not just the ten held keys, because the A of the flood could also be
    // left down if its last release were dropped.
    for (int code = 0; code < 256; code++) {
        EXPECT_EQ(di->keyState[code], 0) << "key " << code << " stuck";
    }
}

// ---- force feedback ----

// The haptic device outlives the input object, which releases its effects
// first (the fixture's TearDown runs before members go).
class InputForce : public InputDI {
protected:
    // Puts a recording haptic device on stick 0. Call it before Start, since the effects are
    // created during start-up. The fixture owns the device and the stick has a plain pointer to
    // it; a second call would destroy the first device and leave earlier references dangling.
    input::RecordingHaptic &Haptic(unsigned supported = input::HapticAll, int slots = 8)
    {
        haptic = std::make_unique<input::RecordingHaptic>(supported, slots);
        backend.sticks.resize(1);
        backend.sticks[0].haptic = haptic.get();
        return *haptic;
    }
    // Clears the calls recorded while the effects were created, so a test sees just what it causes
    // itself. The check is an EXPECT because GoogleTest's ASSERT macros need a function that
    // returns void.
    input::RecordingHaptic &StartWithHaptic()
    {
        input::RecordingHaptic &h = Haptic();
        EXPECT_TRUE(Start());
        h.calls.clear();
        return h;
    }
    std::unique_ptr<input::RecordingHaptic> haptic;
};

TEST_F(InputForce, EffectsAreCreatedFromTheDevicesTypes)
{
    // Haptic and Start are called separately because StartWithHaptic would clear the very calls
    // this test compares.
    input::RecordingHaptic &h = Haptic();
    ASSERT_TRUE(Start());
    EXPECT_THAT(startLog,
        HasSubstr("FF - constant force \"Constant Force\"\n"
                  "FF - ramp force \"Ramp Force\"\n"
                  "FF - periodic force \"Sine\"\n"
                  "FF - periodic force \"Triangle\"\n"
                  "FF - periodic force \"Sawtooth Up\"\n"
                  "FF - periodic force \"Sawtooth Down\"\n"));
    // Every effect from one template: 0.1 s along X at full level; ramps
    // up from 0 and down to 0; waves with a 0.1 s period. There is no
    // square wave on these devices, so effect 3 is absent.
    std::vector<std::string> expected = {
        "autocenter 0",
        "gain 100",
        "new Constant dir=10000,0,0 len=100 level=32767 -> 0",
        "new Ramp dir=10000,0,0 len=100 start=0 end=32767 -> 1",
        "new Ramp dir=10000,0,0 len=100 start=32767 end=0 -> 2",
        "new Sine dir=10000,0,0 len=100 magnitude=32767 offset=0 phase=0 period=100 -> 3",
        "new Triangle dir=10000,0,0 len=100 magnitude=32767 offset=0 phase=0 period=100 -> 4",
        "new SawtoothUp dir=10000,0,0 len=100 magnitude=32767 offset=0 phase=0 period=100 -> 5",
        "new SawtoothDown dir=10000,0,0 len=100 magnitude=32767 offset=0 phase=0 period=100 -> 6",
    };
    // The number after the arrow is the device's own, given out in order of creation: 0 to 6 for
    // seven effects, with no gap for the missing square wave. The one ramp type yields two
    // effects, one rising and one falling.
    EXPECT_EQ(h.calls, expected);
    EXPECT_TRUE(di->JoystickHasForceFeedback(0));
    EXPECT_FALSE(di->forceEffect[0][DI::SquareWave]);

    h.calls.clear();
    di->Shutdown();
    EXPECT_EQ(h.calls.size(), 7u); // every effect destroyed
    EXPECT_EQ(h.calls[0], "destroy 0");
}

// One call of PlayForce and the exact haptic calls it must cause. The first case in full: (3, 4,
// 0) has length 5 and becomes 6000, 8000; magnitude 0.3 is level 3000, and 32767 * 3000 / 10000 is
// cut to 9830; 0.15 s is 150 ms.
struct ForceCase {
    const char *name;
    // An index in DI's terms, while the expected calls carry the device's own number: SawtoothDown
    // shows up as 6. The value 8 names no effect and must be ignored.
    int effect;
    // A vector shorter than 1 keeps its length, so 0.3 gives 3000 and not 10000. With 1e30 the
    // squared length does not fit a float, yet the result must still be 10000.
    Vec3 direction;
    // Magnitudes above 1 are capped, so 2.5 gives the full 32767, and zero plays nothing.
    // Durations end at 3600000 ms, one hour, which is what 1e9 seconds turns into; a force of 1 ms
    // is dropped.
    float magnitude, seconds;
    // In hertz: the period is 1000 / frequency cut to whole milliseconds, so 15 gives 66. Zero
    // drops the force even for a constant one, whose calls show no period.
    int frequency;
    // The update and start the haptic device sees; empty: no call at all.
    std::vector<std::string> calls;
};
// Direction: x and y scaled by 10000 after normalising a vector longer
// than 1; level: magnitude (capped at 1) times 10000, as 16-bit values
// 32767 * level / 10000; duration and period in whole milliseconds.
const ForceCase ForceCases[] = {
    { "KickNormalised", DI::ConstantForce, { 3, 4, 0 }, 0.3f, 0.15f, 10,
        { "update 0 Constant dir=6000,8000,0 len=150 level=9830", "run 0 x1" } },
    { "ShortDirectionKept", DI::ConstantForce, { 0.3f, 0, 0 }, 0.5f, 0.1f, 10,
        { "update 0 Constant dir=3000,0,0 len=100 level=16383", "run 0 x1" } },
    { "MagnitudeCapped", DI::ConstantForce, { 0, -1, 0 }, 2.5f, 0.2f, 10,
        { "update 0 Constant dir=0,-10000,0 len=200 level=32767", "run 0 x1" } },
    { "JoltAt15Hz", DI::SawtoothDown, { 0, 1, 0 }, 1.0f, 0.5f, 15,
        { "update 6 SawtoothDown dir=0,10000,0 len=500 magnitude=32767 offset=0 phase=0 period=66",
            "run 6 x1" } },
    { "RampUp", DI::RampUp, { 1, 0, 0 }, 0.5f, 1.0f, 1,
        { "update 1 Ramp dir=10000,0,0 len=1000 start=0 end=16383", "run 1 x1" } },
    { "RampDown", DI::RampDown, { 1, 0, 0 }, 0.5f, 1.0f, 1,
        { "update 2 Ramp dir=10000,0,0 len=1000 start=16383 end=0", "run 2 x1" } },
    { "HugeDirectionAndDuration", DI::ConstantForce, { 1e30f, 0, 0 }, 1.0f, 1e9f, 10,
        { "update 0 Constant dir=10000,0,0 len=3600000 level=32767", "run 0 x1" } },
    { "FrequencyZero", DI::ConstantForce, { 1, 0, 0 }, 1.0f, 1.0f, 0, {} },
    { "TooShort", DI::ConstantForce, { 1, 0, 0 }, 1.0f, 0.001f, 10, {} },
    { "NoMagnitude", DI::ConstantForce, { 1, 0, 0 }, 0.0f, 1.0f, 10, {} },
    { "AbsentSquare", DI::SquareWave, { 1, 0, 0 }, 1.0f, 1.0f, 10, {} },
    { "NoSuchEffect", 8, { 1, 0, 0 }, 1.0f, 1.0f, 10, {} },
};

class PlayForce : public InputForce, public ::testing::WithParamInterface<ForceCase> { };

TEST_P(PlayForce, HapticCalls)
{
    const ForceCase &c = GetParam();
    input::RecordingHaptic &h = StartWithHaptic();
    di->PlayForce(0, c.effect, c.direction, c.magnitude, c.seconds, c.frequency);
    // The whole list is compared, so the parameters must be updated before the effect is run, and
    // a rejected force must not reach the device at all.
    EXPECT_EQ(h.calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(InputForces, PlayForce, ::testing::ValuesIn(ForceCases),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(InputForce, DisabledOrMissingSticksPlayNothing)
{
    input::RecordingHaptic &h = StartWithHaptic();
    // Switching off succeeds and returns true; the false further down is for a stick that does not
    // exist.
    EXPECT_TRUE(di->EnableForceFeedback(0, false));
    EXPECT_FALSE(di->ForceFeedbackEnabled(0));
    di->PlayForce(0, DI::ConstantForce, { 1, 0, 0 }, 1.0f, 1.0f, 10);
    di->PlayForce(5, DI::ConstantForce, { 1, 0, 0 }, 1.0f, 1.0f, 10);
    EXPECT_FALSE(di->EnableForceFeedback(4, true));
    EXPECT_TRUE(h.calls.empty());
    // Releasing the devices turns force feedback back on.
    di->ReleaseDevices();
    // The setting does not survive a release, so a caller who wants force feedback off has to
    // switch it off again afterwards.
    EXPECT_TRUE(di->ForceFeedbackEnabled(0));
}

TEST_F(InputForce, HapticFailuresAreLogged)
{
    input::RecordingHaptic &h = StartWithHaptic();
    h.failUpdate = true;
    ::testing::internal::CaptureStdout();
    di->PlayForce(0, DI::ConstantForce, { 1, 0, 0 }, 1.0f, 1.0f, 10);
    // The update is let through again so that the second play gets as far as starting the effect
    // and meets the other failure.
    h.failUpdate = false;
    h.failRun = true;
    di->PlayForce(0, DI::ConstantForce, { 1, 0, 0 }, 1.0f, 1.0f, 10);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
        "Error configuring force (80004005)\nError playing force (80004005)\n");
}

TEST_F(InputForce, DeviceWithFewSlotsOrTypes)
{
    // Two effect slots and only a constant force and a ramp: the second
    // ramp finds no slot.
    Haptic(input::HapticConstant | input::HapticRamp, 2);
    // A missing effect does not fail start-up. The constant force and the rising ramp take the two
    // slots, which leaves none for the falling ramp.
    ASSERT_TRUE(Start());
    EXPECT_THAT(startLog, HasSubstr("Error creating rampdown force effect (80004005)\n"));
    EXPECT_TRUE(di->forceEffect[0][DI::RampUp]);
    EXPECT_FALSE(di->forceEffect[0][DI::RampDown]);
    // This one is absent for another reason: the device does not offer the type.
    EXPECT_FALSE(di->forceEffect[0][DI::SawtoothDown]);
}

TEST_F(InputForce, EnumerationFailureCreatesNothing)
{
    Haptic();
    // The stick does have a haptic device, but with its effects not enumerated it must report no
    // force feedback, while start-up still succeeds.
    backend.failures["Enumerate Joystick 0"] = input::Generic;
    ASSERT_TRUE(Start());
    EXPECT_THAT(startLog, HasSubstr("Error enumerating FF effects (80004005)\n"));
    EXPECT_FALSE(di->JoystickHasForceFeedback(0));
}

} // namespace
