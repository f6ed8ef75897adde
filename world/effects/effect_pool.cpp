// The effect pool: its rows, and taking effects and emitters from them.
#include "world/effects/effect_pool.h"

#include "world/assets/asset_registry.h"
#include "world/assets/chunk_set.h"
#include "world/physics/physics_world.h"
#include "world/physics/ray_segment.h"

// Keeps fixed rows of ready-made effects, sound emitters, shockwaves and chunks, so that play
// takes an idle one instead of building it. CreateEffects fills the rows and FreeEffects empties
// them; between the two, the find and alloc methods search one row and return null when nothing in
// it is idle, which callers have to expect. Most rows ask the effect itself whether it is busy,
// while a chunk counts as idle when it is out of the physics world.
EffectPool *TheEffectPool = nullptr;

namespace {
// The impact rows are in the order of the impact kinds; the others name the
// registry's asset of each row, in the pool's order.
static_assert(int(EffectPool::PoolImpactShield) == int(ImpactEffect::ShieldImpact)
    && int(EffectPool::ImpactRowCount) == int(ImpactEffect::KindCount));
// Each number is how many effects of that row can run at once: with 3 in the third row, a fourth
// request while all three are busy gets null.
constexpr int ImpactCounts[EffectPool::ImpactRowCount] = { 4, 4, 3, 4, 4, 4, 4, 4, 4, 4 };
constexpr int FireAssets[EffectPool::FireSoundRowCount]
    = { WeaponTurret, WeaponCannon, WeaponCluster, WeaponMissile, WeaponMine, WeaponBomb };
constexpr int FireCounts[EffectPool::FireSoundRowCount] = { 3, 5, 5, 2, 1, 1 };
constexpr int OrdnanceAssets[EffectPool::OrdnanceRowCount]
    = { AmbientMissile, AmbientMine, AmbientBomb };
constexpr int OrdnanceCounts[EffectPool::OrdnanceRowCount] = { 6, 6, 3 };
constexpr int ExplosionAssets[EffectPool::ExplosionRowCount] = { ExplodePod, ExplodeMain,
    ExplodeRobot, ExplodeSolar, ExplodeCastle, ExplodeAsteroid, ExplodeFinale };
constexpr int ExplosionCounts[EffectPool::ExplosionRowCount] = { 5, 6, 4, 3, 10, 6, 10 };
constexpr int ShockwaveCounts[Shockwave::KindCount] = { 3, 4, 3, 4, 5, 5 };

// A template because the fire and ordnance rows hold different emitter types that share only the
// call to Stop.
template <typename T> void StopAll(PoolRow<T> &row)
{
    for (T &e : row) {
        e.Stop();
    }
}
} // namespace

