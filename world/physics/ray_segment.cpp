// Probes: their segment and the base behaviour.
#include "world/physics/ray_segment.h"

#include "core/app.h"
#include "world/physics/physics_world.h"

RaySegment::~RaySegment()
{
    if (world) {
        world->RemoveRay(this);
    }
}

float RaySegment::Radius() const
{
    return 0.0f;
}
float RaySegment::HitStrength() const
{
    return 1.0f;
}
::CollisionType RaySegment::CollisionType() const
{
    return ::CollisionType::None;
}
Pod *RaySegment::Owner() const
{
    return nullptr;
}
bool RaySegment::CanHit(Collider *) const
{
    return true;
}
void RaySegment::Update() { }
void RaySegment::OnHitCollider(Collider *, const Vec3 &, const Vec3 &, float) { }
void RaySegment::OnHitSphere(GrowingSphere *, const Vec3 &, const Vec3 &, float) { }
void RaySegment::OnAttach() { }
void RaySegment::OnDetach() { }

void RaySegment::Set(const Vec3 &from, const Vec3 &to)
{
    origin = from;
    direction = to - from;
    length = direction.Length();
    if (length > 1e-12f) {
        direction = direction * (1.0f / length);
    }
}

void RaySegment::UpdateWithTime(float t)
{
    // Restored even if Update throws, so the frame time of the rest of the frame is right.
    struct Restore {
        float saved;
        ~Restore() { FrameTime = saved; }
    } restore { FrameTime };
    FrameTime = t;
    Update();
}
