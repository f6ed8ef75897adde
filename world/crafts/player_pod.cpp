// The craft base: the state machine through launch, flight, death and the
// relaunch, thrust and turn easing with fuel, health and damage feedback,
// cockpit messages, engine sounds, the death with its chunk bursts, and
// drawing.
#include "world/crafts/player_pod.h"

#include "core/strings.h"
#include "display/display.h"
#include "display/mesh.h"
#include "sound/sound_system.h"
#include "world/assets/asset_registry.h"
#include "world/assets/chunk_set.h"
#include "world/crafts/landing_gear.h"
#include "world/effects/chunk.h"
#include "world/effects/effect_pool.h"
#include "world/effects/impact_effects.h"
#include "world/match_link.h"
#include "world/physics/physics_world.h"
#include "world/pods/utility_pods.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Indexed by CockpitMessage, so the order must match that enum. The keys also serve as the text
// when no string is found.
const char *const CockpitKeys[CockpitMessageCount] = { "Startup0", "Startup1", "Startup2",
    "Startup3", "Startup4", "EjectBegin", "EjectEnd", "PodConn", "PodDisconn", "PrisonerPickup",
    "WpnSelCutter", "WpnSelCannon", "WpnSelCluster", "WpnSelMissile", "WpnSelMine", "WpnSelBomb",
    "DamageMain0", "DamageMain1", "DamageShip0", "DamageShip1" };

// The chunks of the four bursts a wreck throws.
constexpr int BurstChunks[PlayerPod::BurstCount][3]
    = { { 2, 3, 4 }, { 5, 6, 7 }, { 0, 1, 9 }, { 8, 10, 11 } };

constexpr float Pi = 3.14159265f;
constexpr float Tau = 6.2831853f;

void Shake(float amplitude, float duration)
{
    if (TheDisplay) {
        TheDisplay->StartShake(amplitude, duration);
    }
}

} // namespace

std::string CockpitMessages[CockpitMessageCount];

void LoadCockpitMessages()
{
    for (int i = 0; i < CockpitMessageCount; i++) {
        const char *text
            = TheAssets && TheAssets->strings ? TheAssets->strings->Get(CockpitKeys[i]) : nullptr;
        CockpitMessages[i] = text ? text : CockpitKeys[i];
    }
}

// An empty entry, as before LoadCockpitMessages has run, gives the key. Otherwise the pointer
// leads into the stored string and holds only until that string is changed.
const char *CockpitText(CockpitMessage which)
{
    const std::string &text = CockpitMessages[which];
    return text.empty() ? CockpitKeys[which] : text.c_str();
}

// The landing gear only stores the pointer here, so passing a craft still under construction does
// no harm.
PlayerPod::PlayerPod()
    : landingGear(std::make_unique<LandingGear>(this))
{
    blink.SetPeriods(0.25f, 0.15f);
    ResetWeapons();
}

PlayerPod::~PlayerPod()
{
    // Leaving the world here gives the engine sounds back to the pool.
    if (PhysicsWorld *w = World()) {
        w->RemoveCollider(this);
    }
}

// ---- set-up and pool states ----

bool PlayerPod::Setup()
{
    messages.Resize(MessageList::CraftLines, MessageList::CraftWidth, true);
    return MainPod::Setup();
}

void PlayerPod::Reset()
{
    MainPod::Reset();
    // Set directly rather than through SetState, which would take a life and does nothing without
    // a match.
    state = StateDown;
    dyingTimer = burstTimer = 0.0f;
    burstsDone = 0;
    DetachLights();
    lives = 1;
    score = 0.0f;
    indigo = 0;
    ResetWeapons();
    std::fill(std::begin(firstPodSeen), std::end(firstPodSeen), std::uint8_t(0));
    ResetInputs();
    std::fill(std::begin(hitFlash), std::end(hitFlash), 0.0f);
    dockCandidate = nullptr;
    dockSiteIndex = -1;
    selectedPodIndex = -1;
    podSelectMode = 0;
    blink.Reset(true);
    landingGear->Reset();
    messages.Clear();
    startupTimer = 0.0f;
    startupIndex = 0;
    damageTimer = 0.0f;
    ReleaseDeathEffect();
}

