// Impact and explosion effects: sound, particles and fragments by kind.
#include "world/effects/impact_effects.h"

#include "display/fragments.h"
#include "display/particles.h"
#include "world/assets/asset_registry.h"

// Turns a hit or a death into a sound, fragments and particles looked up by kind in the asset
// registry. Setup binds the sound and has to come before Trigger, since Play gives up on an
// emitter with no voice. An explosion also keeps an EffectRun on a shared particle instance. Its
// stop, motion and position methods reach that instance through Running, which drops it once it
// has ended.
int EffectDetailLevel = 1;

namespace {
struct ImpactKindInfo {
    // An index of -1 means the kind has no such asset, and a count of 0 spawns nothing even where
    // the index is valid: the pod row gives 8 fragments and no particles.
    int particles, particleCount, fragments, fragmentCount, sound;
};
// By ImpactEffect::Kind; indices are the registry's ImpactAsset.
constexpr ImpactKindInfo ImpactKinds[ImpactEffect::KindCount] = {
    { ImpactPod, 0, ImpactPod, 8, ImpactPod },
    { -1, 0, ImpactPod, 4, ImpactPodSmall },
    { ImpactSolar, 0, ImpactSolar, 5, ImpactSolar },
    { ImpactTorch, 3, ImpactTorch, 7, ImpactTorch },
    { ImpactCannon, 1, ImpactCannon, 7, ImpactCannon },
    { ImpactCluster, 1, ImpactCluster, 0, ImpactCluster },
    { ImpactTurret, 1, ImpactTurret, 5, ImpactTurret },
    { ImpactExplosion, 2, ImpactExplosion, 7, ImpactExplosion },
    { ImpactNuke, 2, ImpactNuke, 7, ImpactNuke },
    { ImpactShield, 1, -1, 0, ImpactShield },
};

// The composite and the fragments an explosion kind takes: the main pod and
// the robot share the main pod's burst and the pod's fragments; the finale is
// silent.
int CompositeOf(int kind)
{
    return kind == ExplodeRobot ? ExplodeMain : kind;
}
int FragmentsOf(int kind)
{
    return kind == ExplodeMain || kind == ExplodeRobot ? ExplodePod : kind;
}
bool HasAlternate(int kind)
{
    return kind == ExplodePod || kind == ExplodeMain || kind == ExplodeRobot || kind == ExplodeSolar
        || kind == ExplodeCastle;
}

void SpawnFragments(FragmentEmitter *emitter, int count, const Vec3 &at, const Vec3 &v)
{
    // The level is tested at each spawn, so a change applies from the next trigger on. Impact
    // particles do not pass through here and still appear at level 0.
    if (!emitter || EffectDetailLevel <= 0) {
        return;
    }
    for (int i = 0; i < count; i++) {
        emitter->Spawn(at, v);
    }
}
} // namespace

// ---- effect runs ----

void EffectRun::Start(ParticleEffect *effect, const Vec3 &at, const Vec3 &v)
{
    // Must run while effect_ still names the earlier effect, because Stop hands the old instance
    // back to it.
    Stop();
    effect_ = effect;
    instance_ = effect ? effect->Start(at, v) : nullptr;
    // Running compares the instance's age with this one, so an age left from the earlier run would
    // make the fresh instance look taken over.
    age_ = 0.0f;
}

ParticleEffectInstance *EffectRun::Running() const
{
    // A looping instance starts its age again without ending; any other
    // whose age went back has ended and been started by another user.
    const bool looping = effect_ && (effect_->flags & ParticleEffect::LoopFlag);
    // Example: a one-shot instance last seen at age 1.5 and now at 0.2 was started again by
    // someone else, so this run lets go of it without stopping it.
    if (instance_ && (!instance_->active || (!looping && instance_->age < age_))) {
        instance_ = nullptr;
    }
    if (instance_) {
        // Kept for the next comparison; the members are mutable so that this const query can
        // update them.
        age_ = instance_->age;
    }
    return instance_;
}

void EffectRun::Stop()
{
    // A non-null result also means effect_ is set, since Start takes an instance only from a
    // non-null effect.
    if (Running()) {
        effect_->Stop(instance_);
    }
    instance_ = nullptr;
}

