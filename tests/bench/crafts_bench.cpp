// The per-frame cost of eight flying crafts with full trees: each craft's own
// update (turrets, health, energy sharing), its thrust, its weapon timers and
// its search for a pod to dock among the loose pods of the match, against one
// physics step over the same bodies. Prints the ratio after Google
// Benchmark's own table.
#include "tests/support/bench_reporter.h"
#include "tests/world/pools/pool_bench_env.h"
#include "tests/world/quiet_match.h"
#include "world/crafts/player_pod.h"
#include "world/match_link.h"
#include "world/pods/utility_pods.h"
#include "world/pods/weapon_pods.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int CraftCount = 8;
constexpr int LoosePods = 64;

// A match with a pod table of loose pods and nothing else to say.
class BenchMatch : public QuietMatch {
public:
    int PodTableSize() override { return int(podTable.size()); }
    Pod *PodTableAt(int i) override { return podTable[std::size_t(i)]; }

    std::vector<Pod *> podTable;
};

PhysicsWorld *World = nullptr;
BenchMatch Match;
std::unique_ptr<PlayerPod> Crafts[CraftCount];
std::vector<std::unique_ptr<Pod>> Owned;

template <class T> Pod *MakePod(float angle, float distance)
{
    auto p = std::make_unique<T>();
    p->Setup();
    p->Reset();
    p->SetPlace(PlaceAt(angle, distance), 1100.0f);
    p->spin = Vec3::Zero;
    p->RefreshTransform();
    World->AddCollider(p.get());
    Owned.push_back(std::move(p));
    return Owned.back().get();
}

Pod *MakeKind(int kind, float angle, float distance)
{
    switch (kind) {
    case SolarPanelKind:
        return MakePod<SolarPanel>(angle, distance);
    case EnginePodKind:
        return MakePod<EnginePod>(angle, distance);
    case FuelPodKind:
        return MakePod<FuelPod>(angle, distance);
    case CannonPodKind:
        return MakePod<CannonPod>(angle, distance);
    case MissilePodKind:
        return MakePod<MissilePod>(angle, distance);
    case TurretPodKind:
        return MakePod<TurretPod>(angle, distance);
    default:
        return MakePod<CargoPod>(angle, distance);
    }
}

// Docks pods of a mixed assembly where the craft's rules choose until it
// holds 40 or no site takes the next one.
void Fill(PlayerPod &craft, float angle)
{
    static const int Mix[] = { CargoPodKind, CargoPodKind, SolarPanelKind, CannonPodKind,
        CargoPodKind, EnginePodKind, FuelPodKind, MissilePodKind, TurretPodKind, CargoPodKind };
    int misses = 0;
    for (int i = 0; craft.assemblyCount < MainPod::MaxAssembly && misses < 20; i++) {
        Pod *p = MakeKind(Mix[i % 10], angle, 400.0f);
        craft.dockCandidate = p;
        craft.dockSiteIndex = -1;
        craft.ChooseDockSite();
        const int before = craft.assemblyCount;
        craft.DockCandidate();
        misses += craft.assemblyCount > before ? 0 : 1;
        if (craft.assemblyCount == before) {
            World->RemoveCollider(p);
        }
    }
}

void SetUpMatch()
{
    CurrentMatch = &Match;
    for (int c = 0; c < CraftCount; c++) {
        const float angle = 0.78539816f * float(c);
        auto craft = std::make_unique<PlayerPod>();
        craft->Setup();
        craft->Reset();
        World->AddCollider(craft.get());
        craft->Spawn(PlaceAt(angle, 400.0f), Quaternion::Identity, 3);
        for (int i = 0; i < 200 && craft->state != PlayerPod::StateFlying; i++) {
            craft->Update(false);
        }
        Fill(*craft, angle);
        Crafts[c] = std::move(craft);
    }
    for (int i = 0; i < LoosePods; i++) {
        Match.podTable.push_back(MakeKind(CargoPodKind, 0.1f * float(i), 200.0f));
    }
}

void CraftsUpdate(benchmark::State &state)
{
    for (auto _ : state) {
        for (auto &c : Crafts) {
            c->thrustInput = 1.0f;
            c->turnInput = 0.5f;
            c->Update(false);
            c->ApplyThrust();
            c->AdvanceWeaponTimers();
            c->FindDockCandidate();
        }
    }
}

void PhysicsStep(benchmark::State &state)
{
    for (auto _ : state) {
        World->Step();
    }
}

} // namespace

int main(int argc, char **argv)
{
    PoolBenchEnv env;
    if (!env.Init("crafts_bench")) {
        return 1;
    }
    World = &env.world;
    SetUpMatch();
    int pods = 0;
    for (auto &c : Crafts) {
        pods += c->assemblyCount;
    }

    benchmark::RegisterBenchmark("crafts/update", CraftsUpdate);
    benchmark::RegisterBenchmark("crafts/physics_step", PhysicsStep);
    bench::RecordingReporter reporter;
    const bool ran = bench::RunAll(argc, argv, reporter);

    // Everything leaves the world before the world goes.
    for (auto &c : Crafts) {
        c->Reset();
        World->RemoveCollider(c.get());
        c.reset();
    }
    env.Release(Owned);
    CurrentMatch = nullptr;
    if (!ran) {
        return 1;
    }
    const double update = reporter.Seconds("crafts/update");
    const double step = reporter.Seconds("crafts/physics_step");
    if (update > 0 && step > 0) {
        Log::Printf("\nUpdate of %d crafts holding %d pods: %.1f us, one physics step with "
                    "them %.1f us, ratio %.2f\n",
            CraftCount, pods, update * 1e6, step * 1e6, update / step);
    }
    return 0;
}
