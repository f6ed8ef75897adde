// The network proxies per frame: fifteen craft proxies following their
// predictions (UpdateFromPredictors), and a craft config of a full assembly
// decoded and applied to its proxy, on the null graphics backend and without
// a sound device. A counting allocator reports every allocation made inside
// the timed loops (counter "allocs", expected 0).
#include "net/net_pack.h"
#include "tests/support/bench_reporter.h"
#include "tests/support/counting_allocator.h"
#include "tests/world/pools/pool_bench_env.h"
#include "tests/world/quiet_match.h"
#include "world/match_link.h"
#include "world/pods/utility_pods.h"
#include "world/pods/weapon_pods.h"
#include "world/pools/network_player.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// SetUp prepares everything once: proxies with a short history of received states, a local craft
// with docked pods, and the bytes of a config describing that craft. One benchmark then advances
// the clock and lets every proxy follow its predictors; the other parses the stored bytes and
// applies them to the first proxy. Pods are found by id through the match object, so it has to be
// the current match while configs are applied. Main takes down the proxies and the craft before
// the pods they may hold.
constexpr int ProxyCount = 15;

// Resolves the benchmark's pods by their ids.
class BenchMatch : public QuietMatch {
public:
    // The id is the index into the pod list. Id 0 holds a null entry, and another system or an id
    // past the end also gives null.
    Pod *ResolveObject(std::uint32_t system, std::uint16_t id) override
    {
        return system == 0 && id < pods.size() ? pods[id] : nullptr;
    }
    std::vector<Pod *> pods; // by id
};

PhysicsWorld *World = nullptr;
BenchMatch Match;
// Owns the pods that MakePod creates; the match keeps plain pointers to the same objects.
std::vector<std::unique_ptr<Pod>> Owned;
std::unique_ptr<NetworkPlayer> Proxies[ProxyCount];
std::unique_ptr<PlayerPod> Builder;
std::uint8_t Config[MaxObjectMessage];
int ConfigLength = 0;

template <class T> Pod *MakePod(float angle)
{
    auto p = std::make_unique<T>();
    p->Setup();
    p->Reset();
    // The id is the list's size before the push below, so nothing may be added to the list in
    // between. With the null entry at 0, the first pod gets id 1.
    p->objectId = static_cast<std::uint16_t>(Match.pods.size());
    p->SetPlace(PlaceAt(angle, 300.0f), 1100.0f);
    p->RefreshTransform();
    World->AddCollider(p.get());
    Match.pods.push_back(p.get());
    Owned.push_back(std::move(p));
    return Owned.back().get();
}

// A full assembly on a local craft, by the craft's own docking choice.
void Fill(PlayerPod &craft)
{
    int misses = 0;
    // Stops when the assembly is full or after 20 failed dockings in total, so a craft that
    // accepts no more pods cannot loop for ever.
    for (int i = 0; craft.assemblyCount < MainPod::MaxAssembly && misses < 20; i++) {
        // One pod in five is a cannon, at i = 3, 8, 13 and so on; the rest are cargo pods.
        Pod *p = i % 5 == 3 ? MakePod<CannonPod>(0.1f * i) : MakePod<CargoPod>(0.1f * i);
        craft.dockCandidate = p;
        // Clears the site chosen for the previous pod before a new choice is made.
        craft.dockSiteIndex = -1;
        craft.ChooseDockSite();
        const int before = craft.assemblyCount;
        craft.DockCandidate();
        // A docking counts as failed when the assembly did not grow. The rejected pod stays in the
        // match list and in Owned.
        misses += craft.assemblyCount > before ? 0 : 1;
    }
}

NetObjectState StateAt(float angle)
{
    NetObjectState s;
    s.SetMotion(
        PlaceAt(angle, 100.0f), 1100.0f, Quaternion::Identity, { 0.0f, 0.001f, 0.0f }, 0.2f);
    s.SetUnit8(1.0f);
    s.SetSign(1.0f, NetObjectState::ThrustShift);
    s.SetField(PlayerPod::StateFlying, NetObjectState::StateShift, 2);
    return s;
}

