// The network side of a match: the network's context while a match runs
// (the stand-ins of remote crafts, castles and saucers, the system and chat
// notices, the dispatch of game messages), the start, level, award, finale
// and spectator messages, the world kept in step with the other machines,
// and the results over the network. The match owns it and answers what it
// needs of the match through MatchNetworkHost; the tables of the match are
// the ones game_play.h declares.
//
// In parts: match_network.cpp the context, the dispatch and the game
// messages; match_network_sync.cpp the world synchronisation;
// match_network_results.cpp the results.
#pragma once

#include "core/maths.h"
#include "net/network.h"
#include "session/game_messages.h"
#include "session/sync_messages.h"

#include <cstdint>

class Asteroid;
class PlayerPod;
class Pod;
struct ObjectRef;
struct ResultsMessage;

// What the network side asks of its match.
class MatchNetworkHost {
public:
    virtual ~MatchNetworkHost() = default;

    // The match's settings that a Setup carries and checks.
    virtual int GetLives() = 0;
    virtual int GetTimeLimit() = 0;
    virtual int GetLevel() = 0;
    virtual float SkyPhase() const = 0;
    // The start of that index (negative: none) as the Setup hands it out.
    virtual void PlaceAtStart(int index, Quaternion &placement, Quaternion &orientation) const = 0;
    // The mode's part of a checked Setup or Level from the host, before the
    // world is applied; false refuses the message.
    virtual bool AcceptSetup(const WorldPieceView &, std::uint32_t) { return true; }
    virtual bool AcceptLevel(const WorldPieceView &, std::uint32_t) { return true; }
    // The host's Setup starts the match over: the sky at that phase, the
    // game music, and the pods, asteroids and capsules with their counts
    // emptied.
    virtual void RestartFromHost(float skyPhase) = 0;
    // The host's Setup applied: that craft (the first local human one; null
    // for a spectator) spawned at that start, and the view on the first
    // participant.
    virtual void SpawnLocalCraft(
        PlayerPod *craft, const Quaternion &placement, const Quaternion &orientation)
        = 0;
    // The match's tables of pods and asteroids.
    virtual Pod *AddPod(int kind) = 0;
    // A pod of that kind the host's world added counts as live.
    virtual void CountLivePod(int kind) = 0;
    virtual Pod *FindPodById(std::uint16_t id) const = 0;
    virtual Asteroid *AddAsteroid(int size) = 0;
    virtual Asteroid *FindAsteroidById(std::uint16_t id) const = 0;
    // The host's last level arrived: the finale joins the match here.
    virtual void TakeFinaleIntoPlay() { }
    // The viewed craft's message list shows the text (GameMessageTexts).
    virtual void ShowViewedMessage(int text, int type) = 0;
    // A participant's score as the results show it.
    virtual void FormatScore(const PlayerPod *participant, char *out, int size) = 0;
    // The match goes on to that screen (NextState).
    virtual void SetNextState(int next) = 0;
};

// True offline or on the host of a session: where the world is decided.
bool OfflineOrHost();

class MatchNetwork : public NetworkContext {
public:
    MatchNetwork(MatchNetworkHost &match, int modeId);
    MatchNetwork(const MatchNetwork &) = delete;
    MatchNetwork &operator=(const MatchNetwork &) = delete;

    // ---- the network context ----
    // The remote object's stand-in (OnRemoteJoin).
    NetProxy *RemotePlayerJoin(
        const char *name, std::uint32_t kind, std::uint32_t info, std::uint32_t system) override;
    void RemotePlayerLeave(NetProxy *proxy) override { RemoveRemoteObject(proxy); }
    void SessionLost() override;
    void SystemJoined(NetSystem *system) override;
    void SystemLeft(NetSystem *system) override;
    void RecvMessage(const void *message, int length, std::uint32_t sender) override;
    void RecvText(const char *text, const char *senderName) override;
    // AddRemoteObject; then, for a human craft on the host, Setup to its
    // system with the start index of its slot.
    NetProxy *OnRemoteJoin(
        const char *name, std::uint32_t kind, std::uint32_t info, std::uint32_t system);
    // The stand-in of a remote object in the match's tables (also used by the
    // game-over screen): kinds 0-2 a craft in the first free slot of 1-7
    // (enemy for 2), 3 a castle, 4-6 a saucer of variant kind - 4. Null for
    // an unknown kind or when no slot or pool object is free.
    static NetProxy *AddRemoteObject(
        const char *name, std::uint32_t kind, std::uint32_t info, std::uint32_t system);
    // Its slot emptied and the object back in the player pool; proxies not
    // in the tables are ignored.
    static void RemoveRemoteObject(NetProxy *proxy);
    // The number of non-enemy participants in the slots before that one.
    static int StartIndexOf(int slot);
    // At the end of the match's Enter: the test switch read; in a session the
    // host's Setup to every remote non-enemy craft and spectator, then
    // network status 2 (playing).
    void StartNetworkMatch();
    // At the match's Leave: the spectators and any half-received world
    // forgotten, and this no longer the network's context.
    void Leave();
    // Dispatches a game message by type.
    void OnMessage(const void *message, int length, std::uint32_t sender);

