// The shot a satellite or saucer fires: a small sphere that keeps its speed
// and follows the shell at radius 1100 until its life runs out, and bursts
// into a satellite shockwave on whatever it touches.
#pragma once

#include "world/physics/collider.h"
#include "world/pods/projectiles.h"

class SatelliteShot : public Collider {
public:
    static constexpr float Speed = 100.0f;
    static constexpr float Lifetime = 2.0f;

    SatelliteShot();
    void SetOwner(Pod *pod) { owner_ = pod; }
    // Adds the shot to the physics world at the point, flying along the unit
    // direction at Speed on top of the carrier's velocity.
    void Launch(const Vec3 &start, const Vec3 &carrierVelocity, const Vec3 &direction);
    void Stop();
    void Explode();
    void Vanish();
    bool InWorld() const { return World() != nullptr; }
    Vec3 Position() const { return { matrix.m[12], matrix.m[13], matrix.m[14] }; }

    Vec3 GetVelocity() const override { return velocity; }
    const SphereSet *GetShape() const override;
    const Matrix &GetMatrix() const override { return matrix; }
    float GetMass() const override { return 0.001f; }
    ::CollisionType CollisionType() const override { return ::CollisionType::SatelliteShot; }
    bool CanCollide(Collider *other) const override;
    void Update() override;
    void OnImpact(Collider *, const Vec3 &, const Vec3 &, float) override { Explode(); }
    void OnShotHit(RaySegment *, const Vec3 &, const Vec3 &, float) override { Explode(); }
    void OnBlast(GrowingSphere *, const Vec3 &, const Vec3 &, float) override { Vanish(); }

    Matrix matrix;
    float speed = 0.0f;
    Vec3 velocity;
    float life = 0.0f;
    Trail trail;
    Marker marker;

private:
    Pod *owner_ = nullptr;
};
