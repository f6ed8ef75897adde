// The match screen's frame, drawing, dialogs and the upkeep of its tables.
#include "session/game_play.h"

#include "core/app.h"
#include "core/config.h"
#include "core/log.h"
#include "core/strings.h"
#include "display/display.h"
#include "display/sky.h"
#include "input/bindings.h"
#include "input/keycodes.h"
#include "net/network.h"
#include "session/cameras.h"
#include "sound/sound_system.h"
#include "ui/dialog_panel.h"
#include "ui/standard_widgets.h"
#include "world/assets/asset_registry.h"
#include "world/brains/brain.h"
#include "world/brains/robot_craft.h"
#include "world/castles/castle_shield.h"
#include "world/castles/game_castle.h"
#include "world/castles/saucer.h"
#include "world/crafts/player_craft.h"
#include "world/crafts/rescue_capsule.h"
#include "world/effects/chunk.h"
#include "world/effects/impact_effects.h"
#include "world/effects/shockwave.h"
#include "world/layouts/level_layout.h"
#include "world/physics/transform.h"
#include "world/pods/asteroid.h"
#include "world/pods/pod.h"
#include "world/pods/projectiles.h"
#include "world/pods/torch.h"
#include "world/pools/player_pool.h"
#include "world/pools/world_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

const char *const ModeNames[6] = { "?", "ARCADE", "RESCUE", "DEATH", "KING", "SOCCER" };
const char *GameMessageTexts[GameText::Count] = {};

GamePlay *CurrentGame = nullptr;
PlayerPod *Participants[MaxParticipants] = {};
GameCastle *CastleSlots[MaxCastles] = {};
GameSaucer *SaucerSlots[MaxSaucers] = {};
CountedTable<RescueCapsule, MaxCapsules> CapsuleTable;
PickupItem *PickupSlots[MaxPickups] = {};
CountedTable<Asteroid, MaxAsteroids> AsteroidTable;
CountedTable<Pod, MaxPods> PodTable;
GoalMarker *TheGoalMarker = nullptr;
Finale *TheFinale = nullptr;
int ViewedPlayer = -1;
PlayerPod *ViewedCraft = nullptr;
int FreeView = 0;
bool HudShown = true;
float TimeLeft = 0.0f;
bool ComputerOnly = false;
std::uint16_t LivePods[PodKindCount] = {};
std::uint16_t FreePods[PodKindCount] = {};
std::uint16_t PodQuota[PodKindCount] = {};
float SkyPhase = 0.0f;
float DrawDistance = 1650.0f;
float LodDistance = 550.0f;

bool GamePlay::firstMatch_ = true;

namespace {

constexpr float Pi = 3.14159265f;
constexpr float PlanetRadius = 1000.0f;
constexpr float FlyingRadius = 1100.0f;
constexpr float RespawnInterval = 5.0f;
constexpr float ThinkInterval = 0.099f;
constexpr int PauseKey = KeyCode::Pause;
constexpr int PauseJoystickButton = 9;

// The pause dialog's and the settings dialog's controls.
enum : int {
    PauseContinue = 2,
    PauseQuitProgram = 3,
    PauseSettings = 4,
    PauseEndMatch = 8,
    SettingsDone = 2,
    SettingsEffects = 1062,
    SettingsMusic = 1063,
    SettingsBrightness = 1069,
    ChatSend = 1,
};
constexpr int PauseDialogId = 104;
constexpr int SettingsDialogId = 120;

} // namespace

// Rx(a1) * Ry(a0): where a layout's two angles put something.
Quaternion PlacementOf(float a0, float a1)
{
    Quaternion q;
    q.RotateX(a1);
    q.RotateY(a0);
    return q;
}

// The point of a placement at a radius: its turned Y axis, that long.
Vec3 PointOf(const Quaternion &placement, float radius)
{
    Matrix m;
    m.FromQuaternion(placement);
    return Vec3 { m.m[4], m.m[5], m.m[6] } * radius;
}

