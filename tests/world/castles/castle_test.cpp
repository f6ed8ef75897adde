// Castles on the generated archive: built from its castle records with the
// pods of their trees at their sites, refusing sites beyond their own,
// shielded until the shield fails, damaged by their factor, smoking, and
// defending themselves until they lose their pods and die in their explosion.
#include "tests/world/castles/castle_fixture.h"
#include "world/pods/weapon_pods.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

using CastleTest = CastleWorld;

// Elements 8 to 10 of the world matrix are the pod's own z axis in world space. Multiplied by a
// distance and added to the pod's position, it gives a point straight ahead of the pod.
Vec3 Nose(const Pod &p)
{
    return { p.worldMatrix.m[8], p.worldMatrix.m[9], p.worldMatrix.m[10] };
}

// A docked pod of the castle's tree: its kind, its parent's kind (-1 for the
// castle itself) and the parent's dock point it holds.
struct Docked {
    int kind, parentKind, parentDock;
    // Lets EXPECT_EQ compare two whole vectors of docked pods, so a wrong order fails as surely as
    // a wrong pod.
    bool operator==(const Docked &o) const
    {
        return kind == o.kind && parentKind == o.parentKind && parentDock == o.parentDock;
    }
};

// The test library finds this printer by the type of its argument, so it must stay in the
// namespace of Docked. Without it a failed comparison would print raw bytes.
std::ostream &operator<<(std::ostream &os, const Docked &d)
{
    return os << "{" << d.kind << ", " << d.parentKind << ", " << d.parentDock << "}";
}

// Lists the castle's pods in assembly order, which the tests rely on. Slot 0 is skipped because
// the count includes the castle itself: a bare castle has an assemblyCount of 1 and gives an empty
// list.
std::vector<Docked> TreeOf(const Castle &c)
{
    std::vector<Docked> out;
    for (int i = 1; i < c.assemblyCount; i++) {
        const Pod *p = c.assembly[i];
        out.push_back({ p->kind, p->parent == &c ? -1 : int(p->parent->kind), p->parentDockIndex });
    }
    return out;
}

// The record docks six pods: four on the castle and two on the cargo pod at site 4. The weapon
// lists must take in the nested ones as well, so the cannon at site 0 and the one on the cargo pod
// make two cannons.
TEST_F(CastleTest, ARecordBuildsItsTreesAtItsSites)
{
    LocalCastle *c = NewCastle();
    c->ApplyLayout(Record("Arcade01Castle"));
    EXPECT_STREQ(assets.CastlePodName(c->variant), "CastlePodKeep");
    // Its model comes from the castle variants, never from the pod table.
    EXPECT_EQ(c->model, assets.castlePods[std::size_t(c->variant)].model);
    EXPECT_EQ(PodAssetIndex(CastleKind), -1);
    EXPECT_EQ(c->siteCount, 8);
    EXPECT_EQ(c->chuteCount, 2);
    // The record's trees, depth first in the order of the castle's sites.
    const std::vector<Docked> want = {
        { CannonPodKind, -1, 0 },
        { MissilePodKind, -1, 3 },
        { CargoPodKind, -1, 4 },
        { TurretPodKind, CargoPodKind, 0 },
        { CannonPodKind, CargoPodKind, 4 },
        { TurretPodKind, -1, 6 },
    };
    EXPECT_EQ(TreeOf(*c), want);
    // Site 4, which holds the cargo pod, is turned by a quarter turn, pi / 2.
    EXPECT_NEAR(c->dockPoints[4].yaw, 1.5707963f, 1e-5f);
    EXPECT_EQ(c->lists[Castle::CannonList].count, 2);
    EXPECT_EQ(c->lists[Castle::MissileList].count, 1);
    EXPECT_EQ(c->lists[Castle::TurretList].count, 2);
    // Summed from slot 1, because the castle's own Mass() already includes its pods. Adding slot 0
    // would count them twice, while baseMass is the hull alone.
    float podMass = 0.0f;
    for (int i = 1; i < c->assemblyCount; i++) {
        podMass += c->assembly[i]->Mass();
        // Every docked pod rides with the castle, near it.
        EXPECT_LT(c->assembly[i]->position.Distance(c->position), c->boxRadius);
    }
    EXPECT_NEAR(c->Mass(), c->baseMass + podMass, 1e-3f);
    EXPECT_FALSE(c->HasShield());
}

