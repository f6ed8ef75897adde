// Charging, aiming and firing of the armed pods.
#include "world/pods/weapon_pods.h"

#include "core/app.h"
#include "core/log.h"
#include "display/display.h"
#include "display/mesh.h"
#include "display/particles.h"
#include "world/assets/asset_registry.h"
#include "world/effects/effect_pool.h"

#include <algorithm>
#include <cmath>

namespace {
// Charges, aims and fires the pods that carry weapons. WeaponPod holds what they share: the charge
// from 0 to 1, the launch point, the fire sound and the glow that follows the pod while docked. In
// each pod, Fire picks a free projectile itself and tests the charge, while FireAt launches from a
// given matrix without testing it. Projectiles belong to the pod and are reused, and one that is
// still in the physics world cannot be launched again.
constexpr float PhaseToRotation = 10430.06f;
constexpr float MissileTilt = -0.2617994f;   // pi / 12 below the nose
constexpr float ClusterTilt = -0.0872665f;   // 5 degrees
constexpr float ClusterSpread = 0.10471976f; // pi / 30

// Row 1 is the matrix's up axis and row 2 its forward axis, as the callers below use them.
Vec3 Row(const Matrix &m, int r)
{
    return { m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2] };
}

Vec3 Apply(const Matrix &m, const Vec3 &p)
{
    Vec3 out;
    m.TransformPoint(p, out);
    return out;
}
} // namespace

// ---- common ----

WeaponPod::WeaponPod(PodKind weaponKind, Vec3 defaultOffset)
    : defaultOffset_(defaultOffset)
{
    kind = weaponKind;
    struct Binding {
        PodKind kind;
        int asset, sound;
    };
    static constexpr Binding Bindings[] = {
        { CannonPodKind, WeaponCannon, EffectPool::FireCannon },
        { TurretPodKind, WeaponTurret, EffectPool::FireTurret },
        { MissilePodKind, WeaponMissile, EffectPool::FireMissile },
        { MinePodKind, WeaponMine, EffectPool::FireMine },
        { BombPodKind, WeaponBomb, EffectPool::FireBomb },
        { ClusterPodKind, WeaponCluster, EffectPool::FireCluster },
    };
    // A kind that is not in the table keeps the default asset and sound.
    for (const Binding &b : Bindings) {
        if (b.kind == weaponKind) {
            weaponAsset_ = b.asset;
            fireSound_ = b.sound;
        }
    }
}

bool WeaponPod::Setup()
{
    const bool ok = SetupFromRegistry();
    // The constructor's offset is the fallback; a group named "weapon" in the model replaces it
    // with its pivot.
    launchOffset = defaultOffset_;
    if (model) {
        if (const Group *g = model->FindGroup("weapon")) {
            launchOffset = g->pivot;
        }
    }
    return ok;
}

// The rate is per second: 0.25 fills an empty pod in 4 s. The cap gives exactly 1, which the
// full-charge tests rely on.
void WeaponPod::AddCharge(float perSecond)
{
    charge = std::min(charge + perSecond * FrameTime, 1.0f);
}

// The floor at zero matters because FireAt spends without testing the charge first.
void WeaponPod::Spend(float cost)
{
    charge = std::max(charge - cost, 0.0f);
}

void WeaponPod::PlayFireSound()
{
    // With no free sound the shot is silent but still goes off.
    if (PositionalSound *s
        = TheEffectPool->FindFreeFireSound(EffectPool::FireSoundRow(fireSound_))) {
        s->Trigger(position, Vec3::Zero);
    }
}

// Must come before the array access wherever an index is passed in from outside the pod; callers
// put it first in their conditions so that a bad index stops the test there.
bool WeaponPod::ValidIndex(int index, int count) const
{
    if (index >= 0 && index < count) {
        return true;
    }
    Log::Printf("Pod %u: projectile index %d refused (the pod holds %d)\n", unsigned(objectId),
        index, count);
    return false;
}

void WeaponPod::OnDocked()
{
    // Docking empties the weapon, so it has to charge again on its new craft. The glow is spawned
    // just once, even if this is called again while it is alive.
    charge = 0.0f;
    ParticleEmitter *e = TheAssets ? TheAssets->weaponParticles[weaponAsset_] : nullptr;
    if (e && !glow.Get()) {
        glow.Spawn(*e, Apply(worldMatrix, launchOffset), Vec3::Zero);
    }
}

