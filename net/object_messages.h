// The messages about single objects (family 0x2000): the assembly of a craft
// or a castle, shots, projectile targets and detonations, a prisoner boarding,
// a kill, a shield going down, a prisoner handed to a rescue capsule; and the
// six-byte reference by which a message names any object of the world. Each
// message is built and parsed byte by byte; a parser refuses any message
// whose length is not exactly what its counts give, and any value that could
// not have come from an honest sender.
#pragma once

#include "core/maths.h"
#include "net/wire.h"

#include <cstdint>

enum ObjectMessageType : std::uint16_t {
    ObjCraftConfig = 1,
    ObjCastleConfig = 2,
    ObjFire = 20,
    ObjFireAtTarget = 21,
    ObjFireAtPoint = 22,
    ObjCouple = 23,
    ObjKilledBy = 24,
    ObjShieldDown = 25,
    ObjPrisonerToCapsule = 26,
};

// The one-shot events (configs, couple, kill, shield, capsule) go reliably:
// one lost datagram would leave the machines different for the rest of the
// match. Shots, targets and detonations are replaced by the next ones.
bool ObjectMessageReliable(std::uint16_t type);
// Whether a system may send this type about an object that owner owns: only
// the owner speaks for its object, except that any machine reports a kill or
// a shield going down that happened on it.
bool ObjectSenderAllowed(std::uint16_t type, std::uint32_t sender, std::uint32_t owner);

// Why a received object message was refused.
enum class ObjectFault : int {
    None,
    Length,     // the length is not the one the layout and its counts give
    Count,      // a count of zero or beyond what any object holds
    Name,       // a name field without its terminator
    NotFinite,  // a float that is not a finite number
    ZeroVector, // a muzzle or direction too short to aim by
    Sender,     // the sender does not own the object
    Dock,       // a dock index the parent does not have
    Shot,       // a shot index the pod does not have
    Count_      // number of kinds
};
const char *ObjectFaultText(ObjectFault fault);

// Names any world object: a craft, castle or saucer by (owner system, object
// id), every other pod by (0, pod id). (0, 0) names nothing.
struct ObjectRef {
    static constexpr int Size = 6;
    std::uint32_t system = 0;
    std::uint16_t id = 0;

    bool IsNull() const { return system == 0 && id == 0; }
    void Encode(WireWriter &w) const;
    void Decode(WireReader &r);
    bool operator==(const ObjectRef &) const = default;
};

// The header every object message starts with (10 bytes): the message
// header and the object the message is about.
struct ObjectHeader {
    std::uint16_t type = 0; // without the family bit
    float clock = 0.0f;
    std::uint16_t owner = 0; // system that owns the object
    std::uint16_t objectId = 0;

    void Encode(WireWriter &w) const;
    // False when the message is shorter than the header or its clock is not
    // finite.
    bool Decode(const void *message, int length);
};

// Pod ids inside messages: the world pool's ids; these stand for the craft
// or castle itself.
constexpr std::uint16_t SelfPodId = 0xFFFF;
constexpr std::uint16_t SelfParentId = 0x3FF;
// The dock index of a prisoner aboard (-1 in six bits).
constexpr int PassengerDock = 63;

// One docked pod of an assembly: its pod id, its own dock index and its
// parent's pod id (10 bits, SelfParentId for the craft or castle).
struct PodLink {
    std::uint16_t pod = 0;
    std::uint8_t dock = 0; // 0..63
    std::uint16_t parent = 0;

    std::uint16_t Packed() const
    {
        return static_cast<std::uint16_t>(((dock & 63) << 10) | (parent & 0x3FF));
    }
    static PodLink Unpack(std::uint16_t pod, std::uint16_t packed)
    {
        return { pod, static_cast<std::uint8_t>(packed >> 10),
            static_cast<std::uint16_t>(packed & 0x3FF) };
    }
    bool operator==(const PodLink &) const = default;
};

// More than any craft (40) or castle (50) holds.
constexpr int MaxConfigPods = 64;
constexpr int MaxConfigPrisoners = 16;
constexpr int MaxConfigSites = 64;
constexpr int CastleNameWidth = 16;
// The largest object message these builders make.
constexpr int MaxObjectMessage
    = 33 + MaxConfigSites + 4 * MaxConfigPods + 1 + 2 * MaxConfigPrisoners + 1;

