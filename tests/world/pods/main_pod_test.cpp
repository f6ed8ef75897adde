// The main pod on code-built models: the docking grid and its limits, the
// assembly's summaries as pods dock and undock, the docking scores and the
// robots' rule table, flight assist and brake, damage and its cool-downs,
// and the torch beam in the physics world.
#include "display/particles.h"
#include "tests/world/pods/pod_fixture.h"
#include "world/pods/main_pod.h"
#include "world/pods/torch.h"

#include <cmath>
#include <deque>
#include <string>

namespace {

// A stand-in for the kinds this branch has no class for (weapon pods): the
// four box sides open, a top point for others and an open bottom point.
class KindPod : public CargoPod {
public:
    KindPod(PodKind k, float m, float t = 0.0f, float p = 0.0f)
        : mass(m)
        , thrust(t)
        , power(p)
    {
        kind = k;
        AllocDockPoints(6);
        dockPoints[0].Init(DockLeft, true, true);
        dockPoints[1].Init(DockRight, true, true);
        dockPoints[2].Init(DockFront, true, true);
        dockPoints[3].Init(DockBack, true, true);
        dockPoints[4].Init(DockTop, false, true);
        dockPoints[5].Init(DockBottom, true, false);
    }
    float Mass() const override { return mass; }
    float Thrust() const override { return thrust; }
    float Power() const override { return power; }
    float mass, thrust, power;
};

class KillRecorder : public RecordingMatch {
public:
    void OnPlayerKilled(Pod *craft, Pod *killer) override
    {
        killedCraft = craft;
        killedBy = killer;
    }
    Pod *killedCraft = nullptr, *killedBy = nullptr;
};

class Blast : public GrowingSphere {
public:
    Vec3 Centre() const override { return Vec3::Zero; }
};

class MainPodTest : public PodWorld {
protected:
    void SetUp() override
    {
        PodWorld::SetUp();
        CreatePoolOnCodeModels();
        ASSERT_TRUE(main.Setup());
        main.Reset();
        main.SetPlace(Quaternion::Identity, 1100.0f);
        main.RefreshTransform();
    }
    void TearDown() override
    {
        main.Reset();
        pods.clear();
        PodWorld::TearDown();
    }

    template <class T, class... A> T *Make(A... args)
    {
        auto p = std::make_unique<T>(args...);
        T *raw = p.get();
        raw->Setup();
        raw->Reset();
        pods.push_back(std::move(p));
        return raw;
    }
    Pod *Cargo() { return Make<CargoPod>(); }

    // The listed free site that leads to the cell from that side, or a site
    // with no pod.
    DockSite SiteTo(int x, int y, int side)
    {
        for (int i = 0; i < main.dockSiteCount; i++) {
            const DockSite &s = main.dockSites[i];
            int sx, sy;
            MainPod::SiteCell(s, sx, sy);
            if (sx == x && sy == y && MainPod::SiteSide(s) == side) {
                return s;
            }
        }
        return {};
    }
    // Docks the pod at the listed site into the cell; false when none.
    bool DockInto(Pod *pod, int x, int y, int side)
    {
        const DockSite s = SiteTo(x, y, side);
        return s.pod && pod->Dock(s.pod, s.index);
    }

