// The pooled world objects beside the pods, in the form the world pool and
// the pods need today: the satellite's shots and the weapon pods (the
// effects, shockwaves, chunks, shields, the goal marker, asteroids and debris
// have their own files, included here for the pool). Each
// has the interface the pool hands out and takes back and a plain behaviour;
// the weapon, projectile and debris work fills in their full flight, looks and
// damage behind the same interface.
#pragma once

#include "world/asteroid.h"
#include "world/castle_shield.h"
#include "world/chunk.h"
#include "world/debris.h"
#include "world/goal_marker.h"
#include "world/growing_sphere.h"
#include "world/impact_effects.h"
#include "world/pod.h"
#include "world/positional_sound.h"
#include "world/ray_segment.h"
#include "world/shockwave.h"

class Mesh;
class Sample;

// A collision object with its own matrix and velocity (the base of the pooled
// bodies that are not pods).
class PooledBody : public Collider {
public:
    Vec3 GetVelocity() const override { return velocity; }
    const SphereSet *GetShape() const override { return shape; }
    const Matrix &GetMatrix() const override { return matrix; }
    float GetMass() const override { return mass; }
    void Update() override { }

    Matrix matrix;
    Vec3 velocity;
    const SphereSet *shape = nullptr; // not owned
    float mass = 1.0f;
};

// One of a satellite's two shots: a probe that flies straight from its
// launch point until its range is spent.
class SatelliteShot : public RaySegment {
public:
    static constexpr float Speed = 200.0f;
    static constexpr float Lifetime = 1.5f;

    void SetOwner(Pod *pod) { owner_ = pod; }
    // Adds the shot to the physics world at the point, flying along the unit
    // direction at Speed on top of the carrier's velocity.
    void Launch(const Vec3 &start, const Vec3 &carrierVelocity, const Vec3 &direction);
    void Stop();
    bool InWorld() const { return World() != nullptr; }

    ::CollisionType CollisionType() const override { return ::CollisionType::SatelliteShot; }
    Pod *Owner() const override { return owner_; }
    bool CanHit(Collider *collider) const override;
    void Update() override;
    void OnHitCollider(
        Collider *collider, const Vec3 &point, const Vec3 &normal, float magnitude) override;

    Vec3 velocity;
    float life = 0.0f;

private:
    Pod *owner_ = nullptr;
};

// The weapon kinds, as plain pods of their kind with their model, until the
// weapons give them their ordnance.
class WeaponPod : public Pod {
public:
    explicit WeaponPod(PodKind weaponKind);
    bool Setup() override { return SetupFromRegistry(); }
    PodBlast *AllocExplosion() override;
    ChunkSet *GetChunkSet() const override { return RegistryChunkSet(); }
};

template <PodKind Kind> class WeaponPodOf : public WeaponPod {
public:
    WeaponPodOf()
        : WeaponPod(Kind)
    {
    }
};
using CannonPod = WeaponPodOf<CannonPodKind>;
using BombPod = WeaponPodOf<BombPodKind>;
using MinePod = WeaponPodOf<MinePodKind>;
using MissilePod = WeaponPodOf<MissilePodKind>;
using TurretPod = WeaponPodOf<TurretPodKind>;
using ClusterPod = WeaponPodOf<ClusterPodKind>;
