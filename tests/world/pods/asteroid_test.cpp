// Asteroids, castle shields and the goal marker: masses and damage by size,
// the orbit speed limit, destruction credited to the killer and splitting
// into the next smaller class with the pool's ids down to the smallest; a
// shield sized by its castle that weakens by what hits it until it fails; a
// goal marker that rides its castle, stays where it died and tells the match
// of the craft that reaches it.
#include "tests/world/effects/blast_fixture.h"
#include "world/effects/debris.h"

#include <cmath>
#include <string>

namespace {

// A match that splits what is destroyed, as the game mode does, and offers
// one craft to the goal.
class SplittingMatch : public RecordingMatch {
public:
    // Splits at once, inside the call that destroyed the rock, so the pieces exist when OnShotHit
    // returns to the test.
    void OnAsteroidDestroyed(Asteroid *a, Pod *killer) override
    {
        killers.push_back(killer);
        Asteroid *children[2];
        SplitAsteroid(*a, TheWorldPool.asteroids, children);
        for (Asteroid *c : children) {
            // A rock of the smallest class has no pieces, and its entries come back null.
            if (c) {
                born.push_back(c);
            }
        }
    }
    // Notes the request without releasing the rock, so a test can still inspect it in the world
    // afterwards.
    void QueueAsteroidDestroy(Asteroid *a, Pod *) override { queued.push_back(a); }
    // The limit is a squared distance: 9.9 units is 98.01 and 10.1 units is 102.01.
    Pod *FirstFlyingPlayerNear(const Vec3 &point, float maxDistanceSquared) override
    {
        return NearestFlyingCraft(point, maxDistanceSquared);
    }
    void OnGoalReached(Pod *c) override { goals.push_back(c); }

    // One entry per destruction, in order; an entry is null when nobody is credited.
    std::vector<Pod *> killers;
    // Both lists grow until a test clears them.
    std::vector<Asteroid *> born, queued;
    std::vector<Pod *> goals;
};

class AsteroidTest : public BlastWorld {
protected:
    void SetUp() override
    {
        // The base fixture goes first, then the assets, then the pool that is built on them.
        BlastWorld::SetUp();
        rock = MakePodModel();
        for (int s = 0; s < AsteroidSizeCount; s++) {
            // The three sizes borrow one mesh, which the fixture owns. The shapes differ, with
            // radii 1, 2 and 3, so a mixed-up size shows.
            assets.asteroids[s] = rock.get();
            assets.asteroidShapes[s] = std::make_unique<SphereSet>();
            assets.asteroidShapes[s]->MakeSingle(1.0f + float(s));
        }
        CreatePoolOnCodeModels();
        // The rocks report their destruction through this global, so it must be set before one is
        // hit.
        CurrentMatch = &match;
    }
    std::unique_ptr<Mesh> rock;
    SplittingMatch match;
};

// A turret shell's hit.
class Shell : public RaySegment {
public:
    explicit Shell(Pod *o)
        : owner(o)
    {
    }
    // This is how a hit names its shooter; the owner may be null, as in the damage test.
    Pod *Owner() const override { return owner; }
    Pod *owner;
};

// Mass grows fourfold per class while damage does not depend on size: the expected healths are the
// same for the three rocks.
TEST_F(AsteroidTest, EachSizeHasItsMassAndTakesItsDamage)
{
    const struct {
        int size;
        float mass;
    } Sizes[] = { { 0, 3.0f }, { 1, 12.0f }, { 2, 48.0f } };
    for (const auto &c : Sizes) {
        SCOPED_TRACE(c.size);
        Asteroid *a = TheWorldPool.AllocAsteroid(c.size);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->GetMass(), c.mass);
        EXPECT_EQ(a->GetShape(), assets.asteroidShapes[c.size].get());
        a->Launch(Quaternion::Identity, Vec3 { 0.0f, 0.0f, 0.05f });
        EXPECT_EQ(a->World(), &physics);
        Shell shell(nullptr);
        a->OnShotHit(&shell, Vec3::Zero, Vec3::UnitY, 0.75f);
        a->OnShotHit(&shell, Vec3::Zero, Vec3::UnitY, 0.75f);
        // The two hits together take 1 - 0.6235 = 0.3765 of the health, so 0.18825 each.
        EXPECT_NEAR(a->health, 0.6235f, 1e-5f) << "two turret shells";
        // Launched with 0.2 s of grace; then one impact and one blast per 0.1 s.
        a->OnImpact(a, Vec3::Zero, Vec3::UnitY, 10.0f);
        EXPECT_NEAR(a->health, 0.6235f, 1e-5f);
        // Ends the grace by hand instead of stepping time, which would also move the rock.
        a->impactCooldown = a->blastCooldown = -0.01f;
        a->OnImpact(a, Vec3::Zero, Vec3::UnitY, 10.0f);
        a->OnImpact(a, Vec3::Zero, Vec3::UnitY, 10.0f);
        // Two impacts without time between them count once: 0.6235 - 0.2 = 0.4235.
        EXPECT_NEAR(a->health, 0.6235f - 0.2f, 1e-5f);
        TheWorldPool.Release(a);
    }
}

