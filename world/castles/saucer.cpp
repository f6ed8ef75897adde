// Saucers: the floating body, damage and explosion, the shot; the match
// saucer's rise, thrust and attack; the local saucer's waypoints.
#include "world/castles/saucer.h"

#include "core/app.h"
#include "world/assets/asset_registry.h"
#include "world/castles/castle.h"
#include "world/castles/game_castle.h"
#include "world/effects/effect_pool.h"
#include "world/effects/impact_effects.h"
#include "world/match_link.h"
#include "world/physics/ray_segment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// Moves saucers in the physics pass, UpdateBody, and decides for them in the match pass,
// MatchUpdate. Steering only sets thrustInput and turnInput, which ApplyThrust turns into forces.
// The age counted in UpdateBody holds back attacks, and through the disabled flag the steering,
// until the rise is over. Explode takes a match saucer from Alive to Dying, and MatchUpdate makes
// it Dead four seconds later.
constexpr float Pi = 3.1415927f;

Vec3 Row(const Matrix &m, int r)
{
    // The matrix is four floats wide, so row r starts at 4 * r. Callers use row 0 as the side axis
    // and row 2 as the nose.
    return { m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2] };
}

// The nearest flying craft that is not Indigo within the range of the
// point; null when none.
Pod *NearestCraft(const Pod *self, const Vec3 &point, float range)
{
    if (!CurrentMatch) {
        return nullptr;
    }
    Pod *crafts[16];
    const int n = std::clamp(CurrentMatch->WeaponTargets(self, true, false, crafts, 16), 0, 16);
    Pod *best = nullptr;
    // Distances are compared squared, which saves the root. The test is strict, so a craft exactly
    // at the range does not count.
    float bestD2 = range * range;
    for (int i = 0; i < n; i++) {
        const Vec3 d = crafts[i]->position - point;
        const float d2 = Dot(d, d);
        if (d2 < bestD2) {
            bestD2 = d2;
            best = crafts[i];
        }
    }
    return best;
}
} // namespace

Pod *FirstLiveCastle()
{
    if (!CurrentMatch) {
        return nullptr;
    }
    Pod *castles[16];
    const int n = std::clamp(CurrentMatch->Castles(castles, 16), 0, 16);
    for (int i = 0; i < n; i++) {
        // The kind is tested before the cast, because state can be read only from a GameCastle.
        if (castles[i] && castles[i]->kind == CastleKind
            && static_cast<GameCastle *>(castles[i])->state == GameCastle::Alive) {
            return castles[i];
        }
    }
    return nullptr;
}

// ---- the saucer ----

Saucer::Saucer()
{
    kind = SaucerKind;
    objectId = 0xFFFF;
}

Saucer::~Saucer()
{
    ambient.Stop();
}

bool Saucer::Setup()
{
    const bool ok = SetupFromRegistry(true);
    shot.SetOwner(this);
    if (TheAssets) {
        if (Sample *s = TheAssets->ambientSounds[AmbientSaucer]) {
            ambient.Bind(s, true);
        }
    }
    return ok;
}

PodBlast *Saucer::AllocExplosion()
{
    return TheEffectPool->AllocPodExplosion();
}

void Saucer::UpdateBody()
{
    if (health <= 0.0f) {
        return;
    }
    const float mass = Mass();
    // The force is scaled by mass, so the drag slows the saucer by 0.4 of its speed per second
    // whatever Mass returns.
    AddForceAt(worldVelocity * (-0.4f * mass), position);
    const Vec3 x = Row(worldMatrix, 0);
    const Vec3 z = Row(worldMatrix, 2);
    AddForceAt(x * (mass * spin.y * 1.6f), position + z);
    StepFloatingBody(*this, Height, ambient);
    UpdateLights();
}

void Saucer::OnImpact(Collider *other, const Vec3 &, const Vec3 &, float magnitude)
{
    if (health <= 0.0f) {
        return;
    }
    const ::CollisionType t = other->CollisionType();
    // Ignored hits return before the cooldown is set, so they cannot mask a real bump that
    // follows.
    if (t == ::CollisionType::SatelliteShot || t == ::CollisionType::Chunk
        || t == ::CollisionType::Bomblet || impactCooldown > 0.0f) {
        return;
    }
    impactCooldown = 0.1f;
    // The cap limits one bump to 125 * 0.006 = 0.75 of health; a magnitude of 50 costs 0.3.
    health -= std::min(magnitude, 125.0f) * 0.006f;
    if (health <= 0.0f) {
        Explode(other->GetOwner());
    }
}

void Saucer::OnShotHit(RaySegment *ray, const Vec3 &, const Vec3 &, float magnitude)
{
    if (health <= 0.0f) {
        return;
    }
    health -= magnitude * 0.3f;
    if (health <= 0.0f) {
        Explode(ray->Owner());
    }
}

