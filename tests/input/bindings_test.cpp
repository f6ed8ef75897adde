// The control bindings: the defaults, the held and pressed tests with the
// hat and wheel alternatives, and the exchange with a profile.
#include "core/config.h"
#include "input/bindings.h"
#include "input/keycodes.h"
#include "scripted_fixture.h"

namespace {

namespace pi = platform::input;
using A = ControlAction;

struct DefaultCase {
    A action;
    const char *profileName;
    int key, mouse, joystick;
};
// The defaults: number keys for the weapons, arrows to fly, A/S/D to
// choose, left button fires, middle selects, 8 and 16 mean unbound.
// clang-format off
const DefaultCase Defaults[] = {
    {A::Torch, "Torch", '1', 8, 16},
    {A::Cannon, "Cannon", '2', 8, 16},
    {A::Cluster, "Cluster", '3', 8, 16},
    {A::Missile, "Missile", '4', 8, 16},
    {A::Mine, "Mine", '5', 8, 16},
    {A::Bomb, "Bomb", '6', 8, 16},
    {A::Weapon, "Weapon", KeyCode::Tab, 8, 6},
    {A::Fire, "Fire", KeyCode::Space, 0, 7},
    {A::Brake, "Brake", 'B', 8, 16},
    {A::Forward, "Forward", KeyCode::Up, 8, 1},
    {A::Reverse, "Reverse", KeyCode::Down, 8, 16},
    {A::Left, "Left", KeyCode::Left, 8, 16},
    {A::Right, "Right", KeyCode::Right, 8, 16},
    {A::Prev, "Prev", 'A', 3, 3},
    {A::Select, "Select", 'S', 2, 0},
    {A::Next, "Next", 'D', 4, 2},
    {A::Remove, "Remove", KeyCode::Backspace, 8, 5},
    {A::Hyperspace, "Hyperspace", KeyCode::F1, 8, 4},
    {A::Camera, "Camera", 'V', 8, 8},
    {A::HUD, "HUD", 'H', 8, 16},
    {A::Chat, "Chat", 'T', 8, 16},
};
// clang-format on

TEST(InputBindingsDefaults, Table)
{
    ASSERT_EQ(std::size(Defaults), static_cast<std::size_t>(ControlBindings::ActionCount));
    for (const DefaultCase &d : Defaults) {
        int i = static_cast<int>(d.action);
        SCOPED_TRACE(d.profileName);
        // The actions are in the profile's order.
        EXPECT_STREQ(ControlActionNames[i], d.profileName);
        EXPECT_EQ(PlayerBindings.keys[i], d.key);
        EXPECT_EQ(PlayerBindings.mouseButtons[i], d.mouse);
        EXPECT_EQ(PlayerBindings.joystickButtons[i], d.joystick);
    }
    EXPECT_EQ(PlayerBindings.povUsage, 2);
    EXPECT_EQ(PlayerBindings.wheelUsage, 2);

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
