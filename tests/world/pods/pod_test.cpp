// Pods on a code-built model: their parts and dock points, docking and
// undocking at the dock table's points, damage, break-off, explosion, motion
// and drawing; and the utility kinds, prisoners and satellites.
#include "tests/world/pods/pod_fixture.h"

#include <cmath>

namespace {

// Tolerance for values around 1. A float near 1100, the shell radius, moves in steps of about
// 0.00012, so two heights that large match within it only when they are equal; pass a wider eps
// where both sides are computed in different ways.
constexpr float kEps = 1e-4f;

// Compares axis by axis, so a failure names the component that is off. It is reported at these
// lines and not at the caller's.
void ExpectNear(const Vec3 &a, const Vec3 &b, float eps = kEps)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// A cargo pod that counts its root-craft hooks.
class CountingRoot : public CargoPod {
public:
    // The three hooks count their calls and do not forward to CargoPod, so a test reads how often
    // a docked pod reported to its root, and nothing else happens in them.
    void RecomputeStructure() override { recomputes++; }
    void OnPodAttached(Pod *, Pod *, int) override { attached++; }
    void OnPodDetached(Pod *) override { detached++; }
    int recomputes = 0, attached = 0, detached = 0;
};

// A blast centred on the origin. With owner left null it belongs to nobody; a test sets owner to
// see how a pod treats a blast of its own.
class Blast : public GrowingSphere {
public:
    Vec3 Centre() const override { return Vec3::Zero; }
    Pod *Owner() const override { return owner; }
    Pod *owner = nullptr;
};

using PodTest = PodWorld;

// Works without the pool: the cargo pod's model alone goes into the registry, and a pod built on
// the stack reads it in Setup.
TEST_F(PodTest, SetupFindsPartsDockOffsetsAndLights)
{
    model = MakePodModel();
    assets.podModels[PodAssetCargoPod] = model.get();
    CargoPod pod;
    ASSERT_TRUE(pod.Setup());
    EXPECT_EQ(pod.body, model->FindGroup("body"));
    EXPECT_NE(pod.bodyLod, nullptr);
    EXPECT_EQ(pod.ghost, nullptr);
    // The first dock point of each side takes its group's box centre.
    ExpectNear(pod.dockPoints[0].offset, { -2, 0, 0 });
    ExpectNear(pod.dockPoints[1].offset, { 2, 0, 0 });
    ExpectNear(pod.dockPoints[2].offset, { 0, 0, 2 });
    ExpectNear(pod.dockPoints[3].offset, { 0, 0, -2 });
    ExpectNear(pod.dockPoints[4].offset, { 0, 2, 0 });
    ASSERT_EQ(pod.lightCount, 2);
    ExpectNear(pod.lights[1].offset, { -1, 1, 1 });
    // The fixture cleared this flag in SetUp, so finding it set shows that this Setup filled the
    // shared offsets.
    EXPECT_TRUE(CanonicalDockOffsets::Filled);
    ExpectNear(CanonicalDockOffsets::Offsets[DockFront], { 0, 0, 2 });
}

// The added group spans 7 to 9 on each axis, so its centre is (7 + 9) / 2 = 8. That value turns up
// at point 0, the left side, in place of the (-2, 0, 0) which the unchanged model gives.
TEST_F(PodTest, AnyOtherDockSuffixCountsAsTheLeftSide)
{
    model = MakePodModel();
    Group *odd = model->root->AddChild("dock_odd");
    odd->minimum = { 7, 7, 7 };
    odd->maximum = { 9, 9, 9 };
    assets.podModels[PodAssetCargoPod] = model.get();
    CargoPod pod;
    ASSERT_TRUE(pod.Setup());
    ExpectNear(pod.dockPoints[0].offset, { 8, 8, 8 });
}

// Setup reports the failure, and the pod must still stand the calls that follow: Reset, Render and
// the dock point scan run with body null.
TEST_F(PodTest, AMissingModelFailsSetupAndDrawsNothing)
{
    CargoPod pod; // no model in the registry
    EXPECT_FALSE(pod.Setup());
    pod.Reset();
    pod.Render();
    pod.RescanDockPoints();
    EXPECT_EQ(pod.body, nullptr);
}

// Follows one pod through a whole docking: the links both ways, the grid cell, the local offset,
// the carried position, and then the release. The root is a CountingRoot, so its hooks can be
// counted along the way.
TEST_F(PodTest, DocksAtTheTablePointsAndUndocksWhereItWas)
{
    CreatePoolOnCodeModels();
    CountingRoot root;
    root.Setup();
    root.Reset();
    Place(root, 0, 0);
    physics.AddCollider(&root);
    CargoPod *b = TheWorldPool.AllocCargoPod();
    ASSERT_NE(b, nullptr);
    Place(*b, 30, 0);

    ASSERT_TRUE(b->Dock(&root, 1)); // root's right point, b's left point
    EXPECT_EQ(root.dockPoints[1].attached, b);
    EXPECT_EQ(b->rootCraft, &root);
    EXPECT_EQ(b->ownDockIndex, 0);
    EXPECT_EQ(b->gridX, 1);
    EXPECT_EQ(b->gridY, 0);
    EXPECT_FLOAT_EQ(b->strength, 1.2f);
    EXPECT_FLOAT_EQ(b->dockGrace, 5.0f);
    // Root's right point lies at x = 2 and b's left point at x = -2. Laying one on the other puts
    // b's centre at 2 - (-2) = 4.
    ExpectNear(b->dockOffset, { 4, 0, 0 });
    EXPECT_EQ(root.recomputes, 1);
    EXPECT_EQ(root.attached, 1);
    int x1, y1, x2, y2;
    b->GetCells(x1, y1, x2, y2);
    EXPECT_EQ(x1, 1);
    EXPECT_EQ(x2, 1);

    Matrix dock;
    // The transform is relative to the parent, with its translation in elements 12 to 14. Index 7
    // lies past the five dock points and is refused.
    ASSERT_TRUE(b->ComputeDockTransform(&root, 1, dock));
    ExpectNear({ dock.m[12], dock.m[13], dock.m[14] }, { 4, 0, 0 });
    EXPECT_FALSE(b->ComputeDockTransform(&root, 7, dock));

    // Docking alone sets the offset; this call carries it into the world through the root's
    // matrix. The check is looser than kEps because heights near 1100 are rounded more coarsely
    // than that.
    b->UpdateDocked();
    Vec3 expected;
    root.GetMatrix().TransformPoint({ 4, 0, 0 }, expected);
    ExpectNear(b->position, expected, 1e-3f);
    EXPECT_FALSE(b->CanCollide(&root));

    // Kept as a copy, since Undock and the body update below both change the position.
    const Vec3 before = b->position;
    b->Undock(true);
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_EQ(b->rootCraft, b);
    EXPECT_EQ(root.dockPoints[1].attached, nullptr);
    EXPECT_EQ(root.detached, 1);
    EXPECT_FLOAT_EQ(b->impactCooldown, 0.2f);
    EXPECT_EQ(b->parentDockIndex, Pod::NoDock);
    // Free again where it was, pushed away from the root.
    ExpectNear(b->position, before, 0.05f);
    // One update lets the parting push act, so the distance to the root must have grown. The pair
    // may collide again now, which it could not while docked.
    b->UpdateBody();
    const Vec3 away = b->position - root.position;
    EXPECT_GT(away.Length(), (before - root.position).Length());
    EXPECT_TRUE(b->CanCollide(&root));
}

// The cases share their pods, so a refused docking must leave the pod without a parent; one that
// slipped through would spoil the cases after it.
TEST_F(PodTest, DockingRefusesBadIndicesKindsAndTakenPoints)
{
    CreatePoolOnCodeModels();
    CargoPod *a = TheWorldPool.AllocCargoPod();
    CargoPod *b = TheWorldPool.AllocCargoPod();
    CargoPod *c = TheWorldPool.AllocCargoPod();
    SolarPanel *s = TheWorldPool.AllocSolarPanel();
    struct Case {
        const char *name;
        Pod *pod, *parent;
        int index;
    } const cases[] = {
        { "index below range", b, a, -1 }, { "index past the points", b, a, 5 },
        { "index 255", b, a, 255 }, { "no parent", b, nullptr, 0 }, { "onto itself", a, a, 1 },
        { "a point that is not usable", b, s, 0 },
        { "no open point for the opposite side", b, a, 4 }, // top: cargo has no bottom
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_FALSE(k.pod->Dock(k.parent, k.index));
        EXPECT_EQ(k.pod->parent, nullptr);
    }
    // The three refusals below need this link: point 1 of a is taken, b has a parent, and a is the
    // root of b's tree, so docking a onto b would close a loop.
    ASSERT_TRUE(b->Dock(a, 1));
    EXPECT_FALSE(c->Dock(a, 1)) << "point taken";
    EXPECT_FALSE(b->Dock(c, 0)) << "already docked";
    EXPECT_FALSE(a->Dock(b, 1)) << "onto its own tree";
}

// Builds the chain root, b, c and takes off b. Each pod that leaves is reported to the root, so
// detached reaches 2, while the structure is worked out once and the match hears of b alone.
TEST_F(PodTest, UndockingASubtreeRecomputesOnceAndQueuesOnlyTheOutermost)
{
    CreatePoolOnCodeModels();
    // Declared before the root, so it is destroyed after it and CurrentMatch stays valid for as
    // long as the stack pod lives.
    RecordingMatch match;
    CurrentMatch = &match;
    CountingRoot root;
    root.Setup();
    root.Reset();
    Place(root, 0, 0);
    CargoPod *b = TheWorldPool.AllocCargoPod();
    CargoPod *c = TheWorldPool.AllocCargoPod();
    ASSERT_TRUE(b->Dock(&root, 1));
    ASSERT_TRUE(c->Dock(b, 1));
    EXPECT_EQ(c->rootCraft, &root);
    EXPECT_EQ(c->gridX, 2);
    // The two dockings have already counted here, so the count starts over for the undocking.
    root.recomputes = 0;

    b->Undock(true);
    EXPECT_EQ(c->parent, nullptr);
    EXPECT_EQ(b->dockPoints[1].attached, nullptr);
    EXPECT_EQ(root.recomputes, 1);
    EXPECT_EQ(root.detached, 2);
    ASSERT_EQ(match.undocks.size(), 1u);
    EXPECT_EQ(match.undocks[0], b);
}

// Docking onto a fresh root gives a strength of 1.2 in the docking test above. Here the parent
// already has 2.0 and the child gets 2.0 as well, not more. Point 2 is the front, hence row 1 of
// the grid.
TEST_F(PodTest, StrengthOnDockingIsCapped)
{
    CreatePoolOnCodeModels();
    CargoPod *a = TheWorldPool.AllocCargoPod();
    CargoPod *b = TheWorldPool.AllocCargoPod();
    a->strength = 2.0f;
    ASSERT_TRUE(b->Dock(a, 2));
    EXPECT_FLOAT_EQ(b->strength, 2.0f);
    EXPECT_EQ(b->gridY, 1);
}

// Covers the three ways to lose health. Impacts and blasts are held off by cooldowns, which must
// be below zero for a hit to count; shots have none and add up.
TEST_F(PodTest, DamageFromImpactsShotsAndBlasts)
{
    CreatePoolOnCodeModels();
    CargoPod *p = TheWorldPool.AllocCargoPod();
    Hitter pod(::CollisionType::Pod);
    p->impactCooldown = -1.0f;
    p->OnImpact(&pod, Vec3::Zero, Vec3::UnitY, 25.0f);
    EXPECT_FLOAT_EQ(p->health, 1.0f) << "25 does no damage";
    p->OnImpact(&pod, Vec3::Zero, Vec3::UnitY, 1000.0f);
    EXPECT_FLOAT_EQ(p->health, 1.0f) << "but blocks the next impact for 0.1 s";
    // Any value below zero opens the pod to impacts again. The same strength that was ignored a
    // moment ago now costs 0.25.
    p->impactCooldown = -0.01f;
    p->OnImpact(&pod, Vec3::Zero, Vec3::UnitY, 1000.0f);
    EXPECT_NEAR(p->health, 0.75f, kEps);

    // These kinds do no damage by contact. The cooldown is opened for each one, so that the kind
    // alone can be what stops the damage.
    for (::CollisionType t :
        { ::CollisionType::SatelliteShot, ::CollisionType::Chunk, ::CollisionType::Bomblet }) {
        Hitter h(t);
        p->impactCooldown = -1.0f;
        p->OnImpact(&h, Vec3::Zero, Vec3::UnitY, 1000.0f);
        EXPECT_NEAR(p->health, 0.75f, kEps) << int(t);
    }

    Blast blast;
    p->health = 1.0f;
    p->blastCooldown = -1.0f;
    p->OnBlast(&blast, Vec3::Zero, Vec3::UnitY, 10000.0f);
    p->OnBlast(&blast, Vec3::Zero, Vec3::UnitY, 10000.0f);
    // One blast of this strength costs 0.3. The second falls within the cooldown set by the first
    // and costs nothing, or health would be 0.4.
    EXPECT_NEAR(p->health, 0.7f, kEps) << "two blasts in 0.1 s do 0.3";

    Ray ray;
    p->health = 1.0f;
    p->OnShotHit(&ray, Vec3::Zero, Vec3::UnitY, 2.0f);
    p->OnShotHit(&ray, Vec3::Zero, Vec3::UnitY, 2.0f);
    // A shot costs a tenth of its strength in health: 2.0 takes 0.2, twice makes 0.4, and 0.6 is
    // left.
    EXPECT_NEAR(p->health, 0.6f, kEps);
}

// A weak pod stays docked through its grace time. The first shot leaves 1 - 0.95 = 0.05 health;
// the later one takes 0.01 more, so the pod comes off alive instead of exploding.
TEST_F(PodTest, BreaksOffOnlyAfterTheDockGrace)
{
    CreatePoolOnCodeModels();
    CargoPod *a = TheWorldPool.AllocCargoPod();
    CargoPod *b = TheWorldPool.AllocCargoPod();
    ASSERT_TRUE(b->Dock(a, 1));
    Ray ray;
    b->OnShotHit(&ray, Vec3::Zero, Vec3::UnitY, 9.5f); // health 0.05
    EXPECT_EQ(b->parent, a) << "within 5 s of docking";
    // The grace starts at 5 s and runs down in UpdateBody. With frames of 0.02 s, 250 updates take
    // just 5 s, and the one more brings it below zero whatever the rounding.
    for (int i = 0; i < 251; i++) {
        b->UpdateBody();
    }
    EXPECT_LT(b->dockGrace, 0.0f);
    b->OnShotHit(&ray, Vec3::Zero, Vec3::UnitY, 0.1f);
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_GT(b->health, 0.0f);
}

TEST_F(PodTest, ExplodingTriggersItsExplosionAndThrowsItsChunks)
{
    CreatePoolOnCodeModels();
    RecordingMatch match;
    CurrentMatch = &match;
    CargoPod *a = TheWorldPool.AllocCargoPod();
    CargoPod *b = TheWorldPool.AllocCargoPod();
    Place(*a, 0, 0);
    ASSERT_TRUE(b->Dock(a, 1));
    // b was never placed itself; this moves it to its spot beside a before it explodes.
    b->UpdateDocked();
    Ray ray;
    ray.length = 1.0f;
    // Strength 20 would cost 2.0 health, twice what the pod has. Health stops at exactly 0 and
    // does not go negative.
    b->OnShotHit(&ray, Vec3::Zero, Vec3::UnitY, 20.0f);
    EXPECT_EQ(b->health, 0.0f);
    EXPECT_TRUE(b->disabled);
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_FLOAT_EQ(b->radius, 1.0f);
    ASSERT_EQ(match.destroyed.size(), 1u);
    EXPECT_EQ(match.explodes[0], b);
    int chunksInWorld = 0;
    // The pool owns the chunks whether in use or not, so the thrown ones are told by having a
    // world.
    for (Chunk &c : TheWorldPool.chunks) {
        chunksInWorld += c.World() ? 1 : 0;
    }
    EXPECT_EQ(chunksInWorld, 2);
    // Dead pods neither move nor take damage.
    b->OnShotHit(&ray, Vec3::Zero, Vec3::UnitY, 20.0f);
    // The second hit on the dead pod must not report its destruction again.
    EXPECT_EQ(match.destroyed.size(), 1u);
}

// Pod velocity is an angle per second around the centre, so 0.099 / 1100 means 0.099 units per
// second along the shell. That is slow enough to be set to exactly zero; spin is not cut off with
// it and may only fade.
TEST_F(PodTest, SlowFreePodsStopDeadAndKeepTheirSpin)
{
    CreatePoolOnCodeModels();
    CargoPod *p = TheWorldPool.AllocCargoPod();
    Place(*p, 0, 0);
    p->spin = { 0, 1, 0 };
    p->velocity = { 0.099f / 1100.0f, 0, 0 };
    p->RefreshTransform();
    p->UpdateBody();
    EXPECT_EQ(p->speed, 0.0f);
    EXPECT_EQ(p->velocity, Vec3::Zero);
    EXPECT_GT(p->spin.Length(), 0.5f);
}

// The scale falls evenly by 1/60 for each unit below 1100: one unit down gives 59/60, and 30 units
// down give 30/60 = 0.5.
TEST_F(PodTest, SinkingPodsDrawSmaller)
{
    EXPECT_FLOAT_EQ(Pod::SinkScale(1070.0f), 0.5f);
    EXPECT_FLOAT_EQ(Pod::SinkScale(1100.0f), 1.0f);
    EXPECT_FLOAT_EQ(Pod::SinkScale(1099.0f), 59.0f / 60.0f);
}

// Neighbouring entries must differ, or lights next to each other would blink in step. The entries
// are angles, from 0 to a full turn in radians.
TEST_F(PodTest, LightPhasesDifferFromTheirNeighboursAndWrap)
{
    LightPhase::Init();
    for (int i = 1; i < LightPhase::Count; i++) {
        EXPECT_NE(LightPhase::Table[i], LightPhase::Table[i - 1]);
        EXPECT_GE(LightPhase::Table[i], 0.0f);
        EXPECT_LE(LightPhase::Table[i], 6.2831853f);
    }
    // The numbers fit a table of 32 entries. Offset 31.5 plus index 1 is 32.5, which wraps to
    // entry 0. In 0.1 s the offset gains 1.2, and 32.7 wraps to 0.7.
    LightPhase::Offset = 31.5f;
    EXPECT_EQ(LightPhase::Get(1), LightPhase::Table[0]);
    FrameTime = 0.1f;
    LightPhase::Advance();
    EXPECT_NEAR(LightPhase::Offset, 0.7f, kEps);
}

// Kinds on either side of the range give an empty string, not null, and a side that does not exist
// has 0 as its opposite.
TEST_F(PodTest, KindNamesComeFromTheStringTable)
{
    EXPECT_STREQ(PodKindName(CastleKind), "CASTLE");
    EXPECT_STREQ(PodKindName(-1), "");
    EXPECT_STREQ(PodKindName(PodKindCount), "");
    EXPECT_EQ(OppositeSide(DockTop), DockBottom);
    EXPECT_EQ(OppositeSide(9), 0);
}

// ---- the utility kinds ----

TEST_F(PodTest, FuelPodsBurnAndRecharge)
{
    CreatePoolOnCodeModels();
    FuelPod *f = TheWorldPool.AllocFuelPod();
    EXPECT_TRUE(f->IsFullyCharged());
    // Asks for more than is left: 0.05 less 0.1 stops at 0.
    f->fuel = 0.05f;
    f->Consume(0.1f);
    EXPECT_EQ(f->Fuel(), 0.0f);
    // 120 steps of 0.5 s are 60 s, the time an empty pod takes to fill at power 1. The step after
    // that must leave the fuel at exactly 1.
    FrameTime = 0.5f;
    for (int i = 0; i < 120; i++) {
        f->Recharge(1.0f);
    }
    EXPECT_NEAR(f->Fuel(), 1.0f, 1e-3f);
    f->Recharge(1.0f);
    EXPECT_EQ(f->Fuel(), 1.0f);
    // Fuel pods take the cargo pod's side offsets.
    ExpectNear(f->dockPoints[DockLeft].offset, CanonicalDockOffsets::Offsets[DockLeft]);
}

// GetDockCells tells which cells a pod would cover before it docks. The ranges include both ends
// and run from low to high, also on the negative side: a panel on the left covers -3 to -1.
TEST_F(PodTest, SolarPanelsAndEnginesCoverTheirCells)
{
    CreatePoolOnCodeModels();
    CargoPod *a = TheWorldPool.AllocCargoPod();
    SolarPanel *s = TheWorldPool.AllocSolarPanel();
    EnginePod *e = TheWorldPool.AllocEnginePod();
    struct Case {
        const char *name;
        Pod *pod;
        int index, x1, y1, x2, y2;
    } const cases[] = {
        { "solar on the right", s, 1, 1, 0, 3, 0 },
        { "solar on the left", s, 0, -3, 0, -1, 0 },
        { "solar on top", s, 4, 0, 0, 0, 0 },
        { "engine at the back", e, 3, 0, -2, 0, -1 },
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Starts from a value no case expects, so an output left unset shows up.
        int x1 = 99, y1 = 99, x2 = 99, y2 = 99;
        k.pod->GetDockCells(a, k.index, x1, y1, x2, y2);
        EXPECT_EQ(x1, k.x1);
        EXPECT_EQ(y1, k.y1);
        EXPECT_EQ(x2, k.x2);
        EXPECT_EQ(y2, k.y2);
    }
    EXPECT_EQ(s->CollisionType(), ::CollisionType::SolarPanel);
    EXPECT_FLOAT_EQ(s->Power(), 1.0f);
    EXPECT_FLOAT_EQ(e->Thrust(), 1.5f);
    // Exhausts 0 and 2 but not 1: one exhaust point.
    EXPECT_EQ(e->exhaustCount, 1);
    ASSERT_TRUE(e->Dock(a, 3));
    e->SetExhaustState(1.0f);
    e->Undock(false);
    EXPECT_EQ(e->exhaustLevel, 0.0f);
}

// Compares a prisoner with a cargo pod under the same impact, then takes the prisoner through
// being carried, released and rescued.
TEST_F(PodTest, PrisonersTakeAThirdOfTheDamageAndDriftAwayWhenReleased)
{
    CreatePoolOnCodeModels();
    Prisoner *p = TheWorldPool.AllocPrisoner();
    CargoPod *c = TheWorldPool.AllocCargoPod();
    Hitter pod(::CollisionType::Pod);
    p->impactCooldown = c->impactCooldown = -1.0f;
    p->OnImpact(&pod, Vec3::Zero, Vec3::UnitY, 240.0f);
    c->OnImpact(&pod, Vec3::Zero, Vec3::UnitY, 240.0f);
    EXPECT_NEAR(1.0f - p->health, (1.0f - c->health) * 0.333f, kEps);

    EXPECT_FALSE(p->PickUp(c)) << "only main pods and castles hold prisoners";
    // A cargo pod whose kind is overwritten stands in for a main pod, since the kind is what
    // decides who may hold a prisoner.
    CargoPod holderBody;
    holderBody.kind = MainPodKind;
    Place(holderBody, 0, 0);
    // A prisoner takes no dock point, so index -1 is accepted here, though a cargo pod is refused
    // with it.
    ASSERT_TRUE(p->Dock(&holderBody, -1));
    EXPECT_EQ(p->state, Prisoner::Carried);
    p->UpdateDocked();
    // Almost no health and a grace time that is over would make a cargo pod come off at the next
    // hit. The shot is weak enough not to kill.
    p->health = 0.01f;
    p->dockGrace = -1.0f;
    Ray ray;
    p->OnShotHit(&ray, Vec3::Zero, Vec3::UnitY, 0.01f);
    EXPECT_EQ(p->parent, &holderBody) << "never breaks off";

    // The release speed is 20 units per second along the shell. Velocity is kept as an angle, so
    // at this radius it reads 20 / 1100.
    p->radius = 1100.0f;
    p->Undock(true);
    EXPECT_EQ(p->state, Prisoner::Free);
    EXPECT_EQ(p->parent, nullptr);
    EXPECT_NEAR(p->velocity.Length(), 20.0f / 1100.0f, 1e-6f);

    p->OnRescued(nullptr);
    EXPECT_EQ(p->state, Prisoner::Inactive);
    EXPECT_TRUE(p->disabled);
}

// Being picked up by a castle also heals the prisoner from 0.5 to full and disables it.
TEST_F(PodTest, ACastleHoldsItsPrisonerOutOfSight)
{
    CreatePoolOnCodeModels();
    Prisoner *p = TheWorldPool.AllocPrisoner();
    CargoPod castle;
    castle.kind = CastleKind;
    p->health = 0.5f;
    ASSERT_TRUE(p->PickUp(&castle));
    EXPECT_EQ(p->state, Prisoner::InCastle);
    EXPECT_TRUE(p->disabled);
    EXPECT_EQ(p->health, 1.0f);
    // Never drawn while in the castle, though the camera looks straight at it.
    Place(castle, 0, 0);
    p->UpdateDocked();
    Matrix view;
    view.FromTranslation(p->position - Vec3 { 0, 0, 50 });
    view.InvertRigid();
    display.SetCamera(view);
    // Drawing leaves a matrix on this stack, so after a reset the stack's height tells whether
    // Render drew.
    display.World.Reset();
    p->Render();
    EXPECT_EQ(display.World.Top, 0);
    // Nothing but the state changes between the two draws, which proves that the state hid the
    // prisoner and not the camera's place.
    p->state = Prisoner::Free;
    p->Render();
    EXPECT_GT(display.World.Top, 0);
    p->state = Prisoner::InCastle;
    p->Reset();
    EXPECT_EQ(p->state, Prisoner::Inactive);
    EXPECT_EQ(p->parent, nullptr);
    EXPECT_EQ(p->marker, nullptr);
}

// The blast of its own must not start the cooldown either: the foreign one follows at once and
// still costs the full 0.3.
TEST_F(PodTest, SatellitesIgnoreTheirOwnBlasts)
{
    CreatePoolOnCodeModels();
    Satellite *s = TheWorldPool.AllocSatellite();
    EXPECT_FLOAT_EQ(s->spin.y, 3.1415927f);
    Blast own, other;
    own.owner = s;
    s->blastCooldown = -1.0f;
    s->OnBlast(&own, Vec3::Zero, Vec3::UnitY, 10000.0f);
    EXPECT_EQ(s->health, 1.0f);
    s->OnBlast(&other, Vec3::Zero, Vec3::UnitY, 10000.0f);
    EXPECT_NEAR(s->health, 0.7f, kEps);
}

// The satellite is updated by hand and the physics world is never stepped. Without spin the
// satellite is not turned while it aims.
TEST_F(PodTest, ArmedSatellitesFireBothShotsAtTheNearestCraftWithinRange)
{
    CreatePoolOnCodeModels();
    RecordingMatch match;
    CurrentMatch = &match;
    Satellite *s = TheWorldPool.AllocSatellite();
    Place(*s, 0, 0);
    s->spin = Vec3::Zero;
    s->armed = 1;
    CargoPod craft;
    Place(craft, 100, 0);
    match.craft = &craft;

    int fired = 0;
    // Gives the satellite up to 100 updates and stops as soon as both shots are out; the checks
    // below fail if they never are.
    for (int i = 0; i < 100; i++) {
        s->UpdateBody();
        for (const SatelliteShot &shot : s->shots) {
            fired += shot.InWorld() ? 1 : 0;
        }
        if (s->shots[0].InWorld() && s->shots[1].InWorld()) {
            break;
        }
    }
    ASSERT_TRUE(s->shots[0].InWorld());
    ASSERT_TRUE(s->shots[1].InWorld());
    // The aim lies within 6 degrees of the craft (it does not move).
    Vec3 toCraft = craft.position - s->position;
    toCraft.Normalise();
    // 0.10471976 is 6 degrees in radians, with a little added for rounding.
    EXPECT_LE(s->shots[0].velocity.AngleTo(toCraft), 0.10471976f + 1e-3f);
    int index = -1;
    // The cooldown is opened by hand, so the shots still in flight are the one thing left to
    // refuse the fire.
    s->fireCooldown = -1.0f;
    EXPECT_FALSE(s->Fire(index)) << "both shots are flying";

    // Out of range: no target, no shot.
    s->Reset();
    s->armed = 1;
    Place(*s, 0, 0);
    // This puts the craft about 292 units away, against about 100 before, so the range ends
    // between the two.
    Place(craft, 300, 0);
    for (int i = 0; i < 50; i++) {
        s->UpdateBody();
    }
    EXPECT_FALSE(s->shots[0].InWorld());
}

} // namespace