void Saucer::Explode(Pod *killer)
{
    // Health goes to zero first, so UpdateBody and both hit handlers return early from here on.
    // The match is told last, when the saucer is already parked and silent.
    health = 0.0f;
    disabled = 1;
    Shatter(worldVelocity * 0.75f);
    ambient.Stop();
    Park();
    if (CurrentMatch) {
        CurrentMatch->OnSaucerDestroyed(this, killer);
    }
}

void Saucer::OnAttach()
{
    Pod::OnAttach();
    ambient.position = position;
    ambient.Play();
}

void Saucer::OnDetach()
{
    ambient.Stop();
    shot.Stop();
    Pod::OnDetach();
}

bool Saucer::Fire(const Vec3 &direction)
{
    if (shot.InWorld()) {
        return false;
    }
    shot.Launch(position, worldVelocity, direction);
    return true;
}

// ---- the match saucer ----

float GameSaucer::RiseHeight(int v, float a)
{
    // The height is a pure function of t, which runs from 0 to 1 over RiseTime. Variant 1 climbs
    // from 1097 to 1100, variant 2 sinks from 1120 to 1100, and the default starts at 1100, is
    // near 1126.7 at a third of the time and comes back. All end at Height, so floating takes over
    // without a jump.
    const float t = std::clamp(a / RiseTime, 0.0f, 1.0f);
    switch (v) {
    case 1:
        return Height - 1.5f * (std::cos(Pi * t) + 1.0f);
    case 2:
        return Height + 20.0f * (1.0f - std::sin(Pi * t / 2.0f));
    default:
        return Height + 20.0f * (t + std::sin(4.712389f * t));
    }
}

void GameSaucer::Launch(const Quaternion &at, const Quaternion &heading, const Vec3 &motion)
{
    state = Alive;
    ClearMotion(false);
    orientation = heading;
    // The variant must be set before Launch, and after Reset, which puts it back to 0. The matrix
    // is rebuilt before the variant 1 push, which reads its side axis.
    SetPlace(at, RiseHeight(variant, 0.0f));
    RefreshTransform();
    velocity = motion;
    if (variant == 1) {
        // 30 units per second sideways at the shell's radius.
        velocity += Row(worldMatrix, 0) * 0.027272727f;
    }
    turnInput = 0.0f;
    age = 0.0f;
    thrustInput = 1.0f;
    attackTimer = 1.0f;
}

void GameSaucer::SetName(const char *text)
{
    std::snprintf(name, sizeof name, "%s", text ? text : "");
}

void GameSaucer::Reset()
{
    state = Alive;
    variant = 0;
    deathTimer = age = 0.0f;
    turnInput = 0.0f;
    thrustInput = 1.0f;
    attackTimer = 1.0f;
    shot.Stop();
    Pod::Reset();
    // Set after the base reset so that it stands; UpdateBody clears it when the rise ends.
    disabled = 1;
}

void GameSaucer::UpdateBody()
{
    if (health <= 0.0f) {
        return;
    }
    Saucer::UpdateBody();
    if (age < RiseTime) {
        // Written after the body step, so during the rise the curve overrides the height that
        // floating gave. With frames of 0.5 s the fourth one brings age to 2 and enables the
        // saucer.
        radius = RiseHeight(variant, age);
        RefreshTransform();
        age += FrameTime;
        if (age >= RiseTime) {
            disabled = 0;
        }
    }
}

void GameSaucer::MatchUpdate()
{
    switch (state) {
    case Alive:
        ApplyThrust();
        Attack();
        break;
    case Dying:
        deathTimer += FrameTime;
        if (deathTimer >= DeathTime) {
            state = Dead;
        }
        break;
    case Dead:
        break;
    }
}

void GameSaucer::ApplyThrust()
{
    const Vec3 x = Row(worldMatrix, 0);
    const Vec3 z = Row(worldMatrix, 2);
    AddForceAt(z * (thrustInput * 1500.0f), position);
    AddForceAt(x * (turnInput * 400.0f), position + z);
}