// Builds a model with more nodes of each sort than a castle can hold: 45 docks, 5 chutes and 12
// smoke points. The surplus must be dropped, with one log line for the sites and one for the
// chutes.
TEST_F(CastleTest, ItsModelGivesAtMostFortySitesFourChutesAndTenSmokePoints)
{
    Mesh crowded;
    crowded.Create(8, 0, 0, 0, false);
    if (!crowded.root) {
        crowded.root = new Group(nullptr, "root");
    }
    // Gives each node a box one unit wide with its pivot in the middle, so the offset of a dock
    // point can be checked against the centre passed in here.
    auto node = [&](const std::string &name, Vec3 centre) {
        Group *g = crowded.root->AddChild(name.c_str());
        g->minimum = centre - Vec3 { 0.5f, 0.5f, 0.5f };
        g->maximum = centre + Vec3 { 0.5f, 0.5f, 0.5f };
        g->pivot = centre;
    };
    node("body", Vec3::Zero);
    // The names also cover the matching rules: "DOCK_TOP#1" must be known in spite of its capitals
    // and suffix, and "dock_other", which names no side, counts as a left dock.
    const char *sides[] = { "dock_back", "dock_front", "dock_left", "dock_right", "DOCK_TOP#1",
        "dock_bottom", "dock_other" };
    // Runs parallel to the names above and is read with the same i % 7, so a change to one needs
    // the same change in the other.
    const int sideCodes[]
        = { DockBack, DockFront, DockLeft, DockRight, DockTop, DockBottom, DockLeft };
    for (int i = 0; i < 45; i++) {
        node(sides[i % 7], { float(i), 0, 0 });
    }
    for (int i = 0; i < 5; i++) {
        node("piranha" + std::to_string(i), { 0, -1, float(i) });
    }
    for (int i = 0; i < 12; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "smoker%02d", i);
        node(name, { 0, 5, float(i) });
    }
    crowded.radius = 10.0f;
    CastlePiece piece;
    piece.name = "CastlePodCrowded";
    piece.model = &crowded;
    assets.castlePods.push_back(std::move(piece));
    // The count is kept apart from the vector and has to be raised with it; the new variant is
    // then the last one, castlePodCount - 1.
    assets.castlePodCount++;

    LocalCastle *c = NewCastle();
    ASSERT_TRUE(c->SetupModel(assets.castlePodCount - 1));
    EXPECT_EQ(c->siteCount, Castle::MaxSites);
    // Five docks are surplus, yet the line is logged once and not once for each of them.
    EXPECT_EQ(log.Count("Max number of Castle docking sites\n"), 1);
    EXPECT_EQ(c->chuteCount, Castle::MaxChutes);
    EXPECT_EQ(log.Count("Max number of Castle poop chutes\n"), 1);
    EXPECT_EQ(c->smokeCount, Castle::MaxSmoke);
    for (int i = 0; i < c->siteCount; i++) {
        SCOPED_TRACE(i);
        // The first sites in node order are the ones kept, so site i comes from node i. Site 39,
        // for example, has 39 % 7 = 4 and must be a top dock.
        EXPECT_EQ(c->dockPoints[i].Side(), sideCodes[i % 7]);
        EXPECT_NE(c->dockPoints[i].flags & DockPoint::UsableFlag, 0);
        EXPECT_EQ(c->dockPoints[i].flags & DockPoint::OpenFlag, 0);
        EXPECT_FLOAT_EQ(c->dockPoints[i].offset.x, float(i));
    }
    // The base mass follows from the model's radius as 2 * r * r + 50, here 250 for a radius of
    // 10.
    EXPECT_FLOAT_EQ(c->baseMass, 2.0f * 10.0f * 10.0f + 50.0f);
    // Back on an archive model before this one goes.
    ASSERT_TRUE(c->SetupModel(0));
}

