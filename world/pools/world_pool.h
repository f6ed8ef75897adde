// Every pooled world object of the game in fixed arrays built once at
// start-up, in a fixed order: the pods of each kind, satellites, prisoners,
// effects, emitters, shockwaves, chunks, castle shields, the goal marker and
// the asteroids. Objects are taken and given back, never made during play.
// Pods, satellites and prisoners are numbered by one 16-bit counter from 1 in
// that order, asteroids by a second one, so the ids name the same objects on
// every machine (they travel in game messages).
#pragma once

#include "world/castles/castle_pool.h"
#include "world/pods/asteroid.h"
#include "world/pods/prisoner.h"
#include "world/pods/satellite.h"
#include "world/pods/utility_pods.h"
#include "world/pods/weapon_pods.h"

#include <cstdint>

class GameData;

class WorldPool : public CastlePool {
public:
    // Installs itself as the effect pool and the castle pool.
    WorldPool();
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

    // Size class 0 to 2 (any other value, as from a peer, gives null); not
    // reset nor added.
    Asteroid *AllocAsteroid(int sizeClass);
    // Gives an object back by taking it out of its physics world; nothing for
    // one in none.
    void Release(Collider *object);

    // ---- the rows, in creation order: the pods', then the effect and
    // castle rows of the bases, then the asteroids ----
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
    PoolRow<Asteroid> asteroids[Asteroid::SizeClassCount];

    // The last ids given: pods, satellites and prisoners; asteroids.
    std::uint16_t lastPodId = 0;
    std::uint16_t lastAsteroidId = 0;

private:
    template <typename T> void MakePods(PoolRow<T> &row, int count);
    template <typename T> T *AllocFrom(PoolRow<T> &row, const char *outOf, bool atTail);
};

extern WorldPool TheWorldPool;