void WeaponPod::OnUndocked()
{
    ParticleEmitter *e = TheAssets ? TheAssets->weaponParticles[weaponAsset_] : nullptr;
    glow.Free(e);
}

void WeaponPod::UpdateBody()
{
    Pod::UpdateBody();
    Particle *p = glow.Get();
    if (!p) {
        return;
    }
    p->position = Apply(worldMatrix, launchOffset);
    ParticleEmitter *e = TheAssets ? TheAssets->weaponParticles[weaponAsset_] : nullptr;
    if (e) {
        // Scaled from the emitter's own size, not from the particle's last one, so the factor does
        // not build up from frame to frame.
        p->size = e->initialSize * GlowScale();
    }
    if (GlowTurns()) {
        // A phase of pi becomes about 32767, half of the 16-bit range. The step through int makes
        // larger or negative values wrap round, where a direct conversion from float would be
        // undefined.
        p->rotation = std::uint16_t(int(LightPhase::Get(objectId) * PhaseToRotation));
    }
}

PodBlast *WeaponPod::AllocExplosion()
{
    return TheEffectPool->AllocPodExplosion();
}

// ---- cannon ----

CannonPod::CannonPod()
    : WeaponPod(CannonPodKind)
{
    AllocDockPoints(1);
    dockPoints[0].Init(DockBottom, true, false);
}

bool CannonPod::Setup()
{
    const bool ok = WeaponPod::Setup();
    shell.Init(this, 0);
    return ok;
}

void CannonPod::OnDocked()
{
    WeaponPod::OnDocked();
    Vec3 local;
    rootCraft->worldMatrix.InverseTransformPoint(position, local);
    // Worked out once on docking and kept for each later shot; rootCraft has to be set by then.
    aimYaw = std::atan2(local.x, CannonShell::Range - local.y);
}

// Fire passes the pod's own matrix and FireAt the one it was given. The turn and the moves do not
// commute, so their order matters.
Matrix CannonPod::Muzzle(const Matrix &from) const
{
    Matrix m = from;
    m.RotateY(aimYaw);
    m.Translate(launchOffset.x, launchOffset.y, launchOffset.z);
    m.MoveY(-0.5f);
    return m;
}

bool CannonPod::Fire(int &index)
{
    if (shell.InWorld() || charge < 0.99f) {
        return false;
    }
    shell.Launch(Muzzle(worldMatrix), 0.0f);
    index = 0;
    PlayFireSound();
    charge = 0.0f;
    return true;
}

// Just a shell still in flight refuses this shot. There is one shell, so the index is ignored, and
// the time offset is left to the shell's Launch.
bool CannonPod::FireAt(const Matrix &m, float timeOffset, int)
{
    if (shell.InWorld()) {
        return false;
    }
    shell.Launch(Muzzle(m), timeOffset);
    PlayFireSound();
    charge = 0.0f;
    return true;
}

// ---- turret ----

TurretPod::TurretPod()
    : WeaponPod(TurretPodKind)
{
    AllocDockPoints(4);
    dockPoints[0].Init(DockLeft, true, false);
    dockPoints[0].orientation.SetAxisAngle(-1.5707963f, Vec3::UnitY);
    dockPoints[1].Init(DockRight, true, false);
    dockPoints[1].orientation.SetAxisAngle(1.5707963f, Vec3::UnitY);
    dockPoints[2].Init(DockFront, true, false);
    dockPoints[2].orientation.SetAxisAngle(3.1415927f, Vec3::UnitY);
    dockPoints[3].Init(DockBack, true, false);
}

bool TurretPod::Setup()
{
    const bool ok = WeaponPod::Setup();
    if (model) {
        // Either group may be missing: without the far version Render uses the near barrel, and
        // without both no barrel is drawn.
        barrel = model->FindGroup("barrel");
        barrelLod = model->FindGroup("barrel_lod");
    }
    shell.Init(this, 0);
    return ok;
}