void PlayerPod::ResetInactive()
{
    MainPod::ResetInactive();
    ReleaseDeathEffect();
}

void PlayerPod::ResetWeapons()
{
    selectedWeapon = WeaponTorch;
    std::fill(std::begin(roundRobin), std::end(roundRobin), std::uint16_t(0));
    std::fill(std::begin(fireTimer), std::end(fireTimer), 0.0f);
    std::fill(std::begin(fireInterval), std::end(fireInterval), FLT_MAX);
    fireInterval[WeaponTorch] = -1.0f;
}

// SetState calls this on each change, so no thrust or turn carries over into the next state. The
// zeroed outputs also let the engine sounds fade.
void PlayerPod::ResetInputs()
{
    thrustInput = turnInput = 0.0f;
    easedThrust = easedTurn = 0.0f;
    mainThrust = engineThrust = turnOutput = 0.0f;
}

void PlayerPod::ReleaseDeathEffect()
{
    // The effect plays out by itself; the craft only stops following it.
    deathEffect = nullptr;
}

void PlayerPod::SetName(const char *text)
{
    // The zeroed buffer supplies the terminator when strncpy stops at NameLength - 1 characters. A
    // null text leaves the name empty.
    std::memset(name, 0, sizeof name);
    if (text) {
        std::strncpy(name, text, NameLength - 1);
    }
}

void PlayerPod::Spawn(const Quaternion &position, const Quaternion &orientation, int count)
{
    // Stored before the change of state below, since the launch reads them when the match uses
    // spawn points, now and at later relaunches.
    startPosition = position;
    startOrientation = orientation;
    SetOrientation(orientation);
    SetPlace(position, radius);
    RefreshTransform();
    lives = count;
    SetState(StateLaunch);
}

// ---- the state machine ----

void PlayerPod::SetState(int newState)
{
    // Entering the present state again does nothing, so a repeated call neither restarts a launch
    // nor takes a second life.
    if (!CurrentMatch || newState == state) {
        return;
    }
    state = newState;
    ResetInputs();
    switch (newState) {
    case StateLaunch: {
        startupTimer = 0.0f;
        startupIndex = 0;
        weakestHealth = health = 1.0f;
        // The craft's present place and heading are the starting values; the match may change them
        // through the references it is given.
        Quaternion at = place, turn = orientation;
        if (CurrentMatch->UsesSpawnPoints()) {
            at = startPosition;
            turn = startOrientation;
        } else {
            CurrentMatch->AdjustRespawn(this, at, turn);
        }
        SetOrientation(turn);
        if (IsIndigo()) {
            // These craft start at flight height, so the next update moves them straight on to
            // flying, without a launch stage.
            SetPlace(at, FlightRadius);
            if (lightCount >= 2 && TheAssets) {
                lights[0].Bind(TheAssets->navGlows[2]);
                lights[1].Bind(TheAssets->navGlows[2]);
            }
        } else {
            SetPlace(at, FloorRadius);
            // Must follow SetPlace, because the gear copies the craft's place and radius.
            landingGear->Attach();
            if (lightCount >= 2 && TheAssets) {
                lights[0].Bind(TheAssets->navGlows[0]);
                lights[1].Bind(TheAssets->navGlows[1]);
            }
        }
        RefreshTransform();
        flightAssist = 1;
        brake = 0;
        ClearMotion(false);
        DetachLights();
        ReleaseDeathEffect();
        std::fill(std::begin(hitFlash), std::end(hitFlash), 0.0f);
        disabled = 1;
        fireFlag = 0;
        break;
    }
    case StateFlying:
        weakestHealth = health = 1.0f;
        SetRadius(FlightRadius);
        RefreshTransform();
        flightAssist = 1;
        brake = 0;
        ClearMotion(false);
        AttachLights();
        ReleaseDeathEffect();
        disabled = 1;
        // The craft stays disabled until Update has counted this down to zero.
        launchGrace = LaunchGrace;
        fireFlag = 0;
        break;
    case StateDying:
        dockCandidate = nullptr;
        flightAssist = 0;
        brake = 1;
        spin = Vec3 { 0.0f, 5.0f, 0.0f };
        disabled = 1;
        dyingTimer = burstTimer = 0.0f;
        burstsDone = 0;
        DetachLights();
        break;
    case StateDown:
        if (IsIndigo()) {
            // With no lives left the relaunch in Update does not happen. For other craft a limited
            // count of 3 gives three flights: each death takes one, and a craft left with 0 stays
            // down. When the match reports 0 lives nothing is deducted.
            lives = 0;
        } else if (lives > 0 && CurrentMatch->GetLives() != 0) {
            lives--;
        }
        dockCandidate = nullptr;
        flightAssist = 0;
        brake = 1;
        disabled = 1;
        DetachLights();
        ClearMotion(false);
        ReleaseDeathEffect();
        // Set after ClearMotion so that the turn holds whatever that call resets.
        spin = Vec3 { 0.0f, 5.0f, 0.0f };
        break;
    default:
        break;
    }
}

