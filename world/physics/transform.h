// Placement of objects: a plain orientation and position, and placement on the planet's
// shell by a place quaternion (the turn that carries +Y to the object) and a radius.
#pragma once

#include "core/maths.h"

class Mesh;

// True when every component is finite.
bool IsFinite(const Vec3 &v);
bool IsFinite(const Quaternion &q);
// a (x) b, the Hamilton product: the turn b applied in the frame a has already turned to.
Quaternion Multiply(const Quaternion &a, const Quaternion &b);
// Keeps only the turn about Y (an upright body's yaw); none when nothing is left.
void KeepYawOnly(Quaternion &q);

class Transform {
public:
    Quaternion orientation; // the object's own turn; w exactly 1 means none
    Vec3 position;          // cached world position
    Mesh *model = nullptr;  // not owned

    Transform() = default;
    virtual ~Transform();

    void SetOrientation(const Quaternion &q);
    void SetModel(Mesh *model);
    // out = translation to the position, turned first by the orientation.
    virtual void UpdateMatrix(Matrix &out);
};

class GlobeTransform : public Transform {
public:
    Quaternion place;
    float radius = 1.0f; // distance from the planet's centre

    // Store both and rebuild the cached position. A place or radius that is not finite is
    // refused (nothing changes) and logged, so it can never reach the grid.
    void SetPlace(const Quaternion &place, float radius);
    void SetPlaceQuaternion(const Quaternion &place);
    void SetRadius(float radius);
    // out = the place's rotation moved out along its Y axis by the radius, turned first by
    // the orientation.
    void UpdateMatrix(Matrix &out) override;
};
