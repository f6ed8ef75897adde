// Fixed-point packing of motion and status for the wire: the helpers every
// object and game message uses, and the 34-byte state of one craft, castle or
// saucer. Every float is clamped into its integer range before conversion
// (NaN gives 0), so no input makes a conversion undefined; every integer is
// written byte by byte, little-endian, whatever the host.
#pragma once

#include "core/maths.h"

#include <cstdint>

struct NetPack {
    // A float to s16: truncated toward zero after clamping into
    // -32768..32767; NaN gives 0.
    static std::int16_t ToShort(float v);

    // Four floats in -1..1 to four s16 (x 32766.9) and back (x 1/32767).
    static void PackShorts4(const float in[4], std::int16_t out[4]);
    static void UnpackShorts4(const std::int16_t in[4], float out[4]);
    // Each component x scale, and back by dividing.
    static void PackVector(const Vec3 &v, float scale, std::int16_t out[3]);
    static Vec3 UnpackVector(const std::int16_t in[3], float scale);
    static std::int16_t PackScalar(float v, float scale) { return ToShort(v * scale); }
    static float UnpackScalar(std::int16_t v, float scale) { return static_cast<float>(v) / scale; }
};

// The packed motion and status of one object (game message 30 carries them
// in batches). The fields hold the wire's integers; Encode and Decode move
// them to and from the 34 bytes.
struct NetObjectState {
    static constexpr int Size = 34;
    static constexpr float RadiusScale = 25.0f;
    static constexpr float HeadingScale = 10430.0f;
    static constexpr float VelocityScale = 180200.0f;
    static constexpr float SpinScale = 2600.0f;

    // Where each flag field sits.
    static constexpr int ThrustShift = 0; // two sign bits
    static constexpr int TurnShift = 2;   // three bits of thirds
    static constexpr int WeaponShift = 5; // three bits
    static constexpr std::uint16_t TorchBit = 1u << 8;
    static constexpr std::uint16_t BrakeBit = 1u << 9;
    static constexpr int StateShift = 10; // two bits
    static constexpr int LivesShift = 12; // four bits
    static constexpr std::uint32_t Value24Max = 0xFFFFFF;

    float position[4] = { 1.0f, 0.0f, 0.0f, 0.0f }; // quaternion w, x, y, z, raw
    std::int16_t radius = 0;
    std::int16_t heading = 0;
    std::int16_t velocity[3] = {};
    std::int16_t spin = 0;
    std::uint32_t value24 = 0;
    std::uint8_t health = 0;
    std::uint16_t flags = 0;

    void Encode(std::uint8_t out[Size]) const;
    void Decode(const std::uint8_t in[Size]);

    // The motion of a body: its place on the shell, its radius, its
    // orientation (only the turn about the local up axis travels), its
    // velocity (a rotation vector about the planet's centre) and its spin
    // about the up axis.
    void SetMotion(const Quaternion &place, float bodyRadius, const Quaternion &orientation,
        const Vec3 &bodyVelocity, float bodySpin);
    Quaternion GetPosition() const
    {
        return { position[0], position[1], position[2], position[3] };
    }
    float GetRadius() const { return NetPack::UnpackScalar(radius, RadiusScale); }
    float GetHeading() const { return NetPack::UnpackScalar(heading, HeadingScale); }
    Vec3 GetVelocity() const { return NetPack::UnpackVector(velocity, VelocityScale); }
    float GetSpin() const { return NetPack::UnpackScalar(spin, SpinScale); }
    // The raw quaternion is a usable place: four finite numbers, not all
    // (nearly) zero.
    bool HasUsablePosition() const;

    // n = trunc(v x 100); 0xFFFFFF for n at or above it and for every
    // negative n (the field is unsigned); NaN gives 0. Read back n x 0.01.
    void SetValue24(float v);
    float GetValue24() const { return static_cast<float>(value24) * 0.01f; }
    // Health: 0 for v <= 0 (and NaN), 255 for v >= 1, else trunc(v x 255.4999);
    // read back byte / 255.
    void SetUnit8(float v);
    float GetUnit8() const { return static_cast<float>(health) / 255.0f; }
    // Two bits at the shift: the low one for v > 0.25, the high one for
    // v < -0.25. Read back 1, -1 or 0.
    void SetSign(float v, int shift);
    float GetSign(int shift) const;
    // Three bits at the shift: trunc(t x 3.4999 + 3.5) of t clamped to
    // -1..1 (NaN as 0); read back (value - 3) / 3.
    void SetThirds(float t, int shift);
    float GetThirds(int shift) const;
    // An unsigned field of that many bits, clamped into it.
    void SetField(int value, int shift, int bits);
    int GetField(int shift, int bits) const { return (flags >> shift) & ((1 << bits) - 1); }
};