void TurretPod::Reset()
{
    WeaponPod::Reset();
    charge = 0.0f;
    barrelAngle = targetAngle = 0.0f;
    target = nullptr;
    locked = 0;
}

Matrix TurretPod::Muzzle(const Matrix &from, float angle) const
{
    Matrix m = from;
    // The sign must match the turn in Render, or shells would leave in a different direction from
    // the drawn barrel.
    m.RotateYFast(-angle);
    m.Translate(launchOffset.x, launchOffset.y, launchOffset.z);
    return m;
}

bool TurretPod::Fire(int &index)
{
    if (!locked || shell.InWorld() || charge < 1.0f) {
        return false;
    }
    shell.Launch(Muzzle(worldMatrix, barrelAngle));
    index = 0;
    PlayFireSound();
    charge = 0.0f;
    return true;
}

// Neither the lock nor the charge is tested, and the barrel's current angle is used. The shell is
// launched first and then moved on by the time offset.
bool TurretPod::FireAt(const Matrix &m, float timeOffset, int)
{
    if (shell.InWorld()) {
        return false;
    }
    shell.Launch(Muzzle(m, barrelAngle));
    PlayFireSound();
    charge = 0.0f;
    shell.UpdateWithTime(timeOffset);
    return true;
}

// Claims a strip of 100 cells outward from the parent's side: on the front of a parent at (3, 5)
// that is column 3, rows 6 to 105. On other sides the outputs are left alone.
void TurretPod::GetDockCells(Pod *p, int parentIndex, int &x1, int &y1, int &x2, int &y2)
{
    if (!p || parentIndex < 0 || parentIndex >= p->dockPointCount) {
        return;
    }
    const int x = p->gridX, y = p->gridY;
    switch (p->dockPoints[parentIndex].Side()) {
    case DockLeft:
        x1 = x - 100, x2 = x - 1, y1 = y2 = y;
        break;
    case DockRight:
        x1 = x + 1, x2 = x + 100, y1 = y2 = y;
        break;
    case DockFront:
        y1 = y + 1, y2 = y + 100, x1 = x2 = x;
        break;
    case DockBack:
        y1 = y - 100, y2 = y - 1, x1 = x2 = x;
        break;
    default:
        break;
    }
}

void TurretPod::UpdateBody()
{
    WeaponPod::UpdateBody();
    if (parent) {
        // The order counts: FindTarget sets the target and angle that Aim then turns towards, and
        // Aim's result is the lock that Fire needs.
        FindTarget();
        locked = Aim() ? 1 : 0;
    }
    if (Particle *p = glow.Get()) {
        // Replaces the position the base update has just set, so that the glow sits at the turned
        // barrel's muzzle.
        p->position = Apply(Muzzle(worldMatrix, barrelAngle), Vec3::Zero);
    }
}

// Draws one child of the model's root by hiding its siblings for the length of one draw. The
// hidden flags live in the model, so they are put back afterwards; there is room to save 64 of
// them.
void TurretPod::DrawOnly(Group *group)
{
    if (!group || !model->root) {
        return;
    }
    constexpr int MaxGroups = 64;
    std::uint8_t saved[MaxGroups];
    int n = 0;
    for (Group *g = model->root->firstChild; g; g = g->nextSibling, n++) {
        if (n < MaxGroups) {
            saved[n] = g->hidden;
        }
        g->hidden = g == group ? 0 : 1;
    }
    TheDisplay->DrawModel(*model);
    n = 0;
    for (Group *g = model->root->firstChild; g && n < MaxGroups; g = g->nextSibling, n++) {
        g->hidden = saved[n];
    }
}

void TurretPod::Render()
{
    bool far = false;
    if (!BeginDraw(far)) {
        return;
    }
    MatrixStack &world = TheDisplay->World;
    DrawOnly(far && bodyLod ? bodyLod : body);
    // Moving to the launch point, turning and moving back makes the barrel swing about that point
    // while the body stays still. The three pushes are matched by Pop(3).
    world.PushTranslate(launchOffset);
    world.PushRotateY(-barrelAngle);
    world.PushTranslate(-launchOffset);
    DrawOnly(far && barrelLod ? barrelLod : barrel);
    world.Pop(3);
}

