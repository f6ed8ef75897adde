// The launch stage a craft rises from: it holds the craft while it rises out
// of the surface, folds its three legs, then falls back and sinks away.
#pragma once

#include "core/maths.h"

class Pod;

class LandingGear {
public:
    enum State : int { Idle = 0, Attached = 1, Folding = 2, Falling = 3 };

    static constexpr float FoldStart = 0.35f;        // height fraction
    static constexpr float FallStart = 0.75f;        // height fraction
    static constexpr float FoldRate = 2.243995f;     // radians per height fraction
    static constexpr float MaxLegAngle = 0.7853982f; // pi / 4
    static constexpr float StartFallSpeed = -6.0f;
    static constexpr float FallGain = 2.5f; // per second
    static constexpr float MaxFallSpeed = 7.0f;
    static constexpr float SpinRate = 0.4f; // radians per second
    static constexpr float FloorRadius = 1040.0f;
    // The legs' offsets from the stage's centre, at 120 degree steps.
    static const Vec3 LegOffsets[3];

    explicit LandingGear(Pod *owner);

    // Back to idle, nothing drawn.
    void Reset();
    // Takes the craft's place, with the fall speed at its start.
    void Attach();
    void Update();
    void Render();

    // The owner's height fraction: (radius - 1040) / 60.
    float HeightFraction() const;

    Pod *owner; // the craft
    int state = Idle;
    Quaternion place;
    float height = FloorRadius;
    float fallSpeed = 0.0f;
    float spin = 0.0f;
    float legAngle = 0.0f;
};
