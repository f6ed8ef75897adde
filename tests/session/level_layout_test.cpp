// The level and castle readers: the generated archive's records, hand-made
// records for each list, flag and bit, every cut of a record (each cut in a
// buffer of its own length, so the sanitizer build catches a read past it),
// non-finite angles and counts that run past the end.
#include "core/gamedata.h"
#include "core/strings.h"
#include "world/layouts/level_layout.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

// Builds binary records byte by byte in little-endian order; each writer returns the object, so a
// record reads as one chain of fields. Level and Castle put whole records together from it, and
// ReadCopy hands them to the readers. The tests then check the fields, and cut or damage the same
// bytes to check that a refused record leaves its layout alone.
class Bytes {
public:
    // Keeps only the low 16 bits of v, low byte first: 0xFFFF from a caller becomes FF FF, and
    // anything above bit 15 is dropped.
    Bytes &U16(std::uint32_t v)
    {
        data.push_back(std::uint8_t(v & 0xFF));
        data.push_back(std::uint8_t((v >> 8) & 0xFF));
        return *this;
    }
    // The low half goes first, so 0x12345678 is stored as 78 56 34 12.
    Bytes &U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Bytes &F32(float f)
    {
        // The float's bit pattern is copied, not its value converted, so NaN and infinity would
        // survive as well.
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        return U32(u);
    }
    Bytes &Zeros(std::size_t n)
    {
        data.insert(data.end(), n, 0);
        return *this;
    }
    // A fixed field of 16 bytes: a shorter text is padded with zeros, one of 16 or more fills it
    // and leaves no terminator.
    Bytes &Text16(const char *s)
    {
        char b[16] = {};
        std::memcpy(b, s, std::min<std::size_t>(std::strlen(s), 16));
        data.insert(data.end(), b, b + 16);
        return *this;
    }
    std::vector<std::uint8_t> data;
};

// A level record: every list given as (count, bytes of its entries).
struct ListBytes {
    // Kept apart from the entries so that a test can claim more entries than it supplies.
    int count = 0;
    Bytes entries;
};

// Writes the tag, the flags and then the lists in record order. A list the caller leaves out still
// gets its count of 0, so Level(0, {}) is 8 + 8 * 2 = 24 bytes.
std::vector<std::uint8_t> Level(std::uint32_t flags, const std::vector<ListBytes> &lists)
{
    Bytes b;
    b.U32(LevelLayout::Tag).U32(flags);
    for (std::size_t k = 0; k < 10; k++) {
        // Lists 8 and 9 exist only when flag bit 0 or 1 is set; without the bit not even a count
        // is written, and entries given for them are dropped.
        if (k >= 8 && !(flags & (1u << (k - 8)))) {
            continue;
        }
        const ListBytes *l = k < lists.size() ? &lists[k] : nullptr;
        b.U16(l ? std::uint32_t(l->count) : 0);
        if (l) {
            b.data.insert(b.data.end(), l->entries.data.begin(), l->entries.data.end());
        }
    }
    return b.data;
}

// A level with one entry in list k (0-based), its values 1, 2, 3... in order.
std::vector<std::uint8_t> OneEntry(int k, std::uint32_t flags)
{
    // The floats are quarters, which a float holds exactly, so the tests can compare them with
    // EXPECT_EQ.
    std::vector<ListBytes> lists(10);
    Bytes &e = lists[std::size_t(k)].entries;
    lists[std::size_t(k)].count = 1;
    switch (k) {
    case 2:
        e.U32(5).F32(0.25f).F32(0.5f);
        break;
    case 3:
        e.U32(9).F32(0.25f).F32(0.5f).F32(0.75f).U16(7).Zeros(2);
        // The two zero bytes belong to the entry, making it 20 bytes. A reader that left them out
        // would finish two bytes early and accept the last cuts, which the cut loop would report.
        break;
    case 7:
    case 9:
        e.F32(0.25f).F32(0.5f);
        break;
    case 8:
        e.F32(0.25f).F32(0.5f).F32(0.75f).U16(12).Zeros(2);
        break;
    default:
        e.F32(0.25f).F32(0.5f).F32(0.75f);
        break;
    }
    return Level(flags, lists);
}

// The layout is passed in, not made here, so a caller can check what a failed read left in it. The
// size must not exceed bytes.size(), as the copy's end is computed from it.
bool ReadCopy(LevelLayout &layout, const std::vector<std::uint8_t> &bytes, std::size_t size)
{
    // A buffer of exactly the cut's length: a read past it is caught.
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
    return layout.Read(cut.data(), cut.size());
}

