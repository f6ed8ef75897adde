// Debris: the swing over the surface, the drop and the tumble.
#include "world/effects/debris.h"

#include "core/app.h"
#include "display/display.h"
#include "display/mesh.h"
#include "world/physics/physics_world.h"
#include "world/physics/transform.h"

// Moves a large piece along a circle round the planet while it drops and tumbles. Launch stores
// the starting matrix and derives the swing axis from it, so SetModel has to come first; Update
// then advances the angles and Render combines swing, drop and tumble.
Debris::Debris()
{
    spinRate = Random::AbsFloat() * (1.0f / 110.0f);
}

void Debris::SetModel(Group *g)
{
    group = g;
    const float r = g ? g->radius : 0.0f;
    mass = 2.0f * r * r + 50.0f;
    boundingRadius = r;
}

void Debris::Launch(const Matrix &m)
{
    if (ThePhysicsWorld && !World()) {
        ThePhysicsWorld->AddCollider(this);
    }
    current = base = m;
    Vec3 piece;
    m.RotateVector(group ? group->pivot : Vec3::Zero, piece);
    Vec3 at;
    m.GetTranslation(at);
    spinAxis = Cross(piece, at);
    // The cross product vanishes when the pivot is zero or points along the radius; normalising it
    // would then divide by zero, so a fixed axis stands in.
    if (Dot(spinAxis, spinAxis) > 1e-12f) {
        spinAxis.Normalise();
    } else {
        spinAxis = Vec3::UnitX;
    }
    worldVelocity = Vec3::Zero;
    spinAngle = dropDistance = 0.0f;
    tumble = Quaternion::Identity;
    tumbleVelocity = Vec3::Zero;
    lifetime = 0.0f;
}

void Debris::Stop()
{
    lifetime = 0.0f;
    if (World()) {
        World()->RemoveCollider(this);
    }
}

bool Debris::CanCollide(Collider *other) const
{
    const ::CollisionType t = other->CollisionType();
    return t == ::CollisionType::Pod || t == ::CollisionType::SolarPanel;
}

void Debris::Update()
{
    const float dt = FrameTime;
    // Zero means unlimited, so a countdown that passes zero must end in Stop and not run on.
    if (lifetime != 0.0f) {
        lifetime -= dt;
        if (lifetime <= 0.0f) {
            Stop();
            return;
        }
    }
    const Vec3 turn = tumbleVelocity * dt;
    const float angle = turn.Length();
    if (angle > 1e-6f) {
        tumble = Multiply(tumble, Quaternion::FromAxisAngle(angle, turn * (1.0f / angle)));
        tumble.Normalise();
    }
    dropDistance += dt * dropSpeed;
    spinAngle += dt * spinRate;
    Vec3 old;
    current.GetTranslation(old);
    Matrix swing;
    swing.FromQuaternion(Quaternion::FromAxisAngle(spinAngle, spinAxis));
    // Rebuilt from the base with the whole angle each time, so rounding errors do not pile up in
    // the matrix.
    current.Multiply(swing, base);
    Vec3 now;
    current.GetTranslation(now);
    worldVelocity = (now - old) * FrameRate;
}

void Debris::Render()
{
    if (!group || !World() || !TheDisplay) {
        return;
    }
    MatrixStack &w = TheDisplay->World;
    Matrix m = current;
    // The drop goes into a copy, leaving current on its swing path for the velocity taken in
    // Update.
    m.MoveY(-dropDistance);
    w.Load(m);
    w.PushTranslate(group->pivot);
    w.PushRotate(tumble);
    w.PushTranslate(group->pivot * -1.0f);
    TheDisplay->DrawDisplayList(*group);
    w.Pop(3);
}