    // ---- the start and the levels ----
    // Setup to that system, in pieces when the world needs them.
    void SendSetup(std::uint32_t system, int startIndex);
    void SendReady(std::uint32_t system);
    // The level message to all: the pods, asteroids and capsules of the
    // tables from those indices on.
    void SendLevel(
        int levelNumber, bool lastLevel, int firstPod, int firstAsteroid, int firstCapsule);
    void SendSpectator();
    // A checked Setup or Level from the host: the mode's part (AcceptSetup,
    // AcceptLevel), then the world.
    void RecvSetup(const WorldPieceView &setup, std::uint32_t sender);
    void RecvLevel(const WorldPieceView &level, std::uint32_t sender);
    void RecvReady(std::uint32_t sender);
    void RecvSpectator(std::uint32_t sender);
    // In a session until every machine plays (status 2).
    bool WaitingForPeers();
    int SpectatorCount() const { return spectatorCount_; }
    std::uint32_t Spectator(int i) const { return spectators_[i]; }

    // ---- awards, chat and the finale ----
    void SendAward(Pod *scorer, Pod *victim, int index);
    void ShowAward(Pod *scorer, Pod *victim, int index);
    void SendChat(const char *text);
    void SendFinaleCastles();
    void SendFinalePlacement();
    void SendFinaleExplode(Pod *killer);

    // ---- the results (match_network_results.cpp) ----
    // On the host or offline when the match ends: the title of that index
    // into GameMessageTexts (value: the count title 17 shows), the rows of
    // the non-enemy participants by score, built as the results message and
    // applied here with RecvResults.
    void SendResults(int titleIndex, std::uint32_t value);
    // A results message from the host: final, the title and the exit picture
    // (on to the front end); not final (the host left), the "EndHost" title
    // and the front end. Then RecvResults.
    void OnResults(const ResultsMessage &message, std::uint32_t sender);
    // Not final: the table cleared. Final: the table takes the message's
    // mode and rows, with the local-winner and new-high-score flags.
    void RecvResults(const ResultsMessage &message);
    // The pause menu's end or leave: sets the results' quit flag.
    void QuitMatch();
    // A participant's network reference: its network part's owner and id;
    // zero for none or for a craft without a network part.
    static ObjectRef ReferenceOf(PlayerPod *participant);
    // The participant of that reference; null for none or the zero reference.
    static PlayerPod *FindParticipantByRef(const ObjectRef &reference);

    // ---- world synchronisation (match_network_sync.cpp) ----
    // What this machine sends every frame and every turn of a network
    // session, the queues the world fills meanwhile, and the receivers of the
    // messages 10 to 17 and 30.
    // A received message of those types (type without the family bits,
    // message and length with the header); false for any other type.
    bool RecvWorldSync(int type, const std::uint8_t *message, int length, std::uint32_t sender);
    // The queues emptied, the cursor and the timer 0, the craft turn next:
    // at the start of a match and when the host's Setup arrives.
    void ResetWorldSync();
    // Once per frame, also with a dialog open; nothing without a session.
    void NetSync();
    // On the host, right after a dead pod was put back into play, and after
    // an asteroid split into those (either may be null).
    void SendPodReanimate(Pod *pod);
    void SendAsteroidSplit(Asteroid *first, Asteroid *second);
    // The world's queues: free pods moving, pods exploding and undocking,
    // asteroids destroyed. Offline they fill as well; only a session sends.
    void QueuePodSync(Pod *pod);
    void QueuePodUndock(Pod *pod);
    void QueuePodExplode(Pod *pod, Pod *killer);
    void QueueAsteroidDestroy(Asteroid *asteroid, Pod *destroyer);
    void SendCraftStates();
    void SendPodSync();
    void SendAsteroidSync();
    void SendPodExplode();
    void SendPodUndock();
    void SendAsteroidDestroy();
    void RecvPodSync(const SyncListView &m, std::uint32_t sender);
    void RecvAsteroidSync(const SyncListView &m, std::uint32_t sender);
    void RecvPodExplode(const SyncListView &m);
    void RecvPodUndock(const SyncListView &m);
    void RecvPodReanimate(const PodReanimateMessage &m);
    void RecvAsteroidDestroy(const SyncListView &m);
    void RecvAsteroidSplit(const SplitRecord records[2]);
    void RecvCraftStates(const SyncListView &m, std::uint32_t sender);
    WorldSyncState worldSync;

private:
    // The results into the table, with the winner already resolved.
    void ApplyResults(const ResultsMessage &message, const PlayerPod *winner);
    // The world's pieces as they arrive, and the test switch's lines.
    void ApplyWorldPiece(const WorldPieceView &piece);
    void FinishWorld();
    void TraceWorld(const char *what, int podFrom, int asteroidFrom, int capsuleFrom) const;
    void TraceLivePods() const;

    MatchNetworkHost &match_;
    const int modeId_;
    int pendingWorld_ = 0; // the type of a world whose last piece is awaited
    int pendingPods_ = 0, pendingAsteroids_ = 0, pendingCapsules_ = 0;
    std::uint16_t pendingFlags_ = 0;
    Quaternion pendingPlace_, pendingOrientation_;
    std::uint32_t spectators_[Network::kMaxSystems] = {};
    int spectatorCount_ = 0;
    AwardFilter awardFilter_;
    bool traceWorld_ = false;
};
