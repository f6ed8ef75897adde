// Byte layouts of the object messages and their checks.
#include "net/object_messages.h"

#include "net/net_pack.h"

#include <cmath>
#include <cstring>

// Turns events about single objects into little wire messages and back, and decides which types go
// reliably and who may send them. Builders check the counts, write a header with Begin, append the
// fields and let Finish compare the bytes written with the computed length. Parsers skip the
// header, which ObjectHeader::Decode reads separately, and check lengths and counts before they
// read the entries that depend on them. The field order in a builder and its parser must stay the
// same, because no field carries a tag; the fixed offsets in the config parsers depend on it too.
bool ObjectMessageReliable(std::uint16_t type)
{
    switch (type) {
    case ObjFire:
    case ObjFireAtTarget:
    case ObjFireAtPoint:
        return false;
    // A type that is not listed, such as a newly added one, counts as reliable until it gets a
    // case above.
    default:
        return true;
    }
}

bool ObjectSenderAllowed(std::uint16_t type, std::uint32_t sender, std::uint32_t owner)
{
    // These two types skip the owner comparison altogether; any other type that a non-owner must
    // be able to send has to be added here.
    if (type == ObjKilledBy || type == ObjShieldDown) {
        return true;
    }
    return sender == owner;
}

const char *ObjectFaultText(ObjectFault fault)
{
    switch (fault) {
    case ObjectFault::None:
        return "none";
    case ObjectFault::Length:
        return "bad length";
    case ObjectFault::Count:
        return "bad count";
    case ObjectFault::Name:
        return "unterminated name";
    case ObjectFault::NotFinite:
        return "non-finite value";
    case ObjectFault::ZeroVector:
        return "zero vector";
    case ObjectFault::Sender:
        return "sender is not the owner";
    case ObjectFault::Dock:
        return "bad dock index";
    case ObjectFault::Shot:
        return "bad shot index";
    // There is no default, so a compiler that checks enum switches can point out a new fault
    // without a text. Count_ and values outside the enum end at the "?" below.
    case ObjectFault::Count_:
        break;
    }
    return "?";
}

void ObjectRef::Encode(WireWriter &w) const
{
    w.U32(system);
    w.U16(id);
}

void ObjectRef::Decode(WireReader &r)
{
    system = r.U32();
    id = r.U16();
}

void ObjectHeader::Encode(WireWriter &w) const
{
    // The mask keeps stray high bits in type from altering the family that is or-ed in.
    w.U16(static_cast<std::uint16_t>(kFamilyObject | (type & kTypeMask)));
    w.F32(clock);
    w.U16(owner);
    w.U16(objectId);
}

// Reads only the header, so messages of any type and longer length pass. The family bits are
// masked away, not compared, and the fields are already overwritten when a non-finite clock makes
// it return false.
bool ObjectHeader::Decode(const void *message, int length)
{
    if (!message || length < kObjectHeaderSize) {
        return false;
    }
    WireReader r(message, length);
    type = static_cast<std::uint16_t>(r.U16() & kTypeMask);
    clock = r.F32();
    owner = r.U16();
    objectId = r.U16();
    return r.Ok() && IsFinite(clock);
}

// Maps one turn onto 0..255 and truncates: pi gives 127.5 and so 127, while -pi/2 is first lifted
// to about 4.712 and gives 191. A non-finite angle becomes 0.
std::uint8_t CastleConfig::PackAngle(float radians)
{
    constexpr float TwoPi = 6.2831853f;
    if (!std::isfinite(radians)) {
        return 0;
    }
    float a = std::fmod(radians, TwoPi);
    // fmod keeps the sign of its first operand, so a negative angle needs one turn added before it
    // can become an unsigned byte.
    if (a < 0.0f) {
        a += TwoPi;
    }
    const float v = a * 40.58451f;
    // Adding a turn to a tiny negative angle can round up to a full turn, so the top is capped
    // before the cast.
    return v >= 255.0f ? 255 : static_cast<std::uint8_t>(v);
}

