// Flight, hits and detonations of the weapon pods' ordnance.
#include "world/pods/projectiles.h"

#include "core/app.h"
#include "core/log.h"
#include "display/display.h"
#include "display/fragments.h"
#include "display/mesh.h"
#include "display/particles.h"
#include "world/assets/asset_registry.h"
#include "world/effects/effect_pool.h"
#include "world/effects/impact_effects.h"
#include "world/match_link.h"
#include "world/physics/growing_sphere.h"
#include "world/physics/physics_world.h"
#include "world/physics/sphere_set.h"
#include "world/pods/pod.h"

#include <algorithm>
#include <cmath>

namespace {
// Carries ordnance from launch to its end, using the world's origin as the centre: "up" is the
// direction of a position, and height is its length. A launch puts the projectile into the physics
// world as a ray or a collider, and its Update then ages it and, unless it lies still, moves it.
// Hits, expiry or a synced position lead to a detonation with a pooled shockwave, or to a plain
// exit without one. Missiles, mines, bombs and bomblets store the root craft at launch, and blasts
// and reports use that stored craft.
constexpr float ShellRadius = 1100.0f;
// LightPhase values to 16-bit particle rotations.
constexpr float PhaseToRotation = 10430.06f;

ParticleEmitter *WeaponParticles(int k)
{
    return TheAssets ? TheAssets->weaponParticles[k] : nullptr;
}

FragmentEmitter *WeaponFragments(int k)
{
    return TheAssets ? TheAssets->weaponFragments[k] : nullptr;
}

// Crafts and castles keep a record of their projectiles' targets and
// detonations (for the other machines).
bool Reports(const Pod *root)
{
    return root && (root->kind == MainPodKind || root->kind == CastleKind);
}

void ReportTarget(Pod *root, Projectile *p, Pod *target)
{
    if (Reports(root)) {
        root->ReportProjectileTarget(p, target);
    }
}

void ReportDetonation(Pod *root, Projectile *p, const Vec3 &at)
{
    if (Reports(root)) {
        root->ReportDetonation(p, at);
    }
}

// A target is kept while it is alive, in a world, and of another craft. A pod
// given back to the pool keeps its health but leaves its world.
bool StillTarget(const Pod *target, const Pod *root)
{
    return target && target->health > 0.0f && target->World() && target->rootCraft != root;
}

// The part of v perpendicular to the unit axis.
Vec3 Perpendicular(const Vec3 &v, const Vec3 &axis)
{
    return v - axis * Dot(v, axis);
}

Vec3 Translation(const Matrix &m)
{
    return { m.m[12], m.m[13], m.m[14] };
}

Vec3 Unit(const Vec3 &v)
{
    const float l = v.Length();
    // A zero vector stays zero instead of dividing by zero, so callers can pass a degenerate
    // direction.
    return l > 0.0f ? v * (1.0f / l) : Vec3::Zero;
}

// A castle's own ordnance passes its shields.
bool IsCastle(const Pod *root)
{
    return root && root->kind == CastleKind;
}

bool IsPodType(::CollisionType t)
{
    return t == ::CollisionType::Pod || t == ::CollisionType::SolarPanel;
}

// The point a homing projectile aims at: the target's position led by its
// craft's velocity for the time to reach it, at most maxLead.
Vec3 LeadPoint(const Pod &target, const Vec3 &from, float speed, float maxLead)
{
    Vec3 aim = target.position;
    const Vec3 &v = target.rootCraft->worldVelocity;
    // Slow projectiles get no lead, which also keeps the division away from zero. At speed 80 and
    // distance 200 the time is 2.5 s, so a craft moving at 30 is led by 75 units.
    if (speed > 1.0f) {
        const float t = std::min(target.position.Distance(from) / speed, maxLead);
        aim += v * t;
    }
    return aim;
}
} // namespace

// ---- shared pieces ----

TargetList::TargetList(const Pod *root)
{
    if (CurrentMatch && root) {
        count = CurrentMatch->WeaponTargets(
            root, root->TurretTargetsHumans(), root->TurretTargetsRobots(), items, Capacity);
        // Callers loop over items up to count, so the match's answer is held to the array's
        // bounds.
        count = std::clamp(count, 0, Capacity);
    }
}

