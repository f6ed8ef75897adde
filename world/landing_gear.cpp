// The launch stage under a rising craft.
#include "world/landing_gear.h"

#include "world/player_pod.h"

// Holds the offsets of three legs, each 2.3 from the axis and 120 degrees apart, and works out the
// craft's height as a fraction; the remaining hooks do nothing.
const Vec3 LandingGear::LegOffsets[3] = {
    { 1.15f, 1.992f, 3.2f },
    { 1.15f, -1.992f, 3.2f },
    { -2.3f, 0.0f, 3.2f },
};

LandingGear::LandingGear(PlayerPod *craft)
    : owner(craft)
{
}

void LandingGear::Reset() { }

void LandingGear::Attach() { }

void LandingGear::Update() { }

void LandingGear::Render() { }

float LandingGear::HeightFraction() const
{
    // At 30 above FloorRadius this is 0.5. It is not clamped, so it can pass 1 or go negative.
    return owner ? (owner->radius - FloorRadius) / 60.0f : 0.0f;
}
