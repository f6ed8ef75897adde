// The finale, rescue capsules and pickup items on the generated archive: the
// finale carries the live castles on its feet, is set off only by a bomb's
// blast next to it and runs its whole sequence even through a long frame;
// capsules take the first visitor's prisoner, fold and sink, or leave empty;
// a pickup goes to the nearest craft in reach.
#include "tests/world/castles/castle_fixture.h"
#include "world/crafts/player_craft.h"
#include "world/pools/player_pool.h"

#include <cmath>

namespace {

// A blast of a given collision type and size at a point.
class TestBlast : public GrowingSphere {
public:
    // The type is written with :: because the CollisionType method hides its name inside the
    // class. The radius belongs to the base class, so it is set in the body and not in the
    // initialiser list.
    TestBlast(::CollisionType t, const Vec3 &at, float r)
        : type(t)
        , centre(at)
    {
        radius = r;
    }
    Vec3 Centre() const override { return centre; }
    ::CollisionType CollisionType() const override { return type; }
    Pod *Owner() const override { return owner; }
    ::CollisionType type;
    Vec3 centre;
    Pod *owner = nullptr;
};

// Adds a finale to the castle world. It is set up after the world, whose data it reads, and
// released before the world is torn down.
class FinaleTest : public CastleWorld {
protected:
    void SetUp() override
    {
        CastleWorld::SetUp();
        ASSERT_TRUE(finale.Setup(data));
    }
    void TearDown() override
    {
        finale.Release();
        CastleWorld::TearDown();
    }

    // Castles spread round the top of the planet, the second one dead.
    void ThreeCastlesOneDead()
    {
        const float at[3][2] = { { 0, 0 }, { 40, 0 }, { 0, 40 } };
        for (const auto &p : at) {
            LocalCastle *c = NewCastle();
            Place(*c, p[0], p[1]);
        }
        // The dead castle is the middle one, so a finale that merely took the first two castles
        // would be caught. Dying takes five seconds, hence the run of 5.1.
        owned[1]->Explode(nullptr);
        Run(5.1f);
        ASSERT_EQ(owned[1]->state, GameCastle::Dead);
    }

    // Updates the finale alone; castles and physics stand still meanwhile.
    void Frames(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += FrameTime) {
            finale.Update();
        }
    }

    // The finale draws from the random walk as it is made, so the maths
    // tables come first.
    struct TablesFirst {
        // Members are built in the order they are declared, so this one must stay above the
        // finale. Below it, the tables would be built too late.
        TablesFirst() { MathTables::Build(); }
    } tablesFirst;
    Finale finale;
};

// The live castles are packed to the front of the list: the first and third castles take feet 0
// and 1, and the place after them stays null.
TEST_F(FinaleTest, ItCarriesTheLiveCastlesOnItsFeet)
{
    ThreeCastlesOneDead();
    finale.Start();
    EXPECT_EQ(finale.castles[0], owned[0].get());
    EXPECT_EQ(finale.castles[1], owned[2].get());
    EXPECT_EQ(finale.castles[2], nullptr);
    Frames(1.0f);
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        Vec3 foot;
        // The feet are kept in the finale's own space and have to be brought into the world before
        // they are compared with a castle.
        finale.matrix.TransformPoint(finale.feet[i], foot);
        Vec3 c = finale.castles[i]->position;
        // On the shell above the foot, and at home there.
        EXPECT_LT(c.Normalise().Distance(foot.Normalise()), 0.5f / 1100.0f);
        // The home has to move along with the castle, or the castle would try to float back to
        // where it came from.
        EXPECT_LT(finale.castles[i]->home.Distance(finale.castles[i]->position), 1e-3f);
    }
}

