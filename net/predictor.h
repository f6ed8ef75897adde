// One channel of a remote object's motion: the three newest timed samples,
// the polynomial through them, and the value it predicts for a later time,
// clamped to the channel's range.
#pragma once

class Predictor {
public:
    static constexpr int Samples = 3;
    // A prediction runs at most this far past its first sample.
    static constexpr float MaxLead = 2.0f;
    // A sample must be newer than the newest by more than this.
    static constexpr float MinStep = 0.001f;
    // A sample stamped further than this ahead of the owner's clock as this
    // machine estimates it is refused: one such sample would make every
    // later one look old and freeze the channel.
    static constexpr float MaxAhead = 3.0f;

    struct Sample {
        float time = -1.0f; // -1: absent
        float value = 0.0f;
    };

    Predictor();

    // Every sample absent, values and coefficients 0 (the range is kept).
    void Reset();
    void SetRange(float min, float max);
    // Takes the sample when time and value are finite, the time is not
    // negative and newer than the newest by more than MinStep; then refits.
    // False when refused.
    bool AddSample(float time, float value);
    // The coefficients through the present samples: three, a parabola in
    // time since the oldest; two, a line in time since the middle one; one,
    // a constant.
    void Fit();
    // The prediction at that time, clamped to the range; false (value
    // untouched) without samples.
    bool Evaluate(float time, float &value) const;
    // The newest sample's value; false without samples.
    bool GetLatest(float &value) const;
    int SampleCount() const;
    // Forgets the two older samples: the channel holds its newest value
    // until the next sample.
    void DropOlderSamples();

    // A sample time the proxy may take, given the owner's present time as
    // estimated here.
    static bool IsPlausibleTime(float time, float ownerNow);

    const Sample &GetSample(int i) const { return samples_[i]; }
    float Coefficient(int i) const { return c_[i]; }
    float RangeMin() const { return min_; }
    float RangeMax() const { return max_; }

private:
    Sample samples_[Samples];
    float c_[3] = {};
    float min_;
    float max_;
};