    MainPod main;
    std::deque<std::unique_ptr<Pod>> pods;
};

TEST_F(MainPodTest, AloneItCoversItsColumnAndOffersItsBackOnly)
{
    EXPECT_EQ(main.kind, MainPodKind);
    EXPECT_EQ(main.objectId, 0xFFFF);
    EXPECT_EQ(main.assemblyCount, 1);
    EXPECT_FLOAT_EQ(main.Mass(), 10.0f);
    EXPECT_FLOAT_EQ(main.GetMass(), 10.0f);
    for (int y = -4; y <= 4; y++) {
        SCOPED_TRACE(y);
        EXPECT_EQ(main.GridCount(0, y), y >= 0 ? 1 : 0);
    }
    ASSERT_EQ(main.dockSiteCount, 1);
    EXPECT_EQ(MainPod::SiteSide(main.dockSites[0]), DockBack);
    // Off the grid there is nothing, and no index.
    EXPECT_EQ(MainPod::GridIndex(6, 0), -1);
    EXPECT_EQ(MainPod::GridIndex(0, -5), -1);
    EXPECT_EQ(main.GridCount(-6, 9), 0);
    EXPECT_EQ(MainPod::GridIndex(-5, -4), 0);
    EXPECT_EQ(MainPod::GridIndex(5, 4), 98);
}

TEST_F(MainPodTest, TheGridRefusesTakenCellsAndCellsOffItsEdge)
{
    // A column behind the main pod down to the last row.
    ASSERT_TRUE(DockInto(Cargo(), 0, -1, DockBack));
    ASSERT_TRUE(DockInto(Cargo(), 0, -2, DockBack));
    ASSERT_TRUE(DockInto(Cargo(), 0, -3, DockBack));
    Pod *last = Make<KindPod>(TurretPodKind, 1.0f);
    ASSERT_TRUE(main.CanDockAt(SiteTo(0, -4, DockBack), last));
    ASSERT_TRUE(DockInto(last, 0, -4, DockBack));
    EXPECT_EQ(main.GridCount(0, -4), 1);

    // The back of the last one leads off the grid: not listed, and refused
    // when asked for anyway.
    EXPECT_EQ(SiteTo(0, -5, DockBack).pod, nullptr);
    const DockSite off { last, last->FindDockPoint(DockBack) };
    EXPECT_FALSE(main.CanDockAt(off, Make<KindPod>(TurretPodKind, 1.0f)));
    EXPECT_FLOAT_EQ(main.DockScore(off, Make<KindPod>(TurretPodKind, 1.0f)), 0.0f);

    // Two pods beside the column, the second reaching back toward it: the
    // cell between them is already taken.
    Pod *a = main.assembly[1];
    ASSERT_TRUE(DockInto(Cargo(), -1, -1, DockLeft));
    Pod *side = a->dockPoints[a->FindDockPoint(DockLeft)].attached;
    ASSERT_NE(side, nullptr);
    const DockSite behind { side, side->FindDockPoint(DockBack) };
    ASSERT_TRUE(main.CanDockAt(behind, Cargo()));
    ASSERT_TRUE(Cargo()->Dock(side, behind.index));
    Pod *lower = side->dockPoints[behind.index].attached;
    const DockSite into { lower, lower->FindDockPoint(DockRight) };
    EXPECT_EQ(main.GridCount(0, -2), 1);
    EXPECT_FALSE(main.CanDockAt(into, Cargo()));
    // A site of another craft, a taken point, a bad index: refused.
    EXPECT_FALSE(main.CanDockAt({ a, 3 }, Cargo()));
    EXPECT_FALSE(main.CanDockAt({ a, 9 }, Cargo()));
    EXPECT_FALSE(main.CanDockAt({ a, -1 }, Cargo()));
    Pod *loose = Cargo();
    EXPECT_FALSE(main.CanDockAt({ loose, 0 }, Cargo()));
    EXPECT_FALSE(main.CanDockAt({ nullptr, 0 }, Cargo()));
}

TEST_F(MainPodTest, AFullGridHoldsFortyPodsAndRefusesMore)
{
    // Dock cargo pods at the best-scored site until none is left.
    for (int n = 0; n < 60; n++) {
        Pod *pod = Cargo();
        int best = -1;
        float score = 0.0f;
        for (int i = 0; i < main.dockSiteCount; i++) {
            const float s = main.DockScore(main.dockSites[i], pod);
            if (s > score) {
                score = s;
                best = i;
            }
        }
        if (best < 0) {
            break;
        }
        ASSERT_TRUE(pod->Dock(main.dockSites[best].pod, main.dockSites[best].index));
    }
    ASSERT_EQ(main.assemblyCount, MainPod::MaxAssembly);
    EXPECT_EQ(main.cargoCount, 39);
    EXPECT_FLOAT_EQ(main.Mass(), 10.0f + 39.0f);
    for (int i = 0; i < main.dockSiteCount; i++) {
        EXPECT_FALSE(main.CanDockAt(main.dockSites[i], Cargo()));
    }

    // A pod docked past the rules is in the tree but neither listed nor counted.
    Pod *extra = Make<KindPod>(CannonPodKind, 5.0f);
    bool docked = false;
    for (int i = main.assemblyCount - 1; i > 0 && !docked; i--) {
        for (int k = 0; k < main.assembly[i]->dockPointCount && !docked; k++) {
            docked = extra->Dock(main.assembly[i], k);
        }
    }
    ASSERT_TRUE(docked);
    EXPECT_EQ(extra->rootCraft, &main);
    EXPECT_EQ(main.assemblyCount, MainPod::MaxAssembly);
    EXPECT_EQ(main.lists[MainPod::CannonList].count, 0);
    EXPECT_FLOAT_EQ(main.Mass(), 49.0f);

    // Resetting undocks every pod of the tree.
    main.Reset();
    EXPECT_EQ(main.assemblyCount, 1);
    for (const auto &p : pods) {
        EXPECT_EQ(p->parent, nullptr);
    }
}

TEST_F(MainPodTest, SummariesFollowDockingAndUndocking)
{
    Pod *engine = Make<EnginePod>();
    Pod *fuel = Make<FuelPod>();
    Pod *solar = Make<SolarPanel>();
    Pod *hub = Cargo();
    ASSERT_TRUE(DockInto(hub, 0, -1, DockBack));
    ASSERT_TRUE(DockInto(engine, 0, -2, DockBack));
    ASSERT_TRUE(DockInto(solar, -1, -1, DockLeft));
    ASSERT_TRUE(DockInto(fuel, 1, -1, DockRight));
    Pod *cannons[5];
    for (int i = 0; i < 5; i++) {
        cannons[i] = Make<KindPod>(CannonPodKind, 2.0f, 0.25f, 0.5f);
    }
    ASSERT_TRUE(DockInto(cannons[0], 1, -2, DockBack));
    ASSERT_TRUE(DockInto(cannons[1], 2, -1, DockRight));
    ASSERT_TRUE(DockInto(cannons[2], 1, -3, DockBack));
    ASSERT_TRUE(DockInto(cannons[3], 2, -2, DockBack));
    ASSERT_TRUE(DockInto(cannons[4], 3, -1, DockRight));

    struct Expect {
        const char *name;
        int assembly, cargo, solar, engines, fuels, cannons;
        float mass, thrust, power;
    };
    auto check = [&](const Expect &e) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(main.assemblyCount, e.assembly);
        EXPECT_EQ(main.cargoCount, e.cargo);
        EXPECT_EQ(main.solarCount, e.solar);
        EXPECT_EQ(main.lists[MainPod::EngineList].count, e.engines);
        EXPECT_EQ(main.lists[MainPod::FuelList].count, e.fuels);
        EXPECT_EQ(main.lists[MainPod::CannonList].count, e.cannons);
        EXPECT_NEAR(main.Mass(), e.mass, 1e-4f);
        EXPECT_NEAR(main.summedThrust, e.thrust, 1e-4f);
        EXPECT_NEAR(main.Power(), e.power, 1e-4f);
    };
    // Masses: cargo 1, engine 0.5, solar 0.1, fuel 1.5, cannon 2.
    check({ "all docked", 10, 1, 1, 1, 1, 4, 10 + 1 + 0.5f + 0.1f + 1.5f + 10, 1.5f + 1.25f,
        1 + 2.5f });
    EXPECT_EQ(main.ListPod(MainPod::EngineList, 0), engine);
    EXPECT_EQ(main.ListPod(MainPod::FuelList, 0), fuel);
    // The walk meets the cannons depth first: 1, 4, 3, 0 and last 2, which
    // is in the assembly but in no list. The list is then ordered by the
    // distance from the centre line, ties in tree order.
    const Pod *listed[4] = { cannons[0], cannons[1], cannons[3], cannons[4] };
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(main.ListPod(MainPod::CannonList, i), listed[i]) << i;
    }
    EXPECT_EQ(main.ListPod(MainPod::CannonList, 4), nullptr);

    cannons[1]->Undock(true); // takes 3 and 4 with it
    check({ "three cannons off", 7, 1, 1, 1, 1, 2, 10 + 1 + 0.5f + 0.1f + 1.5f + 4, 1.5f + 0.5f,
        1 + 1.0f });
    EXPECT_EQ(main.ListPod(MainPod::CannonList, 1), cannons[2]);
    fuel->Undock(true); // takes every cannon with it
    check({ "fuel off", 4, 1, 1, 1, 0, 0, 10 + 1 + 0.5f + 0.1f, 1.5f, 1 });
    engine->Undock(true);
    check({ "engine off", 3, 1, 1, 0, 0, 0, 10 + 1 + 0.1f, 0, 1 });
    hub->Undock(true);
    check({ "all off", 1, 0, 0, 0, 0, 0, 10, 0, 0 });
}

