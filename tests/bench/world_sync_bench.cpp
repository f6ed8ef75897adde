// The networked match's world synchronisation per frame, on a host with the
// largest world: 256 moving pods queueing themselves, 224 asteroids, and 15
// local objects (8 crafts, 4 castles, 3 saucers) whose states go out, with
// every frame a turn (the worst case: craft states and pod and asteroid
// places by turns) and two explosions queued a frame; and on a client, a
// craft-state message of 15 entries applied to its proxies. A network that
// only counts what it is given stands in for the sockets; a counting
// allocator reports every allocation inside the timed loops (counter
// "allocs", expected 0).
#include "net/network.h"
#include "session/game_play.h"
#include "session/sync_messages.h"
#include "tests/support/bench_reporter.h"
#include "tests/support/counting_allocator.h"
#include "tests/world/pools/net_fixture.h"
#include "tests/world/pools/pool_bench_env.h"
#include "world/castles/game_castle.h"
#include "world/castles/network_castle.h"
#include "world/castles/saucer.h"
#include "world/crafts/player_craft.h"
#include "world/pods/asteroid.h"
#include "world/pods/pod.h"
#include "world/pools/network_player.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A session of this machine and two others that have all reported status 2,
// whose sends are only counted: as host system 1, or as client 2 of host 1.
class CountingNetwork : public RecordingNetwork {
public:
    explicit CountingNetwork(bool host)
        : host_(host)
    {
        // Id 2 has to stop being a remote system before this machine takes it as its own. System 1
        // joins as the host, and RecvCraftStates later looks it up by that id.
        if (!host) {
            DestroyProxySystem(2);
            const std::uint8_t info[16] = {};
            AddSystemNoAddress(1, "host", info);
            ownSystemId_ = 2;
        }
        // Runs after the client's swap, so the host system just added gets its status and latency
        // too; slots without a system are skipped.
        for (int i = 0; i < kMaxSystems; i++) {
            if (NetSystem *s = GetSystem(i)) {
                s->status = 2;
                s->latency = 0.05f;
            }
        }
    }
    bool IsHost() override { return host_; }
    // Reports success without reading the data, so the caller takes the path of a send that worked
    // and the timing holds no socket work.
    bool SendTo(std::uint32_t, const void *, int length, bool) override
    {
        messages++;
        bytes += length;
        return true;
    }
    // A broadcast counts as one message, however many systems there are: 100 bytes to two others
    // add 1 to messages and 100 to bytes, not 2 and 200.
    bool SendAll(const void *data, int length, bool reliable) override
    {
        return SendTo(0, data, length, reliable);
    }

    // Running totals over the life of the object; HostFrame takes a difference to get its own
    // share.
    long messages = 0, bytes = 0;

private:
    bool host_;
};

class BenchMode : public GamePlay {
public:
    BenchMode()
        : GamePlay(MatchMode::Deathmatch)
    {
    }
    int GetLives() override { return 3; }
    int GetOpponents() override { return 0; }
    int GetTimeLimit() override { return 0; }
    int GetLevel() override { return 1; }
};

// Borrowed from the unique_ptr in main, which keeps the mode alive through both benchmarks. They
// share it, so HostFrame resets its sync state before and after use.
BenchMode *Mode = nullptr;
// The pods belong to TheWorldPool and are listed in TheMatch.pods as well; main hands them back
// after the run.
std::vector<Pod *> Pods;
// Owns the asteroids. TheMatch.asteroids holds pointers into this array, so it must not be
// replaced while they are listed.
std::unique_ptr<Asteroid[]> Rocks;

