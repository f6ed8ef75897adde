// The small timer records screens and widgets embed.
#include "core/app.h"

#include <cmath>

void Countdown::Restart()
{
    active = true;
    elapsed = 0.0f;
}

void Countdown::Advance(float dt)
{
    if (!active) {
        return;
    }
    elapsed += dt;
    if (elapsed >= limit) {
        active = false;
    }
}

namespace {

float ClampPeriod(float p)
{
    if (p > 1000000.0f) {
        return 1000000.0f;
    }
    if (!(p >= 0.001f)) { // also catches NaN
        return 0.001f;
    }
    return p;
}

} // namespace

void BlinkTimer::SetPeriods(float onSeconds, float offSeconds)
{
    onPeriod = ClampPeriod(onSeconds);
    offPeriod = ClampPeriod(offSeconds);
}

void BlinkTimer::Reset(bool onState)
{
    elapsed = 0.0f;
    on = onState;
}

void BlinkTimer::Advance(float dt)
{
    for (;;) {
        // Whole cycles leave the state as it is. Taken off in one step: one
        // at a time never ends once dt dwarfs the cycle in float precision.
        float cycle = onPeriod + offPeriod;
        if (dt > cycle) {
            dt = std::fmod(dt, cycle);
            if (dt == 0.0f) {
                dt = cycle;
            }
        }
        elapsed += dt;
        float period = on ? onPeriod : offPeriod;
        if (elapsed < period) {
            return;
        }
        on = !on;
        elapsed -= period;
        float next = on ? onPeriod : offPeriod;
        if (!(elapsed > next)) {
            return;
        }
        dt = 0.0f;
    }
}

void RateIntegrator::Advance(float dt)
{
    value += rate * dt;
    if (value > maximum) {
        value = maximum;
    } else if (value < minimum) {
        value = minimum;
    }
}