// Type, size and distance must all fit. A radius of 51 sets the finale off and 50 does not; at 16
// units even a radius of 500 fails, because the distance to the blast's centre counts and not
// whether the sphere covers the finale.
TEST_F(FinaleTest, OnlyABombsBlastCloseByAndLargeEnoughSetsItOff)
{
    const struct {
        const char *name;
        ::CollisionType type;
        float distance, radius;
        bool explodes;
    } cases[] = {
        { "bomb blast within reach", ::CollisionType::Bomb, 14.0f, 51.0f, true },
        { "bomb blast still small", ::CollisionType::Bomb, 14.0f, 50.0f, false },
        { "mine blast", ::CollisionType::Mine, 14.0f, 80.0f, false },
        { "bomb blast 16 units away", ::CollisionType::Bomb, 16.0f, 500.0f, false },
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // Each case needs a finale that has not been set off, and an empty list of killers.
        finale.Release();
        finale.Start();
        match.finaleKillers.clear();
        const Vec3 at = finale.transform.position;
        // This vector is at right angles to the finale's position, as at.x * at.z - at.z * at.x =
        // 0, so the blast lies beside the finale and not above or below it. On the y axis it has
        // no length, and the x axis takes its place.
        Vec3 side { at.z, 0.0f, -at.x };
        if (Dot(side, side) < 1e-6f) {
            side = Vec3::UnitX;
        }
        side.Normalise();
        TestBlast blast(k.type, at + side * k.distance, k.radius);
        // An address that can be recognised in the report. It is no real pod, so it may be passed
        // on and compared but not read through.
        blast.owner = reinterpret_cast<Pod *>(&blast);
        physics.AddSphere(&blast);
        finale.Update();
        // The blast lives for one pass of the loop, so it leaves the physics before it goes out of
        // scope.
        physics.RemoveSphere(&blast);
        EXPECT_EQ(finale.state == Finale::Exploding, k.explodes);
        EXPECT_EQ(match.finaleKillers.size(), k.explodes ? 1u : 0u);
        if (k.explodes) {
            EXPECT_EQ(match.finaleKillers[0], blast.owner);
        }
    }
}

// With eight pieces no explosion point may fall on the finale's centre. With one piece there is
// nothing to spread along, and the points all lie at the centre.
TEST_F(FinaleTest, ItsExplosionPointsSpreadAlongItsPieces)
{
    ASSERT_EQ(finale.debrisCount, 8);
    finale.Start();
    finale.Explode(nullptr);
    const Vec3 centre = finale.transform.position;
    int atCentre = 0;
    for (const Vec3 &p : finale.explosionPoints) {
        atCentre += p.Distance(centre) < 1e-3f ? 1 : 0;
    }
    EXPECT_EQ(atCentre, 0);
    Finale lone;
    ASSERT_TRUE(lone.Setup(data));
    lone.debrisCount = 1;
    lone.Start();
    lone.Explode(nullptr);
    for (const Vec3 &p : lone.explosionPoints) {
        EXPECT_LT(p.Distance(lone.transform.position), 1e-3f);
    }
}

// Runs the sequence twice. Frames of 0.02 seconds take about 750 updates, while a frame of 16
// seconds covers it in a single update, which must still carry out the steps up to the last one
// and kill both live castles.
TEST_F(FinaleTest, ItsSequenceKillsItsCastlesAndEndsEvenThroughALongFrame)
{
    const float frames[] = { 0.02f, 16.0f };
    for (float frame : frames) {
        SCOPED_TRACE(frame);
        // ThreeCastlesOneDead finds its castles by their index in owned, so those of the pass
        // before must be gone first.
        owned.clear();
        match.castles.clear();
        match.castlesDestroyed.clear();
        match.finaleKillers.clear();
        ThreeCastlesOneDead();
        finale.Release();
        finale.Start();
        finale.Explode(nullptr);
        // A second bomb changes nothing.
        finale.Explode(nullptr);
        EXPECT_EQ(match.finaleKillers.size(), 1u);
        // FrameTime is shared by the whole program. It is changed after the castles have been
        // prepared with normal frames, and put back before the checks.
        const float saved = FrameTime;
        FrameTime = frame;
        for (float t = 0.0f; t < 15.0f; t += frame) {
            finale.Update();
        }
        FrameTime = saved;
        EXPECT_EQ(finale.state, Finale::Done);
        EXPECT_EQ(finale.lastStep, Finale::LastStep);
        // The castles are Dying and not yet Dead because the loop above updates the finale and not
        // them.
        EXPECT_EQ(owned[0]->state, GameCastle::Dying);
        EXPECT_EQ(owned[2]->state, GameCastle::Dying);
        // The dead castle died once, before the finale.
        EXPECT_EQ(match.castlesDestroyed.size(), 3u);
        // Takes the castles out of the physics while they still exist, since clearing owned at the
        // start of the next pass lets go of them.
        for (auto &c : owned) {
            c->ResetInactive();
            physics.RemoveCollider(c.get());
        }
    }
}

