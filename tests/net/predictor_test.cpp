// The timed extrapolator of one channel; predictor_polyfit.py checks the
// same fits against numpy on random sample triples.
#include "net/predictor.h"

#include <cfloat>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Feeds timed samples to a predictor and checks the value it gives at other times: a constant from
// one sample, a line from two, a parabola from three. Samples go in oldest first, as a time not
// past the newest is refused, and the fit runs in time since the oldest held sample, for at most
// two seconds. At starts v from an unlikely number, so a failed Evaluate can't pass for a
// prediction.
float At(const Predictor &p, float t)
{
    float v = -12345.0f;
    EXPECT_TRUE(p.Evaluate(t, v));
    return v;
}

TEST(Predictor, StartsEmptyWithOpenRange)
{
    Predictor p;
    EXPECT_EQ(p.SampleCount(), 0);
    float v = 7.0f;
    EXPECT_FALSE(p.Evaluate(1.0f, v));
    EXPECT_FALSE(p.GetLatest(v));
    // Both refusals left v alone, so a caller keeps its old value.
    EXPECT_EQ(v, 7.0f);
    EXPECT_EQ(p.RangeMin(), -FLT_MAX);
    EXPECT_EQ(p.RangeMax(), FLT_MAX);
    for (int i = 0; i < Predictor::Samples; ++i) {
        EXPECT_EQ(p.GetSample(i).time, -1.0f);
    }
}

TEST(Predictor, OneSampleConstantTwoALineThreeAParabola)
{
    Predictor p;
    ASSERT_TRUE(p.AddSample(10.0f, 3.0f));
    EXPECT_EQ(p.SampleCount(), 1);
    EXPECT_EQ(p.GetSample(2).time, 10.0f); // fills from the newest end
    EXPECT_FLOAT_EQ(At(p, 9.0f), 3.0f);
    EXPECT_FLOAT_EQ(At(p, 11.5f), 3.0f);

    ASSERT_TRUE(p.AddSample(11.0f, 5.0f));
    EXPECT_EQ(p.SampleCount(), 2);
    // The line through both, in time since the older: 3 + 2 (t - 10).
    EXPECT_FLOAT_EQ(At(p, 11.5f), 6.0f);
    EXPECT_FLOAT_EQ(p.Coefficient(1), 2.0f);

    // y = 1 + 2 s + 3 s^2 in time s since 10.
    Predictor q;
    q.AddSample(10.0f, 1.0f);
    // At s = 0.5 the terms are 1, 2 * 0.5 = 1 and 3 * 0.25 = 0.75.
    q.AddSample(10.5f, 1.0f + 1.0f + 0.75f);
    q.AddSample(11.0f, 6.0f);
    EXPECT_EQ(q.SampleCount(), 3);
    EXPECT_NEAR(q.Coefficient(0), 1.0f, 1e-5f);
    EXPECT_NEAR(q.Coefficient(1), 2.0f, 1e-4f);
    EXPECT_NEAR(q.Coefficient(2), 3.0f, 1e-4f);
    EXPECT_NEAR(At(q, 11.5f), 1.0f + 3.0f + 6.75f, 1e-3f);
}

TEST(Predictor, RepeatWithinAMillisecondIgnored)
{
    Predictor p;
    p.AddSample(1.0f, 1.0f);
    p.AddSample(2.0f, 2.0f);
    // Half a millisecond past the newest sample counts as a repeat, while 1.5 below is refused as
    // older. Had a 100 got in, the line would no longer give 3 at time 3.
    EXPECT_FALSE(p.AddSample(2.0005f, 100.0f));
    EXPECT_FALSE(p.AddSample(2.0f, 100.0f));
    EXPECT_FALSE(p.AddSample(1.5f, 100.0f));
    EXPECT_EQ(p.SampleCount(), 2);
    EXPECT_FLOAT_EQ(At(p, 3.0f), 3.0f);
    EXPECT_TRUE(p.AddSample(2.01f, 2.01f));
    EXPECT_EQ(p.SampleCount(), 3);
}