namespace {

// A float to u16 after clamping into 0..65535 (NaN 0), truncating.
std::uint16_t ToU16(float v)
{
    // Written as a negated comparison so that NaN takes this branch as well. Casting NaN or a
    // float outside the target's range to an integer is undefined, hence both limits come before
    // the cast.
    if (!(v > 0.0f)) {
        return 0;
    }
    return v >= 65535.0f ? 65535 : static_cast<std::uint16_t>(v);
}

// The lower limit for n is 1 because the craft or castle counts itself. The upper limits match the
// arrays in the configs, so the loops over pods and prisoners stay inside them.
bool CountsFit(int n, int q)
{
    return n >= 1 && n <= MaxConfigPods && q >= 0 && q <= MaxConfigPrisoners;
}

// The count written is n, but only n - 1 entries follow, as the object itself has none; n = 1
// writes the count byte alone.
void WritePods(WireWriter &w, int n, const PodLink *pods)
{
    w.U8(static_cast<std::uint8_t>(n));
    for (int i = 0; i < n - 1; ++i) {
        w.U16(pods[i].pod);
        // Dock and parent share one word: dock 5 with parent 3 gives 5 * 1024 + 3 = 5123.
        w.U16(pods[i].Packed());
    }
}

void WritePrisoners(WireWriter &w, int q, const std::uint16_t *prisoners)
{
    w.U8(static_cast<std::uint8_t>(q));
    for (int i = 0; i < q; ++i) {
        w.U16(prisoners[i]);
    }
}

// Expects the reader to stand on the first entry. The count is not read here, since the parsers
// need it earlier to find the prisoner count.
void ReadPods(WireReader &r, int n, PodLink *pods)
{
    for (int i = 0; i < n - 1; ++i) {
        // The pod id is read in its own statement because C++ does not fix the order in which
        // arguments are evaluated; two reads inside one call could swap the words.
        const std::uint16_t pod = r.U16();
        pods[i] = PodLink::Unpack(pod, r.U16());
    }
}

void ReadPrisoners(WireReader &r, int q, std::uint16_t *prisoners)
{
    for (int i = 0; i < q; ++i) {
        prisoners[i] = r.U16();
    }
}

// Starts a builder: the header, with room for the whole length checked.
bool Begin(WireWriter &w, int capacity, int length, const ObjectHeader &h, std::uint16_t type)
{
    // The whole length is compared with the capacity before the first byte goes out, so a message
    // that is too long is refused without a partial write.
    if (!w.Ok() || length > capacity) {
        return false;
    }
    // The type is set on a copy, so the builder decides it whatever the caller left in h.type.
    ObjectHeader typed = h;
    typed.type = type;
    typed.Encode(w);
    return true;
}

// Returns the length only if exactly that many bytes were written. A body that no longer agrees
// with its Length constant therefore yields 0 instead of a message the parser would refuse.
int Finish(const WireWriter &w, int length)
{
    return w.Ok() && w.Position() == length ? length : 0;
}

float Squared(const Vec3 &v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

void ReadShorts3(WireReader &r, std::int16_t out[3])
{
    for (int i = 0; i < 3; ++i) {
        // The cast brings back the sign that WriteVector's cast to unsigned carried as plain bits:
        // 0xFFFF becomes -1.
        out[i] = static_cast<std::int16_t>(r.U16());
    }
}

void WriteVector(WireWriter &w, const Vec3 &v, float scale)
{
    std::int16_t s[3];
    NetPack::PackVector(v, scale, s);
    for (std::int16_t c : s) {
        w.U16(static_cast<std::uint16_t>(c));
    }
}

Vec3 ReadVector(WireReader &r, float scale)
{
    std::int16_t s[3];
    ReadShorts3(r, s);
    return NetPack::UnpackVector(s, scale);
}

} // namespace

// --- builders ---------------------------------------------------------------

int BuildCraftConfig(std::uint8_t *out, int capacity, const ObjectHeader &h, const CraftConfig &m)
{
    if (!CountsFit(m.podCount, m.prisonerCount)) {
        return 0;
    }
    // For n = 3 and q = 2 this is 26 bytes: header 10, state 1, n 1, two pods 8, q 1, two
    // prisoners 4, padding 1.
    const int length = CraftConfig::Length(m.podCount, m.prisonerCount);
    WireWriter w(out, capacity);
    if (!Begin(w, capacity, length, h, ObjCraftConfig)) {
        return 0;
    }
    const int state = m.state & 3;
    // Lives get four bits, so they are clamped rather than masked: 20 becomes 15, not 4. State 2
    // with 5 lives gives the byte 0x52.
    const int lives = m.lives < 0 ? 0 : (m.lives > 15 ? 15 : m.lives);
    w.U8(static_cast<std::uint8_t>(state | (lives << 4)));
    WritePods(w, m.podCount, m.pods);
    WritePrisoners(w, m.prisonerCount, m.prisoners);
    w.U8(0);
    return Finish(w, length);
}

int BuildCastleConfig(std::uint8_t *out, int capacity, const ObjectHeader &h, const CastleConfig &m)
{
    if (!CountsFit(m.podCount, m.prisonerCount) || m.siteCount < 0
        || m.siteCount > MaxConfigSites) {
        return 0;
    }
    const int length = CastleConfig::Length(m.siteCount, m.podCount, m.prisonerCount);
    WireWriter w(out, capacity);
    if (!Begin(w, capacity, length, h, ObjCastleConfig)) {
        return 0;
    }
    // The extra zero byte keeps the copy terminated even when m.name fills all its 16 characters,
    // where strncpy adds no terminator.
    char name[CastleNameWidth + 1] = {};
    std::strncpy(name, m.name, CastleNameWidth);
    w.Text(name, CastleNameWidth);
    // Both factors travel as thousandths in 16 bits: 1.0 becomes 1000, negative values become 0
    // and anything above 65.535 is capped there.
    w.U16(ToU16(m.damageFactor * 1000.0f));
    w.U16(ToU16(m.shield * 1000.0f));
    int bits = m.state & 7;
    bits |= m.hasShield ? 0x08 : 0;
    bits |= m.mayTurn ? 0x10 : 0;
    bits |= m.goalMarker ? 0x20 : 0;
    w.U8(static_cast<std::uint8_t>(bits));
    w.U8(static_cast<std::uint8_t>(m.siteCount));
    for (int i = 0; i < m.siteCount; ++i) {
        w.U8(CastleConfig::PackAngle(m.siteAngles[i]));
    }
    WritePods(w, m.podCount, m.pods);
    WritePrisoners(w, m.prisonerCount, m.prisoners);
    return Finish(w, length);
}

namespace {

// A message of fixed length: the header, then what body writes.
template <class Body>
int BuildFixed(std::uint8_t *out, int capacity, const ObjectHeader &h, std::uint16_t type,
    int length, Body body)
{
    WireWriter w(out, capacity);
    if (!Begin(w, capacity, length, h, type)) {
        return 0;
    }
    body(w);
    return Finish(w, length);
}

} // namespace

int BuildFire(std::uint8_t *out, int capacity, const ObjectHeader &h, const FireMessage &m)
{
    return BuildFixed(out, capacity, h, ObjFire, FireMessage::Length, [&](WireWriter &w) {
        w.U16(m.pod);
        w.U16(m.shot);
        WriteVector(w, m.muzzle, FireMessage::MuzzleScale);
        WriteVector(w, m.direction, FireMessage::DirectionScale);
    });
}

int BuildFireAtTarget(
    std::uint8_t *out, int capacity, const ObjectHeader &h, const FireAtTargetMessage &m)
{
    return BuildFixed(
        out, capacity, h, ObjFireAtTarget, FireAtTargetMessage::Length, [&](WireWriter &w) {
            w.U16(m.pod);
            w.U16(m.shot);
            m.target.Encode(w);
        });
}

int BuildFireAtPoint(
    std::uint8_t *out, int capacity, const ObjectHeader &h, const FireAtPointMessage &m)
{
    return BuildFixed(
        out, capacity, h, ObjFireAtPoint, FireAtPointMessage::Length, [&](WireWriter &w) {
            w.U16(m.pod);
            w.U16(m.shot);
            WriteVector(w, m.point, FireAtPointMessage::PointScale);
        });
}

int BuildCouple(std::uint8_t *out, int capacity, const ObjectHeader &h, const CoupleMessage &m)
{
    return BuildFixed(out, capacity, h, ObjCouple, CoupleMessage::Length, [&](WireWriter &w) {
        w.U16(m.link.pod);
        w.U16(m.link.Packed());
    });
}

int BuildKilledBy(std::uint8_t *out, int capacity, const ObjectHeader &h, const KilledByMessage &m)
{
    return BuildFixed(out, capacity, h, ObjKilledBy, KilledByMessage::Length,
        [&](WireWriter &w) { m.killer.Encode(w); });
}

int BuildShieldDown(std::uint8_t *out, int capacity, const ObjectHeader &h)
{
    return BuildFixed(out, capacity, h, ObjShieldDown, ShieldDownLength, [](WireWriter &) {});
}

int BuildPrisonerToCapsule(
    std::uint8_t *out, int capacity, const ObjectHeader &h, const PrisonerToCapsuleMessage &m)
{
    return BuildFixed(out, capacity, h, ObjPrisonerToCapsule, PrisonerToCapsuleMessage::Length,
        [&](WireWriter &w) {
            w.U16(m.prisoner);
            w.U16(m.capsule);
        });
}

// --- parsers ----------------------------------------------------------------

ObjectFault ParseCraftConfig(const void *message, int length, CraftConfig &m)
{
    // The smallest config: the header, the state, n = 1, q = 0, the padding.
    if (!message || length < CraftConfig::Length(1, 0)) {
        return ObjectFault::Length;
    }
    WireReader r(message, length);
    r.Seek(kObjectHeaderSize);
    // The minimum length checked above covers the state byte and n, so these two reads need no
    // check of their own.
    const int bits = r.U8();
    const int n = r.U8();
    if (n < 1 || n > MaxConfigPods) {
        return ObjectFault::Count;
    }
    // q sits after the pod entries; the length must hold it before it is read.
    const int qAt = 4 * n + 8;
    if (qAt >= length) {
        return ObjectFault::Length;
    }
    r.Seek(qAt);
    const int q = r.U8();
    if (q > MaxConfigPrisoners) {
        return ObjectFault::Count;
    }
    // Requires equality, so trailing bytes are refused as well as missing ones. Nothing has been
    // written to m up to here, and the pod and prisoner reads below now fit both the message and
    // the arrays.
    if (length != CraftConfig::Length(n, q)) {
        return ObjectFault::Length;
    }
    m.state = bits & 3;
    m.lives = bits >> 4;
    m.podCount = n;
    r.Seek(12);
    ReadPods(r, n, m.pods);
    r.Seek(qAt + 1);
    m.prisonerCount = q;
    ReadPrisoners(r, q, m.prisoners);
    return r.Ok() ? ObjectFault::None : ObjectFault::Length;
}

ObjectFault ParseCastleConfig(const void *message, int length, CastleConfig &m)
{
    if (!message || length < CastleConfig::Length(0, 1, 0)) {
        return ObjectFault::Length;
    }
    const auto *bytes = static_cast<const std::uint8_t *>(message);
    // Looks only at the 16 name bytes, which the minimum length guarantees are there. Fifteen
    // characters and a zero pass; sixteen characters without one are refused, so m.name is
    // terminated after the copy.
    if (!std::memchr(bytes + kObjectHeaderSize, 0, CastleNameWidth)) {
        return ObjectFault::Name;
    }
    WireReader r(message, length);
    r.Seek(kObjectHeaderSize + CastleNameWidth);
    // An integer divided by 1000 is finite and lies in 0..65.535, so neither value needs a
    // finiteness check.
    const float damage = r.U16() / 1000.0f;
    const float shield = r.U16() / 1000.0f;
    const int bits = r.U8();
    const int d = r.U8();
    if (d > MaxConfigSites) {
        return ObjectFault::Count;
    }
    // The site angles start at offset 32, one byte each, and push n back by d. With d = 2, n sits
    // at 34.
    const int nAt = 32 + d;
    if (nAt >= length) {
        return ObjectFault::Length;
    }
    r.Seek(nAt);
    const int n = r.U8();
    if (n < 1 || n > MaxConfigPods) {
        return ObjectFault::Count;
    }
    // The pods start at 33 + d and take 4 * (n - 1) bytes, which puts q at 29 + d + 4 * n. With d
    // = 2 and n = 3 that is 43, and one prisoner makes the whole message 46 bytes.
    const int qAt = 29 + d + 4 * n;
    if (qAt >= length) {
        return ObjectFault::Length;
    }
    r.Seek(qAt);
    const int q = r.U8();
    if (q > MaxConfigPrisoners) {
        return ObjectFault::Count;
    }
    if (length != CastleConfig::Length(d, n, q)) {
        return ObjectFault::Length;
    }
    std::memcpy(m.name, bytes + kObjectHeaderSize, CastleNameWidth);
    m.damageFactor = damage;
    m.shield = shield;
    m.state = bits & 7;
    m.hasShield = (bits & 0x08) != 0;
    m.mayTurn = (bits & 0x10) != 0;
    m.goalMarker = (bits & 0x20) != 0;
    m.siteCount = d;
    r.Seek(32);
    for (int i = 0; i < d; ++i) {
        m.siteAngles[i] = CastleConfig::UnpackAngle(r.U8());
    }
    m.podCount = n;
    r.Seek(nAt + 1);
    ReadPods(r, n, m.pods);
    m.prisonerCount = q;
    r.Seek(qAt + 1);
    ReadPrisoners(r, q, m.prisoners);
    return r.Ok() ? ObjectFault::None : ObjectFault::Length;
}

namespace {

// A message of fixed length: the length checked, then body reads it.
template <class Body>
ObjectFault ParseFixed(const void *message, int length, int expected, Body body)
{
    if (!message || length != expected) {
        return ObjectFault::Length;
    }
    WireReader r(message, length);
    r.Seek(kObjectHeaderSize);
    body(r);
    return r.Ok() ? ObjectFault::None : ObjectFault::Length;
}

} // namespace

ObjectFault ParseFire(const void *message, int length, FireMessage &m)
{
    // Decoded into a local because the vector check comes after the reads; m must keep its old
    // content when that check refuses the shot.
    FireMessage v;
    const ObjectFault f = ParseFixed(message, length, FireMessage::Length, [&](WireReader &r) {
        v.pod = r.U16();
        v.shot = r.U16();
        v.muzzle = ReadVector(r, FireMessage::MuzzleScale);
        v.direction = ReadVector(r, FireMessage::DirectionScale);
    });
    if (f != ObjectFault::None) {
        return f;
    }
    // A muzzle at the planet's centre has no up axis, a direction of next to
    // no length no forward axis: the fire matrix would be degenerate.
    if (Squared(v.muzzle) < 1.0f || Squared(v.direction) < 1e-4f) {
        return ObjectFault::ZeroVector;
    }
    m = v;
    return ObjectFault::None;
}

ObjectFault ParseFireAtTarget(const void *message, int length, FireAtTargetMessage &m)
{
    return ParseFixed(message, length, FireAtTargetMessage::Length, [&](WireReader &r) {
        m.pod = r.U16();
        m.shot = r.U16();
        m.target.Decode(r);
    });
}

ObjectFault ParseFireAtPoint(const void *message, int length, FireAtPointMessage &m)
{
    return ParseFixed(message, length, FireAtPointMessage::Length, [&](WireReader &r) {
        m.pod = r.U16();
        m.shot = r.U16();
        m.point = ReadVector(r, FireAtPointMessage::PointScale);
    });
}

ObjectFault ParseCouple(const void *message, int length, CoupleMessage &m)
{
    return ParseFixed(message, length, CoupleMessage::Length, [&](WireReader &r) {
        // A separate statement again fixes the order of the two reads, pod id first.
        const std::uint16_t pod = r.U16();
        m.link = PodLink::Unpack(pod, r.U16());
    });
}

ObjectFault ParseKilledBy(const void *message, int length, KilledByMessage &m)
{
    return ParseFixed(
        message, length, KilledByMessage::Length, [&](WireReader &r) { m.killer.Decode(r); });
}

ObjectFault ParseShieldDown(const void *message, int length)
{
    // With no body to read, the exact length is the whole check.
    return ParseFixed(message, length, ShieldDownLength, [](WireReader &) {});
}

ObjectFault ParsePrisonerToCapsule(const void *message, int length, PrisonerToCapsuleMessage &m)
{
    return ParseFixed(message, length, PrisonerToCapsuleMessage::Length, [&](WireReader &r) {
        m.prisoner = r.U16();
        m.capsule = r.U16();
    });
}
