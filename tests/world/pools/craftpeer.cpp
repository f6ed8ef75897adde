// craftpeer: one machine of a networked match without the game's screens,
// for the two-process tests. It hosts or joins a session, shows every remote
// craft as a craft proxy of the world, and drives one local craft:
//
//   craftpeer host [--port P] [--name NAME] [--quit-after SECONDS]
//   craftpeer join ADDRESS[:PORT] [--port P] [--name NAME] [--quit-after SECONDS]
//
// Standard input, one command a line: /craft NAME (a flying local craft,
// registered), /dock (docks the next loose pod to it), /kill (it dies),
// /quit. Standard output: "@hosting id=N", "@joined id=N", "@registered
// id=N", "@docked pods=N", "@killed state=N", and "@proxy owner=S id=N
// kind=K pods=N state=N" whenever a proxy's owner, id, assembly or state
// changes. Both ends build their world pool in the same order, so pod ids
// agree, as they do in a match.
#include "core/app.h"
#include "core/log.h"
#include "net/sock_network.h"
#include "tests/world/pools/pool_bench_env.h"
#include "tests/world/quiet_match.h"
#include "tools/netpeer/peer_io.h"
#include "world/crafts/player_craft.h"
#include "world/match_link.h"
#include "world/pods/net_objects.h"
#include "world/pools/network_player.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Number of proxy slots, all built at startup. It equals the maxPlayers value set in main; when
// every slot is taken, RemotePlayerJoin returns null.
constexpr int ProxyCount = 8;
constexpr int LoosePods = 16;

// State shared by the main loop, the typed commands and the network callbacks. The callbacks have
// no reference to it and reach it through ThePeer.
struct Peer {
    std::unique_ptr<PlayerCraft> craft;
    std::unique_ptr<NetworkPlayer> proxies[ProxyCount];
    // True while a remote player holds the slot. The proxy object itself outlives the player and
    // is reused by the next one to join.
    bool used[ProxyCount] = {};
    std::vector<Pod *> pods; // loose pods, in the same order on every machine
    // Index of the next loose pod to try. It only moves forward, so a pod that refused to dock is
    // not tried again.
    int nextPod = 0;
    PhysicsWorld *world = nullptr;
    // Set by the callbacks when the session fails or is lost. The main loop tests it once a pass
    // and then runs the normal shutdown.
    bool ended = false;
};

// Dereferenced without a null check by the match and the context, so main sets it before it
// creates either of them.
Peer *ThePeer = nullptr;

// The match as far as crafts in network play ask it.
class PeerMatch : public QuietMatch {
public:
    bool AcceptPrisoner(Pod *, Prisoner *) override { return true; }
    // Turns a network address back into a pod. System 0 stands for the loose pods, matched by
    // objectId alone; any other system must match both the system and the id of the local craft or
    // of a proxy. Returns null when nothing matches.
    Pod *ResolveObject(std::uint32_t system, std::uint16_t id) override
    {
        if (system == 0) {
            for (Pod *p : ThePeer->pods) {
                if (p->objectId == id) {
                    return p;
                }
            }
            return nullptr;
        }
        std::uint32_t s = 0;
        std::uint16_t i = 0;
        // NetNodeOf fills s and i, so it has to stay first in the condition: the comparisons read
        // what it has just written.
        if (NetNodeOf(ThePeer->craft.get(), s, i) && s == system && i == id) {
            return ThePeer->craft.get();
        }
        for (auto &p : ThePeer->proxies) {
            if (NetNodeOf(p.get(), s, i) && s == system && i == id) {
                return p.get();
            }
        }
        return nullptr;
    }
    // The reverse of ResolveObject, but for crafts only: a loose pod gives false, and system and
    // id are then not set here.
    bool ObjectNode(const Pod *pod, std::uint32_t &system, std::uint16_t &id) override
    {
        if (pod == ThePeer->craft.get()) {
            return NetNodeOf(ThePeer->craft.get(), system, id);
        }
        for (auto &p : ThePeer->proxies) {
            if (pod == p.get()) {
                return NetNodeOf(p.get(), system, id);
            }
        }
        return false;
    }
};

