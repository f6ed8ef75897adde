// Countdown, BlinkTimer and RateIntegrator.
#include "core/app.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

// Steps three time-driven helpers with hand-picked intervals and checks the state they end in.
// Outside the clamping cases, a test sets up a limit, periods or a rate, calls Advance with
// seconds and reads the public fields. Steps such as 0.5 and 1.0 are exact in binary, so their
// results are compared with plain equality.
TEST(Countdown, RunsUntilItsLimit)
{
    Countdown c;
    c.limit = 1.0f;
    c.Advance(5.0f);
    EXPECT_EQ(c.elapsed, 0.0f); // not started
    c.Restart();
    c.Advance(0.5f);
    EXPECT_TRUE(c.active);
    c.Advance(0.5f);
    EXPECT_FALSE(c.active);
    EXPECT_EQ(c.elapsed, 1.0f);
}

TEST(BlinkTimer, PeriodsAreClamped)
{
    BlinkTimer b;
    // NaN fails every ordered comparison, so the clamp has to be written in a way that sends it to
    // 0.001 and does not let it through.
    const struct {
        float given, kept;
    } cases[] = { { 2e6f, 1e6f }, { 0.0f, 0.001f }, { -1.0f, 0.001f },
        { std::numeric_limits<float>::quiet_NaN(), 0.001f }, { 0.25f, 0.25f } };
    for (const auto &c : cases) {
        b.SetPeriods(c.given, 1.0f);
        EXPECT_EQ(b.onPeriod, c.kept) << c.given;
    }
}

TEST(BlinkTimer, AdvanceFlipsAndCarriesTheRemainder)
{
    const struct {
        const char *name;
        bool startOn;
        float dt;
        bool on;
        float elapsed;
    } cases[] = {
        // on 0.25 s, off 0.75 s throughout.
        { "inside the on period", true, 0.1f, true, 0.1f },
        { "into the off period", true, 0.5f, false, 0.25f },
        { "three whole cycles and a bit", true, 3.1f, true, 0.1f },
        { "off into on", false, 0.8f, true, 0.05f },
        { "exactly one period", true, 0.25f, false, 0.0f },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BlinkTimer b;
        b.SetPeriods(0.25f, 0.75f);
        b.Reset(c.startOn);
        b.Advance(c.dt);
        EXPECT_EQ(b.on, c.on);
        EXPECT_NEAR(b.elapsed, c.elapsed, 1e-5f);
    }
}

TEST(BlinkTimer, HugeStepEnds)
{
    // Nine hours against a 2 ms cycle: subtracting cycles one by one would
    // never finish in float precision.
    BlinkTimer b;
    b.SetPeriods(0.001f, 0.001f);
    b.Reset(true);
    b.Advance(9.0f * 3600.0f);
    // Only the bound is checked: floats near 32400 lie about 0.002 apart, wider than one period,
    // so the phase carries no meaning.
    EXPECT_LE(b.elapsed, 0.001f);
}

TEST(RateIntegrator, StaysWithinItsLimits)
{
    RateIntegrator r { .rate = 2.0f, .value = 0.0f, .minimum = -1.0f, .maximum = 3.0f };
    r.Advance(1.0f);
    EXPECT_EQ(r.value, 2.0f);
    r.Advance(1.0f);
    // 2 + 2 would be 4, so the maximum holds it at 3; below, 3 - 10 = -7 stops at -1.
    EXPECT_EQ(r.value, 3.0f);
    r.rate = -10.0f;
    r.Advance(1.0f);
    EXPECT_EQ(r.value, -1.0f);
}
