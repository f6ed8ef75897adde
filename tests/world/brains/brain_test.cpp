// The computer opponents in small test worlds: the goal choice and its ties,
// the wanted pods by skill, the aim jitter and docking delay, what each brain
// kind chooses in a table of situations, the senses' cut-offs, the weapon
// choice and the steering operations.
#include "tests/world/brains/brain_fixture.h"
#include "world/brains/robot_craft.h"
#include "world/pods/prisoner.h"
#include "world/pods/projectiles.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// A goal with a fixed score that records whether it acted.
class FixedGoal : public Goal {
public:
    FixedGoal(Brain &b, float s)
        : Goal(b)
        , score(s)
    {
    }
    float Score() override { return score; }
    // Leaves a mark: a craft at rest with no goal ends with thrust 0, so 0.5 shows that the chosen
    // goal acted.
    void Act() override { brain.thrust = 0.5f; }
    float score;
};

class FixedBrain : public Brain {
public:
    // Goals are added in list order, so the index of a score is the slot the test expects in
    // currentGoal.
    explicit FixedBrain(std::initializer_list<float> scores)
    {
        for (float s : scores) {
            AddGoal(std::make_unique<FixedGoal>(*this, s));
        }
    }
};

using BrainTest = BrainWorld;

TEST_F(BrainTest, TheStrictlyBestPositiveScoreWinsAndTiesGoToTheLowerSlot)
{
    struct Case {
        const char *name;
        // The numbers behind the list live as long as the cases array it is initialised in. A list
        // copied out of it would not keep them alive.
        std::initializer_list<float> scores;
        int chosen;
    };
    // The last row puts the NaN first: a search that took slot 0 as its starting best would keep
    // it, because comparisons with NaN are false.
    const Case cases[] = {
        { "highest wins", { 0.2f, 0.7f, 0.4f }, 1 },
        { "a tie goes to the lower slot", { 0.1f, 0.5f, 0.5f }, 1 },
        { "zero never counts", { 0.0f, 0.0f }, -1 },
        { "negative never counts", { -1.0f, 0.0f, 0.001f }, 2 },
        { "not a number never counts", { NAN, 0.3f }, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FixedBrain brain(c.scores);
        brain.Bind(nullptr, self);
        brain.Reset();
        brain.ChooseGoal();
        EXPECT_EQ(brain.currentGoal, c.chosen);
        EXPECT_EQ(brain.thrust, c.chosen >= 0 ? 0.5f : 0.0f);
        EXPECT_EQ(brain.brake, c.chosen < 0);
    }
}

TEST_F(BrainTest, WithNoGoalTheCraftBrakesAndCoastsToANearStop)
{
    struct Case {
        float forwardSpeed;
        float thrust;
    };
    // Coasting is accepted from -40 to 20 along the nose, both ends included; outside that band
    // full thrust works against the motion. The band is not symmetric, so the sign of the speed
    // matters.
    const Case cases[]
        = { { 25.0f, -1.0f }, { 20.0f, 0.0f }, { 0.0f, 0.0f }, { -40.0f, 0.0f }, { -45.0f, 1.0f } };
    FixedBrain brain({});
    brain.Bind(nullptr, self);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.forwardSpeed);
        // One brain serves all rows, so the thrust of -1 from the first row must be overwritten
        // with 0 in the second.
        self->worldVelocity = brain.ForwardAxis() * c.forwardSpeed;
        brain.ChooseGoal();
        EXPECT_TRUE(brain.brake);
        EXPECT_EQ(brain.thrust, c.thrust);
    }
}

TEST_F(BrainTest, WantedPodCountsFollowTheSkillAndTheBrainKind)
{
    struct Case {
        int skill;
        bool indigo;
        PodKind kind;
        int wanted;
    };
    // Rows without indigo are checked on a deathmatch brain. Its limits open up with the skill,
    // from 2 cargo pods at skill 0 to none at skill 2, while the indigo brain keeps small fixed
    // numbers even at skill 2.
    const Case cases[] = {
        { 0, false, CargoPodKind, 2 },
        { 0, false, TurretPodKind, 0 },
        { 1, false, CargoPodKind, 5 },
        { 1, false, TurretPodKind, 1 },
        { 2, false, TurretPodKind, Brain::NoLimit },
        { 2, false, MinePodKind, Brain::NoLimit },
        { 0, true, CargoPodKind, 3 },
        { 1, true, SolarPanelKind, 4 },
        { 2, true, CannonPodKind, 3 },
        { 2, true, TurretPodKind, 2 },
        { 2, true, BombPodKind, 0 },
        { 2, true, PrisonerKind, Brain::NoLimit },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.skill) + (c.indigo ? " indigo " : " ") + PodKindName(c.kind));
        // The level has to be set before the brain is made: the counts are read right after Bind
        // and Reset, with no think in between to renew them.
        AI::SetSkillLevel(c.skill);
        // Both arms are converted to the base pointer because the conditional operator finds no
        // common type for two different unique_ptr types.
        auto brain = c.indigo ? std::unique_ptr<Brain>(MakeBrain<IndigoBrain>())
                              : std::unique_ptr<Brain>(MakeBrain<DeathmatchBrain>());
        EXPECT_EQ(brain->wantedCounts[c.kind], c.wanted);
    }
}

