// Prediction and smoothing of a remote object's motion.
#include "net/proxy_motion.h"

#include <cfloat>
#include <cmath>

namespace {

// Turns the timed states of a remote object into a body that moves without visible steps. Feed
// splits one state into samples for the channels, Predict evaluates the channels at a given time
// and rebuilds a body from them, and Follow moves the caller's body part of the way toward that
// prediction on each call. A craft too far from its prediction goes through SnapToNewest instead,
// which also restarts the channels. The constructor calls Reset, because the channel ranges depend
// on the kind.
constexpr float HalfPi = 1.5707963f;

// Normalised q, or fallback when q is (nearly) zero.
Quaternion NormalisedOr(const Quaternion &q, const Quaternion &fallback)
{
    const float squared = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
    // Written as a negated test so that a NaN component also ends in the fallback. The limit is on
    // the squared length, so it stands for a length of 1e-6.
    if (!(squared > 1e-12f)) {
        return fallback;
    }
    const float k = 1.0f / std::sqrt(squared);
    return { q.w * k, q.x * k, q.y * k, q.z * k };
}

// Nlerp that never leaves a (nearly) zero quaternion behind.
void Blend(Quaternion &q, const Quaternion &goal, float t)
{
    Quaternion mixed { q.w + (goal.w - q.w) * t, q.x + (goal.x - q.x) * t, q.y + (goal.y - q.y) * t,
        q.z + (goal.z - q.z) * t };
    q = NormalisedOr(mixed, q);
}

} // namespace

ProxyMotion::ProxyMotion(Kind kind)
    : kind_(kind)
{
    Reset();
}

float ProxyMotion::Default(int i) const
{
    // The two cosine-like parts default to 1, so a channel set without samples still gives
    // identity quaternions rather than zero ones.
    switch (i) {
    case PlaceW:
    case HeadingCos:
        return 1.0f;
    case Radius:
        return kind_ == Craft ? CraftRadius : OtherRadius;
    default:
        return 0.0f;
    }
}

void ProxyMotion::Reset()
{
    for (Predictor &c : channels_) {
        c.Reset();
        c.SetRange(-FLT_MAX, FLT_MAX);
    }
    for (int i = PlaceW; i <= HeadingSin; ++i) {
        channels_[i].SetRange(-1.0f, 1.0f);
    }
    float spin = 2.006f;
    if (kind_ == Craft) {
        channels_[Radius].SetRange(CraftRadius, CraftRadiusMax);
    } else {
        // The radius of a castle or saucer keeps the unlimited range set above; only their spin
        // limit differs.
        spin = kind_ == Castle ? 1.5f : 8.4f;
    }
    channels_[Spin].SetRange(-spin, spin);
}

bool ProxyMotion::Feed(const NetObjectState &state, float clock, float ownerNow)
{
    if (!state.HasUsablePosition() || !Predictor::IsPlausibleTime(clock, ownerNow)) {
        return false;
    }
    const float heading = state.GetHeading();
    const float values[ChannelCount] = { state.position[0], state.position[1], state.position[2],
        state.position[3], std::cos(heading), std::sin(heading), state.GetRadius(),
        state.GetVelocity().x, state.GetVelocity().y, state.GetVelocity().z, state.GetSpin() };
    // A saucer stops after the radius, so its velocity and spin channels stay empty and Predict
    // reads them as 0.
    const int fed = kind_ == Saucer ? Radius + 1 : ChannelCount;
    for (int i = 0; i < fed; ++i) {
        channels_[i].AddSample(clock, values[i]);
    }
    return true;
}

int ProxyMotion::Predict(float t, const ProxyBody &fallback, ProxyBody &predicted) const
{
    float v[ChannelCount];
    for (int i = 0; i < ChannelCount; ++i) {
        v[i] = Default(i);
        // Evaluate leaves the value alone when the channel is empty, so the default must be stored
        // first.
        channels_[i].Evaluate(t, v[i]);
    }
    predicted.place = NormalisedOr({ v[PlaceW], v[PlaceX], v[PlaceY], v[PlaceZ] }, fallback.place);
    predicted.orientation
        = NormalisedOr({ v[HeadingCos], 0.0f, v[HeadingSin], 0.0f }, fallback.orientation);
    predicted.radius = v[Radius];
    predicted.velocity = { v[VelocityX], v[VelocityY], v[VelocityZ] };
    predicted.spin = { 0.0f, v[Spin], 0.0f };
    return channels_[PlaceW].SampleCount();
}

void ProxyMotion::SnapToNewest(ProxyBody &body)
{
    float v[ChannelCount];
    for (int i = 0; i < ChannelCount; ++i) {
        v[i] = Default(i);
        channels_[i].GetLatest(v[i]);
    }
    body.place = NormalisedOr({ v[PlaceW], v[PlaceX], v[PlaceY], v[PlaceZ] }, body.place);
    body.orientation = NormalisedOr({ v[HeadingCos], 0.0f, v[HeadingSin], 0.0f }, body.orientation);
    body.radius = v[Radius];
    body.velocity = { v[VelocityX], v[VelocityY], v[VelocityZ] };
    body.spin.y = v[Spin];
    // The older samples describe the path before the jump. Left in, they would bend the next fit
    // across the gap and throw the prediction off again.
    for (Predictor &c : channels_) {
        c.DropOlderSamples();
    }
}

void ProxyMotion::Follow(float t, ProxyBody &body)
{
    ProxyBody goal;
    const int count = Predict(t, body, goal);
    if (count == 0) {
        return;
    }
    if (count == 1) {
        body.radius = goal.radius;
        body.place = goal.place;
        body.orientation = goal.orientation;
        body.velocity = goal.velocity;
        body.spin = goal.spin;
        return;
    }
    if (kind_ == Craft) {
        // Both places turn the same point at radius 1100, so the distance measures travel over the
        // shell and ignores height. The limit of 100 is a chord of about 5.2 degrees.
        Vec3 here { 0.0f, OtherRadius, 0.0f };
        Vec3 there = here;
        here.Rotate(body.place);
        there.Rotate(goal.place);
        const float dx = here.x - there.x, dy = here.y - there.y, dz = here.z - there.z;
        if (dx * dx + dy * dy + dz * dz > JumpDistance * JumpDistance) {
            SnapToNewest(body);
            return;
        }
    }
    // The share is taken per call, not per second: a craft with a gap of 10 closes 0.2 of it, and
    // after 50 calls about 36 % of a fixed gap is left.
    const float k = kind_ == Craft ? CraftBlend : OtherBlend;
    const float keep = 1.0f - k;
    body.radius += (goal.radius - body.radius) * k;
    Blend(body.place, goal.place, k);
    Blend(body.orientation, goal.orientation, k);
    body.velocity = { keep * body.velocity.x + k * goal.velocity.x,
        keep * body.velocity.y + k * goal.velocity.y,
        keep * body.velocity.z + k * goal.velocity.z };
    // The goal has no spin about x and z, so these two fade toward 0.
    body.spin.x *= keep;
    body.spin.y = keep * body.spin.y + k * goal.spin.y;
    body.spin.z *= keep;
}

float ProxyMotion::LaunchPitch(float radius)
{
    // At radius 1088 e is 0.8 and both branches give -pi/2, so the pitch has no step there. At
    // 1094 e is 0.9 and the result is -pi/4; at 1100 it is 0.
    const float e = (radius - CraftRadius) / 60.0f;
    if (e < 0.8f) {
        return -HalfPi;
    }
    return (1.0f - e) * 5.0f * -HalfPi;
}
