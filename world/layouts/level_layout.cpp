// The level and castle record readers. Every read goes through a cursor that
// knows the record's end, and a list's whole size is checked before its
// first entry is read, so nothing past the record is ever touched.
#include "world/layouts/level_layout.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Parses binary level and castle records, low byte first, into lists and node trees. Each Read
// checks the tag, then pulls fields through one Cursor into a local layout and touches the object
// only on success. The level reader appends to the lists already there, while the castle reader
// replaces the whole object. The order of the reads is the record's format, so they cannot be
// rearranged.
constexpr float RadiansPerDegree = 0.017453292f;

// Keeps at_ at or below size_: a read checks for its bytes before it moves, and one that runs
// short leaves the position unchanged.
class Cursor {
public:
    // Null bytes count as size 0, so the first read fails instead of following the pointer.
    Cursor(const std::uint8_t *bytes, std::size_t size)
        : bytes_(bytes)
        , size_(bytes ? size : 0)
    {
    }

    // The subtraction cannot wrap because at_ never passes size_, whereas at_ + n could overflow
    // for a huge n.
    bool Has(std::size_t n) const { return n <= size_ - at_; }
    bool U16(std::uint16_t &v)
    {
        if (!Has(2)) {
            return false;
        }
        // The bytes 0x34 0x12 give 0x1234.
        v = std::uint16_t(bytes_[at_] | bytes_[at_ + 1] << 8);
        at_ += 2;
        return true;
    }
    bool I16(std::int16_t &v)
    {
        std::uint16_t u = 0;
        if (!U16(u)) {
            return false;
        }
        v = std::int16_t(u);
        return true;
    }
    bool U32(std::uint32_t &v)
    {
        std::uint16_t lo = 0, hi = 0;
        // All four bytes are asked for first, so a record with only two left does not lose them to
        // a half-read value.
        if (!Has(4) || !U16(lo) || !U16(hi)) {
            return false;
        }
        v = std::uint32_t(lo) | std::uint32_t(hi) << 16;
        return true;
    }
    bool F32(float &v)
    {
        std::uint32_t u = 0;
        if (!U32(u)) {
            return false;
        }
        // Copies the bit pattern; a plain conversion would turn the integer into a number of that
        // size.
        std::memcpy(&v, &u, 4);
        return true;
    }
    // An angle: refused when not finite.
    bool Angle(float &v) { return F32(v) && std::isfinite(v); }
    bool Bytes(void *out, std::size_t n)
    {
        if (!Has(n)) {
            return false;
        }
        std::memcpy(out, bytes_ + at_, n);
        at_ += n;
        return true;
    }
    bool Skip(std::size_t n)
    {
        if (!Has(n)) {
            return false;
        }
        at_ += n;
        return true;
    }

private:
    const std::uint8_t *bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A u16 count and that many entries of recordSize bytes, each read by one.
template <typename T, typename ReadOne>
bool ReadList(Cursor &in, std::size_t recordSize, std::vector<T> &out, ReadOne readOne)
{
    std::uint16_t n = 0;
    // A count of 3 with 12-byte entries needs 36 bytes. Checking before the reserve means a short
    // record with a large count allocates nothing. recordSize has to equal what readOne consumes,
    // padding included.
    if (!in.U16(n) || !in.Has(std::size_t(n) * recordSize)) {
        return false;
    }
    out.reserve(out.size() + n);
    for (int i = 0; i < n; i++) {
        T entry;
        if (!readOne(entry)) {
            // Entries read so far stay in out; the caller drops its whole local layout on failure.
            return false;
        }
        out.push_back(std::move(entry));
    }
    return true;
}

bool ReadNode(Cursor &in, CastleNode &node, int &nodesLeft)
{
    // The budget is passed by reference through the whole recursion, so it limits both the number
    // of nodes and the depth of the calls.
    if (--nodesLeft < 0) {
        return false;
    }
    std::uint16_t kind = 0;
    if (!in.U16(kind) || !in.I16(node.parentDock)) {
        return false;
    }
    node.kind = kind;
    // Children are stored depth first: a flag, then that child's entire subtree, then the next
    // child's flag. A leaf has a zero flag for each child.
    for (auto &child : node.child) {
        std::int16_t present = 0;
        if (!in.I16(present)) {
            return false;
        }
        // Any non-zero flag means a child follows; a zero leaves the pointer as it was.
        if (present) {
            child = std::make_unique<CastleNode>();
            if (!ReadNode(in, *child, nodesLeft)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool LevelLayout::Read(const std::uint8_t *bytes, std::size_t size)
{
    Cursor in(bytes, size);
    std::uint32_t tag = 0, flags = 0;
    if (!in.U32(tag) || tag != Tag || !in.U32(flags)) {
        return false;
    }
    // Read into a copy of the lists so that a refused record changes nothing.
    LevelLayout got;
    auto placeAngle = [&in](LevelPlaceAngle &e) {
        return in.Angle(e.a0) && in.Angle(e.a1) && in.Angle(e.angle);
    };
    auto place = [&in](LevelPlace &e) { return in.Angle(e.a0) && in.Angle(e.a1); };
    bool ok = ReadList(in, 12, got.starts, placeAngle)
        && ReadList(in, 12, got.ringStarts, placeAngle)
        && ReadList(in, 12, got.pods,
            [&in](LevelPod &e) { return in.U32(e.kind) && in.Angle(e.a0) && in.Angle(e.a1); })
        && ReadList(in, 20, got.podGroups,
            [&in](LevelPodGroup &e) {
                // Four 4-byte fields and the count make 18 bytes; the skip brings the entry to the
                // 20 given above.
                return in.U32(e.kind) && in.Angle(e.a0) && in.Angle(e.a1) && in.Angle(e.spread)
                    && in.I16(e.count) && in.Skip(2);
            })
        && ReadList(in, 12, got.spawnRegions, placeAngle)
        && ReadList(in, 12, got.enemyStarts, placeAngle)
        && ReadList(in, 12, got.castles,
            [&in](
                LevelCastle &e) { return in.Angle(e.a0) && in.Angle(e.a1) && in.Angle(e.heading); })
        && ReadList(in, 8, got.satellites, place);
    // Optional lists have no marker besides their flag bit, so the asteroids must be taken before
    // the capsules. A record without the bit goes straight on to the next part.
    if (ok && (flags & HasAsteroids)) {
        ok = ReadList(in, 16, got.asteroidGroups, [&in](LevelAsteroidGroup &e) {
            return in.Angle(e.a0) && in.Angle(e.a1) && in.Angle(e.radius) && in.I16(e.count)
                && in.Skip(2);
        });
    }
    if (ok && (flags & HasCapsules)) {
        ok = ReadList(in, 8, got.capsules, place);
    }
    if (!ok) {
        return false;
    }
    // Two 4-bit numbers packed in the flags: 0x320 gives numberA 2 and numberB 3.
    numberA = int((flags >> 4) & 15);
    numberB = int((flags >> 8) & 15);
    // Reading a second record therefore adds to the lists of the first, while numberA and numberB
    // take the second's values.
    auto append = [](auto &to, auto &from) {
        for (auto &e : from) {
            to.push_back(std::move(e));
        }
    };
    append(starts, got.starts);
    append(ringStarts, got.ringStarts);
    append(pods, got.pods);
    append(podGroups, got.podGroups);
    append(spawnRegions, got.spawnRegions);
    append(enemyStarts, got.enemyStarts);
    append(castles, got.castles);
    append(satellites, got.satellites);
    append(asteroidGroups, got.asteroidGroups);
    append(capsules, got.capsules);
    return true;
}

void CastleLayout::Clear()
{
    *this = CastleLayout();
}

bool CastleLayout::Read(const std::uint8_t *bytes, std::size_t size)
{
    Cursor in(bytes, size);
    CastleLayout got;
    std::uint32_t tag = 0, flags = 0;
    std::int16_t partCount = 0;
    // The tests stop at the first failure, so no later field is read from a wrong place.
    if (!in.U32(tag) || tag != Tag || !in.Bytes(got.modelName, 16) || !in.U32(flags)
        || !in.F32(got.damageFactor) || !in.F32(got.shieldStrength) || !in.I16(partCount)) {
        return false;
    }
    got.shield = flags & 1;
    got.turns = flags & 2;
    got.goal = flags & 4;
    // A negative part count is no part at all; each part takes 20 bytes at least.
    int parts = partCount > 0 ? partCount : 0;
    // The 20 bytes are 16 unused, 2 for the angle and 2 for the tree flag. Trees come on top and
    // are checked as they are read. Testing before the resize keeps a short record from claiming
    // many parts.
    if (!in.Has(std::size_t(parts) * 20)) {
        return false;
    }
    // One budget serves the trees of all parts together, not each part anew.
    int nodesLeft = MaxNodes;
    got.parts.resize(std::size_t(parts));
    for (CastlePart &part : got.parts) {
        std::uint16_t degrees = 0;
        std::int16_t hasTree = 0;
        if (!in.Bytes(part.unused, 16) || !in.U16(degrees) || !in.I16(hasTree)) {
            return false;
        }
        // Stored in whole degrees: 90 becomes about 1.5708.
        part.angle = float(degrees) * RadiansPerDegree;
        if (hasTree) {
            part.tree = std::make_unique<CastleNode>();
            if (!ReadNode(in, *part.tree, nodesLeft)) {
                return false;
            }
        }
    }
    // The prisoner count ends the record and is there only when this bit is set; otherwise the
    // layout keeps its default.
    if ((flags & 8) && !in.I16(got.prisoners)) {
        return false;
    }
    *this = std::move(got);
    return true;
}