// The same exact-length copy for castle records. A size of 0 gives an empty vector, whose data()
// may be null.
bool ReadCopy(CastleLayout &layout, const std::vector<std::uint8_t> &bytes, std::size_t size)
{
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
    return layout.Read(cut.data(), cut.size());
}

std::size_t ListSizes(const LevelLayout &l, std::vector<std::size_t> *each = nullptr)
{
    // The order is that of the lists in the record, so an index here is the same k as in OneEntry
    // and LevelListCase::list; reordering it would check the wrong list.
    std::vector<std::size_t> n = { l.starts.size(), l.ringStarts.size(), l.pods.size(),
        l.podGroups.size(), l.spawnRegions.size(), l.enemyStarts.size(), l.castles.size(),
        l.satellites.size(), l.asteroidGroups.size(), l.capsules.size() };
    std::size_t total = 0;
    for (std::size_t v : n) {
        total += v;
    }
    if (each) {
        *each = n;
    }
    return total;
}

// ---------------------------------------------------------------------------------------------
// The generated archive

TEST(GeneratedLayouts, EveryLevelAndCastleRecordReads)
{
    GameData data;
    ASSERT_TRUE(data.Open(TETHERIX_GDT_FILE)) << data.LastError();
    std::vector<std::string> levels;
    // Tries the names Arcade01 to Arcade99, the number padded to two digits, and below Death1 to
    // Death5. Names the archive lacks are skipped, so gaps in the numbering are no failure.
    for (int n = 1; n <= 99; n++) {
        char name[32];
        std::snprintf(name, sizeof name, "Arcade%02d", n);
        levels.push_back(name);
    }
    for (int n = 1; n <= 5; n++) {
        levels.push_back("Death" + std::to_string(n));
    }
    int found = 0;
    for (const std::string &name : levels) {
        BinaryBlob *level = data.GetBinary(name.c_str());
        if (!level) {
            continue;
        }
        found++;
        SCOPED_TRACE(name);
        LevelLayout layout;
        ASSERT_TRUE(layout.Read(level->Data(), level->Size()));
        // Either kind of start is enough; only a level with both lists empty fails.
        EXPECT_FALSE(layout.starts.empty() && layout.ringStarts.empty()) << "a level needs a start";
        // A castle record is optional and is found by name alone: Arcade07 would have
        // Arcade07Castle.
        if (BinaryBlob *castle = data.GetBinary((name + "Castle").c_str())) {
            CastleLayout c;
            ASSERT_TRUE(c.Read(castle->Data(), castle->Size()));
            EXPECT_NE(c.modelName[0], 0);
            EXPECT_FALSE(c.parts.empty());
        }
    }
    // The archive is built with the levels and arenas: none is a broken build.
    EXPECT_GT(found, 0) << "the archive holds no level records";
}

// ---------------------------------------------------------------------------------------------
// Hand-made level records: each list, each flag

struct LevelListCase {
    const char *name;
    int list;
    std::uint32_t flags;
};

// The last two rows set both flags, so the list under test has an empty optional list after it
// (list 8) or before it (list 9).
const LevelListCase kLevelLists[] = {
    { "StartPoints", 0, 0 },
    { "RingStart", 1, 0 },
    { "SinglePods", 2, 0 },
    { "PodGroups", 3, 0 },
    { "SpawnRegions", 4, 0 },
    { "EnemyStarts", 5, 0 },
    { "Castles", 6, 0 },
    { "Satellites", 7, 0 },
    { "AsteroidGroups", 8, LevelLayout::HasAsteroids },
    { "Capsules", 9, LevelLayout::HasCapsules },
    { "AsteroidsWithCapsuleFlag", 8, LevelLayout::HasAsteroids | LevelLayout::HasCapsules },
    { "CapsulesWithAsteroidFlag", 9, LevelLayout::HasAsteroids | LevelLayout::HasCapsules },
};

class LevelLists : public ::testing::TestWithParam<LevelListCase> { };