void PlayerPod::Update(bool)
{
    const float dt = FrameTime;
    messages.Update();
    blink.Advance(dt);
    landingGear->Update();
    switch (state) {
    case StateLaunch:
        UpdateStartupMessages();
        // Tested before the climb, so flight begins in the update after the one that reached the
        // flight height, which the clamp below makes exact.
        if (radius >= FlightRadius) {
            SetState(StateFlying);
        } else {
            SetRadius(std::min(radius + LaunchRate * dt, FlightRadius));
            RefreshTransform();
        }
        break;
    case StateFlying:
        FireTurrets();
        // Runs before the damage messages, which read the weakest health it works out.
        UpdateHealthStats();
        UpdateDamageMessages();
        DistributeEnergy();
        if (launchGrace > 0.0f) {
            launchGrace -= dt;
            if (launchGrace <= 0.0f) {
                disabled = 0;
            }
        }
        break;
    case StateDying:
        UpdateDying();
        break;
    case StateDown:
        // The wreck sinks to the floor before it can relaunch; a craft without lives stays there.
        if (radius > FloorRadius) {
            SetRadius(std::max(radius - SinkRate * dt, FloorRadius));
            RefreshTransform();
        }
        if (radius <= FloorRadius && lives > 0) {
            SetState(StateLaunch);
        }
        break;
    default:
        break;
    }
}

void PlayerPod::UpdateDying()
{
    const float dt = FrameTime;
    dyingTimer += dt;
    if (dyingTimer <= DyingTime) {
        SetRadius(radius - WreckSinkRate * dt);
        RefreshTransform();
        Vec3 u = position;
        if (Dot(u, u) > 1e-12f) {
            u.Normalise();
            // With u pointing away from the world's centre, the double cross product is the
            // sideways part of the velocity reversed, so the wreck is slowed along the surface but
            // not in its sinking. For u = (0, 1, 0) and a velocity of (4, 2, 0) it gives (-4, 0,
            // 0), a force of (-3, 0, 0).
            AddForceAt(Cross(Cross(worldVelocity, u), u) * 0.75f, position);
        }
    } else {
        SetState(StateDown);
        return;
    }
    burstTimer -= dt;
    // The timer starts at 0, so the first burst comes with the first dying frame that takes any
    // time, and the rest follow at BurstInterval.
    if (burstTimer < 0.0f && burstsDone < BurstCount) {
        ThrowChunkBurst();
        burstTimer = BurstInterval;
    }
    UpdateDeathEffect();
}

void PlayerPod::ThrowChunkBurst()
{
    // A model with fewer chunk parts than a burst names throws only those it
    // has.
    ChunkSet *set = GetChunkSet();
    const Vec3 v = worldVelocity * 0.75f;
    for (int c : BurstChunks[burstsDone]) {
        if (set && c < set->count) {
            if (Chunk *chunk = TheEffectPool->AllocChunk(set, c)) {
                chunk->Launch(worldMatrix, v);
            }
        }
    }
    // Counted even when no chunk could be thrown, since Render hides the hull once all bursts are
    // done.
    burstsDone++;
}