// At radius 1100 a speed of 100 units a second is about 0.091 radians a second. The launch asks
// for far more, and the limit has to show both in worldVelocity and in the distance really
// covered.
TEST_F(AsteroidTest, AnOrbitIsNeverFasterThanAHundredUnitsASecond)
{
    Asteroid *a = TheWorldPool.AllocAsteroid(1);
    a->Launch(Quaternion::Identity, Vec3 { 0.5f, 0.0f, 0.0f });
    EXPECT_NEAR(a->worldVelocity.Length(), 100.0f, 0.01f);
    Vec3 before;
    a->matrix.GetTranslation(before);
    EXPECT_NEAR(before.Length(), 1100.0f, 0.01f);
    FrameTime = 0.05f;
    for (int i = 0; i < 4; i++) {
        physics.Step();
    }
    Vec3 after;
    a->matrix.GetTranslation(after);
    // The straight distance is a little shorter than the arc of 20 units, but over so small an
    // angle the gap is far below the tolerance.
    EXPECT_NEAR(after.Distance(before), 20.0f, 0.05f) << "100 units/s over 0.2 s";
    // Its world velocity is the way it moves.
    EXPECT_GT(Dot(after - before, a->worldVelocity), 0.99f * 20.0f * 100.0f);
    // The rock has to turn about the centre; moving in a straight line would lift it off the
    // shell.
    EXPECT_NEAR(after.Length(), 1100.0f, 0.01f);
}

// Tilted orbits catch a velocity worked out in the wrong frame, which the identity orbit could
// hide.
TEST_F(AsteroidTest, OnAnyOrbitItsWorldVelocityIsTheWayItMoves)
{
    const Quaternion orbits[] = { Quaternion::FromAxisAngle(1.2f, Vec3::UnitZ),
        Quaternion::FromAxisAngle(0.7f, Vec3 { 0.6f, 0.0f, 0.8f }),
        Quaternion::FromAxisAngle(2.5f, Vec3::UnitX) };
    FrameTime = 0.05f;
    for (const Quaternion &o : orbits) {
        Asteroid *a = TheWorldPool.AllocAsteroid(0);
        a->Launch(o, Vec3 { 0.03f, 0.02f, -0.04f });
        Vec3 before, after;
        a->matrix.GetTranslation(before);
        // Copied before Update, because the velocity turns with the orbit and the step is compared
        // with the one it began with.
        const Vec3 v = a->worldVelocity;
        a->Update();
        a->matrix.GetTranslation(after);
        // The path curves away from the straight line. Even at the limit of 100 units a second
        // that is about 0.01 units in this frame, well inside the tolerance.
        EXPECT_NEAR((after - before).Distance(v * FrameTime), 0.0f, 0.05f);
        TheWorldPool.Release(a);
    }
}