TEST_P(LevelLists, EntryLandsInItsListAndEveryCutIsRefused)
{
    const LevelListCase &c = GetParam();
    // 0x5A0 leaves bits 0 and 1 to the case's own flags and fills the bits above them: the hex
    // digit A at bits 4 to 7 must come back as numberA 10, the 5 at bits 8 to 11 as numberB 5.
    std::vector<std::uint8_t> bytes = OneEntry(c.list, c.flags | 0x5A0);
    LevelLayout layout;
    ASSERT_TRUE(ReadCopy(layout, bytes, bytes.size()));
    std::vector<std::size_t> sizes;
    // A total of one together with one in the expected list shows that the entry landed nowhere
    // else.
    EXPECT_EQ(ListSizes(layout, &sizes), 1u);
    EXPECT_EQ(sizes[std::size_t(c.list)], 1u);
    EXPECT_EQ(layout.numberA, 10);
    EXPECT_EQ(layout.numberB, 5);
    switch (c.list) {
    case 1:
        EXPECT_EQ(layout.ringStarts[0].angle, 0.75f);
        break;
    case 2:
        EXPECT_EQ(layout.pods[0].kind, 5u);
        EXPECT_EQ(layout.pods[0].a1, 0.5f);
        break;
    case 3:
        EXPECT_EQ(layout.podGroups[0].kind, 9u);
        EXPECT_EQ(layout.podGroups[0].spread, 0.75f);
        EXPECT_EQ(layout.podGroups[0].count, 7);
        break;
    case 6:
        EXPECT_EQ(layout.castles[0].heading, 0.75f);
        // A level's castle entry is just three floats, so the layout nested in it still has its
        // default factor.
        EXPECT_EQ(layout.castles[0].layout.damageFactor, 1.0f);
        break;
    case 8:
        EXPECT_EQ(layout.asteroidGroups[0].radius, 0.75f);
        EXPECT_EQ(layout.asteroidGroups[0].count, 12);
        break;
    case 9:
        EXPECT_EQ(layout.capsules[0].a0, 0.25f);
        EXPECT_EQ(layout.capsules[0].a1, 0.5f);
        break;
    default:
        break;
    }
    // Each cut gets a fresh layout, since a successful read appends. The flags precede the lists
    // in the record, so numberA staying 0 shows that nothing is stored before the whole record has
    // been read.
    for (std::size_t cut = 0; cut < bytes.size(); cut++) {
        LevelLayout untouched;
        EXPECT_FALSE(ReadCopy(untouched, bytes, cut)) << "cut at " << cut;
        EXPECT_EQ(ListSizes(untouched), 0u);
        EXPECT_EQ(untouched.numberA, 0);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique
// in the suite.
INSTANTIATE_TEST_SUITE_P(Layouts, LevelLists, ::testing::ValuesIn(kLevelLists),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LevelRecord, WithoutFlagsItEndsAfterTheSatellites)
{
    // Bytes after the satellite list are not lists 9 and 10 without their bits.
    std::vector<std::uint8_t> bytes = Level(0, {});
    Bytes tail;
    // A reader that went on regardless would fail the test either way: as asteroids, one entry
    // needs 16 bytes and only 14 follow the count; as capsules, one entry would be found.
    tail.U16(1).F32(0.1f).F32(0.2f).F32(0.3f).U16(0);
    bytes.insert(bytes.end(), tail.data.begin(), tail.data.end());
    LevelLayout layout;
    ASSERT_TRUE(layout.Read(bytes.data(), bytes.size()));
    EXPECT_EQ(ListSizes(layout), 0u);
}

TEST(LevelRecord, ASecondReadAppends)
{
    std::vector<std::uint8_t> bytes = OneEntry(0, 0);
    LevelLayout layout;
    ASSERT_TRUE(layout.Read(bytes.data(), bytes.size()));
    ASSERT_TRUE(layout.Read(bytes.data(), bytes.size()));
    // Read does not clear the lists first, so whoever wants just one record's entries must start
    // from a fresh layout.
    EXPECT_EQ(layout.starts.size(), 2u);
}

TEST(LevelRecord, WrongTagAndHugeCountsAreRefusedWithTheLayoutUntouched)
{
    std::vector<std::uint8_t> good = OneEntry(0, 0);
    LevelLayout layout;
    // The layout holds one start before the bad records come, so the final count of 1 shows both
    // that nothing was added and that nothing was cleared.
    ASSERT_TRUE(layout.Read(good.data(), good.size()));

    std::vector<std::uint8_t> wrongTag = good;
    wrongTag[0] ^= 1;
    EXPECT_FALSE(layout.Read(wrongTag.data(), wrongTag.size()));
    // The size alone would pass for a complete header, so the null pointer itself has to be
    // refused.
    EXPECT_FALSE(layout.Read(nullptr, 100));

    // A count of 65535 with one entry behind it.
    std::vector<std::uint8_t> huge = good;
    // Bytes 8 and 9, right after the tag and flags, are the first list's count. It now claims
    // 65535 * 12 bytes where 26 follow.
    huge[8] = huge[9] = 0xFF;
    EXPECT_FALSE(ReadCopy(layout, huge, huge.size()));
    // A later list's count past the end, after good lists.
    std::vector<ListBytes> lists(10);
    lists[0].count = 1;
    lists[0].entries.F32(0).F32(0).F32(0);
    // Three entries need 36 bytes, but 16 remain: the one entry and the two empty lists after it.
    // The good start in list 0 has been passed by then and must still not be added.
    lists[5].count = 3;
    lists[5].entries.F32(0).F32(0).F32(0);
    std::vector<std::uint8_t> late = Level(0, lists);
    EXPECT_FALSE(ReadCopy(layout, late, late.size()));
    EXPECT_EQ(ListSizes(layout), 1u);
    EXPECT_EQ(layout.numberA, 0);
}

// Every angle of every list, made NaN or infinite, refuses the record.
TEST(LevelRecord, NonFiniteAnglesAreRefused)
{
    struct AngleAt {
        int list;
        std::uint32_t flags;
        std::size_t offset; // of the angle in the entry
    };
    // Offsets are in bytes from the start of the entry. In list 3 the kind takes bytes 0 to 3, so
    // 4 is its first float and 12 the spread.
    const AngleAt angles[] = { { 0, 0, 0 }, { 0, 0, 4 }, { 0, 0, 8 }, { 1, 0, 8 }, { 2, 0, 4 },
        { 2, 0, 8 }, { 3, 0, 4 }, { 3, 0, 12 }, { 4, 0, 8 }, { 5, 0, 8 }, { 6, 0, 8 }, { 7, 0, 4 },
        { 8, 1, 0 }, { 8, 1, 8 }, { 9, 2, 4 } };
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
    for (const AngleAt &a : angles) {
        std::vector<std::uint8_t> bytes = OneEntry(a.list, a.flags);
        // The entry starts after the header and the empty lists before it
        // (without its flag, the asteroid list is not there).
        std::size_t before = a.list == 9 && !(a.flags & 1) ? 8 : std::size_t(a.list);
        // Header, the counts of the empty lists before, the list's own count, then the offset. For
        // list 9 with flag 2 that is 8 + 16 + 2 + 4 = 30, the capsule's second float.
        std::size_t at = 8 + 2 * before + 2 + a.offset;
        for (float f : bad) {
            SCOPED_TRACE("list " + std::to_string(a.list + 1) + " offset "
                + std::to_string(a.offset) + " value " + std::to_string(f));
            std::vector<std::uint8_t> b = bytes;
            std::memcpy(&b[at], &f, 4);
            LevelLayout layout;
            EXPECT_FALSE(layout.Read(b.data(), b.size()));
            EXPECT_EQ(ListSizes(layout), 0u);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Hand-made castle records: each flag, parts with and without trees, nodes

// A leaf: kind, index, six zero flags.
void Leaf(Bytes &b, int kind, int index)
{
    // A negative index is stored as 16-bit two's complement, -1 as 0xFFFF.
    b.U16(std::uint32_t(kind)).U16(std::uint32_t(std::uint16_t(std::int16_t(index))));
    for (int i = 0; i < 6; i++) {
        b.U16(0);
    }
}

// One castle record and what it must read as. The parts function writes its own count, which lets
// a case give a count that does not match, such as 0xFFFF, expected to read as no parts.
struct CastleCase {
    const char *name;
    std::uint32_t flags;
    std::function<void(Bytes &)> parts; // writes the part count and the parts
    int prisonerField;                  // written after the parts when >= 0
    std::function<void(const CastleLayout &)> check;
};

const CastleCase kCastles[] = {
    { "NoParts", 0, [](Bytes &b) { b.U16(0); }, -1,
        [](const CastleLayout &c) {
            EXPECT_TRUE(c.parts.empty());
            EXPECT_FALSE(c.shield || c.turns || c.goal);
            EXPECT_EQ(c.prisoners, 0);
        } },
    { "ShieldBit", 1, [](Bytes &b) { b.U16(0); }, -1,
        [](const CastleLayout &c) {
            EXPECT_TRUE(c.shield);
            EXPECT_FALSE(c.turns || c.goal);
        } },
    { "TurnBit", 2, [](Bytes &b) { b.U16(0); }, -1,
        [](const CastleLayout &c) {
            EXPECT_TRUE(c.turns);
            EXPECT_FALSE(c.shield || c.goal);
        } },
    { "GoalBit", 4, [](Bytes &b) { b.U16(0); }, -1,
        [](const CastleLayout &c) {
            EXPECT_TRUE(c.goal);
            EXPECT_FALSE(c.shield || c.turns);
        } },
    { "PrisonerBit", 8, [](Bytes &b) { b.U16(0); }, 3,
        [](const CastleLayout &c) { EXPECT_EQ(c.prisoners, 3); } },
    { "PrisonerBitWithNone", 8, [](Bytes &b) { b.U16(0); }, 0,
        [](const CastleLayout &c) { EXPECT_EQ(c.prisoners, 0); } },
    { "EmptySite", 0, [](Bytes &b) { b.U16(1).Zeros(16).U16(90).U16(0); }, -1,
        [](const CastleLayout &c) {
            ASSERT_EQ(c.parts.size(), 1u);
            // The record stores whole degrees and the layout radians: 90 becomes pi / 2.
            EXPECT_NEAR(c.parts[0].angle, 1.5707963f, 1e-5f);
            EXPECT_EQ(c.parts[0].tree, nullptr);
        } },
    { "LeafTree", 0,
        [](Bytes &b) {
            // A part is 16 bytes, the angle in degrees and a flag; only when the flag is 1 does a
            // tree's root node follow.
            b.U16(1).Zeros(16).U16(180).U16(1);
            Leaf(b, 9, 0);
        },
        -1,
        [](const CastleLayout &c) {
            ASSERT_EQ(c.parts.size(), 1u);
            ASSERT_NE(c.parts[0].tree, nullptr);
            EXPECT_EQ(c.parts[0].tree->kind, 9);
            EXPECT_EQ(c.parts[0].tree->parentDock, 0);
            for (const auto &child : c.parts[0].tree->child) {
                EXPECT_EQ(child, nullptr);
            }
        } },
    { "ChildrenInTheirSlots", 8,
        [](Bytes &b) {
            b.U16(2).Zeros(16).U16(0).U16(0);
            b.Zeros(16).U16(45).U16(1);
            // A cargo pod with a cannon in slot 0 and a fuel pod in slot 5,
            // which carries a mine in its slot 2.
            b.U16(1).U16(1);
            // Nodes are stored depth first: a slot's flag of 1 is followed at once by the whole
            // child, and only then comes the flag of the next slot.
            b.U16(1);
            Leaf(b, 5, 3);
            for (int i = 1; i < 5; i++) {
                b.U16(0);
            }
            b.U16(1);
            b.U16(4).U16(2).U16(0).U16(0).U16(1);
            Leaf(b, 7, 4);
            // Slots 3 to 5 of the inner pod. Slot 5 was the root's last, so this ends the tree
            // too, and the prisoner count comes next.
            b.U16(0).U16(0).U16(0);
        },
        2,
        [](const CastleLayout &c) {
            ASSERT_EQ(c.parts.size(), 2u);
            // A part without a tree keeps its place in the list, so the tree is found at index 1.
            EXPECT_EQ(c.parts[0].tree, nullptr);
            const CastleNode *root = c.parts[1].tree.get();
            ASSERT_NE(root, nullptr);
            EXPECT_EQ(root->kind, 1);
            ASSERT_NE(root->child[0], nullptr);
            EXPECT_EQ(root->child[0]->kind, 5);
            EXPECT_EQ(root->child[0]->parentDock, 3);
            for (int i = 1; i < 5; i++) {
                EXPECT_EQ(root->child[i], nullptr);
            }
            ASSERT_NE(root->child[5], nullptr);
            EXPECT_EQ(root->child[5]->kind, 4);
            ASSERT_NE(root->child[5]->child[2], nullptr);
            EXPECT_EQ(root->child[5]->child[2]->kind, 7);
            EXPECT_EQ(root->child[5]->child[2]->parentDock, 4);
            EXPECT_EQ(c.prisoners, 2);
        } },
    { "NegativePartCountIsNone", 0, [](Bytes &b) { b.U16(0xFFFF); }, -1,
        [](const CastleLayout &c) { EXPECT_TRUE(c.parts.empty()); } },
};

std::vector<std::uint8_t> Castle(const CastleCase &c)
{
    Bytes b;
    b.U32(CastleLayout::Tag).Text16("CastlePod03").U32(c.flags).F32(2.5f).F32(40.0f);
    c.parts(b);
    // The field has to be there exactly when flag bit 8 is set: without it the record would be too
    // short, and as an extra it would let some cuts be accepted.
    if (c.prisonerField >= 0) {
        b.U16(std::uint32_t(c.prisonerField));
    }
    return b.data;
}

class CastleRecords : public ::testing::TestWithParam<CastleCase> { };

TEST_P(CastleRecords, FieldsReadAndEveryCutIsRefused)
{
    const CastleCase &c = GetParam();
    std::vector<std::uint8_t> bytes = Castle(c);
    CastleLayout layout;
    ASSERT_TRUE(ReadCopy(layout, bytes, bytes.size()));
    EXPECT_STREQ(layout.modelName, "CastlePod03");
    EXPECT_EQ(layout.damageFactor, 2.5f);
    EXPECT_EQ(layout.shieldStrength, 40.0f);
    c.check(layout);
    for (std::size_t cut = 0; cut < bytes.size(); cut++) {
        CastleLayout untouched;
        EXPECT_FALSE(ReadCopy(untouched, bytes, cut)) << "cut at " << cut;
        // The name stands near the front of the record, so finding it empty after even the longest
        // cut shows that fields are stored only once everything has been read.
        EXPECT_EQ(untouched.modelName[0], 0);
        EXPECT_TRUE(untouched.parts.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, CastleRecords, ::testing::ValuesIn(kCastles),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CastleRecord, WrongTagLeavesTheDefaults)
{
    // Entry 1 is ShieldBit, whose shield flag and factors all differ from the defaults checked
    // below. A case inserted ahead of it would weaken this test.
    std::vector<std::uint8_t> bytes = Castle(kCastles[1]);
    bytes[3] ^= 0x40;
    CastleLayout layout;
    EXPECT_FALSE(layout.Read(bytes.data(), bytes.size()));
    EXPECT_EQ(layout.damageFactor, 1.0f);
    EXPECT_EQ(layout.shieldStrength, 1.0f);
    EXPECT_FALSE(layout.shield);
}

TEST(CastleRecord, AFullModelNameHasNoTerminator)
{
    Bytes b;
    b.U32(CastleLayout::Tag).Text16("CastlePod0123456").U32(0).F32(1).F32(1).U16(0);
    CastleLayout layout;
    ASSERT_TRUE(layout.Read(b.data.data(), b.data.size()));
    // The length is given because the name fills all 16 bytes; a plain C string read would run on
    // past the field.
    EXPECT_EQ(std::string(layout.modelName, 16), "CastlePod0123456");
}

// A chain of pods deeper than the pod table could hold is refused, without
// running the reader's recursion deep; one that fits is read.
TEST(CastleRecord, TreesBeyondThePodTableAreRefused)
{
    for (int pods : { CastleLayout::MaxNodes, CastleLayout::MaxNodes + 1, 20000 }) {
        SCOPED_TRACE(pods);
        Bytes b;
        b.U32(CastleLayout::Tag).Text16("CastlePod01").U32(0).F32(1).F32(1);
        b.U16(1).Zeros(16).U16(0).U16(1);
        for (int i = 0; i < pods; i++) {
            b.U16(1).U16(0).U16(1); // a cargo pod whose slot 0 holds the next
        }
        // Dropped so that the innermost pod can get six zero flags from the loop below, like any
        // leaf.
        b.data.resize(b.data.size() - 2); // the last one's first flag
        for (int i = 0; i < pods; i++) {
            // Closes the pods from the inside out: six empty slots for the innermost, five for the
            // others, whose slot 0 is taken. Every pod comes to 16 bytes, so the record is
            // complete at any length and only the node limit can refuse it.
            for (int k = 0; k < (i == 0 ? 6 : 5); k++) {
                b.U16(0);
            }
        }
        CastleLayout layout;
        EXPECT_EQ(ReadCopy(layout, b.data, b.data.size()), pods <= CastleLayout::MaxNodes);
    }
}

} // namespace
