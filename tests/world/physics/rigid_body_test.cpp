// Motion on the shell: integration, limits, forces at points, and bad numbers.
#include "display/mesh.h"
#include "tests/world/physics/test_objects.h"
#include "world/physics/rigid_body.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {
struct D3 {
    double x, y, z;
};
D3 ToD(const Vec3 &v)
{
    return { v.x, v.y, v.z };
}
double DotD(const D3 &a, const D3 &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
D3 CrossD(const D3 &a, const D3 &b)
{
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}
// The angle between two vectors, precise for small angles.
double AngleBetween(const Vec3 &a, const Vec3 &b)
{
    const D3 c = CrossD(ToD(a), ToD(b));
    return std::atan2(std::sqrt(DotD(c, c)), DotD(ToD(a), ToD(b)));
}
// p turned right-handedly by angle about the unit axis k (Rodrigues), in double.
D3 Turn(const D3 &p, const D3 &k, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const D3 kxp = CrossD(k, p);
    const double kp = DotD(k, p);
    return { p.x * c + kxp.x * s + k.x * kp * (1 - c), p.y * c + kxp.y * s + k.y * kp * (1 - c),
        p.z * c + kxp.z * s + k.z * kp * (1 - c) };
}
} // namespace

TEST(RigidBody, KeepsItsRadiusOver10000Steps)
{
    FixedFrame frame(1.0f / 60.0f);
    ShellBody body;
    body.PlaceAt({ 300.0f, 1000.0f, -300.0f });
    const float radius = body.radius;
    body.velocity = { 0.05f, -0.11f, 0.13f }; // under the speed limit at this radius
    body.spin = { 0.5f, 2.0f, -1.0f };
    float worst = 0.0f;
    for (int i = 0; i < 10000; ++i) {
        body.Update();
        worst = std::max(worst, std::fabs(body.position.Length() - radius));
        ASSERT_EQ(body.radius, radius);
    }
    // The place quaternion is renormalised every step, so the distance from the centre
    // stays within float rounding of the radius (1e-5 of it) however long the body moves.
    EXPECT_LT(worst, radius * 1e-5f);
    const Quaternion &q = body.place;
    EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1.0f, 1e-6f);
}

