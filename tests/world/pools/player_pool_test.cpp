// The player pool: crafts taken and given back by their place in the physics
// world, and the engine sounds handed out while they play on the silent
// device.
#include "tests/world/crafts/craft_fixture.h"

#include <set>

namespace {

class PlayerPoolTest : public CraftWorld { };

// A craft out of play is one without a physics world, so a fresh pool must show none in it.
// EngineSounds has to point at this pool, since that is where crafts get their emitters.
TEST_F(PlayerPoolTest, TheArraysHaveTheirSizesAndEveryCraftStartsOutOfPlay)
{
    EXPECT_EQ(ThePlayerPool.humans.count, 2);
    EXPECT_EQ(ThePlayerPool.robots.count, 8);
    for (EngineSoundKind kind : { EngineExt, EngineIon, EngineControl }) {
        EXPECT_EQ(ThePlayerPool.EngineRow(kind).count, PlayerPool::EngineSoundCount);
    }
    for (const PlayerCraft &c : ThePlayerPool.humans) {
        EXPECT_EQ(c.World(), nullptr);
    }
    EXPECT_EQ(EngineSounds, &ThePlayerPool);
}

TEST_F(PlayerPoolTest, ANinthRobotIsRefusedAndAReturnedSlotIsReused)
{
    // A set, so that a slot handed out twice would show up as a size below the number of robots.
    std::set<RobotCraft *> taken;
    for (int i = 0; i < PlayerPool::RobotCount; i++) {
        RobotCraft *r = ThePlayerPool.TakeRobot("Robot", DeathmatchBrainKind);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->World(), &physics);
        taken.insert(r);
    }
    EXPECT_EQ(taken.size(), std::size_t(PlayerPool::RobotCount));
    EXPECT_EQ(ThePlayerPool.TakeRobot("Robot", DeathmatchBrainKind), nullptr);

    // With every other robot in play, this slot is the one left to take, so the next TakeRobot
    // must return exactly it and the one after that must fail again.
    RobotCraft *third = &ThePlayerPool.robots.items[2];
    ThePlayerPool.ReturnPlayer(third);
    EXPECT_EQ(third->World(), nullptr);
    // The brain is given up with the craft, so the next user of the slot does not inherit it.
    EXPECT_EQ(third->brain, nullptr);
    EXPECT_EQ(ThePlayerPool.TakeRobot("Again", DeathmatchBrainKind), third);
    EXPECT_EQ(ThePlayerPool.TakeRobot("Robot", DeathmatchBrainKind), nullptr);

    // Humans have an array of their own.
    EXPECT_NE(ThePlayerPool.TakeHuman("Player"), nullptr);
    EXPECT_NE(ThePlayerPool.TakeHuman("Player"), nullptr);
    EXPECT_EQ(ThePlayerPool.TakeHuman("Player"), nullptr);
}

TEST_F(PlayerPoolTest, WithoutAPhysicsWorldNothingIsTaken)
{
    PhysicsWorld *world = ThePhysicsWorld;
    ThePhysicsWorld = nullptr;
    // EXPECT and not ASSERT: a failing ASSERT would leave the test before the global is put back,
    // and the tear-down would run without its world.
    EXPECT_EQ(ThePlayerPool.TakeHuman("Player"), nullptr);
    ThePhysicsWorld = world;
}

// The craft named as owner is never taken into play, so it holds no emitters of its own and each
// row starts with all of them free.
TEST_F(PlayerPoolTest, EngineSoundsLoopUntilGivenBackAndRunOutWithALogLine)
{
    PlayerPod *craft = &ThePlayerPool.humans.items[0];
    struct Row {
        EngineSoundKind kind;
        const char *line;
    };
    const Row rows[] = {
        { EngineExt, "Out of EngineExt sounds\n" },
        { EngineIon, "Out of EngineIon sounds\n" },
        { EngineControl, "Out of EngineControl sounds\n" },
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.line);
        std::vector<EngineSoundEmitter *> held;
        for (int i = 0; i < PlayerPool::EngineSoundCount; i++) {
            EngineSoundEmitter *e = r.kind == EngineExt ? ThePlayerPool.TakeEngineExt(craft)
                : r.kind == EngineIon                   ? ThePlayerPool.TakeEngineIon(craft)
                                                        : ThePlayerPool.TakeEngineControl(craft);
            ASSERT_NE(e, nullptr);
            EXPECT_TRUE(e->IsPlaying());
            EXPECT_EQ(e->owner, craft);
            EXPECT_EQ(e->volume, 0.0f);
            EXPECT_EQ(e->pitch, 1.0f);
            held.push_back(e);
        }
        EXPECT_FALSE(log.Has(r.line));
        // Asked for by kind, without a craft. The failed request is what writes the log line, once
        // for each request.
        EXPECT_EQ(ThePlayerPool.TakeEngineSound(r.kind), nullptr);
        EXPECT_EQ(log.Count(r.line), 1);

        // Played far past the sample's end, a looping sound is still held.
        std::vector<std::int16_t> out(2 * 22050);
        ASSERT_TRUE(platform::audio::RenderOutput(out.data(), 22050));
        // Sounds that have ended are let go in this call, so without it the check below would
        // prove nothing about looping.
        silent.UpdateVoices();
        EXPECT_EQ(ThePlayerPool.TakeEngineSound(r.kind), nullptr);

        // One given back is the next one taken.
        ThePlayerPool.ReturnEngineSound(r.kind, held[3]);
        EXPECT_FALSE(held[3]->IsPlaying());
        EXPECT_EQ(held[3]->owner, nullptr);
        EXPECT_EQ(ThePlayerPool.TakeEngineSound(r.kind), held[3]);
    }
}

