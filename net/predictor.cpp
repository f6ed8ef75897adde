// Timed quadratic extrapolation of one float channel.
#include "net/predictor.h"

#include <cfloat>
#include <cmath>

// Predicts a float at a given time from up to three recent samples. AddSample shifts the newest
// into the last slot and refits a constant, line or parabola, which Evaluate then computes and
// clamps to the range. Time is measured from the oldest sample held, so Fit must run whenever the
// slots change.
Predictor::Predictor()
    : min_(-FLT_MAX)
    , max_(FLT_MAX)
{
}

void Predictor::Reset()
{
    for (Sample &s : samples_) {
        s = Sample {};
    }
    c_[0] = c_[1] = c_[2] = 0.0f;
}

// Applied only in Evaluate: stored samples and GetLatest stay unclamped.
void Predictor::SetRange(float min, float max)
{
    min_ = min;
    max_ = max;
}

bool Predictor::AddSample(float time, float value)
{
    // Times are the owner's clock, never negative; -1 marks an absent slot.
    if (!std::isfinite(time) || !std::isfinite(value) || time < 0.0f) {
        return false;
    }
    const Sample &newest = samples_[Samples - 1];
    // Refuses repeated and out-of-order times, keeping the time differences that Fit divides by
    // above zero.
    if (newest.time != -1.0f && !(time > newest.time + MinStep)) {
        return false;
    }
    samples_[0] = samples_[1];
    samples_[1] = samples_[2];
    samples_[2] = { time, value };
    Fit();
    return true;
}

void Predictor::Fit()
{
    const Sample &s0 = samples_[0];
    const Sample &s1 = samples_[1];
    const Sample &s2 = samples_[2];
    c_[0] = c_[1] = c_[2] = 0.0f;
    switch (SampleCount()) {
    case 3: {
        const float a = s1.time - s0.time;
        const float b = s2.time - s0.time;
        const float d = s1.value - s0.value;
        c_[0] = s0.value;
        // Samples (0, 0), (1, 1), (2, 4) give a = 1, b = 2, d = 1, so c_[2] = (4 - 2) / 2 = 1 and
        // c_[1] = 0: the square of the time.
        c_[2] = (a * (s2.value - s0.value) - b * d) / (a * b * (b - a));
        c_[1] = d / a - a * c_[2];
        break;
    }
    case 2:
        c_[0] = s1.value;
        c_[1] = (s2.value - s1.value) / (s2.time - s1.time);
        break;
    case 1:
        c_[0] = s2.value;
        break;
    default:
        return;
    }
    // Values near the float limits can overflow the differences; such a fit
    // holds the newest value instead.
    if (!std::isfinite(c_[0]) || !std::isfinite(c_[1]) || !std::isfinite(c_[2])) {
        c_[0] = s2.value;
        c_[1] = c_[2] = 0.0f;
        // SampleCount now returns 1, and the next sample starts again with a line.
        samples_[0].time = samples_[1].time = -1.0f;
    }
}

bool Predictor::Evaluate(float time, float &value) const
{
    float v;
    switch (SampleCount()) {
    case 3: {
        float s = time - samples_[0].time;
        if (s > MaxLead) {
            s = MaxLead;
        }
        v = c_[0] + s * (c_[1] + s * c_[2]);
        break;
    }
    case 2: {
        float s = time - samples_[1].time;
        if (s > MaxLead) {
            s = MaxLead;
        }
        v = c_[0] + c_[1] * s;
        break;
    }
    case 1:
        v = c_[0];
        break;
    default:
        return false;
    }
    if (v < min_) {
        v = min_;
    } else if (v > max_) {
        v = max_;
    } else if (!(v == v)) {
        // NaN, for instance from a NaN time, fails both comparisons above and gets the newest
        // value.
        v = samples_[Samples - 1].value;
    }
    value = v;
    return true;
}

bool Predictor::GetLatest(float &value) const
{
    if (samples_[Samples - 1].time == -1.0f) {
        return false;
    }
    value = samples_[Samples - 1].value;
    return true;
}

// Slots fill from the last one backwards, so the oldest one present implies the others.
int Predictor::SampleCount() const
{
    if (samples_[0].time != -1.0f) {
        return 3;
    }
    if (samples_[1].time != -1.0f) {
        return 2;
    }
    return samples_[2].time != -1.0f ? 1 : 0;
}

void Predictor::DropOlderSamples()
{
    samples_[0] = Sample {};
    samples_[1] = Sample {};
    // Refitting leaves a constant at the newest value, or zeros if there is none.
    Fit();
}

bool Predictor::IsPlausibleTime(float time, float ownerNow)
{
    return std::isfinite(time) && std::isfinite(ownerNow) && time <= ownerNow + MaxAhead;
}
