// Match castles: building from a castle record, keeping home, weapons, the
// shield's collapse, the death sequence; the local castle's targeting,
// turning and firing.
#include "world/castles/game_castle.h"

#include "core/app.h"
#include "core/log.h"
#include "world/assets/asset_registry.h"
#include "world/castles/castle_pool.h"
#include "world/castles/castle_shield.h"
#include "world/effects/impact_effects.h"
#include "world/layouts/level_layout.h"
#include "world/match_link.h"
#include "world/pods/projectiles.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// Builds castles from their records and runs them through Alive, Dying and Dead.
// GameCastle::MatchUpdate does the shared work: a living castle is drawn home, its pods and
// weapons recover and its turrets fire, while a dying one steps through its explosions until
// DeathTime has passed. LocalCastle puts its own targeting, turning and firing before that pass,
// so the cannon interval it fires by is the one worked out in the pass before. Debris and
// explosion slots are cleared on reset, since the same object can be used again.
Vec3 Row(const Matrix &m, int r)
{
    return { m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2] };
}

// Docks the node's pod and its subtree below the parent; a node whose kind
// the match cannot give, or whose pod does not fit, leaves its subtree out.
void BuildTree(const CastleNode &node, Pod *parent)
{
    Pod *pod = CurrentMatch ? CurrentMatch->AddPod(node.kind) : nullptr;
    if (!pod || !pod->Dock(parent, node.parentDock)) {
        return;
    }
    for (const auto &child : node.child) {
        if (child) {
            BuildTree(*child, pod);
        }
    }
}

// The flying crafts that are not Indigo, from the running match.
int FlyingCrafts(const Pod *castle, Pod **out, int capacity)
{
    if (!CurrentMatch) {
        return 0;
    }
    // The callers loop up to this count without checking it, so it must never exceed their array.
    return std::clamp(CurrentMatch->WeaponTargets(castle, true, false, out, capacity), 0, capacity);
}
} // namespace

GameCastle::GameCastle()
    : cannonInterval(FLT_MAX)
{
}

GameCastle::~GameCastle()
{
    ReturnExplosions(true);
}

// ---- the record ----

void GameCastle::ApplyLayout(const CastleLayout &layout)
{
    UndockAll();
    char modelName[sizeof layout.modelName + 1] = {};
    // The name in the record may fill its whole field with no terminator; the zeroed buffer is one
    // longer and always supplies it.
    std::memcpy(modelName, layout.modelName, sizeof layout.modelName);
    const int found = TheAssets ? TheAssets->FindCastlePod(modelName) : -1;
    // An unknown model name falls back to the first castle model.
    SetupModel(found < 0 ? 0 : found);
    for (std::size_t j = 0; j < layout.parts.size(); j++) {
        if (int(j) >= siteCount) {
            Log::Printf("Castle setup - too many docking sites\n");
            break;
        }
        const CastlePart &part = layout.parts[j];
        dockPoints[j].yaw = part.angle;
        if (part.tree) {
            BuildTree(*part.tree, this);
        }
    }
    RecomputeStructure();
    turning = layout.turns ? 1 : 0;
    goalMarker = layout.goal ? 1 : 0;
    // A record's factor below 0 would heal the castle and one that is not a
    // number would poison its health: the first counts as 0, the second as 1.
    damageFactor = std::isfinite(layout.damageFactor) ? std::max(layout.damageFactor, 0.0f) : 1.0f;
    if (layout.shield) {
        ReleaseShield();
        shield = TheCastlePool->AllocCastleShield(this);
        // A strength that is not finite leaves the shield at the value it came with; one of 0 or
        // less makes UpdatePods release the shield on its next pass.
        if (shield && std::isfinite(layout.shieldStrength)) {
            shield->shieldStrength = layout.shieldStrength;
        }
    }
    for (int i = 0; i < layout.prisoners && prisonerCount < MaxPrisoners; i++) {
        Pod *p = CurrentMatch ? CurrentMatch->AddPod(PrisonerKind) : nullptr;
        if (!p) {
            break;
        }
        p->Dock(this, -1);
    }
}

void GameCastle::SetName(const char *text)
{
    // Names longer than 19 characters are cut, and null gives an empty name.
    std::snprintf(name, sizeof name, "%s", text ? text : "");
}

// ---- pool states ----

