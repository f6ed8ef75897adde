// The world pool: its id table, taking by kind, running dry and taking a
// released pod again, the generated archive's pods, and pooled emitters that
// are busy exactly as long as their sample on the silent device.
#include "platform/audio/audio.h"
#include "sound/dsound.h"
#include "tests/world/pods/pod_fixture.h"

#include <algorithm>
#include <string>

namespace {

using WorldPoolTest = PodWorld;

// Reads the first and the last element, so the row must not be empty.
template <typename T> std::pair<int, int> Ids(const PoolRow<T> &row)
{
    return { row.begin()->objectId, (row.end() - 1)->objectId };
}

// Asteroids are numbered apart from pods, through asteroidId and again from 1.
template <typename T> std::pair<int, int> AsteroidIds(const PoolRow<T> &row)
{
    return { row.begin()->asteroidId, (row.end() - 1)->asteroidId };
}

// Net messages name loose pods by these ids, so machines understand each other only if every pool
// numbers its pods alike. The rows follow on from each other without a gap, and the three asteroid
// rows share a numbering of their own from 1 to 320.
TEST_F(WorldPoolTest, NumbersEveryRowInItsFixedOrder)
{
    CreatePoolOnCodeModels();
    const WorldPool &p = TheWorldPool;
    struct Row {
        const char *name;
        std::pair<int, int> ids;
        int first, last, count;
    } const rows[] = {
        { "cargo", Ids(p.cargoPods), 1, 56, p.cargoPods.count },
        { "cannon", Ids(p.cannonPods), 57, 92, p.cannonPods.count },
        { "engine", Ids(p.enginePods), 93, 104, p.enginePods.count },
        { "fuel", Ids(p.fuelPods), 105, 120, p.fuelPods.count },
        { "solar", Ids(p.solarPanels), 121, 146, p.solarPanels.count },
        { "bomb", Ids(p.bombPods), 147, 149, p.bombPods.count },
        { "mine", Ids(p.minePods), 150, 153, p.minePods.count },
        { "missile", Ids(p.missilePods), 154, 169, p.missilePods.count },
        { "turret", Ids(p.turretPods), 170, 225, p.turretPods.count },
        { "cluster", Ids(p.clusterPods), 226, 235, p.clusterPods.count },
        { "satellite", Ids(p.satellites), 236, 253, p.satellites.count },
        { "prisoner", Ids(p.prisoners), 254, 263, p.prisoners.count },
        { "small asteroid", AsteroidIds(p.asteroids[0]), 1, 192, p.asteroids[0].count },
        { "medium asteroid", AsteroidIds(p.asteroids[1]), 193, 288, p.asteroids[1].count },
        { "large asteroid", AsteroidIds(p.asteroids[2]), 289, 320, p.asteroids[2].count },
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.ids.first, r.first);
        EXPECT_EQ(r.ids.second, r.last);
        // Shows that the row has neither gaps nor spare elements: for the cannons, 92 - 57 + 1 is
        // 36.
        EXPECT_EQ(r.count, r.last - r.first + 1);
    }
    // Building again gives the same ids.
    ASSERT_TRUE(TheWorldPool.Create(data));
    // The numbering starts over at 1 instead of going on from 263.
    EXPECT_EQ(TheWorldPool.satellites.begin()->objectId, 236);
    EXPECT_EQ(TheWorldPool.lastPodId, 263);
}

