// A proxy's channels and its pull toward the prediction, frame by frame on a
// fixed step.
#include "net/proxy_motion.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Feeds timed states to a proxy and checks how its channels and the followed body respond. Feed
// takes a state, its stamp and the owner's clock and adds samples to the channels; Predict turns
// the channels into a goal; Follow pulls the body a share of the way there, or sets it there at
// the first state and when a craft is far off. States go in by rising stamp, and a test that
// compares against the goal predicts it before Follow changes the body.
constexpr float Step = 1.0f / 60.0f;

// The heading goes in as its cosine and sine, not halved, so a heading of 0.5 shows up in the body
// as orientation.y = sin 0.5 = 0.479.
NetObjectState State(const Quaternion &place, float radius, float heading = 0.0f,
    const Vec3 &velocity = {}, float spin = 0.0f)
{
    NetObjectState s;
    s.SetMotion(
        place, radius, { std::cos(heading), 0.0f, std::sin(heading), 0.0f }, velocity, spin);
    return s;
}

Quaternion Turned(float a)
{
    return Quaternion::FromAxisAngle(a, Vec3::UnitX);
}

TEST(ProxyMotion, DefaultsAndRangesByKind)
{
    const struct {
        ProxyMotion::Kind kind;
        float radius, radiusMin, spin;
    } kinds[] = { { ProxyMotion::Craft, 1040.0f, 1040.0f, 2.006f },
        { ProxyMotion::Castle, 1100.0f, -FLT_MAX, 1.5f },
        { ProxyMotion::Saucer, 1100.0f, -FLT_MAX, 8.4f } };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.kind);
        ProxyMotion m(k.kind);
        EXPECT_EQ(m.Default(ProxyMotion::PlaceW), 1.0f);
        EXPECT_EQ(m.Default(ProxyMotion::HeadingCos), 1.0f);
        EXPECT_EQ(m.Default(ProxyMotion::Radius), k.radius);
        EXPECT_EQ(m.Channel(ProxyMotion::Radius).RangeMin(), k.radiusMin);
        EXPECT_EQ(m.Channel(ProxyMotion::Spin).RangeMax(), k.spin);
        EXPECT_EQ(m.Channel(ProxyMotion::Spin).RangeMin(), -k.spin);
        EXPECT_EQ(m.Channel(ProxyMotion::PlaceX).RangeMax(), 1.0f);
        EXPECT_EQ(m.Channel(ProxyMotion::HeadingSin).RangeMin(), -1.0f);
        // Without samples nothing moves.
        ProxyBody body;
        body.radius = 1070.0f;
        m.Follow(1.0f, body);
        // The body keeps its 1070 instead of drifting to the channel's default of 1040 or 1100.
        EXPECT_EQ(body.radius, 1070.0f);
    }
}

TEST(ProxyMotion, FirstStateSnapsLaterOnesBlend)
{
    const struct {
        ProxyMotion::Kind kind;
        float blend;
    } kinds[] = { { ProxyMotion::Craft, 0.02f }, { ProxyMotion::Castle, 0.05f },
        { ProxyMotion::Saucer, 0.05f } };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.kind);
        ProxyMotion m(k.kind);
        ProxyBody body;
        body.radius = 1060.0f;
        ASSERT_TRUE(m.Feed(State(Turned(0.01f), 1080.0f, 0.5f), 10.0f, 10.0f));
        m.Follow(10.0f, body);
        EXPECT_NEAR(body.radius, 1080.0f, 0.04f);
        EXPECT_NEAR(body.place.x, Turned(0.01f).x, 1e-6f);
        EXPECT_NEAR(body.orientation.y, std::sin(0.5f), 1e-3f);

        // A second state 0.1 s later; the body is pulled by the blend share
        // of the way per frame.
        ASSERT_TRUE(m.Feed(State(Turned(0.01f), 1090.0f, 0.5f), 10.1f, 10.1f));
        ProxyBody goal;
        ASSERT_EQ(m.Predict(10.1f, body, goal), 2);
        const float before = body.radius;
        m.Follow(10.1f, body);
        // The goal is 1090, so a craft moves 10 * 0.02 = 0.2 in this frame and the other kinds
        // 0.5.
        EXPECT_NEAR(body.radius, before + (goal.radius - before) * k.blend, 1e-3f);
        // And it converges.
        for (int i = 0; i < 600; ++i) {
            m.Follow(10.1f, body);
        }
        EXPECT_NEAR(body.radius, goal.radius, 0.05f);
    }
}