void GameCastle::Reset()
{
    state = Alive;
    deathTimer = 0.0f;
    cannonIndex = 0;
    cannonTimer = 0.0f;
    cannonInterval = FLT_MAX;
    Castle::Reset();
    StopDebris();
    ReturnExplosions(true);
}

void GameCastle::ResetInactive()
{
    Castle::ResetInactive();
    StopDebris();
    ReturnExplosions(true);
}

void GameCastle::StopDebris()
{
    for (Debris &d : debris) {
        d.Stop();
    }
}

void GameCastle::ReturnExplosions(bool all)
{
    for (ExplosionEffect *&e : explosions) {
        if (e && (all || !e->IsBusy())) {
            // Only a full return has to stop effects, as some may still be running. In a partial
            // one the effect has finished, and emptying the slot is enough for Explosion to use it
            // again.
            if (all) {
                TheEffectPool->StopExplosion(e);
            }
            e = nullptr;
        }
    }
}

void GameCastle::RecomputeStructure()
{
    Castle::RecomputeStructure();
    // Losing pods can shorten the cannon list, and the index must stay inside it.
    if (cannonIndex >= lists[CannonList].count) {
        cannonIndex = 0;
    }
}

// ---- every frame ----

void GameCastle::UpdateBody()
{
    Castle::UpdateBody();
    UpdateDockedPods();
}

void GameCastle::MatchUpdate()
{
    switch (state) {
    case Alive:
        KeepHome();
        UpdatePods();
        RechargeWeapons();
        FireTurrets();
        break;
    case Dying:
        deathTimer += FrameTime;
        if (deathTimer > DeathTime) {
            state = Dead;
        }
        // Still runs in the frame that ends the sequence, so the clean-up of the debris has to
        // come after it.
        UpdateExplosion();
        if (state == Dead) {
            // Pieces the sequence has not reached would stay in the world
            // unseen and push pods about: they go with the castle.
            StopDebris();
        }
        break;
    case Dead:
        break;
    }
}

// Within 50 units of home nothing happens, which also keeps the division below away from zero.
// Further out the castle is pushed until it moves home at 30. The force grows with the mass, so
// heavy and light castles gain speed alike.
void GameCastle::KeepHome()
{
    Vec3 toHome = home - position;
    const float d = toHome.Length();
    if (d < 50.0f) {
        return;
    }
    toHome = toHome * (1.0f / d);
    if (Dot(worldVelocity, toHome) < 30.0f) {
        AddForceAt(toHome * (3.0f * summedMass), position);
    }
}

void GameCastle::UpdatePods()
{
    for (int i = 0; i < assemblyCount; i++) {
        assembly[i]->Regenerate();
    }
    // A failing shield takes itself out of the world in CastleShield::Weaken, and this is where
    // the castle finds out. DropShield releases a shield without this report.
    if (shield && (!shield->World() || shield->shieldStrength <= 0.0f)) {
        ReleaseShield();
        SendShieldDown();
    }
}

void GameCastle::RechargeWeapons()
{
    const int n = lists[CannonList].count;
    // The exponential equals two thirds to the power n, so more cannons shorten the interval by
    // less and less: 0.5 seconds for one, 0.3 for two, and never below about 0.167. Without
    // cannons the interval cannot pass.
    cannonInterval
        = n > 0 ? 2.0f * 0.25f / (3.0f * (1.0f - std::exp(-0.405465f * float(n)))) : FLT_MAX;
    for (int i = 0; i < n; i++) {
        ListPod(CannonList, i)->Recharge(0.75f);
    }
    for (int i = 0; i < lists[MissileList].count; i++) {
        ListPod(MissileList, i)->Recharge(2.0f);
    }
    for (int i = 0; i < lists[TurretList].count; i++) {
        ListPod(TurretList, i)->Recharge(0.5f);
    }
}

void GameCastle::FireTurrets()
{
    for (int i = 0; i < lists[TurretList].count; i++) {
        int index = 0;
        ListPod(TurretList, i)->Fire(index);
    }
}