// The model has eight sites, numbered 0 to 7, and the layout puts trees at 8, 9 and 10. The three
// are refused with a single log line, and no pod reaches the match. The name in small letters must
// still find "CastlePodKeep".
TEST_F(CastleTest, SitesBeyondItsOwnAreRefusedWithTheLogLine)
{
    LocalCastle *c = NewCastle();
    CastleLayout layout;
    std::snprintf(layout.modelName, sizeof layout.modelName, "castlepodkeep");
    layout.parts.resize(11);
    for (std::size_t j = 8; j < layout.parts.size(); j++) {
        layout.parts[j].tree = std::make_unique<CastleNode>();
        layout.parts[j].tree->kind = CannonPodKind;
        layout.parts[j].tree->parentDock = std::int16_t(j);
    }
    c->ApplyLayout(layout);
    EXPECT_EQ(assets.CastlePodName(c->variant), std::string("CastlePodKeep"));
    EXPECT_EQ(log.Count("Castle setup - too many docking sites\n"), 1);
    EXPECT_TRUE(match.added.empty());
    EXPECT_EQ(c->assemblyCount, 1);
}

TEST_F(CastleTest, AnUnknownModelNameGivesTheFirstVariant)
{
    LocalCastle *c = NewCastle();
    // Starts from the last variant, so that ending on variant 0 comes from the failed name lookup
    // and not from the state of a new castle.
    c->SetupModel(assets.castlePodCount - 1);
    CastleLayout layout;
    // All sixteen bytes used, with no terminator.
    std::memcpy(layout.modelName, "CastlePodNowhere", 16);
    c->ApplyLayout(layout);
    EXPECT_EQ(c->variant, 0);
}

// While the shield is up, shots, impacts and blasts on the castle and a shot at a docked pod must
// leave both at full health. The shield is worn down alongside by its own hits, and once it has
// gone the castle takes damage again.
TEST_F(CastleTest, ItsShieldTakesHitsUntilItFails)
{
    LocalCastle *c = NewCastle();
    c->ApplyLayout(Record("Arcade03Castle"));
    ASSERT_TRUE(c->HasShield());
    CastleShield *shield = c->shield;
    ASSERT_NE(shield->World(), nullptr);
    // The shield is round the whole castle.
    EXPECT_GT(shield->radius, c->boxRadius);
    Ray ray;
    Hitter rock(::CollisionType::Pod);
    BlastAt blast;
    Pod *pod = c->assemblyCount > 1 ? c->assembly[1] : nullptr;
    ASSERT_NE(pod, nullptr);
    int hits = 0;
    // The shield leaves the world when it fails, which ends the loop. The limit of 1000 keeps a
    // shield that never fails from hanging the test.
    while (shield->World() && hits < 1000) {
        c->OnShotHit(&ray, c->position, Vec3::UnitY, 50.0f);
        c->OnImpact(&rock, c->position, Vec3::UnitY, 1000.0f);
        c->OnBlast(&blast, c->position, Vec3::UnitY, 1000.0f);
        pod->OnShotHit(&ray, pod->position, Vec3::UnitY, 50.0f);
        // The cooldowns are run out after each round, so that an unharmed castle is the work of
        // the shield and not of a cooldown still running.
        c->impactCooldown = c->blastCooldown = -1.0f;
        shield->OnHitRay(&ray, c->position, Vec3::UnitY, 1.0f);
        hits++;
    }
    // Each shell weakens it by 0.005: about 200 bring it down.
    EXPECT_NEAR(hits, 200, 2);
    EXPECT_FLOAT_EQ(c->health, 1.0f);
    EXPECT_FLOAT_EQ(pod->health, 1.0f);
    // HasShield() is asked after an update of the castle, when the failed shield is already out of
    // the world.
    c->MatchUpdate();
    EXPECT_FALSE(c->HasShield());
    c->OnShotHit(&ray, c->position, Vec3::UnitY, 10.0f);
    // A shot costs 0.02 of health per unit at a damage factor of 1, so a shot of 10 leaves 0.8.
    EXPECT_NEAR(c->health, 1.0f - 10.0f * 0.02f, 1e-5f);
}

