// Motion on the planet's shell: forces into rotation vectors, and one step of integration.
#include "world/physics/rigid_body.h"

#include "core/app.h"
#include "core/log.h"
#include "world/physics/physics_world.h"

#include <cmath>

void RigidBody::SetModel(Mesh *m, float modelRadius)
{
    model = m;
    if (m) {
        boundingRadius = modelRadius;
    }
}

void RigidBody::UpdateMatrix(Matrix &out)
{
    GlobeTransform::UpdateMatrix(out);
    out.GetTranslation(position);
    worldVelocity = Cross(velocity, position);
    speed = worldVelocity.Length();
}

void RigidBody::ClearMotion(bool keepSpin)
{
    worldVelocity = Vec3::Zero;
    speed = 0.0f;
    velocity = Vec3::Zero;
    force = Vec3::Zero;
    if (!keepSpin) {
        spin = Vec3::Zero;
        torque = Vec3::Zero;
    }
}

void RigidBody::AddForceAt(const Vec3 &f, const Vec3 &point)
{
    const float r2 = radius * radius;
    if (!(r2 > 0.0f)) {
        return; // a body at the planet's centre has no shell to move on
    }
    Vec3 c;
    GetMatrix().GetTranslation(c);
    const Vec3 d = c - point;
    const float d2 = Dot(d, d);
    if (d2 < 1e-6f) {
        // At the centre: all of it moves the body.
        const Vec3 m = Cross(c, f);
        force += Vec3 { m.x / r2, m.y / r2, m.z / r2 };
        return;
    }
    const Vec3 n = d * (1.0f / std::sqrt(d2));
    const Vec3 along = n * Dot(f, n);
    const Vec3 m = Cross(c, along);
    force += Vec3 { m.x / r2, m.y / r2, m.z / r2 };

    const Vec3 t = Cross(d, f);
    const Vec3 turn { t.x / d2, t.y / d2, t.z / d2 };
    Matrix placeFrame;
    placeFrame.FromQuaternion(place);
    Vec3 local;
    placeFrame.RotateVectorTransposed(turn, local);
    torque += local;
}

void RigidBody::Integrate()
{
    const float dt = FrameTime;
    const float mass = GetMass();

    if (drag != 0.0f && World()) {
        force -= velocity * (drag * World()->airDensity);
    }
    const Vec3 dv = force * dt * (1.0f / mass);
    const Vec3 oldVelocity = velocity;
    Vec3 newVelocity = velocity + dv;
    if (Dot(newVelocity, newVelocity) * (radius * radius) > kMaxSpeed * kMaxSpeed) {
        newVelocity.SetLength(kMaxSpeed / std::fabs(radius));
    }
    // The step moves by the mean of the old and the new velocity before the limit.
    Quaternion newPlace = place;
    const Vec3 move = oldVelocity * dt + dv * (0.5f * dt);
    const float move2 = Dot(move, move);
    if (move2 > 1e-12f) {
        const float angle = std::sqrt(move2);
        newPlace = Multiply(place, Quaternion::FromAxisAngle(-angle, move * (1.0f / angle)));
    }

    const Vec3 ds = torque * dt * (1.0f / mass);
    const Vec3 oldSpin = spin;
    Vec3 newSpin = spin + ds;
    if (Dot(newSpin, newSpin) > 157.91368f) {
        newSpin.SetLength(kMaxSpin);
    }
    Quaternion newOrientation = orientation;
    const Vec3 turn = oldSpin * dt + ds * (0.5f * dt);
    const float turn2 = Dot(turn, turn);
    if (turn2 > 1e-12f) {
        const float angle = std::sqrt(turn2);
        newOrientation
            = Multiply(orientation, Quaternion::FromAxisAngle(angle, turn * (1.0f / angle)));
    }
    newPlace.Normalise();
    newOrientation.Normalise();

    if (!IsFinite(newPlace) || !IsFinite(newOrientation) || !IsFinite(newVelocity)
        || !IsFinite(newSpin)) {
        // A bad force (a body at the centre, a corrupt impulse) must not carry the body
        // off the shell: it stays where it was and stops.
        if (!parkedLogged) {
            Log::Printf("RigidBody: motion not finite, body stopped in place\n");
            parkedLogged = true;
        }
        ClearMotion(false);
        return;
    }
    parkedLogged = false;
    place = newPlace;
    orientation = newOrientation;
    velocity = newVelocity;
    spin = newSpin;
    force = Vec3::Zero;
    torque = Vec3::Zero;
}

void RigidBody::ApplyImpulse(const Vec3 &f, const Vec3 &point)
{
    AddForceAt(f, point);
}

Vec3 RigidBody::GetVelocity() const
{
    return worldVelocity;
}

float RigidBody::GetMass() const
{
    return 1.0f;
}

void RigidBody::Update()
{
    Integrate();
}
