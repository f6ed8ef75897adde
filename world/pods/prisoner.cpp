// Prisoners: picked up by main pods and castles, released to drift, rescued.
#include "world/pods/prisoner.h"

#include "core/app.h"
#include "display/particles.h"
#include "world/assets/asset_registry.h"
#include "world/effects/effect_pool.h"
#include "world/match_link.h"

#include <cmath>

namespace {
// Moves a prisoner between a castle, the open and a main pod, with a particle marking it while it
// drifts. PickUp ties it to a holder and frees the marker; Release unties it, spawns a new marker
// and sets it drifting. While held, UpdateDocked derives its pose and motion from the holder, and
// UpdateBody keeps a live marker on its position. Release leaves the state at Free, so both resets
// call it before they set Inactive.
ParticleEmitter *MarkerEmitter()
{
    return TheAssets ? TheAssets->prisonerParticles : nullptr;
}
} // namespace

Prisoner::Prisoner()
{
    kind = PrisonerKind;
}

Prisoner::~Prisoner()
{
    FreeMarker();
}

void Prisoner::FreeMarker()
{
    if (marker && MarkerEmitter()) {
        MarkerEmitter()->Free(marker);
    }
    marker = nullptr;
}

void Prisoner::SpawnMarker()
{
    FreeMarker();
    if (ParticleEmitter *e = MarkerEmitter()) {
        marker = e->Spawn(position, Vec3::Zero);
    }
}

void Prisoner::Reset()
{
    // Let go of a holder first, so that the release's marker does not outlive the reset.
    Release();
    FreeMarker();
    state = Inactive;
    Pod::Reset();
}

void Prisoner::ResetInactive()
{
    Release();
    FreeMarker();
    state = Inactive;
    Pod::ResetInactive();
}

bool Prisoner::PickUp(Pod *holder)
{
    // A prisoner that already has a parent is refused, so a change of holder takes a Release
    // first.
    if (!holder || holder == this || parent) {
        return false;
    }
    if (holder->kind != MainPodKind && holder->kind != CastleKind) {
        return false;
    }
    // The match is asked before any field changes, so a refusal leaves the prisoner as it was.
    if (CurrentMatch && !CurrentMatch->AcceptPrisoner(holder, this)) {
        return false;
    }
    if (holder->kind == MainPodKind) {
        disabled = 0;
        state = Carried;
    } else {
        disabled = 1;
        health = 1.0f;
        state = InCastle;
    }
    parent = rootCraft = holder;
    holder->AddPassenger(this);
    FreeMarker();
    return true;
}

void Prisoner::Release()
{
    Pod *holder = parent;
    if (!holder) {
        return;
    }
    if (CurrentMatch) {
        CurrentMatch->RemovePrisoner(holder, this);
    }
    holder->RemovePassenger(this);
    parent = nullptr;
    rootCraft = this;
    SpawnMarker();
    disabled = 0;
    state = Free;
    // The drift direction is the same on every machine: it comes from the id.
    RandomCursor cursor { std::uint8_t(objectId & 0xFF) };
    // A zero radius counts as 1 to avoid a division by zero; at radius 1000 the factor is 0.02.
    // Ids 5 and 261 share their low byte and so their direction.
    const float r = radius != 0.0f ? radius : 1.0f;
    velocity = cursor.NextUnitVector() * (20.0f / r);
}

void Prisoner::UpdateDocked()
{
    Pod *holder = parent;
    if (!holder) {
        return;
    }
    // Read before the position is overwritten: in a main pod the world velocity is the distance
    // moved since then times FrameRate.
    const Vec3 old = position;
    worldMatrix = holder->GetMatrix();
    orientation = holder->orientation;
    place = holder->place;
    radius = holder->radius;
    velocity = holder->velocity;
    if (holder->kind == MainPodKind) {
        // With a bounding radius of 5 the prisoner sits 4 units along the holder's z axis, tilted
        // by 18 degrees.
        worldMatrix.MoveZ(holder->boundingRadius * 0.5f + 1.5f);
        worldMatrix.RotateX(-0.31415927f);
        worldMatrix.GetTranslation(position);
        worldVelocity = (position - old) * FrameRate;
        speed = worldVelocity.Length();
    } else {
        position = holder->position;
        worldVelocity = holder->worldVelocity;
        speed = holder->speed;
    }
}

void Prisoner::UpdateBody()
{
    Pod::UpdateBody();
    if (!marker) {
        return;
    }
    marker->position = position;
    // The marker lives as long as the prisoner holds it.
    marker->life = 1000.0f;
    // The phase advances by three full turns a second and is wrapped at one turn. Below 0.2 health
    // the opacity swings between 0.2 and 1.0, so it stays in range for the 16-bit alpha.
    blinkPhase = std::fmod(blinkPhase + 18.849556f * FrameTime, 6.2831853f);
    float opacity = 1.0f;
    if (health < 0.2f) {
        opacity = 0.4f * std::sin(blinkPhase) + 0.6f;
    }
    marker->alpha = std::uint16_t(opacity * 65535.0f);
}

void Prisoner::OnImpact(Collider *other, const Vec3 &point, const Vec3 &normal, float magnitude)
{
    // Impacts, shots and blasts all reach the base class at about a third of their strength: 3.0
    // arrives as 0.999.
    Pod::OnImpact(other, point, normal, magnitude * 0.333f);
}

void Prisoner::OnShotHit(RaySegment *ray, const Vec3 &point, const Vec3 &normal, float magnitude)
{
    Pod::OnShotHit(ray, point, normal, magnitude * 0.333f);
}

void Prisoner::OnBlast(
    GrowingSphere *sphere, const Vec3 &point, const Vec3 &normal, float magnitude)
{
    Pod::OnBlast(sphere, point, normal, magnitude * 0.333f);
}

void Prisoner::Render()
{
    if (state == Free || state == Carried) {
        Pod::Render();
    }
}

void Prisoner::Explode(Pod *killer)
{
    Pod::Explode(killer);
    FreeMarker();
}

PodBlast *Prisoner::AllocExplosion()
{
    return TheEffectPool->AllocPodExplosion();
}

void Prisoner::OnRescued(Pod *capsule)
{
    FreeMarker();
    disabled = 1;
    state = Inactive;
    ClearMotion(false);
    if (CurrentMatch) {
        CurrentMatch->OnPrisonerRescued(this, capsule);
    }
}

void Prisoner::Remove()
{
    health = 0.0f;
    disabled = 1;
    state = Inactive;
    SetPlace(Quaternion::Identity, 1.0f);
    ClearMotion(false);
    RefreshTransform();
}