TEST(ProxyMotion, CraftFarOffSnapsAndRestartsTheChannels)
{
    ProxyMotion m(ProxyMotion::Craft);
    ProxyBody body;
    m.Feed(State(Turned(0.0f), 1100.0f), 1.0f, 1.0f);
    m.Feed(State(Turned(0.001f), 1100.0f), 1.1f, 1.1f);
    m.Follow(1.1f, body);
    // 0.2 rad at radius 1100 is 220 units away.
    m.Feed(State(Turned(0.2f), 1100.0f, 0.3f, { 0.01f, 0, 0 }, 1.0f), 1.2f, 1.2f);
    m.Follow(1.2f, body);
    EXPECT_NEAR(body.place.x, Turned(0.2f).x, 1e-6f);
    EXPECT_NEAR(body.radius, 1100.0f, 0.04f);
    EXPECT_NEAR(body.velocity.x, 0.01f, 1e-4f);
    EXPECT_NEAR(body.spin.y, 1.0f, 1e-3f);
    // The snap drops the older samples; kept, they would make the jump look like speed and throw
    // the next prediction far ahead.
    for (int i = 0; i < ProxyMotion::ChannelCount; ++i) {
        EXPECT_EQ(m.Channel(i).SampleCount(), 1) << i;
    }

    // A castle never jumps: it blends however far off it is.
    ProxyMotion castle(ProxyMotion::Castle);
    ProxyBody c;
    castle.Feed(State(Turned(0.0f), 1100.0f), 1.0f, 1.0f);
    castle.Follow(1.0f, c);
    castle.Feed(State(Turned(0.2f), 1100.0f), 1.1f, 1.1f);
    castle.Follow(1.1f, c);
    // One frame covers about 5 % of the way, well under the 20 % allowed here, and both samples
    // stay for the line.
    EXPECT_LT(c.place.x, Turned(0.2f).x * 0.2f);
    EXPECT_EQ(castle.Channel(0).SampleCount(), 2);
}

TEST(ProxyMotion, CraftRadiusStaysInItsBand)
{
    ProxyMotion m(ProxyMotion::Craft);
    // Rising at 50 units a second, past the flight height.
    m.Feed(State(Turned(0), 1080.0f), 1.0f, 1.0f);
    m.Feed(State(Turned(0), 1085.0f), 1.1f, 1.1f);
    m.Feed(State(Turned(0), 1090.0f), 1.2f, 1.2f);
    ProxyBody body, goal;
    // Unclamped, the radius would pass 1100.1 at about 1.4 and reach 1180 when the two-second lead
    // ends at 3.0.
    for (float t = 1.2f; t < 5.0f; t += Step) {
        m.Predict(t, body, goal);
        EXPECT_LE(goal.radius, 1100.1f);
        EXPECT_GE(goal.radius, 1040.0f);
    }
    ProxyMotion sinking(ProxyMotion::Craft);
    sinking.Feed(State(Turned(0), 1045.0f), 1.0f, 1.0f);
    sinking.Feed(State(Turned(0), 1041.0f), 1.1f, 1.1f);
    // Falling 40 units a second from 1045 for two seconds gives 965, so the floor takes over. The
    // result is the limit itself, hence the exact compare.
    sinking.Predict(3.0f, body, goal);
    EXPECT_EQ(goal.radius, 1040.0f);
    // Spin beyond the craft's cap is clamped.
    ProxyMotion spinning(ProxyMotion::Craft);
    spinning.Feed(State(Turned(0), 1100.0f, 0.0f, {}, 5.0f), 1.0f, 1.0f);
    spinning.Predict(1.0f, body, goal);
    EXPECT_FLOAT_EQ(goal.spin.y, 2.006f);
}

TEST(ProxyMotion, StatesThatStopHoldTheTwoSecondPrediction)
{
    ProxyMotion m(ProxyMotion::Castle);
    m.Feed(State(Turned(0.0f), 1100.0f, 0.0f), 1.0f, 1.0f);
    m.Feed(State(Turned(0.01f), 1100.0f, 0.1f), 1.1f, 1.1f);
    m.Feed(State(Turned(0.02f), 1100.0f, 0.2f), 1.2f, 1.2f);
    ProxyBody body, at2, at9;
    // The oldest sample is at 1.0, so the prediction stops moving at 3.0. A later time is cut to
    // the same lead, which is why 9.0 can be compared for exact equality.
    m.Predict(3.0f, body, at2);
    m.Predict(9.0f, body, at9);
    EXPECT_EQ(at2.place, at9.place);
    EXPECT_EQ(at2.orientation, at9.orientation);
    ProxyBody at1;
    m.Predict(2.0f, body, at1);
    EXPECT_LT(at1.place.x, at2.place.x);
    // Followed for a long time, the body settles there and stays.
    for (int i = 0; i < 2000; ++i) {
        // Times from 5.0 on are past the cap, so the goal stands still while the body closes in.
        m.Follow(5.0f + i * Step, body);
    }
    EXPECT_NEAR(body.place.x, at2.place.x, 1e-4f);
}

