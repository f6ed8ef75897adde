// matchpeer: a client of a networked match without the game's screens, for
// the tests that play the host with a raw peer. It joins a session and puts
// a deathmatch (3 lives, 3 minutes) in charge of the game messages, on the
// code-built world pool:
//
//   matchpeer ADDRESS:PORT --log FILE [--quit-after SECONDS]
//
// Standard output: "@joined id=N", "@tables pods=N asteroids=N capsules=N"
// whenever the match's tables change, "@ended". The match's log lines (the
// refusals among them) go to FILE.
#include "core/app.h"
#include "core/log.h"
#include "net/sock_network.h"
#include "session/game_play.h"
#include "session/match_network.h"
#include "tests/world/pools/pool_bench_env.h"
#include "tools/netpeer/peer_io.h"
#include "world/pools/player_pool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class PeerMatch : public GamePlay {
public:
    PeerMatch()
        : GamePlay(MatchMode::Deathmatch)
    {
    }
    int GetLives() override { return 3; }
    int GetOpponents() override { return 0; }
    int GetTimeLimit() override { return 3; }
    int GetLevel() override { return 1; }
};

// The match's network side as the context, with the join and the end of the
// session reported here.
class PeerContext : public NetworkContext {
public:
    explicit PeerContext(MatchNetwork &net)
        : net_(net)
    {
    }
    NetProxy *RemotePlayerJoin(
        const char *name, std::uint32_t kind, std::uint32_t info, std::uint32_t system) override
    {
        return net_.RemotePlayerJoin(name, kind, info, system);
    }
    void RemotePlayerLeave(NetProxy *proxy) override { net_.RemotePlayerLeave(proxy); }
    void JoinSucceeded() override { Event("joined id=%u", NetworkInstance->GetOwnSystemId()); }
    void JoinFailed() override { ended = true; }
    void SessionLost() override { ended = true; }
    void SystemJoined(NetSystem *system) override { net_.SystemJoined(system); }
    void SystemLeft(NetSystem *system) override { net_.SystemLeft(system); }
    void RecvMessage(const void *message, int length, std::uint32_t sender) override
    {
        net_.RecvMessage(message, length, sender);
    }
    void RecvText(const char *text, const char *senderName) override
    {
        net_.RecvText(text, senderName);
    }
    bool ended = false;

private:
    MatchNetwork &net_;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4 || std::strcmp(argv[2], "--log") != 0) {
        std::fprintf(stderr, "usage: matchpeer ADDRESS:PORT --log FILE [--quit-after SECONDS]\n");
        return 64;
    }
    SessionParams params;
    params.maxPlayers = 8;
    std::snprintf(params.address, sizeof params.address, "%s", argv[1]);
    Log::Open(argv[3]);
    const float quitAfter = argc > 5 ? std::strtof(argv[5], nullptr) : 30.0f;

    PoolBenchEnv env;
    if (!env.Init("matchpeer")) {
        return 1;
    }
    for (int size = 0; size < AsteroidSizeCount; size++) {
        env.assets.asteroids[size] = env.model.get();
        env.assets.asteroidShapes[size] = std::make_unique<SphereSet>();
        env.assets.asteroidShapes[size]->MakeSingle(1.0f + float(size));
    }
    ThePhysicsWorld = &env.world;
    ThePlayerPool.Create(env.data);
    FrameTimer::Init();
    GamePlay::LoadMessageStrings();

    PeerMatch match;
    PeerContext context(match.Net());
    SockNetwork network;
    if (!network.Start(NetworkAppId)) {
        return 1;
    }
    std::uint8_t info[16] = {};
    network.SetPlayerInfo(info);
    network.SetPlayerName("matchpeer");
    network.SetContext(&context);
    if (!network.JoinSession(&params)) {
        Event("join-failed");
        network.Stop();
        return 2;
    }
    int shown[3] = { -1, -1, -1 };
    while (!context.ended && ElapsedTime.load() < quitAfter) {
        FrameTimer::Tick();
        network.Pump();
        const int now[3]
            = { TheMatch.pods.count, TheMatch.asteroids.count, TheMatch.capsules.count };
        if (std::memcmp(now, shown, sizeof now) != 0) {
            std::memcpy(shown, now, sizeof now);
            Event("tables pods=%d asteroids=%d capsules=%d", now[0], now[1], now[2]);
        }
        SleepMs(5);
    }
    network.SetContext(nullptr);
    network.CloseSession();
    network.Stop();
    match.ClearPods();
    match.ClearAsteroids();
    ClearCapsules();
    ThePlayerPool.Destroy();
    ThePhysicsWorld = nullptr;
    Event("ended");
    Log::Close();
    std::fflush(stdout);
    std::_Exit(0);
}