void PlayerPod::UpdateDeathEffect()
{
    if (!deathEffect) {
        return;
    }
    // A finished effect is let go before it is moved again, so the craft does not steer one it no
    // longer uses.
    if (!deathEffect->Running()) {
        deathEffect = nullptr;
        return;
    }
    deathEffect->SetMotion(position, worldVelocity * 0.75f);
}

void PlayerPod::Kill(Pod *killer)
{
    if (!CurrentMatch || state == StateDying || state == StateDown) {
        return;
    }
    if (IsViewed()) {
        Shake(0.03f, 3.0f);
    }
    deathEffect
        = IsIndigo() ? TheEffectPool->AllocRobotExplosion() : TheEffectPool->AllocMainExplosion();
    // The effect may be null and the craft then dies without it. It can be set before the change
    // of state because entering StateDying, unlike the other states, does not release it.
    if (deathEffect) {
        deathEffect->Trigger(position, worldVelocity * 0.75f);
    }
    // The base version is named outright: PlayerCraft overrides Explode to come back here through
    // KilledBy, and a virtual call would loop before the state has changed.
    MainPod::Explode(killer);
    SetState(StateDying);
}

// ---- motion ----

void PlayerPod::UpdateBody()
{
    MainPod::UpdateBody();
    if (state == StateLaunch) {
        const float f = (radius - FloorRadius) / (FlightRadius - FloorRadius);
        // The nose stays fully up for the first 80 percent of the climb, then levels out: at 0.9
        // the factor is 0.1 * 5 = 0.5, and at flight height it is 0. Both branches meet at 0.8, so
        // there is no jump.
        worldMatrix.RotateXFast(f < 0.8f ? NoseUpAngle : (1.0f - f) * 5.0f * NoseUpAngle);
    }
    // Comes after the tilt, so that whatever reads the craft's matrix sees the tilted one.
    UpdateDockedPods();
    UpdateExhaust(easedThrust > 0.0f, easedTurn, engineThrust);
    UpdateEngineSounds();
}

void PlayerPod::ApplyImpulse(const Vec3 &f, const Vec3 &point)
{
    AddForceAt(f, point);
    // Drops the pitch and roll torque, including any gathered earlier, so an off-centre push can
    // only turn the craft about its Y axis.
    torque.x = 0.0f;
    torque.z = 0.0f;
}

float PlayerPod::FuelLeft() const
{
    float fuel = 0.0f;
    for (int i = 0; i < lists[FuelList].count; i++) {
        if (const Pod *p = ListPod(FuelList, i)) {
            fuel += p->Fuel();
        }
    }
    return fuel;
}

