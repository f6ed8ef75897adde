// The spacing of presents where the driver has no vertical-blank wait, on a
// stepped clock: the sleeper moves the clock instead of sleeping.
#include "platform/gfx/pacing.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using platform::gfx::PresentPacer;
using platform::system::SteppedClock;

constexpr std::int64_t Ms = 1000000;

struct Paced {
    SteppedClock clock { 1000000000 };
    std::vector<std::int64_t> slept;
    std::int64_t overrun = 0; // how much longer than asked every sleep lasts
    PresentPacer pacer { clock, [this](std::int64_t ns) {
                            slept.push_back(ns);
                            clock.Advance(ns + overrun);
                        } };
};

TEST(PresentPacer, TheRefreshRateGivesThePeriodAndSixtyHertzWhenUnknown)
{
    const struct {
        int hz;
        std::int64_t period;
    } cases[] = {
        { 0, 1000000000 / 60 }, // SDL says 0 when it does not know
        { -1, 1000000000 / 60 },
        { 60, 16666666 },
        { 75, 13333333 },
        { 144, 6944444 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hz);
        Paced p;
        p.pacer.SetRefreshRate(c.hz);
        EXPECT_EQ(p.pacer.PeriodNs(), c.period);
    }
}

TEST(PresentPacer, QuickFramesSleepTheRestOfThePeriod)
{
    Paced p;
    p.pacer.SetRefreshRate(50); // 20 ms
    p.pacer.BeforePresent();    // the first present goes at once
    EXPECT_TRUE(p.slept.empty());
    for (int frame = 0; frame < 3; frame++) {
        p.clock.Advance(5 * Ms); // drawing took 5 ms
        p.pacer.BeforePresent();
    }
    // Each present went out 20 ms after the one before.
    EXPECT_EQ(p.slept, (std::vector<std::int64_t> { 15 * Ms, 15 * Ms, 15 * Ms }));
}

TEST(PresentPacer, ASlowFramePresentsAtOnceAndTheSpacingStartsFromIt)
{
    Paced p;
    p.pacer.SetRefreshRate(50);
    p.pacer.BeforePresent();
    p.clock.Advance(45 * Ms); // over two periods
    p.pacer.BeforePresent();
    EXPECT_TRUE(p.slept.empty());
    p.clock.Advance(2 * Ms); // no hurried frame to make up for the slow one
    p.pacer.BeforePresent();
    EXPECT_EQ(p.slept, (std::vector<std::int64_t> { 18 * Ms }));
}

TEST(PresentPacer, SleepsThatOverrunKeepTheDisplaysRate)
{
    Paced p;
    p.pacer.SetRefreshRate(50);
    p.overrun = 1 * Ms; // the system wakes the sleeper late
    p.pacer.BeforePresent();
    for (int frame = 0; frame < 3; frame++) {
        p.clock.Advance(5 * Ms);
        p.pacer.BeforePresent();
    }
    // Planned at 20, 40 and 60 ms: the late wake-ups are taken off the next sleep.
    EXPECT_EQ(p.slept, (std::vector<std::int64_t> { 15 * Ms, 14 * Ms, 14 * Ms }));
}

TEST(PresentPacer, WithoutAReadableClockNothingWaits)
{
    Paced p;
    p.clock.SetReadable(false);
    for (int frame = 0; frame < 3; frame++) {
        p.pacer.BeforePresent();
    }
    EXPECT_TRUE(p.slept.empty());
}

} // namespace