int PodsOf(Pod *pod, Pod **out, int capacity)
{
    if (!pod || capacity <= 0) {
        return 0;
    }
    int n = 0;
    out[n++] = pod;
    for (int i = 0; i < pod->dockPointCount && n < capacity; i++) {
        Pod *child = pod->dockPoints[i].attached;
        // Only a child that names this pod as its parent is followed, so a dock point that links
        // back up the craft can't send the recursion round in circles. Each call gets just the
        // slots that are left.
        if (child && child->parent == pod) {
            n += PodsOf(child, out + n, capacity - n);
        }
    }
    return n;
}

void Trail::Step(FragmentEmitter *emitter, const Vec3 &at)
{
    timer -= FrameTime;
    if (timer > 0.0f) {
        return;
    }
    // Adding the interval keeps the remainder, so the average rate holds. With 0.03 s frames the
    // timer runs 0.04, 0.01, -0.02, spawns, and goes on from 0.02. One call spawns at most one
    // fragment.
    timer += Interval;
    // Projectiles leave trail fragments above the lowest detail.
    if (EffectDetailLevel > 0 && emitter) {
        emitter->Spawn(at, Vec3::Zero);
    }
}

void Marker::Spawn(ParticleEmitter *from, const Vec3 &at)
{
    // The old particle goes back through the old emitter, so this must come before the emitter is
    // replaced.
    Free();
    emitter = from;
    particle = HeldParticle {};
    if (from) {
        particle.Spawn(*from, at, Vec3::Zero);
    }
}

void Marker::Free()
{
    particle.Free(emitter);
}

void Marker::Follow(const Vec3 &at)
{
    if (Particle *p = particle.Get()) {
        p->position = at;
        // The step through int lets values past 65535 wrap round as angles do; a phase of half a
        // turn gives about 32767.
        p->rotation = std::uint16_t(int(LightPhase::Get(0) * PhaseToRotation));
    }
}

// ---- shells ----

const Shell::Kind TurretShell::Turret = { 180.0f, 0.225f, 800.0f, 0.75f,
    ::CollisionType::TurretShell, 2.5f, { 0.0f, 0.9f, 0.0f, 0.8f }, 760.0f, 4.0f, 16.0f };
// Life times speed matches the range: 0.2 s at 1000 is 200 here, and 0.225 s at 800 is 180 for the
// turret shell.
const Shell::Kind CannonShell::Cannon = { 200.0f, 0.2f, 1000.0f, 1.0f, ::CollisionType::CannonShell,
    3.0f, { 0.2f, 0.7f, 1.0f, 0.8f }, 950.0f, 5.0f, 20.0f };
Lazer &TurretShell::Batch()
{
    static Lazer *batch = new Lazer;
    return *batch;
}

Lazer &CannonShell::Batch()
{
    static Lazer *batch = new Lazer;
    return *batch;
}

void Shell::Init(Pod *pod, int)
{
    ownerPod = pod;
    if (!batch.HasData()) {
        batch.SetWidth(kind.width);
        batch.color = kind.colour;
        if (TheDisplay) {
            TheDisplay->AttachLazerData(batch);
        }
    }
}

void Shell::ReleaseBatches()
{
    for (Lazer *b : { &TurretShell::Batch(), &CannonShell::Batch() }) {
        if (TheDisplay) {
            TheDisplay->DetachLazerData(*b);
        }
        // Cleared even without a display, so that the next Init doesn't take the batch for one
        // that is already set up.
        b->data = nullptr;
    }
}

void Shell::Stop()
{
    if (World()) {
        World()->RemoveRay(this);
    }
    batch.Remove(beam);
}

Pod *Shell::Owner() const
{
    return ownerPod && ownerPod->IsDocked() ? ownerPod->rootCraft : nullptr;
}

bool Shell::CanHit(Collider *c) const
{
    // This is the pod's root craft at the time of the test, not the one at launch as with
    // missiles.
    const Pod *own = ownerPod ? ownerPod->rootCraft : nullptr;
    const ::CollisionType t = c->CollisionType();
    if (t == ::CollisionType::CastleShield) {
        // A castle's shells pass the shields of any castle, as only the kind of the root is
        // compared.
        return !IsCastle(own);
    }
    if (IsPodType(t)) {
        return static_cast<const Pod *>(c)->rootCraft != own;
    }
    if (t == ::CollisionType::SatelliteShot || t == ::CollisionType::Bomblet) {
        return c->GetOwner() != own;
    }
    return true;
}