void PlayerPod::ApplyThrust()
{
    if (state != StateFlying) {
        return;
    }
    const float dt = FrameTime;
    const float fuel = FuelLeft();
    // The engines cut out slightly before the fuel is gone; the main thrust does not depend on
    // fuel.
    engineThrust = fuel > 0.03f ? summedThrust : 0.0f;
    mainThrust = Thrust();

    // The share of the remaining gap closed this frame: 0.05 at least, and about 0.12 at 0.02 s.
    // Letting go of a control skips the easing and gives zero at once.
    const float k = 1.0f - 0.95f * std::exp(-4.0f * dt);
    easedThrust = thrustInput == 0.0f ? 0.0f : easedThrust + (thrustInput - easedThrust) * k;
    easedTurn = turnInput == 0.0f ? 0.0f : easedTurn + (turnInput - easedTurn) * k;
    turnOutput = easedTurn;

    const Vec3 x = Axis(0);
    const Vec3 z = Axis(2);
    float fade = 1.0f;
    const float along = Dot(worldVelocity, z);
    // The limit applies only when pushing the way the craft already moves, so braking keeps its
    // full force. With ten docked pods the top speed is 100.999 - 7.692 = 93.307; at half of it
    // the factor is 0.75, and at or above it 0.
    if (along * easedThrust > 0.0f) {
        const float n = float(assemblyCount - 1);
        const float vmax = 100.999f - 0.7692308f * n;
        fade = std::fabs(along) >= vmax ? 0.0f : 1.0f - along * along / (vmax * vmax);
    }

    // The engine pods push only forward, while the main thrust takes the sign of the control and
    // can also reverse.
    engineThrust *= easedThrust > 0.0f ? easedThrust : 0.0f;
    mainThrust *= easedThrust;

    float burn = engineThrust * 0.01f * dt;
    // When the fuel left cannot cover this frame, the engines give nothing and no fuel is taken,
    // so no pod is drawn below empty.
    if (burn > fuel) {
        burn = 0.0f;
        engineThrust = 0.0f;
    }

    float push = SpeedFactor() * (engineThrust + mainThrust) * fade;
    // Reverse has half the strength of forward.
    push *= push > 0.0f ? 275.0f : 137.5f;
    AddForceAt(z * push, position);

    // Makes up for part of the added mass: the factor is 1 at a mass of 10, about 1.16 at 12.5,
    // and levels off toward 1.25.
    const float heavier = 1.0f + 0.25f * (1.0f - std::exp(-0.4f * (summedMass - 10.0f)));
    const float turn = SpeedFactor() * easedTurn * 63.661976f * heavier;
    // A sideways force applied behind the centre swings the craft round.
    AddForceAt(x * turn, position - z);

    // The pods are drained in list order: a burn of 0.010 takes 0.004 from a pod that holds no
    // more and 0.006 from the next. The small bound ends the loop when only a rounding remainder
    // is left.
    for (int i = 0; i < lists[FuelList].count && burn >= 0.000001f; i++) {
        Pod *p = ListPod(FuelList, i);
        // The kind is tested before the cast, which has no check of its own.
        if (p && p->kind == FuelPodKind) {
            const float take = std::min(burn, p->Fuel());
            static_cast<FuelPod *>(p)->Consume(take);
            burn -= take;
        }
    }
}

// ---- health and damage feedback ----

void PlayerPod::UpdateHealthStats()
{
    float sum = 0.0f;
    float weakest = 1.0f;
    for (int i = 0; i < assemblyCount; i++) {
        Pod *p = assembly[i];
        p->Regenerate();
        sum += p->health * p->health;
        // Entry 0 is left out, so the weakest health speaks for the attached pods only and can be
        // reported apart from the craft's own.
        if (i > 0) {
            weakest = std::min(weakest, p->health);
        }
    }
    // Squaring makes damage count for more: healths of 1 and 0.5 give 0.625, where a plain mean
    // gives 0.75.
    meanSquaredHealth = assemblyCount > 0 ? sum / float(assemblyCount) : 1.0f;
    weakestHealth = weakest;
    for (float &f : hitFlash) {
        // A full flash dies away in half a second.
        f = std::max(0.0f, f - 2.0f * FrameTime);
    }
}

void PlayerPod::MarkHitSector(const Vec3 &point)
{
    Vec3 d = point - AssemblyCentre();
    // A hit at the very centre has no direction, and normalising it would divide by zero.
    if (Dot(d, d) < 1e-12f) {
        return;
    }
    d.Normalise();
    // Measured from the craft's Z axis toward X. The added 30 degrees keep a hit from straight
    // ahead inside a sector instead of on a border.
    float angle = Atan2Fast(Dot(d, Axis(0)), Dot(d, Axis(2))) + Pi / 6.0f;
    if (angle < 0.0f) {
        // Brings the angle into one positive turn: -170 degrees becomes -140 with the offset, then
        // 220.
        angle += Tau;
    }
    // The clamp catches an angle that rounding has brought to a full turn.
    const int sector = std::clamp(int(std::floor(angle * HitSectors / Tau)), 0, HitSectors - 1);
    hitFlash[sector] = 1.0f;
}

// A hit during a match: the sector flashes and the viewed craft's camera
// shakes.
void PlayerPod::MarkHit(const Vec3 &point, float shake, float duration)
{
    if (!CurrentMatch) {
        return;
    }
    MarkHitSector(point);
    if (IsViewed()) {
        Shake(shake, duration);
    }
}

void PlayerPod::OnPartImpact(Collider *, const Vec3 &point)
{
    MarkHit(point, 0.004f, 0.1f);
}

void PlayerPod::OnPartBlast(GrowingSphere *, const Vec3 &point)
{
    MarkHit(point, 0.008f, 0.2f);
}

