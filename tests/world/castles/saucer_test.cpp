// Saucers on the generated archive: they rise out of a castle's chute along
// their variant's curve and cannot be hit until they have risen, fly their
// waypoints toward a craft, attack it within range, never through a live
// castle, and die by their damage.
#include "tests/world/castles/castle_fixture.h"
#include "world/castles/saucer.h"

#include <cmath>

namespace {

// Drives local saucers frame by frame against one craft and the castles a test creates, and checks
// their height, waypoints, shots and health. The fixture lists the craft in the match, owns the
// saucers and enters each in the physics as a raw pointer. Tests launch a saucer, then step
// physics before its update, or call its attack and hit handlers directly to leave flight out of
// the case.
class SaucerTest : public CastleWorld {
protected:
    void SetUp() override
    {
        CastleWorld::SetUp();
        ASSERT_TRUE(craft.Setup());
        craft.Reset();
        match.crafts.push_back(&craft);
    }
    void TearDown() override
    {
        // Each saucer leaves the physics while it still exists; clearing the vector first would
        // leave the physics with dangling colliders. The match likewise drops its pointer to the
        // craft before the base world is torn down.
        for (auto &s : saucers) {
            s->ResetInactive();
            physics.RemoveCollider(s.get());
        }
        match.crafts.clear();
        craft.ResetInactive();
        saucers.clear();
        CastleWorld::TearDown();
    }

    LocalSaucer *NewSaucer()
    {
        saucers.push_back(std::make_unique<LocalSaucer>());
        LocalSaucer *s = saucers.back().get();
        EXPECT_TRUE(s->Setup());
        s->Reset();
        physics.AddCollider(s);
        return s;
    }

    // Out of the castle's first chute, nose toward +Z, at rest.
    void LaunchFromChute(LocalSaucer &s, const Castle &c, int variant)
    {
        Vec3 chute;
        c.worldMatrix.TransformPoint(c.chutes[0], chute);
        Quaternion place;
        // Just the direction of the chute is passed on; the starting height comes from the
        // variant.
        place.FromDirection(chute.Normalise());
        s.variant = variant;
        s.Launch(place, Quaternion::Identity, Vec3::Zero);
    }

    void Run(LocalSaucer &s, float seconds)
    {
        // Time advances in whole frames, so a run can overshoot the requested seconds by up to
        // about one frame.
        for (float t = 0.0f; t < seconds; t += FrameTime) {
            physics.Step();
            s.MatchUpdate();
        }
    }

    // A point on the shell that far from the origin's top along +X.
    static Vec3 OnShell(float x, float z) { return Vec3 { x, 1100.0f, z }.Normalise() * 1100.0f; }

