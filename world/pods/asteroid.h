// The orbiting rocks of three size classes: each rides a fixed-radius orbit
// about the planet's centre, spins, takes damage from impacts, shots and
// blasts, and when destroyed bursts and is parked until the game gives it
// back. Destroyed rocks above the smallest class split into two of the next
// smaller class (SplitAsteroid), taken from the pool's rows with their ids.
#pragma once

#include "world/effects/pool_row.h"
#include "world/physics/collider.h"

#include <cstdint>

class Mesh;

class Asteroid : public Collider {
public:
    static constexpr int SizeClassCount = 3;
    static constexpr float OrbitRadius = 1100.0f;
    // The fastest orbit: 1/11 rad/s, 100 units/s at the orbit radius.
    static constexpr float MaxAngularSpeed = 0.09090909f;
    static constexpr float Cooldown = 0.1f;

    // Size class 0 to 2 (any other value is refused: false, nothing set):
    // mass 3 x 4^size, the registry's model and shape of that class and the
    // model's bounding radius. False also when the model is missing.
    bool Setup(int sizeClass);
    // On the orbit (radius 1100) of the place quaternion, turning at the
    // angular velocity (rad/s, at most MaxAngularSpeed), with a random spin;
    // full health; enters the world at the front when out of it. A value
    // that is not finite (as from a peer) is taken as the identity orbit or
    // no motion.
    void Launch(const Quaternion &orbit, const Vec3 &angularVelocity);
    // A remote update of the orbit; one that is not finite is ignored.
    void SetOrbit(const Quaternion &orbit);
    // Health 0, disabled, burst at its place; the match hears of it (and may
    // split it) before it is parked at the centre, still in its world.
    void Destroy(Pod *killer);
    void Render();

    void OnImpact(Collider *other, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    void OnShotHit(
        RaySegment *ray, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    void OnBlast(
        GrowingSphere *sphere, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    Vec3 GetVelocity() const override { return worldVelocity; }
    const SphereSet *GetShape() const override { return shape; }
    const Matrix &GetMatrix() const override { return matrix; }
    float GetMass() const override { return mass; }
    ::CollisionType CollisionType() const override { return ::CollisionType::Asteroid; }
    void Update() override;

    std::uint16_t asteroidId = 0;
    int sizeClass = 0;
    Matrix matrix;
    float orbitRadius = 1.0f;
    Quaternion orbit;
    Quaternion spinTurn;
    Vec3 angularVelocity; // rad/s about the planet's centre
    Vec3 spinVelocity;    // rad/s
    Vec3 worldVelocity;
    Mesh *model = nullptr;            // the game data's
    const SphereSet *shape = nullptr; // the registry's
    float mass = 3.0f;
    float health = 0.0f;
    float impactCooldown = 0.0f, blastCooldown = 0.0f;

private:
    void RebuildMatrix();
    void Damage(float amount, Pod *killer);
};

// Launches two asteroids of the next smaller class from its row of the
// pool's rows by size class (an idle one: out of the world, or destroyed and
// parked) flying apart from the asteroid's place; children[i] is null where
// the row had none. Nothing for the smallest class. Returns how many were
// launched.
int SplitAsteroid(const Asteroid &asteroid,
    const PoolRow<Asteroid> (&rows)[Asteroid::SizeClassCount], Asteroid *children[2]);