void PlayerPod::OnPartShot(RaySegment *, const Vec3 &point)
{
    // Goes past MarkHit, so a shot flashes its sector without shaking the camera.
    MarkHitSector(point);
}

void PlayerPod::OnImpact(Collider *other, const Vec3 &point, const Vec3 &normal, float magnitude)
{
    MainPod::OnImpact(other, point, normal, magnitude);
}

void PlayerPod::OnShotHit(RaySegment *ray, const Vec3 &point, const Vec3 &normal, float magnitude)
{
    MainPod::OnShotHit(ray, point, normal, magnitude);
}

void PlayerPod::OnBlast(
    GrowingSphere *sphere, const Vec3 &point, const Vec3 &normal, float magnitude)
{
    MainPod::OnBlast(sphere, point, normal, magnitude);
}

bool PlayerPod::TurretTargetsHumans() const
{
    // In these matches only indigo craft turn their turrets on humans; in the others every craft
    // does.
    if (CurrentMatch && CurrentMatch->IsArcadeOrRescue()) {
        return IsIndigo();
    }
    return true;
}

bool PlayerPod::TurretTargetsRobots() const
{
    return !IsIndigo();
}

void PlayerPod::CollectPickup(int itemKind)
{
    if (itemKind != 0) {
        return;
    }
    if (IsViewed() && TheAssets) {
        PlayInterfaceSound(TheAssets->weaponSounds[WeaponBomb]);
    }
    // Starts at entry 0, so the craft is restored along with its docked pods.
    for (int i = 0; i < assemblyCount; i++) {
        assembly[i]->health = 1.0f;
    }
}

// ---- cockpit messages ----

void PlayerPod::AddMessage(CockpitMessage which, bool info)
{
    // The text is added for any craft, but only the viewed one beeps, so messages of other craft
    // stay silent.
    messages.Add(CockpitText(which), info && IsViewed() ? MessageInfo : MessageSilent);
}

void PlayerPod::PlayInterfaceSound(Sample *sample) const
{
    if (sample && TheSoundSystem && IsViewed()) {
        TheSoundSystem->PlaySample(sample);
    }
}

void PlayerPod::UpdateStartupMessages()
{
    if (startupIndex >= 5) {
        return;
    }
    startupTimer -= FrameTime;
    // The timer starts at 0, so the first message appears in the first launch update. Only the
    // fifth asks for a beep.
    if (startupTimer <= 0.0f) {
        AddMessage(CockpitMessage(MsgStartup0 + startupIndex), startupIndex == 4);
        startupIndex++;
        startupTimer = StartupInterval;
    }
}

void PlayerPod::UpdateDamageMessages()
{
    damageTimer -= FrameTime;
    if (damageTimer > 0.0f) {
        return;
    }
    // The count serves as "no message". The tests run from the gravest down, with the craft before
    // its pods: a health of 0.4 with a weakest pod at 0.1 reports the craft.
    CockpitMessage which = CockpitMessageCount;
    if (health < 0.2f) {
        which = MsgDamageMain1;
    } else if (health < 0.5f) {
        which = MsgDamageMain0;
    } else if (weakestHealth < 0.3f) {
        which = MsgDamageShip1;
    } else if (weakestHealth < 0.5f) {
        which = MsgDamageShip0;
    }
    if (which != CockpitMessageCount) {
        AddMessage(which, true);
        // Set only after a warning, so the first damage after a quiet spell is reported at once.
        damageTimer = DamageInterval;
    }
}

// ---- engine sounds ----

void PlayerPod::TakeEngineSounds()
{
    if (!EngineSounds) {
        return;
    }
    for (int k = 0; k < EngineSoundKindCount; k++) {
        // A sound already held is kept, so a repeated call fills only the gaps and does not lose
        // an emitter.
        if (engineSounds[k]) {
            continue;
        }
        if (EngineSoundEmitter *e = EngineSounds->TakeEngineSound(EngineSoundKind(k))) {
            e->owner = this;
            // Silenced before it plays, so a reused emitter does not start at its last volume.
            e->Set(0.0f, 1.0f);
            e->Play();
            engineSounds[k] = e;
        }
    }
}