TEST_F(MainPodTest, DockScoresAndRulesPickTheExpectedPlaces)
{
    // A cargo pod behind the main pod and a row of three to its left.
    ASSERT_TRUE(DockInto(Cargo(), 0, -1, DockBack));
    ASSERT_TRUE(DockInto(Cargo(), -1, -1, DockLeft));
    ASSERT_TRUE(DockInto(Cargo(), -2, -1, DockLeft));
    ASSERT_TRUE(DockInto(Cargo(), -3, -1, DockLeft));
    ASSERT_TRUE(DockInto(Cargo(), -4, -1, DockLeft));
    ASSERT_TRUE(DockInto(Cargo(), 0, -2, DockBack));
    ASSERT_TRUE(DockInto(Cargo(), 0, -3, DockBack));

    struct Case {
        const char *name;
        PodKind kind;
        int x, y, side;
        float score;
        bool robot;
    };
    const Case cases[] = {
        // f = 0.15 x, g = |f|, l = 0.2 (y + 1)
        { "cargo right of the hub", CargoPodKind, 1, -1, DockRight, 2 - 0.0225f, true },
        { "fuel below the column", FuelPodKind, 1, -2, DockRight, 2 - (0.04f + 0.0225f), true },
        { "cargo in the last row", CargoPodKind, 0, -4, DockBack, 0, false },
        { "cargo in the edge column", CargoPodKind, -5, -1, DockLeft, 0, false },
        { "turret in the edge column", TurretPodKind, -5, -1, DockLeft, 1.75f, true },
        { "solar in the edge column", SolarPanelKind, -5, -1, DockLeft, 0.875f, true },
        { "engine in the last row", EnginePodKind, 0, -4, DockBack, 1.6f, true },
        { "engine behind the row", EnginePodKind, -2, -2, DockBack, 1.2f * 0.7f, true },
        { "engine from the side", EnginePodKind, 1, -2, DockRight, 0, false },
        { "cannon right of the hub", CannonPodKind, 1, -1, DockRight, 0.85f, false },
        { "cannon on the hub's top", CannonPodKind, 0, -1, DockTop, 1, true },
        { "missile on a top", MissilePodKind, -2, -1, DockTop, 1.3f, true },
        { "turret right of the hub", TurretPodKind, 1, -1, DockRight, 1.15f, false },
        { "cluster right of the hub", ClusterPodKind, 1, -1, DockRight, 1.15f, false },
        { "mine right of the hub", MinePodKind, 1, -1, DockRight, 1, true },
        { "bomb beside the column", BombPodKind, 1, -3, DockRight, 1, true },
        { "solar up on a top", SolarPanelKind, -4, -1, DockTop, 0.8f, true },
        { "mine in front of the row", MinePodKind, -1, 0, DockFront, 1, false },
        { "cluster in front of the row", ClusterPodKind, -2, 0, DockFront, 1.3f * 1.2f, true },
        { "cargo in front of the row", CargoPodKind, -1, 0, DockFront, 2 - (0.04f + 0.0225f),
            true },
        { "cargo beside the main pod's front", CargoPodKind, -1, 1, DockFront, 0, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pod *candidate = nullptr;
        switch (c.kind) {
        case CargoPodKind:
            candidate = Cargo();
            break;
        case FuelPodKind:
            candidate = Make<FuelPod>();
            break;
        case SolarPanelKind:
            candidate = Make<SolarPanel>();
            break;
        case EnginePodKind:
            candidate = Make<EnginePod>();
            break;
        default:
            candidate = Make<KindPod>(c.kind, 1.0f);
            break;
        }
        DockSite site = SiteTo(c.x, c.y, c.side);
        if (!site.pod && c.side == DockTop) {
            // Top sites lead to their own pod's cell.
            for (int i = 0; i < main.assemblyCount; i++) {
                Pod *p = main.assembly[i];
                if (p->gridX == c.x && p->gridY == c.y) {
                    site = { p, p->FindDockPoint(DockTop) };
                    for (int k = 0; k < p->dockPointCount; k++) {
                        if (p->dockPoints[k].Side() == DockTop) {
                            site.index = k;
                        }
                    }
                }
            }
        }
        if (c.score > 0) {
            ASSERT_NE(site.pod, nullptr);
        }
        EXPECT_NEAR(main.DockScore(site, candidate), c.score, 1e-5f);
        EXPECT_EQ(main.RobotCanDockAt(site, candidate), c.robot);
    }
}

TEST_F(MainPodTest, TheRobotsRuleTableIsThePrintedOne)
{
    // Rows from the front (y = +4) back to y = -4, columns x = -5 to +5.
    const char *const rows[9] = { "18 0 0 0 0 0 0 0 0 0 18", "18 48 48 48 48 48 48 48 48 48 18",
        "18 63 63 63 63 63 63 63 63 63 18", "18 63 63 63 63 63 63 63 63 63 18",
        "18 63 63 63 1 0 1 63 63 63 18", "18 63 63 63 7 1 7 63 63 63 18",
        "18 63 63 63 63 9 63 63 63 63 18", "18 63 63 63 63 9 63 63 63 63 18",
        "18 28 28 28 28 28 28 28 28 28 18" };
    for (int r = 0; r < 9; r++) {
        const int y = 4 - r;
        const char *p = rows[r];
        for (int x = -5; x <= 5; x++) {
            char *end = nullptr;
            const long v = std::strtol(p, &end, 10);
            p = end;
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_EQ(DockingRule(x, y), v);
        }
    }
}

TEST_F(MainPodTest, TheBoundingBoxGrowsWithTheTreeInTheMainPodsFrame)
{
    const Vec3 min0 = main.boxMin, max0 = main.boxMax;
    EXPECT_FLOAT_EQ(main.boxRadius, 3.0f);
    // A cargo pod 4 behind: c = 4, d = c + 3, the offset scaled by (c + d) / c.
    ASSERT_TRUE(DockInto(Cargo(), 0, -1, DockBack));
    EXPECT_NEAR(main.boxMin.z, std::min(min0.z, -11.0f), 1e-4f);
    EXPECT_NEAR(main.boxMax.z, max0.z, 1e-4f);
    EXPECT_NEAR(main.boxRadius, 7.0f, 1e-4f);
    const Vec3 centre = main.AssemblyCentre();
    EXPECT_NEAR(centre.z, main.position.z + (main.boxMin.z + main.boxMax.z) * 0.5f, 1e-3f);
    main.Reset();
    EXPECT_FLOAT_EQ(main.boxRadius, 3.0f);
    EXPECT_NEAR(main.boxMin.z, min0.z, 1e-6f);
}

TEST_F(MainPodTest, FreeSitesSweepFromTheLeftOverTheFront)
{
    ASSERT_TRUE(DockInto(Cargo(), 0, -1, DockBack));
    ASSERT_TRUE(DockInto(Cargo(), -1, -1, DockLeft));
    ASSERT_TRUE(DockInto(Cargo(), 1, -1, DockRight));
    // Keys atan2(0.15 (y + 0.75), 0.1 x) descend.
    float previous = 1e9f;
    for (int i = 0; i < main.dockSiteCount; i++) {
        int x, y;
        MainPod::SiteCell(main.dockSites[i], x, y);
        const float key = Atan2Fast(0.15f * (float(y) + 0.75f), 0.1f * float(x));
        EXPECT_LE(key, previous) << i;
        previous = key;
    }
    EXPECT_GT(main.dockSiteCount, 2);
}

struct MotionCase {
    const char *name;
    int fuelPods; // each 1.5 heavier
    bool assist, brake;
    Vec3 worldVelocity;
    float spinY;
};

TEST_F(MainPodTest, FlightAssistAndBrakeSlowTheCraftByTheirFormulas)
{
    const MotionCase cases[] = {
        { "drift, alone", 0, true, false, { 30, 0, 0 }, 2.0f },
        { "drift, heavier", 2, true, false, { 30, 0, 0 }, -1.0f },
        { "brake forward", 0, false, true, { 0, 0, 100 }, 0.5f },
        { "brake forward, heavier", 2, false, true, { 0, 0, 100 }, 0.0f },
    };
    const float dt = FrameTime = 0.02f;
    for (const MotionCase &c : cases) {
        SCOPED_TRACE(c.name);
        main.Reset();
        main.SetPlace(Quaternion::Identity, 1100.0f);
        main.RefreshTransform();
        if (c.fuelPods >= 1) {
            ASSERT_TRUE(DockInto(Make<FuelPod>(), 0, -1, DockBack));
        }
        if (c.fuelPods >= 2) {
            ASSERT_TRUE(DockInto(Make<FuelPod>(), 0, -2, DockBack));
        }
        const float m = main.Mass();
        main.flightAssist = c.assist;
        main.brake = c.brake;
        // World velocity = velocity x position, position (0, 1100, 0).
        main.velocity = { c.worldVelocity.z / 1100.0f, 0.0f, -c.worldVelocity.x / 1100.0f };
        main.spin = { 0, c.spinY, 0 };
        main.RefreshTransform();
        ASSERT_NEAR(main.worldVelocity.x, c.worldVelocity.x, 1e-3f);
        main.UpdateBody();
        if (c.assist) {
            const float s = c.worldVelocity.x;
            const float expected = s - s * 10.0f * std::sqrt(m / 10.0f) / 3.0f * dt / m;
            EXPECT_NEAR(main.worldVelocity.x, expected, 2e-3f);
            EXPECT_NEAR(main.spin.y, c.spinY * (1.0f - 3.3333333f * dt), 1e-4f);
        }
        if (c.brake) {
            EXPECT_NEAR(main.worldVelocity.z, c.worldVelocity.z * (1.0f - dt), 2e-3f);
            EXPECT_FLOAT_EQ(main.spin.y, c.spinY);
        }
        // Only the yaw remains.
        EXPECT_FLOAT_EQ(main.orientation.x, 0.0f);
        EXPECT_FLOAT_EQ(main.orientation.z, 0.0f);
    }

    // Braking long enough brings the craft to rest, keeping its spin.
    main.flightAssist = 0;
    main.brake = 1;
    main.spin = { 0, 0.25f, 0 };
    float last = main.speed;
    for (int i = 0; i < 1000 && main.speed > 0.0f; i++) {
        main.UpdateBody();
        EXPECT_LE(main.speed, last);
        last = main.speed;
    }
    EXPECT_EQ(main.speed, 0.0f);
    EXPECT_FLOAT_EQ(main.spin.y, 0.25f);
}

TEST_F(MainPodTest, ACraftTurnedOverIsSetUprightWithoutNaNs)
{
    // Half a turn about X leaves no yaw at all once tilt is removed.
    main.orientation = Quaternion { 0.0f, 1.0f, 0.0f, 0.0f };
    main.UpdateBody();
    EXPECT_FLOAT_EQ(main.orientation.w, 1.0f);
    EXPECT_FLOAT_EQ(main.orientation.y, 0.0f);
    // A tilted and yawed one keeps its yaw.
    Quaternion q;
    q.SetAxisAngle(0.5f, Vec3 { 1.0f, 1.0f, 0.0f }.Normalise());
    main.orientation = q;
    main.UpdateBody();
    EXPECT_FLOAT_EQ(main.orientation.x, 0.0f);
    EXPECT_NEAR(main.orientation.w * main.orientation.w + main.orientation.y * main.orientation.y,
        1.0f, 1e-5f);
    EXPECT_GT(main.orientation.y, 0.0f);
}

// A pod that will not leave its parent.
class StuckPod : public CargoPod {
public:
    void Undock(bool) override { }
};

TEST_F(MainPodTest, ResettingEndsEvenWhenAPodWillNotLeave)
{
    StuckPod *stuck = Make<StuckPod>();
    ASSERT_TRUE(DockInto(stuck, 0, -1, DockBack));
    ASSERT_TRUE(DockInto(Cargo(), 0, -2, DockBack));
    main.Reset();
    EXPECT_EQ(main.assemblyCount, 3); // still attached, and still counted
    EXPECT_EQ(main.Mass(), 12.0f);
    // Let it go by hand so nothing points at it afterwards.
    main.dockPoints[0].attached = nullptr;
    stuck->parent = nullptr;
    main.RecomputeStructure();
    EXPECT_EQ(main.assemblyCount, 1);
}

TEST_F(MainPodTest, DamageFollowsItsThresholdsAndCoolDowns)
{
    KillRecorder match;
    CurrentMatch = &match;
    Hitter rock(::CollisionType::Asteroid);
    FrameTime = 0.02f;
    auto wait = [&](float seconds) {
        for (float t = 0; t < seconds; t += FrameTime) {
            main.UpdateBody();
        }
    };

    // The first impact after a reset counts.
    main.OnImpact(&rock, main.position, Vec3::UnitY, 1000.0f);
    EXPECT_NEAR(main.health, 1.0f - 0.1875f, 1e-6f);
    main.Reset();
    main.OnImpact(&rock, main.position, Vec3::UnitY, 20.0f);
    EXPECT_FLOAT_EQ(main.health, 1.0f);
    main.OnImpact(&rock, main.position, Vec3::UnitY, 200.0f); // within the cool-down
    EXPECT_FLOAT_EQ(main.health, 1.0f);
    wait(0.11f);
    main.OnImpact(&rock, main.position, Vec3::UnitY, 200.0f);
    EXPECT_NEAR(main.health, 1.0f - 0.15f, 1e-6f);
    for (auto t :
        { ::CollisionType::SatelliteShot, ::CollisionType::Chunk, ::CollisionType::Bomblet }) {
        wait(0.11f);
        Hitter h(t);
        main.OnImpact(&h, main.position, Vec3::UnitY, 1000.0f);
        EXPECT_NEAR(main.health, 0.85f, 1e-6f);
    }

    main.Reset();
    Ray shot;
    main.OnShotHit(&shot, main.position, Vec3::UnitY, 0.667f);
    EXPECT_NEAR(main.health, 1.0f - 0.667f * 0.075f, 1e-6f);
    main.Reset();
    Blast blast;
    main.OnBlast(&blast, main.position, Vec3::UnitY, 500.0f);
    EXPECT_NEAR(main.health, 0.7f, 1e-6f);
    main.OnBlast(&blast, main.position, Vec3::UnitY, 500.0f);
    EXPECT_NEAR(main.health, 0.7f, 1e-6f);

    // Destroyed: every pod leaves, the torch stops and the match hears of it.
    ASSERT_TRUE(DockInto(Cargo(), 0, -1, DockBack));
    ASSERT_TRUE(DockInto(Cargo(), 0, -2, DockBack));
    Pod killer;
    rock.owner = &killer;
    main.fireFlag = 1;
    main.health = 0.1f;
    main.impactCooldown = 0.0f;
    main.OnImpact(&rock, main.position, Vec3::UnitY, 250.0f);
    EXPECT_EQ(main.health, 0.0f);
    EXPECT_EQ(main.assemblyCount, 1);
    EXPECT_EQ(main.fireFlag, 0);
    EXPECT_EQ(match.killedCraft, &main);
    EXPECT_EQ(match.killedBy, &killer);
    // Nothing more happens to a dead craft.
    main.OnShotHit(&shot, main.position, Vec3::UnitY, 10.0f);
    EXPECT_EQ(main.health, 0.0f);
}

TEST_F(MainPodTest, APrisonerAboardIsTheOnlyOne)
{
    Pod a, b;
    EXPECT_TRUE(main.AddPrisoner(&a));
    EXPECT_FALSE(main.AddPrisoner(&b));
    EXPECT_FALSE(main.AddPrisoner(nullptr));
    main.RemovePrisoner(&b);
    EXPECT_EQ(main.prisonerCount, 1);
    main.RemovePrisoner(&a);
    EXPECT_EQ(main.prisonerCount, 0);
    EXPECT_TRUE(main.AddPrisoner(&b));
    main.Reset();
    EXPECT_EQ(main.prisonerCount, 0);
}

TEST_F(MainPodTest, ExhaustJetsAndSmokeFollowThrustTurnAndDamage)
{
    ParticleEffect ion, jets, smoke;
    ASSERT_TRUE(ion.AllocInstances(8));
    ASSERT_TRUE(jets.AllocInstances(4));
    ASSERT_TRUE(smoke.AllocInstances(2));
    assets.effectComposites[EffectEngineIon] = &ion;
    assets.effectComposites[EffectEngineControl] = &jets;
    assets.effectComposites[EffectDamage] = &smoke;
    EnginePod *a = Make<EnginePod>();
    EnginePod *b = Make<EnginePod>();
    ASSERT_TRUE(DockInto(Cargo(), 0, -1, DockBack));
    ASSERT_TRUE(DockInto(Cargo(), -1, -1, DockLeft));
    ASSERT_TRUE(DockInto(Cargo(), 1, -1, DockRight));
    ASSERT_TRUE(DockInto(a, -1, -2, DockBack));
    ASSERT_TRUE(DockInto(b, 1, -2, DockBack));
    ASSERT_EQ(main.lists[MainPod::EngineList].count, 2);

    // One missing exhaust starts per frame, at its point.
    for (int frame = 1; frame <= 5; frame++) {
        main.UpdateExhaust(true, 0.0f, 1.0f);
        EXPECT_EQ(ion.ActiveCount(), std::min(frame, 4));
    }
    Vec3 at;
    main.worldMatrix.TransformPoint(main.exhaustPoints[0], at);
    EXPECT_NEAR(main.exhausts[0]->position.z, at.z, 1e-4f);
    // Each engine pod gets its share.
    EXPECT_FLOAT_EQ(a->exhaustLevel, 0.5f);
    EXPECT_FLOAT_EQ(b->exhaustLevel, 0.5f);
    EXPECT_EQ(jets.ActiveCount(), 0);

    main.UpdateExhaust(false, -1.0f, 0.0f);
    EXPECT_EQ(ion.ActiveCount(), 0);
    EXPECT_NE(main.controlJetLeft, nullptr);
    EXPECT_EQ(main.controlJetRight, nullptr);
    main.UpdateExhaust(false, 1.0f, 0.0f);
    EXPECT_EQ(main.controlJetLeft, nullptr);
    EXPECT_NE(main.controlJetRight, nullptr);
    EXPECT_EQ(jets.ActiveCount(), 1);

    // Smoke only while badly hurt and slow.
    EXPECT_EQ(smoke.ActiveCount(), 0);
    main.health = 0.3f;
    main.UpdateExhaust(false, 0.0f, 0.0f);
    EXPECT_EQ(smoke.ActiveCount(), 1);
    main.health = 0.6f;
    main.UpdateExhaust(false, 0.0f, 0.0f);
    EXPECT_EQ(smoke.ActiveCount(), 0);

    main.health = 0.3f;
    main.UpdateExhaust(true, 1.0f, 1.0f);
    main.ReleaseExhaust();
    EXPECT_EQ(ion.ActiveCount() + jets.ActiveCount() + smoke.ActiveCount(), 0);
    main.Reset();
    pods.clear();
    for (auto e : { EffectEngineIon, EffectEngineControl, EffectDamage }) {
        assets.effectComposites[e] = nullptr;
    }
}

TEST_F(MainPodTest, TheTorchCutsTheFirstBodyAlongItsBeamInTicks)
{
    FrameTime = 0.02f;
    physics.airDensity = 0.0f;
    physics.AddCollider(&main);
    CargoPod *near = TheWorldPool.AllocCargoPod();
    CargoPod *behind = TheWorldPool.AllocCargoPod();
    CargoPod *far = TheWorldPool.AllocCargoPod();
    ASSERT_TRUE(near && behind && far);
    // Straight ahead of the nose at 10 and 15 units, and one beyond the reach.
    Place(*near, 0, 10);
    Place(*behind, 0, 15);
    Place(*far, 25, 30);
    for (Pod *p : { static_cast<Pod *>(near), static_cast<Pod *>(behind) }) {
        p->spin = Vec3::Zero;
        physics.AddCollider(p);
    }
    far->spin = Vec3::Zero;
    physics.AddCollider(far);

    main.fireFlag = 1;
    const float tick = 0.667f * 0.1f;
    int hits = 0;
    for (int frame = 1; frame <= 15; frame++) {
        const float before = near->health;
        physics.Step();
        if (near->health < before) {
            hits++;
            // Frames 1, 8 and 15: the first fire, then every time more than
            // 0.1 s of firing has passed.
            EXPECT_TRUE(frame == 1 || frame == 8 || frame == 15) << frame;
            EXPECT_NEAR(before - near->health, tick, 1e-5f);
        }
    }
    EXPECT_EQ(hits, 3);
    EXPECT_FLOAT_EQ(behind->health, 1.0f);
    EXPECT_FLOAT_EQ(far->health, 1.0f);
    EXPECT_TRUE(main.torch->IsDrawing());
    EXPECT_FLOAT_EQ(main.health, 1.0f);

    // Stopped, it leaves the world and draws nothing.
    main.fireFlag = 0;
    physics.Step();
    EXPECT_FALSE(main.torch->IsDrawing());
    EXPECT_EQ(main.torch->World(), nullptr);
    physics.RemoveCollider(&main);
}

TEST_F(MainPodTest, TheTorchReachesItsLengthPlusBothRadii)
{
    // The beam starts 0.7 to the side; the target's sphere has radius 2 and
    // the probe radius 1, so the reach ahead is a little under 20 + 3.
    struct Case {
        const char *name;
        float ahead;
        bool hit;
    };
    const Case cases[] = {
        { "close", 3.0f, true },
        { "just within", 22.8f, true },
        { "just beyond", 23.1f, false },
    };
    FrameTime = 0.02f;
    physics.AddCollider(&main);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CargoPod *target = TheWorldPool.AllocCargoPod();
        ASSERT_NE(target, nullptr);
        Place(*target, 0, c.ahead);
        target->spin = Vec3::Zero;
        physics.AddCollider(target);
        main.torch->Reset();
        main.fireFlag = 1;
        physics.Step();
        EXPECT_EQ(target->health < 1.0f, c.hit);
        physics.RemoveCollider(target);
    }
    physics.RemoveCollider(&main);
}

