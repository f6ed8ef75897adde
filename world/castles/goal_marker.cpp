// The goal marker: riding on its castle, the portal, the goal test.
#include "world/castles/goal_marker.h"

#include "world/assets/asset_registry.h"
#include "world/match_link.h"
#include "world/pods/pod.h"

// Keeps a portal effect and a looping sound at the place of one castle. While that castle has
// health, Update copies its motion; once health is gone the copying stops, so the last position
// stays, the velocities become zero and the sound starts. Until Attach has bound a castle, Update
// returns at once.
void GoalMarker::Setup()
{
    if (TheAssets) {
        Bind(TheAssets->ambientSounds[AmbientPortal], true);
    }
}

void GoalMarker::CopyCastle()
{
    place = castle->place;
    placeVelocity = castle->velocity;
    position = castle->position;
    velocity = castle->worldVelocity;
}

void GoalMarker::Attach(Pod *c)
{
    castle = c;
    if (!c) {
        Detach();
        return;
    }
    CopyCastle();
    portal.Start(TheAssets ? TheAssets->portal : nullptr, position, velocity);
}

void GoalMarker::Detach()
{
    portal.Stop();
    Stop();
    castle = nullptr;
    place = Quaternion::Identity;
    placeVelocity = velocity = Vec3::Zero;
}

void GoalMarker::Update()
{
    if (!castle) {
        return;
    }
    if (castle->health > 0.0f) {
        CopyCastle();
    } else {
        placeVelocity = velocity = Vec3::Zero;
        // Play is called only while the voice is idle, so the loop is not started afresh each
        // frame.
        if (!IsPlaying()) {
            Play();
        }
    }
    portal.Move(position, velocity);
    if (CurrentMatch) {
        // The match may detach the marker inside its goal event.
        if (Pod *craft = CurrentMatch->FirstFlyingPlayerNear(position, ReachSquared)) {
            CurrentMatch->OnGoalReached(craft);
        }
    }
}
