// The goal of an arcade level: a "Portal" effect that rides on a castle and
// stays where the castle dies, and the first flying player craft that comes
// within 10 units of it reaches the goal.
#pragma once

#include "world/effects/impact_effects.h"

class Pod;

class GoalMarker : public PositionalSound {
public:
    static constexpr float ReachSquared = 100.0f;

    // Its looping voice on "AmbientPortal" when that sound loaded.
    void Setup();
    // Rides on the castle, with a "Portal" instance at its place.
    void Attach(Pod *castle);
    // Ends the instance and the sound; bound to nothing.
    void Detach();
    // Once a frame during a match: follows the living castle (or stays put
    // and sounds once it died), moves the instance, and tells the match of
    // the first player craft in reach.
    void Update();

    Pod *castle = nullptr;
    Quaternion place;   // the castle's; identity while unbound
    Vec3 placeVelocity; // rad/s about the planet's centre
    // position and velocity (the emitter's) are the world position and velocity.
    EffectRun portal;

private:
    void CopyCastle();
};