void TurretPod::FindTarget()
{
    target = nullptr;
    // Starts as the square of the shell's range plus 10 units. ConsiderTarget lowers it with each
    // pod it accepts, so the nearest suitable pod wins, whichever craft it belongs to.
    float best = (TurretShell::Range + 10.0f) * (TurretShell::Range + 10.0f);
    const TargetList list(rootCraft);
    for (int i = 0; i < list.count; i++) {
        if (list.items[i] == rootCraft) {
            continue;
        }
        Pod *pods[64];
        const int n = PodsOf(list.items[i], pods, 64);
        for (int j = 0; j < n; j++) {
            ConsiderTarget(pods[j], best);
        }
    }
}

void TurretPod::ConsiderTarget(Pod *candidate, float &best)
{
    const Vec3 d = candidate->position - position;
    const float d2 = Dot(d, d);
    // Distances are squared: pods within 2 units are passed over, as are those no nearer than the
    // best so far.
    if (d2 <= 4.0f || d2 >= best) {
        return;
    }
    const Vec3 forward = Row(worldMatrix, 2);
    const float angle = d.AngleTo(forward);
    // Written as a negated test so that an angle that is not a number is refused too.
    if (!(angle < MaxAngle)) {
        return;
    }
    best = d2;
    target = candidate;
    // The angle alone has no side, so the cross product gives its sign. With forward (0, 0, 1) and
    // up (0, 1, 0), an offset of (1, 0, 1) gives +45 degrees and (-1, 0, 1) gives -45.
    targetAngle = Dot(Cross(d, forward), Row(worldMatrix, 1)) > 0.0f ? -angle : angle;
}

bool TurretPod::Aim()
{
    if (!target) {
        return false;
    }
    const float step = SlewRate * FrameTime;
    const float want = std::clamp(targetAngle, -MaxAngle, MaxAngle);
    // The barrel turns by at most one step a frame: at 0 with 0.5 wanted and a step of 0.1, it
    // reaches 0.1.
    barrelAngle = std::clamp(want, barrelAngle - step, barrelAngle + step);
    barrelAngle = std::clamp(barrelAngle, -MaxAngle, MaxAngle);
    const float distance = target->position.Distance(position);
    // Locked once the remaining error is less than the target's apparent half-width: a radius of 2
    // at 100 units allows 0.02 radians. The distance test guards the division.
    return distance > 0.0f
        && std::fabs(barrelAngle - targetAngle) < target->boundingRadius / distance;
}

// ---- missiles ----

MissilePod::MissilePod()
    : WeaponPod(MissilePodKind)
{
    AllocDockPoints(1);
    dockPoints[0].Init(DockBottom, true, false);
}

bool MissilePod::Setup()
{
    const bool ok = WeaponPod::Setup();
    for (int i = 0; i < MissileCount; i++) {
        missiles[i].SetOwner(this, i);
    }
    return ok;
}

void MissilePod::Reset()
{
    WeaponPod::Reset();
    for (Missile &m : missiles) {
        m.Stop();
    }
    charge = 0.0f;
}

// Unlike Reset, this leaves the charge as it is.
void MissilePod::ResetInactive()
{
    WeaponPod::ResetInactive();
    for (Missile &m : missiles) {
        m.Stop();
    }
}

bool MissilePod::CanFire() const
{
    return charge >= 1.0f
        && std::any_of(std::begin(missiles), std::end(missiles),
            [](const Missile &m) { return !m.InWorld(); });
}

bool MissilePod::LaunchFrom(const Matrix &m, int i)
{
    Vec3 d = Vec3::UnitZ;
    d.RotateX(MissileTilt);
    Vec3 direction;
    m.RotateVector(d, direction);
    // A refused launch costs no charge and makes no sound. Both Fire and FireAt come through here,
    // so they tilt the missile alike.
    if (!missiles[i].Launch(Apply(m, launchOffset), direction)) {
        return false;
    }
    PlayFireSound();
    Spend(1.0f);
    return true;
}