// Called once, before the benchmarks run. It appends to the lists of TheMatch without clearing
// them, so a second call would add to what is there.
void FillWorld()
{
    static const int kinds[] = { CargoPodKind, TurretPodKind, CannonPodKind, SolarPanelKind,
        FuelPodKind, MissilePodKind, EnginePodKind, ClusterPodKind, SatelliteKind, PrisonerKind,
        MinePodKind, BombPodKind };
    for (int kind : kinds) {
        // Drains one kind until the pool returns null, then goes on to the next, up to MaxPods.
        // Should all kinds run dry first, Pods stays shorter and the "pods" counter shows the real
        // number.
        while (Pods.size() < MaxPods) {
            Pod *p = TheWorldPool.AllocPod(kind);
            if (!p) {
                break;
            }
            // Pods.size() is still this pod's own index, because push_back comes later: the first
            // pod passes 0 and the eleventh 0.5, which spreads them out.
            p->SetPlace(PlaceAt(0.05f * float(Pods.size()), 300.0f), 1100.0f);
            p->velocity = { 0.0f, 0.0f, 0.001f };
            p->RefreshTransform();
            Pods.push_back(p);
            TheMatch.pods.items[TheMatch.pods.count++] = p;
        }
    }
    Rocks.reset(new Asteroid[MaxAsteroids]);
    for (int i = 0; i < MaxAsteroids; i++) {
        Asteroid &a = Rocks[std::size_t(i)];
        a.asteroidId = static_cast<std::uint16_t>(i + 1);
        a.health = 1.0f;
        a.orbit = PlaceAt(0.03f * float(i), 500.0f);
        a.angularVelocity = { 0.0f, 0.02f, 0.0f };
        TheMatch.asteroids.items[TheMatch.asteroids.count++] = &a;
    }
}

// The slots hold bare pointers to objects owned by the benchmark functions' local vectors. Both
// functions call this before returning, so that no slot outlives its object.
void ClearSlots()
{
    for (auto &p : TheMatch.participants) {
        p = nullptr;
    }
    for (auto &c : TheMatch.castleSlots) {
        c = nullptr;
    }
    for (auto &s : TheMatch.saucerSlots) {
        s = nullptr;
    }
}

// The host's frame: every pod's queueing, two explosions, the sync.
void HostFrame(benchmark::State &state)
{
    // Declared before the vectors and therefore destroyed after them: the network outlives the
    // objects registered with it. Google Benchmark may call this function several times, and each
    // call builds its own set.
    CountingNetwork net(true);
    std::vector<std::unique_ptr<PlayerCraft>> crafts;
    std::vector<std::unique_ptr<LocalCastle>> castles;
    std::vector<std::unique_ptr<LocalSaucer>> saucers;
    for (int i = 0; i < MaxParticipants; i++) {
        crafts.push_back(std::make_unique<PlayerCraft>());
        net.RegisterObject(crafts.back()->GetNetObject());
        TheMatch.participants[i] = crafts.back().get();
    }
    for (int i = 0; i < MaxCastles; i++) {
        castles.push_back(std::make_unique<LocalCastle>());
        net.RegisterObject(castles.back()->GetNetObject());
        TheMatch.castleSlots[i] = castles.back().get();
    }
    for (int i = 0; i < MaxSaucers; i++) {
        saucers.push_back(std::make_unique<LocalSaucer>());
        net.RegisterObject(saucers.back()->GetNetObject());
        TheMatch.saucerSlots[i] = saucers.back().get();
    }
    Mode->Net().ResetWorldSync();
    FrameTime = 0.3f; // every frame runs out the turn
    std::size_t next = 0;
    // Taken after the setup, so that anything sent while registering objects stays out of the
    // average.
    const long before = net.messages;
    {
        // Counting starts only here, after the crafts, castles and saucers have been allocated,
        // and is reported before the teardown.
        AllocationCount allocs;
        for (auto _ : state) {
            for (Pod *p : Pods) {
                Mode->QueuePodSync(p);
            }
            for (int k = 0; k < 2; k++) {
                // Walks the pods two a frame and wraps round, so Pods must not be empty. With 256
                // pods, frame 127 takes indices 254 and 255 and frame 128 starts again at 0 and 1.
                Mode->QueuePodExplode(Pods[next++ % Pods.size()], TheMatch.participants[0]);
            }
            Mode->Net().NetSync();
        }
        allocs.Report(state);
    }
    state.counters["pods"] = double(Pods.size());
    state.counters["asteroids"] = double(TheMatch.asteroids.count);
    // An average per frame: 600 messages over 200 iterations show as 3.
    state.counters["messages"] = double(net.messages - before) / double(state.iterations());
    ClearSlots();
    // The mode outlives this function but the crafts named in its queued explosions do not, so its
    // sync state is dropped before they go.
    Mode->Net().ResetWorldSync();
}

