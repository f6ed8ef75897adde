// The cost of one physics step against a brute-force all-pairs contact search over the same
// bodies, for 100 to 1600 bodies spread over the shell or crowded into a few cells. Prints
// the ratios after Google Benchmark's own table.
//
// The bodies spin but do not travel, so every iteration sees the same layout (crowded ones
// stay crowded and keep touching).
#include "core/app.h"
#include "core/log.h"
#include "tests/support/bench_reporter.h"
#include "world/physics/physics_world.h"
#include "world/physics/rigid_body.h"
#include "world/physics/sphere_set.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {
// Each benchmark builds a scene of colliding bodies on a spherical shell and times either the
// world's own step or a plain double loop over all pairs. Both variants build their scene from the
// same fixed seed, so for a given count and layout they work on identical bodies. Main registers
// every combination under a generated name, runs them, and uses the same names to fetch the times
// and print the ratios. The counts must stay in ascending order, as the closing summary compares
// the first with the last.
constexpr int kCounts[] = { 100, 400, 800, 1600 };
constexpr float kShell = 1100.0f;

// Built on first use, when the count is still zero, and then shared by all bodies. Its radius of 5
// matches the bounding radius set in BenchBody.
const SphereSet &SharedShape()
{
    static SphereSet shape;
    if (shape.count == 0) {
        shape.MakeSingle(5.0f);
    }
    return shape;
}

class BenchBody : public RigidBody {
public:
    Matrix matrix;

    BenchBody() { boundingRadius = 5.0f; }
    const Matrix &GetMatrix() const override { return matrix; }
    const SphereSet *GetShape() const override { return &SharedShape(); }
    // The matrix is derived from the integrated state, so it has to be refreshed after Integrate
    // for the contact tests to see the new pose.
    void Update() override
    {
        Integrate();
        UpdateMatrix(matrix);
    }
};

// The world receives plain pointers to the listener and the bodies, while the scene owns them all.
struct Scene {
    PhysicsWorld world;
    CollisionListener listener; // hears every contact, as the match screen would
    std::vector<std::unique_ptr<BenchBody>> bodies;

    Scene(int count, bool crowded)
    {
        // The grid reaches from -1110 to 1110 in x and z, 10 units past the shell, so a body of
        // radius 5 at the rim still lies inside. At a cell size of 75 that is 29.6 cells a side.
        world.SetGrid({ -1110.0f, 0.0f, -1110.0f }, { 2220.0f, 0.0f, 2220.0f }, 75.0f);
        world.airDensity = 0.001f;
        world.SetListener(&listener);
        // A fixed seed repeats the same layout in every construction, which makes the two searches
        // comparable.
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        // Four crowds, each within a square of 60 units: one or two cells apiece.
        const float crowds[4][2] = { { 15, 15 }, { -400, 300 }, { 600, -500 }, { -700, -700 } };
        for (int i = 0; i < count; ++i) {
            Vec3 up;
            if (crowded) {
                // Bodies are dealt out in turn, so 100 bodies give 25 to a crowd and 1600 give
                // 400.
                const float *c = crowds[i % 4];
                const float x = c[0] + 30.0f * unit(random);
                const float z = c[1] + 30.0f * unit(random);
                // Solves for the height that puts the point on the shell. Even at the far corner
                // of the last crowd, x = z = -730, the root is taken of 1210000 - 1065800 =
                // 144200, so it never goes negative.
                up = { x, std::sqrt(kShell * kShell - x * x - z * z), z };
            } else {
                // Draws from a cube and rejects points outside the unit ball, whose corners would
                // favour diagonal directions. Points closer than 0.1 to the centre are rejected
                // too, as they normalise poorly.
                do {
                    up = { unit(random), unit(random), unit(random) };
                } while (Dot(up, up) > 1.0f || Dot(up, up) < 0.01f); // uniform over the shell
            }
            up.Normalise();
            auto body = std::make_unique<BenchBody>();
            Quaternion place;
            place.FromDirection(up);
            body->SetPlace(place, kShell);
            body->spin = { unit(random), unit(random), unit(random) };
            body->drag = 100.0f;
            // Gives the body a valid matrix before the world can ask for it, ahead of the first
            // Update.
            body->UpdateMatrix(body->matrix);
            world.AddCollider(body.get(), true);
            bodies.push_back(std::move(body));
        }
    }