TEST_F(MainPodTest, TheTorchBeamRunsTwentyUnitsAndCyclesItsFramesAtTwelvePerSecond)
{
    Torch &torch = *main.torch;
    torch.Reset();
    Matrix muzzle;
    muzzle.m[12] = 1;
    muzzle.m[13] = 2;
    muzzle.m[14] = 3;
    // A frame lasts 1/12 s rounded up to whole frames: every 84th at 1 ms.
    FrameTime = 0.001f;
    int changes = 0;
    int last = torch.FrameIndex();
    for (int f = 0; f < 8 * 84; f++) {
        torch.Fire(muzzle);
        if (torch.FrameIndex() != last) {
            changes++;
            last = torch.FrameIndex();
        }
    }
    EXPECT_EQ(changes, 8);
    EXPECT_EQ(torch.FrameIndex(), 0);
    EXPECT_NEAR(torch.BeamStart().x, 1.7f, 1e-6f);
    EXPECT_NEAR(torch.BeamEnd().z, 23.0f, 1e-5f);
    EXPECT_NEAR(torch.length, 20.0f, 1e-5f);
    // Drawing on the null display with no frames loaded does nothing harmful.
    main.DrawTorch();
    main.Render();
    torch.Stop();
    EXPECT_FALSE(torch.IsDrawing());
}

} // namespace