// The loss is the magnitude, cut off at a cap for impacts and blasts, times the factor and a rate
// for the kind of hit. With a factor of 2 the capped impact costs 250 * 2 * 0.0001 = 0.05, the
// shot 10 * 2 * 0.02 = 0.4 and the capped blast 300 * 2 * 0.0004 = 0.24. An impact of 20 costs
// nothing.
TEST_F(CastleTest, DamageScalesWithItsFactor)
{
    struct Case {
        const char *name;
        int how; // 0 impact, 1 shot, 2 blast
        float magnitude;
        float loss;
    } const cases[] = {
        { "weak impact", 0, 20.0f, 0.0f },
        { "impact capped at 250", 0, 1000.0f, 250.0f * 2.0f * 0.0001f },
        { "shot", 1, 10.0f, 0.4f },
        { "blast capped at 300", 2, 1000.0f, 300.0f * 2.0f * 0.0004f },
    };
    LocalCastle *c = NewCastle();
    Ray ray;
    Hitter rock(::CollisionType::Pod);
    BlastAt blast;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Each case measures its loss from a health of 1, so the reset has to come before the hit.
        // The factor is set after it.
        c->Reset();
        c->damageFactor = 2.0f;
        switch (k.how) {
        case 0:
            c->OnImpact(&rock, c->position, Vec3::UnitY, k.magnitude);
            break;
        case 1:
            c->OnShotHit(&ray, c->position, Vec3::UnitY, k.magnitude);
            break;
        default:
            c->OnBlast(&blast, c->position, Vec3::UnitY, k.magnitude);
            break;
        }
        EXPECT_NEAR(c->health, 1.0f - k.loss, 1e-5f);
    }
}

// A factor of -3 taken as it stands would turn a shot of 10 into a gain of 0.6, and NaN would
// spread into the health, where comparisons with it are false. Negative factors therefore become
// 0, and NaN and infinity become 1.
TEST_F(CastleTest, ARecordsFactorNeitherHealsNorPoisons)
{
    const struct {
        float factor, used;
    } cases[] = { { -3.0f, 0.0f }, { NAN, 1.0f }, { INFINITY, 1.0f }, { 0.5f, 0.5f } };
    LocalCastle *c = NewCastle();
    for (const auto &k : cases) {
        SCOPED_TRACE(k.factor);
        CastleLayout layout;
        layout.damageFactor = k.factor;
        c->Reset();
        c->ApplyLayout(layout);
        EXPECT_EQ(c->damageFactor, k.used);
        Ray ray;
        c->OnShotHit(&ray, c->position, Vec3::UnitY, 10.0f);
        EXPECT_LE(c->health, 1.0f);
        EXPECT_TRUE(std::isfinite(c->health));
    }
}

// The number of smoking points grows in steps from none at a health of 0.6 to three at 0.05, but
// cannot exceed the points the model has. Each variant starts again at 0.6 and expects none, so no
// smoke may linger from the variant before.
TEST_F(CastleTest, SmokeRisesFromMorePointsAsHealthFalls)
{
    ASSERT_NE(assets.effectComposites[EffectFire], nullptr);
    const struct {
        float health;
        int smoking;
    } cases[] = { { 0.6f, 0 }, { 0.3f, 1 }, { 0.25f, 2 }, { 0.05f, 3 } };
    LocalCastle *c = NewCastle();
    for (int v = 0; v < assets.castlePodCount; v++) {
        ASSERT_TRUE(c->SetupModel(v));
        for (const auto &k : cases) {
            SCOPED_TRACE(std::string(assets.CastlePodName(v)) + " " + std::to_string(k.health));
            c->health = k.health;
            c->UpdateSmoke();
            const int n = int(std::count_if(std::begin(c->smoke), std::end(c->smoke),
                [](ParticleEffectInstance *s) { return s != nullptr; }));
            EXPECT_EQ(n, std::min(k.smoking, c->smokeCount));
        }
    }
}

