// A moving probe in the physics world's ray list: a segment, optionally swept as a sphere of
// some radius, that hits at most the nearest collider in each step (shells, missiles, beams).
#pragma once

#include "world/physics/collider.h"

#include <cstdint>

class RaySegment {
public:
    Vec3 origin;
    Vec3 direction = Vec3::UnitZ; // unit, or zero for a segment of length 0
    float length = 10.0f;
    std::uint8_t disabled = 0;

    RaySegment() = default;
    RaySegment(const RaySegment &) = delete;
    RaySegment &operator=(const RaySegment &) = delete;
    // Leaves the world (only the base detach runs here, as for Collider).
    virtual ~RaySegment();

    // The probe is a sphere of this radius swept along the segment.
    virtual float Radius() const;
    // The magnitude reported for its hits.
    virtual float HitStrength() const;
    virtual ::CollisionType CollisionType() const;
    virtual Pod *Owner() const;
    virtual bool CanHit(Collider *collider) const;
    // Called by the world at the start of the ray pass; may leave the world.
    virtual void Update();
    virtual void OnHitCollider(
        Collider *collider, const Vec3 &point, const Vec3 &normal, float magnitude);
    virtual void OnHitSphere(
        GrowingSphere *sphere, const Vec3 &point, const Vec3 &normal, float magnitude);
    virtual void OnAttach();
    virtual void OnDetach();

    // The segment from one point to another; coincident points leave a zero direction.
    void Set(const Vec3 &from, const Vec3 &to);
    // Runs Update as if the frame had lasted t seconds (replays a remote shot's time offset).
    // FrameTime is swapped for the call, so this must not be nested.
    void UpdateWithTime(float t);

    PhysicsWorld *World() const { return world; }

private:
    friend class PhysicsWorld;

    RaySegment *next = nullptr;
    PhysicsWorld *world = nullptr;
    std::uint32_t stepMark = 0;
    bool badLogged = false;
};