void EffectRun::Move(const Vec3 &at, const Vec3 &v)
{
    if (ParticleEffectInstance *k = Running()) {
        k->position = at;
        k->velocity = v;
    }
}

// ---- impacts ----

void ImpactEffect::Setup(int k)
{
    // Setup leaves kind inside the table, which the accessors below index without a check.
    kind = k >= 0 && k < KindCount ? Kind(k) : PodImpact;
    if (TheAssets) {
        Bind(TheAssets->impactSounds[ImpactKinds[kind].sound]);
    }
}

int ImpactEffect::ParticleIndex() const
{
    return ImpactKinds[kind].particles;
}
int ImpactEffect::ParticleCount() const
{
    return ImpactKinds[kind].particleCount;
}
int ImpactEffect::FragmentIndex() const
{
    return ImpactKinds[kind].fragments;
}
int ImpactEffect::FragmentCount() const
{
    return ImpactKinds[kind].fragmentCount;
}

void ImpactEffect::Trigger(const Vec3 &point, const Vec3 &direction)
{
    position = point;
    velocity = direction;
    // Play has no distance test, unlike PositionalSound::Trigger, so a far-off hit is not dropped
    // here.
    Play();
    if (!TheAssets) {
        return;
    }
    // The index is tested first because -1, as the shield has, must not reach the array.
    if (FragmentIndex() >= 0 && FragmentCount() > 0) {
        SpawnFragments(
            TheAssets->impactFragments[FragmentIndex()], FragmentCount(), point, direction);
    }
    if (ParticleIndex() >= 0) {
        if (ParticleEmitter *e = TheAssets->impactParticles[ParticleIndex()]) {
            for (int i = 0; i < ParticleCount(); i++) {
                e->Spawn(point, direction);
            }
        }
    }
}

// ---- explosions ----

bool ExplosionEffect::Setup(int explosionKind)
{
    kind = explosionKind;
    // Cleared before the early return, so setting up again with a kind outside the registry does
    // not keep the former kind's burst and fragments.
    effect = nullptr;
    fragments = nullptr;
    fragmentCount = DefaultFragmentCount;
    if (!TheAssets || kind < 0 || kind >= ExplosionAssetCount) {
        return true;
    }
    // The robot, for example, takes the main pod's composite and the pod's fragments, but below it
    // binds the sound of its own kind.
    effect = TheAssets->explosionComposites[CompositeOf(kind)];
    fragments = TheAssets->explosionFragments[FragmentsOf(kind)];
    if (kind != ExplodeFinale) {
        Bind(TheAssets->explosionSounds[kind]);
    }
    return true;
}

void ExplosionEffect::SetAlt(bool alternate)
{
    if (!TheAssets || !HasAlternate(kind)) {
        return;
    }
    // The alternate set is indexed by the mapped kind too, so the main pod and the robot use the
    // pod's alternates.
    const int f = FragmentsOf(kind);
    fragments = alternate ? TheAssets->altExplosionFragments[f] : TheAssets->explosionFragments[f];
}

void ExplosionEffect::Trigger(const Vec3 &at, const Vec3 &v)
{
    position = at;
    velocity = v;
    // Start ends an earlier burst first, so one explosion holds at most one instance however often
    // it is triggered.
    run_.Start(effect, at, v);
    SpawnFragments(fragments, fragmentCount, at, v);
    Play();
}

void ExplosionEffect::Stop()
{
    run_.Stop();
    // The class name is needed: a bare Stop here would call this method again.
    PositionalSound::Stop();
}

bool ExplosionEffect::IsBusy() const
{
    // Sound and burst may end at different times, and the effect is free only when both have.
    return IsPlaying() || Running() != nullptr;
}

void ExplosionEffect::SetMotion(const Vec3 &at, const Vec3 &v)
{
    run_.Move(at, v);
}

const Vec3 *ExplosionEffect::GetPosition()
{
    ParticleEffectInstance *k = Running();
    // The pointer leads into the live instance while the burst runs and to the trigger point
    // afterwards, so ask again instead of keeping it. SetMotion does not change that fallback
    // point.
    return k ? &k->position : &position;
}

const Vec3 *ExplosionEffect::GetDirection()
{
    ParticleEffectInstance *k = Running();
    return k ? &k->velocity : &Vec3::Zero;
}
