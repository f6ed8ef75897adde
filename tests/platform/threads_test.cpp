// Events, wait-any, re-entrant timed mutexes and threads with timed joins.
#include "platform/system/threads.h"
#include "tests/support/patience.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace platform::system;

// A wait for what must come, in milliseconds.
constexpr int Patient = int(TestPatience.count()) * 1000;

TEST(Event, AutoResetLetsOneWaitThrough)
{
    Event e(false);
    EXPECT_EQ(e.Wait(0), kWaitTimeout);
    e.Set();
    EXPECT_EQ(e.Wait(0), 0);
    // Consumed by the wait that it ended.
    EXPECT_EQ(e.Wait(0), kWaitTimeout);
}

TEST(Event, ManualResetStaysSetUntilReset)
{
    Event e(true);
    e.Set();
    EXPECT_EQ(e.Wait(0), 0);
    EXPECT_EQ(e.Wait(0), 0);
    e.Reset();
    EXPECT_EQ(e.Wait(10), kWaitTimeout);
}

TEST(Event, WaitAnyPrefersTheFirstAndConsumesOnlyIt)
{
    Event stop(false), wake(false);
    stop.Set();
    wake.Set();
    EXPECT_EQ(WaitAny(stop, wake, 0), 0);
    // The second was not consumed by the first wait.
    EXPECT_EQ(WaitAny(stop, wake, 0), 1);
    EXPECT_EQ(WaitAny(stop, wake, 20), kWaitTimeout);
}

TEST(Event, SetFromAnotherThreadEndsAWait)
{
    Event stop(false), wake(false);
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        wake.Set();
    });
    EXPECT_EQ(WaitAny(stop, wake, Patient), 1);
    t.join();
}

TEST(TimedMutex, IsReentrantForItsOwnerAndTimesOutForOthers)
{
    TimedMutex m;
    ASSERT_TRUE(m.Lock(0));
    ASSERT_TRUE(m.Lock(100)); // the owner again
    std::atomic<int> got { -1 };
    std::thread other([&] { got = m.Lock(30) ? 1 : 0; });
    other.join();
    EXPECT_EQ(got.load(), 0);
    m.Unlock();
    m.Unlock();
    std::thread later([&] {
        got = m.Lock(0) ? 1 : 0;
        if (got) {
            m.Unlock();
        }
    });
    later.join();
    EXPECT_EQ(got.load(), 1);
}

TEST(Thread, JoinWithinTimeAndLettingGo)
{
    Thread quick;
    ASSERT_TRUE(quick.Start([] {}));
    EXPECT_TRUE(quick.Join(Patient));
    EXPECT_FALSE(quick.Running());

    // A thread still running after the wait is let go; the handle is free
    // for a new thread at once.
    auto release = std::make_shared<Event>(true);
    Thread slow;
    ASSERT_TRUE(slow.Start([release] { release->Wait(Patient); }));
    EXPECT_FALSE(slow.Join(20));
    EXPECT_TRUE(slow.Start([] {}));
    EXPECT_TRUE(slow.Join(Patient));
    release->Set();
}
