// Spacing of presents where the driver does not wait for the vertical blank:
// at most one present a refresh period, the rest of the period slept, so that a
// game showing the same picture (paused, the cockpit) does not run flat out.
#pragma once

#include "platform/system/system.h"

#include <cstdint>
#include <functional>

namespace platform::gfx {

class PresentPacer {
public:
    // Sleeps the given nanoseconds; the real one does, a test's moves its clock.
    using Sleeper = std::function<void(std::int64_t nanoseconds)>;

    PresentPacer(system::Clock &clock, Sleeper sleep);

    // The display's refresh rate in Hz; 0 or less: not known, 60 taken.
    void SetRefreshRate(int hz);
    std::int64_t PeriodNs() const { return period_; }

    // Called just before a present: sleeps until a period after the last
    // present. A frame that took longer presents at once and the spacing
    // starts again from it, so a slow frame is never followed by a hurried one.
    void BeforePresent();

private:
    std::int64_t NowNs();

    system::Clock &clock_;
    Sleeper sleep_;
    std::int64_t period_ = 0;
    std::int64_t next_ = 0; // when the next present may go out
    bool started_ = false;
};

} // namespace platform::gfx
