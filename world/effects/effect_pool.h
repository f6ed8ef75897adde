// The pooled effects of the world in fixed arrays built once at start-up: the
// impact effects, firing sounds, ordnance sounds, explosions, shockwaves and
// chunks. Effects are taken while free and run out by themselves; none is
// made during play. The world pool is one (it adds the rows of the objects
// above the effects), and installs itself as the pool that pods, castles and
// crafts take their effects from.
#pragma once

#include "world/effects/chunk.h"
#include "world/effects/impact_effects.h"
#include "world/effects/pool_row.h"
#include "world/effects/positional_sound.h"
#include "world/effects/shockwave.h"

class ChunkSet;
class GameData;
class Pod;
class RaySegment;

class EffectPool {
public:
    // The impact effects, firing sounds, ordnance sounds and explosions, in
    // the pool's order.
    enum ImpactRow : int {
        PoolImpactPod,
        PoolImpactPodSmall,
        PoolImpactSolar,
        PoolImpactTorch,
        PoolImpactCannon,
        PoolImpactCluster,
        PoolImpactTurret,
        PoolImpactExplosion,
        PoolImpactNuke,
        PoolImpactShield,
        ImpactRowCount
    };
    enum FireSoundRow : int {
        FireTurret,
        FireCannon,
        FireCluster,
        FireMissile,
        FireMine,
        FireBomb,
        FireSoundRowCount
    };
    enum OrdnanceRow : int { OrdnanceMissile, OrdnanceMine, OrdnanceBomb, OrdnanceRowCount };
    enum ExplosionRow : int {
        PoolExplodePod,
        PoolExplodeMain,
        PoolExplodeRobot,
        PoolExplodeSolar,
        PoolExplodeCastle,
        PoolExplodeAsteroid,
        PoolExplodeFinale,
        ExplosionRowCount
    };

    EffectPool() = default;
    EffectPool(const EffectPool &) = delete;
    EffectPool &operator=(const EffectPool &) = delete;
    ~EffectPool() = default;

    ImpactEffect *FindFreeImpact(ImpactRow row);
    ImpactEffect *FindFreeImpactPod() { return FindFreeImpact(PoolImpactPod); }
    ImpactEffect *FindFreeImpactPodSmall() { return FindFreeImpact(PoolImpactPodSmall); }
    ImpactEffect *FindFreeImpactSolar() { return FindFreeImpact(PoolImpactSolar); }
    ImpactEffect *FindFreeImpactTorch() { return FindFreeImpact(PoolImpactTorch); }
    ImpactEffect *FindFreeImpactCannon() { return FindFreeImpact(PoolImpactCannon); }
    ImpactEffect *FindFreeImpactCluster() { return FindFreeImpact(PoolImpactCluster); }
    ImpactEffect *FindFreeImpactTurret() { return FindFreeImpact(PoolImpactTurret); }
    ImpactEffect *FindFreeImpactExplosion() { return FindFreeImpact(PoolImpactExplosion); }
    ImpactEffect *FindFreeImpactNuke() { return FindFreeImpact(PoolImpactNuke); }
    ImpactEffect *FindFreeImpactShield() { return FindFreeImpact(PoolImpactShield); }

    PositionalSound *FindFreeFireSound(FireSoundRow row);
    PositionalSound *FindFreeTurretFireSound() { return FindFreeFireSound(FireTurret); }
    PositionalSound *FindFreeCannonFireSound() { return FindFreeFireSound(FireCannon); }
    PositionalSound *FindFreeClusterFireSound() { return FindFreeFireSound(FireCluster); }
    PositionalSound *FindFreeMissileFireSound() { return FindFreeFireSound(FireMissile); }
    PositionalSound *FindFreeMineFireSound() { return FindFreeFireSound(FireMine); }
    PositionalSound *FindFreeBombFireSound() { return FindFreeFireSound(FireBomb); }

    // The sound follows the missile's origin.
    OrdnanceSoundEmitter *FindFreeMissileSound(RaySegment *missile);
    OrdnanceSoundEmitter *FindFreeMineSound(const Vec3 &position);
    OrdnanceSoundEmitter *FindFreeBombSound(const Vec3 &position);

    ExplosionEffect *AllocExplosion(ExplosionRow row);
    ExplosionEffect *AllocPodExplosion() { return AllocExplosion(PoolExplodePod); }
    ExplosionEffect *AllocMainExplosion() { return AllocExplosion(PoolExplodeMain); }
    ExplosionEffect *AllocRobotExplosion() { return AllocExplosion(PoolExplodeRobot); }
    ExplosionEffect *AllocSolarExplosion() { return AllocExplosion(PoolExplodeSolar); }
    ExplosionEffect *AllocAsteroidExplosion() { return AllocExplosion(PoolExplodeAsteroid); }
    ExplosionEffect *AllocCastleExplosion() { return AllocExplosion(PoolExplodeCastle); }
    ExplosionEffect *AllocFinaleExplosion() { return AllocExplosion(PoolExplodeFinale); }
    void StopExplosion(ExplosionEffect *effect);

    Shockwave *AllocShockwave(Shockwave::Kind kind);
    Shockwave *AllocBombShockwave(Pod *owner);
    Shockwave *AllocMineShockwave(Pod *owner);
    Shockwave *AllocMissileShockwave(Pod *owner);
    Shockwave *AllocSatelliteShockwave(Pod *owner);
    Shockwave *AllocClusterShockwave(Pod *owner);
    // Keeps whatever owner the shockwave had.
    Shockwave *AllocFuelShockwave() { return AllocShockwave(Shockwave::Fuel); }

    // Bound to that chunk of the set and added at the front of the world.
    Chunk *AllocChunk(ChunkSet *set, int index);
    // Every chunk of the set thrown from the matrix with that velocity, as
    // far as the pool has chunks; nothing for no set.
    void LaunchChunks(ChunkSet *set, const Matrix &from, const Vec3 &velocity);

    // ---- the rows, in creation order ----
    PoolRow<ImpactEffect> impacts[ImpactRowCount];
    PoolRow<PositionalSound> fireSounds[FireSoundRowCount];
    PoolRow<OrdnanceSoundEmitter> ordnanceSounds[OrdnanceRowCount];
    PoolRow<ExplosionEffect> explosions[ExplosionRowCount]; // rows 16 and 18
    PoolRow<Shockwave> shockwaves[Shockwave::KindCount];
    PoolRow<Chunk> chunks;

protected:
    // Builds every effect row in order from the asset registry. An emitter
    // row whose sound is missing stays empty.
    void CreateEffects(GameData &data);
    // Stops every emitter's sound (before the rows above the effects go).
    void StopSounds();
    // Frees the effect rows in reverse order of creation.
    void FreeEffects();
};

// The pool that pods, castles and crafts take their effects from: the world
// pool, set by its construction and cleared by its destruction.
extern EffectPool *TheEffectPool;