// Each weapon gets a craft straight ahead of it at a set distance. Turret and cannon fire at 100
// units; the missile pod fires at 600 but holds its fire at 160, where the craft is too close.
TEST_F(CastleTest, ItsWeaponsFireAtACraftInTheirLine)
{
    struct Case {
        const char *name;
        Castle::ListKind list;
        float distance;
        bool fires;
    } const cases[] = {
        { "turret at 100", Castle::TurretList, 100.0f, true },
        { "cannon at 100", Castle::CannonList, 100.0f, true },
        { "missile at 600", Castle::MissileList, 600.0f, true },
        { "missile at 160", Castle::MissileList, 160.0f, false },
    };
    MainPod craft;
    ASSERT_TRUE(craft.Setup());
    craft.Reset();
    match.crafts.push_back(&craft);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        LocalCastle *c = NewCastle();
        c->ApplyLayout(Record("Arcade01Castle"));
        Pod *weapon = c->ListPod(k.list, 0);
        ASSERT_NE(weapon, nullptr);
        PutAt(craft, weapon->position + Nose(*weapon) * k.distance);
        // Missile pods take fifteen seconds to charge.
        static_cast<WeaponPod *>(weapon)->charge = 1.0f;
        bool fired = false;
        // Stops at the first shot and gives up after 150 frames, which is how the case that must
        // not fire ends.
        for (int frame = 0; frame < 150 && !fired; frame++) {
            physics.Step();
            c->MatchUpdate();
            // The weapon moves with its castle as the physics steps, so the craft is put back into
            // its line before the next frame.
            PutAt(craft, weapon->position + Nose(*weapon) * k.distance);
            switch (k.list) {
            case Castle::TurretList:
                fired = static_cast<TurretPod *>(weapon)->shell.InWorld();
                break;
            case Castle::CannonList:
                fired = static_cast<CannonPod *>(weapon)->shell.InWorld();
                break;
            default: {
                const auto &m = static_cast<MissilePod *>(weapon)->missiles;
                fired = std::any_of(std::begin(m), std::end(m),
                    [](const Missile &missile) { return missile.InWorld(); });
            }
            }
        }
        EXPECT_EQ(fired, k.fires);
        c->ResetInactive();
        physics.RemoveCollider(c);
    }
    // The craft is local to this test and the match holds its address, so it is taken off the list
    // before it goes out of scope.
    match.crafts.clear();
    craft.ResetInactive();
}

// The craft stands to the right, to the left and nearly straight behind, where the castle has to
// turn about half a circle. Forty seconds must be enough to find the target and face it.
TEST_F(CastleTest, ATurningCastleTurnsToFaceItsTarget)
{
    const struct {
        const char *name;
        float x, z; // the craft's offset on the shell
    } cases[] = { { "to its right", 300.0f, 0.0f }, { "to its left", -300.0f, 0.0f },
        { "behind it", 10.0f, -300.0f } };
    MainPod craft;
    ASSERT_TRUE(craft.Setup());
    craft.Reset();
    match.crafts.push_back(&craft);
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        LocalCastle *c = NewCastle();
        CastleLayout layout;
        layout.turns = true;
        c->ApplyLayout(layout);
        // Any spin the castle starts with is removed, so that the turn comes from its steering.
        c->spin = Vec3::Zero;
        Place(craft, k.x, k.z);
        Run(40.0f);
        ASSERT_EQ(c->target, &craft);
        Vec3 local;
        // Brings the direction to the craft into the castle's own axes, where straight ahead is +z
        // and the error is 0. A craft at x = 3, z = 10 would give 0.29 radians, just inside the
        // limit.
        c->worldMatrix.RotateVectorTransposed(craft.position - c->position, local);
        const float error = std::atan2(local.x, local.z);
        EXPECT_LT(std::fabs(error), 0.3f) << "heading error " << error;
        c->ResetInactive();
        physics.RemoveCollider(c);
        match.castles.clear();
    }
    match.crafts.clear();
    craft.ResetInactive();
}

// Moved about 120 units along the shell, the castle must cover at least half the way back in
// thirty seconds. Its radius must still be Castle::Height afterwards, so it neither climbs nor
// sinks on the way.
TEST_F(CastleTest, ItFloatsBackToItsHome)
{
    LocalCastle *c = NewCastle();
    c->home = c->position;
    Place(*c, 120.0f, 0.0f);
    ASSERT_GT(c->position.Distance(c->home), 100.0f);
    Run(30.0f);
    EXPECT_LT(c->position.Distance(c->home), 60.0f);
    EXPECT_NEAR(c->radius, Castle::Height, 1e-3f);
}

