// Expanding spheres: growth, strength, and leaving the world past their largest size.
#include "tests/world/physics/test_objects.h"
#include "world/physics/growing_sphere.h"

#include <gtest/gtest.h>

TEST(GrowingSphere, StrengthFallsWithRadiusBeyondOne)
{
    const struct {
        const char *name;
        float radiusAfter; // growth 50 per second over the frame time
        float strength;
    } cases[] = {
        // Up to radius 1 the full base strength.
        { "radius 0.5", 0.5f, 10000.0f },
        { "radius 1", 1.0f, 10000.0f },
        // 10000 / 50.
        { "radius 50", 50.0f, 200.0f },
        { "radius 100", 100.0f, 100.0f },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FixedFrame frame(c.radiusAfter / 50.0f);
        TestSphere s("s", Vec3::Zero);
        s.Update();
        EXPECT_FLOAT_EQ(s.radius, c.radiusAfter);
        EXPECT_FLOAT_EQ(s.strength, c.strength);
    }
}

TEST(GrowingSphere, LeavesItsWorldPastItsLargestRadius)
{
    FixedFrame frame(0.5f);
    EventRecord record;
    PhysicsWorld world;
    TestSphere s("s", Vec3::Zero, &record);
    s.Configure(100.0f, 120.0f, 500.0f);
    EXPECT_EQ(s.baseStrength, 500.0f);
    EXPECT_EQ(s.strength, 500.0f);
    world.AddSphere(&s);
    s.Update(); // 50
    s.Update(); // 100
    EXPECT_EQ(s.World(), &world);
    EXPECT_FLOAT_EQ(s.strength, 5.0f);
    s.Update(); // 150 > 120
    EXPECT_EQ(s.World(), nullptr);
    EXPECT_EQ(record.text, "s:attach s:detach");
    // Out of a world it still grows but has nothing to leave.
    s.Update();
    EXPECT_EQ(s.radius, 200.0f);
}
