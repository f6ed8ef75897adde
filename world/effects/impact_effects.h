// The short-lived effects of the world: sparks and debris where something is
// hit (impact effects) and the bursts where something dies (explosion
// effects). Each is a pooled sound emitter with the particles, particle
// effect and fragments of its kind from the asset registry; a missing asset
// only silences or hides its own part.
#pragma once

#include "world/effects/pod_blast.h"
#include "world/effects/positional_sound.h"

class FragmentEmitter;
class ParticleEffect;
struct ParticleEffectInstance;

// A running instance of a particle effect. The effect's instances are shared
// by all its users: the one started here is this run's only while it is
// active and (unless the effect loops) its age has not started again, so an
// ended run never stops or moves another user's instance.
class EffectRun {
public:
    // Stops any earlier run, then starts one of the effect (none for a null
    // effect or when none is free).
    void Start(ParticleEffect *effect, const Vec3 &position, const Vec3 &velocity);
    void Stop();
    // The running instance, or null once it has ended.
    ParticleEffectInstance *Running() const;
    // Moves the running instance; nothing once it has ended.
    void Move(const Vec3 &position, const Vec3 &velocity);

private:
    mutable ParticleEffect *effect_ = nullptr;
    mutable ParticleEffectInstance *instance_ = nullptr;
    mutable float age_ = 0.0f;
};

// Fragments and projectile trails are spawned only above 0; the game copies
// its detail level here at start-up and the display page when it changes.
extern int EffectDetailLevel;

// A spark and sound where something is hit; busy while its sound plays.
class ImpactEffect : public PositionalSound {
public:
    // The kinds, in the pool's order.
    enum Kind : int {
        PodImpact,
        SmallPodImpact,
        SolarImpact,
        TorchImpact,
        CannonImpact,
        ClusterImpact,
        TurretImpact,
        ExplosionImpact,
        NukeImpact,
        ShieldImpact,
        KindCount
    };

    // The kind's sound; a kind outside the table keeps the pod's.
    void Setup(int kind);
    // Plays the sound, then spawns the kind's fragments (above detail level
    // 0) and particles at the point with the direction as their velocity.
    void Trigger(const Vec3 &point, const Vec3 &direction);

    // The registry's impact index of the particles and fragments (-1: none)
    // and how many of each one trigger spawns.
    int ParticleIndex() const;
    int ParticleCount() const;
    int FragmentIndex() const;
    int FragmentCount() const;

    Kind kind = PodImpact;
};

// The burst where something dies: a running instance of its particle effect,
// a handful of fragments and a one-shot sound. Busy while the sound plays or
// the instance runs.
class ExplosionEffect : public PodBlast, public PositionalSound {
public:
    static constexpr int DefaultFragmentCount = 10;

    // The effect, fragments and sound of that ExplosionAsset kind from the
    // registry (a kind outside the table has none). True.
    bool Setup(int explosionKind);
    // The alternate fragments for the pod, main pod, robot, solar and castle
    // kinds; the others keep theirs.
    void SetAlt(bool alternate);
    void Trigger(const Vec3 &position, const Vec3 &velocity) override;
    // Ends the instance and the sound.
    void Stop();
    bool IsBusy() const;
    // Moves the running instance (a wreck keeps its burst with it).
    void SetMotion(const Vec3 &position, const Vec3 &velocity);

    const Vec3 *GetPosition() override;
    const Vec3 *GetDirection() override;

    // The running instance, or null once it has ended.
    ParticleEffectInstance *Running() const { return run_.Running(); }

    int kind = -1;
    ParticleEffect *effect = nullptr;     // an asset, not owned
    FragmentEmitter *fragments = nullptr; // an asset, not owned
    int fragmentCount = 0;

private:
    EffectRun run_;
};
