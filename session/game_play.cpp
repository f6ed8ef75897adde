// The match screen's frame: entering and leaving a match, the frame's order
// (network pump, keys, clock, think turns, world passes, physics, camera,
// scenery, end test) and the digest of the match state. The tables, the view,
// the contacts and the dialogs live in the game_play_*.cpp files beside this.
#include "session/game_play.h"

#include "core/app.h"
#include "core/log.h"
#include "core/maths.h"
#include "core/strings.h"
#include "display/display.h"
#include "display/sky.h"
#include "input/bindings.h"
#include "input/keycodes.h"
#include "net/network.h"
#include "session/result_table.h"
#include "sound/sound_system.h"
#include "ui/dialog_panel.h"
#include "world/assets/asset_registry.h"
#include "world/brains/brain.h"
#include "world/castles/game_castle.h"
#include "world/castles/saucer.h"
#include "world/crafts/player_craft.h"
#include "world/physics/physics_world.h"
#include "world/pods/asteroid.h"
#include "world/pods/pod.h"
#include "world/pods/torch.h"
#include "world/pools/player_pool.h"
#include "world/pools/world_pool.h"

#include <cstdlib>

// Entry 0 is what Enter logs for a mode outside 0 to 5.
const char *const ModeNames[6] = { "?", "ARCADE", "RESCUE", "DEATH", "KING", "SOCCER" };
const char *GameMessageTexts[GameText::Count] = {};

GamePlay *CurrentGame = nullptr;

// Static, so the silent playing of the impact sounds in Enter happens once in a run of the
// program, not once a match.
bool GamePlay::firstMatch_ = true;
bool GamePlay::hudShown = true;

