// Expanding spheres: growth, strength and the base behaviour.
#include "world/physics/growing_sphere.h"

#include "core/app.h"
#include "world/physics/physics_world.h"

// Gives expanding spheres their growth and their default answers: they may hit everything, and
// hits do nothing. Update may end the sphere's membership of its world, so callers must check
// World() after it.
GrowingSphere::~GrowingSphere()
{
    if (world) {
        world->RemoveSphere(this);
    }
}

::CollisionType GrowingSphere::CollisionType() const
{
    return ::CollisionType::None;
}
Pod *GrowingSphere::Owner() const
{
    return nullptr;
}
bool GrowingSphere::CanHitRay(RaySegment *) const
{
    return true;
}
bool GrowingSphere::CanHitCollider(Collider *) const
{
    return true;
}
void GrowingSphere::OnHitCollider(Collider *, const Vec3 &, const Vec3 &, float) { }
void GrowingSphere::OnHitRay(RaySegment *, const Vec3 &, const Vec3 &, float) { }
void GrowingSphere::OnAttach() { }
void GrowingSphere::OnDetach() { }

void GrowingSphere::Configure(float rate, float maximum, float s)
{
    growthRate = rate;
    maxRadius = maximum;
    baseStrength = s;
    strength = s;
}

void GrowingSphere::Update()
{
    radius += growthRate * FrameTime;
    if (radius > maxRadius) {
        if (world) {
            world->RemoveSphere(this);
        }
        return;
    }
    // A radius of 4 leaves a quarter of baseStrength. Up to radius 1 the full value holds, which
    // also avoids a division by zero.
    strength = radius > 1.0f ? baseStrength / radius : baseStrength;
}
