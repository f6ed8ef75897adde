// Fuzzes the object messages and the packed object state: the input is taken
// as every kind of object message (its type word forced to each type), as a
// 34-byte state decoded, checked and fed to a predictor channel, and the
// parsed messages are built again.
#include "net/net_pack.h"
#include "net/object_messages.h"
#include "net/predictor.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The expected length comes from the two parsed counts, not from the input's size, and a default
// header serves because only the length is compared.
void Rebuild(const CraftConfig &c)
{
    std::uint8_t out[MaxObjectMessage];
    ObjectHeader h;
    if (BuildCraftConfig(out, sizeof out, h, c)
        != CraftConfig::Length(c.podCount, c.prisonerCount)) {
        __builtin_trap();
    }
}

void AsMessage(const std::uint8_t *data, int size, std::uint16_t type)
{
    // A heap copy of exactly the input's length lets a memory checker see a read past the message,
    // and keeps the forced type word out of the shared input.
    std::vector<std::uint8_t> m(data, data + size);
    if (size >= 2) {
        // The type word is little-endian with 0x20 set in its high byte: type 26 is stored as 1A
        // 20, the word 0x201A. Inputs under two bytes stay as they are.
        m[0] = static_cast<std::uint8_t>(type);
        m[1] = static_cast<std::uint8_t>(0x20 | (type >> 8));
    }
    const void *p = m.empty() ? nullptr : m.data();
    ObjectHeader h;
    if (!h.Decode(p, size)) {
        return;
    }
    switch (type) {
    case ObjCraftConfig: {
        CraftConfig c;
        if (ParseCraftConfig(p, size, c) == ObjectFault::None) {
            Rebuild(c);
        }
        break;
    }
    case ObjCastleConfig: {
        CastleConfig c;
        if (ParseCastleConfig(p, size, c) == ObjectFault::None) {
            std::uint8_t out[MaxObjectMessage];
            // The name's terminator must fall within its field before the builder is given it. The
            // rebuilt length must equal the input's, so a parse that accepts trailing bytes traps
            // here.
            if (std::strlen(c.name) >= CastleNameWidth
                || BuildCastleConfig(out, sizeof out, h, c) != size) {
                __builtin_trap();
            }
        }
        break;
    }
    case ObjFire: {
        FireMessage f;
        // The result is ignored: refusing the message is as good an outcome as reading it.
        ParseFire(p, size, f);
        break;
    }
    case ObjFireAtTarget: {
        FireAtTargetMessage f;
        ParseFireAtTarget(p, size, f);
        break;
    }
    case ObjFireAtPoint: {
        FireAtPointMessage f;
        ParseFireAtPoint(p, size, f);
        break;
    }
    case ObjCouple: {
        CoupleMessage c;
        ParseCouple(p, size, c);
        break;
    }
    case ObjKilledBy: {
        KilledByMessage k;
        ParseKilledBy(p, size, k);
        break;
    }
    case ObjShieldDown:
        ParseShieldDown(p, size);
        break;
    case ObjPrisonerToCapsule: {
        PrisonerToCapsuleMessage c;
        ParsePrisonerToCapsule(p, size, c);
        break;
    }
    default:
        break;
    }
}

void AsState(const std::uint8_t *data, int size)
{
    if (size < NetObjectState::Size) {
        return;
    }
    std::uint8_t bytes[NetObjectState::Size];
    std::memcpy(bytes, data, sizeof bytes);
    NetObjectState s;
    s.Decode(bytes);
    std::uint8_t again[NetObjectState::Size];
    s.Encode(again);
    // Decoding must lose nothing: any bit pattern, even one that is no sensible state, has to
    // encode to the same bytes.
    if (std::memcmp(bytes, again, sizeof bytes) != 0) {
        __builtin_trap();
    }
    // What a proxy reads of it.
    Predictor channel;
    channel.SetRange(-1.0f, 1.0f);
    float t = 0.0f;
    for (int i = 0; i < 4; ++i) {
        channel.AddSample(t, s.position[i]);
        t += 0.05f;
    }
    float v = 0.0f;
    // The samples lie at 0, 0.05, 0.10 and 0.15, so this asks at about 1.20, well past the last
    // one. Negating the whole range test makes a NaN trap too, since its comparisons are false.
    if (channel.Evaluate(t + 1.0f, v) && !(v >= -1.0f && v <= 1.0f)) {
        __builtin_trap();
    }
    (void)s.HasUsablePosition();
    (void)s.GetRadius();
    (void)s.GetHeading();
    (void)s.GetVelocity();
    (void)s.GetSpin();
    (void)s.GetValue24();
    (void)s.GetUnit8();
    (void)s.GetSign(NetObjectState::ThrustShift);
    (void)s.GetThirds(NetObjectState::TurnShift);
    // Repacked from what it reads, with whatever floats it holds.
    NetObjectState r;
    // The factor 1e6 drives the second argument far out of ordinary range. The packed result is
    // not compared, so only a crash or a sanitizer report counts.
    r.SetMotion(s.GetPosition(), s.position[0] * 1e6f, { s.position[1], 0.0f, s.position[2], 0.0f },
        { s.position[3], s.position[0], s.position[1] }, s.position[2]);
    r.SetValue24(s.position[3]);
    r.SetUnit8(s.position[0]);
    r.SetSign(s.position[1], NetObjectState::ThrustShift);
    r.SetThirds(s.position[2], NetObjectState::TurnShift);
    r.Encode(again);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The cap also keeps the narrowing to int below exact.
    if (size > 4096) {
        return 0;
    }
    const int n = static_cast<int>(size);
    for (std::uint16_t type : { 1, 2, 20, 21, 22, 23, 24, 25, 26 }) {
        AsMessage(data, n, type);
    }
    AsState(data, n);
    return 0;
}
