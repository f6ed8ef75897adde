// The physics world: lists, grid, contacts between colliders, rays and growing spheres, the
// listener's order, robustness against callbacks that change the lists, and determinism.
#include "tests/world/physics/test_objects.h"
#include "world/physics/physics_world.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A point on the shell of radius r above (x, z), north or south.
Vec3 OnShell(float x, float z, float r = 1100.0f, bool south = false)
{
    const float y = std::sqrt(r * r - x * x - z * z);
    return { x, south ? -y : y, z };
}

// Gives a body the world velocity v (across its radius) by its rotation vector.
void SetWorldVelocity(ShellBody &body, const Vec3 &v)
{
    const Vec3 p = body.position;
    body.velocity = Cross(p, v) * (1.0f / Dot(p, p));
    body.UpdateMatrix(body.matrix);
}

void ExpectNear(const Vec3 &a, const Vec3 &b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class World : public testing::Test {
protected:
    FixedFrame frame { 1.0f / 60.0f };
    EventRecord record;
    PhysicsWorld world;
    RecordingListener listener { &record };

    void SetUp() override
    {
        SetGameGrid(world);
        world.airDensity = 0.001f;
        world.SetListener(&listener);
    }
    // The events of one step only.
    std::string StepEvents()
    {
        record.text.clear();
        world.Step();
        return record.text;
    }
};
} // namespace

// ---------------------------------------------------------------------------------------------
// Lists

TEST_F(World, AddAndRemoveCallAttachAndDetach)
{
    FixedCollider a("a", Vec3::Zero, &record);
    FixedCollider b("b", Vec3::Zero, &record);
    FixedCollider c("c", Vec3::Zero, &record);
    world.AddCollider(&a);
    world.AddCollider(&b);       // at the front
    world.AddCollider(&c, true); // at the end
    EXPECT_EQ(a.World(), &world);
    std::string order;
    world.BeginColliders();
    while (Collider *o = world.NextCollider()) {
        order += NameOf(o);
    }
    EXPECT_EQ(order, "bac");

    world.RemoveCollider(&a);
    EXPECT_EQ(a.World(), nullptr);
    world.RemoveCollider(&a); // not in the world: nothing, not even a detach
    EXPECT_EQ(record.text, "a:attach b:attach c:attach a:detach");

    // The tail is still right after removals: a new tail object goes after c.
    world.RemoveCollider(&c);
    world.AddCollider(&a, true);
    order.clear();
    world.BeginColliders();
    while (Collider *o = world.NextCollider()) {
        order += NameOf(o);
    }
    EXPECT_EQ(order, "ba");
}

TEST_F(World, AddingAnObjectAlreadyInAWorldIsRefused)
{
    FixedCollider a("a", Vec3::Zero, &record);
    TestRay ray("r", &record);
    TestSphere sphere("s", Vec3::Zero, &record);
    PhysicsWorld other;
    world.AddCollider(&a);
    world.AddRay(&ray);
    world.AddSphere(&sphere);
    testing::internal::CaptureStdout();
    world.AddCollider(&a, true);
    other.AddCollider(&a);
    world.AddRay(&ray);
    world.AddSphere(&sphere, true);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log,
        "PhysicsWorld: collider already in a world, not added again\n"
        "PhysicsWorld: collider already in a world, not added again\n"
        "PhysicsWorld: ray already in a world, not added again\n"
        "PhysicsWorld: sphere already in a world, not added again\n");
    EXPECT_EQ(record.text, "a:attach r:attach s:attach");
    EXPECT_EQ(a.World(), &world);
    // Each list still holds its object once, and a step ends.
    world.BeginColliders();
    EXPECT_EQ(world.NextCollider(), &a);
    EXPECT_EQ(world.NextCollider(), nullptr);
    world.Step();
    EXPECT_EQ(a.updates, 1);
    EXPECT_EQ(ray.updates, 1);
}

TEST_F(World, CursorMovesOnWhenItsObjectLeaves)
{
    FixedCollider a("a", Vec3::Zero), b("b", Vec3::Zero), c("c", Vec3::Zero);
    world.AddCollider(&a, true);
    world.AddCollider(&b, true);
    world.AddCollider(&c, true);
    world.BeginColliders();
    EXPECT_EQ(world.NextCollider(), &a);
    world.RemoveCollider(&b); // the cursor's object
    EXPECT_EQ(world.NextCollider(), &c);
    EXPECT_EQ(world.NextCollider(), nullptr);

    TestRay r1("r1"), r2("r2");
    world.AddRay(&r1, true);
    world.AddRay(&r2, true);
    world.BeginRays();
    EXPECT_EQ(world.NextRay(), &r1);
    EXPECT_EQ(world.NextRay(), &r2);
    EXPECT_EQ(world.NextRay(), nullptr);

    TestSphere s1("s1", Vec3::Zero);
    world.AddSphere(&s1);
    world.BeginSpheres();
    EXPECT_EQ(world.NextSphere(), &s1);
    EXPECT_EQ(world.NextSphere(), nullptr);
}