bool MissilePod::Fire(int &index)
{
    if (!parent || charge < 1.0f) {
        return false;
    }
    for (int i = 0; i < MissileCount; i++) {
        if (!missiles[i].InWorld()) {
            // If the first free missile refuses to launch, the others are not tried.
            if (!LaunchFrom(worldMatrix, i)) {
                return false;
            }
            index = i;
            return true;
        }
    }
    return false;
}

bool MissilePod::FireAt(const Matrix &m, float timeOffset, int index)
{
    if (!parent || !ValidIndex(index, MissileCount) || missiles[index].InWorld()) {
        return false;
    }
    if (!LaunchFrom(m, index)) {
        return false;
    }
    // Catches the missile up with the time already passed, which needs it to be launched first.
    missiles[index].UpdateWithTime(timeOffset);
    return true;
}

// Calls for a missile that is no longer flying are dropped without a log line; a bad index is
// logged.
void MissilePod::SetProjectileTarget(int index, Pod *t)
{
    if (ValidIndex(index, MissileCount) && missiles[index].InWorld()) {
        missiles[index].SetTarget(t);
    }
}

void MissilePod::SyncProjectile(int index, const Vec3 &p)
{
    if (ValidIndex(index, MissileCount) && missiles[index].InWorld()) {
        missiles[index].Sync(p);
    }
}

// ---- mines and bombs ----

LayerPod::LayerPod(PodKind k, Vec3 offset)
    : WeaponPod(k, offset)
{
    AllocDockPoints(4);
    dockPoints[0].Init(DockLeft, true, true);
    dockPoints[1].Init(DockRight, true, true);
    dockPoints[2].Init(DockFront, true, true);
    dockPoints[3].Init(DockTop, false, true);
}

bool LayerPod::HasLiveOrdnance() const
{
    for (int i = 0; i < Count(); i++) {
        if (At(i).InWorld()) {
            return true;
        }
    }
    return false;
}

// Mine and bomb pods call this from Setup; each item gets its own index along with its owner.
void LayerPod::BindAll()
{
    for (int i = 0; i < Count(); i++) {
        At(i).SetOwner(this, i);
    }
}

void LayerPod::StopAll()
{
    for (int i = 0; i < Count(); i++) {
        At(i).Stop();
    }
}

void LayerPod::Reset()
{
    WeaponPod::Reset();
    StopAll();
    charge = 0.0f;
}

void LayerPod::ResetInactive()
{
    WeaponPod::ResetInactive();
    StopAll();
}

bool LayerPod::CanFire() const
{
    if (charge < 1.0f) {
        return false;
    }
    for (int i = 0; i < Count(); i++) {
        if (!At(i).InWorld()) {
            return true;
        }
    }
    return false;
}

bool LayerPod::Fire(int &index)
{
    if (charge < 1.0f) {
        return false;
    }
    for (int i = 0; i < Count(); i++) {
        if (!At(i).InWorld()) {
            // Sound and charge come after a successful placing, so a refusal leaves the pod ready
            // to try again.
            if (!Place(i, Apply(worldMatrix, launchOffset))) {
                return false;
            }
            PlayFireSound();
            Spend(1.0f);
            index = i;
            return true;
        }
    }
    return false;
}

// The time offset is ignored: the item is placed at the launch point of the given matrix.
bool LayerPod::FireAt(const Matrix &m, float, int index)
{
    if (!ValidIndex(index, Count()) || At(index).InWorld()) {
        return false;
    }
    if (!Place(index, Apply(m, launchOffset))) {
        return false;
    }
    PlayFireSound();
    Spend(1.0f);
    return true;
}

void LayerPod::SyncProjectile(int index, const Vec3 &p)
{
    if (ValidIndex(index, Count()) && At(index).InWorld()) {
        At(index).Sync(p);
    }
}

void LayerPod::GetDockCells(Pod *p, int parentIndex, int &x1, int &y1, int &x2, int &y2)
{
    if (!p || parentIndex < 0 || parentIndex >= p->dockPointCount) {
        return;
    }
    Pod::GetDockCells(p, parentIndex, x1, y1, x2, y2);
    // A fixed row, not one counted from the parent: if the base gives row 4, the pod claims rows
    // -100 to 4, keeping the column behind it clear.
    y1 = -100;
}