// The cannons take turns: with three of them, index 2 is followed by 0. Both the turn and the
// timer move on even when the pod does not fire, so a cannon that cannot shoot costs its turn
// instead of blocking the others.
bool GameCastle::FireNext(Pod *&pod, int &index)
{
    const int n = lists[CannonList].count;
    if (n == 0 || cannonTimer < cannonInterval) {
        return false;
    }
    if (cannonIndex >= n) {
        cannonIndex = 0;
    }
    pod = ListPod(CannonList, cannonIndex);
    cannonIndex = std::uint16_t((cannonIndex + 1) % n);
    cannonTimer = 0.0f;
    return pod && pod->Fire(index);
}

// ---- death ----

void GameCastle::Explosion(const Vec3 &at, const Vec3 &velocity)
{
    ExplosionEffect **slot = std::find(explosions, explosions + MaxExplosions, nullptr);
    if (slot == explosions + MaxExplosions) {
        return;
    }
    if (ExplosionEffect *e = TheEffectPool->AllocCastleExplosion()) {
        e->Trigger(at, velocity);
        *slot = e;
    }
}

void GameCastle::Explode(Pod *killer)
{
    // Only the first call starts the sequence; later hits must not restart it or launch the debris
    // again.
    if (state != Alive) {
        return;
    }
    state = Dying;
    deathTimer = 0.0f;
    explosionStep = -1;
    // Already below zero, so the first UpdateExplosion runs step 0 at once.
    explosionTimer = -1.0f;
    if (debrisCount == 0) {
        Explosion(position, Vec3::Zero);
    }
    for (int i = 0; i < debrisCount; i++) {
        Debris &d = debris[i];
        d.Launch(worldMatrix);
        d.dropSpeed = 1.5f;
        d.tumbleVelocity = Random::UnitVector() * 0.05f;
    }
    // One point midway between each two neighbouring pieces, so there is one point fewer than
    // pieces, which is also how the array is sized.
    for (int i = 0; i + 1 < debrisCount; i++) {
        const Vec3 a = debris[i].group ? debris[i].group->pivot : Vec3::Zero;
        const Vec3 b = debris[i + 1].group ? debris[i + 1].group->pivot : Vec3::Zero;
        worldMatrix.TransformPoint((a + b) * 0.5f, explosionPoints[i]);
    }
    if (const CastlePiece *piece = Piece()) {
        TheEffectPool->LaunchChunks(piece->chunks.get(), worldMatrix, worldVelocity);
    }
    Castle::Explode(killer);
}

// Runs at most one step a call, each after a wait with a random part. With 4 pieces, steps 0 to 2
// explode at the points between them, step 3 is a pause, steps 4 to 7 explode at pieces 0 to 3,
// and nothing follows. Without pieces it does nothing, as Explode has already set off the one
// explosion.
void GameCastle::UpdateExplosion()
{
    ReturnExplosions(false);
    explosionTimer -= FrameTime;
    if (explosionTimer >= 0.0f) {
        return;
    }
    explosionStep++;
    explosionTimer = 0.333f * (1.0f + 0.5f * Random::Float());
    const int d = debrisCount;
    const int step = explosionStep;
    if (step >= 2 * d || step == d - 1) {
        return;
    }
    if (step < d - 1) {
        Explosion(explosionPoints[step], Vec3::Zero);
    } else {
        Debris &piece = debris[step - d];
        Vec3 at;
        // The piece has been moving since its launch, so the explosion is placed where it is now
        // and given its velocity.
        piece.current.GetTranslation(at);
        Explosion(at, piece.worldVelocity);
        piece.lifetime = 0.5f;
    }
}

// ---- drawing ----

void GameCastle::Render()
{
    switch (state) {
    case Alive:
        Castle::Render();
        break;
    case Dying:
        for (int i = 0; i < debrisCount; i++) {
            debris[i].Render();
        }
        break;
    case Dead:
        break;
    }
}

void GameCastle::RenderShield()
{
    if (shield) {
        shield->Render();
    }
}

// ---- the local castle ----

void LocalCastle::Reset()
{
    turnInput = 0.2f;
    target = nullptr;
    GameCastle::Reset();
}

void LocalCastle::Explode(Pod *killer)
{
    // Must be read before the base call changes the state; otherwise a repeated call could not be
    // told from the first and the death would be reported again.
    const bool wasAlive = state == Alive;
    GameCastle::Explode(killer);
    if (wasAlive) {
        SendKilledBy(killer);
    }
}