TEST(PhysicsWorld, DestructionFreesObjectsWithoutDetaching)
{
    EventRecord record;
    FixedCollider a("a", Vec3::Zero, &record);
    TestRay ray("r", &record);
    TestSphere sphere("s", Vec3::Zero, &record);
    auto world = std::make_unique<PhysicsWorld>();
    EXPECT_EQ(ThePhysicsWorld, world.get());
    EXPECT_EQ(world->gravity, -9.81f);
    EXPECT_EQ(world->airDensity, 1.293f);
    EXPECT_EQ(world->waterDensity, 999.97f);
    world->AddCollider(&a);
    world->AddRay(&ray);
    world->AddSphere(&sphere);
    world.reset();
    EXPECT_EQ(ThePhysicsWorld, nullptr);
    EXPECT_EQ(a.World(), nullptr);
    EXPECT_EQ(ray.World(), nullptr);
    EXPECT_EQ(sphere.World(), nullptr);
    EXPECT_EQ(record.text, "a:attach r:attach s:attach");
}

TEST_F(World, DensitiesReset)
{
    world.gravity = 0.0f;
    world.waterDensity = 1.0f;
    world.ResetGravity();
    world.ResetAirDensity();
    world.ResetWaterDensity();
    EXPECT_EQ(world.gravity, -9.81f);
    EXPECT_EQ(world.airDensity, 1.293f);
    EXPECT_EQ(world.waterDensity, 999.97f);
}

// ---------------------------------------------------------------------------------------------
// Grid

TEST_F(World, GameGridCellsTruncateTowardZero)
{
    EXPECT_EQ(world.CellsX(), 30);
    EXPECT_EQ(world.CellsZ(), 30);
    const struct {
        const char *name;
        float x, z;
        bool exists;
        int cx, cz;
    } cases[] = {
        { "origin corner", -1110.0f, -1110.0f, true, 0, 0 },
        // Half a unit below the origin truncates to cell 0, not -1.
        { "half below the origin", -1110.5f, -1110.0f, true, 0, 0 },
        { "just inside the low edge", -1184.9f, -1184.9f, true, 0, 0 },
        { "low edge", -1185.0f, 0.0f, false, 0, 0 },
        { "low edge on z", 0.0f, -1185.0f, false, 0, 0 },
        { "just inside the high edge", 1139.9f, 1139.9f, true, 29, 29 },
        { "high edge", 1140.0f, 0.0f, false, 0, 0 },
        { "centre", 0.0f, 0.0f, true, 14, 14 },
        { "cell boundary", 15.0f, 15.0f, true, 15, 15 },
        { "far away", 1e30f, 0.0f, false, 0, 0 },
        { "not a number", kNaN, 0.0f, false, 0, 0 },
        { "infinite", 0.0f, -std::numeric_limits<float>::infinity(), false, 0, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int x = -7;
        int z = -7;
        ASSERT_EQ(world.CellOf({ c.x, 500.0f, c.z }, x, z), c.exists);
        if (c.exists) {
            EXPECT_EQ(x, c.cx);
            EXPECT_EQ(z, c.cz);
        }
    }
}

TEST(PhysicsWorld, BadGridsAreRefusedAndTheOldOneStays)
{
    PhysicsWorld world;
    int x;
    int z;
    // No grid yet: no cells at all, not even for points near the origin.
    EXPECT_EQ(world.CellsX(), 0);
    EXPECT_FALSE(world.CellOf({ -0.5f, 0.0f, -0.5f }, x, z));
    SetGameGrid(world);
    const struct {
        const char *name;
        Vec3 size;
        float cell;
    } cases[] = {
        { "cell size 0", { 2220.0f, 0.0f, 2220.0f }, 0.0f },
        { "negative cell size", { 2220.0f, 0.0f, 2220.0f }, -75.0f },
        { "cell size not a number", { 2220.0f, 0.0f, 2220.0f }, kNaN },
        { "negative size", { -2220.0f, 0.0f, 2220.0f }, 75.0f },
        { "infinite size", { std::numeric_limits<float>::infinity(), 0.0f, 1.0f }, 75.0f },
        { "too many cells", { 1e6f, 0.0f, 1e6f }, 1.0f },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        world.SetGrid({ 0.0f, 0.0f, 0.0f }, c.size, c.cell);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("refused"), std::string::npos);
        EXPECT_EQ(world.CellsX(), 30);
        EXPECT_EQ(world.CellSize(), 75.0f);
    }
}

TEST_F(World, CollidersOutsideTheGridAreUpdatedButNeverCollide)
{
    // Touching spheres, one just outside the low edge and one just inside cell 0.
    FixedCollider outside("out", { -1186.0f, 0.0f, 0.0f }, &record);
    FixedCollider inside("in", { -1180.0f, 0.0f, 0.0f }, &record);
    world.AddCollider(&outside);
    world.AddCollider(&inside);
    EXPECT_EQ(StepEvents(), "");
    EXPECT_EQ(outside.updates, 1);
    // Moved inside, the same pair touches.
    outside.MoveTo({ -1184.0f, 0.0f, 0.0f });
    EXPECT_EQ(StepEvents(), "L:contact(out,in) out:impact(in) in:impact(out)");
}

TEST_F(World, ColliderWithANonFiniteCentreIsLeftOutAndLoggedOnce)
{
    FixedCollider bad("bad", { kNaN, 0.0f, 0.0f }, &record);
    FixedCollider near("near", Vec3::Zero, &record);
    TestRay ray("ray", &record);
    ray.Set({ -50.0f, 0.0f, 0.0f }, { 50.0f, 0.0f, 0.0f });
    world.AddCollider(&bad);
    world.AddCollider(&near);
    world.AddRay(&ray);
    testing::internal::CaptureStdout();
    world.Step();
    world.Step();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log,
        "PhysicsWorld: collider with a centre that is not finite left out of the "
        "grid\n");
    EXPECT_EQ(bad.updates, 2);
    // The ray still hits the good collider; the bad one takes part in nothing.
    EXPECT_EQ(bad.lastImpact.magnitude, 0.0f);
    EXPECT_NE(record.text.find("near:shot(ray)"), std::string::npos);
    EXPECT_EQ(record.text.find("bad:"), record.text.find("bad:attach"));
}