void Shell::OnHitSphere(GrowingSphere *sphere, const Vec3 &, const Vec3 &, float)
{
    const Pod *own = ownerPod ? ownerPod->rootCraft : nullptr;
    if (sphere->CollisionType() == ::CollisionType::CastleShield && !IsCastle(own)) {
        Stop();
    }
}

void Shell::Start(const Matrix &muzzle)
{
    age = 0.0f;
    muzzle.GetTranslation(previous);
    // The second point lies one step along the muzzle's z axis, which gives RebuildTrail a segment
    // to take the first direction from.
    current = previous + Vec3 { muzzle.m[8], muzzle.m[9], muzzle.m[10] };
    RebuildTrail();
    if (ThePhysicsWorld && !World()) {
        ThePhysicsWorld->AddRay(this);
    }
    batch.Add(beam);
}

// Pulls the current point back to the projection radius, then takes the direction from the
// corrected segment. Repeated each update, this bends a straight flight round the sphere: a point
// at 1110 is scaled by 1100/1110 before the direction is set.
void Shell::RebuildTrail()
{
    const float r = ProjectionRadius();
    const float l = current.Length();
    if (l > 0.0f) {
        current *= r / l;
    }
    Set(previous, current);
    // The drawn length follows the frame time within limits. For the cannon, a 0.01 s frame gives
    // 9.5 units, while 0.05 s would give 47.5 and is cut to 20.
    const float trail = std::clamp(kind.trailRate * FrameTime, kind.trailMin, kind.trailMax);
    beam.second = current;
    beam.first = current - direction * trail;
}

float Shell::StepTime()
{
    return FrameTime;
}

void Shell::Update()
{
    const float step = StepTime();
    age += step;
    if (age > kind.life) {
        Stop();
        return;
    }
    // The old end becomes the new start before the move, so successive probe segments join up and
    // a fast shell can't skip over a target between frames.
    previous = current;
    current += direction * (step * kind.speed);
    RebuildTrail();
}

void TurretShell::DrawAll()
{
    if (TheDisplay && Batch().FirstBeam()) {
        TheDisplay->DrawLazers(Batch());
    }
}

void CannonShell::Launch(const Matrix &muzzle, float extra)
{
    Vec3 t;
    muzzle.GetTranslation(t);
    // Both fields must be set before Start, which places the first point through ProjectionRadius
    // while the age is zero.
    muzzleRadius = t.Length();
    extraTime = extra;
    Start(muzzle);
}

float CannonShell::ProjectionRadius() const
{
    if (age >= 0.04f) {
        return ShellRadius;
    }
    // Over the first 0.04 s the height blends from the muzzle's to the shell's. From a muzzle at
    // 1120, an age of 0.02 gives 1110.
    return (1.0f - 25.0f * age) * muzzleRadius + 25.0f * age * ShellRadius;
}

float CannonShell::StepTime()
{
    // The extra time counts once and is then cleared. With a 0.02 s frame and 0.1 s extra, the
    // first step covers 0.12 s, or 120 units; a total above the 0.2 s life ends the shell in that
    // update.
    const float t = FrameTime + extraTime;
    extraTime = 0.0f;
    return t;
}

void CannonShell::DrawAll()
{
    if (TheDisplay && Batch().FirstBeam()) {
        TheDisplay->DrawLazers(Batch());
    }
}

// ---- missiles ----

void Missile::SetOwner(Pod *pod, int i)
{
    ownerPod = pod;
    index = i;
}

// Takes the missile out of the world but keeps root and velocity, because Detonate still needs
// them for the blast and the report. Stop is the full return to the unlaunched state.
void Missile::Leave()
{
    marker.Free();
    if (sound) {
        sound->Stop();
        sound = nullptr;
    }
    if (World()) {
        World()->RemoveRay(this);
    }
}

void Missile::Stop()
{
    Leave();
    root = target = nullptr;
    age = 0.0f;
    trail.timer = Trail::Interval;
    disabled = 1;
    soundStarted = false;
}