void EffectPool::CreateEffects(GameData &data)
{
    for (int r = 0; r < ImpactRowCount; r++) {
        impacts[r].Make(ImpactCounts[r]);
        for (ImpactEffect &e : impacts[r]) {
            // The row number is passed as the impact kind, which is why the assertion above ties
            // the two enums together. A kind added in the middle of one must go to the same place
            // in the other.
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
    // Explosions are made in two runs with the shockwaves between them; FreeEffects undoes the
    // same sequence backwards, so a change of order here needs its mirror there.
    auto makeExplosions = [this](int first, int last) {
        for (int r = first; r <= last; r++) {
            explosions[r].Make(ExplosionCounts[r]);
            for (ExplosionEffect &e : explosions[r]) {
                e.Setup(ExplosionAssets[r]);
            }
        }
    };
    makeExplosions(PoolExplodePod, PoolExplodeCastle);
    // The ring is shared by the class and not held by a row, so it is built once, before the
    // shockwaves are set up.
    Shockwave::BuildNukeRing(&data);
    for (int k = 0; k < Shockwave::KindCount; k++) {
        shockwaves[k].Make(ShockwaveCounts[k]);
        for (Shockwave &s : shockwaves[k]) {
            s.Setup(Shockwave::Kind(k), &data);
        }
    }
    makeExplosions(PoolExplodeAsteroid, PoolExplodeFinale);
    // One row serves all models: these 32 chunks are shared by every set that breaks up at the
    // same time.
    chunks.Make(32);
}

// Silences the weapon and ordnance emitters only; impacts, explosions and shockwaves run on. The
// rows stay made, so their emitters can be used again.
void EffectPool::StopSounds()
{
    for (auto &row : fireSounds) {
        StopAll(row);
    }
    for (auto &row : ordnanceSounds) {
        StopAll(row);
    }
}

void EffectPool::FreeEffects()
{
    chunks.Free();
    explosions[PoolExplodeFinale].Free();
    explosions[PoolExplodeAsteroid].Free();
    for (int k = Shockwave::KindCount - 1; k >= 0; k--) {
        shockwaves[k].Free();
    }
    // Freed only after the last shockwave row is gone, the reverse of the order in which they were
    // made.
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
}
// ---- effects and emitters ----

ImpactEffect *EffectPool::FindFreeImpact(ImpactRow row)
{
    // The row is used as an array index below, so a value outside the enum, such as -1 or the
    // count itself, is turned away here.
    if (row < 0 || row >= ImpactRowCount) {
        return nullptr;
    }
    // The search only tests for idleness and reserves nothing itself, so the caller should start
    // the effect before asking for another.
    return impacts[row].First([](const ImpactEffect &e) { return !e.IsBusy(); });
}

PositionalSound *EffectPool::FindFreeFireSound(FireSoundRow row)
{
    if (row < 0 || row >= FireSoundRowCount) {
        return nullptr;
    }
    return fireSounds[row].First([](const PositionalSound &e) { return !e.IsBusy(); });
}

OrdnanceSoundEmitter *EffectPool::FindFreeMissileSound(RaySegment *missile)
{
    OrdnanceSoundEmitter *e = ordnanceSounds[OrdnanceMissile].First(
        [](const OrdnanceSoundEmitter &s) { return !s.IsBusy(); });
    if (e && missile) {
        // The emitter is handed the address of the missile's origin, while mines and bombs, which
        // get a position, are placed once. With a null missile the emitter is still returned, but
        // follows nothing.
        e->Follow(&missile->origin);
    }
    return e;
}

OrdnanceSoundEmitter *EffectPool::FindFreeMineSound(const Vec3 &position)
{
    OrdnanceSoundEmitter *e = ordnanceSounds[OrdnanceMine].First(
        [](const OrdnanceSoundEmitter &s) { return !s.IsBusy(); });
    if (e) {
        e->Place(position);
    }
    return e;
}

OrdnanceSoundEmitter *EffectPool::FindFreeBombSound(const Vec3 &position)
{
    OrdnanceSoundEmitter *e = ordnanceSounds[OrdnanceBomb].First(
        [](const OrdnanceSoundEmitter &s) { return !s.IsBusy(); });
    if (e) {
        e->Place(position);
    }
    return e;
}

ExplosionEffect *EffectPool::AllocExplosion(ExplosionRow row)
{
    if (row < 0 || row >= ExplosionRowCount) {
        return nullptr;
    }
    return explosions[row].First([](const ExplosionEffect &e) { return !e.IsBusy(); });
}

void EffectPool::StopExplosion(ExplosionEffect *effect)
{
    if (effect) {
        effect->Stop();
    }
}

Shockwave *EffectPool::AllocShockwave(Shockwave::Kind kind)
{
    if (kind < 0 || kind >= Shockwave::KindCount) {
        return nullptr;
    }
    return shockwaves[kind].First([](const Shockwave &s) { return !s.IsBusy(); });
}

namespace {
// Passes null through, so the wrappers below can hand on a failed search unchecked. AllocShockwave
// itself sets no owner, so a caller that uses it directly has to do so.
Shockwave *Owned(Shockwave *s, Pod *owner)
{
    if (s) {
        s->SetOwner(owner);
    }
    return s;
}
} // namespace

Shockwave *EffectPool::AllocBombShockwave(Pod *owner)
{
    return Owned(AllocShockwave(Shockwave::Bomb), owner);
}
Shockwave *EffectPool::AllocMineShockwave(Pod *owner)
{
    return Owned(AllocShockwave(Shockwave::Mine), owner);
}
Shockwave *EffectPool::AllocMissileShockwave(Pod *owner)
{
    return Owned(AllocShockwave(Shockwave::Missile), owner);
}
Shockwave *EffectPool::AllocSatelliteShockwave(Pod *owner)
{
    return Owned(AllocShockwave(Shockwave::Satellite), owner);
}
Shockwave *EffectPool::AllocClusterShockwave(Pod *owner)
{
    return Owned(AllocShockwave(Shockwave::Cluster), owner);
}

// ---- chunks ----

Chunk *EffectPool::AllocChunk(ChunkSet *set, int index)
{
    // Without a physics world a chunk could not be entered and would go on looking idle, so none
    // is given out.
    Chunk *c = ThePhysicsWorld ? chunks.First(NotInWorld<Chunk>) : nullptr;
    if (c) {
        c->Bind(set, index);
        // Entering the world is what takes the chunk out of the idle ones. Its matrix, age and
        // lifetime are still those of its last use until Launch sets them.
        ThePhysicsWorld->AddCollider(c);
    }
    return c;
}

void EffectPool::LaunchChunks(ChunkSet *set, const Matrix &from, const Vec3 &velocity)
{
    for (int c = 0; set && c < set->count; c++) {
        // When the row runs out the remaining pieces are simply not thrown: a set of 40 with all
        // 32 chunks idle launches its first 32. Launch finds the chunk already in the world and
        // does not add it twice.
        if (Chunk *chunk = AllocChunk(set, c)) {
            chunk->Launch(from, velocity);
        }
    }
}
