// Satellite shots: flight over the shell, bursts and fading.
#include "world/pods/satellite_shot.h"

#include "core/app.h"
#include "display/particles.h"
#include "world/assets/asset_registry.h"
#include "world/effects/effect_pool.h"
#include "world/physics/physics_world.h"
#include "world/pods/pod.h"

#include <algorithm>

namespace {
// Moves a satellite shot over a sphere of radius 1100 about the origin, from Launch until it
// bursts, is wiped out or runs out of life. Being in the physics world is what marks a shot as in
// flight: Launch adds it, and Vanish, which the other endings go through, takes it out.
constexpr float ShellRadius = 1100.0f;

ParticleEmitter *ShotParticles()
{
    return TheAssets ? TheAssets->weaponParticles[WeaponSatellite] : nullptr;
}
} // namespace

SatelliteShot::SatelliteShot()
{
    boundingRadius = 2.0f;
}

const SphereSet *SatelliteShot::GetShape() const
{
    return &SmallProjectileShape();
}

void SatelliteShot::Launch(const Vec3 &start, const Vec3 &carrierVelocity, const Vec3 &dir)
{
    matrix = Matrix::IdentityMatrix;
    matrix.m[12] = start.x;
    matrix.m[13] = start.y;
    matrix.m[14] = start.z;
    velocity = carrierVelocity + dir * Speed;
    speed = velocity.Length();
    life = Lifetime;
    trail.timer = Trail::Interval;
    marker.Spawn(ShotParticles(), start);
    if (ThePhysicsWorld && !World()) {
        ThePhysicsWorld->AddCollider(this);
    }
}

void SatelliteShot::Vanish()
{
    marker.Free();
    if (World()) {
        World()->RemoveCollider(this);
    }
}

void SatelliteShot::Stop()
{
    Vanish();
    life = 0.0f;
    trail.timer = Trail::Interval;
    speed = 0.0f;
}

void SatelliteShot::Explode()
{
    if (!World()) {
        return;
    }
    Vanish();
    // The shot is gone even if the pool has no shockwave to give.
    if (Shockwave *blast = TheEffectPool->AllocSatelliteShockwave(owner_)) {
        blast->Trigger(Position(), velocity * 0.1f);
    }
}

bool SatelliteShot::CanCollide(Collider *other) const
{
    return !owner_ || other != static_cast<const Collider *>(owner_);
}

void SatelliteShot::Update()
{
    life -= FrameTime;
    // Running out of life makes no burst.
    if (life <= 0.0f) {
        Vanish();
        return;
    }
    const Vec3 old = Position();
    Vec3 p = old + velocity * FrameTime;
    const float r = p.Length();
    // The straight step leaves the sphere, so the point is pulled back and the velocity turned to
    // match. From (1100, 0, 0) at (0, 100, 0), a 0.1 s step reaches (1100, 10, 0), is scaled to
    // about (1099.95, 10, 0), and the velocity becomes about (-0.45, 100, 0).
    if (r > 0.0f) {
        p *= ShellRadius / r;
    }
    matrix.m[12] = p.x;
    matrix.m[13] = p.y;
    matrix.m[14] = p.z;
    const Vec3 moved = p - old;
    const float l = moved.Length();
    if (l > 0.0f) {
        velocity = moved * (speed / l);
    }
    marker.Follow(p);
    if (Particle *m = marker.Get()) {
        // Fades over the last 0.2 s: 0.1 s left gives half opacity.
        const float opacity = life >= 0.2f ? 1.0f : life * 5.0f;
        m->alpha = std::uint16_t(std::clamp(opacity, 0.0f, 1.0f) * 65535.0f);
    }
    if (TheAssets) {
        trail.Step(TheAssets->weaponFragments[WeaponSatellite], p);
    }
}