bool Missile::Launch(const Vec3 &start, const Vec3 &dir)
{
    if (!ownerPod || !ownerPod->IsDocked()) {
        return false;
    }
    root = ownerPod->rootCraft;
    target = nullptr;
    age = 0.0f;
    trail.timer = Trail::Interval;
    soundStarted = false;
    previous = start;
    current = start + dir * 0.1f;
    Set(previous, current);
    // This thrust stays in force until guidance starts at 0.4 s. It adds 50 to the initial 40, so
    // the missile's own speed is about 90 when steering takes over, inside the band that Update
    // holds.
    acceleration = dir * 125.0f;
    velocity = dir * 40.0f + root->worldVelocity * 0.9f;
    disabled = 1;
    marker.Spawn(WeaponParticles(WeaponMissile), current);
    if (ThePhysicsWorld && !World()) {
        ThePhysicsWorld->AddRay(this);
    }
    return true;
}

Pod *Missile::Owner() const
{
    return ownerPod && ownerPod->IsDocked() ? ownerPod->rootCraft : nullptr;
}

bool Missile::CanHit(Collider *c) const
{
    if (c->CollisionType() == ::CollisionType::CastleShield) {
        return !IsCastle(root);
    }
    if (IsPodType(c->CollisionType())) {
        return static_cast<const Pod *>(c)->rootCraft != root;
    }
    return true;
}

void Missile::Sync(const Vec3 &p)
{
    // The blast and the report both read current, so the given position has to be stored before
    // detonating.
    current = p;
    Detonate();
}

void Missile::Detonate()
{
    Leave();
    disabled = 1;
    // The pool may have no shockwave to give; the detonation is still reported then.
    if (Shockwave *blast = TheEffectPool->AllocMissileShockwave(root)) {
        blast->Trigger(current, velocity * 0.5f);
    }
    ReportDetonation(root, this, current);
}

void Missile::OnHitCollider(Collider *c, const Vec3 &point, const Vec3 &, float)
{
    // A shield stops it without a blast.
    if (c->CollisionType() == ::CollisionType::CastleShield) {
        Leave();
        return;
    }
    // Puts the blast at the point of contact instead of the end of this frame's segment.
    current = point;
    Detonate();
}

void Missile::OnHitSphere(GrowingSphere *sphere, const Vec3 &, const Vec3 &, float)
{
    if (sphere->CollisionType() == ::CollisionType::CastleShield && !IsCastle(root)) {
        Leave();
    }
}

void Missile::SelectTarget()
{
    if (StillTarget(target, root)) {
        return;
    }
    target = nullptr;
    const Vec3 up = Unit(current);
    // Only the level part of the direction counts, so a climb or dive doesn't turn the search
    // cone. If nothing level is left, the heading is zero and no candidate passes the angle test.
    const Vec3 heading = Unit(Perpendicular(direction, up));
    float best = 300.0f * 300.0f;
    const TargetList list(root);
    for (int i = 0; i < list.count; i++) {
        Pod *c = list.items[i];
        if (!c || c == root) {
            continue;
        }
        const Vec3 d = c->position - current;
        const float d2 = Dot(d, d);
        // Picks the nearest craft between 87.5 and 300 units away and within 45 degrees of the
        // heading. Distances are compared as squares; at 200 units, the part along the heading
        // must exceed about 141.
        if (d2 < best && d2 > MinRange * MinRange / 4.0f
            && Dot(d, heading) > 0.707f * std::sqrt(d2)) {
            best = d2;
            target = c;
        }
    }
    // A kept target returns early above, so the root is told only when a new one is chosen.
    if (target) {
        ReportTarget(root, this, target);
    }
}

void Missile::Update()
{
    age += FrameTime;
    if (age > Life) {
        Detonate();
        return;
    }
    if (age > 0.2f && !soundStarted) {
        // Set before the search, so a missile that finds no free sound doesn't ask again every
        // frame.
        soundStarted = true;
        sound = TheEffectPool->FindFreeMissileSound(this);
        if (sound) {
            sound->Play();
        }
    }
    if (age > 0.4f) {
        SelectTarget();
        Vec3 aim;
        if (target) {
            aim = LeadPoint(*target, current, velocity.Length(), 5.0f);
        } else {
            aim = current + direction * 100.0f;
            // Without a target, the point 100 units ahead is moved to height 1108, so the missile
            // follows the curve of the world instead of flying off straight.
            aim *= 1108.0f / aim.Length();
        }
        Vec3 steer = Perpendicular(aim - current, direction);
        const float l = steer.Length();
        // Caps the sideways push: an offset of 1 gives an acceleration of 30, while 2 and more
        // give 60.
        if (l > 2.0f) {
            steer *= 2.0f / l;
        }
        acceleration = steer * 30.0f;
        const float s = velocity.Length();
        // Thrust or braking along the direction holds the speed between 80 and 100.
        if (s < 80.0f) {
            acceleration += direction * 10.0f;
        } else if (s > 100.0f) {
            acceleration -= direction * 10.0f;
        }
        if (age > 1.0f) {
            disabled = 0;
        }
        const float r2 = Dot(current, current);
        // The limits are the squares of 1050 and 1200; a guided missile that leaves this band of
        // heights goes off.
        if (r2 < 1102500.0f || r2 > 1440000.0f) {
            Detonate();
            return;
        }
    }
    previous = current;
    // The position moves with the velocity from before this frame's acceleration, which takes
    // effect in the next step.
    current += velocity * FrameTime;
    Set(previous, current);
    velocity += acceleration * FrameTime;
    marker.Follow(current);
    trail.Step(WeaponFragments(WeaponMissile), current);
}