    // The same update, then every pair tested with the same narrow phase.
    int AllPairs()
    {
        // Moves the bodies first, so that this variant carries the integration cost as well and
        // differs mainly in the search.
        for (auto &b : bodies) {
            b->Update();
        }
        int contacts = 0;
        for (size_t i = 0; i < bodies.size(); ++i) {
            // Starting at i + 1 visits each pair once: 4950 pairs for 100 bodies, 1279200 for
            // 1600. Both bodies must agree to collide before the narrow phase is run.
            for (size_t j = i + 1; j < bodies.size(); ++j) {
                if (bodies[i]->CanCollide(bodies[j].get()) && bodies[j]->CanCollide(bodies[i].get())
                    && world.PairContact(*bodies[i], *bodies[j])) {
                    ++contacts;
                }
            }
        }
        return contacts;
    }
};

void Step(benchmark::State &state, int count, bool crowded)
{
    // Built outside the timed loop, so the set-up does not count.
    Scene scene(count, crowded);
    for (auto _ : state) {
        scene.world.Step();
    }
}

void AllPairs(benchmark::State &state, int count, bool crowded)
{
    Scene scene(count, crowded);
    for (auto _ : state) {
        // The contact count is consumed here so that the compiler cannot drop the search.
        benchmark::DoNotOptimize(scene.AllPairs());
    }
}

// Used both to register and to look up a run, so the two cannot drift apart; an example is
// step/crowded/400.
std::string Name(const char *search, bool crowded, int count)
{
    return std::string(search) + (crowded ? "/crowded/" : "/spread/") + std::to_string(count);
}

} // namespace

int main(int argc, char **argv)
{
    FrameTime = 1.0f / 60.0f;
    FrameRate = 60.0f;
    for (const bool crowded : { false, true }) {
        for (const int n : kCounts) {
            benchmark::RegisterBenchmark(Name("step", crowded, n).c_str(), Step, n, crowded)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(Name("allpairs", crowded, n).c_str(), AllPairs, n, crowded)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    bench::RecordingReporter reporter;
    if (!bench::RunAll(argc, argv, reporter)) {
        return 1;
    }

    Log::Printf("\nPhysics step against an all-pairs search, per step:\n");
    Log::Printf("%8s %-8s %12s %14s %15s %14s\n", "bodies", "layout", "step (us)", "all pairs (us)",
        "all pairs/step", "step/body (ns)");
    for (const bool crowded : { false, true }) {
        for (const int n : kCounts) {
            const double step = reporter.Seconds(Name("step", crowded, n));
            const double all = reporter.Seconds(Name("allpairs", crowded, n));
            if (step <= 0 || all <= 0) {
                continue; // filtered out
            }
            // The last column divides by the body count: 200 us for 400 bodies is 500 ns each.
            Log::Printf("%8d %-8s %12.1f %14.1f %15.2f %14.1f\n", n, crowded ? "crowded" : "spread",
                step * 1e6, all * 1e6, all / step, step * 1e9 / n);
        }
        // From 100 to 1600 bodies is 16 times as many. A step growing linearly would print about
        // 16x, while the number of pairs grows about 258 times.
        const double first = reporter.Seconds(Name("step", crowded, kCounts[0]));
        const double last = reporter.Seconds(Name("step", crowded, kCounts[3]));
        if (first > 0 && last > 0) {
            Log::Printf("%s: %dx the bodies cost %.1fx the step time\n",
                crowded ? "crowded" : "spread", kCounts[3] / kCounts[0], last / first);
        }
    }
    return 0;
}
