// The world pool: its rows, their numbering, and taking and giving back.
#include "world/pools/world_pool.h"

#include "core/log.h"
#include "world/physics/physics_world.h"

// Builds the rows of pods, effects, castle parts and asteroids, numbers the pods and asteroids,
// and lends pods out by moving them into the physics world. An object is free while it is in no
// world, so Release only has to take it out, and the next Alloc call resets it. Create must build
// the rows in the same order each time, because the ids follow from that order. Destroy undocks
// the pods of all rows before freeing the first pod row, since docked trees cross rows.
WorldPool TheWorldPool;

namespace {
// Indexed by size class, 320 in all. Ids run on from one class to the next: 1 to 192, 193 to 288,
// then 289 to 320.
constexpr int AsteroidCounts[3] = { 192, 96, 32 };
} // namespace

WorldPool::WorldPool()
{
    if (!TheEffectPool) {
        TheEffectPool = this;
    }
    if (!TheCastlePool) {
        TheCastlePool = this;
    }
}

WorldPool::~WorldPool()
{
    Destroy();
    if (TheCastlePool == this) {
        TheCastlePool = nullptr;
    }
    if (TheEffectPool == this) {
        TheEffectPool = nullptr;
    }
}

template <typename T> void WorldPool::MakePods(PoolRow<T> &row, int count)
{
    row.Make(count);
    for (T &pod : row) {
        // Counting up before the assignment makes the first id 1, so 0 is never given. The twelve
        // pod rows share the counter: cargo pods get 1 to 56, cannon pods 57 to 92, and the last
        // prisoner 263.
        pod.objectId = ++lastPodId;
        pod.Setup();
    }
}

bool WorldPool::Create(GameData &data)
{
    Destroy();
    // Both counters start again so that a rebuild gives the same ids as the first build. Changing
    // a count below, or the order of the calls, shifts the ids of the rows after it, and all
    // machines must agree on them.
    lastPodId = 0;
    lastAsteroidId = 0;
    MakePods(cargoPods, 56);
    MakePods(cannonPods, 36);
    MakePods(enginePods, 12);
    MakePods(fuelPods, 16);
    MakePods(solarPanels, 26);
    MakePods(bombPods, 3);
    MakePods(minePods, 4);
    MakePods(missilePods, 16);
    MakePods(turretPods, 56);
    MakePods(clusterPods, 10);
    MakePods(satellites, 18);
    MakePods(prisoners, 10);

    CreateEffects(data);
    CreateCastleRows();
    for (int size = 0; size < 3; size++) {
        asteroids[size].Make(AsteroidCounts[size]);
        for (Asteroid &a : asteroids[size]) {
            a.Setup(size);
            a.asteroidId = ++lastAsteroidId;
        }
    }
    return true;
}

void WorldPool::Destroy()
{
    // The shells' beam batches hold drawing data of the display the pool was
    // built on; give it back while that display lives.
    Shell::ReleaseBatches();
    StopSounds();
    for (int size = 2; size >= 0; size--) {
        asteroids[size].Free();
    }
    FreeCastleRows();
    FreeEffects();
    // Pods may be docked to pods of other rows: loosen every tree before any row goes.
    auto loosen = [](auto &row) {
        for (auto &pod : row) {
            pod.Undock(false);
        }
    };
    loosen(prisoners);
    loosen(satellites);
    loosen(clusterPods);
    loosen(turretPods);
    loosen(missilePods);
    loosen(minePods);
    loosen(bombPods);
    loosen(solarPanels);
    loosen(fuelPods);
    loosen(enginePods);
    loosen(cannonPods);
    loosen(cargoPods);
    prisoners.Free();
    satellites.Free();
    clusterPods.Free();
    turretPods.Free();
    missilePods.Free();
    minePods.Free();
    bombPods.Free();
    solarPanels.Free();
    fuelPods.Free();
    enginePods.Free();
    cannonPods.Free();
    cargoPods.Free();
}

// ---- pods ----

template <typename T> T *WorldPool::AllocFrom(PoolRow<T> &row, const char *outOf, bool atTail)
{
    if (!ThePhysicsWorld) {
        return nullptr; // nothing to put it in: not a shortage
    }
    T *pod = row.First(NotInWorld<T>);
    if (!pod) {
        Log::Printf("%s", outOf);
        return nullptr;
    }
    // The pod is reset while still outside the world, so it joins without state from its last use.
    pod->Reset();
    ThePhysicsWorld->AddCollider(pod, atTail);
    return pod;
}

CargoPod *WorldPool::AllocCargoPod()
{
    return AllocFrom(cargoPods, "Out of cargo pods\n", true);
}
CannonPod *WorldPool::AllocCannonPod()
{
    return AllocFrom(cannonPods, "Out of cannon pods\n", true);
}
EnginePod *WorldPool::AllocEnginePod()
{
    return AllocFrom(enginePods, "Out of engine pods\n", true);
}
FuelPod *WorldPool::AllocFuelPod()
{
    return AllocFrom(fuelPods, "Out of fuel pods\n", true);
}
SolarPanel *WorldPool::AllocSolarPanel()
{
    return AllocFrom(solarPanels, "Out of solar pods\n", true);
}
BombPod *WorldPool::AllocBombPod()
{
    return AllocFrom(bombPods, "Out of bomb pods\n", true);
}
MinePod *WorldPool::AllocMinePod()
{
    return AllocFrom(minePods, "Out of mine pods\n", true);
}
MissilePod *WorldPool::AllocMissilePod()
{
    return AllocFrom(missilePods, "Out of missile pods\n", true);
}
TurretPod *WorldPool::AllocTurretPod()
{
    return AllocFrom(turretPods, "Out of turret pods\n", true);
}
ClusterPod *WorldPool::AllocClusterPod()
{
    return AllocFrom(clusterPods, "Out of cluster pods\n", true);
}
Satellite *WorldPool::AllocSatellite()
{
    // Satellites and prisoners are the two kinds added with atTail false.
    return AllocFrom(satellites, "Out of Satellites\n", false);
}
Prisoner *WorldPool::AllocPrisoner()
{
    return AllocFrom(prisoners, "Out of Prisoners\n", false);
}

Pod *WorldPool::AllocPod(int kind)
{
    switch (kind) {
    case CargoPodKind:
        return AllocCargoPod();
    case SolarPanelKind:
        return AllocSolarPanel();
    case EnginePodKind:
        return AllocEnginePod();
    case FuelPodKind:
        return AllocFuelPod();
    case CannonPodKind:
        return AllocCannonPod();
    case BombPodKind:
        return AllocBombPod();
    case MinePodKind:
        return AllocMinePod();
    case MissilePodKind:
        return AllocMissilePod();
    case TurretPodKind:
        return AllocTurretPod();
    case SatelliteKind:
        return AllocSatellite();
    case ClusterPodKind:
        return AllocClusterPod();
    case PrisonerKind:
        return AllocPrisoner();
    default:
        // An unknown kind gives null just as a used-up row does, but without a log line, so
        // callers must handle null either way.
        return nullptr;
    }
}

// ---- asteroids ----

Asteroid *WorldPool::AllocAsteroid(int sizeClass)
{
    if (sizeClass < 0 || sizeClass >= 3) {
        return nullptr;
    }
    // The asteroid stays free until the caller adds it to a world; a second call before that finds
    // the same one again.
    return asteroids[sizeClass].First(NotInWorld<Asteroid>);
}

void WorldPool::Release(Collider *object)
{
    // Releasing twice does nothing the second time. The object is neither reset nor undocked here.
    if (object && object->World()) {
        object->World()->RemoveCollider(object);
    }
}