TEST_F(AsteroidTest, ALargeRockSplitsIntoSmallerClassesDownToTheSmallestWithThePoolsIds)
{
    CargoPod *killer = TheWorldPool.AllocCargoPod();
    Shell shell(killer);
    Asteroid *large = TheWorldPool.AllocAsteroid(AsteroidLarge);
    // Ids are grouped by class: the small ones start at 1, the medium ones at 193 and the large
    // ones at 289.
    ASSERT_EQ(large->asteroidId, 289);
    large->Launch(Quaternion::Identity, Vec3 { 0.0f, 0.0f, 0.05f });
    std::vector<Asteroid *> alive { large };
    // Shoot every living rock until none is left: each breaks in two of the
    // next class, the smallest into nothing.
    std::vector<std::vector<int>> idsBySize(3);
    // One rock becomes two, then four, then none, which takes three rounds. The bound of four
    // stops the loop if splitting does not end.
    for (int round = 0; round < 4 && !alive.empty(); round++) {
        std::vector<Asteroid *> next;
        for (Asteroid *a : alive) {
            idsBySize[std::size_t(a->sizeClass)].push_back(a->asteroidId);
            // Cleared for the current rock, so the count below covers its own pieces and not those
            // of its siblings.
            match.born.clear();
            a->OnShotHit(&shell, Vec3::Zero, Vec3::UnitY, 4.0f);
            // Exactly zero: damage beyond the remaining health does not leave it negative.
            EXPECT_EQ(a->health, 0.0f);
            EXPECT_TRUE(a->disabled);
            EXPECT_EQ(a->World(), &physics) << "parked until the game releases it";
            EXPECT_EQ(match.born.size(), a->sizeClass > 0 ? 2u : 0u);
            for (Asteroid *c : match.born) {
                EXPECT_EQ(c->sizeClass, a->sizeClass - 1);
                EXPECT_EQ(c->health, 1.0f);
                EXPECT_FALSE(c->disabled);
                next.push_back(c);
            }
        }
        // The pieces are gathered in a second vector because adding to alive inside its own loop
        // would invalidate the iteration.
        alive = next;
    }
    EXPECT_TRUE(alive.empty());
    EXPECT_EQ(idsBySize[2], (std::vector<int> { 289 }));
    EXPECT_EQ(idsBySize[1], (std::vector<int> { 193, 194 }));
    EXPECT_EQ(idsBySize[0], (std::vector<int> { 1, 2, 3, 4 }));
    // 1 + 2 + 4 = 7 destructions, credited to the same pod although six of the rocks were born
    // from a split.
    EXPECT_EQ(match.killers, std::vector<Pod *>(7, killer));
    EXPECT_EQ(match.queued.size(), 7u);
}

TEST_F(AsteroidTest, TheTwoPiecesOfASplitFlyApart)
{
    Asteroid *medium = TheWorldPool.AllocAsteroid(AsteroidMedium);
    medium->Launch(
        Quaternion::FromAxisAngle(1.1f, Vec3 { 0.6f, 0.0f, 0.8f }), Vec3 { 0.0f, 0.0f, 0.05f });
    // Turns the rock before the split, so the pieces must part whatever way it is facing.
    for (int i = 0; i < 7; i++) {
        medium->Update(); // a spin of its own
    }
    Asteroid *pieces[2];
    // Called directly rather than through a hit, so the parent stays intact and its bounding
    // radius can be compared below.
    ASSERT_EQ(SplitAsteroid(*medium, TheWorldPool.asteroids, pieces), 2);
    FrameTime = 0.1f;
    Vec3 a0, b0, a1, b1;
    pieces[0]->matrix.GetTranslation(a0);
    pieces[1]->matrix.GetTranslation(b0);
    // Ten updates of 0.1 s give the pieces one second to part.
    for (int i = 0; i < 10; i++) {
        pieces[0]->Update();
        pieces[1]->Update();
    }
    pieces[0]->matrix.GetTranslation(a1);
    pieces[1]->matrix.GetTranslation(b1);
    // Set apart by about the rock's size, and parting further.
    EXPECT_GT(a0.Distance(b0), medium->boundingRadius);
    EXPECT_GT(a1.Distance(b1), a0.Distance(b0));
    Asteroid *none[2];
    EXPECT_EQ(SplitAsteroid(*pieces[0], TheWorldPool.asteroids, none), 0) << "the smallest class";
    EXPECT_EQ(none[0], nullptr);
}