void PlayerPod::ReleaseEngineSounds()
{
    for (int k = 0; k < EngineSoundKindCount; k++) {
        if (EngineSoundEmitter *e = engineSounds[k]) {
            e->Stop();
            // Cleared before the return, because the pool may give the emitter to another craft at
            // once.
            e->owner = nullptr;
            if (EngineSounds) {
                EngineSounds->ReturnEngineSound(EngineSoundKind(k), e);
            }
            engineSounds[k] = nullptr;
        }
    }
}

void PlayerPod::UpdateEngineSounds()
{
    if (EngineSoundEmitter *e = engineSounds[EngineExt]) {
        if (engineThrust != 0.0f) {
            // The volume jumps its target to 0.4 at the least thrust and flattens toward 1: a
            // thrust of 1 gives about 0.78. Each engine pod raises the pitch by 0.05.
            e->RampTo(0.4f + 0.6f * (1.0f - std::exp(-engineThrust)),
                0.9f + 0.05f * float(lists[EngineList].count));
        } else {
            e->RampTo(0.0f, 1.0f);
        }
    }
    if (EngineSoundEmitter *e = engineSounds[EngineIon]) {
        // Heard only while the main thrust works alone, so it gives way to the engine pods' sound.
        e->RampTo(mainThrust != 0.0f && engineThrust == 0.0f ? 1.0f : 0.0f, 1.0f);
    }
    if (EngineSoundEmitter *e = engineSounds[EngineControl]) {
        e->RampTo(turnOutput != 0.0f ? 1.0f : 0.0f, 1.0f);
    }
}

// ---- drawing ----

void PlayerPod::Render()
{
    switch (state) {
    case StateFlying:
        MainPod::Render();
        break;
    case StateLaunch:
        Pod::Render();
        break;
    case StateDying:
        // The hull disappears with the last burst, leaving the chunks and the explosion.
        if (burstsDone < BurstCount) {
            Pod::Render();
        }
        break;
    case StateDown:
        if (!IsIndigo() && model && TheDisplay) {
            if (Group *pilot = model->FindGroup("dude01")) {
                TheDisplay->World.Load(worldMatrix);
                // The figure shrinks as the wreck sinks: full size 60 units above the floor, half
                // at 30 and nothing at the floor.
                TheDisplay->World.PushScale(std::max(0.0f, (radius - FloorRadius) / 60.0f));
                TheDisplay->World.PushRotateY(-1.0472f);
                TheDisplay->DrawDisplayList(*pilot);
                TheDisplay->World.Pop(2);
            }
        }
        break;
    default:
        break;
    }
    // Drawn in every state, since the stage is still falling after the craft has begun to fly.
    landingGear->Render();
}

void PlayerPod::DrawExtras()
{
    MainPod::DrawTorch();
    if (state != StateFlying || !TheDisplay) {
        return;
    }
    Pod *ghostOf = nullptr;
    Matrix at;
    if (podSelectMode == 0) {
        Pod *site = nullptr;
        int index = 0;
        // The transform moves the site pod's own matrix to the docked place.
        if (dockCandidate && GetDockSite(site, index)) {
            at = site->worldMatrix;
            // A false result leaves no ghost, so the preview shows only where the transform could
            // be worked out.
            if (dockCandidate->ComputeDockTransform(site, index, at)) {
                ghostOf = dockCandidate;
            }
        }
    } else if (blink.on) {
        // No selected pod leaves the pointer null, which the test below catches.
        if ((ghostOf = GetSelectedPod())) {
            at = ghostOf->worldMatrix;
        }
    }
    if (!ghostOf || !ghostOf->model) {
        return;
    }
    Vec3 centre;
    at.GetTranslation(centre);
    const float d = TheDisplay->InViewCone(centre, ghostOf->boundingRadius);
    if (d < 0.0f || d > CurrentDrawRange().draw) {
        return;
    }
    Group *g = d > CurrentDrawRange().lod && ghostOf->ghostLod ? ghostOf->ghostLod : ghostOf->ghost;
    if (g) {
        TheDisplay->World.Load(at);
        TheDisplay->DrawDisplayList(*g);
    }
}
