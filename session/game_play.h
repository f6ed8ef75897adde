// The match screen: the tables of everything in a match, the frame (keys,
// clock, think turns, world passes, physics, camera, scenery, end test), the
// scene's drawing, the pause, settings and chat dialogs, the pods' and
// asteroids' spawning and upkeep, scoring and the contact callbacks. The
// modes derive from it and fill in their limits and events.
//
// One class, in parts: game_play.cpp the frame, entering and leaving;
// game_play_tables.cpp the participants, pods, asteroids and spawning;
// game_play_view.cpp the cameras, the drawing, the sky and the heads-up
// display's view; game_play_contacts.cpp the contacts;
// game_play_dialogs.cpp the pause, settings and chat panels.
#pragma once

#include "core/maths.h"
#include "input/input.h"
#include "net/network.h"
#include "session/app_state.h"
#include "session/game_messages.h"
#include "session/sync_messages.h"
#include "ui/hud.h"
#include "ui/widget.h"
#include "world/match_link.h"
#include "world/physics/physics_world.h"
#include "world/pods/pod.h"

#include <cstdint>
#include <memory>

class Asteroid;
class DialogPanel;
class SlidingDialog;
class Finale;
class GameCastle;
class GameSaucer;
class LevelLayout;
class PlayerPod;
class RescueCapsule;
class GoalMarker;
struct ObjectRef;
struct ResultsMessage;

namespace MatchMode {
enum : int { Unknown = 0, Arcade = 1, Rescue = 2, Deathmatch = 3, King = 4, Soccer = 5 };
}
extern const char *const ModeNames[6];

// The match's texts, by index; also the end-of-match titles.
namespace GameText {
enum : int {
    GamePaused,
    TimeExpiring,
    ChatSent,
    PlayerJoin,
    PlayerLeave,
    UILostConn,
    PressKey,
    TimePortal,
    NameSpaceman,
    NameIndigo,
    NameRobot,
    CockLevel,
    HasKilledPlayer,
    HasKilledCastle,
    RescuedPrisoner,
    EndAllDead,
    EndIndigo,
    EndRescue,
    EndOppDead,
    EndTimeExp,
    EndHost,
    Count
};
}
extern const char *GameMessageTexts[GameText::Count];

// The match's tables: valid while a match is current, emptied by Leave.
constexpr int MaxParticipants = 8;
constexpr int MaxCastles = 4;
constexpr int MaxSaucers = 3;
constexpr int MaxCapsules = 10;
constexpr int MaxAsteroids = 224;
constexpr int MaxPods = 256;

template <typename T, int N> struct CountedTable {
    int count = 0;
    T *items[N] = {};
    static constexpr int Capacity = N;
    T **begin() { return items; }
    T **end() { return items + count; }
};

class GamePlay;
extern GamePlay *CurrentGame;
extern PlayerPod *Participants[MaxParticipants];
extern GameCastle *CastleSlots[MaxCastles];
extern GameSaucer *SaucerSlots[MaxSaucers];
extern CountedTable<RescueCapsule, MaxCapsules> CapsuleTable;
extern CountedTable<Asteroid, MaxAsteroids> AsteroidTable;
extern CountedTable<Pod, MaxPods> PodTable;
extern GoalMarker *TheGoalMarker;
extern Finale *TheFinale;
extern int ViewedPlayer;
extern PlayerPod *ViewedCraft;
extern float TimeLeft;
extern bool ComputerOnly;

// Rx(a1) * Ry(a0): where a layout's two angles put something.
Quaternion PlacementOf(float a0, float a1);
// The point of a placement at a radius: its turned Y axis, that long.
Vec3 PointOf(const Quaternion &placement, float radius);

// Contact effects are played at most this often, per kind of contact.
struct ImpactCooldowns {
    enum : int { Solar, PodHit, Blast, Cannon, Turret, Torch, Count };
    static constexpr float Reset[Count] = { 0.5f, 0.25f, 0.25f, 0.1f, 0.1f, 0.2f };
    float timers[Count] = {};

    void Clear();
    void Advance(float dt);
    // True (and the timer restarted) when that timer is ready.
    bool Take(int timer);
};

// The match clock: counts down from the limit and warns once below 60 s and
// once below 20 s.
struct MatchClock {
    bool warned60 = false, warned20 = false;

    // Advances the seconds left by dt, stopping at 0; true when a warning is
    // due this step.
    bool Advance(float &left, float dt);
};

