// Saucers: hovering enemies that fire satellite shots. A saucer floats at
// radius 1100 with damped drift and yaw; a game saucer is a match
// participant that rises out of its castle's chute, thrusts along its nose
// and attacks the nearest craft; a local saucer, simulated on the machine
// that owns it, steers between waypoints round its target.
#pragma once

#include "world/effects/positional_sound.h"
#include "world/pods/pod.h"
#include "world/pods/satellite_shot.h"

class Saucer : public Pod {
public:
    static constexpr float Height = 1100.0f;

    Saucer();
    ~Saucer() override;

    // The "SaucerAlt" model and shape (there is no other saucer model).
    bool Setup() override;
    float Mass() const override { return 30.0f; }
    void Explode(Pod *killer) override;
    PodBlast *AllocExplosion() override;
    ChunkSet *GetChunkSet() const override { return RegistryChunkSet(true); }

    void OnImpact(Collider *other, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    void OnShotHit(
        RaySegment *ray, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    float GetMass() const override { return 30.0f; }
    void UpdateBody() override;
    void OnAttach() override;
    void OnDetach() override;

    // Launches the shot from the saucer along the unit direction; false while
    // the last one is still in flight.
    using Pod::Fire;
    bool Fire(const Vec3 &direction);

    SatelliteShot shot;
    PositionalSound ambient;
};

class GameSaucer : public Saucer {
public:
    enum State : int { Alive = 0, Dying = 1, Dead = 2 };
    static constexpr int MaxName = 19;
    static constexpr float RiseTime = 2.0f;
    static constexpr float DeathTime = 4.0f;
    static constexpr float AttackRange = 200.0f;

    // The match's pass, every frame (the physics world's pass is UpdateBody).
    virtual void MatchUpdate();
    virtual bool IsLocal() const = 0;
    // A report for the network; nothing here.
    virtual void SendKilledBy(Pod *) { }

    void Reset() override;
    void Explode(Pod *killer) override;
    void UpdateBody() override;

    // Out of a chute: at the variant's starting height with that motion
    // (radians per second about the planet's centre).
    void Launch(const Quaternion &place, const Quaternion &orientation, const Vec3 &motion);
    void SetName(const char *text);
    // The height of the variant's rise at that age.
    static float RiseHeight(int variant, float age);
    void ApplyThrust();
    void Attack();

    State state = Alive;
    int variant = 0;
    char name[MaxName + 1] = {};
    float turnInput = 0.0f, thrustInput = 1.0f;
    float deathTimer = 0.0f;
    float age = 0.0f;
    float attackTimer = 1.0f;
};

class LocalSaucer : public GameSaucer {
public:
    static constexpr float WaypointReach = 20.0f;
    static constexpr float WaypointStep = 100.0f;

    bool IsLocal() const override { return true; }
    void Reset() override;
    void MatchUpdate() override;
    void Explode(Pod *killer) override;

    void Steer();
    void PickWaypoint();
    void TurnToWaypoint();

    Vec3 waypoint;
    float waypointTimer = 0.0f;
};

// The first castle of the running match that is alive, or null.
Pod *FirstLiveCastle();