// ---------------------------------------------------------------------------------------------
// Contacts between colliders

TEST_F(World, ContactIsReportedOnceWithPointNormalAndMagnitude)
{
    // A (mass 1, moving +x at 3) in cell 14 meets B (mass 3, at rest) in cell 15.
    FixedCollider a("A", { 10.5f, 0.0f, 0.0f }, &record);
    FixedCollider b("B", { 19.5f, 0.0f, 0.0f }, &record);
    a.velocity = { 3.0f, 0.0f, 0.0f };
    b.mass = 3.0f;
    world.AddCollider(&a);
    world.AddCollider(&b);
    EXPECT_EQ(StepEvents(), "L:contact(A,B) A:impact(B) B:impact(A)");

    // Equal sphere radii: the point halfway between the centres.
    ExpectNear(listener.last.point, { 15.0f, 0.0f, 0.0f }, 1e-5f);
    // Each side's normal points away from the other body.
    EXPECT_EQ(a.lastImpact.normal, (Vec3 { -1.0f, 0.0f, 0.0f }));
    EXPECT_EQ(b.lastImpact.normal, (Vec3 { 1.0f, 0.0f, 0.0f }));
    // Common velocity (3 x 1 + 0) / 4 = 0.75; k = 0.95 x 0.95 x 60 = 54.15. A is pushed
    // back by 1 x k x (0.75 - 3), B forward by 3 x k x 0.75: both 121.8375; the magnitude
    // is the impulse 121.8375 / 60.
    EXPECT_NEAR(a.pushed.x, -121.8375f, 1e-3f);
    EXPECT_NEAR(b.pushed.x, 121.8375f, 1e-3f);
    EXPECT_NEAR(listener.last.magnitude, 2.0306f, 1e-4f);
    EXPECT_EQ(a.lastImpact.magnitude, listener.last.magnitude);
    EXPECT_EQ(b.lastImpact.magnitude, listener.last.magnitude);
    EXPECT_EQ(a.lastImpact.point, listener.last.point);
}

TEST_F(World, HeadOnBodiesLoseTheSquareOfTheRestitution)
{
    ShellBody a("A", &record);
    ShellBody b("B", &record);
    a.PlaceAt(OnShell(10.5f, 0.0f));
    b.PlaceAt(OnShell(19.5f, 0.0f));
    ExpectNear(a.position, OnShell(10.5f, 0.0f), 1e-2f);
    SetWorldVelocity(a, { 10.0f, 0.0f, 0.0f });
    SetWorldVelocity(b, { -10.0f, 0.0f, 0.0f });
    world.AddCollider(&a);
    world.AddCollider(&b);
    EXPECT_EQ(StepEvents(), "L:contact(A,B) A:impact(B) B:impact(A)");
    // The contact's change of velocity shows after the next integration: each body keeps
    // 1 - 0.9025 of its speed toward the other.
    a.Update();
    b.Update();
    EXPECT_NEAR(a.worldVelocity.x, 0.975f, 0.01f);
    EXPECT_NEAR(b.worldVelocity.x, -0.975f, 0.01f);
}

TEST_F(World, OverlappingBodiesMovingApartMakeNoCalls)
{
    FixedCollider a("A", { 10.5f, 0.0f, 0.0f }, &record);
    FixedCollider b("B", { 19.5f, 0.0f, 0.0f }, &record);
    a.velocity = { -1.0f, 0.0f, 0.0f };
    b.velocity = { 1.0f, 0.0f, 0.0f };
    world.AddCollider(&a);
    world.AddCollider(&b);
    EXPECT_EQ(StepEvents(), "");
    EXPECT_EQ(a.pushed, Vec3::Zero);
}