struct CraftConfig {
    int state = 0;    // 0..3
    int lives = 0;    // 0..15
    int podCount = 1; // n: the craft itself counted
    PodLink pods[MaxConfigPods - 1];
    int prisonerCount = 0;
    std::uint16_t prisoners[MaxConfigPrisoners] = {};

    static int Length(int n, int q) { return 4 * n + 2 * q + 10; }
};

struct CastleConfig {
    char name[CastleNameWidth] = {}; // at most 15 characters
    float damageFactor = 1.0f;
    float shield = 0.0f;
    int state = 0; // 0..7
    bool hasShield = false;
    bool mayTurn = false;
    bool goalMarker = false;
    int siteCount = 0; // d
    float siteAngles[MaxConfigSites] = {};
    int podCount = 1; // n: the castle itself counted
    PodLink pods[MaxConfigPods - 1];
    int prisonerCount = 0;
    std::uint16_t prisoners[MaxConfigPrisoners] = {};

    static int Length(int d, int n, int q) { return 30 + d + 4 * n + 2 * q; }
    // A site angle's byte: radians x 255 / 2 pi, the angle taken into 0..2 pi.
    static std::uint8_t PackAngle(float radians);
    static float UnpackAngle(std::uint8_t v) { return static_cast<float>(v) * 0.024639944f; }
};

struct FireMessage {
    static constexpr int Length = 26;
    static constexpr float MuzzleScale = 10.0f;
    static constexpr float DirectionScale = 32000.0f;
    std::uint16_t pod = 0;
    std::uint16_t shot = 0;
    Vec3 muzzle;    // world position, decoded
    Vec3 direction; // the Z axis of the pod's world matrix, decoded
};

struct FireAtTargetMessage {
    static constexpr int Length = 20;
    std::uint16_t pod = 0;
    std::uint16_t shot = 0;
    ObjectRef target;
};

struct FireAtPointMessage {
    static constexpr int Length = 20;
    static constexpr float PointScale = 10.0f;
    std::uint16_t pod = 0;
    std::uint16_t shot = 0;
    Vec3 point;
};

struct CoupleMessage {
    static constexpr int Length = 14;
    PodLink link;
};

struct KilledByMessage {
    static constexpr int Length = 16;
    ObjectRef killer;
};

constexpr int ShieldDownLength = 10;

struct PrisonerToCapsuleMessage {
    static constexpr int Length = 14;
    std::uint16_t prisoner = 0;
    std::uint16_t capsule = 0;
};

// Builders: the whole message into out (room for capacity bytes); each
// returns its length, or 0 when it does not fit or a count is out of range.
int BuildCraftConfig(std::uint8_t *out, int capacity, const ObjectHeader &h, const CraftConfig &m);
int BuildCastleConfig(
    std::uint8_t *out, int capacity, const ObjectHeader &h, const CastleConfig &m);
int BuildFire(std::uint8_t *out, int capacity, const ObjectHeader &h, const FireMessage &m);
int BuildFireAtTarget(
    std::uint8_t *out, int capacity, const ObjectHeader &h, const FireAtTargetMessage &m);
int BuildFireAtPoint(
    std::uint8_t *out, int capacity, const ObjectHeader &h, const FireAtPointMessage &m);
int BuildCouple(std::uint8_t *out, int capacity, const ObjectHeader &h, const CoupleMessage &m);
int BuildKilledBy(std::uint8_t *out, int capacity, const ObjectHeader &h, const KilledByMessage &m);
int BuildShieldDown(std::uint8_t *out, int capacity, const ObjectHeader &h);
int BuildPrisonerToCapsule(
    std::uint8_t *out, int capacity, const ObjectHeader &h, const PrisonerToCapsuleMessage &m);

// Parsers of whole received messages (header included); each checks the
// length against the layout and its counts and fills m only when it gives
// ObjectFault::None.
ObjectFault ParseCraftConfig(const void *message, int length, CraftConfig &m);
ObjectFault ParseCastleConfig(const void *message, int length, CastleConfig &m);
ObjectFault ParseFire(const void *message, int length, FireMessage &m);
ObjectFault ParseFireAtTarget(const void *message, int length, FireAtTargetMessage &m);
ObjectFault ParseFireAtPoint(const void *message, int length, FireAtPointMessage &m);
ObjectFault ParseCouple(const void *message, int length, CoupleMessage &m);
ObjectFault ParseKilledBy(const void *message, int length, KilledByMessage &m);
ObjectFault ParseShieldDown(const void *message, int length);
ObjectFault ParsePrisonerToCapsule(const void *message, int length, PrisonerToCapsuleMessage &m);
