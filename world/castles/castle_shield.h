// The sphere round a castle: it pushes away and blasts what touches it,
// stops the shells and missiles of other crafts, and weakens with each hit
// until it fails and leaves the world (the castle notices and reports it).
#pragma once

#include "world/physics/growing_sphere.h"

class CastleShield : public GrowingSphere {
public:
    static constexpr float ShieldBlast = 30000.0f;
    static constexpr float HitCooldown = 0.1f;

    // Round the castle at its size + 10 (its assembly size; 10 for a lone
    // pod), intact, at the front of the physics world's spheres.
    void Attach(Pod *castle);
    // Leaves the world; the castle is forgotten.
    void Release();
    void Update() override;
    void Render();

    Vec3 Centre() const override;
    ::CollisionType CollisionType() const override { return ::CollisionType::CastleShield; }
    Pod *Owner() const override { return castle; }
    // Nothing of the castle's own.
    bool CanHitCollider(Collider *collider) const override;
    bool CanHitRay(RaySegment *ray) const override;
    void OnHitCollider(
        Collider *collider, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    void OnHitRay(RaySegment *ray, const Vec3 &point, const Vec3 &normal, float magnitude) override;

    Pod *castle = nullptr;
    float shieldStrength = 1.0f; // 1 intact, 0 failed
    float weakening = 1.0f;
    float hitCooldown = 0.0f;
    float timer = 0.0f;
    float turnA = 0.0f, turnB = 0.0f, flicker = 0.0f;

private:
    void Weaken(float amount);
};
