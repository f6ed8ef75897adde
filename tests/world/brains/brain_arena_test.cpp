// Four robot crafts with deathmatch brains in a small arena of free pods,
// under a fixed step: they gather pods, fire at each other and lose lives,
// and two runs take the same course.
#include "tests/world/brains/brain_fixture.h"
#include "world/brains/robot_craft.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The arena's match: it counts lives and places relaunches at the start.
class ArenaMatch : public BrainMatch {
public:
    int GetLives() override { return 3; }
    bool UsesSpawnPoints() override { return true; }
};

// What one run leaves for comparison. docked and fired are indexed by robot and stay true once
// set, livesLost adds up over the robots, and digests holds one line per sampled frame. It is
// returned by value, so it outlives the robots and the match of the run.
struct ArenaRecord {
    std::vector<std::string> digests;
    bool docked[4] = {};
    bool fired[4] = {};
    int livesLost = 0;
};

class BrainArena : public BrainWorld {
protected:
    // Run indexes docked and fired of ArenaRecord by robot, so this may not grow past their four
    // entries.
    static constexpr int Robots = 4;
    static constexpr float Step = 0.02f;

    // Folds raw bytes into h by xor and multiply, so the order of bytes and of calls matters. A
    // difference in the last bit of a float already gives another digest.
    void Hash(std::uint64_t &h, const void *data, std::size_t size)
    {
        const auto *bytes = static_cast<const unsigned char *>(data);
        for (std::size_t i = 0; i < size; i++) {
            h = (h ^ bytes[i]) * 1099511628211ull;
        }
    }

    // Builds the arena afresh and runs it for the given match time.
    ArenaRecord Run(float seconds)
    {
        // The fixture's SetUp or an earlier run has left a pool behind. Starting from a new one
        // gives both runs the same pods in the same state.
        TheWorldPool.Destroy();
        CreatePoolOnCodeModels();
        BrainPool::Create();
        AI::SetSkillLevel(2);
        // Seeded anew in each run; otherwise the second would go on from where the first left the
        // sequence and take another course.
        Random::Seed(7);
        FrameTime = Step;
        FrameRate = 1.0f / Step;
        ArenaMatch arena;
        // Points at a local, so it has to be set back to the fixture's match before Run returns.
        CurrentMatch = &arena;

        std::vector<std::unique_ptr<RobotCraft>> robots;
        for (int i = 0; i < Robots; i++) {
            auto robot = std::make_unique<RobotCraft>();
            EXPECT_TRUE(robot->Setup());
            robot->Reset();
            robot->AttachBrain(DeathmatchBrainKind);
            // The low bit of i picks the side in x and the next bit the side in z: robot 1 starts
            // at (120, -120), robot 2 at (-120, 120). The headings below go up by a quarter turn,
            // from 45 to 315 degrees.
            const float x = i % 2 ? 120.0f : -120.0f, z = i / 2 ? 120.0f : -120.0f;
            Quaternion at;
            at.FromDirection(Vec3 { x, 1100.0f, z }.Normalise());
            robot->Spawn(
                at, Quaternion::FromAxisAngle(0.7853982f + 1.5707963f * i, Vec3::UnitY), 3);
            physics.AddCollider(robot.get());
            arena.crafts.push_back(robot.get());
            robots.push_back(std::move(robot));
        }
        const PodKind kinds[] = { SolarPanelKind, CannonPodKind, CargoPodKind, SolarPanelKind,
            CannonPodKind, EnginePodKind, FuelPodKind, CargoPodKind };
        for (int i = 0; i < 24; i++) {
            Pod *p = TheWorldPool.AllocPod(kinds[i % 8]);
            // The pool may have no pod left to give; the arena then simply holds fewer.
            if (!p) {
                continue;
            }
            // Steps of 15 degrees with a radius growing by 4 lay the pods on one turn of a spiral,
            // from 60 out to 152.
            const float a = 0.2617994f * static_cast<float>(i);
            Place(*p, std::cos(a) * (60.0f + 4.0f * i), std::sin(a) * (60.0f + 4.0f * i));
            p->spin = Vec3::Zero;
            if (!p->World()) {
                physics.AddCollider(p);
            }
            arena.pods.push_back(p);
        }

        ArenaRecord record;
        float clock = 0.0f;
        int next = 0;
        const int frames = static_cast<int>(seconds / Step);
        for (int frame = 0; frame < frames; frame++) {
            // One full think per interval between them, in turn.
            clock += Step;
            int turn = -1;
            if (clock >= AI::ThinkInterval()) {
                // Subtracting keeps the remainder. With an interval of 0.099 s the fifth step
                // reaches 0.1 s and carries 0.001 s over, so thinks do not drift later. Four
                // robots in turn think about every 0.4 s each.
                clock -= AI::ThinkInterval();
                turn = next;
                next = (next + 1) % Robots;
            }
            for (int i = 0; i < Robots; i++) {
                RobotCraft &r = *robots[i];
                // Read before Update, so that the difference afterwards is what this call cost.
                const int lives = r.lives;
                r.Update(i != turn);
                record.fired[i] = record.fired[i] || r.fireFlag || (r.brain && r.brain->fire);
                record.docked[i] = record.docked[i] || r.assemblyCount > 1;
                record.livesLost += lives - r.lives;
            }
            physics.Step();
            if (frame % 50 == 0) {
                std::uint64_t h = 1469598103934665603ull;
                for (auto &r : robots) {
                    // Single members are hashed, not whole crafts, whose pointers could differ
                    // between two equal runs.
                    Hash(h, &r->position, sizeof r->position);
                    Hash(h, &r->worldVelocity, sizeof r->worldVelocity);
                    Hash(h, &r->health, sizeof r->health);
                    Hash(h, &r->state, sizeof r->state);
                    Hash(h, &r->assemblyCount, sizeof r->assemblyCount);
                }
                char line[64];
                std::snprintf(line, sizeof line, "Digest %d %016llx", frame,
                    static_cast<unsigned long long>(h));
                record.digests.push_back(line);
            }
        }
        // Colliders leave the physics and brains go back while robots and brain pool still exist;
        // the pool is destroyed last.
        for (auto &r : robots) {
            physics.RemoveCollider(r.get());
            r->DetachBrain();
            r->Reset();
        }
        for (Pod *p : arena.pods) {
            if (p->World()) {
                physics.RemoveCollider(p);
            }
        }
        CurrentMatch = &match;
        robots.clear();
        BrainPool::Destroy();
        return record;
    }
};

TEST_F(BrainArena, FourRobotsGatherFireAndLoseLivesTheSameWayTwice)
{
    const ArenaRecord first = Run(180.0f);
    for (int i = 0; i < Robots; i++) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(first.docked[i]);
        EXPECT_TRUE(first.fired[i]);
    }
    EXPECT_GE(first.livesLost, 1);
    const ArenaRecord second = Run(180.0f);
    // Lines carry their frame number, so the first unequal one dates the divergence to within 50
    // frames, one second.
    EXPECT_EQ(first.digests, second.digests);
}

} // namespace
