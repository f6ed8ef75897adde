// The robot craft: brains by kind from the brain pool, a robot without a
// brain, the skill's speed, and the pods a robot takes.
#include "tests/world/crafts/craft_fixture.h"

namespace {

class RobotCraftTest : public CraftWorld { };

TEST_F(RobotCraftTest, BrainsComeByKindAndGoBackOnReturn)
{
    struct Case {
        int kind;
        bool brain;
    };
    const Case cases[] = { { 0, false }, { IndigoBrainKind, true }, { ArcadeBrainKind, true },
        { DeathmatchBrainKind, true }, { KingBrainKind, true }, { 5, false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        RobotCraft *r = ThePlayerPool.TakeRobot("Robot", c.kind);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->brain != nullptr, c.brain);
        if (c.brain) {
            // Bound both ways: the robot and the craft it senses from.
            EXPECT_EQ(r->brain->craft, r);
            EXPECT_EQ(r->brain->Self(), r);
        }
        Brain *held = r->brain;
        ThePlayerPool.ReturnPlayer(r);
        EXPECT_EQ(r->brain, nullptr);
        if (held) {
            EXPECT_EQ(held->craft, nullptr);
        }
    }
}

TEST_F(RobotCraftTest, ARobotWithoutABrainFliesWithZeroInputs)
{
    // Seven brains of a kind: the eighth robot goes without.
    RobotCraft *last = nullptr;
    for (int i = 0; i < PlayerPool::RobotCount; i++) {
        last = ThePlayerPool.TakeRobot("Robot", DeathmatchBrainKind);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->brain != nullptr, i < BrainPool::PerKind);
    }
    Place(*last, 0.0f, 0.0f);
    last->state = PlayerPod::StateFlying;
    last->thrustInput = last->turnInput = 0.7f;
    last->brake = 1;
    last->Update(false);
    last->Update(true);
    EXPECT_EQ(last->thrustInput, 0.0f);
    EXPECT_EQ(last->turnInput, 0.0f);
    EXPECT_EQ(last->brake, 0);
    last->Kill(nullptr); // no brain to clear
    last->Reset();
}

TEST_F(RobotCraftTest, SkillScalesTheSpeed)
{
    RobotCraft *r = ThePlayerPool.TakeRobot("Robot", DeathmatchBrainKind);
    ASSERT_NE(r, nullptr);
    const struct {
        int level;
        float factor;
    } cases[] = { { 0, 0.5f }, { 1, 0.75f }, { 2, 1.0f }, { 7, 1.0f } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        AI::SetSkillLevel(c.level);
        EXPECT_FLOAT_EQ(r->SpeedFactor(), c.factor);
    }
    EXPECT_FLOAT_EQ(ThePlayerPool.TakeHuman("Player")->SpeedFactor(), 1.0f);
    EXPECT_TRUE(r->IsComputerControlled());
}

TEST_F(RobotCraftTest, ARobotNeverTakesAFifthCannon)
{
    RobotCraft *robot = ThePlayerPool.TakeRobot("Robot", DeathmatchBrainKind);
    ASSERT_NE(robot, nullptr);
    Place(*robot, 0.0f, 0.0f);
    // A frame of cargo pods with room for more cannons than four.
    for (int i = 0; i < 8; i++) {
        ASSERT_TRUE(DockBest(*robot, TheWorldPool.AllocPod(CargoPodKind)));
    }
    for (int n = 0; n < 5; n++) {
        SCOPED_TRACE(n);
        Pod *cannon = TheWorldPool.AllocPod(CannonPodKind);
        ASSERT_NE(cannon, nullptr);
        // The sites and the robots' rules would take it either way.
        ASSERT_TRUE(robot->PlayerPod::CanAcceptPod(cannon));
        EXPECT_EQ(robot->CanAcceptPod(cannon), n < 4);
        if (n < 4) {
            ASSERT_TRUE(DockBest(*robot, cannon));
        }
    }
    // Kinds that are not counted: a fifth cargo pod is welcome.
    EXPECT_TRUE(robot->CanAcceptPod(TheWorldPool.AllocPod(CargoPodKind)));
}

TEST_F(RobotCraftTest, AKilledRobotsBrainStopsButKeepsItsGoals)
{
    RobotCraft *robot = ThePlayerPool.TakeRobot("Robot", DeathmatchBrainKind);
    ASSERT_TRUE(robot && robot->brain);
    Place(*robot, 0.0f, 0.0f);
    robot->state = PlayerPod::StateFlying;
    Brain &brain = *robot->brain;
    brain.turn = brain.thrust = 1.0f;
    brain.fire = true;
    brain.currentGoal = 2;
    robot->Explode(nullptr);
    EXPECT_EQ(robot->state, PlayerPod::StateDying);
    EXPECT_EQ(brain.turn, 0.0f);
    EXPECT_EQ(brain.thrust, 0.0f);
    EXPECT_FALSE(brain.fire);
    EXPECT_EQ(brain.currentGoal, 2);
    // Dying or down, nothing more happens.
    brain.turn = 1.0f;
    robot->Explode(nullptr);
    EXPECT_EQ(brain.turn, 1.0f);
}

TEST_F(RobotCraftTest, TheBrainsOutputsSteerClampedAndItDocksAfterTheDelay)
{
    RobotCraft *robot = ThePlayerPool.TakeRobot("Robot", DeathmatchBrainKind);
    ASSERT_TRUE(robot && robot->brain);
    Place(*robot, 0.0f, 0.0f);
    FrameTime = 0.02f;
    const float delay = AI::DockingDelay();
    ASSERT_GT(delay, 0.1f);
    // A robot docks past the thirty pods a player may.
    for (int assembly : { 1, 30 }) {
        SCOPED_TRACE(assembly);
        robot->Reset();
        robot->state = PlayerPod::StateFlying;
        match.table.clear();
        while (robot->assemblyCount < assembly) {
            ASSERT_TRUE(DockBest(*robot, TheWorldPool.AllocPod(CargoPodKind), false));
        }
        Pod *candidate = PodAhead(*robot, CargoPodKind, PlayerPod::ProbeAhead);
        ASSERT_NE(candidate, nullptr);

        // A thinking turn finds the candidate and starts the brain's delay.
        robot->Update(false);
        ASSERT_EQ(robot->dockCandidate, candidate);

        // Between thinking turns the brain keeps its outputs: out of range,
        // they reach the craft clamped.
        Brain &brain = *robot->brain;
        brain.turn = 3.0f;
        brain.thrust = -2.0f;
        brain.brake = true;
        float waited = 0.0f;
        while (!candidate->IsDocked() && waited < delay + 1.0f) {
            robot->Update(true);
            waited += FrameTime;
            EXPECT_FLOAT_EQ(robot->turnInput, 1.0f);
            EXPECT_FLOAT_EQ(robot->thrustInput, -1.0f);
            EXPECT_EQ(robot->brake, 1);
        }
        EXPECT_TRUE(candidate->IsDocked());
        EXPECT_EQ(robot->assemblyCount, assembly + 1);
        // Docked once the delay has run out, not before.
        EXPECT_GE(waited, delay);
        EXPECT_LE(waited, delay + 2.0f * FrameTime);
        robot->Reset();
        for (CargoPod &pod : TheWorldPool.cargoPods) {
            TheWorldPool.Release(&pod);
        }
    }
}

} // namespace
