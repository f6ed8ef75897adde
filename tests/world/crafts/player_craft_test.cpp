// The local player's craft: the joystick it uses, the controls it reads each
// flying frame, force-feedback jolts and kicks, and the target lock's sweep
// over the match's pod table.
#include "tests/world/crafts/craft_fixture.h"

#include <initializer_list>
#include <string>

namespace {

namespace input = platform::input;

// Scan codes of default keys.
constexpr std::uint8_t ScanUp = 0xC8, ScanLeft = 0xCB, ScanSpace = 0x39, ScanS = 0x1F, ScanD = 0x20,
                       ScanBackspace = 0x0E;

class PlayerCraftTest : public CraftWorld {
protected:
    void SetUp() override
    {
        CraftWorld::SetUp();
        craft = ThePlayerPool.TakeHuman("Player");
        ASSERT_NE(craft, nullptr);
        Place(*craft, 0.0f, 0.0f);
        craft->state = PlayerPod::StateFlying;
        match.viewed = craft;
        ASSERT_TRUE(craft->SetController(0));
    }
    // A loose cargo pod at x / z = key, that far ahead of the craft.
    Pod *PodAt(float key, float ahead = 200.0f)
    {
        return PodAhead(*craft, CargoPodKind, ahead, key);
    }
    // Holds the key down for one frame of the craft, then lets it go.
    void Tap(std::initializer_list<std::uint8_t> scans)
    {
        for (std::uint8_t s : scans) {
            backend.Key(s, true);
        }
        Frame(*craft);
        for (std::uint8_t s : scans) {
            backend.Key(s, false);
        }
        Frame(*craft);
    }
    // Docks cargo pods until the assembly holds that many.
    void Grow(int assembly)
    {
        while (craft->assemblyCount < assembly) {
            Pod *pod = TheWorldPool.AllocPod(CargoPodKind);
            ASSERT_NE(pod, nullptr);
            ASSERT_TRUE(DockBest(*craft, pod));
        }
    }

