// What a pod sets off where it dies: an explosion or a blast, taken from a
// pool by the pod's kind and triggered at the pod's place.
#pragma once

#include "core/maths.h"

class PodBlast {
public:
    virtual ~PodBlast() = default;
    virtual void Trigger(const Vec3 &position, const Vec3 &velocity) = 0;
};
