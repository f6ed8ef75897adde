// Placement by orientation and position, and on the shell by place and radius.
#include "world/physics/transform.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {
Vec3 Translation(const Matrix &m)
{
    Vec3 t;
    m.GetTranslation(t);
    return t;
}

void ExpectNear(const Vec3 &a, const Vec3 &b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
} // namespace

TEST(Transform, OrientationWithWExactlyOneIsNoRotation)
{
    Transform t;
    t.position = { 1.0f, 2.0f, 3.0f };
    // x, y and z are not zero, but w is exactly 1: the matrix keeps the identity axes.
    t.SetOrientation({ 1.0f, 0.3f, 0.2f, 0.1f });
    Matrix m;
    t.UpdateMatrix(m);
    Matrix expected;
    expected.FromTranslation({ 1.0f, 2.0f, 3.0f });
    EXPECT_EQ(m, expected);

    // A real turn of 90 degrees about Y moves the X axis row but keeps the translation.
    t.SetOrientation(Quaternion::FromAxisAngle(1.5707964f, Vec3::UnitY));
    t.UpdateMatrix(m);
    ExpectNear(Translation(m), { 1.0f, 2.0f, 3.0f }, 0.0f);
    EXPECT_GT(std::fabs(m.m[2]), 0.99f);
}

TEST(GlobeTransform, PlaceCarriesTheYAxisOutToTheRadius)
{
    GlobeTransform g;
    // Identity place: straight up the Y axis.
    g.SetPlace(Quaternion::Identity, 1100.0f);
    ExpectNear(g.position, { 0.0f, 1100.0f, 0.0f }, 0.0f);

    // Any other place: +Y as a row vector times the place's matrix is the matrix's row 1.
    const Quaternion q = Quaternion::FromAxisAngle(0.7f, Vec3 { 0.0f, 0.6f, 0.8f });
    g.SetPlace(q, 1000.0f);
    Matrix m;
    m.FromQuaternion(q);
    ExpectNear(g.position, Vec3 { m.m[4], m.m[5], m.m[6] } * 1000.0f, 1e-3f);
    EXPECT_NEAR(g.position.Length(), 1000.0f, 1e-3f);

    // The matrix: the place's rows, translated to the position, identity orientation.
    g.UpdateMatrix(m);
    ExpectNear(Translation(m), g.position, 1e-3f);

    g.SetRadius(500.0f);
    EXPECT_NEAR(g.position.Length(), 500.0f, 1e-3f);
    EXPECT_EQ(g.radius, 500.0f);
}

TEST(GlobeTransform, RefusesPlacesThatAreNotFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    GlobeTransform g;
    g.SetPlace(Quaternion::Identity, 1100.0f);
    const struct {
        const char *name;
        Quaternion place;
        float radius;
    } cases[] = {
        { "NaN in the quaternion", { nan, 0.0f, 0.0f, 0.0f }, 1100.0f },
        { "infinite quaternion", { 1.0f, inf, 0.0f, 0.0f }, 1100.0f },
        { "NaN radius", Quaternion::Identity, nan },
        { "infinite radius", Quaternion::Identity, -inf },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        g.SetPlace(c.place, c.radius);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("refused"), std::string::npos);
        // Nothing changed.
        EXPECT_EQ(g.place, Quaternion::Identity);
        EXPECT_EQ(g.radius, 1100.0f);
        EXPECT_EQ(g.position, (Vec3 { 0.0f, 1100.0f, 0.0f }));
    }
    testing::internal::CaptureStdout();
    g.SetRadius(nan);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("refused"), std::string::npos);
    EXPECT_EQ(g.radius, 1100.0f);
}
