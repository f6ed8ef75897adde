// The computer opponents' share of a 60 Hz frame: eight brains on a match of
// eight crafts, 40 free pods, four castles and satellites, each thinking
// every frame with one of them taking its full thinking turn; and the worst
// frame, in which all eight think fully.
#include "tests/bench/pool_bench_env.h"
#include "tests/support/bench_reporter.h"
#include "tests/world/brains/brain_match.h"
#include "world/brains/brain_goals.h"
#include "world/pods/utility_pods.h"

#include <benchmark/benchmark.h>
#include <deque>
#include <memory>
#include <random>
#include <vector>

namespace {

// FrameWithOneTurn indexes Brains up to this count, so the Kinds table in BuildMatch must keep at
// least as many entries.
constexpr int BrainCount = 8;
constexpr double FrameSeconds = 1.0 / 60.0;

BrainMatch Match;
// Owns the crafts and pods; Match, its castle entries and the brains hold plain pointers into it,
// so an object must stay here as long as they are used.
std::deque<std::unique_ptr<Pod>> Owned;
std::vector<std::unique_ptr<Brain>> Brains;
std::vector<CastleSense> CastleParts;

// Tilts the up axis towards a random point at height 1100, at most 500 off along x and z, so
// everything lies within about 33 degrees of that axis and can crowd together. The transform is
// refreshed last, after place and orientation are both set.
void Place(Pod &pod, std::mt19937 &random)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    Quaternion q;
    q.FromDirection(Vec3 { unit(random) * 500.0f, 1100.0f, unit(random) * 500.0f }.Normalise());
    pod.SetPlace(q, 1100.0f);
    pod.orientation = Quaternion::FromAxisAngle(unit(random) * 3.0f, Vec3::UnitY);
    pod.RefreshTransform();
}

void BuildMatch()
{
    // The fixed seed repeats the same layout from run to run, which keeps timings comparable;
    // adding or reordering a Place call shifts everything placed after it.
    std::mt19937 random(4321);
    static const int Kinds[] = { DeathmatchBrainKind, DeathmatchBrainKind, DeathmatchBrainKind,
        DeathmatchBrainKind, IndigoBrainKind, IndigoBrainKind, ArcadeBrainKind, KingBrainKind };
    for (int kind : Kinds) {
        auto craft = std::make_unique<TestCraft>();
        craft->Setup();
        craft->Reset();
        // Set directly, with no Spawn or updates before it.
        craft->state = PlayerPod::StateFlying;
        craft->indigo = kind == IndigoBrainKind ? 1 : 0;
        Place(*craft, random);
        Match.crafts.push_back(craft.get());
        Brains.push_back(NewBrain(kind));
        Brains.back()->Bind(nullptr, craft.get());
        Brains.back()->Reset();
        // The move empties craft, so it comes after the last use of the pointer.
        Owned.push_back(std::move(craft));
    }
    static const PodKind PodKinds[] = { CargoPodKind, SolarPanelKind, EnginePodKind, FuelPodKind,
        CannonPodKind, MissilePodKind, ClusterPodKind, TurretPodKind, SatelliteKind };
    for (int i = 0; i < 54; i++) {
        auto pod = std::make_unique<CargoPod>();
        pod->Setup();
        pod->Reset();
        // 0 to 39 give five pods of each of the first eight kinds, 40 to 49 ten satellites, 50 to
        // 53 four castles. All are CargoPod objects that differ only in kind.
        pod->kind = i < 40 ? PodKinds[i % 8] : (i < 50 ? SatelliteKind : CastleKind);
        Place(*pod, random);
        if (pod->kind == CastleKind) {
            CastleSense sense;
            sense.castle = pod.get();
            // Copied from the pod, so Place must have run first.
            sense.centre = pod->position;
            sense.radius = 20.0f;
            sense.bodyRadius = 15.0f;
            Match.castles.push_back(sense);
        } else {
            Match.pods.push_back(pod.get());
        }
        Owned.push_back(std::move(pod));
    }
}

// One frame: every brain thinks, one of them on its turn.
void FrameWithOneTurn(benchmark::State &state)
{
    int turn = 0;
    for (auto _ : state) {
        for (int i = 0; i < BrainCount; i++) {
            // False asks for the full turn: with turn at 2, only brain 2 gets it. Eight iterations
            // go once round, so the mean covers all the brain kinds.
            Brains[i]->Think(i != turn);
        }
        turn = (turn + 1) % BrainCount;
    }
}

// The worst frame: every brain takes its full turn.
void FrameAllThinking(benchmark::State &state)
{
    for (auto _ : state) {
        for (auto &brain : Brains) {
            brain->Think(false);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    PoolBenchEnv env;
    if (!env.Init("brain_bench")) {
        return 1;
    }
    FrameTime = static_cast<float>(FrameSeconds);
    AI::SetSkillLevel(2);
    BuildMatch();
    CurrentMatch = &Match;

    benchmark::RegisterBenchmark("brains/frame_one_turn", FrameWithOneTurn);
    benchmark::RegisterBenchmark("brains/frame_all_thinking", FrameAllThinking);
    bench::RecordingReporter reporter;
    const bool ran = bench::RunAll(argc, argv, reporter);
    if (ran) {
        const double one = reporter.Seconds("brains/frame_one_turn");
        const double all = reporter.Seconds("brains/frame_all_thinking");
        // Both times are needed. As a scale, 166.7 us is 1% of the frame.
        if (one > 0 && all > 0) {
            Log::Printf("\nEight brains per frame: %.1f us (%.3f%% of a 60 Hz frame); all eight "
                        "thinking fully: %.1f us (%.3f%%)\n",
                one * 1e6, 100.0 * one / FrameSeconds, all * 1e6, 100.0 * all / FrameSeconds);
        }
    }
    // Runs even after a failed run. Brains go before the crafts they are bound to, and both before
    // env, which is destroyed when main returns, ahead of these globals.
    CurrentMatch = nullptr;
    Brains.clear();
    Owned.clear();
    return ran ? 0 : 1;
}