// Each kind is taken once from a fresh pool, so the first id of its row is expected. Main pods,
// castles and saucers are kinds without a row here and give null, like codes outside the list.
TEST_F(WorldPoolTest, TakesPodsByKindCode)
{
    CreatePoolOnCodeModels();
    struct Case {
        int kind;
        int firstId; // 0: null
    } const cases[] = {
        { MainPodKind, 0 },
        { CargoPodKind, 1 },
        { SolarPanelKind, 121 },
        { EnginePodKind, 93 },
        { FuelPodKind, 105 },
        { CannonPodKind, 57 },
        { BombPodKind, 147 },
        { MinePodKind, 150 },
        { MissilePodKind, 154 },
        { TurretPodKind, 170 },
        { CastleKind, 0 },
        { SatelliteKind, 236 },
        { SaucerKind, 0 },
        { ClusterPodKind, 226 },
        { PrisonerKind, 254 },
        { 15, 0 },
        { -1, 0 },
        { 65535, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        Pod *pod = TheWorldPool.AllocPod(c.kind);
        if (!c.firstId) {
            EXPECT_EQ(pod, nullptr);
            continue;
        }
        ASSERT_NE(pod, nullptr);
        EXPECT_EQ(pod->objectId, c.firstId);
        EXPECT_EQ(pod->kind, c.kind);
        EXPECT_EQ(pod->World(), &physics);
        EXPECT_EQ(pod->health, 1.0f);
    }
    // An unknown kind is refused without the log line of a row that has run dry.
    EXPECT_EQ(log.Text().find("Out of"), std::string::npos);
    EXPECT_EQ(TheWorldPool.AllocAsteroid(3), nullptr);
    EXPECT_EQ(TheWorldPool.AllocAsteroid(-1), nullptr);
    // Sizes run from 0 to 2. The largest starts at 289, after the 192 small and 96 medium ones.
    EXPECT_EQ(TheWorldPool.AllocAsteroid(2)->asteroidId, 289);
}

// A pod is taken as long as it is in the physics world, and a request searches its row from the
// front. The rows do not share pods, so each case can leave its own row full.
TEST_F(WorldPoolTest, ARowRunsDryAndGivesBackTheLowestReleasedPod)
{
    CreatePoolOnCodeModels();
    struct Case {
        int kind, count;
        const char *line;
    } const cases[] = {
        { CargoPodKind, 56, "Out of cargo pods\n" },
        { CannonPodKind, 36, "Out of cannon pods\n" },
        { EnginePodKind, 12, "Out of engine pods\n" },
        { FuelPodKind, 16, "Out of fuel pods\n" },
        { SolarPanelKind, 26, "Out of solar pods\n" },
        { BombPodKind, 3, "Out of bomb pods\n" },
        { MinePodKind, 4, "Out of mine pods\n" },
        { MissilePodKind, 16, "Out of missile pods\n" },
        { TurretPodKind, 56, "Out of turret pods\n" },
        { ClusterPodKind, 10, "Out of cluster pods\n" },
        { SatelliteKind, 18, "Out of Satellites\n" },
        { PrisonerKind, 10, "Out of Prisoners\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<Pod *> taken;
        for (int i = 0; i < c.count; i++) {
            taken.push_back(TheWorldPool.AllocPod(c.kind));
            ASSERT_NE(taken.back(), nullptr);
        }
        // Taking the last pod does not log anything yet. The line belongs to the request that
        // fails.
        EXPECT_FALSE(log.Has(c.line));
        EXPECT_EQ(TheWorldPool.AllocPod(c.kind), nullptr);
        EXPECT_TRUE(log.Has(c.line));

        // An exploded pod still in the world is not free; released ones are, lowest first.
        taken[2]->Explode(nullptr);
        EXPECT_EQ(TheWorldPool.AllocPod(c.kind), nullptr);
        // Given back in the order 2, 0 and taken again in the order 0, 2, so the place in the row
        // decides and not the time of release.
        TheWorldPool.Release(taken[2]);
        TheWorldPool.Release(taken[0]);
        TheWorldPool.Release(taken[0]); // a second release does nothing
        EXPECT_EQ(TheWorldPool.AllocPod(c.kind), taken[0]);
        Pod *again = TheWorldPool.AllocPod(c.kind);
        EXPECT_EQ(again, taken[2]);
        // The explosion left its marks on this pod. Taking it again must restore it to full health
        // and working order.
        EXPECT_EQ(again->health, 1.0f);
        EXPECT_FALSE(again->disabled);
    }
    // Satellites and prisoners are linked at the front of the list, pods at the end.
    physics.BeginColliders();
    // Prisoners are the last case above, so the newest of them must be the first collider of the
    // walk.
    EXPECT_EQ(static_cast<Pod *>(physics.NextCollider())->kind, PrisonerKind);
}

TEST_F(WorldPoolTest, EmitterRowsExistOnlyForLoadedSounds)
{
    Sample cannon;
    cannon.CreateSilentSeconds(SampleFormat::Mono16, 22050, 0.1f);
    // The sounds are set before the pool is built, because that is when it decides which emitter
    // rows to make.
    assets.weaponSounds[WeaponCannon] = &cannon;
    assets.ambientSounds[AmbientMissile] = &cannon;
    CreatePoolOnCodeModels();
    Ray missile;
    OrdnanceSoundEmitter *follow = TheWorldPool.FindFreeMissileSound(&missile);
    ASSERT_NE(follow, nullptr);
    // The emitter keeps the address of the ray's origin and not a copy, so it follows the missile
    // as it moves. The ray has to live as long as the emitter uses it.
    EXPECT_EQ(follow->GetPosition(), &missile.origin);
    EXPECT_EQ(TheWorldPool.FindFreeMineSound(Vec3::Zero), nullptr) << "no mine sound loaded";
    EXPECT_EQ(TheWorldPool.fireSounds[WorldPool::FireTurret].count, 0);
    EXPECT_EQ(TheWorldPool.FindFreeTurretFireSound(), nullptr);
    EXPECT_EQ(TheWorldPool.fireSounds[WorldPool::FireCannon].count, 5);
    EXPECT_NE(TheWorldPool.FindFreeCannonFireSound(), nullptr);
    EXPECT_EQ(TheWorldPool.impacts[WorldPool::PoolImpactSolar].count, 3);
    EXPECT_EQ(TheWorldPool.explosions[WorldPool::PoolExplodeFinale].count, 10);
    EXPECT_EQ(TheWorldPool.shockwaves[Shockwave::Cluster].count, 5);
    EXPECT_EQ(TheWorldPool.chunks.count, 32);
    EXPECT_EQ(TheWorldPool.castleShields.count, 3);
    // A cargo pod is enough here: the marker and the shield take any pod as their castle.
    CargoPod castle;
    EXPECT_EQ(TheWorldPool.AttachGoalMarker(&castle)->castle, &castle);
    // The marker points at a local pod, so it is detached before the pod goes out of scope. The
    // shield is released below for the same reason.
    TheWorldPool.DetachGoalMarker();
    CastleShield *shield = TheWorldPool.AllocCastleShield(&castle);
    ASSERT_NE(shield, nullptr);
    EXPECT_EQ(shield->World(), &physics);
    shield->Release();
    // The sample is a local too. The pool with its emitters goes first, then the asset pointers
    // are cleared, so nothing refers to the sample when the test ends and the fixture is torn
    // down.
    TheWorldPool.Destroy();
    assets.weaponSounds[WeaponCannon] = nullptr;
    assets.ambientSounds[AmbientMissile] = nullptr;
}

// Pods, castles and crafts reach the world pool's effect and castle rows
// through the pointers it installs, and take from the same rows.
TEST_F(WorldPoolTest, TheWorldPoolIsTheEffectAndCastlePool)
{
    // Checked before the pool is built, so the pointers do not depend on its rows. The casts give
    // the address of the right base within the pool, which can differ from the address of the pool
    // itself.
    EXPECT_EQ(TheEffectPool, static_cast<EffectPool *>(&TheWorldPool));
    EXPECT_EQ(TheCastlePool, static_cast<CastlePool *>(&TheWorldPool));
    CreatePoolOnCodeModels();
    ExplosionEffect *first = TheEffectPool->AllocPodExplosion();
    // The first element of the row, which shows that the pointer leads to the same rows and not to
    // a second set.
    EXPECT_EQ(first, &TheWorldPool.explosions[WorldPool::PoolExplodePod].items[0]);
    CargoPod castle;
    CastleShield *shield = TheCastlePool->AllocCastleShield(&castle);
    EXPECT_EQ(shield, &TheWorldPool.castleShields.items[0]);
}

TEST_F(WorldPoolTest, TheGeneratedArchivesPodsPlayDrawAndExplode)
{
    // The order matters: the assets are read from the open archive, and the pool is built from the
    // assets.
    ASSERT_TRUE(data.Open(TETHERIX_GDT_FILE)) << data.LastError();
    ASSERT_TRUE(assets.Load(data));
    ASSERT_TRUE(TheWorldPool.Create(data));
    EXPECT_EQ(TheWorldPool.prisoners.end()[-1].objectId, 263);
    // The test later picks pods by their place in this list: 0 is the cargo pod, 2 the engine and
    // 3 the fuel pod. A change of order has to be followed there.
    static const int Kinds[] = { CargoPodKind, SolarPanelKind, EnginePodKind, FuelPodKind,
        CannonPodKind, BombPodKind, MinePodKind, MissilePodKind, TurretPodKind, SatelliteKind,
        ClusterPodKind, PrisonerKind };
    std::vector<Pod *> pods;
    for (int kind : Kinds) {
        SCOPED_TRACE(kind);
        Pod *p = TheWorldPool.AllocPod(kind);
        ASSERT_NE(p, nullptr);
        Place(*p, float(pods.size()) * 20.0f, 0);
        // Every pod kind's model is in the stand-in archive.
        EXPECT_NE(p->model, nullptr);
        EXPECT_EQ(p->model, assets.podModels[PodAssetIndex(kind)]);
        EXPECT_NE(p->GetShape(), nullptr);
        pods.push_back(p);
    }
    // A fuel pod docks on the cargo pod's right at the two points' offsets.
    Pod *cargo = pods[0], *fuel = pods[3];
    ASSERT_TRUE(fuel->Dock(cargo, 1));
    // The two dock points must meet, so the fuel pod's offset is the cargo pod's point less its
    // own.
    const Vec3 expected = cargo->dockPoints[1].offset - fuel->dockPoints[0].offset;
    EXPECT_NEAR((fuel->dockOffset - expected).Length(), 0.0f, 1e-4f);
    EXPECT_GT(cargo->dockPoints[1].offset.x, 0.0f) << "the right point is on the right";
    // An engine docks behind the cargo pod with its front point.
    ASSERT_TRUE(pods[2]->Dock(cargo, 3));
    EXPECT_GT(static_cast<EnginePod *>(pods[2])->exhaustCount, 0);
    // Ten frames in the order of the game: the bodies move, the docked pods follow their parents,
    // then all are drawn.
    for (int frame = 0; frame < 10; frame++) {
        physics.Step();
        for (Pod *p : pods) {
            p->UpdateDocked();
            p->Render();
        }
    }
    fuel->Undock(true);
    EXPECT_EQ(cargo->dockPoints[1].attached, nullptr);
    Ray ray;
    int thrown = 0;
    for (Pod *p : pods) {
        p->OnShotHit(&ray, Vec3::Zero, Vec3::UnitY, 40.0f);
        EXPECT_EQ(p->health, 0.0f);
        // Drawing a pod that has just exploded must work too.
        p->Render();
        // A pod without a chunk set adds nothing.
        thrown += p->GetChunkSet() ? p->GetChunkSet()->count : 0;
        TheWorldPool.Release(p);
    }
    // Each threw its model's chunks, as far as the pool's chunks went.
    EXPECT_GT(thrown, 0);
    int flying = 0;
    for (Chunk &c : TheWorldPool.chunks) {
        flying += c.World() ? 1 : 0;
    }
    // The pool has 32 chunks and does not take back one that is flying. If the models had 60
    // chunks together, 32 would fly; if they had 20, all 20 would.
    EXPECT_EQ(flying, std::min(thrown, TheWorldPool.chunks.count));
}

// ---- pooled emitters on the silent device ----

namespace audio = platform::audio;

// Runs the pool on a sound system whose output is pulled by hand, so a sound lasts a counted
// number of frames and not a stretch of real time. Tests build the pool themselves, after setting
// any further sounds they need.
class SilentDevicePool : public PodWorld {
protected:
    // Manual output is chosen before the device is opened, and the sample is loaded once there is
    // a device to load it into. The listener sits at the origin, from which the distances in the
    // tests are measured.
    void SetUp() override
    {
        PodWorld::SetUp();
        audio::SetOutput(audio::Output::Manual);
        ASSERT_TRUE(silent.InitDevice());
        silent.SetListener(Vec3::Zero, Vec3::UnitY, Vec3::UnitZ, Vec3::Zero);
        TheSoundSystem = &silent;
        explosion.CreateSilentSeconds(SampleFormat::Mono16, 22050, 0.1f); // 2205 frames
        ASSERT_TRUE(silent.LoadSample(&explosion, true, false));
        assets.explosionSounds[ExplodePod] = &explosion;
        assets.weaponSounds[WeaponMine] = &explosion;
    }
    // The pool goes first because its emitters use the sample. Then the asset pointers are cleared
    // and the sample is freed while its device is still open. TheSoundSystem goes back to the
    // fixture's own before the silent one shuts down.
    void TearDown() override
    {
        TheWorldPool.Destroy();
        assets.explosionSounds[ExplodePod] = nullptr;
        assets.weaponSounds[WeaponMine] = nullptr;
        silent.FreeSample(&explosion);
        TheSoundSystem = &sound;
        silent.ShutdownDevice();
        PodWorld::TearDown();
    }
    // The mixer plays that many frames at 22050 Hz, and the game's next frame
    // (the next UpdateVoices) lasts as long: voices end by the game's time.
    static void Play(int frames)
    {
        std::vector<std::int16_t> out(std::size_t(frames) * 2);
        EXPECT_TRUE(audio::RenderOutput(out.data(), frames));
        // For 2200 frames this is just under 0.0998 seconds. UpdateVoices has to follow each call
        // of Play, or the voices do not learn that the time has passed.
        FrameTime = float(frames) / 22050.0f;
    }

    DSound silent;
    Sample explosion;
};

TEST_F(SilentDevicePool, AnEffectAndAnEmitterAreBusyExactlyAsLongAsTheirSample)
{
    CreatePoolOnCodeModels();
    ExplosionEffect *first = TheWorldPool.AllocPodExplosion();
    ASSERT_NE(first, nullptr);
    first->Trigger(Vec3::Zero, Vec3::Zero);
    EXPECT_TRUE(first->IsBusy());
    // The first effect is busy, so the search has to go past it.
    EXPECT_NE(TheWorldPool.AllocPodExplosion(), first);

    PositionalSound *mine = TheWorldPool.FindFreeMineFireSound();
    ASSERT_NE(mine, nullptr);
    mine->Trigger(Vec3 { 0, 0, 10 }, Vec3::Zero);
    EXPECT_TRUE(mine->IsBusy());
    EXPECT_EQ(TheWorldPool.FindFreeMineFireSound(), nullptr) << "the only one plays";

    // The sample has 2205 frames. After 2200 both still play; the 10 more below make 2210, which
    // is past the end, and both are free again.
    Play(2200);
    silent.UpdateVoices();
    EXPECT_TRUE(first->IsBusy()) << "5 frames before the end";
    EXPECT_TRUE(mine->IsBusy());
    Play(10);
    silent.UpdateVoices();
    EXPECT_FALSE(first->IsBusy());
    EXPECT_FALSE(mine->IsBusy());
    EXPECT_EQ(TheWorldPool.AllocPodExplosion(), first);
    EXPECT_EQ(TheWorldPool.FindFreeMineFireSound(), mine);

    // Out of earshot of the camera: nothing plays.
    mine->Trigger(Vec3 { 0, 0, 401 }, Vec3::Zero);
    EXPECT_FALSE(mine->IsBusy());
}

} // namespace

namespace {

// A shockwave has two parts that can keep it busy, its sound and its growing sphere, and it is
// free again when both are done. The sound is set before the pool is built, as the rows need it.
TEST_F(SilentDevicePool, AFuelPodsBlastIsBusyWhileItsSoundPlaysOrItsSphereGrows)
{
    assets.explosionSounds[ExplodeFuel] = &explosion;
    CreatePoolOnCodeModels();
    FuelPod *f = TheWorldPool.AllocFuelPod();
    Place(*f, 0, 0);
    f->Explode(nullptr);
    // The first blast of a fresh pool takes the first element.
    Shockwave &blast = TheWorldPool.shockwaves[Shockwave::Fuel].items[0];
    EXPECT_TRUE(blast.IsBusy());
    EXPECT_TRUE(blast.IsPlaying());
    EXPECT_EQ(blast.GrowingSphere::World(), &physics);
    // Still busy, so another element is given out.
    EXPECT_NE(TheWorldPool.AllocFuelShockwave(), &blast);
    // The sound ends first; the sphere keeps it busy until it leaves the world.
    Play(2210);
    silent.UpdateVoices();
    EXPECT_FALSE(blast.IsPlaying());
    EXPECT_TRUE(blast.IsBusy());
    // The limit keeps a sphere that never leaves the world from hanging the test; the check after
    // the loop then fails instead.
    for (int i = 0; i < 100 && blast.GrowingSphere::World(); i++) {
        physics.Step();
    }
    EXPECT_FALSE(blast.IsBusy());
    EXPECT_EQ(TheWorldPool.AllocFuelShockwave(), &blast);
    // The fixture's tear-down does not know of the fuel sound. The pool is therefore destroyed
    // here, before the pointer is cleared, and the tear-down destroys it a second time.
    TheWorldPool.Destroy();
    assets.explosionSounds[ExplodeFuel] = nullptr;
}

} // namespace
