// Placement by orientation and position, and on the planet's shell by place and radius.
#include "world/physics/transform.h"

#include "core/log.h"

#include <cmath>

// Keeps an object's place, its cached position and its matrix in agreement, and holds the
// quaternion helpers for that. On the shell, SetPlace derives the position from the place and
// radius, while SetRadius just rescales the cached position and so relies on its direction being
// current. UpdateMatrix builds from the place, radius and orientation and writes nothing back to
// the object.
bool IsFinite(const Vec3 &v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFinite(const Quaternion &q)
{
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

Transform::~Transform() = default;

void Transform::SetOrientation(const Quaternion &q)
{
    orientation = q;
}

void Transform::SetModel(Mesh *m)
{
    model = m;
}

void Transform::UpdateMatrix(Matrix &out)
{
    out.FromTranslation(position);
    out.RotateByQuaternion(orientation);
}

void GlobeTransform::SetPlace(const Quaternion &q, float r)
{
    // Tested before anything is stored, so a refused call leaves place, radius and position as a
    // matching set.
    if (!IsFinite(q) || !std::isfinite(r)) {
        Log::Printf("GlobeTransform: refused a place that is not finite\n");
        return;
    }
    place = q;
    radius = r;
    Matrix m;
    m.FromQuaternion(place);
    m.MoveY(radius);
    m.GetTranslation(position);
}

void GlobeTransform::SetPlaceQuaternion(const Quaternion &q)
{
    SetPlace(q, radius);
}

void GlobeTransform::SetRadius(float r)
{
    if (!std::isfinite(r)) {
        Log::Printf("GlobeTransform: refused a radius that is not finite\n");
        return;
    }
    radius = r;
    position.SetLength(radius);
}

void GlobeTransform::UpdateMatrix(Matrix &out)
{
    out.FromQuaternion(place);
    out.MoveY(radius);
    out.RotateByQuaternion(orientation);
}

void KeepYawOnly(Quaternion &q)
{
    q.x = 0.0f;
    q.z = 0.0f;
    // A half turn about X has w = 0 and y = 0, so nothing is left to normalise and the length
    // would be a zero divisor.
    if (q.w * q.w + q.y * q.y < 1e-12f) {
        q = Quaternion::Identity;
    } else {
        q.Normalise();
    }
}

Quaternion Multiply(const Quaternion &a, const Quaternion &b)
{
    return { a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
        a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w };
}