class GamePlay : public AppState,
                 public KeyListener,
                 public NetworkContext,
                 public CollisionListener,
                 public MatchLink {
public:
    // What the heads-up display was given this frame.
    const HudView &HudViewNow() const { return hudView_; }
    explicit GamePlay(int modeId);
    ~GamePlay() override;

    bool Enter() override;
    void Leave() override;
    void Update() override;
    void Render() final;

    // ---- what a mode decides ----
    virtual void FormatScore(const PlayerPod *participant, char *out, int size);
    virtual void DrawModeExtras() { }
    virtual void DrawGlobeMarkers() { }
    virtual void DrawOverlay() { }
    // After the participants at Enter: the castles a mode brings.
    virtual void SpawnLevelContent() { }
    bool UsesSpawnPoints() override { return false; }
    virtual void AsteroidDestroyed(Asteroid *asteroid, Pod *destroyer);
    virtual void SaucerDestroyed(GameSaucer *, Pod *) { }
    virtual void CastleDestroyed(GameCastle *, Pod *) { }
    virtual void PlayerKilled(PlayerPod *, Pod *) { }
    virtual void PodDestroyed(Pod *, Pod *) { }
    virtual void FinaleDestroyed(Pod *) { }
    virtual void PrisonerRescued(PlayerPod *) { }
    int GetLives() override = 0;
    virtual int GetOpponents() = 0;
    virtual int GetTimeLimit() = 0;
    virtual int GetLevel() = 0;
    virtual bool RespawnPod(Quaternion &placement, int &kind);
    // A title index (GameMessageTexts) ends the match; -1 plays on.
    virtual int CheckEnd(int &value)
    {
        value = 0;
        return -1;
    }

    // ---- the key listener: Home resets the chase distance ----
    void OnChar(int code, bool ctrlDown) override;

    // ---- contacts: impact effects near the camera ----
    void OnRayInSphere(
        RaySegment *ray, GrowingSphere *sphere, const Vec3 &point, float magnitude) override;
    void OnColliderInSphere(
        Collider *collider, GrowingSphere *sphere, const Vec3 &point, float magnitude) override;
    void OnRayHit(Collider *collider, RaySegment *ray, const Vec3 &point, float magnitude) override;
    void OnContact(Collider *first, Collider *second, const Vec3 &point, float magnitude) override;

    // ---- what the world asks of the match ----
    void OnPodDestroyed(Pod *pod, Pod *killer) override { PodDestroyed(pod, killer); }
    void OnPrisonerRescued(Prisoner *, Pod *) override { }
    Pod *NearestFlyingCraft(const Vec3 &point, float maxDistanceSquared) override;
    // The holder's passenger list (a main pod's one, a castle's four) takes
    // the prisoner or lets it go.
    bool AcceptPrisoner(Pod *holder, Prisoner *prisoner) override;
    void RemovePrisoner(Pod *holder, Prisoner *prisoner) override;
    bool CastleHasShield(Pod *) override { return false; }
    void OnAsteroidDestroyed(Asteroid *asteroid, Pod *killer) override
    {
        AsteroidDestroyed(asteroid, killer);
    }
    Pod *FirstFlyingPlayerNear(const Vec3 &point, float maxDistanceSquared) override;
    void OnGoalReached(Pod *craft) override;
    void OnPlayerKilled(Pod *victim, Pod *killer) override;
    int WeaponTargets(const Pod *root, bool humans, bool robots, Pod **out, int capacity) override;
    bool IsViewed(const Pod *craft) override { return craft && craft == (const Pod *)ViewedPod(); }
    int PodTableSize() override { return PodTable.count; }
    Pod *PodTableAt(int i) override;
    bool ControlsBlocked() override;
    int ParticipantCount() override { return MaxParticipants; }
    PlayerPod *Participant(int i) override;
    int LocalFlyingCrafts(Pod **out, int capacity) override;
    Pod *NthHumanPlayer(int n) override;

    // ---- participants ----
    static int PlayerCount();
    // The n-th occupied slot in slot order; null past the last.
    static PlayerPod *NthPlayer(int n);
    static int HumanCount();
    static int LocalRobotCount();
    static int NonEnemyCount();
    static int LivingCount();
    // The craft itself when it is a participant simulated here; else null.
    static PlayerPod *LocalScorer(Pod *object);
    static const Pod *ViewedPod();

    // ---- the start of a match ----
    void SpawnParticipants();
    // The level's enemy crafts, at their starts, with one life each.
    void SpawnLevelRobots();
    void StartMatch();
    // The start of that index: identity placement and orientation for a
    // negative index or a level without that start.
    void PlaceAtStart(int index, Quaternion &placement, Quaternion &orientation) const;

    // ---- the dialogs ----
    void OpenPauseDialog();
    void ClosePauseDialog();
    void OpenSettingsDialog();
    void CloseSettingsDialog();
    void OpenChatWindow();
    void CloseChatWindow();
    bool PauseVisible() const;
    bool SettingsVisible() const;
    bool ChatVisible() const;

    // ---- pods and asteroids ----
    void SpawnLevelPods();
    void SpawnAsteroidField();
    bool SpotIsClear(const Quaternion &placement) const;
    Pod *AddPod(int kind);
    Pod *FindPodById(std::uint16_t id) const;

    // ---- network play ----
    // System 0: the pod of the pod table with that id; else the
    // participant, castle or saucer (searched in that order) that system
    // owns under that object id.
    Pod *ResolveObject(std::uint32_t system, std::uint16_t id) override;
    // A craft, castle or saucer of the match by its owner and object id.
    bool ObjectNode(const Pod *pod, std::uint32_t &system, std::uint16_t &id) override;
    // The goal marker follows that castle.
    void SetGoalMarker(Pod *castle) override;
    bool CapsuleTakesPrisoner(int id, Pod *craft) override;
    // The capsule of the capsule table with that id, or null.
    RescueCapsule *FindCapsuleById(int id) const;
    Pod *FindIdlePod(int kind) const;
    void ClearPods();
    Asteroid *AddAsteroid(int size);
    Asteroid *FindAsteroidById(std::uint16_t id) const;
    void ClearAsteroids();
    void SplitAsteroid(Asteroid *asteroid);
    // Live and free counts, the drift back to the flying shell, the respawn.
    void PodPass(float dt);

    // ---- scoring ----
    // The score grows; crossing 10000 gives one life.
    static void AwardPoints(float &score, int &lives, float points);

    // ---- the results (game_play_results.cpp) ----
    // On the host or offline when the match ends: the title of that index
    // into GameMessageTexts (value: the count title 17 shows), the rows of
    // the non-enemy participants by score, built as the results message and
    // applied here with RecvResults.
    void SendResults(int titleIndex, std::uint32_t value);
    // A results message from the host: final, the title and the exit picture
    // (on to the front end); not final (the host left), the "EndHost" title
    // and the front end. Then RecvResults.
    virtual void OnResults(const ResultsMessage &message, std::uint32_t sender);
    // Not final: the table cleared. Final: the table takes the message's
    // mode and rows, with the local-winner and new-high-score flags.
    void RecvResults(const ResultsMessage &message);
    // The pause menu's end or leave: sets the results' quit flag.
    void QuitMatch();
    // The result title buffer (ResultTitle): cleared; or cleared and set to
    // at most 255 characters of the text.
    static void ClearResultTitle();
    static void SetResultTitle(const char *text);
    // A participant's network reference: its network part's owner and id;
    // zero for none or for a craft without a network part.
    static ObjectRef ReferenceOf(PlayerPod *participant);
    // The participant of that reference; null for none or the zero reference.
    static PlayerPod *FindParticipantByRef(const ObjectRef &reference);

    // Game messages (game_play_messages.cpp): the network's callbacks, the
    // dispatch of game messages and the start, level, award, finale and
    // spectator messages of a networked match.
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
    // At the end of Enter: the test switch read; in a session the host's
    // Setup to every remote non-enemy craft and spectator, then network
    // status 2 (playing).
    void StartNetworkMatch();
    // Every rescue capsule back to the player pool.
    static void ClearCapsules();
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
    // A checked Setup or Level from the host: the mode's part, then the
    // world (GamePlay's part applies it).
    virtual void RecvSetup(const WorldPieceView &setup, std::uint32_t sender);
    virtual void RecvLevel(const WorldPieceView &level, std::uint32_t sender);
    void RecvReady(std::uint32_t sender);
    void RecvSpectator(std::uint32_t sender);
    bool WaitingForPeers() override;
    // ---- awards, chat and the finale ----
    void SendAward(Pod *scorer, Pod *victim, int index);
    void ShowAward(Pod *scorer, Pod *victim, int index);
    void SendChat(const char *text);
    void SendFinaleCastles();
    void SendFinalePlacement();
    void SendFinaleExplode(Pod *killer);
    // Whether the finale takes the arcade's walker onto the map here.
    virtual void TakeFinaleIntoPlay() { }
    int SpectatorCount() const { return spectatorCount_; }
    std::uint32_t Spectator(int i) const { return spectators_[i]; }

    // ---- the frame's parts ----
    void UpdateTimeLeft(float dt);
    void UpdateCamera(float dt);
    void ApplyCamera();
    void PlaceCamera();
    // The viewed craft's message list shows the text (nothing without one).
    void ShowViewedMessage(int text, int type);

    // The match state as one hash: every live pod's and asteroid's kind, id,
    // place, motion, orientation and health, and the participants' scores
    // and lives.
    std::uint32_t Digest() const;

    // World synchronisation (game_play_sync.cpp): what this machine sends
    // every frame and every turn of a network session, the queues the world
    // fills meanwhile, and the receivers of the messages 10 to 17 and 30.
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
    void QueuePodSync(Pod *pod) override;
    void QueuePodUndock(Pod *pod) override;
    void QueuePodExplode(Pod *pod, Pod *killer) override;
    void QueueAsteroidDestroy(Asteroid *asteroid, Pod *destroyer) override;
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

    // Fetches the match's texts from the string table once at start-up.
    static void LoadMessageStrings();

    int modeId;
    const LevelLayout *level = nullptr;
    ImpactCooldowns cooldowns;
    int frame = 0; // frames since Enter
    int warningsShown = 0;
    // Per pod kind: live pods, free (undocked) pods, the level's quota. 16-bit,
    // so a table full of one kind cannot wrap the counts.
    std::uint16_t livePods[PodKindCount] = {};
    std::uint16_t freePods[PodKindCount] = {};
    std::uint16_t podQuota[PodKindCount] = {};
    // Shown or hidden by the HUD key; kept from one match to the next.
    static bool hudShown;
    // The moon's turn round the planet, in radians; kept from one match to
    // the next (the arcade game starts it at 0).
    static float skyPhase;

protected:
    bool OfflineOrHost() const;
    // Plays the world pool's idle impact effect of that row, when there is one.
    virtual void PlayImpact(int row, const Vec3 &point, const Vec3 &velocity);

private:
    void HandleKeys();
    void ThinkAndUpdateParticipants(float dt);
    void UpdateScenery(float dt);
    void RenderSky(bool horizon, float h, const Vec3 &fogColor);
    // The visible dialogs take their input and are drawn; their results act.
    void RenderDialogs();
    // One dialog in the 2-D frame of 600 units; a sliding one moves on by
    // its slide. Returns the dialog's result of this frame.
    int RenderDialog(DialogPanel &panel, SlidingDialog *sliding);
    void SetMatchLights();
    void WriteDigest();
    // Moves the registry's pointer with the mouse, every drawn frame.
    void MovePointer();
    void FillHudView();
    // A settings slider's change: applied to the sound system or the display
    // and stored in the configuration.
    void ApplySetting(int slider);
    // The results into the table, with the winner already resolved.
    void ApplyResults(const ResultsMessage &message, const PlayerPod *winner);

    // Game messages: the world's pieces as they arrive, the spectators and
    // the award filter.
    void ApplyWorldPiece(const WorldPieceView &piece);
    void FinishWorld();
    void TraceWorld(const char *what, int podFrom, int asteroidFrom, int capsuleFrom) const;
    void TraceLivePods() const;
    int pendingWorld_ = 0; // the type of a world whose last piece is awaited
    int pendingPods_ = 0, pendingAsteroids_ = 0, pendingCapsules_ = 0;
    std::uint16_t pendingFlags_ = 0;
    Quaternion pendingPlace_, pendingOrientation_;
    std::uint32_t spectators_[Network::kMaxSystems] = {};
    int spectatorCount_ = 0;
    AwardFilter awardFilter_;
    bool traceWorld_ = false;

    MatchClock clock_;
    int freeView_ = 0; // the free camera instead of the viewed craft's
    float thinkAccumulator_ = 0.0f;
    int thinkCursor_ = 0;
    float respawnCountdown_ = 5.0f;
    int digestEvery_ = 0;
    RestoreListener *previousRestore_ = nullptr; // the one before the match
    HudView hudView_;
    Vec3 lastPointer_;
    static bool firstMatch_;
};
