// The world pool: its rows, their numbering, and taking and giving back.
#include "world/pools/world_pool.h"

#include "core/log.h"
#include "world/assets/asset_registry.h"
#include "world/assets/chunk_set.h"
#include "world/physics/physics_world.h"

WorldPool TheWorldPool;

namespace {
// The impact rows are in the order of the impact kinds; the others name the
// registry's asset of each row, in the pool's order.
static_assert(int(WorldPool::PoolImpactShield) == int(ImpactEffect::ShieldImpact)
    && int(WorldPool::ImpactRowCount) == int(ImpactEffect::KindCount));
constexpr int ImpactCounts[WorldPool::ImpactRowCount] = { 4, 4, 3, 4, 4, 4, 4, 4, 4, 4 };
constexpr int FireAssets[WorldPool::FireSoundRowCount]
    = { WeaponTurret, WeaponCannon, WeaponCluster, WeaponMissile, WeaponMine, WeaponBomb };
constexpr int FireCounts[WorldPool::FireSoundRowCount] = { 3, 5, 5, 2, 1, 1 };
constexpr int OrdnanceAssets[WorldPool::OrdnanceRowCount]
    = { AmbientMissile, AmbientMine, AmbientBomb };
constexpr int OrdnanceCounts[WorldPool::OrdnanceRowCount] = { 6, 6, 3 };
constexpr int ExplosionAssets[WorldPool::ExplosionRowCount] = { ExplodePod, ExplodeMain,
    ExplodeRobot, ExplodeSolar, ExplodeCastle, ExplodeAsteroid, ExplodeFinale };
constexpr int ExplosionCounts[WorldPool::ExplosionRowCount] = { 5, 6, 4, 3, 10, 6, 10 };
constexpr int ShockwaveCounts[Shockwave::KindCount] = { 3, 4, 3, 4, 5, 5 };
constexpr int AsteroidCounts[3] = { 192, 96, 32 };

template <typename T> bool NotInWorld(const T &object)
{
    return object.World() == nullptr;
}

template <typename T> void StopAll(PoolRow<T> &row)
{
    for (T &e : row) {
        e.Stop();
    }
}
} // namespace

WorldPool::~WorldPool()
{
    Destroy();
}

template <typename T> void WorldPool::MakePods(PoolRow<T> &row, int count)
{
    row.Make(count);
    for (T &pod : row) {
        pod.objectId = ++lastPodId;
        pod.Setup();
    }
}

bool WorldPool::Create(GameData &data)
{
    Destroy();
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

    for (int r = 0; r < ImpactRowCount; r++) {
        impacts[r].Make(ImpactCounts[r]);
        for (ImpactEffect &e : impacts[r]) {
            e.Setup(r);
        }
    }
    // The emitter rows exist only when their sound loaded.
    for (int r = 0; r < FireSoundRowCount; r++) {
        Sample *sound = TheAssets ? TheAssets->weaponSounds[FireAssets[r]] : nullptr;
        if (sound) {
            fireSounds[r].Make(FireCounts[r]);
            for (PositionalSound &e : fireSounds[r]) {
                e.Bind(sound);
            }
        }
    }
    for (int r = 0; r < OrdnanceRowCount; r++) {
        Sample *sound = TheAssets ? TheAssets->ambientSounds[OrdnanceAssets[r]] : nullptr;
        if (sound) {
            ordnanceSounds[r].Make(OrdnanceCounts[r]);
            for (OrdnanceSoundEmitter &e : ordnanceSounds[r]) {
                e.Bind(sound, true);
            }
        }
    }
    auto makeExplosions = [this](int first, int last) {
        for (int r = first; r <= last; r++) {
            explosions[r].Make(ExplosionCounts[r]);
            for (ExplosionEffect &e : explosions[r]) {
                e.Setup(ExplosionAssets[r]);
            }
        }
    };
    makeExplosions(PoolExplodePod, PoolExplodeCastle);
    Shockwave::BuildNukeRing(&data);
    for (int k = 0; k < Shockwave::KindCount; k++) {
        shockwaves[k].Make(ShockwaveCounts[k]);
        for (Shockwave &s : shockwaves[k]) {
            s.Setup(Shockwave::Kind(k), &data);
        }
    }
    makeExplosions(PoolExplodeAsteroid, PoolExplodeFinale);
    chunks.Make(32);
    castleShields.Make(3);
    goalMarkers.Make(1);
    goalMarkers.items[0].Setup();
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
    for (auto &row : fireSounds) {
        StopAll(row);
    }
    for (auto &row : ordnanceSounds) {
        StopAll(row);
    }
    for (int size = 2; size >= 0; size--) {
        asteroids[size].Free();
    }
    if (goalMarkers.count) {
        goalMarkers.items[0].Detach();
    }
    goalMarkers.Free();
    castleShields.Free();
    chunks.Free();
    explosions[PoolExplodeFinale].Free();
    explosions[PoolExplodeAsteroid].Free();
    for (int k = Shockwave::KindCount - 1; k >= 0; k--) {
        shockwaves[k].Free();
    }
    Shockwave::FreeNukeRing();
    for (int r = PoolExplodeCastle; r >= PoolExplodePod; r--) {
        explosions[r].Free();
    }
    for (int r = OrdnanceRowCount - 1; r >= 0; r--) {
        ordnanceSounds[r].Free();
    }
    for (int r = FireSoundRowCount - 1; r >= 0; r--) {
        fireSounds[r].Free();
    }
    for (int r = ImpactRowCount - 1; r >= 0; r--) {
        impacts[r].Free();
    }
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
        return nullptr;
    }
}

