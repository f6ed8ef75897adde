// A large falling piece of a collapsing castle or of the finale: it swings
// over the surface about an axis through the planet's centre, drops and
// tumbles, pushes pods and solar panels aside and cannot be hurt. Its owner
// holds it, gives it its shape and sets its swing, drop and tumble.
#pragma once

#include "world/physics/collider.h"

class Group;

class Debris : public Collider {
public:
    Debris();

    // Its piece of the model: mass 2 r^2 + 50 and bounding radius r, with r
    // the group's bounding radius.
    void SetModel(Group *group);
    // Enters the world at the front (when out of it) at the matrix, at rest;
    // the owner then sets spin rate, drop speed, tumble and lifetime.
    void Launch(const Matrix &matrix);
    // Lifetime 0 and out of the world.
    void Stop();
    void Render();

    Vec3 GetVelocity() const override { return worldVelocity; }
    const SphereSet *GetShape() const override { return shape; }
    const Matrix &GetMatrix() const override { return current; }
    float GetMass() const override { return mass; }
    ::CollisionType CollisionType() const override { return ::CollisionType::None; }
    bool CanCollide(Collider *other) const override;
    void Update() override;

    Group *group = nullptr;           // the owner's model's, not owned
    const SphereSet *shape = nullptr; // set by the owner
    float mass = 200.0f;
    float spinRate = 0.0f; // rad/s about the spin axis
    float spinAngle = 0.0f;
    float dropSpeed = 0.0f;
    float dropDistance = 0.0f;
    Vec3 spinAxis;
    Matrix current;
    Matrix base;
    Vec3 worldVelocity;
    Vec3 tumbleVelocity; // rad/s
    Quaternion tumble;
    float lifetime = 0.0f; // 0: unlimited
};