TEST(Predictor, LeadCappedAtTwoSeconds)
{
    Predictor p;
    p.AddSample(0.0f, 0.0f);
    p.AddSample(0.1f, 0.1f);
    // The three samples lie on 10 t^2, so the cap gives 40 where time 5 would otherwise give 250.
    p.AddSample(0.2f, 0.4f);
    // Five seconds after the oldest gives what two seconds gives.
    EXPECT_FLOAT_EQ(At(p, 5.0f), At(p, 2.0f));
    EXPECT_FLOAT_EQ(At(p, 100.0f), At(p, 2.0f));
    EXPECT_LT(At(p, 1.0f), At(p, 2.0f));

    Predictor line;
    line.AddSample(4.0f, 0.0f);
    line.AddSample(5.0f, 1.0f);
    // Two seconds after the older of the two.
    EXPECT_FLOAT_EQ(At(line, 7.0f), 2.0f);
    EXPECT_FLOAT_EQ(At(line, 50.0f), 2.0f);
    EXPECT_FLOAT_EQ(At(line, 5.5f), 1.5f);
}

TEST(Predictor, DropOlderSamplesHoldsTheNewest)
{
    Predictor p;
    p.AddSample(0.0f, 0.0f);
    p.AddSample(1.0f, 1.0f);
    p.AddSample(2.0f, 4.0f);
    p.DropOlderSamples();
    EXPECT_EQ(p.SampleCount(), 1);
    EXPECT_FLOAT_EQ(At(p, 3.0f), 4.0f);
    float v = 0.0f;
    EXPECT_TRUE(p.GetLatest(v));
    EXPECT_EQ(v, 4.0f);
    p.AddSample(3.0f, 5.0f);
    EXPECT_EQ(p.SampleCount(), 2);
    // The new line starts from the kept sample: 4 + 1 * (4 - 2) = 6.
    EXPECT_FLOAT_EQ(At(p, 4.0f), 6.0f);
}

TEST(Predictor, ClampsToItsRange)
{
    Predictor p;
    p.SetRange(1040.0f, 1100.1f);
    p.AddSample(0.0f, 1090.0f);
    p.AddSample(1.0f, 1099.0f);
    EXPECT_FLOAT_EQ(At(p, 3.0f), 1100.1f);
    EXPECT_FLOAT_EQ(At(p, -20.0f), 1040.0f);
    EXPECT_FLOAT_EQ(At(p, 1.0f), 1099.0f);
    // Reset empties the samples and keeps the range.
    p.Reset();
    EXPECT_EQ(p.SampleCount(), 0);
    EXPECT_EQ(p.RangeMax(), 1100.1f);
    EXPECT_EQ(p.Coefficient(0), 0.0f);
}

TEST(Predictor, RefusesNonFiniteAndNegativeSamples)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Predictor p;
    p.AddSample(1.0f, 1.0f);
    // A time of -1 marks an empty slot, so negative times can't be stored as samples.
    const struct {
        float t, v;
    } bad[] = { { inf, 1.0f }, { nan, 1.0f }, { 2.0f, nan }, { 2.0f, inf }, { -1.0f, 0.0f },
        { -5.0f, 0.0f } };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.t);
        EXPECT_FALSE(p.AddSample(b.t, b.v));
    }
    EXPECT_EQ(p.SampleCount(), 1);
    // An infinite time refused, so later samples still come in.
    EXPECT_TRUE(p.AddSample(2.0f, 2.0f));
}

TEST(Predictor, ExtremeValuesNeverGiveNaN)
{
    Predictor p;
    p.AddSample(0.0f, -FLT_MAX);
    // The difference between these values overflows a float to infinity, and infinity less
    // infinity in the fit would give NaN, which is unequal to itself.
    p.AddSample(0.002f, FLT_MAX);
    p.AddSample(0.004f, -FLT_MAX);
    float v = 0.0f;
    ASSERT_TRUE(p.Evaluate(1.0f, v));
    EXPECT_TRUE(v == v);
}

TEST(Predictor, PlausibleTimes)
{
    EXPECT_TRUE(Predictor::IsPlausibleTime(10.0f, 10.0f));
    // A lead of 2.9 s over the second time passes and 3.5 s does not; lagging by 9 s is accepted.
    EXPECT_TRUE(Predictor::IsPlausibleTime(12.9f, 10.0f));
    EXPECT_TRUE(Predictor::IsPlausibleTime(1.0f, 10.0f));
    EXPECT_FALSE(Predictor::IsPlausibleTime(13.5f, 10.0f));
    EXPECT_FALSE(Predictor::IsPlausibleTime(1e30f, 10.0f));
    EXPECT_FALSE(Predictor::IsPlausibleTime(std::numeric_limits<float>::infinity(), 10.0f));
}

} // namespace