TEST_F(BrainTest, TheSkillSetsDelaysJitterAndSpeed)
{
    struct Case {
        int skill;
        float weaponDelay, dockDelay, jitter, speed;
    };
    // The jitter is in radians: 5, 3 and 1 degrees. The last row asks for skill 5 and expects the
    // values of skill 2, so a level above the top one counts as the top one.
    const Case cases[]
        = { { 0, 2.0f, 1.0f, 0.08726647f, 0.5f }, { 1, 1.5f, 0.5f, 0.05235988f, 0.75f },
              { 2, 1.0f, 0.25f, 0.017453292f, 1.0f }, { 5, 1.0f, 0.25f, 0.017453292f, 1.0f } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.skill);
        AI::SetSkillLevel(c.skill);
        EXPECT_EQ(AI::WeaponChangeDelay(), c.weaponDelay);
        EXPECT_EQ(AI::DockingDelay(), c.dockDelay);
        EXPECT_EQ(AI::AimJitterAngle(), c.jitter);
        EXPECT_EQ(AI::SkillFactor(), c.speed);
    }
    EXPECT_FLOAT_EQ(AI::ThinkInterval(), 0.099f);
}

TEST_F(BrainTest, TheAimJitterChangesEveryTwoSecondsWithinTheSkillsAngle)
{
    AI::SetSkillLevel(0);
    auto brain = MakeBrain<DeathmatchBrain>();
    FrameTime = 0.1f;
    int changes = 0;
    // NaN differs from every number, so the first jitter counts as a change whatever its value,
    // even 0.
    float last = NAN;
    for (int frame = 0; frame < 100; frame++) { // 10 s
        // Passing true is the call for frames between full thinks, so the jitter's timer has to
        // run in these as well.
        brain->Think(true);
        EXPECT_LE(std::fabs(brain->aimJitter), AI::AimJitterAngle());
        if (brain->aimJitter != last) {
            changes++;
            last = brain->aimJitter;
        }
    }
    // Drawn on the first frame and then at 2.1, 4.2, 6.3 and 8.4 s.
    EXPECT_LE(changes, 5);
    // One fewer than the number of draws is allowed, since two draws in a row may come out equal
    // and hide a change.
    EXPECT_GE(changes, 4);
}

TEST_F(BrainTest, ARobotDocksOnlyACandidateKeptForTheDockingDelay)
{
    AI::SetSkillLevel(1); // 0.5 s
    auto brain = MakeBrain<DeathmatchBrain>();
    FrameTime = 0.125f;
    Pod *a = FreePod(CargoPodKind, OnShell(0, 500));
    Pod *b = FreePod(CargoPodKind, OnShell(0, -500));
    for (int frame = 0; frame < 20; frame++) {
        // The candidate swaps on each frame, so neither pod is kept for longer than one step of
        // 0.125 s, far below the 0.5 s asked for.
        self->dockCandidate = frame % 2 ? b : a;
        // Frames 0, 3, 6 and so on are full thinks and the others light ones; the delay must not
        // run out in either kind.
        brain->Think(frame % 3 != 0);
        EXPECT_FALSE(brain->DockingDelayOver());
    }
    // The last swap left b as the candidate, so a counts as newly taken here.
    self->dockCandidate = a;
    // A step of 0.125 s is exact in binary, so four of them add up to exactly 0.5 s and the
    // expected count does not hang on rounding. The limit of 100 frames ends the loop if the delay
    // never runs out.
    int frames = 0;
    do {
        brain->Think(true);
        frames++;
    } while (!brain->DockingDelayOver() && frames < 100);
    // Taken on the first frame, kept for 0.5 s: over on the frame after.
    EXPECT_EQ(frames, 6);
    // Clearing the outputs also takes back a delay that was already over, so a docking decision
    // does not carry into the next think.
    brain->ClearOutputs();
    EXPECT_FALSE(brain->DockingDelayOver());
    EXPECT_EQ(brain->weapon, Brain::TorchWeapon);
}

// ---- what each brain kind chooses ----

struct Situation {
    const char *name;
    int kind;
    // Runs after the match and the own craft are reset and before the brain is made, so it adds to
    // a world that holds nothing but the own craft.
    std::function<void()> setUp;
    int goal; // slot, -1 for none
};

