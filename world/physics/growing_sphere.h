// An expanding sphere in the physics world's sphere list (a blast, a shield): it grows each
// step, hits every collider and ray within reach, and leaves its world past its largest size.
#pragma once

#include "world/physics/collider.h"

#include <cstdint>

class GrowingSphere {
public:
    float growthRate = 50.0f; // units per second
    float maxRadius = 100.0f;
    float baseStrength = 10000.0f;
    float radius = 0.0f;
    float strength = 10000.0f; // the current strength: the magnitude of its hits
    std::uint8_t disabled = 0;

    GrowingSphere() = default;
    GrowingSphere(const GrowingSphere &) = delete;
    GrowingSphere &operator=(const GrowingSphere &) = delete;
    // Leaves the world (only the base detach runs here, as for Collider).
    virtual ~GrowingSphere();

    virtual Vec3 Centre() const = 0;
    virtual ::CollisionType CollisionType() const;
    virtual Pod *Owner() const;
    virtual bool CanHitRay(RaySegment *ray) const;
    virtual bool CanHitCollider(Collider *collider) const;
    // Grows by the rate over FrameTime; past the largest radius the sphere leaves its world,
    // else its strength falls as 1 / radius beyond radius 1.
    virtual void Update();
    virtual void OnHitCollider(
        Collider *collider, const Vec3 &point, const Vec3 &normal, float magnitude);
    virtual void OnHitRay(RaySegment *ray, const Vec3 &point, const Vec3 &normal, float magnitude);
    virtual void OnAttach();
    virtual void OnDetach();

    void Configure(float rate, float maxRadius, float strength);

    PhysicsWorld *World() const { return world; }

private:
    friend class PhysicsWorld;

    GrowingSphere *next = nullptr;
    PhysicsWorld *world = nullptr;
    std::uint32_t stepMark = 0;
    bool badLogged = false;
};