// ---- mines and bombs ----

void Ordnance::SetOwner(Pod *pod, int i)
{
    ownerPod = pod;
    index = i;
    // The virtual type picks the assets, so one binding serves both kinds. Without a model the
    // bounding radius is zero.
    const bool mine = CollisionType() == ::CollisionType::Mine;
    if (TheAssets) {
        shape = mine ? TheAssets->mineShape.get() : TheAssets->bombShape.get();
        const Mesh *model = mine ? TheAssets->mine : TheAssets->bomb;
        boundingRadius = model ? MeshBoundingRadius(*model) : 0.0f;
    }
}

void Ordnance::Leave()
{
    marker.Free();
    if (sound) {
        sound->Stop();
        sound = nullptr;
    }
    if (World()) {
        World()->RemoveCollider(this);
    }
}

void Ordnance::Stop()
{
    Leave();
    age = 0.0f;
    disabled = 1;
    soundStarted = false;
}

bool Ordnance::Place(const Vec3 &p, ParticleEmitter *emitter)
{
    // Checked before anything changes, so a failed placement leaves the object as it was.
    if (!ownerPod || !ownerPod->IsDocked()) {
        return false;
    }
    root = ownerPod->rootCraft;
    age = 0.0f;
    disabled = 1;
    soundStarted = false;
    matrix = Matrix::IdentityMatrix;
    matrix.m[12] = p.x;
    matrix.m[13] = p.y;
    matrix.m[14] = p.z;
    marker.Spawn(emitter, p);
    if (ThePhysicsWorld && !World()) {
        ThePhysicsWorld->AddCollider(this);
    }
    return true;
}

// A false result means that Detonate has run and the object has left the world, so callers must
// return without using World(). The marker is moved only after the life test, as a detonation
// frees it.
bool Ordnance::Age(float life)
{
    age += FrameTime;
    if (age > 0.2f && !soundStarted) {
        soundStarted = true;
        sound = FindSound();
        if (sound) {
            sound->Play();
        }
    }
    if (age > life) {
        Detonate();
        return false;
    }
    marker.Follow(Position());
    return true;
}

void Ordnance::Sync(const Vec3 &p)
{
    matrix.m[12] = p.x;
    matrix.m[13] = p.y;
    matrix.m[14] = p.z;
    Detonate();
}

void Ordnance::Detonate()
{
    // Once it is out of the world a further call does nothing, so two hits in the same step, or a
    // late Sync, can't produce a second blast or report.
    if (!World()) {
        return;
    }
    Leave();
    disabled = 1;
    AllocBlast();
    ReportDetonation(root, this, Position());
}

bool Mine::Lay(const Vec3 &p)
{
    return Place(p, WeaponParticles(WeaponMine));
}

OrdnanceSoundEmitter *Mine::FindSound()
{
    return TheEffectPool->FindFreeMineSound(Position());
}

void Mine::AllocBlast()
{
    if (Shockwave *blast = TheEffectPool->AllocMineShockwave(root)) {
        blast->Trigger(Position(), Vec3::Zero);
    }
}

