// Satellites: heavy free pods with two shots of their own.
#include "world/pods/satellite.h"

#include "core/app.h"
#include "world/effects/effect_pool.h"
#include "world/match_link.h"

// Each armed frame, a satellite looks up the nearest flying craft and tries to send one of its own
// two shots at it. Setup makes the satellite the owner of both shots, which keeps them from
// colliding with it. Fire counts the cooldown down itself, so it has to be called once a frame,
// with or without a target.
Satellite::Satellite()
{
    kind = SatelliteKind;
}

bool Satellite::Setup()
{
    const bool ok = SetupFromRegistry();
    for (SatelliteShot &s : shots) {
        s.SetOwner(this);
    }
    return ok;
}

void Satellite::Reset()
{
    Pod::Reset();
    for (SatelliteShot &s : shots) {
        s.Stop();
    }
    spin = Vec3 { 0.0f, 3.1415927f, 0.0f };
    fireCooldown = Cooldown;
    target = nullptr;
}

void Satellite::OnBlast(
    GrowingSphere *sphere, const Vec3 &point, const Vec3 &normal, float magnitude)
{
    if (sphere->Owner() == this) {
        return;
    }
    Pod::OnBlast(sphere, point, normal, magnitude);
}

void Satellite::UpdateBody()
{
    Pod::UpdateBody();
    if (!armed || !CurrentMatch) {
        return;
    }
    target = CurrentMatch->NearestFlyingCraft(position, Range * Range);
    int index = 0;
    Fire(index);
}

bool Satellite::Fire(int &index)
{
    fireCooldown -= FrameTime;
    if (fireCooldown > 0.0f || !target) {
        return false;
    }
    for (int i = 0; i < ShotCount; i++) {
        if (shots[i].InWorld()) {
            continue;
        }
        const Vec3 start = position;
        // The lead is three quarters of the shot's 2 s life, scaled by distance over Range: a
        // craft 100 units off is aimed at where it will be in 0.75 s.
        const float t = 0.75f * 2.0f * (target->position.Distance(start) / Range);
        Vec3 aim = target->position + target->worldVelocity * t - start;
        aim.Normalise();
        // Turned about the satellite's up axis by up to 6 degrees either way.
        const Vec3 up { worldMatrix.m[4], worldMatrix.m[5], worldMatrix.m[6] };
        const float angle = Random::Float() * 0.10471976f;
        Quaternion q;
        q.SetAxisAngle(angle, up);
        aim.Rotate(q);
        shots[i].Launch(start + aim, worldVelocity, aim);
        // With both shots in flight the cooldown stays run out, so the next shot leaves as soon as
        // one is free.
        fireCooldown = Cooldown;
        index = i;
        return true;
    }
    return false;
}

PodBlast *Satellite::AllocExplosion()
{
    return TheEffectPool->AllocPodExplosion();
}
