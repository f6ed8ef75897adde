// The match screen: the tables of everything in a match, the frame (keys,
// clock, think turns, world passes, physics, camera, scenery, end test), the
// scene's drawing, the pause, settings and chat dialogs, the pods' and
// asteroids' spawning and upkeep and scoring. The modes derive from it and
// fill in their limits and events. It owns its contact callbacks (a
// MatchContacts, below) and its network side (a MatchNetwork: the game
// messages, the world synchronisation and the results over the network; see
// match_network.h), which reaches the match through MatchNetworkHost.
//
// One class, in parts: game_play.cpp the frame, entering and leaving;
// game_play_tables.cpp the participants, pods, asteroids, spawning and
// scoring; game_play_net.cpp the names of its objects on the wire, what proxy
// messages ask of the match and what its network side asks of it;
// game_play_view.cpp the cameras, the drawing, the sky and the heads-up
// display's view; game_play_dialogs.cpp the pause, settings and chat panels;
// game_play_contacts.cpp the contact callbacks.
#pragma once

#include "core/maths.h"
#include "input/input.h"
#include "net/network.h"
#include "session/app_state.h"
#include "session/match_network.h"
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

// The running match's tables, the viewed player, the clock and whether only
// computer players take part.
struct MatchState {
    PlayerPod *participants[MaxParticipants] = {};
    GameCastle *castleSlots[MaxCastles] = {};
    GameSaucer *saucerSlots[MaxSaucers] = {};
    CountedTable<RescueCapsule, MaxCapsules> capsules;
    CountedTable<Asteroid, MaxAsteroids> asteroids;
    CountedTable<Pod, MaxPods> pods;
    GoalMarker *goalMarker = nullptr;
    Finale *finale = nullptr;
    int viewedPlayer = -1;
    PlayerPod *viewedCraft = nullptr;
    float timeLeft = 0.0f;
    bool computerOnly = false;
};
extern MatchState TheMatch;

// Rx(a1) * Ry(a0): where a layout's two angles put something.
Quaternion PlacementOf(float a0, float a1);
// The point of a placement at a radius: its turned Y axis, that long.
Vec3 PointOf(const Quaternion &placement, float radius);

// The participants of the tables (game_play_tables.cpp).
int PlayerCount();
// The n-th occupied slot in slot order; null past the last.
PlayerPod *NthPlayer(int n);
int HumanCount();
int LocalRobotCount();
int NonEnemyCount();
int LivingCount();
// The craft itself when it is a participant simulated here; else null.
PlayerPod *LocalScorer(Pod *object);
const Pod *ViewedPod();
// Every rescue capsule of the capsule table back to the player pool.
void ClearCapsules();
// The score grows; crossing 10000 gives one life.
void AwardPoints(float &score, int &lives, float points);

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

// The match's contact callbacks: impact effects near the camera, each kind
// at most as often as its cool-down allows (game_play_contacts.cpp).
class MatchContacts : public CollisionListener {
public:
    void OnRayInSphere(
        RaySegment *ray, GrowingSphere *sphere, const Vec3 &point, float magnitude) override;
    void OnColliderInSphere(
        Collider *collider, GrowingSphere *sphere, const Vec3 &point, float magnitude) override;
    void OnRayHit(Collider *collider, RaySegment *ray, const Vec3 &point, float magnitude) override;
    void OnContact(Collider *first, Collider *second, const Vec3 &point, float magnitude) override;
    // Plays the world pool's idle impact effect of that row, when there is one.
    virtual void PlayImpact(int row, const Vec3 &point, const Vec3 &velocity);

    ImpactCooldowns cooldowns;
};

// The match clock: counts down from the limit and warns once below 60 s and
// once below 20 s.
struct MatchClock {
    bool warned60 = false, warned20 = false;

    // Advances the seconds left by dt, stopping at 0; true when a warning is
    // due this step.
    bool Advance(float &left, float dt);
};

class GamePlay : public AppState, public KeyListener, public MatchLink, public MatchNetworkHost {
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
    void FormatScore(const PlayerPod *participant, char *out, int size) override;
    virtual void DrawModeExtras() { }
    virtual void DrawGlobeMarkers() { }
    virtual void DrawOverlay() { }
    // After the participants at Enter: the castles a mode brings.
    virtual void SpawnLevelContent() { }
    virtual void AsteroidDestroyed(Asteroid *asteroid, Pod *destroyer);
    virtual void PlayerKilled(PlayerPod *, Pod *) { }
    virtual void PodDestroyed(Pod *, Pod *) { }
    virtual void PrisonerRescued(PlayerPod *) { }
    int GetLives() override = 0;
    virtual int GetOpponents() = 0;
    int GetTimeLimit() override = 0;
    int GetLevel() override = 0;
    virtual bool RespawnPod(Quaternion &placement, int &kind);
    // A title index (GameMessageTexts) ends the match; -1 plays on.
    virtual int CheckEnd(int &value)
    {
        value = 0;
        return -1;
    }

