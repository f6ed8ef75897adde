// Fixed-point packing and the byte layout of the object state.
#include "net/net_pack.h"

#include <cmath>
#include <cstring>

namespace {

// Low byte first, written by shifts, so the bytes are the same whatever the byte order of the
// machine.
void PutU16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint16_t GetU16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void PutS16(std::uint8_t *p, std::int16_t v)
{
    // The cast keeps the two's complement bits: -2 becomes 0xFFFE and goes out as FE FF. GetS16
    // turns it back.
    PutU16(p, static_cast<std::uint16_t>(v));
}

std::int16_t GetS16(const std::uint8_t *p)
{
    return static_cast<std::int16_t>(GetU16(p));
}

void PutF32(std::uint8_t *p, float v)
{
    std::uint32_t bits;
    // Copying the bits avoids reading a float through an integer pointer, which the language does
    // not allow, and keeps every bit pattern, NaN included.
    std::memcpy(&bits, &v, sizeof bits);
    p[0] = static_cast<std::uint8_t>(bits);
    p[1] = static_cast<std::uint8_t>(bits >> 8);
    p[2] = static_cast<std::uint8_t>(bits >> 16);
    p[3] = static_cast<std::uint8_t>(bits >> 24);
}

float GetF32(const std::uint8_t *p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 128 or more would be
    // shifted into the sign bit.
    std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace

std::int16_t NetPack::ToShort(float v)
{
    // Only NaN differs from itself. It would fail both range tests below and reach the cast, which
    // is undefined for it.
    if (!(v == v)) {
        return 0;
    }
    if (v >= 32767.0f) {
        return 32767;
    }
    if (v <= -32768.0f) {
        return -32768;
    }
    return static_cast<std::int16_t>(v); // truncates toward zero
}

void NetPack::PackShorts4(const float in[4], std::int16_t out[4])
{
    for (int i = 0; i < 4; ++i) {
        // After truncation 1.0 gives 32766 and -1.0 gives -32766, so a full-scale input comes back
        // from UnpackShorts4 as about 0.99997, never above 1.
        out[i] = ToShort(in[i] * 32766.9f);
    }
}

void NetPack::UnpackShorts4(const std::int16_t in[4], float out[4])
{
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<float>(in[i]) * (1.0f / 32767.0f);
    }
}

void NetPack::PackVector(const Vec3 &v, float scale, std::int16_t out[3])
{
    // Each component saturates by itself, so a vector too long for the scale also changes
    // direction.
    out[0] = ToShort(v.x * scale);
    out[1] = ToShort(v.y * scale);
    out[2] = ToShort(v.z * scale);
}

Vec3 NetPack::UnpackVector(const std::int16_t in[3], float scale)
{
    // The scale must be the nonzero one used for packing. Truncation loses less than 1 / scale per
    // component.
    return { static_cast<float>(in[0]) / scale, static_cast<float>(in[1]) / scale,
        static_cast<float>(in[2]) / scale };
}

// --- NetObjectState ----------------------------------------------------------

void NetObjectState::Encode(std::uint8_t out[Size]) const
{
    for (int i = 0; i < 4; ++i) {
        PutF32(out + 4 * i, position[i]);
    }
    PutS16(out + 16, radius);
    PutS16(out + 18, heading);
    for (int i = 0; i < 3; ++i) {
        PutS16(out + 20 + 2 * i, velocity[i]);
    }
    PutS16(out + 26, spin);
    // The upper 16 bits go first, low byte leading, then the lowest byte: 0x123456 is written as
    // 34 12 56. Decode relies on this mixed order.
    PutU16(out + 28, static_cast<std::uint16_t>(value24 >> 8));
    out[30] = static_cast<std::uint8_t>(value24);
    out[31] = health;
    PutU16(out + 32, flags);
}

void NetObjectState::Decode(const std::uint8_t in[Size])
{
    for (int i = 0; i < 4; ++i) {
        // The floats are taken as they arrive, NaN and infinity included; HasUsablePosition is the
        // test for them.
        position[i] = GetF32(in + 4 * i);
    }
    radius = GetS16(in + 16);
    heading = GetS16(in + 18);
    for (int i = 0; i < 3; ++i) {
        velocity[i] = GetS16(in + 20 + 2 * i);
    }
    spin = GetS16(in + 26);
    value24 = (static_cast<std::uint32_t>(GetU16(in + 28)) << 8) | in[30];
    health = in[31];
    flags = GetU16(in + 32);
}

void NetObjectState::SetMotion(const Quaternion &place, float bodyRadius,
    const Quaternion &orientation, const Vec3 &bodyVelocity, float bodySpin)
{
    // The place travels with w first, so a reader of position must take index 0 as w.
    position[0] = place.w;
    position[1] = place.x;
    position[2] = place.y;
    position[3] = place.z;
    radius = NetPack::PackScalar(bodyRadius, RadiusScale);
    // acos is defined on -1..1 only; a w a rounding step past 1 is 1.
    float w = orientation.w;
    if (w > 1.0f) {
        w = 1.0f;
    } else if (w < -1.0f) {
        w = -1.0f;
    }
    float h = std::acos(w); // NaN stays NaN and packs to 0
    // acos yields 0 to pi, half the rotation angle, and cannot tell the two directions of turn
    // apart; the sign of y does.
    if (orientation.y < 0.0f) {
        h = -h;
    }
    heading = NetPack::PackScalar(h, HeadingScale);
    NetPack::PackVector(bodyVelocity, VelocityScale, velocity);
    spin = NetPack::PackScalar(bodySpin, SpinScale);
}

bool NetObjectState::HasUsablePosition() const
{
    float squared = 0.0f;
    for (float c : position) {
        if (!std::isfinite(c)) {
            return false;
        }
        squared += c * c;
    }
    // The limit on the squared length means a length of about 0.001, so an all-zero position is
    // refused.
    return squared > 1e-6f;
}

void NetObjectState::SetValue24(float v)
{
    // Hundredths, truncated toward zero first: a value just below zero is 0,
    // and only a whole negative hundredth takes the "out of range" marker.
    const float scaled = std::trunc(v * 100.0f);
    // NaN is stored as 0. Otherwise 2.5 is stored as 250, and -0.02 scales to -2 and takes the
    // marker.
    if (!(scaled == scaled)) {
        value24 = 0;
    } else if (scaled < 0.0f || scaled >= static_cast<float>(Value24Max)) {
        value24 = Value24Max;
    } else {
        value24 = static_cast<std::uint32_t>(scaled);
    }
}

void NetObjectState::SetUnit8(float v)
{
    // Written as a negation so that NaN also gives 0.
    if (!(v > 0.0f)) {
        health = 0;
    } else if (v >= 1.0f) {
        health = 255;
    } else {
        // The factor lets values just below 1 reach 255 without passing it; 0.5 gives 127.
        health = static_cast<std::uint8_t>(v * 255.4999f);
    }
}

// Bits are only added, so the two at shift must be clear beforehand. Values from -0.25 to 0.25,
// and NaN, leave them as they are.
void NetObjectState::SetSign(float v, int shift)
{
    if (v > 0.25f) {
        flags = static_cast<std::uint16_t>(flags | (1u << shift));
    } else if (v < -0.25f) {
        flags = static_cast<std::uint16_t>(flags | (2u << shift));
    }
}

float NetObjectState::GetSign(int shift) const
{
    const int bits = (flags >> shift) & 3;
    if (bits & 1) {
        return 1.0f;
    }
    return bits ? -1.0f : 0.0f;
}

void NetObjectState::SetThirds(float t, int shift)
{
    if (!(t == t)) {
        t = 0.0f;
    } else if (t > 1.0f) {
        t = 1.0f;
    } else if (t < -1.0f) {
        t = -1.0f;
    }
    // Rounds to seven steps: -1 gives 0, 0 gives 3 and 1 gives 6, since 6.9999 truncates. 0.5
    // gives 5, which GetThirds reads as 2/3.
    const int v = static_cast<int>(t * 3.4999f + 3.5f);
    flags = static_cast<std::uint16_t>(flags | (v << shift));
}

float NetObjectState::GetThirds(int shift) const
{
    return static_cast<float>(GetField(shift, 3) - 3) / 3.0f;
}

void NetObjectState::SetField(int value, int shift, int bits)
{
    // For 3 bits the top is 7, so a 9 is stored as 7 and cannot spill into the neighbouring field.
    const int top = (1 << bits) - 1;
    if (value < 0) {
        value = 0;
    } else if (value > top) {
        value = top;
    }
    // The value is ORed in, so a field set twice without clearing flags would mix both values.
    flags = static_cast<std::uint16_t>(flags | (value << shift));
}