class PeerContext : public NetworkContext {
public:
    // Takes the lowest free slot. The proxy is named and reset before it enters the world, so
    // nothing of the slot's previous player is left when it becomes a collider.
    NetProxy *RemotePlayerJoin(
        const char *name, std::uint32_t, std::uint32_t, std::uint32_t) override
    {
        for (int i = 0; i < ProxyCount; ++i) {
            if (!ThePeer->used[i]) {
                ThePeer->used[i] = true;
                NetworkPlayer *p = ThePeer->proxies[i].get();
                p->SetName(name);
                p->Reset();
                ThePeer->world->AddCollider(p);
                return p;
            }
        }
        return nullptr;
    }
    void RemotePlayerLeave(NetProxy *proxy) override
    {
        for (int i = 0; i < ProxyCount; ++i) {
            if (ThePeer->proxies[i].get() == proxy) {
                ThePeer->used[i] = false;
                // Out of the world first, then reset to inactive, the same order as the shutdown
                // in main.
                ThePeer->world->RemoveCollider(ThePeer->proxies[i].get());
                ThePeer->proxies[i]->ResetInactive();
                Event("proxy-left");
            }
        }
    }
    void JoinFailed() override
    {
        Event("join-failed");
        ThePeer->ended = true;
    }
    void JoinSucceeded() override { Event("joined id=%u", NetworkInstance->GetOwnSystemId()); }
    void HostFailed() override
    {
        Event("host-failed");
        ThePeer->ended = true;
    }
    void HostStarted() override { Event("hosting id=%u", NetworkInstance->GetOwnSystemId()); }
    void SessionLost() override
    {
        Event("session-lost");
        ThePeer->ended = true;
    }
    void SystemJoined(NetSystem *) override { }
    void SystemLeft(NetSystem *) override { }
    void RecvMessage(const void *, int, std::uint32_t) override { }
    void RecvText(const char *, const char *) override { }
};

// Docks the pod at the free site of the craft that scores best.
bool DockBest(PlayerPod &craft, Pod *pod)
{
    int best = -1;
    // Starting at zero with a strict comparison means a site scoring zero or less is never chosen,
    // and on a tie the earlier site wins: scores 0, 0.4, 0.4 pick site 1.
    float score = 0.0f;
    for (int i = 0; i < craft.dockSiteCount; i++) {
        const float s = craft.DockScore(craft.dockSites[i], pod);
        if (s > score) {
            score = s;
            best = i;
        }
    }
    // The test on best comes first because -1 would index outside dockSites. Dock can still
    // refuse, and its result is what the caller sees.
    return best >= 0 && pod->Dock(craft.dockSites[best].pod, craft.dockSites[best].index);
}

void Command(Peer &peer, const std::string &line, bool &quit)
{
    // rfind at position 0 is a prefix test, and substr(7) drops the seven characters of "/craft ",
    // so "/craft Ann" names the craft "Ann".
    if (line.rfind("/craft ", 0) == 0) {
        // A craft already in the world makes a repeated /craft do nothing, with no event printed.
        if (peer.craft->World()) {
            return;
        }
        peer.craft->SetName(line.substr(7).c_str());
        peer.craft->Reset();
        peer.world->AddCollider(peer.craft.get());
        peer.craft->SetPlace(PlaceAt(0.0f, 0.0f), PlayerPod::FlightRadius);
        peer.craft->SetState(PlayerPod::StateFlying);
        // Registered last, once the craft is placed and flying; the event below reads the object
        // id only after this.
        RegisterWithNetwork(peer.craft->GetNetObject());
        Event("registered id=%u", peer.craft->GetNetObject()->GetObjectId());
    } else if (line == "/dock") {
        while (peer.nextPod < static_cast<int>(peer.pods.size())) {
            // nextPod advances whether or not the dock succeeds. If pod 0 refuses and pod 1 docks,
            // one "docked" event is printed and the next /dock starts at pod 2.
            if (DockBest(*peer.craft, peer.pods[std::size_t(peer.nextPod++)])) {
                Event("docked pods=%d", peer.craft->assemblyCount);
                return;
            }
        }
        Event("dock-failed");
    } else if (line == "/kill") {
        peer.craft->KilledBy(nullptr);
        Event("killed state=%d", peer.craft->state);
    } else if (line == "/quit") {
        quit = true;
    }
}