TEST_F(BrainTest, EachKindChoosesTheGoalItsScoresGive)
{
    // The slot numbers follow the order in which a kind adds its goals, given in the comment above
    // each group. Reordering the goals of a kind changes these numbers and also which goal wins a
    // tie.
    const Situation cases[] = {
        // Deathmatch: attack, wander, retreat, evade, collect.
        { "deathmatch alone wanders", DeathmatchBrainKind, [] {}, 1 },
        { "deathmatch attacks a craft ahead", DeathmatchBrainKind, [this] { Craft(0, 150, 0.0f); },
            0 },
        { "deathmatch collects a near pod", DeathmatchBrainKind,
            [this] { FreePod(CargoPodKind, OnShell(0, 50)); }, 4 },
        { "deathmatch retreats when hurt and faced", DeathmatchBrainKind,
            [this] {
                // Both halves are needed: weak health, and a craft 50 ahead turned half round so
                // that it faces the own one. The attack row above has a craft that faces away.
                self->weakestHealth = 0.2f;
                Craft(0, 50, 3.14159265f);
            },
            2 },
        // Indigo: attack, intercept, fetch, evade, collect, wander, guard.
        { "indigo alone wanders", IndigoBrainKind, [] {}, 5 },
        { "indigo guards its castle", IndigoBrainKind, [this] { Castle(OnShell(0, 300)); }, 6 },
        { "indigo attacks a player at its castle", IndigoBrainKind,
            [this] {
                Castle(OnShell(0, 600));
                // The offsets are projected onto the shell, so the gap of 50 to the castle shrinks
                // to about 38 there.
                Craft(0, 650);
            },
            0 },
        { "indigo intercepts a player heading for its castle", IndigoBrainKind,
            [this] {
                Castle(OnShell(20, 0));
                TestCraft *player = Craft(350, 0);
                // The castle lies at x = 20 and the player at x = 350, so a velocity along -x
                // brings it towards the castle.
                player->worldVelocity = Vec3 { -100, 0, 0 };
            },
            1 },
        { "indigo ignores enemy crafts", IndigoBrainKind, [this] { Craft(0, 100, 0.0f, true); },
            5 },
        // Arcade: attack castle, evade, collect, fetch, deliver.
        { "arcade alone idles", ArcadeBrainKind, [] {}, -1 },
        { "arcade attacks a castle", ArcadeBrainKind, [this] { Castle(OnShell(0, 300)); }, 0 },
        { "arcade prefers a near pod to a castle", ArcadeBrainKind,
            [this] {
                Castle(OnShell(0, 300));
                FreePod(CargoPodKind, OnShell(0, 50));
            },
            2 },
        { "arcade delivers a prisoner while a capsule is in use", ArcadeBrainKind,
            [this] {
                Castle(OnShell(0, 300));
                FreePod(CargoPodKind, OnShell(0, 50));
                // Castle and near pod are the same as in the row before, where collecting won. The
                // prisoner and the capsule in use together lift delivery above both.
                self->prisonerCount = 1;
                match.capsuleInUse = true;
            },
            4 },
        { "arcade keeps the prisoner with no capsule in use", ArcadeBrainKind,
            [this] {
                Castle(OnShell(0, 300));
                // Without a capsule in use the prisoner adds nothing, and the castle attack wins
                // as if the craft carried none.
                self->prisonerCount = 1;
            },
            0 },
        // King: attack, ram, zone attack, hold, retreat, evade, collect.
        { "king without a zone idles", KingBrainKind, [] {}, -1 },
        { "king holds its zone", KingBrainKind,
            [this] {
                match.hasZone = true;
                match.zoneRadius = 100.0f;
            },
            3 },
        { "king rams a craft in the zone", KingBrainKind,
            [this] {
                match.hasZone = true;
                match.zoneCentre = OnShell(0, 300);
                match.zoneRadius = 100.0f;
                // The craft is about 20 from the zone's centre and so inside its radius of 100,
                // while the own craft, 300 off, is outside.
                Craft(0, 320);
            },
            1 },
        { "king attacks from inside the zone", KingBrainKind,
            [this] {
                match.hasZone = true;
                match.zoneCentre = OnShell(0, 0);
                match.zoneRadius = 100.0f;
                // The own craft stands at the centre of the zone with a solar and a cannon pod,
                // and its target 300 away is outside the zone.
                Arm(*self, 1, 1);
                Craft(0, 300);
            },
            2 },
    };
    for (const Situation &c : cases) {
        SCOPED_TRACE(c.name);
        // Replacing the match empties its tables, which still point at the crafts and pods of the
        // last case, and resets the zone and capsule switches. The own craft has to be listed
        // again because it is a participant too.
        match = BrainMatch();
        match.crafts.push_back(self);
        // Scores depend on these, and some cases change them; without the reset a hurt or loaded
        // craft would leak into the next row.
        self->weakestHealth = 1.0f;
        self->prisonerCount = 0;
        self->worldVelocity = Vec3::Zero;
        Arm(*self, 0, 0);
        c.setUp();
        auto brain = NewBrain(c.kind);
        brain->Bind(nullptr, self);
        brain->Reset();
        brain->Think(false);
        EXPECT_EQ(brain->currentGoal, c.goal);
        // Entry 0 is the own craft, which self points to, so it must stay. The match still lists
        // the crafts and pods deleted here until the next case replaces it, so no brain may scan
        // in between.
        crafts.resize(1);
        pods.clear();
        castleParts.clear();
    }
}