TEST_F(World, PairsAreFoundInTheSameAndEveryNeighbouringCell)
{
    // Cell boundaries lie at -1110 + 75 k; 15 is one of them on both axes.
    const struct {
        const char *name;
        Vec3 first, second;
        float radius;
        const char *events;
    } cases[] = {
        { "same cell", { 0, 0, 0 }, { 4, 0, 4 }, 5, "L:contact(2,1) 2:impact(1) 1:impact(2)" },
        { "right", { 14, 0, 0 }, { 16, 0, 0 }, 5, "L:contact(1,2) 1:impact(2) 2:impact(1)" },
        { "lower", { 0, 0, 14 }, { 0, 0, 16 }, 5, "L:contact(1,2) 1:impact(2) 2:impact(1)" },
        { "lower right diagonal", { 14, 0, 14 }, { 16, 0, 16 }, 5,
            "L:contact(1,2) 1:impact(2) 2:impact(1)" },
        { "lower left diagonal", { 16, 0, 14 }, { 14, 0, 16 }, 5,
            "L:contact(1,2) 1:impact(2) 2:impact(1)" },
        // North and south of the equator share cells but not space.
        { "other hemisphere", OnShell(0, 0), OnShell(0, 0, 1100, true), 5, "" },
        // Touching spheres two cells apart are beyond the search: the grid assumes bodies
        // smaller than a cell.
        { "two cells apart", { 14, 0, 0 }, { 100, 0, 0 }, 50, "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FixedCollider first("1", c.first, &record, c.radius);
        FixedCollider second("2", c.second, &record, c.radius);
        world.AddCollider(&first, true);
        world.AddCollider(&second, true);
        EXPECT_EQ(StepEvents(), c.events);
        world.RemoveCollider(&first);
        world.RemoveCollider(&second);
    }
}

TEST_F(World, ColliderThatLeavesOnItsFirstImpactIsNotTestedFurther)
{
    for (const bool disable : { false, true }) {
        SCOPED_TRACE(disable ? "disabled" : "removed");
        // A in cell (14, 14) touches B in the cell to its right and C in the cell below.
        FixedCollider a("A", { 10.0f, 0.0f, 10.0f }, &record);
        FixedCollider b("B", { 18.0f, 0.0f, 10.0f }, &record);
        FixedCollider c("C", { 10.0f, 0.0f, 18.0f }, &record);
        a.hooks.onImpact = [&](Collider *) {
            if (disable) {
                a.disabled = 1;
            } else {
                world.RemoveCollider(&a);
            }
        };
        world.AddCollider(&a);
        world.AddCollider(&b);
        world.AddCollider(&c);
        EXPECT_EQ(StepEvents(),
            disable ? "L:contact(A,B) A:impact(B) B:impact(A)"
                    : "L:contact(A,B) A:impact(B) A:detach B:impact(A)");
    }
}

TEST_F(World, EitherSideCanRefuseTheContact)
{
    for (const int refuser : { 1, 2 }) {
        SCOPED_TRACE(refuser);
        FixedCollider a("A", { 10.5f, 0.0f, 0.0f }, &record);
        FixedCollider b("B", { 19.5f, 0.0f, 0.0f }, &record);
        (refuser == 1 ? a : b).hooks.canCollide = [](Collider *) { return false; };
        world.AddCollider(&a);
        world.AddCollider(&b);
        EXPECT_EQ(StepEvents(), "");
    }
}

// Every true contact among binned bodies is found, once, and nothing else is: the grid's
// answer equals an all-pairs search, over bodies smaller than half a cell spread over both
// hemispheres and crowded around cell corners.
TEST_F(World, GridFindsExactlyTheContactsOfAnAllPairsSearch)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<std::unique_ptr<FixedCollider>> bodies;
    auto add = [&](const Vec3 &p, float radius) {
        bodies.push_back(
            std::make_unique<FixedCollider>(std::to_string(bodies.size()), p, nullptr, radius));
        world.AddCollider(bodies.back().get(), true);
    };
    for (int i = 0; i < 150; ++i) {
        // Anywhere on the shell, including beyond the grid's high edge.
        Vec3 d { unit(random), unit(random), unit(random) };
        d.Normalise();
        add(d * 1100.0f, 5.0f + 25.0f * std::fabs(unit(random)));
    }
    const Vec3 corners[] = { { 15, 0, 15 }, { -435, 0, 615 }, { 1065, 0, -60 } };
    for (const Vec3 &corner : corners) {
        for (int i = 0; i < 50; ++i) {
            const float x = corner.x + 60.0f * unit(random);
            const float z = corner.z + 60.0f * unit(random);
            add(OnShell(x, z, 1100.0f, i % 3 == 0), 5.0f + 25.0f * std::fabs(unit(random)));
        }
    }

    world.Step();
    std::set<std::pair<std::string, std::string>> found;
    for (size_t start = 0; start < record.text.size();) {
        size_t end = record.text.find(' ', start);
        if (end == std::string::npos) {
            end = record.text.size();
        }
        const std::string event = record.text.substr(start, end - start);
        const size_t comma = event.find(',');
        std::string first = event.substr(10, comma - 10);
        std::string second = event.substr(comma + 1, event.size() - comma - 2);
        if (first > second) {
            std::swap(first, second);
        }
        EXPECT_TRUE(found.insert({ first, second }).second) << "twice: " << event;
        start = end + 1;
    }

    std::set<std::pair<std::string, std::string>> expected;
    int x;
    int z;
    for (size_t i = 0; i < bodies.size(); ++i) {
        for (size_t j = i + 1; j < bodies.size(); ++j) {
            Vec3 ci;
            Vec3 cj;
            bodies[i]->matrix.GetTranslation(ci);
            bodies[j]->matrix.GetTranslation(cj);
            if (world.CellOf(ci, x, z) && world.CellOf(cj, x, z)
                && world.PairContact(*bodies[i], *bodies[j])) {
                std::string first = bodies[i]->name;
                std::string second = bodies[j]->name;
                if (first > second) {
                    std::swap(first, second);
                }
                expected.insert({ first, second });
            }
        }
    }
    EXPECT_GT(expected.size(), 50u); // the crowds make plenty
    EXPECT_EQ(found, expected);
}

// ---------------------------------------------------------------------------------------------
// Rays

