// The collision part of every body the physics world moves, the codes by which contacts tell
// objects apart, and the shared record of the last contact found.
#pragma once

#include "core/maths.h"

#include <cstdint>

class GrowingSphere;
class PhysicsWorld;
class Pod;
class RaySegment;
class SphereSet;

// What kind of object a collider, ray or growing sphere is. The values travel in game logic
// (and between machines), so they are fixed; 10 is not used.
enum class CollisionType : int {
    None = 0, // base default; debris pieces
    Pod = 1,  // every pod kind but the solar panel; main pods, castles, saucers
    SolarPanel = 2,
    Torch = 3,
    CannonShell = 4,
    TurretShell = 5,
    Missile = 6,
    Mine = 7, // also the blasts of mine, fuel, missile, satellite and cluster shockwaves
    Bomb = 8, // also the blast of the bomb shockwave
    CastleShield = 9,
    SatelliteShot = 11,
    Chunk = 12,
    Asteroid = 13,
    Bomblet = 14,
};

// The result of the last narrow-phase test. Contact callbacks get references into a copy of
// it that lives only for the duration of the callback.
struct ContactInfo {
    Vec3 point;
    Vec3 normal;
    float magnitude = 0.0f;
};

// A body with a sphere-set shape. A collider is free while it is in no world; being in no
// world is also what marks a pooled object as free.
class Collider {
public:
    float boundingRadius = 0.0f;
    float drag = 0.0f;
    std::uint8_t disabled = 0; // stays in its world but every test skips it

    Collider() = default;
    Collider(const Collider &) = delete;
    Collider &operator=(const Collider &) = delete;
    // Leaves the world. Only the base detach runs here; a class whose OnDetach matters must
    // leave the world in its own destructor.
    virtual ~Collider();

    // A force (in world units) pushing at a world point.
    virtual void ApplyImpulse(const Vec3 &force, const Vec3 &point);
    // Contact callbacks; the normal points away from the other object.
    virtual void OnImpact(Collider *other, const Vec3 &point, const Vec3 &normal, float magnitude);
    virtual void OnShotHit(RaySegment *ray, const Vec3 &point, const Vec3 &normal, float magnitude);
    virtual void OnBlast(
        GrowingSphere *sphere, const Vec3 &point, const Vec3 &normal, float magnitude);
    virtual Vec3 GetVelocity() const = 0;          // world units per second
    virtual const SphereSet *GetShape() const = 0; // null: never collides
    virtual const Matrix &GetMatrix() const = 0;   // its translation row is the centre
    virtual float GetMass() const = 0;
    virtual ::CollisionType CollisionType() const;
    virtual Pod *GetOwner() const; // the owning craft, or null
    virtual bool CanCollide(Collider *other) const;
    // Called by the world at the start of each step; may leave the world.
    virtual void Update() = 0;
    virtual void OnAttach();
    virtual void OnDetach();

    PhysicsWorld *World() const { return world; }

private:
    friend class PhysicsWorld;

    Collider *next = nullptr;       // the world's collider list
    Collider *nextInCell = nullptr; // the grid cell's chain, rebuilt every step
    PhysicsWorld *world = nullptr;
    int cell = -1;                // the cell it is chained in, -1 when in none
    std::uint32_t stepMark = 0;   // the last step that updated it
    bool badCentreLogged = false; // a non-finite centre was reported
};
