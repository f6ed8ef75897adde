// Collision shapes from a radius or a box.
#include "world/physics/sphere_set.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {
std::vector<float> Xs(const SphereSet &s)
{
    std::vector<float> xs;
    for (int i = 0; i < s.count; ++i) {
        xs.push_back(s.Centres()[i].x);
    }
    return xs;
}
} // namespace

struct GridCase {
    const char *name;
    Vec3 min, max;
    float radius;
    int count;
    std::vector<float> xs; // centre x of every sphere, row by row
    float z0;              // z of the first row
};

class MakeGridCases : public testing::TestWithParam<GridCase> { };

TEST_P(MakeGridCases, Spheres)
{
    const GridCase &c = GetParam();
    SphereSet s;
    s.FromBox(c.min, c.max, true);
    EXPECT_EQ(s.count, c.count);
    EXPECT_FLOAT_EQ(s.sphereRadius, c.radius);
    EXPECT_FLOAT_EQ(s.radiusSquared, c.radius * c.radius);
    EXPECT_EQ(Xs(s), c.xs);
    ASSERT_GT(s.count, 0);
    EXPECT_FLOAT_EQ(s.Centres()[0].z, c.z0);
    for (int i = 0; i < s.count; ++i) {
        // On the plane y = 0 whatever the box's centre height.
        EXPECT_EQ(s.Centres()[i].y, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(SphereSet, MakeGridCases,
    testing::Values(
        // Median extent 2: radius 1; trunc((10 + 0.5) / 1) - 1 = 9 along x, 1 along z,
        // odd, so centred on the box: x - 4 ... x + 4.
        GridCase { "long_box", { -5.0f, 1.0f, -1.0f }, { 5.0f, 3.0f, 1.0f }, 1.0f, 9,
            { -4, -3, -2, -1, 0, 1, 2, 3, 4 }, 0.0f },
        // The same box moved to x = 100: the row follows the box centre.
        GridCase { "moved_box", { 95.0f, 0.0f, -1.0f }, { 105.0f, 2.0f, 1.0f }, 1.0f, 9,
            { 96, 97, 98, 99, 100, 101, 102, 103, 104 }, 0.0f },
        // 5 x 2 x 2: trunc(5.5) - 1 = 4 spheres, even, so shifted by half a radius:
        // (j - 2) + 0.5 for j = 0...3.
        GridCase { "even_count", { -2.5f, 0.0f, -1.0f }, { 2.5f, 2.0f, 1.0f }, 1.0f, 4,
            { -1.5f, -0.5f, 0.5f, 1.5f }, 0.0f },
        // A cube is one sphere of half its side.
        GridCase { "cube", { -3.0f, -3.0f, -3.0f }, { 3.0f, 3.0f, 3.0f }, 3.0f, 1, { 0.0f }, 0.0f },
        // 4 x 2 x 6 (median 4, radius 2): 1 along x; along z trunc(7 / 2) - 1 = 2, even,
        // so two rows at z = (i - 1) x 2 + 1 = -1 and +1.
        GridCase {
            "rows_over_z", { -2.0f, 0.0f, -3.0f }, { 2.0f, 2.0f, 3.0f }, 2.0f, 2, { 0, 0 }, -1.0f },
        // A point: one sphere of radius 0, and no division.
        GridCase { "point", { 1.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 1.0f }, 0.0f, 1, { 1.0f }, 1.0f }),
    [](const testing::TestParamInfo<GridCase> &info) { return std::string(info.param.name); });

TEST(SphereSet, BoxesTooThinForAGridGetOneEnclosingSphere)
{
    const struct {
        const char *name;
        Vec3 min, max;
    } cases[] = {
        // Median extent 0 with a longer x: the grid would divide by zero.
        { "line along x", { -5.0f, 0.0f, 0.0f }, { 5.0f, 0.0f, 0.0f } },
        { "line along z", { 0.0f, 0.0f, -5.0f }, { 0.0f, 0.0f, 5.0f } },
        // Radius 0.0005 over 1000 units: two million spheres, more than a count holds.
        { "thin rod", { -500.0f, 0.0f, 0.0f }, { 500.0f, 0.001f, 0.001f } },
        { "huge and thin", { -1e18f, 0.0f, 0.0f }, { 1e18f, 1e-30f, 1e-30f } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SphereSet s;
        testing::internal::CaptureStdout();
        s.FromBox(c.min, c.max, true);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("enclosing"), std::string::npos);
        SphereSet enclosing;
        enclosing.MakeEnclosing(c.min, c.max);
        ASSERT_EQ(s.count, 1);
        EXPECT_EQ(s.sphereRadius, enclosing.sphereRadius);
        EXPECT_EQ(s.Centres()[0], enclosing.Centres()[0]);
    }
}

TEST(SphereSet, BoxesWithoutGeometryGetNoSpheres)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char *name;
        Vec3 min, max;
    } cases[] = {
        // The bounds a group without triangles keeps.
        { "inverted", { 1e6f, 1e6f, 1e6f }, { -1e6f, -1e6f, -1e6f } },
        { "not a number", { nan, 0.0f, 0.0f }, { 1.0f, 1.0f, 1.0f } },
        { "infinite", { 0.0f, 0.0f, 0.0f }, { std::numeric_limits<float>::infinity(), 1, 1 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SphereSet s;
        s.MakeSingle(4.0f);
        testing::internal::CaptureStdout();
        s.FromBox(c.min, c.max, true);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("no spheres"), std::string::npos);
        EXPECT_EQ(s.count, 0);
        EXPECT_EQ(s.Centres(), nullptr);
        EXPECT_EQ(s.sphereRadius, 0.0f);
    }
}

TEST(SphereSet, EnclosingAndSingle)
{
    SphereSet s;
    s.FromBox({ 0.0f, 2.0f, 4.0f }, { 2.0f, 4.0f, 6.0f }, false);
    ASSERT_EQ(s.count, 1);
    // All three coordinates of the box centre; radius half the diagonal sqrt(12) / 2.
    EXPECT_EQ(s.Centres()[0], (Vec3 { 1.0f, 3.0f, 5.0f }));
    EXPECT_FLOAT_EQ(s.sphereRadius, std::sqrt(12.0f) / 2.0f);
    EXPECT_FLOAT_EQ(s.radiusSquared, 3.0f);
    EXPECT_EQ(s.restitution, 0.95f);

    s.MakeSingle(2.0f);
    ASSERT_EQ(s.count, 1);
    EXPECT_EQ(s.Centres()[0], Vec3::Zero);
    EXPECT_EQ(s.radiusSquared, 4.0f);
}

TEST(SphereSet, ContactPointUsesTheNearestCentreFirstOfEquals)
{
    SphereSet s;
    s.FromBox({ -5.0f, 0.0f, -1.0f }, { 5.0f, 2.0f, 1.0f }, true); // centres x = -4 ... 4
    Vec3 out;
    // Nearest to x = 2.2 is the centre at 2; minus radius 1 times the direction.
    s.ContactPoint({ 2.2f, 0.0f, 3.0f }, { 0.0f, 0.0f, -1.0f }, out);
    EXPECT_EQ(out, (Vec3 { 2.0f, 0.0f, 1.0f }));
    // Halfway between 2 and 3: the first of the two (x = 2) wins.
    s.ContactPoint({ 2.5f, 0.0f, 0.0f }, { 1.0f, 0.0f, 0.0f }, out);
    EXPECT_EQ(out, (Vec3 { 1.0f, 0.0f, 0.0f }));

    SphereSet empty;
    empty.ContactPoint({ 1.0f, 2.0f, 3.0f }, { 1.0f, 0.0f, 0.0f }, out);
    EXPECT_EQ(out, (Vec3 { 1.0f, 2.0f, 3.0f }));
}