TEST_F(World, RayHitsOnlyTheNearerOfTwoColliders)
{
    FixedCollider near("near", { 0.0f, 0.0f, 0.0f }, &record);
    FixedCollider far("far", { 20.0f, 0.0f, 0.0f }, &record);
    TestRay ray("ray", &record);
    ray.Set({ -30.0f, 0.0f, 0.0f }, { 40.0f, 0.0f, 0.0f });
    // Listed far first, so the nearer one is found second and must still win.
    world.AddCollider(&near);
    world.AddCollider(&far);
    world.AddRay(&ray);
    EXPECT_EQ(StepEvents(), "L:rayhit(near,ray) near:shot(ray) ray:hit(near)");
    // The entry point on the near sphere's surface; the normal is the ray's direction and
    // the magnitude its strength.
    ExpectNear(ray.lastHit.point, { -5.0f, 0.0f, 0.0f }, 1e-4f);
    EXPECT_EQ(ray.lastHit.normal, Vec3::UnitX);
    EXPECT_EQ(ray.lastHit.magnitude, 1.0f);
    EXPECT_EQ(near.lastImpact.point, ray.lastHit.point);
    EXPECT_EQ(listener.last.point, ray.lastHit.point);
}

TEST_F(World, RaysHitWhatTheyShouldAcrossTheGrid)
{
    const struct {
        const char *name;
        Vec3 collider;
        Vec3 from, to;
        float rayRadius;
        bool hit;
    } cases[] = {
        { "straight through", { 0, 0, 0 }, { -20, 0, 0 }, { 20, 0, 0 }, 0, true },
        { "behind the origin", { 0, 0, 0 }, { 20, 0, 0 }, { 40, 0, 0 }, 0, false },
        { "short of it", { 0, 0, 0 }, { -40, 0, 0 }, { -6, 0, 0 }, 0, false },
        { "beside it", { 0, 0, 0 }, { -20, 6, 0 }, { 20, 6, 0 }, 0, false },
        { "beside it, swept wide", { 0, 0, 0 }, { -20, 6, 0 }, { 20, 6, 0 }, 2, true },
        // The collider lies in the cell next to the one holding the ray's midpoint.
        { "next cell", { 16, 0, 10 }, { -10, 0, 10 }, { 20, 0, 10 }, 0, true },
        // 400 long: the window reaches 1 + trunc(400 / 150) = 3 cells from the midpoint.
        { "long ray, far cell", { 95, 0, 10 }, { -300, 0, 10 }, { 100, 0, 10 }, 0, true },
        // The collider's centre is outside the grid: it is never binned.
        { "collider beyond the low edge", { -1190, 0, 0 }, { -1250, 0, 0 }, { -1150, 0, 0 }, 0,
            false },
        // The ray's midpoint is beyond the edge, but its window still reaches cell 0.
        { "ray from outside into cell 0", { -1180, 0, 0 }, { -1300, 0, 0 }, { -1170, 0, 0 }, 0,
            true },
        { "high edge on x", { 1139, 0, 1139 }, { 1100, 0, 1139 }, { 1200, 0, 1139 }, 0, true },
        { "high edge on z", { 0, 0, 1139 }, { 0, 0, 1300 }, { 0, 0, 1100 }, 0, true },
        { "low edge on z", { 0, 0, -1184 }, { 0, 0, -1300 }, { 0, 0, -1170 }, 0, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FixedCollider target("target", c.collider, &record);
        // A second collider nowhere near the ray: never hit.
        FixedCollider bystander("bystander", { c.collider.x, 0.0f, c.collider.z + 40.0f }, &record);
        TestRay ray("ray", &record);
        ray.Set(c.from, c.to);
        ray.radius = c.rayRadius;
        world.AddCollider(&target);
        world.AddCollider(&bystander);
        world.AddRay(&ray);
        EXPECT_EQ(
            StepEvents(), c.hit ? "L:rayhit(target,ray) target:shot(ray) ray:hit(target)" : "");
        world.RemoveRay(&ray);
        world.RemoveCollider(&target);
        world.RemoveCollider(&bystander);
    }
}

TEST_F(World, RayThatIsRefusedDisabledOrGoneHitsNothing)
{
    FixedCollider target("target", Vec3::Zero, &record);
    world.AddCollider(&target);
    const struct {
        const char *name;
        std::function<void(TestRay &)> setUp;
    } cases[] = {
        { "refused by the ray", [](TestRay &r) { r.canHit = [](Collider *) { return false; }; } },
        { "disabled", [](TestRay &r) { r.disabled = 1; } },
        { "left in its update", [&](TestRay &r) { r.onUpdate = [&] { world.RemoveRay(&r); }; } },
        { "disabled collider", [&](TestRay &) { target.disabled = 1; } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestRay ray("ray");
        ray.Set({ -20.0f, 0.0f, 0.0f }, { 20.0f, 0.0f, 0.0f });
        c.setUp(ray);
        world.AddRay(&ray);
        EXPECT_EQ(StepEvents(), "");
        EXPECT_EQ(ray.updates, 1);
        world.RemoveRay(&ray);
        target.disabled = 0;
    }
}

TEST_F(World, RayThatIsNotFiniteIsLeftOutAndLoggedOnce)
{
    FixedCollider target("target", Vec3::Zero, &record);
    world.AddCollider(&target);
    TestRay ray("ray", &record);
    ray.Set({ -20.0f, 0.0f, 0.0f }, { 20.0f, 0.0f, 0.0f });
    ray.length = std::numeric_limits<float>::infinity();
    world.AddRay(&ray);
    testing::internal::CaptureStdout();
    EXPECT_EQ(StepEvents(), "");
    ray.origin.x = kNaN;
    EXPECT_EQ(StepEvents(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "PhysicsWorld: ray that is not finite left out of the tests\n");
}

// ---------------------------------------------------------------------------------------------
// Growing spheres

TEST_F(World, SphereBlastsCollidersWithinReach)
{
    TestSphere sphere("S", Vec3::Zero, &record);
    sphere.radius = 25.0f;
    sphere.growthRate = 60.0f; // one unit this step: radius 26, strength 10000 / 26
    FixedCollider inReach("in", { 30.0f, 0.0f, 0.0f }, &record);
    FixedCollider beyond("out", { 0.0f, 0.0f, 32.0f }, &record);
    world.AddCollider(&inReach);
    world.AddCollider(&beyond);
    world.AddSphere(&sphere);
    EXPECT_EQ(StepEvents(), "L:insphere(in,S) in:blast(S) S:hit(in)");
    // The normal points away from the blast; the point is the facing surface of the set
    // sphere; the collider is pushed by normal x strength.
    const float strength = 10000.0f / 26.0f;
    EXPECT_EQ(inReach.lastImpact.normal, Vec3::UnitX);
    ExpectNear(inReach.lastImpact.point, { 25.0f, 0.0f, 0.0f }, 1e-5f);
    EXPECT_FLOAT_EQ(inReach.lastImpact.magnitude, strength);
    EXPECT_FLOAT_EQ(listener.last.magnitude, strength);
    EXPECT_FLOAT_EQ(inReach.pushed.x, strength);
    // Every step it grows it hits again.
    EXPECT_EQ(StepEvents(), "L:insphere(in,S) in:blast(S) S:hit(in)");
}

TEST_F(World, SpherePastItsLargestRadiusHitsNothing)
{
    TestSphere sphere("S", Vec3::Zero, &record);
    sphere.radius = 99.5f; // grows past 100 in this step
    FixedCollider target("target", { 30.0f, 0.0f, 0.0f }, &record);
    TestRay ray("ray", &record);
    ray.Set({ -20.0f, 0.0f, 0.0f }, { 20.0f, 0.0f, 0.0f });
    ray.canHit = [](Collider *) { return false; };
    world.AddCollider(&target);
    world.AddRay(&ray);
    world.AddSphere(&sphere);
    EXPECT_EQ(StepEvents(), "S:detach");
}

TEST_F(World, SphereReachesAcrossTheGridEdge)
{
    // The blast's centre is beyond the low edge; its window still covers cell 0.
    TestSphere sphere("S", { -1250.0f, 0.0f, 0.0f }, &record);
    sphere.radius = 80.0f;
    sphere.growthRate = 0.0f;
    FixedCollider edge("edge", { -1180.0f, 0.0f, 0.0f }, &record);
    world.AddCollider(&edge);
    world.AddSphere(&sphere);
    EXPECT_EQ(StepEvents(), "L:insphere(edge,S) edge:blast(S) S:hit(edge)");
    // A bomb of radius 400 reaches a collider six cells away.
    sphere.centre = { 0.0f, 0.0f, 0.0f };
    sphere.radius = 400.0f;
    sphere.maxRadius = 500.0f;
    edge.MoveTo({ 0.0f, 0.0f, 398.0f });
    EXPECT_EQ(StepEvents(), "L:insphere(edge,S) edge:blast(S) S:hit(edge)");
}

TEST_F(World, SphereHitsRaysIncludingOnesStartingInside)
{
    TestSphere sphere("S", Vec3::Zero, &record);
    sphere.radius = 10.0f;
    sphere.growthRate = 0.0f;
    TestRay through("through", &record);
    through.Set({ -30.0f, 0.0f, 0.0f }, { -5.0f, 0.0f, 0.0f });
    TestRay inside("inside", &record);
    inside.Set({ 0.0f, 2.0f, 0.0f }, { 0.0f, 30.0f, 0.0f });
    TestRay wide("wide", &record);
    wide.Set({ -30.0f, 11.0f, 0.0f }, { 30.0f, 11.0f, 0.0f });
    world.AddRay(&wide);
    world.AddRay(&inside);
    world.AddRay(&through);
    world.AddSphere(&sphere);
    EXPECT_EQ(StepEvents(),
        "L:rayinsphere(through,S) through:insphere(S) S:hitray(through) "
        "L:rayinsphere(inside,S) inside:insphere(S) S:hitray(inside)");
    // Entry on the surface facing the ray, normal outward.
    ExpectNear(through.lastHit.point, { -10.0f, 0.0f, 0.0f }, 1e-4f);
    ExpectNear(through.lastHit.normal, { -1.0f, 0.0f, 0.0f }, 1e-6f);
    // A ray that starts inside is hit behind its origin, on the far side of the sphere.
    ExpectNear(inside.lastHit.point, { 0.0f, -10.0f, 0.0f }, 1e-3f);
    EXPECT_FLOAT_EQ(inside.lastHit.magnitude, sphere.strength);
}

TEST_F(World, SphereThatLeavesOnItsFirstHitEndsItsScan)
{
    TestSphere sphere("S", Vec3::Zero, &record);
    sphere.radius = 20.0f;
    sphere.growthRate = 0.0f;
    sphere.onHitCollider = [&](Collider *) { world.RemoveSphere(&sphere); };
    FixedCollider a("a", { 10.0f, 0.0f, 0.0f }, &record);
    FixedCollider b("b", { -10.0f, 0.0f, 0.0f }, &record);
    TestRay ray("ray", &record);
    ray.Set({ -30.0f, 0.0f, 5.0f }, { 30.0f, 0.0f, 5.0f });
    ray.canHit = [](Collider *) { return false; };
    world.AddCollider(&a);
    world.AddCollider(&b);
    world.AddRay(&ray);
    world.AddSphere(&sphere);
    const std::string events = StepEvents();
    // One collider (whichever its chain holds first), then nothing: no second collider and
    // no ray.
    EXPECT_TRUE(events == "L:insphere(a,S) a:blast(S) S:hit(a) S:detach"
        || events == "L:insphere(b,S) b:blast(S) S:hit(b) S:detach")
        << events;
}

// ---------------------------------------------------------------------------------------------
// Callbacks that change the lists

TEST_F(World, UpdateThatRemovesOrReAddsOthersNeitherEndsThePassNorRepeatsIt)
{
    FixedCollider a("a", Vec3::Zero), b("b", Vec3::Zero), c("c", Vec3::Zero), d("d", Vec3::Zero);
    for (FixedCollider *o : { &a, &b, &c, &d }) {
        world.AddCollider(o, true);
    }
    // a takes out its successor b and puts it back at the front; c moves itself to the end.
    a.hooks.onUpdate = [&] {
        world.RemoveCollider(&b);
        world.AddCollider(&b);
    };
    c.hooks.onUpdate = [&] {
        world.RemoveCollider(&c);
        world.AddCollider(&c, true);
    };
    world.Step();
    EXPECT_EQ(a.updates, 1);
    EXPECT_EQ(b.updates, 0); // it came back ahead of the pass
    EXPECT_EQ(c.updates, 1); // not again at the end
    EXPECT_EQ(d.updates, 1);
    world.Step();
    EXPECT_EQ(b.updates, 1);
    EXPECT_EQ(c.updates, 2);
}

TEST_F(World, UpdateThatDestroysItsSuccessorIsSafe)
{
    auto a = std::make_unique<FixedCollider>("a", Vec3::Zero);
    auto b = std::make_unique<FixedCollider>("b", Vec3::Zero);
    FixedCollider c("c", Vec3::Zero);
    world.AddCollider(a.get(), true);
    world.AddCollider(b.get(), true);
    world.AddCollider(&c, true);
    a->hooks.onUpdate = [&] { b.reset(); };
    world.Step();
    EXPECT_EQ(c.updates, 1);
}

TEST_F(World, ContactCallbackThatRemovesTheNextColliderDoesNotEndThePass)
{
    // One cell chained P, Q, R (all touching); S in the cell to the right touches R only.
    FixedCollider p("P", { 0.0f, 0.0f, 0.0f }, &record);
    FixedCollider q("Q", { 4.0f, 0.0f, 0.0f }, &record);
    FixedCollider r("R", { 8.0f, 0.0f, 0.0f }, &record);
    FixedCollider s("S", { 16.0f, 0.0f, 0.0f }, &record);
    // Binning pushes each collider on the front of its chain: list R, Q, P chains P, Q, R.
    world.AddCollider(&s, true);
    world.AddCollider(&r, true);
    world.AddCollider(&q, true);
    world.AddCollider(&p, true);
    struct RemovingListener : RecordingListener {
        using RecordingListener::RecordingListener;
        PhysicsWorld *world = nullptr;
        Collider *victim = nullptr;
        void OnContact(Collider *c, Collider *other, const Vec3 &point, float m) override
        {
            RecordingListener::OnContact(c, other, point, m);
            if (victim) {
                world->RemoveCollider(victim);
                victim = nullptr;
            }
        }
    } removing(&record);
    removing.world = &world;
    removing.victim = &q;
    world.SetListener(&removing);
    // Q leaves inside the first contact but still hears its own impact; the pass goes on
    // to P with R and to R with S.
    EXPECT_EQ(StepEvents(),
        "L:contact(P,Q) Q:detach P:impact(Q) Q:impact(P) "
        "L:contact(P,R) P:impact(R) R:impact(P) "
        "L:contact(R,S) R:impact(S) S:impact(R)");
}

TEST_F(World, ContactCallbackThatDestroysABystanderIsSafe)
{
    FixedCollider p("P", { 0.0f, 0.0f, 0.0f }, &record);
    FixedCollider q("Q", { 4.0f, 0.0f, 0.0f }, &record);
    auto r = std::make_unique<FixedCollider>("R", Vec3 { 8.0f, 0.0f, 0.0f }, &record);
    world.AddCollider(r.get(), true);
    world.AddCollider(&q, true);
    world.AddCollider(&p, true);
    p.hooks.onImpact = [&](Collider *) { r.reset(); };
    // R is gone before Q hears of the contact (a destroyed object's own detach no longer
    // runs), and P never meets it.
    EXPECT_EQ(StepEvents(), "L:contact(P,Q) P:impact(Q) Q:impact(P)");
}

TEST_F(World, RayCallbackThatRemovesTheNextRayDoesNotEndThePass)
{
    FixedCollider target("target", Vec3::Zero, &record);
    world.AddCollider(&target);
    TestRay r1("r1", &record), r2("r2", &record), r3("r3", &record);
    for (TestRay *r : { &r1, &r2, &r3 }) {
        r->Set({ -20.0f, 0.0f, 0.0f }, { 20.0f, 0.0f, 0.0f });
        world.AddRay(r, true);
    }
    r1.onHitCollider = [&](Collider *) { world.RemoveRay(&r2); };
    EXPECT_EQ(StepEvents(),
        "L:rayhit(target,r1) target:shot(r1) r1:hit(target) r2:detach "
        "L:rayhit(target,r3) target:shot(r3) r3:hit(target)");
    EXPECT_EQ(r2.updates, 0);
}

TEST_F(World, SphereCallbackThatRemovesTheNextRayDoesNotEndItsRayLoop)
{
    TestSphere sphere("S", Vec3::Zero, &record);
    sphere.radius = 10.0f;
    sphere.growthRate = 0.0f;
    TestRay r1("r1", &record), r2("r2", &record), r3("r3", &record);
    for (TestRay *r : { &r1, &r2, &r3 }) {
        r->Set({ -20.0f, 0.0f, 0.0f }, { 20.0f, 0.0f, 0.0f });
        world.AddRay(r, true);
    }
    world.AddSphere(&sphere);
    sphere.onHitRay = [&](RaySegment *ray) {
        if (ray == &r1) {
            world.RemoveRay(&r2);
        }
    };
    EXPECT_EQ(StepEvents(),
        "L:rayinsphere(r1,S) r1:insphere(S) S:hitray(r1) r2:detach "
        "L:rayinsphere(r3,S) r3:insphere(S) S:hitray(r3)");
}

TEST_F(World, StepInsideAStepIsRefused)
{
    FixedCollider a("a", Vec3::Zero);
    a.hooks.onUpdate = [&] { world.Step(); };
    world.AddCollider(&a);
    testing::internal::CaptureStdout();
    world.Step();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PhysicsWorld: step inside a step refused\n");
    EXPECT_EQ(a.updates, 1);
}

// ---------------------------------------------------------------------------------------------
// Determinism

namespace {
// A small match: crowds of bodies crossing cell edges on the shell, a probe and a blast.
struct Scene {
    EventRecord record;
    PhysicsWorld world;
    RecordingListener listener { &record };
    std::vector<std::unique_ptr<ShellBody>> bodies;
    TestRay ray { "ray", &record };
    TestSphere blast { "blast", OnShell(20.0f, 20.0f), &record };

    explicit Scene(bool reverseAllocation)
    {
        SetGameGrid(world);
        world.airDensity = 0.001f;
        world.SetListener(&listener);
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        const int count = 120;
        bodies.resize(count);
        for (int k = 0; k < count; ++k) {
            // Allocated in either order, so that the bodies' addresses differ between the
            // two scenes while their list order is the same.
            const int i = reverseAllocation ? count - 1 - k : k;
            bodies[static_cast<size_t>(i)]
                = std::make_unique<ShellBody>(std::to_string(i), &record, 4.0f);
        }
        for (auto &body : bodies) {
            body->PlaceAt(OnShell(15.0f + 80.0f * unit(random), 15.0f + 80.0f * unit(random)));
            SetWorldVelocity(*body, { 30.0f * unit(random), 0.0f, 30.0f * unit(random) });
            body->spin = { unit(random), 3.0f * unit(random), unit(random) };
            body->drag = 100.0f;
            world.AddCollider(body.get(), true);
        }
        ray.Set(OnShell(-100.0f, 15.0f), OnShell(100.0f, 15.0f));
        world.AddRay(&ray);
        blast.Configure(20.0f, 60.0f, 5000.0f);
        world.AddSphere(&blast);
    }
};
} // namespace

TEST(PhysicsWorld, SameStartAndFrameTimesGiveBitIdenticalStates)
{
    FixedFrame frame;
    auto first = std::make_unique<Scene>(false);
    auto second = std::make_unique<Scene>(true);
    for (int step = 0; step < 1000; ++step) {
        // Uneven frame times, the same sequence for both.
        FrameTime = 1.0f / 60.0f + 0.004f * static_cast<float>((step * 7) % 5);
        FrameRate = 1.0f / FrameTime;
        if (step == 300) {
            // The blast starts again, and hits the crowd a second time.
            first->blast.radius = 0.0f;
            second->blast.radius = 0.0f;
            first->world.AddSphere(&first->blast);
            second->world.AddSphere(&second->blast);
        }
        first->world.Step();
        second->world.Step();
    }
    ASSERT_EQ(first->bodies.size(), second->bodies.size());
    int moved = 0;
    for (size_t i = 0; i < first->bodies.size(); ++i) {
        const ShellBody &a = *first->bodies[i];
        const ShellBody &b = *second->bodies[i];
        EXPECT_EQ(std::memcmp(&a.place, &b.place, sizeof a.place), 0) << i;
        EXPECT_EQ(std::memcmp(&a.orientation, &b.orientation, sizeof a.orientation), 0) << i;
        EXPECT_EQ(std::memcmp(&a.velocity, &b.velocity, sizeof a.velocity), 0) << i;
        EXPECT_EQ(std::memcmp(&a.spin, &b.spin, sizeof a.spin), 0) << i;
        EXPECT_EQ(std::memcmp(a.matrix.m, b.matrix.m, sizeof a.matrix.m), 0) << i;
        moved += a.position.Distance(OnShell(15.0f, 15.0f)) > 120.0f ? 1 : 0;
    }
    // The run was not idle: contacts, shots and blasts all happened, in the same order.
    EXPECT_NE(first->record.text.find("L:contact"), std::string::npos);
    EXPECT_NE(first->record.text.find("L:rayhit"), std::string::npos);
    EXPECT_NE(first->record.text.find("L:insphere"), std::string::npos);
    EXPECT_GT(moved, 0);
    EXPECT_TRUE(first->record.text == second->record.text);
}
