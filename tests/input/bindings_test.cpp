// The control bindings: the defaults, the held and pressed tests with the
// hat and wheel alternatives, and the exchange with a profile.
#include "core/config.h"
#include "input/bindings.h"
#include "input/keycodes.h"
#include "scripted_fixture.h"

#include <string>

namespace {

namespace input = platform::input;
using A = ControlAction;

// The bindings start from the profile's defaults (one table in core/controls.h); the
// default profile file is checked byte for byte against an independent writer in the core
// tests, so agreeing with the profile pins the values.
TEST(InputBindingsDefaults, MatchTheProfileDefaults)
{
    Profile profile;
    for (int i = 0; i < ControlBindings::ActionCount; i++) {
        const std::string name = ControlActionName(i);
        SCOPED_TRACE(name);
        std::int16_t key = -1, mouse = -1, button = -1;
        ASSERT_TRUE(profile.GetShort(("Player0/Key" + name).c_str(), key));
        ASSERT_TRUE(profile.GetShort(("Player0/Mou" + name).c_str(), mouse));
        ASSERT_TRUE(profile.GetShort(("Player0/But" + name).c_str(), button));
        EXPECT_EQ(PlayerBindings.keys[i], key);
        EXPECT_EQ(PlayerBindings.mouseButtons[i], mouse);
        EXPECT_EQ(PlayerBindings.joystickButtons[i], button);
    }
    std::int16_t wheel = -1, pov = -1;
    ASSERT_TRUE(profile.GetShort("Player0/MouWheel", wheel));
    ASSERT_TRUE(profile.GetShort("Player0/ButPOV", pov));
    EXPECT_EQ(PlayerBindings.wheelUsage, wheel);
    EXPECT_EQ(PlayerBindings.povUsage, pov);
}

// The profile's order is the actions' order, and its key codes are the input's: the keys the
// defaults put on named keys, by the names the input gives them.
TEST(InputBindingsDefaults, NamedKeys)
{
    struct NamedKey {
        A action;
        const char *profileName;
        int key;
    };
    const NamedKey cases[] = {
        { A::Torch, "Torch", '1' },
        { A::Weapon, "Weapon", KeyCode::Tab },
        { A::Fire, "Fire", KeyCode::Space },
        { A::Brake, "Brake", 'B' },
        { A::Forward, "Forward", KeyCode::Up },
        { A::Reverse, "Reverse", KeyCode::Down },
        { A::Left, "Left", KeyCode::Left },
        { A::Right, "Right", KeyCode::Right },
        { A::Remove, "Remove", KeyCode::Backspace },
        { A::Hyperspace, "Hyperspace", KeyCode::F1 },
        { A::Chat, "Chat", 'T' },
    };
    for (const NamedKey &c : cases) {
        SCOPED_TRACE(c.profileName);
        const int i = static_cast<int>(c.action);
        EXPECT_STREQ(ControlActionName(i), c.profileName);
        EXPECT_EQ(PlayerBindings.keys[i], c.key);
    }
    // Left button fires, middle selects; joystick buttons as the profile stores them.
    EXPECT_EQ(PlayerBindings.mouseButtons[static_cast<int>(A::Fire)], 0);
    EXPECT_EQ(PlayerBindings.mouseButtons[static_cast<int>(A::Select)], 2);
    EXPECT_EQ(
        PlayerBindings.mouseButtons[static_cast<int>(A::Torch)], ControlBindings::NoMouseButton);
    EXPECT_EQ(PlayerBindings.joystickButtons[static_cast<int>(A::Torch)],
        ControlBindings::NoJoystickButton);
}

TEST(InputBindingsDefaults, EachDeviceAlone)
{
    ControlBindings b {};
    b.SetDefaultKeys();
    EXPECT_EQ(b.mouseButtons[7], 0); // untouched
    EXPECT_EQ(b.wheelUsage, 0);
    b.SetDefaultMouse();
    EXPECT_EQ(b.wheelUsage, 2);
    EXPECT_EQ(b.povUsage, 0);
    b.SetDefaultJoystick();
    EXPECT_EQ(b.povUsage, 2);
}

class InputBindings : public ScriptedInputTest {
protected:
    void SetUp() override
    {
        ScriptedInputTest::SetUp();
        backend.sticks.resize(1);
        ASSERT_TRUE(Start());
        ASSERT_TRUE(di->EnableJoystick(0, true));
        b.SetDefaults();
    }
    ControlBindings b {};
};

TEST_F(InputBindings, DefaultMouseAndHatAndWheel)
{
    backend.MouseButton(0, true);
    backend.MouseButton(2, true);
    Frame();
    EXPECT_TRUE(b.Held(A::Fire, 0));
    EXPECT_TRUE(b.Pressed(A::Fire, 0));
    EXPECT_TRUE(b.Pressed(A::Select, -1));
    EXPECT_FALSE(b.Pressed(A::Prev, 0));

    // The hat selects: a crossing to the left is Prev, to the right Next.
    backend.StickPov(0, 27000);
    Frame();
    EXPECT_TRUE(b.Pressed(A::Prev, 0));
    EXPECT_FALSE(b.Pressed(A::Next, 0));
    EXPECT_FALSE(b.Pressed(A::Prev, -1)); // no player stick: no hat
    // The wheel selects: forward is Prev, backward Next.
    backend.Wheel(-120);
    Frame();
    EXPECT_TRUE(b.Pressed(A::Next, -1));
    EXPECT_FALSE(b.Pressed(A::Prev, -1));
    EXPECT_EQ(b.WheelWeaponStep(), 0);
    b.wheelUsage = 1;
    EXPECT_EQ(b.WheelWeaponStep(), -1);
    EXPECT_FALSE(b.Pressed(A::Next, -1));
}

TEST_F(InputBindings, UnboundValuesNeverCount)
{
    // Torch: no mouse button (8), no joystick button (16).
    backend.StickButton(0, 15, true);
    for (int m = 0; m < 8; m++) {
        backend.MouseButton(m, true);
    }
    Frame();
    b.keys[0] = 'Q';
    EXPECT_FALSE(b.Held(A::Torch, 0));
    EXPECT_FALSE(b.Pressed(A::Torch, 0));
    EXPECT_FALSE(b.Pressed(A::Torch, -1));
}

TEST_F(InputBindings, KeyCodesFromAProfileAreChecked)
{
    // A profile can hold any short: 300, or -1 (65535 once stored).
    for (std::int16_t stored :
        { std::int16_t { 300 }, std::int16_t { -1 }, std::int16_t { 256 } }) {
        SCOPED_TRACE(stored);
        ProfileBindings p;
        p.key[0] = stored;
        b.FromProfile(p);
        EXPECT_EQ(b.keys[0], static_cast<std::uint16_t>(stored));
        backend.Key(0x10, true);
        Frame();
        EXPECT_FALSE(b.Held(A::Torch, 0));
        EXPECT_FALSE(b.Pressed(A::Torch, 0));
        backend.Key(0x10, false);
        Frame();
    }
}

TEST_F(InputBindings, HatSteeringNeedsNinetyPercent)
{
    b.povUsage = 1;
    backend.StickPov(0, 4500); // up and right at once: 0.707 each
    Frame();
    EXPECT_FALSE(b.Held(A::Forward, 0));
    EXPECT_FALSE(b.Held(A::Right, 0));
    EXPECT_FALSE(b.Pressed(A::Next, 0)); // usage 1 does not select
    backend.StickPov(0, 0);
    Frame();
    EXPECT_TRUE(b.Held(A::Forward, 0));
    EXPECT_FALSE(b.Held(A::Reverse, 0));
    backend.StickPov(0, 27000);
    Frame();
    EXPECT_TRUE(b.Held(A::Left, 0));
    EXPECT_FALSE(b.Held(A::Left, -1));
}

TEST_F(InputBindings, SharedKeyMovesBothActions)
{
    b.keys[static_cast<int>(A::Brake)] = 'S';
    backend.Key(0x1F, true); // S
    Frame();
    EXPECT_TRUE(b.Pressed(A::Brake, -1));
    EXPECT_TRUE(b.Pressed(A::Select, -1));
    EXPECT_TRUE(b.Held(A::Brake, -1));
    EXPECT_TRUE(b.Held(A::Select, -1));
}

TEST_F(InputBindings, JoystickButtonOnTheChosenStickOrAny)
{
    backend.StickButton(0, 7, true);
    Frame();
    EXPECT_TRUE(b.Held(A::Fire, 0));
    EXPECT_TRUE(b.Pressed(A::Fire, 0));
    EXPECT_FALSE(b.Held(A::Fire, -1));
    EXPECT_TRUE(b.Pressed(A::Fire, -1)); // any stick
    EXPECT_FALSE(b.Pressed(A::Fire, 1));
}

TEST(InputBindingsProfile, RoundTrip)
{
    ControlBindings b {};
    b.SetDefaults();
    b.keys[3] = 300;
    b.wheelUsage = 0;
    ProfileBindings p;
    b.ToProfile(p);
    EXPECT_EQ(*p.key[7], 224);
    EXPECT_EQ(*p.mouse[7], 0);
    EXPECT_EQ(*p.button[7], 7);
    EXPECT_EQ(*p.mouseWheel, 0);
    EXPECT_EQ(*p.buttonPov, 2);
    ControlBindings c {};
    c.FromProfile(p);
    EXPECT_EQ(std::memcmp(&b, &c, sizeof b), 0);

    // Values the profile lacks stay as they were.
    ProfileBindings partial;
    partial.key[0] = 'Q';
    c.FromProfile(partial);
    EXPECT_EQ(c.keys[0], 'Q');
    EXPECT_EQ(c.keys[1], '2');
    EXPECT_EQ(c.povUsage, 2);
}

} // namespace