namespace {

// The camera at that point looking along +z.
void LookFrom(Display &display, const Vec3 &eye)
{
    // The matrix first holds the camera's place in the world; inverting it gives the view from
    // there.
    Matrix view;
    view.FromTranslation(eye);
    view.InvertRigid();
    display.SetCamera(view);
}

// Length of the matrix's first row, which is its scale along x. Rotation does not alter it.
float RowLength(const Matrix &m)
{
    return Vec3 { m.m[0], m.m[1], m.m[2] }.Length();
}

// At radius 1070 the pod draws at half size. The camera stands level with it and backs away along
// z, and whenever the pod is drawn, exactly one of its two bodies is shown.
TEST_F(PodTest, DrawsByDistanceWithItsLevelOfDetailAndSmallerAsItSinks)
{
    CreatePoolOnCodeModels();
    CargoPod *p = TheWorldPool.AllocCargoPod();
    p->SetPlace(Quaternion::Identity, 1070.0f);
    p->RefreshTransform();
    struct Case {
        const char *name;
        float distance;
        bool drawn, detailed;
    } const cases[] = {
        { "near", 50.0f, true, true },
        { "beyond the detail distance", 600.0f, true, false },
        { "beyond the draw distance", 1700.0f, false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        display.World.Reset();
        LookFrom(display, { 0.0f, 1070.0f, -c.distance });
        p->Render();
        EXPECT_EQ(display.World.Top > 0, c.drawn);
        if (c.drawn) {
            EXPECT_EQ(p->body->hidden, c.detailed ? 0 : 1);
            EXPECT_EQ(p->bodyLod->hidden, c.detailed ? 1 : 0);
            EXPECT_NEAR(RowLength(display.World.TopMatrix()), 0.5f, 1e-4f);
        }
    }
}

} // namespace

namespace {

// An engine takes an exhaust from the effect at the first update with a level above zero, keeps it
// on its exhaust point, and gives it back on undocking.
TEST_F(PodTest, EnginesRunTheirExhaustWhileFiredAndStopItWhenLetGo)
{
    ParticleEffect exhaust;
    ASSERT_TRUE(exhaust.AllocInstances(4));
    assets.effectComposites[EffectEngineExt] = &exhaust;
    CreatePoolOnCodeModels();
    CargoPod *a = TheWorldPool.AllocCargoPod();
    EnginePod *e = TheWorldPool.AllocEnginePod();
    e->UpdateBody();
    EXPECT_EQ(e->exhausts[0], nullptr) << "no exhaust at level 0";
    ASSERT_TRUE(e->Dock(a, 3));
    e->SetExhaustState(1.0f);
    e->UpdateBody();
    ASSERT_NE(e->exhausts[0], nullptr);
    Vec3 at;
    e->worldMatrix.TransformPoint(e->exhaustPoints[0], at);
    ExpectNear(e->exhausts[0]->position, at);
    e->Undock(false);
    EXPECT_EQ(e->exhausts[0], nullptr);
    // The effect is a local and is gone before TearDown runs, so the pool that uses it is
    // destroyed here first and the registry's pointer is cleared.
    TheWorldPool.Destroy();
    assets.effectComposites[EffectEngineExt] = nullptr;
}

// A healthy prisoner's marker stays at full alpha, 65535. At low health it blinks, and the test
// sets phase and frame time to meet known points of that blink.
TEST_F(PodTest, AReleasedPrisonersMarkerFollowsItAndBlinksWhenHurt)
{
    ParticleEmitter markers;
    ASSERT_TRUE(markers.AllocParticles(10));
    assets.prisonerParticles = &markers;
    CreatePoolOnCodeModels();
    Prisoner *p = TheWorldPool.AllocPrisoner();
    CargoPod holder;
    holder.kind = MainPodKind;
    Place(holder, 0, 0);
    ASSERT_TRUE(p->PickUp(&holder));
    p->UpdateDocked();
    p->Release();
    ASSERT_NE(p->marker, nullptr);
    p->UpdateBody();
    ExpectNear(p->marker->position, p->position);
    EXPECT_EQ(p->marker->alpha, 65535);
    p->health = 0.1f;
    p->blinkPhase = 0.0f;
    // The blink makes three turns a second, so each of these frames is a quarter turn. Alpha is
    // 1.0 after the first and 0.6 after the second, which fits 0.6 + 0.4 * sin(phase).
    FrameTime = 0.25f / 3.0f; // a quarter turn of the blink
    p->UpdateBody();
    EXPECT_NEAR(p->marker->alpha / 65535.0f, 1.0f, 1e-3f);
    p->UpdateBody();
    EXPECT_NEAR(p->marker->alpha / 65535.0f, 0.6f, 1e-3f);
    p->Explode(nullptr);
    EXPECT_EQ(p->marker, nullptr);
    // As with the exhaust effect, the pool must go before the local emitter does.
    TheWorldPool.Destroy();
    assets.prisonerParticles = nullptr;
}

} // namespace

namespace {

// The lights are bound to the glow first; after the Reset that follows, they hold nodes. Exploding
// hands the nodes back, which also leaves no light pointing into the local glow when the test
// ends.
TEST_F(PodTest, LightsTakeGlowNodesWhileThePodLivesAndFollowIt)
{
    CreatePoolOnCodeModels();
    Glow glow;
    ASSERT_TRUE(glow.AllocNodes(4));
    CargoPod *p = TheWorldPool.AllocCargoPod();
    ASSERT_EQ(p->lightCount, 2);
    for (int l = 0; l < p->lightCount; l++) {
        p->lights[l].Bind(&glow);
    }
    p->Reset();
    ASSERT_NE(p->lights[0].node, nullptr);
    Place(*p, 10, 0);
    p->UpdateLights();
    Vec3 at;
    p->worldMatrix.TransformPoint({ 1, 1, 1 }, at);
    ExpectNear(p->lights[0].node->position, at);
    p->Explode(nullptr);
    EXPECT_EQ(p->lights[0].node, nullptr);
    EXPECT_EQ(p->lights[1].node, nullptr);
}

} // namespace