    PlayerCraft *craft = nullptr;
};

TEST_F(PlayerCraftTest, TheControllerChangesOnlyToAStickThatCanBeEnabled)
{
    struct Step {
        const char *name;
        int stick;
        bool result;
        int kept;
    };
    // One stick is attached (0); the fixture starts on it.
    const Step steps[] = {
        { "Unchanged", 0, true, 0 },
        { "NoThirdStick", 2, false, 0 },
        { "NoneReleasesTheStick", -1, true, -1 },
        { "BackToTheFirst", 0, true, 0 },
        { "OutOfRangeMeansNone", 7, true, -1 },
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(craft->SetController(s.stick), s.result);
        EXPECT_EQ(craft->joystick, s.kept);
        EXPECT_EQ(di->JoystickAcquired(0), s.kept == 0);
    }
}

TEST_F(PlayerCraftTest, KnocksQueueOneJoltThatPlaysOnTheNextFrame)
{
    Hitter other(CollisionType::Pod);
    const float *m = craft->worldMatrix.m;
    const Vec3 right { m[0], m[1], m[2] };
    // A first impact of 30 queues 0.6 for 0.31 s; a second of 20 in the same
    // frame is not above 50 x 0.6 and changes nothing.
    craft->OnImpact(&other, craft->position, right, 30.0f);
    craft->impactCooldown = 0.0f;
    craft->OnImpact(&other, craft->position, right * -1.0f, 20.0f);
    EXPECT_FLOAT_EQ(craft->queuedForce.magnitude, 0.6f);
    EXPECT_FLOAT_EQ(craft->queuedForce.seconds, 0.31f);
    Frame(*craft);
    // Sawtooth down (slot 6 on this device) at 15 Hz, the knock from the
    // right: 0.6 of full strength (0.02 x 30 is a hair under 0.6 in floats,
    // and the level is cut to a whole step).
    const std::vector<std::string> jolt = {
        "update 6 SawtoothDown dir=10000,0,0 len=310 magnitude=19656 offset=0 phase=0 period=66",
        "run 6 x1",
    };
    EXPECT_EQ(haptic->calls, jolt);
    EXPECT_EQ(craft->queuedForce.magnitude, 0.0f);
    haptic->calls.clear();
    Frame(*craft);
    EXPECT_TRUE(haptic->calls.empty());

    // Blasts last longer; both cap their seconds, and 5 or less queues nothing.
    struct Knock {
        bool blast;
        float v, magnitude, seconds;
    };
    const Knock knocks[] = {
        { false, 5.0f, 0.0f, 0.0f },
        { false, 3000.0f, 60.0f, 1.3f },
        { false, 9000.0f, 180.0f, 2.0f },
        { true, 1000.0f, 20.0f, 1.0f },
        { true, 9000.0f, 180.0f, 3.0f },
    };
    for (const Knock &k : knocks) {
        SCOPED_TRACE(k.v);
        QueuedForce q;
        q.Knock(k.v, 0.0f, 1.0f, k.blast ? 0.5f : 0.3f, k.blast ? 2000.0f : 3000.0f,
            k.blast ? 3.0f : 2.0f);
        EXPECT_FLOAT_EQ(q.magnitude, k.magnitude);
        EXPECT_FLOAT_EQ(q.seconds, k.seconds);
    }
}

TEST_F(PlayerCraftTest, StickAndKeysSetTheInputsOnlyWhileTheMatchLetsThem)
{
    backend.StickAxis(0, input::JoyOffset::Y, -32768); // fully forward
    backend.Key(ScanUp, true);
    backend.Key(ScanLeft, true);
    Frame(*craft);
    // Stick and key together give thrust 1, not 2.
    EXPECT_FLOAT_EQ(craft->thrustInput, 1.0f);
    EXPECT_FLOAT_EQ(craft->turnInput, 1.0f);

    struct Case {
        const char *name;
        bool blocked, waiting;
        int state;
    };
    const Case cases[] = {
        { "ControlsBlocked", true, false, PlayerPod::StateFlying },
        { "WaitingForPeers", false, true, PlayerPod::StateFlying },
        { "NotFlying", false, false, PlayerPod::StateDying },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        craft->thrustInput = craft->turnInput = 0.0f;
        match.blocked = c.blocked;
        match.waiting = c.waiting;
        craft->state = c.state;
        Frame(*craft);
        EXPECT_EQ(craft->thrustInput, 0.0f);
        EXPECT_EQ(craft->turnInput, 0.0f);
    }
}

TEST(CraftTargetSweep, PicksTheNearestKeyOnItsSideOrTheFallback)
{
    struct Case {
        const char *name;
        std::vector<float> keys;
        float current;
        bool hasTarget, forward;
        int expected;
    };
    const Case cases[] = {
        { "NextNearestRightOfCentre", { -0.5f, 0.3f, 0.1f, 0.8f }, 0.0f, false, true, 2 },
        { "NextNoneRightTakesTheLargest", { -0.5f, -0.2f, -0.9f }, 0.0f, false, true, 1 },
        { "NextBeyondOneIsOnlyAFallback", { 1.5f, -0.3f }, 0.0f, false, true, 0 },
        { "NextFromATarget", { 0.6f, 0.4f, 0.9f }, 0.2f, true, true, 1 },
        { "NextKeepsTheTargetWithNoneRight", { 0.2f, -0.4f }, 0.5f, true, true, -1 },
        { "NextFromAClampedKeyFindsNothing", { 0.5f, 0.99f }, 1.0f, true, true, -1 },
        { "PrevNearestLeftOfCentre", { 0.5f, -0.3f, -0.1f }, 0.0f, false, false, 2 },
        { "PrevNoneLeftTakesTheSmallest", { 0.5f, 0.2f }, 0.0f, false, false, 1 },
        { "PrevKeepsTheTargetWithNoneLeft", { 0.5f }, -0.2f, true, false, -1 },
        { "NoPodsNoTarget", {}, 0.0f, false, true, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TargetSweep sweep(c.current, c.forward);
        for (std::size_t i = 0; i < c.keys.size(); i++) {
            sweep.Offer(static_cast<int>(i), c.keys[i]);
        }
        EXPECT_EQ(sweep.Choice(c.hasTarget), c.expected);
    }
}

TEST_F(PlayerCraftTest, TheLockSkipsPodsItCannotTargetAndEndsAfterThreeSeconds)
{
    Pod *behind = PodAt(0.05f, 40.0f); // under 55 ahead
    Pod *far = PodAt(0.05f, 900.0f);
    Pod *dead = PodAt(0.1f);
    dead->health = 0.0f;
    Pod *left = PodAt(-0.4f);
    Pod *right = PodAt(0.3f);
    Pod *farRight = PodAt(0.6f);
    EXPECT_FALSE(craft->IsTargetable(behind));
    EXPECT_FALSE(craft->IsTargetable(far));
    EXPECT_FALSE(craft->IsTargetable(dead));
    EXPECT_FALSE(craft->IsTargetable(craft));

    craft->TargetNext();
    EXPECT_EQ(craft->GetLockTarget(), right);
    craft->TargetNext();
    EXPECT_EQ(craft->GetLockTarget(), farRight);
    craft->TargetNext(); // nothing further right: kept
    EXPECT_EQ(craft->GetLockTarget(), farRight);
    craft->TargetPrev();
    craft->TargetPrev();
    EXPECT_EQ(craft->GetLockTarget(), left);

    // The lock runs 3 s from the last change, then ends.
    FrameTime = 0.5f;
    for (int i = 0; i < 6; i++) {
        craft->UpdateTarget();
    }
    EXPECT_EQ(craft->GetLockTarget(), left);
    craft->UpdateTarget();
    EXPECT_EQ(craft->GetLockTarget(), nullptr);

    // And at once when the target stops being targetable.
    craft->TargetPrev();
    ASSERT_EQ(craft->GetLockTarget(), left);
    left->health = 0.0f;
    craft->UpdateTarget();
    EXPECT_EQ(craft->GetLockTarget(), nullptr);

    // Reset forgets the lock, the queued jolt and the clip.
    craft->TargetNext();
    craft->queuedForce.magnitude = 0.5f;
    craft->Reset();
    EXPECT_EQ(craft->GetLockTarget(), nullptr);
    EXPECT_EQ(craft->queuedForce.magnitude, 0.0f);
    EXPECT_EQ(craft->hyperspaceJumps, 3);
}

TEST_F(PlayerCraftTest, TheHatPicksThePreviousSiteWithACandidateAndElseThePreviousTarget)
{
    PlayerBindings.povUsage = ControlBindings::UsageSelect;
    Grow(3); // more than one free site to step through
    Pod *left = PodAt(-0.4f);
    PodAt(0.3f);
    for (bool withCandidate : { true, false }) {
        SCOPED_TRACE(withCandidate ? "candidate" : "none");
        Pod *candidate = withCandidate ? PodAt(0.0f, PlayerPod::ProbeAhead) : nullptr;
        Frame(*craft);
        ASSERT_EQ(craft->dockCandidate, candidate);
        const int site = craft->dockSiteIndex;
        backend.StickPov(0, 27000); // pressed left
        Frame(*craft);
        backend.StickPov(0, input::PovCentred);
        if (withCandidate) {
            EXPECT_NE(craft->dockSiteIndex, site);
            EXPECT_EQ(craft->GetLockTarget(), nullptr);
            TheWorldPool.Release(candidate);
            Frame(*craft);
        } else {
            EXPECT_EQ(craft->GetLockTarget(), left);
        }
    }
}

TEST_F(PlayerCraftTest, SelectDocksBelowThirtyPodsAndOutranksNext)
{
    struct Case {
        const char *name;
        int assembly;
        bool docks;
    };
    const Case cases[] = {
        { "Docks", 1, true },
        { "DocksTheThirtieth", 29, true },
        // The player's limit; a robot docks on up to forty.
        { "ThirtyIsFull", 30, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        craft->Reset();
        craft->state = PlayerPod::StateFlying;
        for (CargoPod &pod : TheWorldPool.cargoPods) {
            TheWorldPool.Release(&pod);
        }
        match.table.clear();
        Grow(c.assembly);
        Pod *target = PodAt(0.3f);
        Pod *candidate = PodAt(0.0f, PlayerPod::ProbeAhead);
        Frame(*craft);
        ASSERT_EQ(craft->dockCandidate, candidate);
        const int deadBefore = Played(weaponDead);
        // Select and Next in one frame: only the docking happens.
        Tap({ ScanS, ScanD });
        EXPECT_EQ(candidate->IsDocked(), c.docks);
        EXPECT_EQ(craft->assemblyCount, c.assembly + (c.docks ? 1 : 0));
        EXPECT_EQ(Played(weaponDead) - deadBefore, c.docks ? 0 : 1);
        EXPECT_EQ(craft->GetLockTarget(), nullptr);
        EXPECT_TRUE(craft->IsTargetable(target));
    }
}

TEST_F(PlayerCraftTest, RemoveTogglesEjectionAndSelectEjectsTheSelectedPod)
{
    CockpitMessages[MsgEjectBegin] = "EjectBegin";
    CockpitMessages[MsgEjectEnd] = "EjectEnd";
    Tap({ ScanBackspace }); // a lone main pod has nothing to eject
    EXPECT_EQ(craft->podSelectMode, 0);

    Grow(3);
    Tap({ ScanBackspace });
    EXPECT_EQ(craft->podSelectMode, 1);
    EXPECT_EQ(craft->messages.LineAt(0).text, "EjectBegin");
    Tap({ ScanBackspace });
    EXPECT_EQ(craft->podSelectMode, 0);
    EXPECT_EQ(craft->messages.LineAt(0).text, "EjectEnd");

    Tap({ ScanBackspace });
    Pod *selected = craft->GetSelectedPod();
    ASSERT_NE(selected, nullptr);
    Tap({ ScanS });
    EXPECT_FALSE(selected->IsDocked());
    EXPECT_EQ(craft->assemblyCount, 2);
    EXPECT_EQ(craft->podSelectMode, 0);
    CockpitMessages[MsgEjectBegin].clear();
    CockpitMessages[MsgEjectEnd].clear();
}

TEST_F(PlayerCraftTest, FireThatFailsPlaysWeaponDeadOnlyWhenPressed)
{
    craft->selectedWeapon = PlayerPod::WeaponCannon; // and no cannon aboard
    backend.Key(ScanSpace, true);
    Frame(*craft);
    EXPECT_EQ(Played(weaponDead), 1);
    Frame(*craft); // held, not pressed
    EXPECT_EQ(Played(weaponDead), 1);
    backend.Key(ScanSpace, false);
    Frame(*craft);

    // Only the viewed craft is heard.
    match.viewed = nullptr;
    backend.Key(ScanSpace, true);
    Frame(*craft);
    EXPECT_EQ(Played(weaponDead), 1);
}

TEST_F(PlayerCraftTest, MissilesMinesAndBombsKickTheStickAsTheyFire)
{
    struct Case {
        PodKind kind;
        int weapon;
        // The constant force (slot 0 of this device): 0.3 for 0.15 s, back
        // for a missile and forward for a mine or a bomb; none for a cannon.
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        { MissilePodKind, PlayerPod::WeaponMissile,
            { "update 0 Constant dir=0,-10000,0 len=150 level=9830", "run 0 x1" } },
        { MinePodKind, PlayerPod::WeaponMine,
            { "update 0 Constant dir=0,10000,0 len=150 level=9830", "run 0 x1" } },
        { BombPodKind, PlayerPod::WeaponBomb,
            { "update 0 Constant dir=0,10000,0 len=150 level=9830", "run 0 x1" } },
        { CannonPodKind, PlayerPod::WeaponCannon, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(PodKindName(c.kind));
        craft->Reset();
        craft->state = PlayerPod::StateFlying;
        Grow(3);
        Pod *weapon = TheWorldPool.AllocPod(c.kind);
        ASSERT_NE(weapon, nullptr);
        ASSERT_TRUE(DockBest(*craft, weapon));
        static_cast<WeaponPod *>(weapon)->charge = 1.0f;
        craft->SelectWeapon(c.weapon);
        ASSERT_EQ(craft->selectedWeapon, c.weapon);
        craft->fireInterval[c.weapon] = 0.0f;
        haptic->calls.clear();
        Pod *fired = nullptr;
        int index = -1;
        ASSERT_TRUE(craft->FireWeapon(fired, index));
        EXPECT_EQ(fired, weapon);
        EXPECT_EQ(haptic->calls, c.calls);
    }
}

TEST_F(PlayerCraftTest, TheBoundKeysReachTheirCraftOperations)
{
    Grow(3);
    Pod *cannon = TheWorldPool.AllocPod(CannonPodKind);
    ASSERT_TRUE(DockBest(*craft, cannon));
    craft->SelectWeapon(PlayerPod::WeaponTorch);
    struct Case {
        const char *name;
        std::uint8_t scan;
        int weapon, jumps;
    };
    // In order, each tapped once: Tab (Weapon) steps to the cannon; 3
    // (Cluster) is refused with no cluster aboard; 1 (Torch) selects the
    // torch; F1 jumps.
    const Case cases[] = {
        { "WeaponKeyStepsToTheCannon", 0x0F, PlayerPod::WeaponCannon, 3 },
        { "NoClusterAboard", 0x04, PlayerPod::WeaponCannon, 3 },
        { "TorchKey", 0x02, PlayerPod::WeaponTorch, 3 },
        { "Hyperspace", 0x3B, PlayerPod::WeaponTorch, 2 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tap({ c.scan });
        EXPECT_EQ(craft->selectedWeapon, c.weapon);
        EXPECT_EQ(craft->hyperspaceJumps, c.jumps);
    }
    // The brake follows the key while held.
    backend.Key(0x30, true); // B
    Frame(*craft);
    EXPECT_EQ(craft->brake, 1);
    backend.Key(0x30, false);
    Frame(*craft);
    EXPECT_EQ(craft->brake, 0);
}

} // namespace
