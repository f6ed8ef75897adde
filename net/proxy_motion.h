// The motion of a proxy: the eleven predictor channels that the owner's
// states feed (the place quaternion, the cosine and sine of the heading, the
// radius, the velocity and the spin about the up axis), and the per-frame
// pull of the proxy's body toward what they predict for the owner's present
// time. Fixed-size; nothing allocates.
#pragma once

#include "core/maths.h"
#include "net/net_pack.h"
#include "net/predictor.h"

// The body a proxy moves: place on the shell, radius, own turn, velocity (a
// rotation vector about the planet's centre) and spin.
struct ProxyBody {
    Quaternion place;
    float radius = 1100.0f;
    Quaternion orientation;
    Vec3 velocity;
    Vec3 spin;
};

class ProxyMotion {
public:
    enum Kind : int { Craft, Castle, Saucer };
    enum ChannelIndex : int {
        PlaceW,
        PlaceX,
        PlaceY,
        PlaceZ,
        HeadingCos,
        HeadingSin,
        Radius,
        VelocityX,
        VelocityY,
        VelocityZ,
        Spin,
        ChannelCount
    };
    static constexpr float CraftRadius = 1040.0f; // a craft's default: on the ground
    static constexpr float CraftRadiusMax = 1100.1f;
    static constexpr float OtherRadius = 1100.0f;
    static constexpr float CraftBlend = 0.02f;
    static constexpr float OtherBlend = 0.05f;
    // A craft whose prediction lies further than this from where it is jumps.
    static constexpr float JumpDistance = 100.0f;

    explicit ProxyMotion(Kind kind);

    Kind GetKind() const { return kind_; }
    // Every channel emptied, the ranges of the kind set.
    void Reset();
    // One state of the owner at its clock; a saucer feeds channels 0-6 only.
    // Refused (false, nothing fed) when the place is not a usable quaternion
    // or the clock is not finite or lies further ahead of ownerNow (the
    // owner's present time as estimated here) than a sample may.
    bool Feed(const NetObjectState &state, float clock, float ownerNow);
    // The value of every channel at the owner's time t (a channel without
    // samples gives its default) as a body: place and orientation
    // normalised, each keeping the fallback's where its channels are (nearly)
    // zero. The result: channel 0's sample count.
    int Predict(float t, const ProxyBody &fallback, ProxyBody &predicted) const;
    // Pulls the body toward the prediction at the owner's time t: the first
    // sample sets it outright, later ones blend in (crafts 2 %, castles and
    // saucers 5 %); a craft more than JumpDistance off snaps to the newest
    // samples and restarts every channel from them.
    void Follow(float t, ProxyBody &body);

    Predictor &Channel(int i) { return channels_[i]; }
    const Predictor &Channel(int i) const { return channels_[i]; }
    float Default(int i) const;

    // The pitch of a launching craft at that radius: nose up (-pi/2) until
    // 80 % of the climb from 1040 to 1100, then levelling out to 0.
    static float LaunchPitch(float radius);

private:
    void SnapToNewest(ProxyBody &body);
    Kind kind_;
    Predictor channels_[ChannelCount];
};