TEST_F(AsteroidTest, ABlastCreditsTheShockwavesOwner)
{
    CargoPod *owner = TheWorldPool.AllocCargoPod();
    Shockwave *blast = TheWorldPool.AllocBombShockwave(owner);
    Asteroid *a = TheWorldPool.AllocAsteroid(AsteroidSmall);
    a->Launch(Quaternion::Identity, Vec3::Zero);
    // Launch leaves a grace period in which the blast would be ignored.
    a->blastCooldown = -1.0f;
    a->OnBlast(blast, Vec3::Zero, Vec3::UnitY, 200.0f);
    // ASSERT, not EXPECT, as the next line reads the first entry.
    ASSERT_EQ(match.killers.size(), 1u);
    EXPECT_EQ(match.killers[0], owner);
}

// ---- castle shields ----

class BigCastle : public CargoPod {
public:
    // From this size of 40 the shield gets the radius 50 and the strength 600 checked below.
    float AssemblySize() const override { return 40.0f; }
};

class Probe : public RaySegment { };

TEST_F(AsteroidTest, AShieldIsSizedByItsCastleAndWeakensUntilItFails)
{
    BigCastle castle;
    Place(castle, 0.0f, 0.0f);
    CastleShield *shield = TheWorldPool.AllocCastleShield(&castle);
    ASSERT_NE(shield, nullptr);
    EXPECT_EQ(shield->World(), &physics);
    EXPECT_EQ(shield->radius, 50.0f);
    EXPECT_EQ(shield->strength, 600.0f);
    EXPECT_EQ(shield->Centre(), castle.position);
    EXPECT_FALSE(shield->CanHitCollider(&castle)) << "not its own castle";

    // Asteroids never weaken it; other touches once per 0.1 s.
    Asteroid *a = TheWorldPool.AllocAsteroid(0);
    // Ten touches, so that even a small loss per asteroid would show.
    for (int i = 0; i < 10; i++) {
        shield->OnHitCollider(a, Vec3::Zero, Vec3::UnitY, 1.0f);
    }
    EXPECT_EQ(shield->shieldStrength, 1.0f);
    CargoPod *pod = TheWorldPool.AllocCargoPod();
    FrameTime = 0.02f;
    shield->Update();
    shield->OnHitCollider(pod, Vec3::Zero, Vec3::UnitY, 1.0f);
    shield->OnHitCollider(pod, Vec3::Zero, Vec3::UnitY, 1.0f);
    // Two touches in the same instant cost one loss of 0.01, not two.
    EXPECT_NEAR(shield->shieldStrength, 0.99f, 1e-6f);

    // Each shell ray takes 0.005: about 200 bring it down.
    Probe shell;
    int shells = 0;
    // A shield that fails leaves the world, which ends the loop; the limit of 1000 is for one that
    // does not.
    while (shield->World() && shells < 1000) {
        shield->OnHitRay(&shell, Vec3::Zero, Vec3::UnitY, 1.0f);
        shells++;
    }
    // 0.99 / 0.005 = 198 shells; the margin of 2 allows for rounding over that many subtractions.
    EXPECT_NEAR(shells, 199, 2);
    EXPECT_EQ(shield->shieldStrength, 0.0f);
    EXPECT_EQ(shield->World(), nullptr);
    EXPECT_EQ(TheWorldPool.AllocCastleShield(&castle), shield) << "free again";
    // The castle is a local variable, so the shield has to let go of it before the test returns.
    shield->Release();
}