// The sound is removed before Create because the rows are built there. A row left empty this way
// answers null without a log line, unlike a full one that has run out, and the other kinds are not
// affected.
TEST_F(PlayerPoolTest, AMissingEngineSoundGivesNoneSilently)
{
    assets.effectSounds[EffectEngineIon] = nullptr;
    ASSERT_TRUE(ThePlayerPool.Create(data));
    EXPECT_EQ(ThePlayerPool.engineIon.count, 0);
    EXPECT_EQ(ThePlayerPool.TakeEngineIon(&ThePlayerPool.humans.items[0]), nullptr);
    EXPECT_FALSE(log.Has("Out of EngineIon sounds"));
    EXPECT_NE(ThePlayerPool.TakeEngineExt(&ThePlayerPool.humans.items[0]), nullptr);
}

// The craft is still in the physics world when the pool goes. Were it left there, the world would
// keep a pointer to a craft that no longer exists.
TEST_F(PlayerPoolTest, DestroyTakesCraftsOutOfPlayFirst)
{
    PlayerCraft *p = ThePlayerPool.TakeHuman("Player");
    ASSERT_NE(p, nullptr);
    Place(*p, 0.0f, 0.0f);
    // A pod of the world pool docked to it outlives it, loose.
    Pod *cargo = TheWorldPool.AllocPod(CargoPodKind);
    ASSERT_NE(cargo, nullptr);
    ASSERT_TRUE(DockBest(*p, cargo));
    ThePlayerPool.Destroy();
    EXPECT_EQ(cargo->parent, nullptr);
    // A loose pod is its own root.
    EXPECT_EQ(cargo->rootCraft, cargo);
    // The cargo pod belongs to the world pool and is still a collider. It has to leave first, so
    // that the walk below can show that no craft stayed behind.
    TheWorldPool.Release(cargo);
    physics.BeginColliders();
    EXPECT_EQ(physics.NextCollider(), nullptr);
    EXPECT_EQ(ThePlayerPool.humans.count, 0);
    EXPECT_EQ(ThePlayerPool.engineExt.count, 0);
}

// The craft gets values that differ from the starting ones before it goes back: flying, three
// lives, no jumps. The checks after the second take would otherwise pass on leftovers.
TEST_F(PlayerPoolTest, ACraftTakenAgainStartsDownWithOneLife)
{
    PlayerCraft *p = ThePlayerPool.TakeHuman("Player");
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "Player");
    p->state = PlayerPod::StateFlying;
    p->lives = 3;
    p->hyperspaceJumps = 0;
    ThePlayerPool.ReturnPlayer(p);
    EXPECT_EQ(p->World(), nullptr);
    EXPECT_EQ(p->health, 0.0f) << "returned crafts are reset inactive";
    // The same slot as before, now under a new name.
    EXPECT_EQ(ThePlayerPool.TakeHuman("Again"), p);
    EXPECT_STREQ(p->name, "Again");
    EXPECT_EQ(p->state, PlayerPod::StateDown);
    EXPECT_EQ(p->lives, 1);
    EXPECT_EQ(p->hyperspaceJumps, 3);
}

// Two humans and six robots use up the eight emitters of each row. The ninth craft finds a free
// robot slot but no sound: it is still given out, with null in each place of engineSounds.
TEST_F(PlayerPoolTest, ANinthCraftInPlayFliesSilently)
{
    std::vector<PlayerPod *> crafts;
    crafts.push_back(ThePlayerPool.TakeHuman("Player"));
    crafts.push_back(ThePlayerPool.TakeHuman("Player"));
    while (crafts.size() < 8) {
        crafts.push_back(ThePlayerPool.TakeRobot("Robot", DeathmatchBrainKind));
    }
    // Every craft in play holds one emitter of each sound, its own.
    std::set<EngineSoundEmitter *> held;
    for (PlayerPod *c : crafts) {
        ASSERT_NE(c, nullptr);
        for (EngineSoundEmitter *e : c->engineSounds) {
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->owner, c);
            EXPECT_TRUE(e->IsPlaying());
            held.insert(e);
        }
    }
    // All 24 are different, so no two crafts share an emitter.
    EXPECT_EQ(held.size(), std::size_t(3 * 8));
    EXPECT_FALSE(log.Has("Out of"));

    RobotCraft *ninth = ThePlayerPool.TakeRobot("Robot", DeathmatchBrainKind);
    ASSERT_NE(ninth, nullptr);
    for (const char *line : { "Out of EngineExt sounds\n", "Out of EngineIon sounds\n",
             "Out of EngineControl sounds\n" }) {
        // One line for each kind: the craft asked once for each sound and did not try again.
        EXPECT_EQ(log.Count(line), 1) << line;
    }
    for (EngineSoundEmitter *e : ninth->engineSounds) {
        EXPECT_EQ(e, nullptr);
    }

    // A craft leaving play frees its emitters for the next.
    EngineSoundEmitter *ext = crafts[2]->engineSounds[EngineExt];
    ThePlayerPool.ReturnPlayer(crafts[2]);
    EXPECT_FALSE(ext->IsPlaying());
    EXPECT_EQ(ext->owner, nullptr);
    RobotCraft *again = ThePlayerPool.TakeRobot("Robot", DeathmatchBrainKind);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->engineSounds[EngineExt], ext);
}

} // namespace