void SetUp()
{
    CurrentMatch = &Match;
    // Must come before the first MakePod, which takes its ids from the list's size.
    Match.pods.push_back(nullptr); // no pod has id 0
    for (int i = 0; i < ProxyCount; ++i) {
        auto p = std::make_unique<NetworkPlayer>();
        p->Setup();
        p->Reset();
        World->AddCollider(p.get());
        p->SetPlace(PlaceAt(0.4f * i, 200.0f), 1100.0f);
        p->state = PlayerPod::StateFlying;
        // Feeds three states at 0, 0.1 and 0.2 s, each 0.01 further in angle, so that the
        // predictors have motion to follow.
        for (int k = 0; k < 3; ++k) {
            p->ApplyState(StateAt(0.4f * i + 0.01f * k), 0.1f * k);
        }
        Proxies[i] = std::move(p);
    }
    Builder = std::make_unique<PlayerPod>();
    Builder->Setup();
    Builder->Reset();
    World->AddCollider(Builder.get());
    Builder->Spawn(PlaceAt(2.0f, 300.0f), Quaternion::Identity, 3);
    // Runs the spawn until the craft flies, for at most 200 updates.
    for (int i = 0; i < 200 && Builder->state != PlayerPod::StateFlying; i++) {
        Builder->Update(false);
    }
    Fill(*Builder);
    CraftConfig c;
    c.state = PlayerPod::StateFlying;
    const AssemblyView a = Builder->Assembly();
    // The extra one counts the craft itself, hence the room for MaxConfigPods - 1 links here and
    // the podCount - 1 wherever the config is applied.
    c.podCount = 1 + AssemblyLinks(a, c.pods, MaxConfigPods - 1);
    ConfigLength = BuildCraftConfig(Config, sizeof Config, ObjectHeader {}, c);
    // Twice: the first takes the pods from the builder, the second docks them.
    CraftConfig parsed;
    ParseCraftConfig(Config, ConfigLength, parsed);
    ConfigReport report;
    for (int k = 0; k < 2; ++k) {
        ApplyAssemblyConfig(
            Proxies[0]->Assembly(), parsed.pods, parsed.podCount - 1, nullptr, 0, report);
    }
}

void ProxiesFollow(benchmark::State &state)
{
    // Carries on from the time of the last state given in SetUp.
    float t = 0.2f;
    // Created after the set-up and right before the loop, so earlier allocations are not counted.
    AllocationCount allocs;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        ElapsedTime = t;
        for (auto &p : Proxies) {
            p->UpdateFromPredictors();
        }
    }
    allocs.Report(state);
    state.counters["proxies"] = ProxyCount;
}

void ApplyFullConfig(benchmark::State &state)
{
    AllocationCount allocs;
    for (auto _ : state) {
        CraftConfig c;
        // The same bytes go to a proxy that SetUp has already given this config twice, so the loop
        // times applying an unchanged assembly. A parse fault would skip the application.
        if (ParseCraftConfig(Config, ConfigLength, c) == ObjectFault::None) {
            ConfigReport report;
            ApplyAssemblyConfig(
                Proxies[0]->Assembly(), c.pods, c.podCount - 1, c.prisoners, 0, report);
            benchmark::DoNotOptimize(report);
        }
    }
    allocs.Report(state);
    state.counters["pods"] = Proxies[0]->assemblyCount;
}

} // namespace

int main(int argc, char **argv)
{
    PoolBenchEnv env;
    if (!env.Init("proxies_bench")) {
        return 1;
    }
    World = &env.world;
    SetUp();
    benchmark::RegisterBenchmark("proxies/follow_15", ProxiesFollow);
    benchmark::RegisterBenchmark("proxies/apply_config", ApplyFullConfig);
    bench::RecordingReporter reporter;
    const bool ran = bench::RunAll(argc, argv, reporter);
    // Runs even if the benchmarks failed. Each proxy is reset and taken out of the world before it
    // is deleted, since the world has only a plain pointer to it.
    for (auto &p : Proxies) {
        p->ResetInactive();
        World->RemoveCollider(p.get());
        p.reset();
    }
    Builder->ResetInactive();
    World->RemoveCollider(Builder.get());
    Builder.reset();
    // The pods go after the proxies and the builder, whose assemblies may still refer to them
    // until then.
    env.Release(Owned);
    CurrentMatch = nullptr;
    if (!ran) {
        return 1;
    }
    // The pod count is worked out from the message length as ten bytes plus four for each pod, so
    // 50 bytes print as 10 pods.
    Log::Printf("\n15 proxies following their predictions: %.1f us a frame; a %d-pod config "
                "decoded and applied: %.2f us\n",
        reporter.Seconds("proxies/follow_15") * 1e6, ConfigLength > 0 ? (ConfigLength - 10) / 4 : 0,
        reporter.Seconds("proxies/apply_config") * 1e6);
    return 0;
}