TEST_F(AsteroidTest, AShieldPushesAndBlastsThePodsItTouchesButNotItsCastles)
{
    BigCastle castle;
    Place(castle, 0.0f, 0.0f);
    castle.Reset();
    // Placed again so that the position does not depend on what Reset leaves behind.
    Place(castle, 0.0f, 0.0f);
    // This castle does not come from the pool, so the test adds it to the world itself and must
    // remove it before it goes out of scope.
    physics.AddCollider(&castle);
    CastleShield *shield = TheWorldPool.AllocCastleShield(&castle);
    CargoPod *pod = TheWorldPool.AllocCargoPod();
    // 30 units away is inside the shield's radius of 50, so the first step already finds the
    // contact.
    Place(*pod, 30.0f, 0.0f);
    FrameTime = 0.02f;
    physics.Step();
    // The cap of 300 costs 0.3 of the health; the full strength of 600 would cost twice that.
    EXPECT_NEAR(pod->health, 1.0f - 0.3f, 1e-5f) << "600 capped at 300";
    // The push of the first step is looked for after a second one, when the pod has had a frame to
    // take it up.
    physics.Step();
    EXPECT_GT(pod->speed, 0.0f) << "pushed away";
    EXPECT_EQ(shield->radius, 50.0f) << "does not grow";
    EXPECT_LT(shield->shieldStrength, 1.0f);
    EXPECT_EQ(castle.health, 1.0f) << "its own castle is never hit";
    shield->Release();
    physics.RemoveCollider(&castle);
}

// ---- the goal marker ----

TEST_F(AsteroidTest, TheGoalMarkerRidesItsCastleStaysWhereItDiedAndFindsTheCraftInReach)
{
    assets.portal = MakeEffect(0.5f);
    assets.portal->flags = ParticleEffect::LoopFlag;
    assets.ambientSounds[AmbientPortal] = MakeSample(1000);
    // The pool made in SetUp was built without the portal and its sound, so it is made again now
    // that the assets have them.
    TheWorldPool.Destroy();
    CreatePoolOnCodeModels();
    CargoPod *castle = TheWorldPool.AllocCargoPod();
    Place(*castle, 0.0f, 0.0f);
    GoalMarker *marker = TheWorldPool.AttachGoalMarker(castle);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(*marker->GetPosition(), castle->position);
    ASSERT_NE(marker->portal.Running(), nullptr);
    EXPECT_FALSE(marker->IsPlaying());

    // The portal loops and stays the marker's.
    FrameTime = 0.1f;
    // Runs the effect for 0.8 s, after which the marker must still hold its running portal.
    for (int i = 0; i < 8; i++) {
        assets.portal->Update();
    }
    ASSERT_NE(marker->portal.Running(), nullptr);
    Place(*castle, 40.0f, 0.0f);
    // The marker takes over the castle's position in its own Update, not when the castle moves.
    marker->Update();
    EXPECT_EQ(marker->position, castle->position) << "rides on the living castle";
    EXPECT_EQ(marker->portal.Running()->position, castle->position);
    EXPECT_TRUE(match.goals.empty());

    // The castle dies: the marker stays, keeps its portal and sounds.
    const Vec3 where = castle->position;
    castle->health = 0.0f;
    // The dead castle is moved on purpose: a marker still following it would leave the saved
    // place.
    Place(*castle, 80.0f, 0.0f);
    marker->Update();
    EXPECT_EQ(marker->position, where);
    EXPECT_EQ(marker->velocity, Vec3::Zero);
    EXPECT_NE(marker->portal.Running(), nullptr);
    EXPECT_TRUE(marker->IsPlaying());

    // A craft 9.9 units away reaches the goal; one at 10.1 does not.
    CargoPod craft;
    // Offered to the goal only now, so the earlier updates could not report it.
    match.craft = &craft;
    craft.position = where + Vec3 { 10.1f, 0.0f, 0.0f };
    marker->Update();
    EXPECT_TRUE(match.goals.empty());
    craft.position = where + Vec3 { 9.9f, 0.0f, 0.0f };
    marker->Update();
    // One update in reach gives exactly one report, and the update at 10.1 units added none.
    EXPECT_EQ(match.goals, std::vector<Pod *> { &craft });

    TheWorldPool.DetachGoalMarker();
    EXPECT_EQ(marker->castle, nullptr);
    EXPECT_EQ(marker->portal.Running(), nullptr);
    EXPECT_FALSE(marker->IsPlaying());
    // The match outlives this local craft and must not keep pointing to it.
    match.craft = nullptr;
}

} // namespace

