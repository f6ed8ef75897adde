// The pooled world objects beside the pods, gathered for the world pool and
// the pods: the effects, shockwaves, chunks, castle shields, the goal marker,
// asteroids and debris (each in its own files), and the plain collision body
// that tests and simple pooled objects build on.
#pragma once

#include "world/castles/castle_shield.h"
#include "world/effects/chunk.h"
#include "world/effects/debris.h"
#include "world/effects/goal_marker.h"
#include "world/effects/impact_effects.h"
#include "world/effects/shockwave.h"
#include "world/pods/asteroid.h"
#include "world/pods/pod.h"

// A collision object with its own matrix and velocity.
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
