// The base behaviour of the three kinds of collision objects.
#include "world/physics/collider.h"

#include "world/physics/growing_sphere.h"
#include "world/physics/physics_world.h"
#include "world/physics/ray_segment.h"

// Default answers for a collision body: pushes and contacts are ignored, collisions with all
// others are allowed, and there is no type or owner. Destruction takes the body out of its world,
// whose lists would otherwise keep a dangling pointer.
Collider::~Collider()
{
    if (world) {
        world->RemoveCollider(this);
    }
}

void Collider::ApplyImpulse(const Vec3 &, const Vec3 &) { }
void Collider::OnImpact(Collider *, const Vec3 &, const Vec3 &, float) { }
void Collider::OnShotHit(RaySegment *, const Vec3 &, const Vec3 &, float) { }
void Collider::OnBlast(GrowingSphere *, const Vec3 &, const Vec3 &, float) { }
::CollisionType Collider::CollisionType() const
{
    return ::CollisionType::None;
}
Pod *Collider::GetOwner() const
{
    return nullptr;
}
bool Collider::CanCollide(Collider *) const
{
    return true;
}
void Collider::OnAttach() { }
void Collider::OnDetach() { }