TEST_F(BrainTest, AMissileCountsByItsDistanceAndHeading)
{
    struct Case {
        const char *name;
        float distance;
        float angle; // of its heading off the line to the craft
        bool evaded;
    };
    // The rows bracket two limits: a distance between 200 and 250, and an angle between 20 and 30
    // degrees off the line to the craft. The last row is near enough but heads the opposite way.
    const Case cases[] = {
        { "straight at it from 250 is too far", 250.0f, 0.0f, false },
        { "straight at it from 200", 200.0f, 0.0f, true },
        { "20 degrees off from 200", 200.0f, 0.35f, true },
        { "30 degrees off from 200", 200.0f, 0.52f, false },
        { "close but flying away", 50.0f, 3.14159265f, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Missile missile;
        missile.origin = self->position + Vec3 { 0, 0, c.distance };
        // Angle 0 gives (0, 0, -1), straight back to the craft from a start further along z; an
        // angle of pi gives +z, away from it.
        missile.direction = Vec3 { std::sin(c.angle), 0, -std::cos(c.angle) };
        // The physics keeps a pointer to this local, so the ray must be removed before the missile
        // goes out of scope at the end of the round.
        physics.AddRay(&missile);
        auto brain = MakeBrain<DeathmatchBrain>();
        brain->Think(false);
        // Slot 3 of a deathmatch brain is evade. The test compares with that slot alone, so any
        // other goal may win the rows that are not evaded.
        EXPECT_EQ(brain->currentGoal == 3, c.evaded);
        physics.RemoveRay(&missile);
    }
}

TEST_F(BrainTest, GoalsScoreTheirEdgesAsTabled)
{
    // A hostile within 100 of a listed castle draws a full attack score.
    auto indigo = MakeBrain<IndigoBrain>();
    Castle(OnShell(0, 1200));
    // On the shell the offsets 1200 and 1250 are only about 22 apart, well within the 100.
    Craft(0, 1250);
    indigo->Scan();
    ASSERT_EQ(indigo->hostileCount, 1);
    // The goal is not added to the brain. It scores from what the last Scan listed, so Scan has to
    // come first.
    AttackCraftGoal attack(*indigo);
    EXPECT_GE(attack.Score(), 1.0f);
    // Guarding stops once a first-group craft is sensed.
    GuardCastleGoal guard(*indigo);
    EXPECT_EQ(guard.Score(), 0.0f);

    // Retreat never scores while whole, or against a hostile facing away.
    auto deathmatch = MakeBrain<DeathmatchBrain>();
    // Both tables are cut back to the own craft together, so that the match does not list a
    // deleted one.
    crafts.resize(1);
    match.crafts.resize(1);
    Ahead(*Craft(0, 0), 50.0f); // faces away from the own craft
    deathmatch->Scan();
    RetreatGoal retreat(*deathmatch);
    EXPECT_EQ(retreat.Score(), 0.0f);
    // Now the health would allow a retreat, but the hostile still faces away, so the score stays
    // at 0 for the second reason.
    self->weakestHealth = 0.5f;
    EXPECT_EQ(retreat.Score(), 0.0f);

    // An arcade brain's castle attack halves below half health.
    auto arcade = MakeBrain<ArcadeBrain>();
    arcade->Scan();
    AttackCastleGoal castleAttack(*arcade);
    // The castle placed at the start of the test is still in the match; it is what gives this
    // score.
    const float whole = castleAttack.Score();
    EXPECT_GT(whole, 0.0f);
    // No Scan follows, so the halving shows that health is read when the goal scores. Castles come
    // from the scanned list, hence the Scan after clearing them below.
    self->health = 0.4f;
    EXPECT_FLOAT_EQ(castleAttack.Score(), whole * 0.5f);
    match.castles.clear();
    arcade->Scan();
    EXPECT_EQ(castleAttack.Score(), 0.0f);
}

// ---- senses ----

TEST_F(BrainTest, ScanListsByRangeGuardAndWantedKinds)
{
    auto brain = MakeBrain<DeathmatchBrain>();
    const Vec3 f = brain->ForwardAxis();
    // Crafts at 1562 or more are not listed; one nearer is.
    Ahead(*Craft(0, 0), 1561.0f);
    Ahead(*Craft(0, 0), 1563.0f);
    brain->Scan();
    EXPECT_EQ(brain->firstGroupCount, 1);
    EXPECT_EQ(brain->hostileCount, 1);

    // A hostile with solar and cannon pods guards the pods within 150.
    crafts.resize(1);
    match.crafts.resize(1);
    TestCraft *guard = Craft(0, 0);
    Ahead(*guard, 600.0f);
    Arm(*guard, 1, 1);
    // At 100 from the guard the pod is left out; moved to 151 it is listed, just past the 150.
    Pod *guarded = FreePod(CargoPodKind, guard->position + f * 100.0f);
    brain->Scan();
    EXPECT_EQ(brain->wantedPodCount, 0);
    PlaceAt(*guarded, guard->position + f * 151.0f);
    brain->Scan();
    ASSERT_EQ(brain->wantedPodCount, 1);
    EXPECT_EQ(brain->wantedPods[0].object, guarded);

    // At skill 0 no turret is ever wanted, however close.
    AI::SetSkillLevel(0);
    // The wanted counts were set up for the earlier skill; Reset makes them anew for skill 0.
    brain->Reset();
    FreePod(TurretPodKind, OnShell(0, 10));
    brain->Scan();
    // The cargo pod may still be listed, so the kinds are checked and not the count.
    for (int i = 0; i < brain->wantedPodCount; i++) {
        EXPECT_NE(brain->wantedPods[i].object->kind, TurretPodKind);
    }

    // A satellite is listed whatever its score.
    FreePod(SatelliteKind, self->position + f * 2300.0f);
    brain->Scan();
    ASSERT_EQ(brain->satelliteCount, 1);
    // The score of -1 shows that the cut on scores that drops other objects does not apply to
    // satellites.
    EXPECT_EQ(brain->satellites[0].score, -1.0f);
}

TEST_F(BrainTest, ATargetThatDiesBetweenTurnsIsNeverUsed)
{
    auto brain = MakeBrain<DeathmatchBrain>();
    TestCraft *target = Craft(0, 20);
    Pod *pod = FreePod(CargoPodKind, OnShell(0, 800));
    brain->Think(false);
    EXPECT_EQ(brain->currentGoal, 0);
    EXPECT_TRUE(brain->fire);
    // Both objects still exist in memory, as a dying craft or a destroyed pod does in play. The
    // brain has to drop them by their state and health, since the pointers from the last think
    // remain valid.
    target->state = PlayerPod::StateDying;
    pod->health = 0.0f;
    brain->Think(false);
    EXPECT_EQ(brain->hostileCount, 0);
    EXPECT_EQ(brain->wantedPodCount, 0);
    EXPECT_FALSE(brain->fire);
    // With no target left the brain falls back to wander, slot 1.
    EXPECT_EQ(brain->currentGoal, 1);
}

TEST_F(BrainTest, AnObjectAtTheOwnPositionScoresWithoutNaN)
{
    auto brain = MakeBrain<DeathmatchBrain>();
    Vec3 direction;
    float cost = 0.0f;
    // The way to the target has length zero, so making a direction of it without a check would
    // divide by zero.
    const float s = brain->ScanScore(self->position, 2200.0f, direction, cost);
    EXPECT_TRUE(std::isfinite(s));
    // A NaN or an infinity in one component carries into the sum, so one test covers the three.
    EXPECT_TRUE(std::isfinite(direction.x + direction.y + direction.z));
    brain->SteerTo(self->position, Vec3::Zero);
    brain->GoTo(self->position);
    brain->Chase(self->position, Vec3::Zero);
    EXPECT_TRUE(std::isfinite(brain->turn));
    EXPECT_TRUE(std::isfinite(brain->thrust));
}

TEST_F(BrainTest, GoalsActWithoutNaNWhenEverythingMeetsInOnePoint)
{
    // A copy, so that the lambda and the missile use the starting point.
    const Vec3 here = self->position;
    const Situation cases[] = {
        { "a hostile on the own craft", DeathmatchBrainKind, [this] { Craft(0, 0); }, 0 },
        { "a castle on the own craft", ArcadeBrainKind, [this] { Castle(self->position); }, 0 },
        { "an intruder on the castle", IndigoBrainKind,
            [this] {
                Castle(OnShell(0, 400));
                Craft(0, 400);
            },
            0 },
        { "a zone of no size on both crafts", KingBrainKind,
            [this, here] {
                match.hasZone = true;
                // The radius is left at 0 from the fresh match, so centre, own craft and target
                // fall on one point in a zone without extent.
                match.zoneCentre = here;
                Arm(*self, 1, 1);
                Craft(0, 0);
            },
            2 },
    };
    for (const Situation &c : cases) {
        SCOPED_TRACE(c.name);
        match = BrainMatch();
        match.crafts.push_back(self);
        Arm(*self, 0, 0);
        c.setUp();
        auto brain = NewBrain(c.kind);
        brain->Bind(nullptr, self);
        brain->Reset();
        // Later turns start from the outputs and choices of the first, so a bad value that shows
        // up one think later is caught too.
        for (int turn = 0; turn < 3; turn++) {
            brain->Think(false);
            EXPECT_TRUE(std::isfinite(brain->turn));
            EXPECT_TRUE(std::isfinite(brain->thrust));
        }
        EXPECT_EQ(brain->currentGoal, c.goal);
        crafts.resize(1);
        pods.clear();
        castleParts.clear();
    }
    // The crafts and pods of the last case are deleted but still listed in the match, so it is
    // replaced before another brain scans.
    match = BrainMatch();
    match.crafts.push_back(self);
    Missile missile;
    missile.origin = here;
    missile.direction = Vec3::UnitZ;
    physics.AddRay(&missile);
    auto brain = MakeBrain<DeathmatchBrain>();
    brain->Think(false);
    EXPECT_EQ(brain->currentGoal, 3);
    EXPECT_TRUE(std::isfinite(brain->turn) && std::isfinite(brain->thrust));
    physics.RemoveRay(&missile);
}

// ---- weapons ----

TEST_F(BrainTest, WeaponTestsFollowRangeConeAndSpin)
{
    auto brain = MakeBrain<DeathmatchBrain>();
    // Weapon ranges are measured from the nose, so the targets below are set off from this point
    // and not from the craft's position.
    const Vec3 nose = brain->NosePoint();
    const Vec3 f = brain->ForwardAxis(), r = brain->RightAxis();
    struct Case {
        const char *name;
        float ahead, side, spin;
        bool torch, cannon, cluster, missile;
    };
    // The cannon's allowance is not a plain angle: 6 aside at 20 is about 17 degrees and counts,
    // while 20 aside at 100 is about 11 degrees and does not. The cluster takes the latter but not
    // the near ones. The last two rows fail the missile, first by spin and then by angle.
    const Case cases[] = {
        { "22 on the nose line", 22, 0, 0, true, true, false, false },
        { "25 on the nose line", 25, 0, 0, false, true, false, false },
        { "behind", -10, 0, 0, false, false, false, false },
        { "20 ahead 6 aside", 20, 6, 0, false, true, false, false },
        { "100 ahead 20 aside", 100, 20, 0, false, false, true, false },
        { "199 ahead", 199, 0, 0, false, true, true, true },
        { "300 ahead", 300, 0, 0, false, false, false, true },
        { "300 ahead while yawing", 300, 0, 0.25f, false, false, false, false },
        { "300 ahead 200 aside", 300, 200, 0, false, false, false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        self->spin = Vec3 { 0, c.spin, 0 };
        const Vec3 t = nose + f * c.ahead + r * c.side;
        EXPECT_EQ(brain->InTorchReach(nose, t), c.torch);
        EXPECT_EQ(brain->InCannonRange(nose, t), c.cannon);
        EXPECT_EQ(brain->InClusterRange(nose, t), c.cluster);
        EXPECT_EQ(brain->InMissileRange(nose, t), c.missile);
    }
}

TEST_F(BrainTest, TheWeaponChoiceHoldsTheChosenWeaponWhileItsTimerRuns)
{
    struct Case {
        const char *name;
        float ahead;
        int chosen;
        float timer;
        bool fire;
        int weapon;
    };
    // The held weapon is the one tried while the timer runs, even where the torch would reach; a
    // target outside its range means no shot. With the timer at 0 the choice goes torch, cannon,
    // cluster, missile as the distance grows.
    const Case cases[] = {
        { "free: torch first", 20, Brain::TorchWeapon, 0, true, Brain::TorchWeapon },
        { "cannon held: in torch reach fires the cannon", 20, Brain::CannonWeapon, 1, true,
            Brain::CannonWeapon },
        { "torch held: cannon range waits", 150, Brain::TorchWeapon, 1, false, Brain::TorchWeapon },
        { "free: cannon range takes the cannon", 150, Brain::TorchWeapon, 0, true,
            Brain::CannonWeapon },
        { "free: beyond the cannon the cluster", 230, Brain::TorchWeapon, 0, true,
            Brain::ClusterWeapon },
        { "free: far targets take the missile", 400, Brain::TorchWeapon, 0, true,
            Brain::MissileWeapon },
        { "missile held: near target not fired at", 100, Brain::MissileWeapon, 1, false,
            Brain::MissileWeapon },
        { "out of every range", 700, Brain::TorchWeapon, 0, false, Brain::TorchWeapon },
    };
    // One pod of each sort, so that no weapon is passed over for want of it and range and timer
    // alone decide.
    Arm(*self, 1, 1, 1, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto brain = MakeBrain<DeathmatchBrain>();
        Pod *target = FreePod(CargoPodKind, brain->NosePoint() + brain->ForwardAxis() * c.ahead);
        // The entry is written by hand instead of by Scan, which fixes the distance exactly and
        // puts a plain pod in the place of a hostile.
        brain->firstGroup[0] = { nullptr, 1.0f, brain->ForwardAxis(), c.ahead, target };
        brain->firstGroupCount = 1;
        brain->weapon = c.chosen;
        brain->weaponTimer = c.timer;
        brain->ChooseWeapon();
        EXPECT_EQ(brain->fire, c.fire);
        EXPECT_EQ(brain->weapon, c.weapon);
        if (c.weapon != c.chosen) {
            // Taking another weapon starts the delay anew, which then holds the new one. Rows that
            // keep their weapon make no claim about the timer.
            EXPECT_EQ(brain->weaponTimer, AI::WeaponChangeDelay());
        }
    }
}

TEST_F(BrainTest, WeaponsAimOnlyAtTheTargetsTheKindAttacks)
{
    // ShieldedFort is the same castle as Fort with its shield switched on, so the pair of rows at
    // 60 differs in nothing else.
    enum Target { Player, Indigo, Fort, ShieldedFort, FreePrisoner };
    struct Case {
        const char *name;
        int kind;
        Target target;
        float ahead;
        bool fire;
    };
    const Case cases[] = {
        { "deathmatch at a player", DeathmatchBrainKind, Player, 20, true },
        { "indigo at a player", IndigoBrainKind, Player, 20, true },
        { "indigo at another indigo", IndigoBrainKind, Indigo, 20, false },
        { "indigo at a castle", IndigoBrainKind, Fort, 20, false },
        { "arcade at a player", ArcadeBrainKind, Player, 20, false },
        { "arcade at an indigo", ArcadeBrainKind, Indigo, 20, true },
        { "arcade at a castle in reach", ArcadeBrainKind, Fort, 20, true },
        { "arcade at a castle out of reach", ArcadeBrainKind, Fort, 60, false },
        { "arcade at the shield of a castle", ArcadeBrainKind, ShieldedFort, 60, true },
        { "indigo at a free prisoner", IndigoBrainKind, FreePrisoner, 20, true },
        { "arcade spares a free prisoner", ArcadeBrainKind, FreePrisoner, 20, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        match = BrainMatch();
        match.crafts.push_back(self);
        crafts.resize(1);
        // For a value of 20 the target lies 22 from the craft's position, for 60 it lies 62 away.
        const Vec3 at = self->position + Vec3::UnitZ * (2.0f + c.ahead);
        // Declared before the brain, so it is destroyed after it and the brain does not hold a
        // pointer to a deleted prisoner.
        Prisoner prisoner;
        if (c.target == Player || c.target == Indigo) {
            PlaceAt(*Craft(0, 0, 0.0f, c.target == Indigo), at);
        } else if (c.target == FreePrisoner) {
            prisoner.Setup();
            prisoner.Reset();
            prisoner.state = Prisoner::Free;
            prisoner.health = 1.0f;
            PlaceAt(prisoner, at);
            match.pods.push_back(&prisoner);
        } else {
            // The reference points into the match's vector and holds until another castle is
            // added.
            CastleSense &castle = Castle(at);
            castle.shielded = c.target == ShieldedFort;
            castle.shieldCentre = at;
            // The shield's near edge is 62 - 50 = 12 from the craft's position. That is why the
            // torch fires at it, although the body 62 away is out of reach.
            castle.shieldRadius = 50.0f;
        }
        auto brain = NewBrain(c.kind);
        brain->Bind(nullptr, self);
        brain->Reset();
        brain->Scan();
        brain->ChooseWeapon();
        EXPECT_EQ(brain->fire, c.fire);
        // No case arms the craft, so the torch stays the weapon whether or not it fires.
        EXPECT_EQ(brain->weapon, Brain::TorchWeapon);
    }
}

// ---- steering ----

TEST_F(BrainTest, TurnHasADeadZoneAndFullTurnFromSixDegrees)
{
    auto brain = MakeBrain<DeathmatchBrain>();
    struct Case {
        float error, spin, turn;
    };
    // A positive error asks for a negative turn. The turn is 0 within 3 degrees, starts at 0.3 and
    // grows to 1 at 6 degrees; half-way that is 0.3 + 0.7 * 0.5 = 0.65.
    const Case cases[] = {
        { 0.04f, 0, 0.0f }, { 0.2f, 0, -1.0f }, { -0.2f, 0, 1.0f }, { 0.10471976f, 0, -1.0f },
        { 0.07853982f, 0, -(0.3f + 0.7f * 0.5f) }, // half-way between 3 and 6 degrees
        { 0.2f, -1.0f, 0.0f },                     // the spin already turns it far enough
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        self->spin = Vec3 { 0, c.spin, 0 };
        // Cleared so that a turn left over from the row before cannot pass for the result.
        brain->turn = 0.0f;
        brain->Turn(c.error, 0.05235988f);
        EXPECT_NEAR(brain->turn, c.turn, 1e-5f);
    }
}

TEST_F(BrainTest, SteeringToAPointBehindReversesUnlessAlreadyBackingIn)
{
    auto brain = MakeBrain<DeathmatchBrain>();
    struct Case {
        float behind, forwardSpeed, thrust;
    };
    // The same speed of -15 gives two answers: at 20 behind it is enough and the craft coasts, at
    // 100 it still pushes back.
    const Case cases[] = { { 100, 0, -1 }, { 20, 0, -1 }, { 20, -15, 0 }, { 100, -15, -1 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.behind);
        self->worldVelocity = brain->ForwardAxis() * c.forwardSpeed;
        // A value that no row expects, so the 0 in the third row has to be written by SteerTo.
        brain->thrust = 0.5f;
        brain->SteerTo(self->position - brain->ForwardAxis() * c.behind, Vec3::Zero);
        EXPECT_EQ(brain->thrust, c.thrust);
    }
}

TEST_F(BrainTest, WanderingHeadsOnAndHoldsItsSpeedNearSeventy)
{
    auto brain = MakeBrain<DeathmatchBrain>();
    struct Case {
        float speed;
        float thrust;
        bool brake;
    };
    const Case cases[] = { { 0, 1, false }, { 60, 1, false }, { 75, 0, false }, { 85, 0, true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.speed);
        self->worldVelocity = brain->ForwardAxis() * c.speed;
        // No Update runs here to work out the speed from the velocity, so both are set and have to
        // agree.
        self->speed = c.speed;
        brain->Think(false);
        ASSERT_EQ(brain->currentGoal, 1);
        EXPECT_EQ(brain->turn, 0.0f);
        EXPECT_EQ(brain->thrust, c.thrust);
        EXPECT_EQ(brain->brake, c.brake);
    }
}

TEST_F(BrainTest, ADetourPassesTheNearerObstacleOnItsFarSide)
{
    auto brain = MakeBrain<ArcadeBrain>(); // steers around first-group crafts
    const Vec3 f = brain->ForwardAxis(), r = brain->RightAxis();
    const Vec3 at = self->position;
    TestCraft *near = Craft(0, 0);
    TestCraft *far = Craft(0, 0);
    // The nearer craft lies 3 to the right of the line and the farther one right on it, so the
    // side to pass on is decided by the nearer one.
    PlaceAt(*near, at + f * 100 + r * 3);
    PlaceAt(*far, at + f * 200);
    brain->Scan();
    ASSERT_EQ(brain->firstGroupCount, 2);
    // FindDetour takes the target in point and, when it returns true, leaves the point to steer to
    // in its place.
    Vec3 point = at + f * 250;
    ASSERT_TRUE(brain->FindDetour(point));
    // The nearer craft lies right of the line: pass it on its left.
    const Vec3 d = point - near->AssemblyCentre();
    EXPECT_LT(Dot(d, r), 0.0f);
    // The sideways clearance is the sum of both box radii plus 10.
    EXPECT_NEAR(std::fabs(Dot(d, r)), near->boxRadius + self->boxRadius + 10.0f, 0.5f);

    struct Case {
        const char *name;
        float target;
    };
    // The crafts stay at 100 and 200, so a target at 50 is reached before either of them.
    const Case none[] = { { "obstacles beyond the target", 50 }, { "within 10 units", 8 } };
    for (const Case &c : none) {
        SCOPED_TRACE(c.name);
        Vec3 p = at + f * c.target;
        EXPECT_FALSE(brain->FindDetour(p));
    }
    // Both crafts now lie between the own one and the target at 500, so distance alone rules them
    // out. The Scan renews the list after the move.
    PlaceAt(*near, at + f * 350);
    PlaceAt(*far, at + f * 400);
    brain->Scan();
    Vec3 p = at + f * 500;
    EXPECT_FALSE(brain->FindDetour(p)) << "more than 300 away";
}

} // namespace

namespace {

TEST_F(BrainTest, ThePoolGivesSevenBrainsOfAKindAndTheFirstFreeOneAgain)
{
    BrainPool::Create();
    // One robot more than there are brains of a kind, so that the last request finds none free.
    RobotCraft robots[BrainPool::PerKind + 1];
    Brain *taken[BrainPool::PerKind + 1] = {};
    for (int i = 0; i <= BrainPool::PerKind; i++) {
        taken[i] = BrainPool::Take(DeathmatchBrainKind, &robots[i]);
    }
    for (int i = 0; i < BrainPool::PerKind; i++) {
        ASSERT_NE(taken[i], nullptr);
        EXPECT_EQ(taken[i]->craft, &robots[i]);
        EXPECT_NE(dynamic_cast<DeathmatchBrain *>(taken[i]), nullptr);
    }
    EXPECT_EQ(taken[BrainPool::PerKind], nullptr) << "the eighth of a kind";
    // Kinds have their own stock: the robot that got no deathmatch brain still gets a king brain.
    EXPECT_NE(BrainPool::Take(KingBrainKind, &robots[BrainPool::PerKind]), nullptr);
    for (int kind : { 0, 5, -1 }) {
        EXPECT_EQ(BrainPool::Take(kind, &robots[0]), nullptr) << kind;
    }
    EXPECT_EQ(BrainPool::Take(IndigoBrainKind, nullptr), nullptr);

    BrainPool::Release(taken[2]);
    EXPECT_EQ(taken[2]->craft, nullptr);
    EXPECT_EQ(taken[2]->Self(), nullptr);
    // The pool keeps a released brain, so the pointer stays valid and a late Think must do nothing
    // with no craft bound.
    taken[2]->Think(false); // free: nothing to steer, nothing read
    EXPECT_EQ(BrainPool::Take(DeathmatchBrainKind, &robots[2]), taken[2]);
    BrainPool::Destroy();
}

// Either pool may go first at the program's exit: the brain pool going first
// takes the brains from the robots that hold them, so that the player pool,
// going later, gives back none that is deleted (the sanitizer build checks).
TEST_F(BrainTest, DestroyingThePoolTakesTheBrainsFromTheRobotsInPlay)
{
    BrainPool::Create();
    RobotCraft robots[2];
    robots[0].AttachBrain(DeathmatchBrainKind);
    robots[1].AttachBrain(KingBrainKind);
    ASSERT_NE(robots[0].brain, nullptr);
    ASSERT_NE(robots[1].brain, nullptr);
    BrainPool::Destroy();
    for (RobotCraft &robot : robots) {
        EXPECT_EQ(robot.brain, nullptr);
        robot.DetachBrain(); // what the player pool's teardown does
    }
    // The usual order this time, detach first and destroy after, which also shows that the pool
    // can be created again.
    BrainPool::Create();
    robots[0].AttachBrain(DeathmatchBrainKind);
    robots[0].DetachBrain();
    BrainPool::Destroy();
    EXPECT_EQ(robots[0].brain, nullptr);
}

} // namespace

namespace {

// A brain with one goal: steer to a fixed aim.
class AimBrain : public Brain {
public:
    class SteerGoal : public Goal {
    public:
        using Goal::Goal;
        float Score() override { return 1.0f; }
        // The cast holds because the goal is handed out by the constructor of AimBrain alone. The
        // aim is read on each call, so it can be set after the brain is made.
        void Act() override { brain.SteerTo(static_cast<AimBrain &>(brain).aim, Vec3::Zero); }
    };
    AimBrain() { AddGoal(std::make_unique<SteerGoal>(*this)); }
    Vec3 aim;
};

TEST_F(BrainTest, ARobotReachesAFixedAimInTheTimeItsTurnAndThrustAllow)
{
    struct Case {
        const char *name;
        float angle; // of the aim off the nose, to the right
    };
    // A quarter turn either way checks both signs, and the aim behind needs the longest turn.
    const Case cases[] = { { "ahead", 0.0f }, { "to the right", 1.5707963f },
        { "to the left", -1.5707963f }, { "behind", 3.1415926f } };
    constexpr float Distance = 200.0f;
    // Flight assist holds the spin near 63.7 / 33.3 = 1.9 rad/s at full turn
    // and thrust reaches the speed limit near 100 within a second or so; the
    // allowance gives half of each plus a second to settle.
    FrameTime = 1.0f / 60.0f;
    FrameRate = 60.0f;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RobotCraft robot;
        ASSERT_TRUE(robot.Setup());
        robot.Reset();
        robot.SetPlace(Quaternion::Identity, 1100.0f);
        robot.SetState(PlayerPod::StateFlying);
        robot.RefreshTransform();
        // Neither taken from the pool nor owned by the robot. It is destroyed before the robot,
        // being declared later, so the robot's pointer is cleared at the end of the round.
        AimBrain brain;
        brain.Bind(&robot, &robot);
        brain.Reset();
        robot.brain = &brain;
        brain.aim = OnShell(Distance * std::sin(c.angle), Distance * std::cos(c.angle));
        // The aim ahead gets 200 / 50 + 1 = 5 s. The one behind gets 3.14 / 0.95, about 3.3 s,
        // more for the turn.
        const float allowance = std::fabs(c.angle) / (0.5f * 1.9f) + Distance / 50.0f + 1.0f;
        float t = 0.0f, turnClock = 0.0f, closest = 1e9f;
        bool arrived = false;
        while (t < allowance && !arrived) {
            turnClock += FrameTime;
            const bool turn = turnClock >= AI::ThinkInterval();
            if (turn) {
                // The remainder is kept. At 60 frames a second the sixth frame reaches 0.1 s and
                // is the first full think.
                turnClock -= AI::ThinkInterval();
            }
            robot.Update(!turn);
            // The robot is not in the physics and no step is run, so its body is moved by hand
            // after the controls are set.
            robot.UpdateBody();
            t += FrameTime;
            closest = std::min(closest, (robot.position - brain.aim).Length());
            // closest keeps the smallest distance so far, so a craft that comes within 15 and
            // slows below 20 a little later has arrived. Flying past at speed does not count.
            arrived = closest < 15.0f && robot.speed < 20.0f;
        }
        EXPECT_TRUE(arrived) << "closest " << closest << " speed " << robot.speed << " after " << t
                             << " s of " << allowance;
        robot.brain = nullptr;
    }
}

} // namespace