TEST(RigidBody, RotationVectorMovesAlongItsCircle)
{
    const struct {
        const char *name;
        Vec3 start;
        Vec3 velocity;
    } cases[] = {
        { "about z from the pole", { 0.0f, 1100.0f, 0.0f }, { 0.0f, 0.0f, 0.1f } },
        { "about x from the pole", { 0.0f, 1100.0f, 0.0f }, { -0.15f, 0.0f, 0.0f } },
        { "oblique great circle", { 400.0f, 900.0f, 300.0f }, { 0.09f, -0.04f, 0.0f } },
        // A rotation vector with a part along the radius turns the body on a small circle
        // about the same axis.
        { "small circle", { 0.0f, 1000.0f, 0.0f }, { 0.1f, 0.1f, 0.0f } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FixedFrame frame(1.0f / 50.0f);
        ShellBody body;
        body.PlaceAt(c.start);
        const Vec3 p0 = body.position;
        body.velocity = c.velocity;
        body.UpdateMatrix(body.matrix);
        // The world velocity is velocity x position: tangent to the circle, right-handed.
        const Vec3 expectedWorld = Cross(c.velocity, p0);
        EXPECT_NEAR(body.worldVelocity.x, expectedWorld.x, 1e-3f);
        EXPECT_NEAR(body.speed, expectedWorld.Length(), 1e-3f);

        const int steps = 500; // ten seconds
        for (int i = 0; i < steps; ++i) {
            body.Update();
        }
        const double w = c.velocity.Length();
        const D3 axis { c.velocity.x / w, c.velocity.y / w, c.velocity.z / w };
        const D3 expected = Turn(ToD(p0), axis, w * steps * (1.0 / 50.0));
        EXPECT_NEAR(body.position.x, expected.x, 0.05);
        EXPECT_NEAR(body.position.y, expected.y, 0.05);
        EXPECT_NEAR(body.position.z, expected.z, 0.05);
        // It never left the plane across the axis through its start.
        EXPECT_NEAR(DotD(ToD(body.position), axis), DotD(ToD(p0), axis), 0.05);
    }
}

TEST(RigidBody, FastBodyIsSlowedTo200ButMovesByTheUncappedMean)
{
    const float dt = 0.1f;
    FixedFrame frame(dt);
    ShellBody body;
    body.PlaceAt({ 0.0f, 1100.0f, 0.0f });
    body.velocity = { 0.1f, 0.0f, 0.0f }; // 110 units per second
    body.force = { 2.0f, 0.0f, 0.0f };    // +0.2 rad/s in this step: 330 units per second
    const Vec3 before = body.position;
    body.Update();
    // 200 units per second at radius 1100.
    EXPECT_NEAR(body.velocity.Length() * 1100.0f, 200.0f, 1e-3f);
    EXPECT_NEAR(body.speed, 200.0f, 1e-2f);
    // The step's turn is dt x (0.1 + 0.2 / 2) = 0.02 rad, not the capped 0.0145.
    EXPECT_NEAR(AngleBetween(before, body.position), 0.02, 1e-5);
    EXPECT_EQ(body.force, Vec3::Zero);
}

TEST(RigidBody, SpinIsCutTo4Pi)
{
    FixedFrame frame(0.1f);
    ShellBody body;
    body.torque = { 0.0f, 200.0f, 0.0f }; // +20 rad/s in one step
    body.Update();
    EXPECT_NEAR(body.spin.Length(), 12.566371f, 1e-5f);
    EXPECT_EQ(body.torque, Vec3::Zero);
    // The turn of that step used the uncapped mean: dt x 20 / 2 = 1 rad about +Y.
    EXPECT_NEAR(body.orientation.w, std::cos(0.5f), 1e-5f);
}

TEST(RigidBody, ForceAtTheCentreMovesWithoutTurning)
{
    FixedFrame frame(0.1f);
    ShellBody body;
    body.PlaceAt({ 0.0f, 1000.0f, 0.0f });
    // Closer than 0.001 to the centre counts as the centre.
    body.AddForceAt({ 0.0f, 0.0f, -5.0f }, body.position + Vec3 { 0.0f, 0.0005f, 0.0f });
    EXPECT_EQ(body.torque, Vec3::Zero);
    // c x F / r^2 = (0, 1000, 0) x (0, 0, -5) / 1e6.
    EXPECT_NEAR(body.force.x, -0.005f, 1e-9f);
    body.Update();
    EXPECT_EQ(body.spin, Vec3::Zero);
    EXPECT_EQ(body.orientation, Quaternion::Identity);
    // The body moves the way it was pushed.
    EXPECT_LT(body.worldVelocity.z, 0.0f);
    EXPECT_NEAR(body.worldVelocity.x, 0.0f, 1e-6f);
}

TEST(RigidBody, OffCentreForceTurnsInThePlaceFrame)
{
    FixedFrame frame(0.1f);
    // The same push seen from the body at two places, at the pole and a quarter turn about
    // X away (where the place frame's axes are world X, -Z and Y): in both, a push along
    // the body's own X axis at a point two units along its own Z axis.
    const struct {
        const char *name;
        Quaternion place;
        Vec3 offset; // from the centre to the point pushed
    } cases[] = {
        { "at the pole", Quaternion::Identity, { 0.0f, 0.0f, 2.0f } },
        { "quarter turn about x", Quaternion::FromAxisAngle(1.5707964f, Vec3::UnitX),
            { 0.0f, 2.0f, 0.0f } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ShellBody body;
        body.SetPlace(c.place, 1000.0f);
        body.UpdateMatrix(body.matrix);
        body.AddForceAt({ 3.0f, 0.0f, 0.0f }, body.position + c.offset);
        // d = -offset is across the force, so nothing goes to the motion; the turn
        // d x F / |d|^2 is (0, -1.5, 0) in the place frame in both cases.
        EXPECT_NEAR(body.force.Length(), 0.0f, 1e-9f);
        EXPECT_NEAR(body.torque.x, 0.0f, 1e-6f);
        EXPECT_NEAR(body.torque.y, -1.5f, 1e-6f);
        EXPECT_NEAR(body.torque.z, 0.0f, 1e-6f);
    }
}

TEST(RigidBody, DragSlowsABodyInAWorld)
{
    FixedFrame frame(0.1f);
    PhysicsWorld world;
    world.airDensity = 0.001f;
    ShellBody body;
    body.PlaceAt({ 0.0f, 1100.0f, 0.0f });
    body.drag = 100.0f;
    body.velocity = { 0.1f, 0.0f, 0.0f };
    // Out of a world there is no air.
    body.Update();
    EXPECT_EQ(body.velocity.x, 0.1f);
    world.AddCollider(&body);
    body.Update();
    // v -= dt x drag x density x v = 0.1 x 0.1 x 0.1.
    EXPECT_NEAR(body.velocity.x, 0.099f, 1e-7f);
}

TEST(RigidBody, ClearMotionKeepsSpinOnlyWhenAsked)
{
    for (const bool keepSpin : { false, true }) {
        SCOPED_TRACE(keepSpin);
        ShellBody body;
        body.velocity = { 1.0f, 0.0f, 0.0f };
        body.worldVelocity = { 2.0f, 0.0f, 0.0f };
        body.speed = 2.0f;
        body.force = { 3.0f, 0.0f, 0.0f };
        body.spin = { 0.0f, 4.0f, 0.0f };
        body.torque = { 0.0f, 5.0f, 0.0f };
        body.ClearMotion(keepSpin);
        EXPECT_EQ(body.velocity, Vec3::Zero);
        EXPECT_EQ(body.worldVelocity, Vec3::Zero);
        EXPECT_EQ(body.speed, 0.0f);
        EXPECT_EQ(body.force, Vec3::Zero);
        EXPECT_EQ(body.spin, (keepSpin ? Vec3 { 0.0f, 4.0f, 0.0f } : Vec3::Zero));
        EXPECT_EQ(body.torque, (keepSpin ? Vec3 { 0.0f, 5.0f, 0.0f } : Vec3::Zero));
    }
}

TEST(RigidBody, ModelGivesTheBoundingRadius)
{
    Mesh mesh;
    mesh.radius = 12.5f;
    ShellBody body;
    body.SetModel(&mesh, MeshBoundingRadius(mesh));
    EXPECT_EQ(body.model, &mesh);
    EXPECT_EQ(body.boundingRadius, 12.5f);
    body.SetModel(nullptr, 0.0f); // no model: the radius stays
    EXPECT_EQ(body.boundingRadius, 12.5f);
}

TEST(RigidBody, MotionThatIsNotFiniteStopsTheBodyInPlace)
{
    FixedFrame frame(0.1f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ShellBody body;
    body.PlaceAt({ 0.0f, 1100.0f, 0.0f });
    body.velocity = { 0.1f, 0.0f, 0.0f };
    const Quaternion place = body.place;
    testing::internal::CaptureStdout();
    body.force = { nan, 0.0f, 0.0f };
    body.Update();
    body.torque = { 0.0f, std::numeric_limits<float>::infinity(), 0.0f };
    body.Update();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(body.place, place);
    EXPECT_EQ(body.velocity, Vec3::Zero);
    EXPECT_EQ(body.force, Vec3::Zero);
    EXPECT_EQ(body.torque, Vec3::Zero);
    EXPECT_TRUE(std::isfinite(body.position.x));
    // Said once, not on every bad step.
    const std::string line = "RigidBody: motion not finite, body stopped in place\n";
    EXPECT_EQ(log, line);

    // A body at the planet's centre takes no force at all (it would divide by radius 0).
    ShellBody centre;
    centre.SetPlace(Quaternion::Identity, 0.0f);
    centre.UpdateMatrix(centre.matrix);
    centre.AddForceAt({ 1.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f });
    centre.AddForceAt({ 1.0f, 0.0f, 0.0f }, { 0.0f, 5.0f, 0.0f });
    EXPECT_EQ(centre.force, Vec3::Zero);
    EXPECT_EQ(centre.torque, Vec3::Zero);
}
