// The plain behaviour of the pooled objects beside the pods.
#include "world/pool_objects.h"

#include "core/app.h"
#include "display/mesh.h"
#include "world/asset_registry.h"
#include "world/chunk_set.h"
#include "world/physics_world.h"
#include "world/world_pool.h"

// Flies a satellite's shot as a ray through the physics world and supplies the weapon pods' kind
// and explosion. Launch sets the first segment before adding the ray, Update moves it on until its
// life runs out, and a hit triggers a shockwave, if the pool yields one, before Stop removes the
// ray.
void SatelliteShot::Launch(const Vec3 &start, const Vec3 &carrierVelocity, const Vec3 &dir)
{
    origin = start;
    direction = dir;
    velocity = carrierVelocity + dir * Speed;
    length = velocity.Length() * (FrameTime > 0.0f ? FrameTime : 0.033f);
    life = Lifetime;
    if (ThePhysicsWorld && !World()) {
        ThePhysicsWorld->AddRay(this);
    }
}

void SatelliteShot::Stop()
{
    if (World()) {
        World()->RemoveRay(this);
    }
}

bool SatelliteShot::CanHit(Collider *c) const
{
    // A shot with an owner passes through that owner's colliders; without one it can hit any
    // collider, even one whose owner is also null.
    return c->GetOwner() != owner_ || !owner_;
}

void SatelliteShot::Update()
{
    const Vec3 step = velocity * FrameTime;
    origin += direction * length;
    length = step.Length();
    life -= FrameTime;
    if (life <= 0.0f) {
        Stop();
    }
}

void SatelliteShot::OnHitCollider(Collider *, const Vec3 &, const Vec3 &, float)
{
    if (Shockwave *blast = TheWorldPool.AllocSatelliteShockwave(owner_)) {
        blast->Trigger(origin, Vec3::Zero);
    }
    Stop();
}

WeaponPod::WeaponPod(PodKind weaponKind)
{
    kind = weaponKind;
}

PodBlast *WeaponPod::AllocExplosion()
{
    return TheWorldPool.AllocPodExplosion();
}