namespace {

// Launch and SetOrbit are checked separately, since each takes an orbit from outside. One NaN let
// through would spread into the matrix.
TEST_F(AsteroidTest, AnOrbitFromAPeerThatIsNotFiniteStartsAtRest)
{
    const float nan = std::nanf("");
    Asteroid *a = TheWorldPool.AllocAsteroid(0);
    a->Launch(Quaternion { nan, 0.0f, 0.0f, 0.0f }, Vec3 { nan, 0.0f, 0.0f });
    EXPECT_EQ(a->orbit, Quaternion::Identity);
    EXPECT_EQ(a->angularVelocity, Vec3::Zero);
    // Here the NaN is not in the first component, so a check of that one alone would miss it.
    a->SetOrbit(Quaternion { 1.0f, nan, 0.0f, 0.0f });
    EXPECT_EQ(a->orbit, Quaternion::Identity);
    Vec3 p;
    a->matrix.GetTranslation(p);
    // A NaN length would fail this comparison, so it also shows that the matrix stayed finite.
    EXPECT_NEAR(p.Length(), 1100.0f, 0.01f);
}

// ---- debris ----

TEST_F(AsteroidTest, DebrisSwingsOverTheSurfaceDropsAndStopsAtTheEndOfItsLife)
{
    std::unique_ptr<Mesh> block = MakeBareMesh();
    Group *piece = block->root->AddChild("block00");
    piece->pivot = { 5.0f, 0.0f, 0.0f };
    piece->radius = 3.0f;
    SphereSet shape;
    shape.MakeSingle(3.0f);
    // Declared after the mesh and the shape it points to, so it is destroyed before them.
    Debris d;
    EXPECT_GE(d.spinRate, 0.0f);
    // At radius 1100 the highest rate of 1/110 is a speed of 10 units a second.
    EXPECT_LE(d.spinRate, 1.0f / 110.0f);
    d.SetModel(piece);
    d.shape = &shape;
    // The mass follows from the radius: 2 x 3 x 3 + 50 = 68.
    EXPECT_EQ(d.GetMass(), 2.0f * 9.0f + 50.0f);
    EXPECT_EQ(d.boundingRadius, 3.0f);
    Matrix at;
    at.MoveY(1100.0f);
    d.Launch(at);
    EXPECT_EQ(d.World(), &physics);
    // The axis: the piece's offset across the line to the centre.
    EXPECT_NEAR(d.spinAxis.Distance(Vec3 { 0.0f, 0.0f, 1.0f }), 0.0f, 1e-5f);
    // Replaces the varying spin with fixed values so that the distances below can be worked out;
    // done after Launch so that it cannot overwrite them.
    d.spinRate = 0.01f;
    d.dropSpeed = 2.0f;
    d.lifetime = 1.0f;
    FrameTime = 0.1f;
    FrameRate = 10.0f;
    // Five steps of 0.1 s: half a second, and half of the lifetime.
    for (int i = 0; i < 5; i++) {
        physics.Step();
    }
    Vec3 p;
    d.current.GetTranslation(p);
    EXPECT_NEAR(p.Length(), 1100.0f, 0.01f) << "swings about the centre";
    // 0.01 x 0.5 s = 0.005 radians, which at radius 1100 is 5.5 units.
    EXPECT_NEAR(p.Distance(Vec3 { 0.0f, 1100.0f, 0.0f }), 1100.0f * 0.005f, 0.01f);
    EXPECT_NEAR(d.worldVelocity.Length(), 1100.0f * 0.01f, 0.05f);
    // 2 units a second over 0.5 s. The drop is counted apart from the swing: the matrix read above
    // is still at radius 1100.
    EXPECT_NEAR(d.dropDistance, 1.0f, 1e-5f);
    EXPECT_FALSE(d.CanCollide(&d));
    // Five more steps use up the remaining half second; the sixth allows for rounding in the sum
    // of the frame times.
    for (int i = 0; i < 6 && d.World(); i++) {
        physics.Step();
    }
    EXPECT_EQ(d.World(), nullptr);
    // The lifetime ends at exactly zero, even if the last frame went past it.
    EXPECT_EQ(d.lifetime, 0.0f);
}

} // namespace