// ---- rescue capsules and pickup items ----

class CapsuleTest : public CastleWorld {
protected:
    void SetUp() override
    {
        CastleWorld::SetUp();
        for (auto &c : crafts) {
            ASSERT_TRUE(c.Setup());
            c.Reset();
            match.crafts.push_back(&c);
        }
    }
    void TearDown() override
    {
        // The match holds the addresses of the crafts, so its list is emptied before they are made
        // inactive.
        match.crafts.clear();
        for (auto &c : crafts) {
            c.ResetInactive();
        }
        CastleWorld::TearDown();
    }

    // Gives the craft a prisoner from the world pool. The checks are EXPECT and not ASSERT because
    // ASSERT can be used only in a function that returns nothing; the test of p keeps a failed
    // allocation from being followed.
    Prisoner *Carry(PlayerCraft &craft)
    {
        Prisoner *p = TheWorldPool.AllocPrisoner();
        EXPECT_NE(p, nullptr);
        EXPECT_TRUE(p && p->Dock(&craft, -1));
        return p;
    }

    // Moves the capsule alone, so the crafts stay exactly where the test has put them.
    void Frames(RescueCapsule &capsule, float seconds)
    {
        for (float t = 0.0f; t < seconds; t += FrameTime) {
            capsule.Update();
        }
    }

    PlayerCraft crafts[2];
    RescueCapsule capsule;
};

// Follows the whole life of a capsule that nobody visits: about thirty seconds waiting, two
// loading with no one aboard, then sinking until it is gone.
TEST_F(CapsuleTest, UnvisitedItLeavesEmptyFoldsItsLegsAndSinks)
{
    capsule.Reset();
    capsule.Activate(Quaternion::Identity);
    EXPECT_NEAR(capsule.height, 1094.0f, 1e-3f);
    // With no rotation the capsule stands on the y axis, and its pickup point lies six units above
    // its height of 1094.
    EXPECT_NEAR(capsule.pickupPoint.Distance(Vec3 { 0, 1100, 0 }), 0.0f, 1e-3f);
    Frames(capsule, 29.9f);
    EXPECT_EQ(capsule.state, RescueCapsule::Waiting);
    Frames(capsule, 0.2f);
    EXPECT_EQ(capsule.state, RescueCapsule::Loading);
    Frames(capsule, 1.0f);
    // The legs fold as the timer runs down, at pi / 8 radians per second left: one second left
    // gives about 0.39, and they are flat at 0 when sinking starts.
    EXPECT_NEAR(capsule.legAngle, (capsule.timer) * 3.1415927f / 8.0f, 1e-5f);
    EXPECT_LT(capsule.legAngle, RescueCapsule::LegsOut);
    Frames(capsule, 1.1f);
    EXPECT_EQ(capsule.state, RescueCapsule::Sinking);
    EXPECT_EQ(capsule.legAngle, 0.0f);
    float fastest = 0.0f;
    // The limit of 2000 updates ends the test even if the capsule never reaches the floor.
    for (int i = 0; i < 2000 && capsule.state == RescueCapsule::Sinking; i++) {
        capsule.Update();
        fastest = std::max(fastest, capsule.sinkSpeed);
    }
    EXPECT_EQ(capsule.state, RescueCapsule::Gone);
    EXPECT_LT(capsule.height, RescueCapsule::Floor);
    // The highest speed must equal the limit, so the capsule both reaches it and does not pass it.
    EXPECT_FLOAT_EQ(fastest, RescueCapsule::MaxSinkSpeed);
    EXPECT_EQ(capsule.prisoner, nullptr);
}

