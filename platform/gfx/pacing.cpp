#include "platform/gfx/pacing.h"

#include <utility>

namespace platform::gfx {

PresentPacer::PresentPacer(system::Clock &clock, Sleeper sleep)
    : clock_(clock)
    , sleep_(std::move(sleep))
{
    SetRefreshRate(0);
}

void PresentPacer::SetRefreshRate(int hz)
{
    period_ = 1000000000 / (hz > 0 ? hz : 60);
}

std::int64_t PresentPacer::NowNs()
{
    std::int64_t f = 0, t = 0;
    if (!clock_.Frequency(f) || f <= 0 || !clock_.Counter(t)) {
        return -1;
    }
    // Whole seconds and the remainder apart, so that a large count cannot overflow.
    return t / f * 1000000000 + t % f * 1000000000 / f;
}

void PresentPacer::BeforePresent()
{
    std::int64_t now = NowNs();
    if (now < 0) {
        return; // no clock: nothing to pace by
    }
    if (started_ && now < next_) {
        sleep_(next_ - now);
        // The spacing keeps to the planned times, whatever the sleep overran by
        // (within a period), so the rate stays the display's.
        std::int64_t woke = NowNs();
        if (woke < 0) {
            woke = next_;
        }
        next_ = woke - next_ < period_ ? next_ + period_ : woke + period_;
        return;
    }
    started_ = true;
    next_ = now + period_;
}

} // namespace platform::gfx