namespace {

constexpr float Pi = 3.14159265f;
// Seconds between two think turns of one robot, on average; ThinkAndUpdateParticipants spreads the
// turns over the frames.
constexpr float ThinkInterval = 0.099f;
constexpr int PauseKey = KeyCode::Pause;
constexpr int PauseJoystickButton = 9;
constexpr int CloudLayer = 4;

bool AnyJoystickButtonPressed(int button)
{
    for (int stick = 0; stick < 4; stick++) {
        if (TheInput->JoystickButtonPressed(stick, button)) {
            return true;
        }
    }
    return false;
}

// Hashes bytes into an FNV-1a value.
struct DigestHash {
    std::uint32_t value = 2166136261u;
    void Bytes(const void *data, std::size_t n)
    {
        const auto *p = static_cast<const unsigned char *>(data);
        for (std::size_t i = 0; i < n; i++) {
            // The xor comes before the multiplication, as FNV-1a requires, and the unsigned
            // product wraps modulo 2^32.
            value = (value ^ p[i]) * 16777619u;
        }
    }
    void Int(std::int32_t v) { Bytes(&v, sizeof v); }
    // The bits are hashed, not the rounded value: the smallest difference in a float changes the
    // digest, and 0.0 and -0.0 count as different.
    void Float(float v) { Bytes(&v, sizeof v); }
    void Vector(const Vec3 &v)
    {
        Float(v.x);
        Float(v.y);
        Float(v.z);
    }
    void Turn(const Quaternion &q)
    {
        Float(q.w);
        Float(q.x);
        Float(q.y);
        Float(q.z);
    }
};

// Frames between two digests, or 0 for none. An unset or empty variable gives 0 silently; "100"
// gives 100, while "100x", "0" and "2000000" are logged and ignored. A number too large for strtol
// comes back as the largest long and fails the upper limit.
int DigestInterval()
{
    const char *v = std::getenv("TETHERIX_DIGEST");
    if (!v || !*v) {
        return 0;
    }
    char *end = nullptr;
    long n = std::strtol(v, &end, 10);
    if (end == v || *end != '\0' || n <= 0 || n > 1000000L) {
        Log::Printf("TETHERIX_DIGEST \"%s\" is not a frame count: ignored\n", v);
        return 0;
    }
    return static_cast<int>(n);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The clock

bool MatchClock::Advance(float &left, float dt)
{
    // True on the call that first finds less than 60 s left, and again for 20 s; each flag lets
    // its warning through once. A call gives at most one: a step from 61 s to 11 s reports the
    // first threshold, and the next call the second. Time that runs out is set to exactly 0, which
    // Update relies on when it compares with 0.0f.
    left -= dt;
    if (left < 0.0f) {
        left = 0.0f;
        return false;
    }
    if (left < 60.0f && !warned60) {
        warned60 = true;
        return true;
    }
    if (left < 20.0f && !warned20) {
        warned20 = true;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Entering and leaving

GamePlay::GamePlay(int mode)
    : modeId(mode)
    , net_(*this, mode)
{
}

GamePlay::~GamePlay()
{
    // Leave clears CurrentGame, so a match already left is not taken down twice. The session is
    // closed afterwards, because Leave still takes remote objects off the network's proxy list.
    if (CurrentGame == this) {
        Leave();
    }
    if (NetworkInstance) {
        NetworkInstance->CloseSession();
    }
}

void GamePlay::LoadMessageStrings()
{
    // The keys stand in the order of the GameText values, which index both arrays; a new text
    // needs its key at the same position.
    static const char *const keys[GameText::Count]
        = { "GamePaused", "TimeExpiring", "ChatSent", "PlayerJoin", "PlayerLeave", "UILostConn",
              "PressKey", "TimePortal", "NameSpaceman", "NameIndigo", "NameRobot", "CockLevel",
              "HasKilledPlayer", "HasKilledCastle", "RescuedPrisoner", "EndAllDead", "EndIndigo",
              "EndRescue", "EndOppDead", "EndTimeExp", "EndHost" };
    for (int i = 0; i < GameText::Count; i++) {
        const char *text
            = TheAssets && TheAssets->strings ? TheAssets->strings->Get(keys[i]) : nullptr;
        // A missing text is replaced by its key, so no entry stays null after this call. Enter
        // takes a filled first entry as the sign that the texts are loaded.
        GameMessageTexts[i] = text ? text : keys[i];
    }
}

void GamePlay::SetMatchLights()
{
    TheDisplay->SetLighting(true);
    TheDisplay->SetSpecular(true);
    TheDisplay->SetAmbient(TheAssets->ambientColor);
    TheDisplay->EnableLight(0, true);
    TheDisplay->SetLightType(0, 2);
    TheDisplay->SetLightDirection(0, Vec3::UnitZ);
    TheDisplay->SetLightDiffuse(0, TheAssets->sunColor);
    TheDisplay->SetLightSpecular(0, ColorWhite);
    // Light 0 is the only one of the four left on. Light 3 still gets a type, a direction and
    // black colours below, so it would add nothing if it were switched on as it stands.
    for (int i = 1; i <= 3; i++) {
        TheDisplay->EnableLight(i, false);
    }
    TheDisplay->SetLightType(3, 2);
    TheDisplay->SetLightDirection(3, Vec3::UnitY);
    TheDisplay->SetLightDiffuse(3, ColorBlack);
    TheDisplay->SetLightSpecular(3, ColorBlack);
}

bool GamePlay::Enter()
{
    AppState::Enter();
    Log::Printf("%s, Lives: %d, Opponents: %d, Timelimit: %d, Level: %d\n",
        ModeNames[modeId >= 0 && modeId < 6 ? modeId : 0], GetLives(), GetOpponents(),
        GetTimeLimit(), GetLevel());

    CurrentGame = this;
    CurrentMatch = this;
    if (NetworkInstance) {
        NetworkInstance->SetContext(&net_);
    }
    ThePhysicsWorld->SetListener(&contacts);
    // The listener found here is kept for Leave to put back. If it is already this match, null is
    // kept instead, so that Leave cannot reinstate a match that is over.
    previousRestore_ = TheDisplay->RestoreListener == this ? nullptr : TheDisplay->RestoreListener;
    TheDisplay->SetRestoreListener(this);
    TheInput->SetKeyListener(this);
    if (!GameMessageTexts[0]) {
        LoadMessageStrings();
    }

    for (int k = 0; k < PodKindCount; k++) {
        livePods[k] = freePods[k] = podQuota[k] = 0;
    }

    const int levelNumber = GetLevel();
    // Level 1 gives skill 0, levels 2 and 3 give 1, and any other number gives 2, including 0.
    AI::SetSkillLevel(levelNumber == 1 ? 0 : (levelNumber == 2 || levelNumber == 3) ? 1 : 2);

    SpawnParticipants();
    SpawnLevelContent();
    SpawnLevelRobots();
    SpawnLevelPods();
    SpawnAsteroidField();
    StartMatch();
    Results.Clear();
    Results.modeId = modeId;
    // A fresh clock arms both time warnings again.
    clock_ = MatchClock {};
    warningsShown = 0;
    frame = 0;
    digestEvery_ = DigestInterval();

    if (TheAssets->skyLayers) {
        TheAssets->skyLayers[CloudLayer].spinAngle = Pi * Random::Float();
    }
    TheDisplay->SetFont(TheAssets->currentFonts[FontHUDMedium]);
    TheDisplay->SetClearColor(ColorBlack);
    SetMatchLights();
    // The view starts at the first player, so this has to follow SpawnParticipants, and the camera
    // is placed only once the craft is known.
    TheMatch.viewedPlayer = 0;
    TheMatch.viewedCraft = NthPlayer(0);
    PlaceCamera();

    TheDisplay->StartFade(FadeIn, 2.0f, ColorBlack);
    TheDisplay->StartShake(0.0f, 0.0f);
    if (OfflineOrHost() && TheAssets->music[MusicGame1]) {
        TheSoundSystem->PlayMusic(TheAssets->music[MusicGame1]);
    }
    contacts.cooldowns.Clear();
    if (firstMatch_) {
        // Plays the impact sounds once silently, so their first real use
        // does not stall the frame.
        firstMatch_ = false;
        // The player's effects volume is kept here and put back after the silent round.
        const float volume = TheSoundSystem->GetEffectsVolume();
        TheSoundSystem->SetEffectsVolume(0.0f);
        for (Sample *s : { TheAssets->impactSounds[ImpactPod],
                 TheAssets->impactSounds[ImpactPodSmall], TheAssets->impactSounds[ImpactSolar] }) {
            if (s) {
                TheSoundSystem->PlaySample(s);
            }
        }
        TheSoundSystem->SetEffectsVolume(volume);
    }
    // Minutes to seconds: a limit of 5 gives 300. A limit of 0 means no limit, and it is
    // GetTimeLimit, not the zero in timeLeft, that tells this from time run out.
    TheMatch.timeLeft = float(GetTimeLimit()) * 60.0f;
    net_.StartNetworkMatch();
    return true;
}

void GamePlay::Leave()
{
    // The view lets go of its craft before the participants are returned to the pool below;
    // ShowViewedMessage does nothing while viewedCraft is null.
    TheMatch.viewedPlayer = -1;
    TheMatch.viewedCraft = nullptr;
    TheSoundSystem->SetListener(Vec3::Zero, Vec3::UnitY, Vec3::UnitZ, Vec3::Zero);
    if (TheAssets && TheAssets->hud) {
        static_cast<Hud *>(TheAssets->hud.get())->Reset();
    }
    // Remote stand-ins leave the network's proxy list as they leave the
    // tables; local objects unregister as they are returned. Saucers and
    // castles go first, as the campaign returned them before the pods.
    const auto unlink = [](auto *object) {
        // Empty slots, local objects and objects that are no NetProxy all give null here and are
        // passed over. The loops below call this before the pool gets the object back, while it
        // can still be asked for its network.
        NetProxy *proxy = object && !object->IsLocal() ? dynamic_cast<NetProxy *>(object) : nullptr;
        if (proxy && proxy->GetNetwork()) {
            proxy->GetNetwork()->RemoveRemoteProxy(proxy);
        }
    };
    // The loop variables are references, so setting them to null empties the table itself and
    // leaves no pointer to a returned object.
    for (GameSaucer *&s : TheMatch.saucerSlots) {
        unlink(s);
        ThePlayerPool.Return(s);
        s = nullptr;
    }
    for (GameCastle *&c : TheMatch.castleSlots) {
        unlink(c);
        ThePlayerPool.Return(c);
        c = nullptr;
    }
    ClearCapsules();
    ClearPods();
    TheWorldPool.DetachGoalMarker();
    TheMatch.goalMarker = nullptr;
    ClearAsteroids();
    for (PlayerPod *&p : TheMatch.participants) {
        unlink(p);
        ThePlayerPool.ReturnPlayer(p);
        p = nullptr;
    }
    net_.Leave();
    CloseChatWindow();
    ClosePauseDialog();
    CloseSettingsDialog();
    // As with the other listeners below, only a registration that is still this match's is undone;
    // one made since by another object stays.
    if (TheInput->listener == this) {
        TheInput->SetKeyListener(nullptr);
    }
    if (TheDisplay->RestoreListener == this) {
        TheDisplay->SetRestoreListener(previousRestore_);
    }
    previousRestore_ = nullptr;
    if (ThePhysicsWorld->Listener() == &contacts) {
        ThePhysicsWorld->SetListener(nullptr);
    }
    if (CurrentMatch == this) {
        CurrentMatch = nullptr;
    }
    // Tells the destructor that the match has been left.
    CurrentGame = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The frame

void GamePlay::Update()
{
    // Pumped before the test for paused, so network messages are still taken in while the match
    // stands still. The rest of the frame, NetSync included, is skipped then.
    if (NetworkInstance) {
        NetworkInstance->Pump();
    }
    if (paused) {
        return;
    }
    const float dt = FrameTime;
    AppState::Update();
    lastPointer_ = Vec3 { TheInput->mouseDX, TheInput->mouseDY, 0.0f };
    UiPulse::Update();
    // Keys come before dialogOpen is worked out: a pause dialog opened by this frame's key already
    // holds the world in this frame.
    HandleKeys();

    const bool session = NetworkInstance && NetworkInstance->IsActive();
    const bool dialogOpen = PauseVisible() || SettingsVisible();
    // In an active session the time runs on behind an open dialog, while offline it stops with the
    // world. The chat window does not count as a dialog here, so the match goes on while a player
    // types.
    if (session || !dialogOpen) {
        UpdateTimeLeft(dt);
    }
    if (!dialogOpen) {
        ThinkAndUpdateParticipants(dt);
        PodPass(dt);
        ThePhysicsWorld->Step();
        UpdateCamera(dt);
        UpdateScenery(dt);

        // Only the offline player or the host decides the end, and only while no change of state
        // is pending, so the results go out once.
        if (OfflineOrHost() && nextState == NextState::Stay) {
            int value = 0;
            int title = -1;
            // Run-out time is tested first and ends the match even while peers are awaited; the
            // other end conditions wait for them. Title -1 means no end, since 0 is a valid text
            // index.
            if (GetTimeLimit() != 0 && TheMatch.timeLeft == 0.0f) {
                title = GameText::EndTimeExp;
            } else if (!WaitingForPeers()) {
                title = CheckEnd(value);
            }
            if (title >= 0) {
                net_.SendResults(title, std::uint32_t(value));
                ExitNextState = NextState::FrontEnd;
                nextState = NextState::ExitPicture;
            }
        }
        // Counts only frames in which the world moved, so time spent in a dialog does not shift
        // the frame numbers of the digests.
        frame++;
        WriteDigest();
    }
    net_.NetSync();
}

void GamePlay::HandleKeys()
{
    const int stick = ProfileControllerType();
    if (TheInput->KeyPressed(PauseKey) || TheInput->KeyPressed(KeyCode::Escape)
        || TheInput->MouseButtonPressed(1) || AnyJoystickButtonPressed(PauseJoystickButton)) {
        // One press does one thing: it closes the window that is open, looking at pause, then
        // settings, then chat, and opens the pause dialog only when none is.
        if (PauseVisible()) {
            ClosePauseDialog();
        } else if (SettingsVisible()) {
            CloseSettingsDialog();
        } else if (ChatVisible()) {
            CloseChatWindow();
        } else {
            OpenPauseDialog();
        }
        return;
    }
    // With a window open the keys below are not looked at, so a letter typed into the chat cannot
    // also switch the camera or the HUD.
    if (PauseVisible() || SettingsVisible() || ChatVisible()) {
        return;
    }
    if (NetworkInstance && NetworkInstance->IsActive()
        && PlayerBindings.Pressed(ControlAction::Chat, stick)) {
        OpenChatWindow();
        return;
    }
    const bool camera = PlayerBindings.Pressed(ControlAction::Camera, stick);
    // Ctrl with the camera key toggles the free view and returns, or the same press would also
    // step to the next player.
    if (TheInput->keyState[KeyCode::Ctrl] && camera) {
        freeView_ = !freeView_;
        return;
    }
    if (camera) {
        // Steps round the players: with three of them the index goes 0, 1, 2, 0. Only the index
        // changes here, not viewedCraft.
        TheMatch.viewedPlayer++;
        if (TheMatch.viewedPlayer >= PlayerCount()) {
            TheMatch.viewedPlayer = 0;
        }
    } else if (PlayerBindings.Pressed(ControlAction::HUD, stick)) {
        hudShown = !hudShown;
    }
}

void GamePlay::UpdateTimeLeft(float dt)
{
    if (GetTimeLimit() == 0) {
        return;
    }
    if (clock_.Advance(TheMatch.timeLeft, dt)) {
        ShowViewedMessage(GameText::TimeExpiring, 2);
        warningsShown++;
    }
}

void GamePlay::ShowViewedMessage(int text, int type)
{
    // The message is dropped when no craft is viewed or the text is not loaded. The index itself
    // is not checked and must be a GameText value below Count.
    if (TheMatch.viewedCraft && GameMessageTexts[text]) {
        TheMatch.viewedCraft->messages.Add(GameMessageTexts[text], type);
    }
}

void GamePlay::ThinkAndUpdateParticipants(float dt)
{
    const int robots = LocalRobotCount();
    if (robots > 0) {
        // The accumulator gains one unit per robot every 0.099 s, and a unit is one think turn.
        // Three robots at 0.033 s a frame make about one turn a frame, so each thinks about every
        // third frame. The fraction left over is kept for the next frame.
        thinkAccumulator_ += float(robots) * dt / ThinkInterval;
        // One turn per whole unit; the round-robin cursor picks who.
        bool turn[MaxParticipants] = {};
        while (thinkAccumulator_ >= 1.0f) {
            thinkAccumulator_ -= 1.0f;
            int seen = 0;
            for (int i = 0; i < MaxParticipants; i++) {
                PlayerPod *p = TheMatch.participants[i];
                // The cursor counts local robots, not slots: seen rises only for those, because it
                // stands last in the condition. With robots in slots 2, 4 and 5, cursor 1 picks
                // slot 4. In a long frame a robot may be picked more than once, but its flag still
                // gives it a single turn.
                if (p && p->IsLocal() && p->IsComputerControlled() && seen++ == thinkCursor_) {
                    turn[i] = true;
                }
            }
            // The remainder also brings the cursor back into range when there are fewer robots
            // than before.
            thinkCursor_ = (thinkCursor_ + 1) % robots;
        }
        for (int i = 0; i < MaxParticipants; i++) {
            if (PlayerPod *p = TheMatch.participants[i]) {
                const bool localRobot = p->IsLocal() && p->IsComputerControlled();
                // Everyone is updated in every frame; the argument is true only for a local robot
                // without a turn. Human players and remote craft get false.
                p->Update(localRobot && !turn[i]);
            }
        }
        return;
    }
    for (PlayerPod *p : TheMatch.participants) {
        if (p) {
            p->Update(false);
        }
    }
}

void GamePlay::WriteDigest()
{
    // The test for 0 comes first and keeps the remainder from dividing by zero. Update raises
    // frame before calling this, so an interval of 100 writes at frames 100, 200 and so on.
    if (digestEvery_ <= 0 || frame % digestEvery_ != 0) {
        return;
    }
    Log::Printf("Digest %d %08x\n", frame, Digest());
    // The local craft's course, for the tests that fly it: state, position,
    // nose, hyperspace jumps left, the rays (shells) it owns and whether its
    // torch burns.
    PlayerPod *craft = TheMatch.participants[0];
    // The course line is written only when slot 0 holds a craft that a person flies.
    if (!craft || craft->IsComputerControlled()) {
        return;
    }
    int rays = 0;
    // Restarts the walk over the rays; NextRay then returns null after the last one.
    ThePhysicsWorld->BeginRays();
    while (RaySegment *ray = ThePhysicsWorld->NextRay()) {
        rays += ray->Owner() == craft;
    }
    const float *m = craft->worldMatrix.m;
    const int burning = craft->torch && craft->torch->IsDrawing() ? 1 : 0;
    Log::Printf("Craft %d %d %.2f %.2f %.2f %.4f %.4f %.4f %d %d %d\n", frame, craft->state,
        double(craft->position.x), double(craft->position.y), double(craft->position.z),
        double(m[8]), double(m[9]), double(m[10]), craft->hyperspaceJumps, rays, burning);
}

// Values go in by table order and, within an object, by field order, so two matches agree only if
// their objects stand in the same order too. Adding, removing or moving a field changes the
// digests, and they no longer compare with earlier ones.
std::uint32_t GamePlay::Digest() const
{
    DigestHash h;
    for (Pod *pod : TheMatch.pods) {
        // Pods and asteroids without health are left out even while they still hold a slot.
        // Participants below are hashed whatever their health, as their state, score and lives
        // still count.
        if (!pod || pod->health <= 0.0f) {
            continue;
        }
        h.Int(pod->kind);
        h.Int(pod->objectId);
        h.Vector(pod->position);
        h.Vector(pod->velocity);
        h.Turn(pod->orientation);
        h.Turn(pod->place);
        h.Float(pod->health);
        h.Int(pod->IsDocked() ? 1 : 0);
    }
    for (Asteroid *a : TheMatch.asteroids) {
        if (!a || a->health <= 0.0f) {
            continue;
        }
        h.Int(a->sizeClass);
        h.Int(a->asteroidId);
        Vec3 p;
        // The position of an asteroid is read from its matrix, not from a field as for pods and
        // players.
        a->matrix.GetTranslation(p);
        h.Vector(p);
        h.Vector(a->angularVelocity);
        h.Turn(a->orbit);
        h.Float(a->health);
    }
    for (PlayerPod *p : TheMatch.participants) {
        if (!p) {
            continue;
        }
        h.Int(p->objectId);
        h.Int(p->state);
        h.Vector(p->position);
        h.Vector(p->velocity);
        h.Turn(p->orientation);
        h.Turn(p->place);
        h.Float(p->health);
        h.Float(p->score);
        h.Int(p->lives);
    }
    // The random generator's cursor belongs to the state as well, so two runs can differ here
    // while their objects still agree.
    h.Int(Random::Cursor());
    return h.value;
}
