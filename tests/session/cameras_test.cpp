// The match's cameras under a fixed step: the smoothing factor, the chase
// camera's two lags, its radius limits and look-back, the orbit camera's yaw
// and pitch limits, and where the finale camera starts its glide.
#include "session/cameras.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr float Pi = 3.14159265f;
constexpr float Step = 0.02f;

// A flight camera as the match sets it up, behind a target at the top of the
// flying shell that heads along +Z.
ChaseCamera Flight()
{
    ChaseCamera c;
    c.height = 25.0f;
    c.distance = 43.30127f;
    c.lookHeight = 2.0f;
    c.distanceLag = 0.15f;
    c.swingLag = 0.3f;
    c.minRadius = 1090.0f;
    c.position = { 0.0f, 1125.0f, -43.30127f };
    return c;
}

const Vec3 Target { 0.0f, 1100.0f, 0.0f };

void Run(ChaseCamera &c, float seconds, const Vec3 &target = Target)
{
    for (int i = 0; i < int(std::lround(seconds / Step)); i++) {
        c.Update(target, Step, Vec3::UnitZ, Vec3::UnitY);
    }
}

struct CameraCase {
    const char *name;
    std::function<float()> measure;
    float expected;
    float tolerance;
};

const CameraCase Cases[] = {
    { "LagOfAThousandthJumps", [] { return SmoothingFactor(Step, 0.001f); }, 1.0f, 0.0f },
    { "LagOfZeroJumps", [] { return SmoothingFactor(Step, 0.0f); }, 1.0f, 0.0f },
    { "SwingLagStep", [] { return SmoothingFactor(Step, 0.3f); }, 1.0f - std::exp(-Step / 0.3f),
        1e-6f },
    // One swing lag after End is pressed the spin has come 1 - 1/e of the way
    // round to face the craft.
    { "SpinAfterOneSwingLag",
        [] {
            ChaseCamera c = Flight();
            c.spinTarget = -Pi;
            Run(c, 0.3f);
            return c.spin;
        },
        -Pi *(1.0f - std::exp(-1.0f)), 0.01f },
    { "SpinFacesTheCraftAfterTwoSeconds",
        [] {
            ChaseCamera c = Flight();
            c.spinTarget = -Pi;
            Run(c, 2.0f);
            return c.position.z;
        },
        43.30127f, 0.5f },
    { "ReleasedSpinSwingsBehind",
        [] {
            ChaseCamera c = Flight();
            c.spinTarget = -Pi;
            Run(c, 2.0f);
            c.spinTarget = 0.0f;
            Run(c, 3.0f);
            return c.position.z;
        },
        -43.30127f, 0.5f },
    // The distance stage holds the range across the up axis while the swing
    // stage still moves the bearing.
    { "RangeHeldAcrossUp",
        [] {
            ChaseCamera c = Flight();
            c.position = { 0.0f, 1125.0f, -200.0f };
            Run(c, 1.0f);
            return std::hypot(c.position.x, c.position.z);
        },
        43.30127f, 0.1f },
    { "HeightAboveTheTarget",
        [] {
            ChaseCamera c = Flight();
            Run(c, 1.0f);
            return c.position.y - Target.y;
        },
        25.0f, 0.01f },
    // A goal below the minimum radius: the camera stays at 1090.
    { "HeldAtTheMinimumRadius",
        [] {
            ChaseCamera c = Flight();
            c.height = -200.0f;
            Run(c, 3.0f);
            return c.position.Length();
        },
        1090.0f, 0.01f },
    { "HeldAtTheMaximumRadius",
        [] {
            ChaseCamera c = Flight();
            c.maxRadius = 1110.0f;
            Run(c, 3.0f);
            return c.position.Length();
        },
        1110.0f, 0.01f },
    // The view puts the look point straight ahead on +Z.
    { "ViewLooksAtTheLookPoint",
        [] {
            ChaseCamera c = Flight();
            Run(c, 1.0f);
            Vec3 look;
            c.view.TransformPoint(Target + Vec3 { 0.0f, 2.0f, 0.0f }, look);
            return std::fabs(look.x) + std::fabs(look.y);
        },
        0.0f, 1e-3f },
    { "YawBelowZeroWraps",
        [] {
            OrbitCamera o;
            o.SetYaw(-0.5f);
            return o.yaw;
        },
        5.7831855f, 1e-5f },
    { "YawAboveTwoPiWraps",
        [] {
            OrbitCamera o;
            o.SetYaw(7.0f);
            return o.yaw;
        },
        0.7168145f, 1e-5f },
    { "InfiniteYawKeepsTheOld",
        [] {
            OrbitCamera o;
            o.SetYaw(1.0f);
            o.SetYaw(INFINITY);
            return o.yaw;
        },
        1.0f, 0.0f },
    { "NegativeDistanceIsZero",
        [] {
            OrbitCamera o;
            o.SetDistance(-5.0f);
            return o.distance;
        },
        0.0f, 0.0f },
    // Holding Up at distance 1500 turns the pitch at 0.3 rad/s until it stops
    // short of the pole.
    { "PitchRateWhileHeld",
        [] {
            OrbitCamera o;
            o.SetDistance(1500.0f);
            for (int i = 0; i < 50; i++) {
                o.SetPitch(o.pitch + o.distance * Step * 0.0002f);
            }
            return o.pitch;
        },
        -1.5707964f + 0.3f, 1e-4f },
    { "PitchStopsShortOfThePole",
        [] {
            OrbitCamera o;
            o.SetDistance(1500.0f);
            for (int i = 0; i < 1000; i++) {
                o.SetPitch(o.pitch + o.distance * Step * 0.0002f);
                o.Update(Vec3::Zero);
            }
            return o.pitch;
        },
        -0.01f, 0.0f },
    { "PitchFloor",
        [] {
            OrbitCamera o;
            o.SetPitch(-4.0f);
            return o.pitch;
        },
        -3.1315928f, 0.0f },
    { "OrbitAtItsDistance",
        [] {
            OrbitCamera o;
            o.SetDistance(1500.0f);
            o.SetPitch(-1.0f);
            o.SetYaw(2.0f);
            o.Update(Vec3::Zero);
            return o.position.Length();
        },
        1500.0f, 0.05f },
    // The finale camera 3000 units away starts 1000 from the finale at radius
    // 1130 and looks at the finale; 500 away it starts where it is and looks
    // at the player's craft first.
    { "FarFinaleStartRadius",
        [] {
            GameCamera g;
            g.SetTarget(
                { 0.0f, 1100.0f, -3000.0f }, { 0.0f, 1100.0f, -2900.0f }, { 0.0f, 1100.0f, 0.0f });
            return g.eyeStart.Length();
        },
        1130.0f, 0.01f },
    { "FarFinaleLooksAtTheFinale",
        [] {
            GameCamera g;
            const Vec3 finale { 0.0f, 1100.0f, 0.0f };
            g.SetTarget({ 0.0f, 1100.0f, -3000.0f }, { 0.0f, 1100.0f, -2900.0f }, finale);
            return g.lookStart.Distance(finale);
        },
        0.0f, 0.0f },
    { "NearFinaleStartsAtTheCamera",
        [] {
            GameCamera g;
            const Vec3 eye { 0.0f, 1100.0f, -500.0f };
            g.SetTarget(eye, { 0.0f, 1100.0f, -450.0f }, { 0.0f, 1100.0f, 0.0f });
            return g.eyeStart.Distance(eye) + g.lookStart.Distance({ 0.0f, 1100.0f, -450.0f });
        },
        0.0f, 0.0f },
    { "FinaleGoalRadius",
        [] {
            GameCamera g;
            g.SetTarget({ 0.0f, 1100.0f, -3000.0f }, {}, { 0.0f, 1100.0f, 0.0f });
            for (int i = 0; i < 100; i++) {
                g.Update(Step);
            }
            return g.eyeGoal.Length();
        },
        1160.0f, 0.05f },
};