void Mine::Update()
{
    // Age must run first, so that the timer advances during the arming time too. Its false result
    // also guards the World() pointer used below.
    if (!Age(Life) || age <= ArmTime) {
        return;
    }
    disabled = 0;
    PhysicsWorld *w = World();
    const Vec3 at = Position();
    w->BeginColliders();
    while (Collider *c = w->NextCollider()) {
        // Root isn't compared, so an armed mine is set off by pods of the craft that laid it as
        // well.
        if (!IsPodType(c->CollisionType())) {
            continue;
        }
        const Vec3 d = Translation(c->GetMatrix()) - at;
        // Measured from centre to centre, whatever the size of the pod: 30 along one axis and 39
        // along another gives 2421, below 2500, and triggers it.
        if (Dot(d, d) < Proximity * Proximity) {
            Detonate();
            // Detonating has just removed a collider from the list being walked, so the walk ends
            // here.
            return;
        }
    }
}

bool Bomb::Drop(const Vec3 &p)
{
    return Place(p, WeaponParticles(WeaponBomb));
}

OrdnanceSoundEmitter *Bomb::FindSound()
{
    return TheEffectPool->FindFreeBombSound(Position());
}

void Bomb::AllocBlast()
{
    if (Shockwave *blast = TheEffectPool->AllocBombShockwave(root)) {
        blast->Trigger(Position(), Vec3::Zero);
    }
}

void Bomb::Update()
{
    if (!Age(Life)) {
        return;
    }
    if (Particle *p = marker.Get(); p && marker.emitter) {
        // The marker shrinks from full to half size in each second and then jumps back; at an age
        // of 1.25 s it is at 0.875 of the initial size.
        p->size = (1.0f - 0.5f * (age - std::floor(age))) * marker.emitter->initialSize;
    }
}

// ---- cluster bomblets ----

const SphereSet &SmallProjectileShape()
{
    static const SphereSet *shape = [] {
        static SphereSet s;
        s.MakeSingle(2.0f);
        return &s;
    }();
    return *shape;
}

void ClusterBomblet::SetOwner(Pod *pod, int i)
{
    ownerPod = pod;
    index = i;
    boundingRadius = 2.0f;
    // Called only to build the shared sphere now rather than at the first collision test.
    SmallProjectileShape();
}

const SphereSet *ClusterBomblet::GetShape() const
{
    return &SmallProjectileShape();
}

void ClusterBomblet::SetPosition(const Vec3 &p)
{
    matrix.m[12] = p.x;
    matrix.m[13] = p.y;
    matrix.m[14] = p.z;
}

bool ClusterBomblet::Launch(const Vec3 &start, const Vec3 &craftVelocity, const Vec3 &dir)
{
    if (!ownerPod || !ownerPod->IsDocked()) {
        return false;
    }
    root = ownerPod->rootCraft;
    matrix = Matrix::IdentityMatrix;
    SetPosition(start);
    velocity = craftVelocity + dir * 75.0f;
    // Keeps the launch speed for the lead estimate; later changes to the velocity don't update it.
    speed = velocity.Length();
    target = stuck = nullptr;
    life = Life;
    trail.timer = Trail::Interval;
    disabled = 0;
    marker.Spawn(WeaponParticles(WeaponCluster), start);
    if (ThePhysicsWorld && !World()) {
        ThePhysicsWorld->AddCollider(this);
    }
    return true;
}

Pod *ClusterBomblet::GetOwner() const
{
    return ownerPod && ownerPod->IsDocked() ? ownerPod->rootCraft : nullptr;
}

bool ClusterBomblet::CanCollide(Collider *other) const
{
    const ::CollisionType t = other->CollisionType();
    // Bomblets and satellite shots are passed through whoever owns them, so a cluster doesn't set
    // itself off.
    if (t == ::CollisionType::SatelliteShot || t == ::CollisionType::Bomblet) {
        return false;
    }
    if (IsPodType(t)) {
        return static_cast<const Pod *>(other)->rootCraft != root;
    }
    return true;
}

void ClusterBomblet::OnImpact(Collider *other, const Vec3 &point, const Vec3 &normal, float)
{
    if (!IsPodType(other->CollisionType())) {
        Detonate();
        return;
    }
    Pod *pod = static_cast<Pod *>(other);
    stuck = pod;
    Vec3 local, localNormal;
    // The contact is stored in the pod's own space, so Update can carry the bomblet along as the
    // pod moves and turns. The plain hit point serves as the offset if the pod has no shape to
    // refine it.
    pod->worldMatrix.InverseTransformPoint(point, local);
    pod->worldMatrix.RotateVectorTransposed(normal, localNormal);
    stickOffset = local;
    if (pod->shape) {
        pod->shape->ContactPoint(local, -localNormal, stickOffset);
    }
    disabled = 1;
    // The fuse replaces what was left of the flight time, so a late hit still gets the full two
    // seconds.
    life = StuckLife;
    ReportTarget(root, this, pod);
}