TEST(ProxyMotion, SaucerFeedsPlaceHeadingAndRadiusOnly)
{
    ProxyMotion m(ProxyMotion::Saucer);
    m.Feed(State(Turned(0.1f), 1100.0f, 0.2f, { 0.01f, 0.0f, 0.0f }, 3.0f), 1.0f, 1.0f);
    // Both loops rely on the channel order, with place, heading and radius before VelocityX. The
    // state does carry a velocity and a spin, so their empty channels show that these were left
    // out.
    for (int i = 0; i <= ProxyMotion::Radius; ++i) {
        EXPECT_EQ(m.Channel(i).SampleCount(), 1) << i;
    }
    for (int i = ProxyMotion::VelocityX; i < ProxyMotion::ChannelCount; ++i) {
        EXPECT_EQ(m.Channel(i).SampleCount(), 0) << i;
    }
}

TEST(ProxyMotion, DamagedStatesRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ProxyMotion m(ProxyMotion::Craft);
    NetObjectState bad = State(Turned(0.1f), 1100.0f);
    bad.position[2] = nan;
    EXPECT_FALSE(m.Feed(bad, 1.0f, 1.0f));
    NetObjectState zero = State(Turned(0.1f), 1100.0f);
    // A turn about X has its other two parts at zero already, so clearing these leaves no
    // direction to take a place from.
    zero.position[0] = zero.position[1] = 0.0f;
    EXPECT_FALSE(m.Feed(zero, 1.0f, 1.0f));
    // Stamped far ahead of the owner's clock: refused, and later honest
    // states still come in.
    EXPECT_FALSE(m.Feed(State(Turned(0.1f), 1100.0f), 1e6f, 1.0f));
    EXPECT_FALSE(m.Feed(State(Turned(0.1f), 1100.0f), nan, 1.0f));
    EXPECT_EQ(m.Channel(0).SampleCount(), 0);
    EXPECT_TRUE(m.Feed(State(Turned(0.1f), 1100.0f), 1.5f, 1.0f));
    EXPECT_TRUE(m.Feed(State(Turned(0.1f), 1100.0f), 2.0f, 2.0f));
    EXPECT_EQ(m.Channel(0).SampleCount(), 2);
}

TEST(ProxyMotion, ZeroPredictionKeepsThePreviousOrientation)
{
    ProxyMotion m(ProxyMotion::Castle);
    // Heading channels fed values whose line crosses zero together.
    m.Channel(ProxyMotion::HeadingCos).AddSample(1.0f, 0.0f);
    m.Channel(ProxyMotion::HeadingSin).AddSample(1.0f, 0.0f);
    ProxyBody body;
    body.orientation = { 0.8f, 0.0f, 0.6f, 0.0f };
    ProxyBody goal;
    m.Predict(1.0f, body, goal);
    EXPECT_EQ(goal.orientation, body.orientation);
    EXPECT_TRUE(std::isfinite(goal.place.w));
}

TEST(ProxyMotion, LaunchPitch)
{
    const float half = 1.5707963f;
    EXPECT_FLOAT_EQ(ProxyMotion::LaunchPitch(1040.0f), -half);
    // The pitch stays at -half for the first 0.8 of the climb from 1040 to 1100, then rises evenly
    // to 0 at the top. At 0.9, radius 1094, it is halfway through that rise.
    EXPECT_FLOAT_EQ(ProxyMotion::LaunchPitch(1040.0f + 0.79f * 60.0f), -half);
    EXPECT_NEAR(ProxyMotion::LaunchPitch(1040.0f + 0.8f * 60.0f), -half, 1e-4f);
    EXPECT_NEAR(ProxyMotion::LaunchPitch(1040.0f + 0.9f * 60.0f), -half / 2, 1e-4f);
    EXPECT_NEAR(ProxyMotion::LaunchPitch(1100.0f), 0.0f, 1e-6f);
}

} // namespace