class CameraTable : public ::testing::TestWithParam<CameraCase> { };

TEST_P(CameraTable, UnderAFixedStep)
{
    const CameraCase &c = GetParam();
    EXPECT_NEAR(c.measure(), c.expected, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Cameras, CameraTable, ::testing::ValuesIn(Cases),
    [](const ::testing::TestParamInfo<CameraCase> &info) { return info.param.name; });

// The start-up parameters: launch and down cameras from the chase globals.
TEST(Cameras, StartUpParameters)
{
    TheCameras.Init();
    EXPECT_NEAR(TheCameras.launch.height, 25.0f, 1e-4f);
    EXPECT_NEAR(TheCameras.launch.distance, 43.30127f, 1e-4f);
    EXPECT_NEAR(TheCameras.down.height, 37.5f, 1e-4f);
    EXPECT_NEAR(TheCameras.down.distance, 51.961525f, 1e-4f);
    EXPECT_EQ(TheCameras.flight.swingLag, 0.3f);
    EXPECT_EQ(TheCameras.flight.distanceLag, 0.15f);
    for (const ChaseCamera *c : { &TheCameras.launch, &TheCameras.flight, &TheCameras.down }) {
        EXPECT_EQ(c->minRadius, 1090.0f);
        EXPECT_EQ(c->lookHeight, 2.0f);
    }
    EXPECT_EQ(TheCameras.orbit.distance, 1500.0f);
}

} // namespace