// ---- effects and emitters ----

ImpactEffect *WorldPool::FindFreeImpact(ImpactRow row)
{
    if (row < 0 || row >= ImpactRowCount) {
        return nullptr;
    }
    return impacts[row].First([](const ImpactEffect &e) { return !e.IsBusy(); });
}

PositionalSound *WorldPool::FindFreeFireSound(FireSoundRow row)
{
    if (row < 0 || row >= FireSoundRowCount) {
        return nullptr;
    }
    return fireSounds[row].First([](const PositionalSound &e) { return !e.IsBusy(); });
}

OrdnanceSoundEmitter *WorldPool::FindFreeMissileSound(RaySegment *missile)
{
    OrdnanceSoundEmitter *e = ordnanceSounds[OrdnanceMissile].First(
        [](const OrdnanceSoundEmitter &s) { return !s.IsBusy(); });
    if (e && missile) {
        e->Follow(&missile->origin);
    }
    return e;
}

OrdnanceSoundEmitter *WorldPool::FindFreeMineSound(const Vec3 &position)
{
    OrdnanceSoundEmitter *e = ordnanceSounds[OrdnanceMine].First(
        [](const OrdnanceSoundEmitter &s) { return !s.IsBusy(); });
    if (e) {
        e->Place(position);
    }
    return e;
}

OrdnanceSoundEmitter *WorldPool::FindFreeBombSound(const Vec3 &position)
{
    OrdnanceSoundEmitter *e = ordnanceSounds[OrdnanceBomb].First(
        [](const OrdnanceSoundEmitter &s) { return !s.IsBusy(); });
    if (e) {
        e->Place(position);
    }
    return e;
}

ExplosionEffect *WorldPool::AllocExplosion(ExplosionRow row)
{
    if (row < 0 || row >= ExplosionRowCount) {
        return nullptr;
    }
    return explosions[row].First([](const ExplosionEffect &e) { return !e.IsBusy(); });
}

void WorldPool::StopExplosion(ExplosionEffect *effect)
{
    if (effect) {
        effect->Stop();
    }
}

Shockwave *WorldPool::AllocShockwave(Shockwave::Kind kind)
{
    if (kind < 0 || kind >= Shockwave::KindCount) {
        return nullptr;
    }
    return shockwaves[kind].First([](const Shockwave &s) { return !s.IsBusy(); });
}

namespace {
Shockwave *Owned(Shockwave *s, Pod *owner)
{
    if (s) {
        s->SetOwner(owner);
    }
    return s;
}
} // namespace

Shockwave *WorldPool::AllocBombShockwave(Pod *owner)
{
    return Owned(AllocShockwave(Shockwave::Bomb), owner);
}
Shockwave *WorldPool::AllocMineShockwave(Pod *owner)
{
    return Owned(AllocShockwave(Shockwave::Mine), owner);
}
Shockwave *WorldPool::AllocMissileShockwave(Pod *owner)
{
    return Owned(AllocShockwave(Shockwave::Missile), owner);
}
Shockwave *WorldPool::AllocSatelliteShockwave(Pod *owner)
{
    return Owned(AllocShockwave(Shockwave::Satellite), owner);
}
Shockwave *WorldPool::AllocClusterShockwave(Pod *owner)
{
    return Owned(AllocShockwave(Shockwave::Cluster), owner);
}

// ---- debris, shields, the marker, asteroids ----

Chunk *WorldPool::AllocChunk(ChunkSet *set, int index)
{
    Chunk *c = ThePhysicsWorld ? chunks.First(NotInWorld<Chunk>) : nullptr;
    if (c) {
        c->Bind(set, index);
        ThePhysicsWorld->AddCollider(c);
    }
    return c;
}

CastleShield *WorldPool::AllocCastleShield(Pod *castle)
{
    CastleShield *s = castleShields.First(NotInWorld<CastleShield>);
    if (s) {
        s->Attach(castle);
    }
    return s;
}

GoalMarker *WorldPool::AttachGoalMarker(Pod *castle)
{
    if (!goalMarkers.count) {
        return nullptr;
    }
    goalMarkers.items[0].Attach(castle);
    return &goalMarkers.items[0];
}

void WorldPool::DetachGoalMarker()
{
    if (goalMarkers.count) {
        goalMarkers.items[0].Detach();
    }
}

Asteroid *WorldPool::AllocAsteroid(int sizeClass)
{
    if (sizeClass < 0 || sizeClass >= 3) {
        return nullptr;
    }
    return asteroids[sizeClass].First(NotInWorld<Asteroid>);
}

void WorldPool::LaunchChunks(ChunkSet *set, const Matrix &from, const Vec3 &velocity)
{
    for (int c = 0; set && c < set->count; c++) {
        if (Chunk *chunk = AllocChunk(set, c)) {
            chunk->Launch(from, velocity);
        }
    }
}

void WorldPool::Release(Collider *object)
{
    if (object && object->World()) {
        object->World()->RemoveCollider(object);
    }
}