TEST_F(CastleTest, TwoCannonsTakeTurnsEveryThreeTenthsOfASecond)
{
    LocalCastle *c = NewCastle();
    c->ApplyLayout(Record("Arcade01Castle"));
    ASSERT_EQ(c->lists[Castle::CannonList].count, 2);
    c->RechargeWeapons();
    EXPECT_NEAR(c->cannonInterval, 0.3f, 1e-4f);
    std::vector<Pod *> order;
    for (int n = 0; n < 4; n++) {
        // Both cannons are charged and their shells stopped before each round, so the timer and
        // the order of turns alone decide who fires.
        for (int i = 0; i < 2; i++) {
            static_cast<CannonPod *>(c->ListPod(Castle::CannonList, i))->charge = 1.0f;
            static_cast<CannonPod *>(c->ListPod(Castle::CannonList, i))->shell.Stop();
        }
        Pod *pod = nullptr;
        int index = 0;
        // Just short of the interval nothing may fire; at the interval one cannon does, and
        // FireNext hands it back through pod. Over four rounds the order has to be A, B, A, B.
        c->cannonTimer = 0.29f;
        EXPECT_FALSE(c->FireNext(pod, index));
        c->cannonTimer = c->cannonInterval;
        EXPECT_TRUE(c->FireNext(pod, index));
        order.push_back(pod);
    }
    EXPECT_NE(order[0], order[1]);
    EXPECT_EQ(order[0], order[2]);
    EXPECT_EQ(order[1], order[3]);
}

TEST_F(CastleTest, ItLosesPodsThenDiesInItsExplosion)
{
    LocalCastle *c = NewCastle();
    c->ApplyLayout(Record("Arcade01Castle"));
    ASSERT_EQ(c->assemblyCount, 7);
    ShotBy ray;
    // The cargo pod holding two pods breaks up: all three leave the castle.
    Pod *cargo = c->dockPoints[4].attached;
    ASSERT_NE(cargo, nullptr);
    cargo->OnShotHit(&ray, cargo->position, Vec3::UnitY, 100.0f);
    EXPECT_EQ(c->assemblyCount, 4);
    EXPECT_EQ(c->lists[Castle::CannonList].count, 1);
    // With one cannon left, 0 is the one valid index for the next turn.
    EXPECT_EQ(c->cannonIndex, 0);

    // The killer is one of the castle's own docked pods. It leaves the castle in the explosion,
    // but the report must still name it.
    Pod *killer = c->assembly[1];
    c->health = 0.1f;
    ray.owner = killer;
    // At a factor of 1 this shot costs 0.2, more than the 0.1 of health left.
    c->OnShotHit(&ray, c->position, Vec3::UnitY, 10.0f);
    EXPECT_EQ(c->state, GameCastle::Dying);
    ASSERT_EQ(match.castlesDestroyed.size(), 1u);
    EXPECT_EQ(match.castlesDestroyed[0].object, c);
    EXPECT_EQ(match.castlesDestroyed[0].killer, killer);
    EXPECT_EQ(c->assemblyCount, 1);
    // The dying castle is moved to one unit from the origin, deep inside the shell near radius
    // 1100, while its debris stays in the world.
    EXPECT_NEAR(c->position.Length(), 1.0f, 1e-3f);
    ASSERT_GT(c->debrisCount, 0);
    for (int i = 0; i < c->debrisCount; i++) {
        EXPECT_NE(c->debris[i].World(), nullptr);
    }
    // A second blow changes nothing.
    c->Explode(nullptr);
    EXPECT_EQ(match.castlesDestroyed.size(), 1u);

    Run(2.0f);
    EXPECT_EQ(c->state, GameCastle::Dying);
    // Together with the two seconds before, this passes the five seconds a castle takes to die,
    // after which its debris has left the world too.
    Run(3.1f);
    EXPECT_EQ(c->state, GameCastle::Dead);
    for (int i = 0; i < c->debrisCount; i++) {
        EXPECT_EQ(c->debris[i].World(), nullptr) << "debris " << i;
    }
}

// Without debris a single explosion runs, and the time of death must not depend on the pieces. The
// two runs end at 4.9 and 5.1 seconds, either side of the five-second limit.
TEST_F(CastleTest, ACastleWithoutDebrisExplodesOnceAndIsDeadFiveSecondsLater)
{
    LocalCastle *c = NewCastle();
    c->debrisCount = 0;
    c->Explode(nullptr);
    int running = int(std::count_if(std::begin(c->explosions), std::end(c->explosions),
        [](ExplosionEffect *e) { return e != nullptr; }));
    EXPECT_EQ(running, 1);
    Run(4.9f);
    EXPECT_EQ(c->state, GameCastle::Dying);
    Run(0.2f);
    EXPECT_EQ(c->state, GameCastle::Dead);
}

} // namespace
