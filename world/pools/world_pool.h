// Every pooled world object of the game in fixed arrays built once at
// start-up, in a fixed order: the pods of each kind, satellites, prisoners,
// effects, emitters, shockwaves, chunks, castle shields, the goal marker and
// the asteroids. Objects are taken and given back, never made during play.
// Pods, satellites and prisoners are numbered by one 16-bit counter from 1 in
// that order, asteroids by a second one, so the ids name the same objects on
// every machine (they travel in game messages).
#pragma once

#include "world/pods/prisoner.h"
#include "world/pods/satellite.h"
#include "world/pods/utility_pods.h"
#include "world/pods/weapon_pods.h"
#include "world/pools/pool_objects.h"

#include <memory>

class GameData;

// One array of the pool.
template <typename T> struct PoolRow {
    std::unique_ptr<T[]> items;
    int count = 0;

    void Make(int n)
    {
        items = std::make_unique<T[]>(std::size_t(n));
        count = n;
    }
    void Free()
    {
        items.reset();
        count = 0;
    }
    T *begin() const { return items.get(); }
    T *end() const { return items.get() + count; }
    // The first item the test accepts, lowest index first; null when none.
    template <typename Test> T *First(Test test) const
    {
        for (T &t : *this) {
            if (test(t)) {
                return &t;
            }
        }
        return nullptr;
    }
};

class WorldPool {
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

    WorldPool() = default;
    WorldPool(const WorldPool &) = delete;
    WorldPool &operator=(const WorldPool &) = delete;
    ~WorldPool();

    // Destroys any earlier pool, then builds every row in order from the
    // asset registry. A kind whose model or sound is missing is still pooled
    // (its pods draw nothing; its emitter row stays empty). True.
    bool Create(GameData &data);
    // Stops every emitter's sound and frees the rows in reverse order.
    void Destroy();

    CargoPod *AllocCargoPod();
    CannonPod *AllocCannonPod();
    EnginePod *AllocEnginePod();
    FuelPod *AllocFuelPod();
    SolarPanel *AllocSolarPanel();
    BombPod *AllocBombPod();
    MinePod *AllocMinePod();
    MissilePod *AllocMissilePod();
    TurretPod *AllocTurretPod();
    ClusterPod *AllocClusterPod();
    Satellite *AllocSatellite();
    Prisoner *AllocPrisoner();
    // By pod kind code; null for main pods, castles, saucers and any other
    // code (those come from elsewhere).
    Pod *AllocPod(int kind);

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
    CastleShield *AllocCastleShield(Pod *castle);
    GoalMarker *AttachGoalMarker(Pod *castle);
    void DetachGoalMarker();
    // Size class 0 to 2 (any other value, as from a peer, gives null); not
    // reset nor added.
    Asteroid *AllocAsteroid(int sizeClass);
    // Gives an object back by taking it out of its physics world; nothing for
    // one in none.
    void Release(Collider *object);

    // ---- the rows, in creation order ----
    PoolRow<CargoPod> cargoPods;
    PoolRow<CannonPod> cannonPods;
    PoolRow<EnginePod> enginePods;
    PoolRow<FuelPod> fuelPods;
    PoolRow<SolarPanel> solarPanels;
    PoolRow<BombPod> bombPods;
    PoolRow<MinePod> minePods;
    PoolRow<MissilePod> missilePods;
    PoolRow<TurretPod> turretPods;
    PoolRow<ClusterPod> clusterPods;
    PoolRow<Satellite> satellites;
    PoolRow<Prisoner> prisoners;
    PoolRow<ImpactEffect> impacts[ImpactRowCount];
    PoolRow<PositionalSound> fireSounds[FireSoundRowCount];
    PoolRow<OrdnanceSoundEmitter> ordnanceSounds[OrdnanceRowCount];
    PoolRow<ExplosionEffect> explosions[ExplosionRowCount]; // rows 16 and 18
    PoolRow<Shockwave> shockwaves[Shockwave::KindCount];
    PoolRow<Chunk> chunks;
    PoolRow<CastleShield> castleShields;
    PoolRow<GoalMarker> goalMarkers;
    PoolRow<Asteroid> asteroids[3];

    // The last ids given: pods, satellites and prisoners; asteroids.
    std::uint16_t lastPodId = 0;
    std::uint16_t lastAsteroidId = 0;

private:
    template <typename T> void MakePods(PoolRow<T> &row, int count);
    template <typename T> T *AllocFrom(PoolRow<T> &row, const char *outOf, bool atTail);
};

extern WorldPool TheWorldPool;