// A client applying the host's 15 craft states to its proxies.
void RecvCraftStates(benchmark::State &state)
{
    CountingNetwork net(false);
    std::vector<std::unique_ptr<NetworkPlayer>> crafts;
    std::vector<std::unique_ptr<NetworkCastle>> castles;
    std::vector<std::unique_ptr<NetworkSaucer>> saucers;
    // Ids run on through all three loops: with 8 crafts, 4 castles and 3 saucers they are 1 to 8,
    // 9 to 12 and 13 to 15. It ends at 16, one past the last, which the message loop and the
    // "entries" counter rely on.
    std::uint16_t id = 1;
    NetSystem *host = net.FindSystem(1);
    for (int i = 0; i < MaxParticipants; i++) {
        crafts.push_back(std::make_unique<NetworkPlayer>());
        // The same state as the entries below carry, so applying them asks for no change of state.
        crafts.back()->state = PlayerPod::StateFlying;
        net.AddRemoteProxy(crafts.back().get(), 0, id++, host);
        TheMatch.participants[i] = crafts.back().get();
    }
    for (int i = 0; i < MaxCastles; i++) {
        castles.push_back(std::make_unique<NetworkCastle>());
        net.AddRemoteProxy(castles.back().get(), 3, id++, host);
        TheMatch.castleSlots[i] = castles.back().get();
    }
    for (int i = 0; i < MaxSaucers; i++) {
        saucers.push_back(std::make_unique<NetworkSaucer>());
        net.AddRemoteProxy(saucers.back().get(), 4, id++, host);
        TheMatch.saucerSlots[i] = saucers.back().get();
    }
    std::uint8_t message[CraftStatesMaxSize];
    SyncListWriter w(message, sizeof message, WorldSyncType::CraftStates, 1.0f);
    for (std::uint16_t i = 1; i < id; i++) {
        CraftStateEntry e;
        e.id = i;
        e.state.SetMotion(PlaceAt(0.3f * float(i), 200.0f), 1100.0f, Quaternion::Identity,
            { 0.0f, 0.001f, 0.0f }, 0.1f);
        e.state.SetUnit8(1.0f);
        e.state.SetField(PlayerPod::StateFlying, NetObjectState::StateShift, 2);
        w.Add(e);
    }
    const int length = w.Length();
    // Keeps the low four bits, so 0x53 would become 0x03. Once is enough, because the timed loop
    // rewrites only the clock bytes.
    message[1] &= 0x0F; // as the transport hands it on
    float clock = 1.0f;
    {
        AllocationCount allocs;
        for (auto _ : state) {
            // The local clock and the message's stamp advance together, so each message is newer
            // than the one before and has no age on arrival.
            clock += 0.1f;
            ElapsedTime = clock;
            // Patches the stamp in place, which spares the loop a new message. Offset 2 is not
            // aligned for a float, hence the byte copy.
            std::memcpy(message + 2, &clock, sizeof clock);
            Mode->Net().RecvWorldSync(WorldSyncType::CraftStates, message, length, 1);
        }
        allocs.Report(state);
    }
    state.counters["entries"] = double(id - 1);
    // The proxies leave the network while they are still alive; their vectors are destroyed before
    // it is.
    for (auto &c : crafts) {
        net.RemoveRemoteProxy(c.get());
    }
    for (auto &c : castles) {
        net.RemoveRemoteProxy(c.get());
    }
    for (auto &s : saucers) {
        net.RemoveRemoteProxy(s.get());
    }
    ClearSlots();
}

} // namespace

int main(int argc, char **argv)
{
    PoolBenchEnv env;
    if (!env.Init("world_sync_bench")) {
        return 1;
    }
    auto mode = std::make_unique<BenchMode>();
    Mode = mode.get();
    CurrentMatch = Mode;
    FillWorld();
    benchmark::RegisterBenchmark("sync/host_frame", HostFrame);
    benchmark::RegisterBenchmark("sync/recv_craft_states_15", RecvCraftStates);
    bench::RecordingReporter reporter;
    // Kept for later, so that the cleanup below also happens when the run failed.
    const bool ran = bench::RunAll(argc, argv, reporter);
    CurrentMatch = nullptr;
    // The lists are emptied before the pods go back to the pool, so the match does not list a
    // released pod.
    TheMatch.pods.count = 0;
    TheMatch.asteroids.count = 0;
    for (Pod *p : Pods) {
        TheWorldPool.Release(p);
    }
    mode.reset();
    if (!ran) {
        return 1;
    }
    Log::Printf("\nHost frame with %d moving pods, %d asteroids and 15 local objects: %.1f us; "
                "15 craft states applied: %.1f us\n",
        int(Pods.size()), MaxAsteroids, reporter.Seconds("sync/host_frame") * 1e6,
        reporter.Seconds("sync/recv_craft_states_15") * 1e6);
    return 0;
}