TEST_F(CapsuleTest, TheFirstCraftInReachHandsOverItsPrisoner)
{
    Prisoner *first = Carry(crafts[0]);
    Prisoner *second = Carry(crafts[1]);
    ASSERT_EQ(crafts[0].prisonerCount, 1);
    capsule.Reset();
    capsule.Activate(Quaternion::Identity);
    // The first craft stands 12 units away and the second 5, both in reach. The first one's
    // prisoner is taken, so the order in the match decides and not the distance.
    PutAt(crafts[0], capsule.pickupPoint + Vec3 { 12, 0, 0 });
    PutAt(crafts[1], capsule.pickupPoint + Vec3 { 0, 0, 5 });
    capsule.Update();
    EXPECT_EQ(capsule.state, RescueCapsule::Loading);
    EXPECT_EQ(capsule.prisoner, first);
    EXPECT_EQ(crafts[0].prisonerCount, 0);
    EXPECT_EQ(crafts[1].prisonerCount, 1);
    ASSERT_EQ(match.rescued.size(), 1u);
    EXPECT_EQ(match.rescued[0].prisoner, first);
    EXPECT_EQ(first->state, Prisoner::Inactive);
    EXPECT_LT(first->position.Distance(capsule.position), 1e-2f);
    // Loading takes no one else.
    Frames(capsule, 1.0f);
    EXPECT_EQ(crafts[1].prisonerCount, 1);
    Frames(capsule, 1.1f);
    EXPECT_EQ(capsule.state, RescueCapsule::Sinking);
    // The prisoner's health drops to 0 when the capsule starts to sink, while the one left behind
    // is still carried.
    EXPECT_EQ(first->health, 0.0f);
    EXPECT_EQ(second->state, Prisoner::Carried);
}

// Follows a prisoner from a castle to a craft and on to a capsule. The second one is freed by the
// same explosion but never picked up, and must stay free.
TEST_F(CapsuleTest, PrisonersFreedFromACastleRideARescueCapsule)
{
    LocalCastle *castle = NewCastle();
    castle->ApplyLayout(Record("Arcade04Castle"));
    ASSERT_EQ(castle->prisonerCount, 2);
    Prisoner *held[2] = { static_cast<Prisoner *>(castle->prisoners[0]),
        static_cast<Prisoner *>(castle->prisoners[1]) };
    for (Prisoner *p : held) {
        EXPECT_EQ(p->state, Prisoner::InCastle);
        EXPECT_EQ(p->parent, castle);
    }
    castle->Explode(nullptr);
    EXPECT_EQ(castle->prisonerCount, 0);
    for (Prisoner *p : held) {
        EXPECT_EQ(p->state, Prisoner::Free);
        EXPECT_EQ(p->parent, nullptr);
    }
    // A craft picks one up and brings it to a waiting capsule.
    ASSERT_TRUE(held[0]->Dock(&crafts[0], -1));
    EXPECT_EQ(held[0]->state, Prisoner::Carried);
    capsule.Reset();
    Quaternion place;
    // Puts the capsule a little off the top of the planet, so its pickup point has to follow the
    // rotation.
    place.FromDirection(Vec3 { 30, 1100, 0 }.Normalise());
    capsule.Activate(place);
    // The craft with the prisoner is 25 units away, too far, and the one right at the pickup point
    // has nobody to hand over. Neither may start the loading; at 15 units the first one does.
    PutAt(crafts[0], capsule.pickupPoint + Vec3 { 0, 0, 25 });
    PutAt(crafts[1], capsule.pickupPoint);
    capsule.Update();
    EXPECT_EQ(capsule.state, RescueCapsule::Waiting)
        << "out of reach, and the other craft is empty";
    PutAt(crafts[0], capsule.pickupPoint + Vec3 { 0, 0, 15 });
    capsule.Update();
    EXPECT_EQ(capsule.prisoner, held[0]);
    ASSERT_EQ(match.rescued.size(), 1u);
    EXPECT_EQ(match.rescued[0].prisoner, held[0]);
    Frames(capsule, 2.1f);
    EXPECT_EQ(capsule.state, RescueCapsule::Sinking);
    EXPECT_EQ(held[0]->health, 0.0f);
    EXPECT_EQ(held[1]->state, Prisoner::Free);
}