    MainPod craft;
    // Held by pointer so that addresses given to the physics and to the tests stay valid when the
    // vector grows.
    std::vector<std::unique_ptr<LocalSaucer>> saucers;
};

TEST_F(SaucerTest, ItRisesOutOfItsChuteAlongItsVariantsCurve)
{
    // Radii from the centre at launch, after 1 s and after the rise. Halfway, variant 0 overshoots
    // to about 1124.1, variant 1 is midway at 1098.5 and variant 2 has sunk from 1120 to about
    // 1105.9.
    const struct {
        int variant;
        float start, half, end;
    } cases[] = {
        { 0, 1100.0f, 1100.0f + 20.0f * (0.5f + 0.70710678f), 1100.0f },
        { 1, 1097.0f, 1098.5f, 1100.0f },
        { 2, 1120.0f, 1100.0f + 20.0f * (1.0f - 0.70710678f), 1100.0f },
    };
    LocalCastle *c = NewCastle();
    ASSERT_GT(c->chuteCount, 0);
    PutAt(craft, OnShell(900.0f, 900.0f));
    for (const auto &k : cases) {
        SCOPED_TRACE(k.variant);
        LocalSaucer *s = NewSaucer();
        LaunchFromChute(*s, *c, k.variant);
        Vec3 chute;
        c->worldMatrix.TransformPoint(c->chutes[0], chute);
        // Directions are compared rather than points, since the variants start at different radii.
        EXPECT_LT(s->position.Normalise().Distance(chute.Normalise()), 1e-4f);
        EXPECT_NEAR(s->radius, k.start, 1e-3f);
        EXPECT_NE(s->disabled, 0) << "it cannot be hit while it rises";
        Run(*s, 1.0f);
        EXPECT_NEAR(s->radius, k.half, 0.5f);
        EXPECT_NE(s->disabled, 0);
        // Brings the total to 2.02 s, a little past the end of the rise, where the radius must
        // have settled and the saucer become hittable.
        Run(*s, 1.02f);
        EXPECT_NEAR(s->radius, k.end, 1e-3f);
        EXPECT_EQ(s->disabled, 0);
    }
}

TEST_F(SaucerTest, ItFliesItsWaypointsToACraftAndAttacksIt)
{
    LocalCastle *c = NewCastle();
    LocalSaucer *s = NewSaucer();
    LaunchFromChute(*s, *c, 0);
    // Normalising pulls the offset in: (350, 1100, 0) lands at about (333.5, 1048.2, 0).
    PutAt(craft, OnShell(350.0f, 0.0f));
    float nearest = s->position.Distance(craft.position);
    bool shot = false, waypointsNearby = true;
    int picks = 0;
    for (float t = 0.0f; t < 15.0f && !shot; t += FrameTime) {
        physics.Step();
        s->MatchUpdate();
        nearest = std::min(nearest, s->position.Distance(craft.position));
        shot = s->shot.InWorld();
        // A waypoint just picked (its timer restarted this frame).
        if (s->age >= GameSaucer::RiseTime && s->waypointTimer == 1.0f) {
            picks++;
            // One bad waypoint keeps this false for the rest of the flight.
            waypointsNearby = waypointsNearby
                && s->waypoint.Distance(s->position) <= LocalSaucer::WaypointStep + 10.0f
                && std::fabs(s->waypoint.Length() - 1100.0f) < 0.01f;
        }
    }
    // The waypoint flag starts true, so it proves nothing unless waypoints were really picked.
    EXPECT_GT(picks, 1);
    EXPECT_TRUE(waypointsNearby) << "every waypoint is on the shell within a step";
    EXPECT_LT(nearest, GameSaucer::AttackRange);
    EXPECT_TRUE(shot);
}

TEST_F(SaucerTest, ItNeverFiresThroughALiveCastle)
{
    // The craft stands at x 180, so a castle at x 90, z 0 lies between it and the saucer, while z
    // 150 leaves the line open.
    const struct {
        const char *name;
        float castleX, castleZ;
        bool fires;
    } cases[] = {
        { "castle in the line of fire", 90.0f, 0.0f, false },
        { "castle off to the side", 90.0f, 150.0f, true },
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        LocalCastle *c = NewCastle();
        Place(*c, k.castleX, k.castleZ);
        LocalSaucer *s = NewSaucer();
        s->variant = 0;
        s->Launch(Quaternion::Identity, Quaternion::Identity, Vec3::Zero);
        // Skips the rise by setting its end state by hand; the transform must then be refreshed to
        // match the new radius.
        s->age = GameSaucer::RiseTime;
        s->radius = 1100.0f;
        s->RefreshTransform();
        PutAt(craft, OnShell(180.0f, 0.0f));
        for (int i = 0; i < 5; i++) {
            // Zeroed before each try so that the attack timer does not hold the shot back.
            s->attackTimer = 0.0f;
            s->Attack();
        }
        EXPECT_EQ(s->shot.InWorld(), k.fires);
        // Without this the first case's castle would still block the line of fire in the second.
        c->ResetInactive();
        physics.RemoveCollider(c);
        match.castles.clear();
    }
}

TEST_F(SaucerTest, ShotsAndImpactsDestroyItAndTheMatchHearsOfIt)
{
    LocalSaucer *s = NewSaucer();
    s->Launch(Quaternion::Identity, Quaternion::Identity, Vec3::Zero);
    ShotBy ray;
    ray.owner = &craft;
    Hitter chunk(::CollisionType::Chunk);
    // A chunk does no damage, however hard it hits.
    s->OnImpact(&chunk, s->position, Vec3::UnitY, 1000.0f);
    EXPECT_FLOAT_EQ(s->health, 1.0f);
    Hitter rock(::CollisionType::Asteroid);
    // Uncapped, 1000 x 0.006 would take 6 health and kill at once; the cap leaves 0.25 for the
    // shot below to finish.
    s->OnImpact(&rock, s->position, Vec3::UnitY, 1000.0f);
    // Capped at 125: 0.75 health.
    EXPECT_NEAR(s->health, 1.0f - 125.0f * 0.006f, 1e-5f);
    s->OnShotHit(&ray, s->position, Vec3::UnitY, 1.0f);
    EXPECT_EQ(s->state, GameSaucer::Dying);
    ASSERT_EQ(match.saucersDestroyed.size(), 1u);
    EXPECT_EQ(match.saucersDestroyed[0].killer, &craft);
    // A dying saucer is no longer on the shell: its position shrinks to length 1.
    EXPECT_NEAR(s->position.Length(), 1.0f, 1e-3f);
    // Dying lasts about 4 s, so it is checked at 3.9 and 4.1 s, leaving room for whole-frame
    // steps.
    Run(*s, 3.9f);
    EXPECT_EQ(s->state, GameSaucer::Dying);
    Run(*s, 0.2f);
    EXPECT_EQ(s->state, GameSaucer::Dead);
}

} // namespace