MinePod::MinePod()
    : LayerPod(MinePodKind, Vec3 { 0.0f, 0.0f, -6.0f })
{
}

bool MinePod::Setup()
{
    const bool ok = WeaponPod::Setup();
    BindAll();
    return ok;
}

BombPod::BombPod()
    : LayerPod(BombPodKind, Vec3 { 0.0f, 0.0f, -3.0f })
{
}

bool BombPod::Setup()
{
    const bool ok = WeaponPod::Setup();
    BindAll();
    return ok;
}

// ---- cluster ----

ClusterPod::ClusterPod()
    : WeaponPod(ClusterPodKind)
{
    AllocDockPoints(1);
    dockPoints[0].Init(DockBack, true, false);
}

bool ClusterPod::Setup()
{
    const bool ok = WeaponPod::Setup();
    for (int i = 0; i < BombletCount; i++) {
        bomblets[i].SetOwner(this, i);
    }
    return ok;
}

void ClusterPod::Reset()
{
    WeaponPod::Reset();
    charge = 0.0f;
}

// The direction depends on the slot alone, so Fire and FireAt send the same bomblet the same way:
// 0 straight ahead, 1 and 2 turned 6 degrees to opposite sides.
float ClusterPod::Spread(int index)
{
    return index == 1 ? ClusterSpread : index == 2 ? -ClusterSpread : 0.0f;
}

bool ClusterPod::CanFire() const
{
    // The small tolerance allows for rounding left by repeated spending; Fire has to use the same
    // one to agree with this test.
    return charge >= ShotCost - 1e-6f
        && std::any_of(std::begin(bomblets), std::end(bomblets),
            [](const ClusterBomblet &b) { return !b.InWorld(); });
}

bool ClusterPod::Fire(int &index)
{
    if (charge < ShotCost - 1e-6f) {
        return false;
    }
    for (int i = 0; i < BombletCount; i++) {
        if (bomblets[i].InWorld()) {
            continue;
        }
        Vec3 d = Vec3::UnitZ;
        // Tilting before turning about y gives each bomblet the same dip, since a turn about y
        // leaves the height of the direction unchanged.
        d.RotateX(ClusterTilt);
        d.RotateY(Spread(i));
        Vec3 direction;
        worldMatrix.RotateVector(d, direction);
        if (!bomblets[i].Launch(Apply(worldMatrix, launchOffset), worldVelocity, direction)) {
            return false;
        }
        PlayFireSound();
        Spend(ShotCost);
        index = i;
        return true;
    }
    return false;
}

bool ClusterPod::FireAt(const Matrix &m, float timeOffset, int index)
{
    if (!ValidIndex(index, BombletCount) || bomblets[index].InWorld()) {
        return false;
    }
    // The time offset moves the starting point instead of the bomblet: at 30 units a second, 0.1 s
    // puts it 3 units further along.
    const Vec3 start = Apply(m, launchOffset) + worldVelocity * timeOffset;
    Matrix turned = m;
    turned.RotateXFast(ClusterTilt);
    turned.RotateYFast(Spread(index));
    if (!bomblets[index].Launch(start, worldVelocity, Row(turned, 2))) {
        return false;
    }
    PlayFireSound();
    Spend(ShotCost);
    return true;
}

void ClusterPod::SetProjectileTarget(int index, Pod *t)
{
    if (ValidIndex(index, BombletCount) && bomblets[index].InWorld()) {
        // For a bomblet, the target is the pod it sticks to.
        bomblets[index].StickTo(t);
    }
}

void ClusterPod::SyncProjectile(int index, const Vec3 &p)
{
    if (ValidIndex(index, BombletCount) && bomblets[index].InWorld()) {
        bomblets[index].Sync(p);
    }
}

void ClusterPod::GetDockCells(Pod *p, int parentIndex, int &x1, int &y1, int &x2, int &y2)
{
    if (!p || parentIndex < 0 || parentIndex >= p->dockPointCount) {
        return;
    }
    // The parent's side makes no difference here: for a parent at (3, 5) the claim is column 3,
    // rows 6 to 105.
    x1 = x2 = p->gridX;
    y1 = p->gridY + 1;
    y2 = p->gridY + 100;
}