void LocalCastle::MatchUpdate()
{
    // While peers are awaited the castle neither aims nor fires and its cannon timer stands still,
    // but the shared pass below goes on.
    if (state == Alive && !(CurrentMatch && CurrentMatch->WaitingForPeers())) {
        FindTarget();
        TurnToTarget();
        cannonTimer += FrameTime;
        FireAtCrafts();
    }
    GameCastle::MatchUpdate();
}

void LocalCastle::FindTarget()
{
    target = nullptr;
    Pod *crafts[TargetList::Capacity];
    const int n = FlyingCrafts(this, crafts, TargetList::Capacity);
    // Distances are taken from a point 100 units in front, which favours crafts ahead: one 300
    // ahead counts as 200 away, one 300 behind as 400. Beyond 1100 from that point there is no
    // target.
    const Vec3 ahead = position + Row(worldMatrix, 2) * 100.0f;
    float best = 1100.0f * 1100.0f;
    for (int i = 0; i < n; i++) {
        const Vec3 d = crafts[i]->position - ahead;
        const float d2 = Dot(d, d);
        if (d2 < best) {
            best = d2;
            target = crafts[i];
        }
    }
}

void LocalCastle::TurnToTarget()
{
    const float w = spin.y;
    if (!target || !turning) {
        // With nothing to aim at, or when the record forbids turning, it keeps on slowly in the
        // direction it already turns.
        turnInput = w < 0.0f ? -0.2f : 0.2f;
        return;
    }
    Vec3 local;
    worldMatrix.RotateVectorTransposed(target->position - position, local);
    // Only the part level with the castle matters, as it turns about its own up axis. A target
    // right above or below has no bearing and counts as straight ahead.
    const float flat = std::sqrt(local.x * local.x + local.z * local.z);
    const float e = flat > 1e-6f ? Atan2Fast(local.x / flat, local.z / flat) : 0.0f;
    // The rate from which a steady slowing of 0.4 comes to rest just as the error e reaches zero.
    // An e of 0.2 gives the square root of 0.16, so -0.4, with the sign opposite to the error.
    const float wanted = e >= 0.0f ? -std::sqrt(0.8f * e) : std::sqrt(-0.8f * e);
    // The band of 0.01 either side keeps the input from flipping between full left and full right
    // once the rate is about right.
    if (w > wanted + 0.01f) {
        turnInput = -1.0f;
    } else if (w < wanted - 0.01f) {
        turnInput = 1.0f;
    } else {
        turnInput = 0.0f;
    }
}

// Cannons and missiles are handled differently. One cannon with a craft in line is enough to ask
// for a single shot, which FireNext gives to the next cannon in turn, not to the one that was in
// line. Missile pods are each tried against every craft.
void LocalCastle::FireAtCrafts()
{
    Pod *crafts[TargetList::Capacity];
    const int n = FlyingCrafts(this, crafts, TargetList::Capacity);
    bool inLine = false;
    for (int c = 0; c < n; c++) {
        const Vec3 at = crafts[c]->position;
        for (int i = 0; i < lists[CannonList].count && !inLine; i++) {
            const Pod *cannon = ListPod(CannonList, i);
            const Vec3 d = at - cannon->position;
            const Vec3 nose = Row(cannon->worldMatrix, 2);
            const float along = Dot(d, nose);
            const Vec3 across = d - nose * along;
            // In line means closer than the shell's range, in front of the cannon, and within 15
            // units of the line along its nose.
            inLine = d.Length() < CannonShell::Range && along > 0.0f && across.Length() < 15.0f;
        }
        for (int i = 0; i < lists[MissileList].count; i++) {
            Pod *pod = ListPod(MissileList, i);
            const Vec3 d = at - pod->position;
            const float distance = d.Length();
            if (distance <= Missile::MinRange || distance >= Missile::MaxRange + 100.0f) {
                continue;
            }
            // The cosine of about 30 degrees, so the craft must lie in a cone that wide to either
            // side of the pod's nose.
            if (Dot(d, Row(pod->worldMatrix, 2)) / distance > 0.866f) {
                int index = 0;
                pod->Fire(index);
            }
        }
    }
    // Asked for once after all crafts are checked; FireNext still refuses until the interval has
    // passed.
    if (inLine) {
        Pod *pod = nullptr;
        int index = 0;
        FireNext(pod, index);
    }
}