void ClusterBomblet::StickTo(Pod *pod)
{
    // A pod it is already stuck to is ignored, which keeps the exact offset found by OnImpact. For
    // another pod no contact is known, so a fixed offset is used.
    if (pod && pod != stuck) {
        stuck = pod;
        stickOffset = Vec3 { 0.0f, 1.0f, 0.0f };
    }
}

void ClusterBomblet::Sync(const Vec3 &p)
{
    SetPosition(p);
    Detonate();
}

void ClusterBomblet::Detonate()
{
    if (!World()) {
        return;
    }
    // Leaving the world clears stuck but not the matrix or the velocity, which the blast and the
    // report still read.
    Vanish();
    if (Shockwave *blast = TheEffectPool->AllocClusterShockwave(root)) {
        blast->Trigger(Position(), velocity * 0.25f);
    }
    ReportDetonation(root, this, Position());
}

void ClusterBomblet::Vanish()
{
    marker.Free();
    stuck = nullptr;
    if (World()) {
        World()->RemoveCollider(this);
    }
}

void ClusterBomblet::SelectTarget()
{
    if (StillTarget(target, root)) {
        return;
    }
    target = nullptr;
    float best = MaxRange * MaxRange;
    const Vec3 at = Position();
    const TargetList list(root);
    for (int i = 0; i < list.count; i++) {
        Pod *pods[64];
        // Looks at single pods, not just whole crafts, so the nearest part of a craft can be
        // chosen. At most 64 pods of each listed craft are considered.
        const int n = PodsOf(list.items[i], pods, 64);
        for (int j = 0; j < n; j++) {
            const Vec3 d = pods[j]->position - at;
            const float d2 = Dot(d, d);
            // A candidate must be more than 2 units away, nearer than the best so far and in the
            // half space ahead of the velocity.
            if (d2 > 4.0f && d2 < best && Dot(d, velocity) > 0.0f) {
                best = d2;
                target = pods[j];
            }
        }
    }
}

void ClusterBomblet::Update()
{
    if (stuck) {
        // If the pod it clings to dies or leaves its world, the bomblet goes with it, without a
        // blast.
        if (stuck->health <= 0.0f || !stuck->World()) {
            Vanish();
            return;
        }
        life -= FrameTime;
        Vec3 p;
        stuck->worldMatrix.TransformPoint(stickOffset, p);
        SetPosition(p);
        // Taking on the pod's velocity lets a later blast inherit a quarter of the pod's motion.
        velocity = stuck->worldVelocity;
        if (life <= 0.0f) {
            Detonate();
            return;
        }
    } else {
        life -= FrameTime;
        if (life <= 0.0f) {
            // Running out of time in flight ends it quietly; only a stuck bomblet detonates when
            // its time is up.
            Vanish();
            return;
        }
        Vec3 p = Position();
        SelectTarget();
        if (target) {
            const Vec3 aim = LeadPoint(*target, p, speed, Life);
            // Steering acts across the flight path only, at 50 units per second squared, so it
            // turns the bomblet with little effect on its speed.
            velocity += Unit(Perpendicular(aim - p, Unit(velocity))) * (50.0f * FrameTime);
        }
        const Vec3 down = Unit(p) * (50.0f * FrameTime);
        // A constant pull towards height 1100 from both sides keeps the flight near the shell;
        // with a 0.02 s frame it changes the velocity by 1.
        if (p.Length() >= ShellRadius) {
            velocity -= down;
        } else {
            velocity += down;
        }
        p += velocity * FrameTime;
        SetPosition(p);
    }
    marker.Follow(Position());
    if (Particle *p = marker.Get()) {
        // In flight the marker fades over the last third of a second, so 0.2 s left gives 0.6. A
        // stuck one stays opaque until it goes off.
        const float opacity = stuck || life >= 1.0f / 3.0f ? 1.0f : life * 3.0f;
        p->alpha = std::uint16_t(std::clamp(opacity, 0.0f, 1.0f) * 65535.0f);
    }
    trail.Step(WeaponFragments(WeaponCluster), Position());
}