void GameSaucer::Attack()
{
    if (age < RiseTime) {
        return;
    }
    attackTimer -= FrameTime;
    if (attackTimer > 0.0f) {
        return;
    }
    // Restarted before the target is looked for, so an attempt without a target or with a blocked
    // line also costs the full second.
    attackTimer = 1.0f;
    Pod *target = NearestCraft(this, position, AttackRange);
    if (!target) {
        return;
    }
    // Leads the target by half a second: a craft moving at 40 units per second is aimed at 20
    // units ahead.
    Vec3 aim = target->position - position + target->worldVelocity * 0.5f;
    if (Dot(aim, aim) < 1e-12f) {
        return;
    }
    aim.Normalise();
    aim.Rotate(Quaternion::FromAxisAngle(Random::Float() * 0.10471976f, Row(worldMatrix, 1)));
    // Never through a live castle.
    if (CurrentMatch) {
        Pod *castles[16];
        const int n = std::clamp(CurrentMatch->Castles(castles, 16), 0, 16);
        for (int i = 0; i < n; i++) {
            const Pod *c = castles[i];
            if (!c || c->kind != CastleKind
                || static_cast<const GameCastle *>(c)->state != GameCastle::Alive) {
                continue;
            }
            const float r = c->boundingRadius;
            const Vec3 d = c->position - position;
            if (d.Length() > AttackRange + r) {
                continue;
            }
            // With aim of unit length, along is the distance to the closest point on the line of
            // fire and across the miss there. A castle of radius 20 lying 100 ahead blocks the
            // shot at a miss of 15 but not at 25; one behind blocks only within a unit of its
            // radius.
            const float along = Dot(d, aim);
            const Vec3 across = d - aim * along;
            if (d.Length() < r + 1.0f || (along > 0.0f && across.Length() < r)) {
                return;
            }
        }
    }
    Fire(aim);
}

void GameSaucer::Explode(Pod *killer)
{
    // A second kill must not restart the death timer or tell the match again.
    if (state != Alive) {
        return;
    }
    state = Dying;
    deathTimer = age = 0.0f;
    thrustInput = turnInput = 0.0f;
    Saucer::Explode(killer);
}

// ---- the local saucer ----

void LocalSaucer::Reset()
{
    GameSaucer::Reset();
    waypoint = Vec3::Zero;
    waypointTimer = 0.0f;
}

void LocalSaucer::MatchUpdate()
{
    GameSaucer::MatchUpdate();
    if (state == Alive && !(CurrentMatch && CurrentMatch->WaitingForPeers())) {
        Steer();
    }
}

void LocalSaucer::Explode(Pod *killer)
{
    const bool wasAlive = state == Alive;
    GameSaucer::Explode(killer);
    if (wasAlive) {
        SendKilledBy(killer);
    }
}

void LocalSaucer::Steer()
{
    // Straight ahead at full thrust is set before the disabled test, so a saucer still rising
    // leaves the chute without turning.
    turnInput = 0.0f;
    thrustInput = 1.0f;
    if (disabled) {
        return;
    }
    waypointTimer -= FrameTime;
    if (waypointTimer < 0.0f || waypoint.Distance(position) < WaypointReach) {
        waypointTimer = 1.0f;
        PickWaypoint();
    }
    TurnToWaypoint();
}

void LocalSaucer::PickWaypoint()
{
    // This point ahead is both the centre of the craft search and the waypoint kept if there is no
    // target.
    waypoint = position + Row(worldMatrix, 2) * WaypointStep;
    Pod *castle = FirstLiveCastle();
    // With a live castle only craft within 1100 of that point draw the saucer away; otherwise
    // distance does not matter, as 1e30 squared overflows to infinity. Without a craft it goes
    // round the castle, at the wider offset of 250.
    const float range = castle ? 1100.0f : 1e30f;
    Pod *target = NearestCraft(this, waypoint, range);
    float offset = 50.0f;
    if (!target) {
        target = castle;
        offset = 250.0f;
    }
    if (!target) {
        return;
    }
    Vec3 point = target->position + target->worldVelocity * 0.5f;
    Vec3 side = Cross(target->position - position, Row(target->worldMatrix, 1));
    if (Dot(side, side) > 1e-12f) {
        side.Normalise();
        // The side is flipped to agree with the present motion, so the saucer passes the target on
        // the side it is already moving to.
        if (Dot(side, worldVelocity) < 0.0f) {
            side = side * -1.0f;
        }
        point += side * offset;
    }
    Vec3 step = point - position;
    // A target 400 units off gives a waypoint 100 units along the way. The straight step leaves
    // the sphere, so the point is then set back to radius 1100.
    if (step.Length() > WaypointStep) {
        step.SetLength(WaypointStep);
        point = position + step;
    }
    if (Dot(point, point) > 1e-12f) {
        point.SetLength(Height);
    }
    waypoint = point;
}

void LocalSaucer::TurnToWaypoint()
{
    thrustInput = 1.0f;
    Vec3 d = waypoint - position;
    if (Dot(d, d) < 1e-12f) {
        turnInput = 0.0f;
        return;
    }
    d.Normalise();
    const float x = Dot(d, Row(worldMatrix, 0));
    // The dead band of 0.05, the sine of about 3 degrees, keeps the turn from flipping left and
    // right when nearly on course.
    turnInput = x > 0.05f ? 1.0f : x < -0.05f ? -1.0f : 0.0f;
}