// The pool can still be created when there are no castle models. It logs this once, keeps castles
// without model or sites, and hands out null instead of one of them.
TEST_F(CapsuleTest, WithoutCastleModelsThePoolGivesNoCastle)
{
    const int models = assets.castlePodCount;
    assets.castlePodCount = 0;
    PlayerPool pool;
    ASSERT_TRUE(pool.Create(data));
    assets.castlePodCount = models;
    EXPECT_EQ(log.Count("Castle setup - no castle model\n"), 1);
    EXPECT_EQ(pool.castles.items[0].model, nullptr);
    EXPECT_EQ(pool.castles.items[0].siteCount, 0);
    EXPECT_EQ(pool.TakeCastle("castle"), nullptr);
    pool.Destroy();
}

// Unlike a capsule, a pickup compares distances. At 11 units both crafts are beyond its reach of
// 10; at 6 and 4 the second craft gets the item although it comes later in the list.
TEST_F(CapsuleTest, APickupGoesToTheNearestCraftInReach)
{
    PickupItem item;
    item.Init(PickupItem::Repair);
    const Vec3 at { 0, 1100, 0 };
    item.Place(at, assets.effectComposites[EffectBuoy]);
    PutAt(crafts[0], at + Vec3 { 11, 0, 0 });
    PutAt(crafts[1], at + Vec3 { 0, 0, 11 });
    item.Update();
    EXPECT_TRUE(item.active) << "nobody within 10 units";
    // Both damaged, the nearer one collects the item and is whole again.
    for (PlayerCraft &c : crafts) {
        c.health = 0.4f;
    }
    PutAt(crafts[0], at + Vec3 { 6, 0, 0 });
    PutAt(crafts[1], at + Vec3 { 0, 0, 4 });
    item.Update();
    EXPECT_FALSE(item.active);
    EXPECT_EQ(item.marker, nullptr);
    EXPECT_FLOAT_EQ(crafts[1].health, 1.0f);
    EXPECT_FLOAT_EQ(crafts[0].health, 0.4f);
    // A released item is collected no more.
    crafts[0].health = 0.4f;
    // Even right on top of the spot a damaged craft gains nothing, as the item is no longer
    // active.
    PutAt(crafts[0], at);
    item.Update();
    EXPECT_FLOAT_EQ(crafts[0].health, 0.4f);
}

// Empties each supply until it gives null, returns one object and expects that very object back,
// since it is then the one that is free.
TEST_F(CapsuleTest, ThePoolGivesEachObjectOnceAndTakesItBack)
{
    PlayerPool pool;
    ASSERT_TRUE(pool.Create(data));
    std::vector<LocalCastle *> castles;
    while (LocalCastle *c = pool.TakeCastle("a castle with a long name indeed")) {
        castles.push_back(c);
    }
    ASSERT_EQ(castles.size(), std::size_t(PlayerPool::LocalCastleCount));
    // The name is cut to 19 characters, which with the terminator makes 20.
    EXPECT_STREQ(castles[0]->name, "a castle with a lon");
    EXPECT_NE(castles[0]->World(), nullptr);
    pool.Return(castles[1]);
    EXPECT_EQ(castles[1]->World(), nullptr);
    EXPECT_EQ(pool.TakeCastle("again"), castles[1]);
    int capsules = 0;
    while (pool.TakeCapsule()) {
        // Counts on the capsules being handed out in slot order, so that the one just taken is the
        // item at the current count.
        pool.capsules.items[std::size_t(capsules)].Activate(Quaternion::Identity);
        capsules++;
    }
    EXPECT_EQ(capsules, PlayerPool::CapsuleCount);
    pool.ReturnCapsule(&pool.capsules.items[3]);
    EXPECT_EQ(pool.TakeCapsule(), &pool.capsules.items[3]);
    EXPECT_EQ(pool.capsules.items[9].index, 9);
    Finale *f = pool.TakeFinale();
    ASSERT_NE(f, nullptr);
    // The pool has one finale, so a second request gets null until the first is returned.
    EXPECT_EQ(pool.TakeFinale(), nullptr);
    pool.ReturnFinale(f);
    EXPECT_EQ(pool.TakeFinale(), f);
    LocalSaucer *s = pool.TakeSaucer("saucer");
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->World(), nullptr);
    pool.Destroy();
    EXPECT_EQ(pool.castles.count, 0);
}

} // namespace