namespace {

bool NearCamera(const Vec3 &point, float range)
{
    return CameraPosition().Distance(point) <= range;
}

bool AnyJoystickButtonPressed(int button)
{
    for (int stick = 0; stick < 4; stick++) {
        if (TheInput->JoystickButtonPressed(stick, button)) {
            return true;
        }
    }
    return false;
}

OctantModel *SkyLayer(int index)
{
    return TheAssets->skyLayers ? &TheAssets->skyLayers[index] : nullptr;
}

void DrawLayer(int index)
{
    if (OctantModel *layer = SkyLayer(index); layer && layer->mesh) {
        layer->Render();
    }
}

// The detail level the match draws at: the profile's, as the game measured it.
int Detail()
{
    return EffectDetailLevel;
}

// Hashes bytes into an FNV-1a value.
struct DigestHash {
    std::uint32_t value = 2166136261u;
    void Bytes(const void *data, std::size_t n)
    {
        const auto *p = static_cast<const unsigned char *>(data);
        for (std::size_t i = 0; i < n; i++) {
            value = (value ^ p[i]) * 16777619u;
        }
    }
    void Int(std::int32_t v) { Bytes(&v, sizeof v); }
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
// Cool-downs and the clock

void ImpactCooldowns::Clear()
{
    for (float &t : timers) {
        t = 0.0f;
    }
}

void ImpactCooldowns::Advance(float dt)
{
    for (float &t : timers) {
        t -= dt;
    }
}

bool ImpactCooldowns::Take(int timer)
{
    if (timers[timer] >= 0.0f) {
        return false;
    }
    timers[timer] = Reset[timer];
    return true;
}

bool MatchClock::Advance(float &left, float dt)
{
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
{
}

GamePlay::~GamePlay()
{
    if (CurrentGame == this) {
        Leave();
    }
    if (NetworkInstance) {
        NetworkInstance->CloseSession();
    }
}

void GamePlay::LoadMessageStrings()
{
    static const char *const keys[GameText::Count]
        = { "GamePaused", "TimeExpiring", "ChatSent", "PlayerJoin", "PlayerLeave", "UILostConn",
              "PressKey", "TimePortal", "NameSpaceman", "NameIndigo", "NameRobot", "CockLevel",
              "HasKilledPlayer", "HasKilledCastle", "RescuedPrisoner", "EndAllDead", "EndIndigo",
              "EndRescue", "EndOppDead", "EndTimeExp", "EndHost" };
    for (int i = 0; i < GameText::Count; i++) {
        const char *text
            = TheAssets && TheAssets->strings ? TheAssets->strings->Get(keys[i]) : nullptr;
        GameMessageTexts[i] = text ? text : keys[i];
    }
}

bool GamePlay::OfflineOrHost() const
{
    return !NetworkInstance || !NetworkInstance->IsActive() || NetworkInstance->IsHost();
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
    ThePhysicsWorld->SetListener(this);
    previousRestore_ = TheDisplay->RestoreListener == this ? nullptr : TheDisplay->RestoreListener;
    TheDisplay->SetRestoreListener(this);
    TheInput->SetKeyListener(this);
    if (!GameMessageTexts[0]) {
        LoadMessageStrings();
    }

    for (int k = 0; k < PodKindCount; k++) {
        LivePods[k] = FreePods[k] = PodQuota[k] = 0;
    }

    const int levelNumber = GetLevel();
    AI::SetSkillLevel(levelNumber == 1 ? 0 : (levelNumber == 2 || levelNumber == 3) ? 1 : 2);

    SpawnParticipants();
    SpawnLevelContent();
    SpawnLevelRobots();
    SpawnLevelPods();
    SpawnAsteroidField();
    StartMatch();
    clock_ = MatchClock {};
    warningsShown = 0;
    frame = 0;
    digestEvery_ = DigestInterval();

    if (OctantModel *clouds = SkyLayer(4)) {
        clouds->spinAngle = Pi * Random::Float();
    }
    TheDisplay->SetFont(TheAssets->currentFonts[FontHUDMedium]);
    TheDisplay->SetClearColor(ColorBlack);
    SetMatchLights();
    ViewedPlayer = 0;
    ViewedCraft = NthPlayer(0);
    PlaceCamera();

    TheDisplay->StartFade(FadeIn, 2.0f, ColorBlack);
    TheDisplay->StartShake(0.0f, 0.0f);
    if (OfflineOrHost() && TheAssets->music[MusicGame1]) {
        TheSoundSystem->PlayMusic(TheAssets->music[MusicGame1]);
    }
    cooldowns.Clear();
    if (firstMatch_) {
        // Plays the impact sounds once silently, so their first real use
        // does not stall the frame.
        firstMatch_ = false;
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
    TimeLeft = float(GetTimeLimit()) * 60.0f;
    return true;
}

void GamePlay::Leave()
{
    ViewedPlayer = -1;
    ViewedCraft = nullptr;
    TheSoundSystem->SetListener(Vec3::Zero, Vec3::UnitY, Vec3::UnitZ, Vec3::Zero);
    if (TheAssets && TheAssets->hud) {
        static_cast<Hud *>(TheAssets->hud.get())->Reset();
    }
    ClearPods();
    TheWorldPool.DetachGoalMarker();
    TheGoalMarker = nullptr;
    ClearAsteroids();
    for (PlayerPod *&p : Participants) {
        ThePlayerPool.ReturnPlayer(p);
        p = nullptr;
    }
    CloseChatWindow();
    ClosePauseDialog();
    CloseSettingsDialog();
    if (TheInput->listener == this) {
        TheInput->SetKeyListener(nullptr);
    }
    if (TheDisplay->RestoreListener == this) {
        TheDisplay->SetRestoreListener(previousRestore_);
    }
    previousRestore_ = nullptr;
    if (ThePhysicsWorld->Listener() == this) {
        ThePhysicsWorld->SetListener(nullptr);
    }
    if (CurrentMatch == this) {
        CurrentMatch = nullptr;
    }
    CurrentGame = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The frame

void GamePlay::Update()
{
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
    HandleKeys();

    const bool session = NetworkInstance && NetworkInstance->IsActive();
    const bool dialogOpen = PauseVisible() || SettingsVisible();
    if (session || !dialogOpen) {
        UpdateTimeLeft(dt);
    }
    if (!dialogOpen) {
        ThinkAndUpdateParticipants(dt);
        PodPass(dt);
        ThePhysicsWorld->Step();
        UpdateCamera(dt);
        UpdateScenery(dt);

        if (OfflineOrHost() && nextState == NextState::Stay) {
            int value = 0;
            if (GetTimeLimit() != 0 && TimeLeft == 0.0f) {
                Log::Printf("%s\n", GameMessageTexts[GameText::EndTimeExp]);
                ExitNextState = NextState::FrontEnd;
                nextState = NextState::ExitPicture;
            } else if (int title = CheckEnd(value); title >= 0) {
                Log::Printf("%s\n", title < GameText::Count ? GameMessageTexts[title] : "");
                ExitNextState = NextState::FrontEnd;
                nextState = NextState::ExitPicture;
            }
        }
        frame++;
        WriteDigest();
    }
}

void GamePlay::HandleKeys()
{
    const int stick = ProfileControllerType();
    if (TheInput->KeyPressed(PauseKey) || TheInput->KeyPressed(KeyCode::Escape)
        || TheInput->MouseButtonPressed(1) || AnyJoystickButtonPressed(PauseJoystickButton)) {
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
    if (PauseVisible() || SettingsVisible() || ChatVisible()) {
        return;
    }
    if (NetworkInstance && NetworkInstance->IsActive()
        && PlayerBindings.Pressed(ControlAction::Chat, stick)) {
        OpenChatWindow();
        return;
    }
    const bool camera = PlayerBindings.Pressed(ControlAction::Camera, stick);
    if (TheInput->keyState[KeyCode::Ctrl] && camera) {
        FreeView = !FreeView;
        return;
    }
    if (camera) {
        ViewedPlayer++;
        if (ViewedPlayer >= PlayerCount()) {
            ViewedPlayer = 0;
        }
    } else if (PlayerBindings.Pressed(ControlAction::HUD, stick)) {
        HudShown = !HudShown;
    }
}

void GamePlay::UpdateTimeLeft(float dt)
{
    if (GetTimeLimit() == 0) {
        return;
    }
    if (clock_.Advance(TimeLeft, dt)) {
        ShowViewedMessage(GameText::TimeExpiring, 2);
        warningsShown++;
    }
}

void GamePlay::ShowViewedMessage(int text, int type)
{
    if (ViewedCraft && GameMessageTexts[text]) {
        ViewedCraft->messages.Add(GameMessageTexts[text], type);
    }
}

void GamePlay::ThinkAndUpdateParticipants(float dt)
{
    const int robots = LocalRobotCount();
    if (robots > 0) {
        thinkAccumulator_ += float(robots) * dt / ThinkInterval;
        // One turn per whole unit; the round-robin cursor picks who.
        bool turn[MaxParticipants] = {};
        while (thinkAccumulator_ >= 1.0f) {
            thinkAccumulator_ -= 1.0f;
            int seen = 0;
            for (int i = 0; i < MaxParticipants; i++) {
                PlayerPod *p = Participants[i];
                if (p && p->IsLocal() && p->IsComputerControlled() && seen++ == thinkCursor_) {
                    turn[i] = true;
                }
            }
            thinkCursor_ = (thinkCursor_ + 1) % robots;
        }
        for (int i = 0; i < MaxParticipants; i++) {
            if (PlayerPod *p = Participants[i]) {
                const bool localRobot = p->IsLocal() && p->IsComputerControlled();
                p->Update(localRobot && !turn[i]);
            }
        }
        return;
    }
    for (PlayerPod *p : Participants) {
        if (p) {
            p->Update(false);
        }
    }
}

void GamePlay::UpdateScenery(float dt)
{
    SkyPhase += 0.002f * dt;
    Matrix camera = TheDisplay->GetCamera();
    Vec3 eye, direction { camera.m[8], camera.m[9], camera.m[10] };
    camera.GetTranslation(eye);
    for (int layer : { 0, 4, Detail() > 0 ? 3 : 2 }) {
        if (OctantModel *m = SkyLayer(layer); m && m->mesh) {
            m->Update(eye, direction);
        }
    }
    if (TheAssets->halo) {
        TheAssets->halo->UpdateColors();
    }
    if (TheAssets->sun) {
        TheAssets->sun->Twinkle();
    }
    cooldowns.Advance(dt);
    LightPhase::Advance();
    FillHudView();
    if (TheAssets->hud) {
        static_cast<Hud *>(TheAssets->hud.get())->Update(hudView_, dt);
    }
    TheDisplay->UpdateEffects();
    // The listener: at the viewed craft, else at the camera; turned as the camera.
    const Vec3 ear = ViewedCraft ? ViewedCraft->position : eye;
    TheSoundSystem->SetListener(
        ear, Vec3 { camera.m[4], camera.m[5], camera.m[6] }, direction, Vec3::Zero);
}

void GamePlay::FillHudView()
{
    HudView &v = hudView_;
    v.present = ViewedCraft != nullptr;
    v.viewed = ViewedPlayer < 0 ? 0 : ViewedPlayer;
    v.countsLives = GetLives() > 0;
    v.timeLimit = GetTimeLimit() != 0;
    v.secondsLeft = TimeLeft;
    int n = 0;
    for (PlayerPod *p : Participants) {
        if (!p) {
            continue;
        }
        HudView::Participant &slot = v.slots[n];
        slot.occupied = true;
        slot.state = p->state;
        slot.enemy = p->IsIndigo();
        slot.local = p->IsLocal();
        slot.computer = p->IsComputerControlled();
        std::snprintf(slot.name, sizeof slot.name, "%s", p->name);
        slot.lives = p->lives;
        char score[32];
        FormatScore(p, score, sizeof score);
        slot.score = score;
        slot.position = p->position;
        v.slotPlaces[n] = p->place;
        v.slotFacings[n] = p->orientation;
        v.slotPrisoners[n] = p->prisonerCount > 0;
        n++;
    }
    for (; n < HudView::Slots; n++) {
        v.slots[n] = HudView::Participant {};
    }
    // The globe's other blips: waiting capsules, live castles with their
    // shields, saucers and the free pods (satellites as saucers, prisoners as
    // prisoners; pods landing or sinking blink).
    v.blipCount = 0;
    auto add = [&v](const Vec3 &at, const Quaternion &place, int shape, Color color) {
        if (v.blipCount >= HudView::MaxBlips) {
            return static_cast<HudView::Blip *>(nullptr);
        }
        HudView::Blip &b = v.blips[v.blipCount++];
        b = HudView::Blip {};
        b.position = at;
        b.place = place;
        b.shape = shape;
        b.color = color;
        return &b;
    };
    const Color *colors = TheAssets->colors;
    auto faded = [](Color c, float a) {
        c.a = a;
        return c;
    };
    for (RescueCapsule *capsule : CapsuleTable) {
        if (capsule && capsule->state == RescueCapsule::Waiting) {
            add(capsule->position, capsule->placement, BlipPrisoner,
                faded(colors[ColorRadarBlipPrisoner], 0.4f));
        }
    }
    for (GameCastle *castle : CastleSlots) {
        if (!castle || castle->health <= 0.0f) {
            continue;
        }
        if (castle->shield) {
            const float strength = castle->shield->shieldStrength;
            if (HudView::Blip *ring
                = add(castle->position, castle->place, BlipCraft, faded(ColorGreen, 0.35f))) {
                ring->ring = true;
                ring->scale = 1.5f;
                ring->blinks = strength <= 0.2f;
            }
        }
        if (HudView::Blip *b
            = add(castle->position, castle->place, BlipCraft, colors[ColorRadarBlipIndigo])) {
            b->facing = castle->orientation;
        }
        if (castle->prisonerCount > 0) {
            add(castle->position, castle->place, BlipPrisoner, colors[ColorRadarBlipPrisoner]);
        }
    }
    for (GameSaucer *saucer : SaucerSlots) {
        if (saucer && saucer->health > 0.0f) {
            add(saucer->position, saucer->place, BlipSaucer, colors[ColorRadarBlipIndigo]);
        }
    }
    for (Pod *pod : PodTable) {
        if (pod->health <= 0.0f || pod->IsDocked()) {
            continue;
        }
        const bool prisoner = pod->kind == PrisonerKind;
        const int shape = prisoner       ? BlipPrisoner
            : pod->kind == SatelliteKind ? BlipSaucer
                                         : BlipPod;
        HudView::Blip *b = add(pod->position, pod->place, shape,
            colors[prisoner ? ColorRadarBlipPrisoner : ColorRadarBlipPod]);
        if (!b) {
            break;
        }
        b->blinks = pod->position.Length() < 1099.0f;
    }
    v.messages = nullptr;
    v.candidate = v.lockTarget = v.podSelect = HudView::Target {};
    v.charge = 1.0f;
    v.clip = nullptr;
    v.clearClip = nullptr;
    if (TheAssets && TheAssets->skyLayers) {
        v.planetSpin = TheAssets->skyLayers[0].spinAngle;
    }
    if (!ViewedCraft) {
        return;
    }
    PlayerPod &c = *ViewedCraft;
    v.craftPosition = c.position;
    v.craftOrientation = c.orientation;
    v.craftPlace = c.place;
    for (int i = 0; i < 6; i++) {
        v.hitFlashes[i] = c.hitFlash[i];
    }
    v.weapon = c.selectedWeapon;
    v.weaponReady = c.IsWeaponReady();
    v.power = c.Power();
    v.fuel = c.FuelLeft();
    v.health = c.meanSquaredHealth;
    v.weakestHealth = c.weakestHealth;
    v.speed = c.speed;
    v.jumps = c.hyperspaceJumps;
    v.messages = &c.messages;
    // The objects the markers point at, by what the craft holds this frame.
    auto target = [](Pod *pod) {
        return pod
            ? HudView::Target { true, pod, pod->position, HudRules::ObjectTypeName(pod->kind) }
            : HudView::Target {};
    };
    v.candidate = target(c.dockCandidate);
    v.lockTarget = target(c.GetLockTarget());
    v.podSelect = target(c.GetSelectedPod());
    // The selected ordnance pod's charge while it charges.
    if (Pod *w = c.GetWeaponPod(); w && w != &c) {
        const int k = w->kind;
        if ((k == BombPodKind || k == MinePodKind || k == MissilePodKind || k == ClusterPodKind)
            && !w->IsFullyCharged()) {
            v.charge = w->Charge();
        }
    }
    // The craft's queued clip for the movie screen, given back once shown.
    v.clip = c.GetHudClip();
    if (v.clip) {
        v.clearClip = [&c] { c.SetHudClip(nullptr); };
    }
}

void GamePlay::WriteDigest()
{
    if (digestEvery_ <= 0 || frame % digestEvery_ != 0) {
        return;
    }
    Log::Printf("Digest %d %08x\n", frame, Digest());
    // The local craft's course, for the tests that fly it: state, position,
    // nose, hyperspace jumps left, the rays (shells) it owns and whether its
    // torch burns.
    PlayerPod *craft = Participants[0];
    if (!craft || craft->IsComputerControlled()) {
        return;
    }
    int rays = 0;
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

std::uint32_t GamePlay::Digest() const
{
    DigestHash h;
    for (Pod *pod : PodTable) {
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
    for (Asteroid *a : AsteroidTable) {
        if (!a || a->health <= 0.0f) {
            continue;
        }
        h.Int(a->sizeClass);
        h.Int(a->asteroidId);
        Vec3 p;
        a->matrix.GetTranslation(p);
        h.Vector(p);
        h.Vector(a->angularVelocity);
        h.Turn(a->orbit);
        h.Float(a->health);
    }
    for (PlayerPod *p : Participants) {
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
    h.Int(Random::Cursor());
    return h.value;
}

// ---------------------------------------------------------------------------------------------
// Participants

int GamePlay::PlayerCount()
{
    int n = 0;
    for (PlayerPod *p : Participants) {
        n += p != nullptr;
    }
    return n;
}

PlayerPod *GamePlay::NthPlayer(int n)
{
    for (PlayerPod *p : Participants) {
        if (p && n-- == 0) {
            return p;
        }
    }
    return nullptr;
}

namespace {
template <typename Test> int CountParticipants(Test test)
{
    int n = 0;
    for (PlayerPod *p : Participants) {
        n += p && test(*p);
    }
    return n;
}
} // namespace

int GamePlay::HumanCount()
{
    return CountParticipants([](const PlayerPod &p) { return !p.IsComputerControlled(); });
}

int GamePlay::LocalRobotCount()
{
    return CountParticipants(
        [](const PlayerPod &p) { return p.IsLocal() && p.IsComputerControlled(); });
}

int GamePlay::NonEnemyCount()
{
    return CountParticipants([](const PlayerPod &p) { return !p.IsIndigo(); });
}

int GamePlay::LivingCount()
{
    return CountParticipants([](const PlayerPod &p) { return p.lives > 0; });
}

PlayerPod *GamePlay::LocalScorer(Pod *object)
{
    if (!object || object->kind != MainPodKind) {
        return nullptr;
    }
    for (PlayerPod *p : Participants) {
        if (p && p == object && p->IsLocal()) {
            return p;
        }
    }
    return nullptr;
}

const Pod *GamePlay::ViewedPod()
{
    return ViewedCraft;
}

bool GamePlay::ControlsBlocked()
{
    return FreeView || !ViewedCraft || ChatVisible();
}

PlayerPod *GamePlay::Participant(int i)
{
    return i >= 0 && i < MaxParticipants ? Participants[i] : nullptr;
}

Pod *GamePlay::PodTableAt(int i)
{
    return i >= 0 && i < PodTable.count ? PodTable.items[i] : nullptr;
}

Pod *GamePlay::NthHumanPlayer(int n)
{
    for (PlayerPod *p : Participants) {
        if (p && !p->IsComputerControlled() && n-- == 0) {
            return p;
        }
    }
    return nullptr;
}

int GamePlay::LocalFlyingCrafts(Pod **out, int capacity)
{
    int n = 0;
    for (PlayerPod *p : Participants) {
        if (p && p->IsLocal() && p->state == PlayerPod::StateFlying && n < capacity) {
            out[n++] = p;
        }
    }
    return n;
}

int GamePlay::WeaponTargets(const Pod *root, bool humans, bool robots, Pod **out, int capacity)
{
    int n = 0;
    for (PlayerPod *p : Participants) {
        if (!p || p == root || p->state != PlayerPod::StateFlying || n >= capacity) {
            continue;
        }
        if ((humans && !p->IsIndigo()) || (robots && p->IsIndigo())) {
            out[n++] = p;
        }
    }
    return n;
}

Pod *GamePlay::NearestFlyingCraft(const Vec3 &point, float maxDistanceSquared)
{
    Pod *best = nullptr;
    float bestSquared = maxDistanceSquared;
    for (PlayerPod *p : Participants) {
        if (!p || p->disabled || p->state != PlayerPod::StateFlying) {
            continue;
        }
        const Vec3 d = p->position - point;
        const float squared = Dot(d, d);
        if (squared < bestSquared) {
            bestSquared = squared;
            best = p;
        }
    }
    return best;
}

Pod *GamePlay::FirstFlyingPlayerNear(const Vec3 &point, float maxDistanceSquared)
{
    for (PlayerPod *p : Participants) {
        if (p && p->state == PlayerPod::StateFlying && !p->IsIndigo()) {
            const Vec3 d = p->position - point;
            if (Dot(d, d) < maxDistanceSquared) {
                return p;
            }
        }
    }
    return nullptr;
}

void GamePlay::OnPlayerKilled(Pod *victim, Pod *killer)
{
    for (PlayerPod *p : Participants) {
        if (p && p == victim) {
            PlayerKilled(p, killer);
            return;
        }
    }
}

void GamePlay::SpawnParticipants()
{
    const auto firstFree = []() -> PlayerPod ** {
        for (PlayerPod *&slot : Participants) {
            if (!slot) {
                return &slot;
            }
        }
        return nullptr;
    };
    if (!ComputerOnly) {
        const char *name = nullptr;
        if (!CurrentProfile || !CurrentProfile->GetString("Player0/Name", name) || !name
            || !name[0]) {
            name = GameMessageTexts[GameText::NameSpaceman];
        }
        if (PlayerCraft *craft = ThePlayerPool.TakeHuman(name)) {
            craft->SetController(ProfileControllerType());
            craft->lives = GetLives() == 0 ? 1 : GetLives();
            Participants[0] = craft;
        }
    }
    if (!OfflineOrHost()) {
        return;
    }
    const int enemies = level ? int(level->enemyStarts.size()) : 0;
    const int systems = 0;
    int robots = GetOpponents();
    if (enemies + robots + systems + 1 > MaxParticipants) {
        robots = MaxParticipants - 1 - enemies - systems;
    }
    const int brain = modeId == MatchMode::Arcade || modeId == MatchMode::Rescue ? 2
        : modeId == MatchMode::Deathmatch                                        ? 3
        : modeId == MatchMode::King                                              ? 4
                                                                                 : 0;
    for (int i = 1; i <= robots; i++) {
        PlayerPod **slot = firstFree();
        if (!slot) {
            break;
        }
        char name[PlayerPod::NameLength];
        std::snprintf(name, sizeof name, "%s #%d", GameMessageTexts[GameText::NameRobot], i);
        RobotCraft *robot = ThePlayerPool.TakeRobot(name, brain);
        if (!robot) {
            break;
        }
        *slot = robot;
    }
}

void GamePlay::SpawnLevelRobots()
{
    if (!level || !OfflineOrHost()) {
        return;
    }
    for (const LevelPlaceAngle &start : level->enemyStarts) {
        PlayerPod **slot = nullptr;
        for (PlayerPod *&p : Participants) {
            if (!p) {
                slot = &p;
                break;
            }
        }
        if (!slot) {
            return;
        }
        RobotCraft *robot = ThePlayerPool.TakeRobot(GameMessageTexts[GameText::NameIndigo], 1);
        if (!robot) {
            return;
        }
        robot->indigo = 1;
        Quaternion heading;
        heading.RotateY(start.angle);
        robot->SetRadius(PlayerPod::FloorRadius);
        robot->Spawn(PlacementOf(start.a0, start.a1), heading, 1);
        *slot = robot;
    }
}

void GamePlay::PlaceAtStart(int index, Quaternion &placement, Quaternion &orientation) const
{
    placement = Quaternion::Identity;
    orientation = Quaternion::Identity;
    if (index < 0 || !level) {
        return;
    }
    if (level->ringStarts.empty()) {
        if (std::size_t(index) < level->starts.size()) {
            const LevelPlaceAngle &s = level->starts[std::size_t(index)];
            placement = PlacementOf(s.a0, s.a1);
            orientation.RotateY(s.angle);
        }
        return;
    }
    const LevelPlaceAngle &ring = level->ringStarts.front();
    const int n = LocalRobotCount() - CountParticipants([](const PlayerPod &p) {
        return p.IsLocal() && p.IsComputerControlled() && p.IsIndigo();
    });
    Quaternion q;
    q.RotateX(ring.angle);
    q.RotateY(float(index) * 2.0f * Pi / float(n + 1));
    placement = Multiply(q, PlacementOf(ring.a0, ring.a1));
}

void GamePlay::StartMatch()
{
    if (OfflineOrHost()) {
        int index = 0;
        for (PlayerPod *p : Participants) {
            if (!p || p->IsIndigo()) {
                continue;
            }
            if (p->IsLocal()) {
                Quaternion placement, orientation;
                PlaceAtStart(index, placement, orientation);
                p->SetRadius(PlayerPod::FloorRadius);
                p->Spawn(placement, orientation, GetLives() == 0 ? 1 : GetLives());
            }
            index++;
        }
    }
    thinkAccumulator_ = 0.0f;
    thinkCursor_ = 0;
}

void GamePlay::OnGoalReached(Pod *)
{
    if (OfflineOrHost()) {
        TheWorldPool.DetachGoalMarker();
        TheGoalMarker = nullptr;
    }
    ExitNextState = NextState::FrontEnd;
    nextState = NextState::ExitPicture;
}

void GamePlay::FormatScore(const PlayerPod *participant, char *out, int size)
{
    std::snprintf(
        out, std::size_t(size), "%d", participant ? TruncateToInt(participant->score) : 0);
}

void GamePlay::AwardPoints(float &score, int &lives, float points)
{
    const bool below = score < 10000.0f;
    score += points;
    if (below && score >= 10000.0f) {
        lives++;
    }
}

// ---------------------------------------------------------------------------------------------
// Cameras

void GamePlay::UpdateCamera(float dt)
{
    if (ViewedPlayer >= PlayerCount()) {
        ViewedPlayer = 0;
    }
    ViewedCraft = NthPlayer(ViewedPlayer);
    const auto held = [](int key) { return TheInput->keyState[key] != 0; };
    if (!FreeView && ViewedCraft) {
        PlayerPod &craft = *ViewedCraft;
        Vec3 target = craft.position;
        const Vec3 up = Vec3(target).Normalise();
        const float *m = craft.worldMatrix.m;
        Vec3 forward
            = craft.state == PlayerPod::StateLaunch || craft.state == PlayerPod::StateFlying
            ? Vec3 { m[8], m[9], m[10] }
            : target - FlightCamera.position;
        forward -= up * Dot(forward, up);
        forward.Normalise();
        ChaseCamera *chosen = &FlightCamera;
        if (craft.state == PlayerPod::StateLaunch) {
            chosen = &LaunchCamera;
            target.SetLength(FlyingRadius);
        } else if (craft.state == PlayerPod::StateDying || craft.state == PlayerPod::StateDown) {
            chosen = &DownCamera;
            target.SetLength(FlyingRadius);
        } else {
            const bool closer = held(KeyCode::PadPlus), farther = held(KeyCode::PadMinus);
            if (closer) {
                ChaseDistance = Clamp(ChaseDistance - 20.0f * dt, 20.0f, 150.0f);
            }
            if (farther) {
                ChaseDistance = Clamp(ChaseDistance + 20.0f * dt, 20.0f, 150.0f);
            }
            if (closer || farther) {
                ApplyChaseDistance();
            }
            FlightCamera.spinTarget = held(KeyCode::End) ? -Pi
                : held(KeyCode::PageDown)                ? Pi
                                                         : 0.0f;
        }
        chosen->Update(target, dt, forward, up);
        for (ChaseCamera *c : { &LaunchCamera, &FlightCamera, &DownCamera }) {
            if (c != chosen) {
                c->SetPosition(chosen->position);
            }
        }
    } else {
        const float r = FreeCamera.distance * dt * 0.0002f;
        if (held(KeyCode::Down)) {
            FreeCamera.SetPitch(FreeCamera.pitch - r);
        }
        if (held(KeyCode::Up)) {
            FreeCamera.SetPitch(FreeCamera.pitch + r);
        }
        if (held(KeyCode::Left)) {
            FreeCamera.SetYaw(FreeCamera.yaw - r);
        }
        if (held(KeyCode::Right)) {
            FreeCamera.SetYaw(FreeCamera.yaw + r);
        }
        float d = FreeCamera.distance;
        if (held(KeyCode::PadPlus)) {
            d -= 100.0f * dt;
        }
        if (held(KeyCode::PadMinus)) {
            d += 100.0f * dt;
        }
        FreeCamera.SetDistance(Clamp(d, 1150.0f, 1760.0f));
        FreeCamera.Update(Vec3::Zero);
    }
    ApplyCamera();
}

void GamePlay::ApplyCamera()
{
    const Matrix *view = &FreeCamera.view;
    if (!FreeView && ViewedCraft) {
        switch (ViewedCraft->state) {
        case PlayerPod::StateLaunch:
            view = &LaunchCamera.view;
            break;
        case PlayerPod::StateDying:
        case PlayerPod::StateDown:
            view = &DownCamera.view;
            break;
        default:
            view = &FlightCamera.view;
            break;
        }
    }
    TheDisplay->SetCamera(*view);
}

void GamePlay::PlaceCamera()
{
    FreeView = 0;
    Vec3 p { 0.0f, 0.0f, -2100.0f }, t { 0.0f, 0.0f, -1100.0f };
    Vec3 forward = Vec3::UnitZ, up = Vec3::UnitY;
    if (ViewedCraft) {
        const float *m = ViewedCraft->worldMatrix.m;
        const Vec3 x { m[0], m[1], m[2] }, y { m[4], m[5], m[6] }, z { m[8], m[9], m[10] };
        t = ViewedCraft->position;
        p = t + x * 400.0f - y * 400.0f + z * 1000.0f;
        forward = z;
        up = y;
    }
    FlightCamera.position = p;
    FlightCamera.height = 0.0f;
    FlightCamera.distance = 200.0f;
    FlightCamera.distanceLag = 1000.0f;
    FlightCamera.swingLag = 1000.0f;
    FlightCamera.spinTarget = 0.0f;
    FlightCamera.Update(t, FrameTime, forward, up);
    ApplyChaseDistance();
    FlightCamera.swingLag = ChaseSwingLag;
    FlightCamera.distanceLag = ChaseDistanceLag;
}

void GamePlay::OnChar(int code, bool)
{
    if (code == KeyCode::Home && !FreeView) {
        ChaseDistance = 50.0f;
        ApplyChaseDistance();
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

void GamePlay::Render()
{
    if (paused) {
        return;
    }
    Display &d = *TheDisplay;
    const int detail = Detail();
    d.SetStages(true, detail > 1);

    const Vec3 eye = CameraPosition();
    const float r = eye.Length();
    const Color fog = TheAssets->colors[ColorFog];
    const Color haloColor = TheAssets->colors[ColorHalo];
    Vec3 fogColor { fog.r, fog.g, fog.b };
    const bool horizon = r > 1010.0f && !FreeView && ViewedCraft;
    float h = 0.0f, fogStart, fogEnd;
    Halo *halo = TheAssets->halo.get();
    if (horizon) {
        h = std::sqrt(r * r - PlanetRadius * PlanetRadius);
        fogStart = h;
        fogEnd = h + 458.2575695f;
        const float s = std::sqrt(1.0f - PlanetRadius * PlanetRadius / (r * r));
        const Vec3 c = eye * (PlanetRadius * PlanetRadius / (r * r));
        if (halo) {
            halo->SetPosition(c);
            Quaternion turn;
            turn.FromTo(Vec3 { 0.0f, 0.0f, -1.0f }, Vec3(c).Normalise());
            halo->SetOrientation(turn);
            halo->SetScale(1.006f * s);
        }
        Matrix camera = d.GetCamera();
        Vec3 axis { camera.m[8], camera.m[9], camera.m[10] };
        const Vec3 up = Vec3(eye).Normalise();
        axis -= up * Dot(axis, up);
        axis.SetLength(PlanetRadius * s);
        const float z = (c + axis).z;
        const float bright = (r - z) * 0.9f / (2.0f * r) + 0.1f;
        fogColor *= bright;
        if (halo) {
            halo->SetColors(Color { fogColor.x, fogColor.y, fogColor.z, 1.0f }, haloColor);
        }
    } else {
        if (halo) {
            halo->SetScale(0.0f);
        }
        fogStart = fogEnd = (r + 1100.0f) / 2.0f;
    }
    (void)fogStart;
    DrawDistance = fogEnd;
    LodDistance = float(detail) * 250.0f;
    PodDrawDistance = DrawDistance;
    PodLodDistance = LodDistance;

    if (!d.BeginScene(true)) {
        SleepMs(200);
        return;
    }
    RenderSky(horizon, h, fogColor);

    // The objects.
    d.SetZTest(true);
    d.SetZWrite(true);
    d.SetAlphaBlend(true);
    d.SetSpecular(true);
    d.SetLighting(true);
    d.SetDither(false);
    if (horizon) {
        d.SetFog(true);
        d.SetFogRange((h + fogEnd) / 2.0f, fogEnd);
        d.SetFogColor(Vec3::Zero);
    } else {
        d.SetFog(false);
    }
    for (PlayerPod *p : Participants) {
        if (p) {
            p->Render();
        }
    }
    for (Asteroid *a : AsteroidTable) {
        if (a->health > 0.0f) {
            a->Render();
        }
    }
    for (Pod *pod : PodTable) {
        if (pod->health > 0.0f) {
            pod->Render();
        }
    }
    Chunk::RenderAll();
    DrawModeExtras();

    // The effects.
    d.SetZTest(true);
    d.SetZWrite(false);
    d.SetAlphaBlend(true);
    d.SetSpecular(false);
    d.SetLighting(false);
    d.SetFog(false);
    for (PlayerPod *p : Participants) {
        if (p) {
            p->DrawExtras();
        }
    }
    Shockwave::RenderAll();
    CannonShell::DrawAll();
    TurretShell::DrawAll();
    d.DrawEffects();
    DrawOverlay();

    // The objects leave their own matrices behind.
    d.ResetWorldMatrix();
    if (HudShown && nextState == NextState::Stay && TheAssets->hud) {
        static_cast<Hud *>(TheAssets->hud.get())->Draw(hudView_);
    }
    if (detail > 0 && TheAssets->lensFlare) {
        d.SetDepthRange(1.0f, 4096.0f);
        TheAssets->lensFlare->Render(d.GetCamera());
        d.SetDepthRange(1.0f, DrawDistance);
    }
    RenderDialogs(FrameTime);
    DrawFrameRate();
    d.EndScene();
}

void GamePlay::RenderSky(bool horizon, float h, const Vec3 &fogColor)
{
    Display &d = *TheDisplay;
    const int detail = Detail();
    const Vec3 eye = CameraPosition();
    d.SetFiltering(true, true);
    d.SetDepthRange(1.0f, 4096.0f);
    d.SetFog(false);
    d.SetLighting(false);
    d.SetSpecular(false);
    d.SetZTest(false);
    d.SetZWrite(false);
    d.SetAlphaBlend(false);
    d.SetDither(false);
    d.SetCullMode(2);
    d.SetTextScale(1.0f);
    if (TheAssets->starfield) {
        d.World.PushTranslate(eye);
        d.DrawModel(*TheAssets->starfield);
        d.World.Pop();
    }
    if (TheAssets->sun) {
        TheAssets->sun->Render();
    }

    // The moon, turning round the planet with the sky phase.
    if (TheAssets->moon) {
        d.SetLighting(true);
        d.SetAlphaBlend(true);
        d.SetZTest(false);
        d.World.PushRotateY(SkyPhase);
        d.World.PushMoveZ(3000.0f);
        d.World.PushRotateY(-2.3561945f);
        d.DrawModel(*TheAssets->moon);
        d.World.Pop(3);
    }

    const auto fogOn = [&] {
        if (horizon) {
            d.SetFog(true);
            d.SetFogRange(0.6f * h, h);
            d.SetFogColor(fogColor);
        } else {
            d.SetFog(false);
        }
    };
    d.SetDepthRange(1.0f, DrawDistance);
    fogOn();
    d.SetLighting(true);
    d.SetSpecular(true);
    d.SetZTest(true);
    d.SetZWrite(true);
    d.SetAlphaBlend(false);
    DrawLayer(detail < 1 ? 2 : 3);
    if (TheAssets->halo) {
        TheAssets->halo->Render();
    }

    fogOn();
    d.SetLighting(true);
    d.SetSpecular(false);
    d.SetZTest(false);
    d.SetZWrite(false);
    d.SetDither(false);
    d.SetAlphaBlend(true);
    DrawLayer(0);

    d.SetDither(d.Depth == 16);
    OctantModel *clouds = SkyLayer(4);
    if (clouds && clouds->mesh) {
        if (detail > 0) {
            // The shadow on the ground: the clouds unlit and half seen.
            d.SetLightDiffuse(0, ColorBlack);
            d.SetAmbient(ColorBlack);
            const auto setAlpha = [&](float a) {
                for (Material *m : clouds->mesh->materials) {
                    if (m) {
                        m->diffuse.a = a;
                        d.UpdateMaterial(*m);
                    }
                }
            };
            setAlpha(0.5f);
            clouds->Render();
            setAlpha(1.0f);
            d.SetAmbient(TheAssets->ambientColor);
            d.SetLightDiffuse(0, TheAssets->sunColor);
            d.SetFog(horizon);
            d.World.PushScale(1.002f);
            clouds->Render();
            d.World.Pop();
        } else {
            clouds->Render();
        }
    }
}

void GamePlay::BuildDialogs()
{
    if (pause_) {
        return;
    }
    WidgetFactory *previous = CurrentWidgetFactory;
    if (!previous) {
        plainFactory_.MakeCurrent();
    }
    pause_ = std::make_unique<DialogPanel>(PauseDialogId);
    settings_ = std::make_unique<DialogPanel>(SettingsDialogId);
    chat_ = std::make_unique<DialogPanel>("Chat");
    for (DialogPanel *p : { pause_.get(), settings_.get(), chat_.get() }) {
        p->visible = 0;
    }
    if (!previous) {
        CurrentWidgetFactory = nullptr;
    }
}

bool GamePlay::PauseVisible() const
{
    return pause_ && pause_->visible;
}

bool GamePlay::SettingsVisible() const
{
    return settings_ && settings_->visible;
}

bool GamePlay::ChatVisible() const
{
    return chat_ && chat_->visible;
}

void GamePlay::OpenPauseDialog()
{
    BuildDialogs();
    chat_->visible = 0;
    pause_->visible = 1;
    // It slides in from its own height below its place.
    pauseSlide_ = pause_->height;
    if (Widget *resume = pause_->FindChild(PauseContinue)) {
        Widget::SetFocus(resume);
    }
    TheInput->SetKeyListener(pause_.get());
    TheSoundSystem->SetListener(Vec3::Zero, Vec3::UnitY, Vec3::UnitZ, Vec3::Zero);
    ShowViewedMessage(GameText::GamePaused, 1);
}

namespace {
// The settings sliders: effects and music volume in twentieths, brightness
// as 0.5 + 0.1 x the position.
struct SliderSetting {
    int id;
    int maximum;
    const char *key;
};
const SliderSetting SettingSliders[3] = {
    { SettingsEffects, 20, "SoundFXVolume" },
    { SettingsMusic, 20, "MusicVolume" },
    { SettingsBrightness, 10, "Brightness" },
};

Slider *SliderOf(DialogPanel &panel, int id)
{
    return dynamic_cast<Slider *>(panel.FindChild(id));
}
} // namespace

void GamePlay::LoadSettingsSliders()
{
    const float values[3] = { TheSoundSystem->GetEffectsVolume() * 20.0f,
        TheSoundSystem->GetMusicVolume() * 20.0f, (TheDisplay->Brightness - 0.5f) * 10.0f };
    for (int i = 0; i < 3; i++) {
        sliderValues_[i] = std::clamp(int(std::lround(values[i])), 0, SettingSliders[i].maximum);
        if (Slider *s = SliderOf(*settings_, SettingSliders[i].id)) {
            s->SetRange(0, SettingSliders[i].maximum);
            s->SetValue(sliderValues_[i]);
        }
    }
}

void GamePlay::ApplySettingsSliders()
{
    for (int i = 0; i < 3; i++) {
        Slider *s = SliderOf(*settings_, SettingSliders[i].id);
        if (!s || s->value == sliderValues_[i]) {
            continue;
        }
        sliderValues_[i] = s->value;
        float value = float(s->value) / float(SettingSliders[i].maximum);
        switch (SettingSliders[i].id) {
        case SettingsEffects:
            TheSoundSystem->SetEffectsVolume(value);
            break;
        case SettingsMusic:
            TheSoundSystem->SetMusicVolume(value);
            break;
        default:
            value = 0.5f + 0.1f * float(s->value);
            TheDisplay->SetBrightness(value);
            break;
        }
        if (TheConfig) {
            TheConfig->SetFloat(SettingSliders[i].key, value);
        }
    }
}

void GamePlay::OpenSettingsDialog()
{
    BuildDialogs();
    LoadSettingsSliders();
    chat_->visible = 0;
    settings_->visible = 1;
    settingsSlide_ = settings_->height;
    TheInput->SetKeyListener(settings_.get());
    TheSoundSystem->SetListener(Vec3::Zero, Vec3::UnitY, Vec3::UnitZ, Vec3::Zero);
}

void GamePlay::OpenChatWindow()
{
    BuildDialogs();
    chat_->visible = 1;
    TheInput->SetKeyListener(chat_.get());
}

namespace {
void CloseDialog(DialogPanel *panel, KeyListener *match)
{
    if (!panel || !panel->visible) {
        return;
    }
    panel->visible = 0;
    TheInput->SetKeyListener(match);
    TheInput->Reset();
}
} // namespace

void GamePlay::ClosePauseDialog()
{
    CloseDialog(pause_.get(), this);
}

void GamePlay::CloseSettingsDialog()
{
    CloseDialog(settings_.get(), this);
}

void GamePlay::CloseChatWindow()
{
    CloseDialog(chat_.get(), this);
}

void GamePlay::RenderDialog(DialogPanel &panel, float &slide)
{
    Display &d = *TheDisplay;
    const float unit = float(d.Height) / 600.0f;
    d.Set2D(true);
    d.SetZTest(false);
    d.World.PushScale(unit);
    d.World.PushMoveY(-300.0f);
    d.World.PushScale(2.3f);
    d.World.PushTranslate(Vec3 { -panel.width / 2.0f, panel.height - slide, 0.0f });
    slide = std::max(0.0f, slide - 200.0f * FrameTime);
    panel.HandleInput(ProfileControllerType());
    panel.DrawTree();
    panel.DrawOverlayTree();
    d.World.Pop(4);
    d.Set2D(false);
}

void GamePlay::RenderDialogs(float)
{
    if (PauseVisible()) {
        RenderDialog(*pause_, pauseSlide_);
        const int result = pause_->result;
        pause_->result = 0;
        switch (result) {
        case PauseContinue:
            ClosePauseDialog();
            break;
        case PauseQuitProgram:
            QuitApp();
            break;
        case PauseSettings:
            ClosePauseDialog();
            OpenSettingsDialog();
            break;
        case PauseEndMatch:
            ExitNextState = NextState::FrontEnd;
            nextState = NextState::ExitPicture;
            ClosePauseDialog();
            break;
        default:
            break;
        }
    }
    if (SettingsVisible()) {
        RenderDialog(*settings_, settingsSlide_);
        ApplySettingsSliders();
        const int result = settings_->result;
        settings_->result = 0;
        if (result == SettingsDone) {
            CloseSettingsDialog();
        }
    }
    if (ChatVisible()) {
        float none = 0.0f;
        RenderDialog(*chat_, none);
        if (chat_->result == ChatSend) {
            chat_->result = 0;
            CloseChatWindow();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Pods

Pod *GamePlay::AddPod(int kind)
{
    if (PodTable.count >= MaxPods) {
        Log::Printf("Max number of pods reached\n");
        return nullptr;
    }
    Pod *pod = TheWorldPool.AllocPod(kind);
    if (!pod) {
        return nullptr; // an exhausted or unknown kind enters nothing
    }
    pod->SetRadius(FlyingRadius);
    PodTable.items[PodTable.count++] = pod;
    return pod;
}

bool GamePlay::SpotIsClear(const Quaternion &placement) const
{
    const Vec3 p = PointOf(placement, FlyingRadius);
    for (GameCastle *castle : CastleSlots) {
        (void)castle;
    }
    for (Pod *pod : PodTable) {
        if (pod->health > 0.0f && !pod->IsDocked() && pod->position.Distance(p) < 35.0f) {
            return false;
        }
    }
    return true;
}

void GamePlay::SpawnLevelPods()
{
    if (level && OfflineOrHost()) {
        const auto place = [](Pod *pod, const Quaternion &q) {
            pod->SetPlace(q, FlyingRadius);
            pod->RefreshTransform();
        };
        for (const LevelPod &entry : level->pods) {
            if (Pod *pod = AddPod(int(entry.kind))) {
                place(pod, PlacementOf(entry.a0, entry.a1));
            }
        }
        for (const LevelPodGroup &group : level->podGroups) {
            const Quaternion g = PlacementOf(group.a0, group.a1);
            for (int i = 0; i < group.count; i++) {
                Pod *pod = AddPod(int(group.kind));
                if (!pod) {
                    break;
                }
                // Out of the spot test until it is placed.
                const float full = pod->health;
                pod->health = 0.0f;
                bool placed = false;
                for (int attempt = 0; attempt < 10 && !placed; attempt++) {
                    const Vec3 u = Random::UnitVector();
                    const Quaternion q
                        = Multiply(Quaternion::FromAxisAngle(group.spread * Random::Float(), u), g);
                    if (SpotIsClear(q)) {
                        place(pod, q);
                        placed = true;
                    }
                }
                pod->health = full;
                if (!placed) {
                    PodTable.items[--PodTable.count] = nullptr;
                    TheWorldPool.Release(pod);
                }
            }
        }
        for (const LevelPlace &s : level->satellites) {
            if (Pod *pod = AddPod(SatelliteKind)) {
                place(pod, PlacementOf(s.a0, s.a1));
            }
        }
    }
    for (std::uint16_t &q : PodQuota) {
        q = 0;
    }
    for (Pod *pod : PodTable) {
        const int k = pod->kind;
        if (k != MainPodKind && k != CastleKind && k != SatelliteKind && k != SaucerKind && k >= 0
            && k < PodKindCount) {
            PodQuota[k]++;
        }
    }
    respawnCountdown_ = RespawnInterval;
}

Pod *GamePlay::FindPodById(std::uint16_t id) const
{
    for (Pod *pod : PodTable) {
        if (pod->objectId == id) {
            return pod;
        }
    }
    return nullptr;
}

Pod *GamePlay::FindIdlePod(int kind) const
{
    for (Pod *pod : PodTable) {
        if (pod->kind == kind && pod->health <= 0.0f && !pod->HasLiveOrdnance()) {
            pod->Reset();
            return pod;
        }
    }
    return nullptr;
}

void GamePlay::ClearPods()
{
    for (Pod *&pod : PodTable) {
        TheWorldPool.Release(pod);
        pod = nullptr;
    }
    PodTable.count = 0;
}

bool GamePlay::RespawnPod(Quaternion &placement, int &kind)
{
    if (!level || level->spawnRegions.empty()) {
        return false;
    }
    int chosen = -1;
    float best = 0.999f;
    for (int k = 0; k < PrisonerKind; k++) {
        if (PodQuota[k] == 0) {
            continue;
        }
        const float ratio = float(LivePods[k]) / float(PodQuota[k]);
        if (ratio < best) {
            best = ratio;
            chosen = k;
        }
    }
    if (chosen < 0) {
        return false;
    }
    kind = chosen;
    const auto &regions = level->spawnRegions;
    for (int attempt = 0; attempt < 3; attempt++) {
        const int index = TruncateToInt(Random::AbsFloat() * float(regions.size()) * 0.999f);
        const LevelPlaceAngle &region = regions[std::size_t(index)];
        const float u = Random::AbsFloat();
        const float t = Pi * Random::Float();
        Quaternion q;
        q.RotateX(std::sqrt(u) * region.angle);
        q.RotateY(t);
        q = Multiply(q, PlacementOf(region.a0, region.a1));
        if (SpotIsClear(q)) {
            placement = q;
            return true;
        }
    }
    return false;
}

void GamePlay::PodPass(float dt)
{
    for (int k = 0; k < PodKindCount; k++) {
        LivePods[k] = FreePods[k] = 0;
    }
    const float pull = 1.0f - std::exp(-0.2f * dt);
    for (Pod *pod : PodTable) {
        if (pod->health <= 0.0f || pod->kind < 0 || pod->kind >= PodKindCount) {
            continue;
        }
        LivePods[pod->kind]++;
        if (!pod->IsDocked() && pod->kind != PrisonerKind) {
            FreePods[pod->kind]++;
            if (std::fabs(pod->radius - FlyingRadius) > 0.1f) {
                pod->SetRadius(pod->radius + (FlyingRadius - pod->radius) * pull);
            }
        }
    }
    respawnCountdown_ -= dt;
    if (respawnCountdown_ > 0.0f) {
        return;
    }
    respawnCountdown_ = RespawnInterval;
    if (!OfflineOrHost()) {
        return;
    }
    Quaternion placement;
    int kind = 0;
    if (RespawnPod(placement, kind)) {
        if (Pod *pod = FindIdlePod(kind)) {
            pod->SetPlace(placement, 1040.0f);
            pod->RefreshTransform();
            if (!pod->World()) {
                ThePhysicsWorld->AddCollider(pod, true);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Asteroids

Asteroid *GamePlay::AddAsteroid(int size)
{
    if (AsteroidTable.count >= MaxAsteroids) {
        Log::Printf("Max number of asteroids reached\n");
        return nullptr;
    }
    Asteroid *a = TheWorldPool.AllocAsteroid(size);
    if (!a || !a->Setup(size)) {
        return nullptr;
    }
    AsteroidTable.items[AsteroidTable.count++] = a;
    return a;
}

Asteroid *GamePlay::FindAsteroidById(std::uint16_t id) const
{
    for (Asteroid *a : AsteroidTable) {
        if (a->asteroidId == id) {
            return a;
        }
    }
    return nullptr;
}

void GamePlay::ClearAsteroids()
{
    for (Asteroid *&a : AsteroidTable) {
        TheWorldPool.Release(a);
        a = nullptr;
    }
    AsteroidTable.count = 0;
}

void GamePlay::SpawnAsteroidField()
{
    if (!level || !OfflineOrHost()) {
        return;
    }
    for (const LevelAsteroidGroup &group : level->asteroidGroups) {
        const Quaternion g = PlacementOf(group.a0, group.a1);
        for (int i = 0; i < group.count; i++) {
            const int size = 1 + (Random::Int() & 1);
            Asteroid *a = AddAsteroid(size);
            if (!a) {
                continue;
            }
            const float b = 0.9f * Random::AbsFloat() + 0.1f;
            const Vec3 u = Random::UnitVector();
            const Quaternion orbit = Multiply(g, Quaternion::FromAxisAngle(b * group.radius, u));
            a->Launch(orbit, u * ((b + 1.0f) / 2.0f * 0.054545455f));
        }
    }
}

void GamePlay::SplitAsteroid(Asteroid *asteroid)
{
    Asteroid *children[2] = {};
    ::SplitAsteroid(*asteroid, TheWorldPool.asteroids, children);
    for (Asteroid *child : children) {
        if (!child) {
            continue;
        }
        bool listed = false;
        for (Asteroid *a : AsteroidTable) {
            listed = listed || a == child;
        }
        if (!listed) {
            if (AsteroidTable.count < MaxAsteroids) {
                AsteroidTable.items[AsteroidTable.count++] = child;
            } else {
                Log::Printf("Max number of asteroids reached\n");
                TheWorldPool.Release(child);
            }
        }
    }
}

void GamePlay::AsteroidDestroyed(Asteroid *asteroid, Pod *)
{
    if (OfflineOrHost()) {
        SplitAsteroid(asteroid);
    }
}

// ---------------------------------------------------------------------------------------------
// Contacts

void GamePlay::PlayImpact(int row, const Vec3 &point, const Vec3 &velocity)
{
    if (ImpactEffect *e = TheWorldPool.FindFreeImpact(WorldPool::ImpactRow(row))) {
        e->Trigger(point, velocity);
    }
}

void GamePlay::OnRayInSphere(RaySegment *ray, GrowingSphere *sphere, const Vec3 &point, float)
{
    if (sphere->CollisionType() != CollisionType::CastleShield || !NearCamera(point, 800.0f)) {
        return;
    }
    Pod *owner = ray->Owner();
    if (owner && owner->kind != CastleKind) {
        PlayImpact(WorldPool::PoolImpactShield, point, Vec3::Zero);
    }
}

void GamePlay::OnColliderInSphere(
    Collider *collider, GrowingSphere *sphere, const Vec3 &point, float)
{
    if (!NearCamera(point, 200.0f)) {
        return;
    }
    switch (sphere->CollisionType()) {
    case CollisionType::Mine:
        if (cooldowns.Take(ImpactCooldowns::Blast)) {
            PlayImpact(WorldPool::PoolImpactExplosion, point, collider->GetVelocity());
        }
        break;
    case CollisionType::Bomb:
        if (cooldowns.Take(ImpactCooldowns::Blast)) {
            PlayImpact(WorldPool::PoolImpactNuke, point, collider->GetVelocity());
        }
        break;
    case CollisionType::CastleShield:
        PlayImpact(WorldPool::PoolImpactShield, point, Vec3::Zero);
        break;
    default:
        break;
    }
}

void GamePlay::OnRayHit(Collider *collider, RaySegment *ray, const Vec3 &point, float)
{
    if (!NearCamera(point, 250.0f)) {
        return;
    }
    int timer = -1, row = -1;
    switch (ray->CollisionType()) {
    case CollisionType::Torch:
        timer = ImpactCooldowns::Torch, row = WorldPool::PoolImpactTorch;
        break;
    case CollisionType::CannonShell:
        timer = ImpactCooldowns::Cannon, row = WorldPool::PoolImpactCannon;
        break;
    case CollisionType::TurretShell:
        timer = ImpactCooldowns::Turret, row = WorldPool::PoolImpactTurret;
        break;
    default:
        return;
    }
    if (cooldowns.Take(timer)) {
        PlayImpact(row, point, collider->GetVelocity());
    }
}

void GamePlay::OnContact(Collider *first, Collider *second, const Vec3 &point, float magnitude)
{
    if (!NearCamera(point, 300.0f)) {
        return;
    }
    const CollisionType a = first->CollisionType(), b = second->CollisionType();
    const auto either = [&](CollisionType t) { return a == t || b == t; };
    if (either(CollisionType::Chunk) || either(CollisionType::Missile)) {
        return;
    }
    if (either(CollisionType::Bomblet)) {
        PlayImpact(WorldPool::PoolImpactCluster, point, first->GetVelocity());
    } else if (either(CollisionType::SolarPanel)) {
        if (magnitude > 2.0f && cooldowns.Take(ImpactCooldowns::Solar)) {
            Collider *solar = a == CollisionType::SolarPanel ? first : second;
            PlayImpact(WorldPool::PoolImpactSolar, point, solar->GetVelocity());
        }
    } else if (either(CollisionType::Pod)) {
        if (magnitude > 2.0f && cooldowns.Take(ImpactCooldowns::PodHit)) {
            PlayImpact(magnitude > 20.0f ? WorldPool::PoolImpactPod : WorldPool::PoolImpactPodSmall,
                point, first->GetVelocity());
        }
    }
}