// The values last printed for one proxy slot. The defaulted comparison covers every field, so a
// field added here also triggers a new line when it changes.
struct Shown {
    std::uint32_t owner = 0;
    std::uint16_t id = 0;
    std::uint32_t kind = 0;
    int pods = 0, state = -1;
    bool operator==(const Shown &) const = default;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr,
            "usage: craftpeer host|join ADDRESS [--port P] [--name NAME] "
            "[--quit-after SECONDS]\n");
        return 64;
    }
    SessionParams params;
    params.port = 27940;
    params.maxPlayers = 8;
    // Any first argument other than "host" is treated as a join.
    const bool host = std::strcmp(argv[1], "host") == 0;
    std::string name = "peer";
    // Negative means no time limit.
    float quitAfter = -1.0f;
    int i = 2;
    if (!host && argc > 2) {
        std::snprintf(params.address, sizeof params.address, "%s", argv[2]);
        i = 3;
    }
    // Options are read in pairs. A last key without a value is ignored, and an unknown key is
    // skipped together with its value.
    for (; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--port") {
            params.port = static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        } else if (key == "--name") {
            name = argv[i + 1];
        } else if (key == "--quit-after") {
            quitAfter = std::strtof(argv[i + 1], nullptr);
        }
    }

    PoolBenchEnv env;
    if (!env.Init("craftpeer")) {
        return 1;
    }
    FrameTimer::Init();
    Peer peer;
    ThePeer = &peer;
    peer.world = &env.world;
    PeerMatch match;
    CurrentMatch = &match;
    peer.craft = std::make_unique<PlayerCraft>();
    peer.craft->Setup();
    for (auto &p : peer.proxies) {
        p = std::make_unique<NetworkPlayer>();
        p->Setup();
    }
    for (int k = 0; k < LoosePods; ++k) {
        // A failed allocation is skipped, so the list can hold fewer than LoosePods entries; loops
        // over it use its size.
        if (Pod *p = TheWorldPool.AllocPod(CargoPodKind)) {
            p->SetPlace(PlaceAt(0.3f * k, 200.0f), 1100.0f);
            p->RefreshTransform();
            peer.pods.push_back(p);
        }
    }

    SockNetwork network;
    PeerContext context;
    if (!network.Start(NetworkAppId)) {
        return 1;
    }
    std::uint8_t info[16] = {};
    network.SetPlayerInfo(info);
    network.SetPlayerName(name.c_str());
    network.SetContext(&context);
    // A refusal here returns at once with code 2. A failure reported later through the context
    // sets ended and leaves by the loop instead.
    if (!(host ? network.HostSession(&params) : network.JoinSession(&params))) {
        Event("%s", host ? "host-failed" : "join-failed");
        network.Stop();
        return 2;
    }

    InputLines input;
    Shown shown[ProxyCount];
    bool quit = false;
    while (!quit && !peer.ended) {
        FrameTimer::Tick();
        network.Pump();
        std::string line;
        bool inputEnded = false;
        // Handles all waiting lines in one pass, but stops at /quit, leaving later lines unread.
        while (!quit && input.Next(line, inputEnded)) {
            Command(peer, line, quit);
        }
        // The end of standard input counts as /quit.
        quit = quit || inputEnded;
        for (int k = 0; k < ProxyCount; ++k) {
            NetworkPlayer &p = *peer.proxies[std::size_t(k)];
            if (!peer.used[k] || !p.GetNetwork()) {
                continue;
            }
            const Shown now { p.GetOwnerSystem(), p.GetObjectId(), p.GetKind(), p.assemblyCount,
                p.state };
            // Compared once a pass, so several changes within the same pass print a single line
            // with the final values.
            if (!(now == shown[k])) {
                shown[k] = now;
                Event("proxy owner=%u id=%u kind=%u pods=%d state=%d", now.owner, now.id, now.kind,
                    now.pods, now.state);
            }
        }
        if (quitAfter >= 0 && ElapsedTime.load() > quitAfter) {
            Event("quit-after");
            quit = true;
        }
        SleepMs(5);
    }
    // The craft is unregistered while the session is still open; closing and stopping the network
    // follow.
    UnregisterFromNetwork(peer.craft->GetNetObject());
    network.CloseSession();
    network.Stop();
    for (int k = 0; k < ProxyCount; ++k) {
        // Slots that nobody holds are not in the world and have no collider to remove, yet every
        // slot is reset.
        if (peer.proxies[k]->World()) {
            env.world.RemoveCollider(peer.proxies[k].get());
        }
        peer.proxies[k]->ResetInactive();
    }
    if (peer.craft->World()) {
        env.world.RemoveCollider(peer.craft.get());
    }
    peer.craft->ResetInactive();
    CurrentMatch = nullptr;
    Event("ended");
    // _Exit runs no destructors and need not flush stdio buffers, so without this flush the last
    // events could be lost when output goes to a pipe.
    std::fflush(stdout);
    std::_Exit(0);
}