    // ---- the key listener: Home resets the chase distance ----
    void OnChar(int code, bool ctrlDown) override;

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
    int PodTableSize() override { return TheMatch.pods.count; }
    Pod *PodTableAt(int i) override;
    bool ControlsBlocked() override;
    int ParticipantCount() override { return MaxParticipants; }
    PlayerPod *Participant(int i) override;
    int LocalFlyingCrafts(Pod **out, int capacity) override;
    Pod *NthHumanPlayer(int n) override;

    // ---- the start of a match ----
    void SpawnParticipants();
    // The level's enemy crafts, at their starts, with one life each.
    void SpawnLevelRobots();
    void StartMatch();
    // The start of that index: identity placement and orientation for a
    // negative index or a level without that start.
    void PlaceAtStart(int index, Quaternion &placement, Quaternion &orientation) const override;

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
    Pod *AddPod(int kind) override;
    Pod *FindPodById(std::uint16_t id) const override;

    Pod *FindIdlePod(int kind) const;
    void ClearPods();
    Asteroid *AddAsteroid(int size) override;
    Asteroid *FindAsteroidById(std::uint16_t id) const override;
    void ClearAsteroids();
    void SplitAsteroid(Asteroid *asteroid);
    // Live and free counts, the drift back to the flying shell, the respawn.
    void PodPass(float dt);

    // ---- the network side ----
    // ---- network play (game_play_net.cpp) ----
    // System 0: the pod of the pod table with that id; else the
    // participant, castle or saucer (searched in that order) that system
    // owns under that object id.
    Pod *ResolveObject(std::uint32_t system, std::uint16_t id) override;
    // A craft, castle or saucer of the match by its owner and object id.
    bool ObjectNode(const Pod *pod, std::uint32_t &system, std::uint16_t &id) override;
    // The goal marker follows that castle.
    void SetGoalMarker(Pod *castle) override;
    bool CapsuleTakesPrisoner(int id, Pod *craft) override;
    MatchNetwork &Net() { return net_; }
    // The world's queues and the wait for the other machines, on to Net().
    void QueuePodSync(Pod *pod) override { net_.QueuePodSync(pod); }
    void QueuePodUndock(Pod *pod) override { net_.QueuePodUndock(pod); }
    void QueuePodExplode(Pod *pod, Pod *killer) override { net_.QueuePodExplode(pod, killer); }
    void QueueAsteroidDestroy(Asteroid *asteroid, Pod *destroyer) override
    {
        net_.QueueAsteroidDestroy(asteroid, destroyer);
    }
    bool WaitingForPeers() override { return net_.WaitingForPeers(); }
    // What the network side asks of the match.
    float SkyPhase() const override { return skyPhase; }
    void RestartFromHost(float phase) override;
    void SpawnLocalCraft(
        PlayerPod *craft, const Quaternion &placement, const Quaternion &orientation) override;
    void CountLivePod(int kind) override;
    void SetNextState(int next) override { nextState = next; }

    // ---- the frame's parts ----
    void UpdateTimeLeft(float dt);
    void UpdateCamera(float dt);
    void ApplyCamera();
    void PlaceCamera();
    // The viewed craft's message list shows the text (nothing without one).
    void ShowViewedMessage(int text, int type) override;

    // The match state as one hash: every live pod's and asteroid's kind, id,
    // place, motion, orientation and health, and the participants' scores
    // and lives.
    std::uint32_t Digest() const;

    // Fetches the match's texts from the string table once at start-up.
    static void LoadMessageStrings();

    int modeId;
    const LevelLayout *level = nullptr;
    // The physics world's listener while the match runs.
    MatchContacts contacts;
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

private:
    void HandleKeys();
    void ThinkAndUpdateParticipants(float dt);
    void UpdateScenery(float dt);
    // After a device loss the kept scene is drawn afresh.
    void RestoreScreen() override;
    // Whether the scene shows the same picture frame after frame, and may be
    // drawn once and copied (see game_play_view.cpp).
    bool SceneStandsStill() const;
    // Whether a scene kept from an earlier frame (in the "Backbuffer"
    // capture surface) is still the picture; forgets it when not.
    bool HoldsScene();
    // The scene begun and drawn in full, kept when it stands still; false
    // when the scene could not begin.
    bool DrawScene();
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

    MatchNetwork net_;
    MatchClock clock_;
    int freeView_ = 0; // the free camera instead of the viewed craft's
    float thinkAccumulator_ = 0.0f;
    int thinkCursor_ = 0;
    float respawnCountdown_ = 5.0f;
    int digestEvery_ = 0;
    RestoreListener *previousRestore_ = nullptr; // the one before the match
    HudView hudView_;
    Vec3 lastPointer_;
    int heldWidth_ = 0, heldHeight_ = 0; // the size of the scene kept; 0: none
    static bool firstMatch_;
};
