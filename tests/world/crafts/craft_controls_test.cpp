// The local player's controls read through the bindings on the scripted
// input backend: stick axes with the steering keys and the hat, the weapon
// keys and the wheel, and the edges of one frame.
#include "input/keycodes.h"
#include "tests/input/scripted_fixture.h"
#include "world/crafts/craft_controls.h"

namespace {

namespace input = platform::input;

class CraftControlsTest : public ScriptedInputTest {
protected:
    void SetUp() override
    {
        ScriptedInputTest::SetUp();
        backend.sticks.resize(1);
        ASSERT_TRUE(Start(false));
        ASSERT_TRUE(di->EnableJoystick(0, true));
        bindings.SetDefaults();
    }
    CraftControls Read(int stick = 0) { return ReadCraftControls(bindings, stick); }

    ControlBindings bindings {};
};

// Scan codes of the default keys.
constexpr std::uint8_t ScanUp = 0xC8, ScanDown = 0xD0, ScanLeft = 0xCB, ScanRight = 0xCD;
constexpr std::uint8_t ScanSpace = 0x39, ScanS = 0x1F, ScanD = 0x20, Scan3 = 0x04, Scan5 = 0x06;

TEST(CraftSteeringInput, SnapsNearFullAxesAddsKeysAndClamps)
{
    struct Case {
        const char *name;
        float axes;
        bool plus, minus;
        float expected;
    };
    const Case cases[] = {
        { "HalfStick", 0.5f, false, false, 0.5f },
        { "NinetyPercentStaysAsIs", 0.9f, false, false, 0.9f },
        { "AboveNinetySnapsToFull", 0.91f, false, false, 1.0f },
        { "BelowMinusNinetySnaps", -0.95f, false, false, -1.0f },
        // A stick fully forward and the key held give 1, not 2.
        { "FullStickAndKeyClamp", 1.0f, true, false, 1.0f },
        { "TwoAxesSummedClamp", -2.0f, false, true, -1.0f },
        { "KeyAgainstStick", 0.95f, false, true, 0.0f },
        { "BothKeysCancel", 0.0f, true, true, 0.0f },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(SteeringInput(c.axes, c.plus, c.minus), c.expected);
    }
}

TEST_F(CraftControlsTest, StickAndKeysSteerTogether)
{
    // Fully forward (Y pulled away is negative) with Up held: thrust 1.
    backend.StickAxis(0, input::JoyOffset::Y, -32768);
    backend.Key(ScanUp, true);
    backend.StickAxis(0, input::JoyOffset::X, 12000);
    Frame();
    CraftControls c = Read();
    EXPECT_FLOAT_EQ(c.thrust, 1.0f);
    // Part way right turns right by as much, unsnapped.
    ASSERT_GT(di->stickXY[0][0], 0.1f);
    ASSERT_LT(di->stickXY[0][0], 0.9f);
    EXPECT_FLOAT_EQ(c.turn, -di->stickXY[0][0]);

    // The twist turns and the throttle thrusts as the stick does; Left
    // against a full right twist cancels it.
    backend.StickAxis(0, input::JoyOffset::Y, 0);
    backend.StickAxis(0, input::JoyOffset::X, 0);
    backend.StickAxis(0, input::JoyOffset::Rz, 32767);
    backend.StickAxis(0, input::JoyOffset::Z, 32767);
    backend.Key(ScanUp, false);
    backend.Key(ScanLeft, true);
    Frame();
    c = Read();
    EXPECT_FLOAT_EQ(c.thrust, -1.0f);
    EXPECT_FLOAT_EQ(c.turn, 0.0f);

    // Keys alone, without any stick.
    backend.StickAxis(0, input::JoyOffset::Rz, 0);
    backend.StickAxis(0, input::JoyOffset::Z, 0);
    backend.Key(ScanLeft, false);
    backend.Key(ScanRight, true);
    backend.Key(ScanDown, true);
    Frame();
    c = Read(-1);
    EXPECT_FLOAT_EQ(c.thrust, -1.0f);
    EXPECT_FLOAT_EQ(c.turn, -1.0f);
}

TEST_F(CraftControlsTest, TheHatSteersWithUsageOneAndSelectsWithUsageTwo)
{
    bindings.povUsage = ControlBindings::UsageSteer;
    backend.StickPov(0, 0); // up
    Frame();
    CraftControls c = Read();
    EXPECT_FLOAT_EQ(c.thrust, 1.0f);
    EXPECT_FALSE(c.prev || c.next);

    bindings.povUsage = ControlBindings::UsageSelect;
    backend.StickPov(0, 27000); // left
    Frame();
    c = Read();
    EXPECT_FLOAT_EQ(c.thrust, 0.0f);
    EXPECT_FLOAT_EQ(c.turn, 0.0f);
    EXPECT_TRUE(c.prev);
    EXPECT_FALSE(c.next);
}

TEST_F(CraftControlsTest, WeaponsFireAndSelectionEdges)
{
    // Two weapon keys in one frame: the first in weapon order wins.
    backend.Key(Scan5, true);
    backend.Key(Scan3, true);
    backend.Key(ScanSpace, true);
    backend.Key(ScanS, true);
    backend.Key(ScanD, true);
    Frame();
    CraftControls c = Read();
    EXPECT_EQ(c.selectWeapon, 2);
    EXPECT_TRUE(c.fireHeld);
    EXPECT_TRUE(c.firePressed);
    EXPECT_TRUE(c.select);
    EXPECT_TRUE(c.next);
    // Held into the next frame: only the held states remain.
    Frame();
    c = Read();
    EXPECT_EQ(c.selectWeapon, -1);
    EXPECT_TRUE(c.fireHeld);
    EXPECT_FALSE(c.firePressed);
    EXPECT_FALSE(c.select || c.next);

    // With wheel usage 1 the wheel changes weapons and selects nothing.
    bindings.wheelUsage = ControlBindings::UsageWeapons;
    backend.Wheel(120);
    Frame();
    c = Read();
    EXPECT_TRUE(c.nextWeapon);
    EXPECT_FALSE(c.prevWeapon || c.prev);
    backend.Wheel(-120);
    Frame();
    c = Read();
    EXPECT_TRUE(c.prevWeapon);
    EXPECT_FALSE(c.nextWeapon || c.next);
}

} // namespace
