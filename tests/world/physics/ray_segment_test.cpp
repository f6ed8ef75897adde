// Probes: their segment and the frame-time replay.
#include "tests/world/physics/test_objects.h"
#include "world/physics/ray_segment.h"

#include <gtest/gtest.h>

// Checks a ray's default state, how Set turns two points into origin, direction and length, and
// that UpdateWithTime's step is in FrameTime only while the update runs.
TEST(RaySegment, Defaults)
{
    TestRay ray("r");
    EXPECT_EQ(ray.origin, Vec3::Zero);
    EXPECT_EQ(ray.direction, Vec3::UnitZ);
    EXPECT_EQ(ray.length, 10.0f);
    EXPECT_EQ(ray.World(), nullptr);
    const RaySegment &base = ray;
    EXPECT_EQ(base.HitStrength(), 1.0f);
    EXPECT_EQ(base.CollisionType(), CollisionType::None);
    EXPECT_EQ(base.Owner(), nullptr);
}

TEST(RaySegment, SetFromTwoPoints)
{
    TestRay ray("r");
    // The points differ by (0, 0, 4), so the length is 4 and the direction (0, 0, 4) / 4 = UnitZ.
    ray.Set({ 1.0f, 2.0f, 3.0f }, { 1.0f, 2.0f, 7.0f });
    EXPECT_EQ(ray.origin, (Vec3 { 1.0f, 2.0f, 3.0f }));
    EXPECT_EQ(ray.direction, Vec3::UnitZ);
    EXPECT_EQ(ray.length, 4.0f);

    // Coincident points: length 0 and the zero direction, never a division by zero.
    ray.Set({ 5.0f, 5.0f, 5.0f }, { 5.0f, 5.0f, 5.0f });
    EXPECT_EQ(ray.length, 0.0f);
    EXPECT_EQ(ray.direction, Vec3::Zero);
}

TEST(RaySegment, UpdateWithTimeSwapsTheFrameTimeForOneUpdate)
{
    FixedFrame frame(1.0f / 60.0f);
    TestRay ray("r");
    // Starts at 0 so the check for 0.25 fails if the hook never runs.
    float seen = 0.0f;
    ray.onUpdate = [&] { seen = FrameTime; };
    ray.UpdateWithTime(0.25f);
    EXPECT_EQ(seen, 0.25f);
    // The frame's own step must be back exactly, or later updates in the frame would use 0.25.
    EXPECT_EQ(FrameTime, 1.0f / 60.0f);
}
