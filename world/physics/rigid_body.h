// A body that moves on the planet's shell: its motion is a rotation vector about the planet's
// centre, its spin a rotation vector in its place frame, and forces turn into both.
#pragma once

#include "world/physics/collider.h"
#include "world/physics/transform.h"

class RigidBody : public GlobeTransform, public Collider {
public:
    // The fastest a body moves over the shell (units per second) and turns (radians/second).
    static constexpr float kMaxSpeed = 200.0f;
    static constexpr float kMaxSpin = 12.566371f; // 4 pi

    Vec3 worldVelocity; // units per second, rebuilt with the matrix
    float speed = 0.0f; // length of the world velocity
    Vec3 velocity;      // radians per second about an axis through the centre, world axes
    Vec3 spin;          // radians per second, place-frame axes
    Vec3 force;         // accumulates velocity change (angular units), cleared each step
    Vec3 torque;        // accumulates spin change, cleared each step

    // Stores the model; a model gives the collision part its bounding radius (the
    // model's, which the caller reads from it). No model keeps the radius.
    void SetModel(Mesh *model, float modelRadius);
    // As GlobeTransform, then the position and the world velocity (velocity x position).
    void UpdateMatrix(Matrix &out) override;
    void ClearMotion(bool keepSpin);
    // A force at a world point: its part along the line to the centre moves the body, the
    // rest turns it. A body of radius 0 takes no force.
    void AddForceAt(const Vec3 &force, const Vec3 &point);
    // One step of FrameTime: drag, speed and spin limits, new place and orientation. The
    // owner rebuilds the matrix afterwards. A step that would leave the place or the motion
    // not finite is not taken: the body stays where it is, stops, and the log says so once.
    void Integrate();

    void ApplyImpulse(const Vec3 &force, const Vec3 &point) override;
    Vec3 GetVelocity() const override;
    float GetMass() const override;
    void Update() override;

private:
    bool parkedLogged = false;
};
