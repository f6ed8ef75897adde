// The match's contact callbacks: impact effects near the camera, each kind
// at most as often as its cool-down allows.
#include "session/game_play.h"
#include "world/effects/impact_effects.h"
#include "world/effects/positional_sound.h"
#include "world/physics/collider.h"
#include "world/pools/world_pool.h"

namespace {

// The range is inclusive and measured from the camera, not from the viewed craft. Each callback
// passes its own range, from 200 for blasts up to 800 for shots at a shield.
bool NearCamera(const Vec3 &point, float range)
{
    return CameraPosition().Distance(point) <= range;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Cool-downs

void ImpactCooldowns::Clear()
{
    for (float &t : timers) {
        t = 0.0f;
    }
}

void ImpactCooldowns::Advance(float dt)
{
    // Timers keep falling below zero while unused; Take relies on that, since only a negative
    // timer is ready.
    for (float &t : timers) {
        t -= dt;
    }
}

bool ImpactCooldowns::Take(int timer)
{
    // Zero still counts as waiting, so after Clear a kind needs one Advance with a positive dt
    // first. With a reset of 0.25 and steps of 0.1 the timer runs 0.15, 0.05, -0.05 and is ready
    // after the third step.
    if (timers[timer] >= 0.0f) {
        return false;
    }
    timers[timer] = Reset[timer];
    return true;
}

// ---------------------------------------------------------------------------------------------
// Contacts

void MatchContacts::PlayImpact(int row, const Vec3 &point, const Vec3 &velocity)
{
    // When the row has no idle effect the impact is dropped, yet a cool-down taken by the caller
    // stays spent.
    if (ImpactEffect *e = TheWorldPool.FindFreeImpact(WorldPool::ImpactRow(row))) {
        e->Trigger(point, velocity);
    }
}

void MatchContacts::OnRayInSphere(RaySegment *ray, GrowingSphere *sphere, const Vec3 &point, float)
{
    if (sphere->CollisionType() != CollisionType::CastleShield || !NearCamera(point, 800.0f)) {
        return;
    }
    Pod *owner = ray->Owner();
    // Rays without an owner, or owned by a castle, leave no mark on a shield.
    if (owner && owner->kind != CastleKind) {
        PlayImpact(WorldPool::PoolImpactShield, point, Vec3::Zero);
    }
}

void MatchContacts::OnColliderInSphere(
    Collider *collider, GrowingSphere *sphere, const Vec3 &point, float)
{
    if (!NearCamera(point, 200.0f)) {
        return;
    }
    switch (sphere->CollisionType()) {
    case CollisionType::Mine:
        // Mines and bombs share the Blast timer, so a mine's effect holds back a bomb's for 0.25
        // s, and the other way round.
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
        // Shield touches take no cool-down: each one in range asks for an effect.
        PlayImpact(WorldPool::PoolImpactShield, point, Vec3::Zero);
        break;
    default:
        break;
    }
}

void MatchContacts::OnRayHit(Collider *collider, RaySegment *ray, const Vec3 &point, float)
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
        // Leaving here keeps the -1 timer from reaching Take, where it would index outside the
        // array.
        return;
    }
    if (cooldowns.Take(timer)) {
        PlayImpact(row, point, collider->GetVelocity());
    }
}

void MatchContacts::OnContact(Collider *first, Collider *second, const Vec3 &point, float magnitude)
{
    if (!NearCamera(point, 300.0f)) {
        return;
    }
    const CollisionType a = first->CollisionType(), b = second->CollisionType();
    const auto either = [&](CollisionType t) { return a == t || b == t; };
    // Tested first, so a chunk or missile silences the contact whatever the other collider is.
    if (either(CollisionType::Chunk) || either(CollisionType::Missile)) {
        return;
    }
    if (either(CollisionType::Bomblet)) {
        PlayImpact(WorldPool::PoolImpactCluster, point, first->GetVelocity());
    } else if (either(CollisionType::SolarPanel)) {
        // The magnitude is tested before Take, so a weak touch does not use up the cool-down. A
        // weak panel contact with a pod also ends here and does not fall through to the pod
        // branch.
        if (magnitude > 2.0f && cooldowns.Take(ImpactCooldowns::Solar)) {
            Collider *solar = a == CollisionType::SolarPanel ? first : second;
            PlayImpact(WorldPool::PoolImpactSolar, point, solar->GetVelocity());
        }
    } else if (either(CollisionType::Pod)) {
        if (magnitude > 2.0f && cooldowns.Take(ImpactCooldowns::PodHit)) {
            // A magnitude of 20 still gives the small effect; 20.5 gives the large one.
            PlayImpact(magnitude > 20.0f ? WorldPool::PoolImpactPod : WorldPool::PoolImpactPodSmall,
                point, first->GetVelocity());
        }
    }
}
