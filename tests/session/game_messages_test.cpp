// The game messages' codecs: a world split into pieces within the payload
// limit and read back whole, the refusal of damaged and hostile messages,
// the finale's angle step, the award filter and printable text.
#include "session/game_messages.h"
#include "session/result_table.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

constexpr float Pi = 3.14159265f;

// Keeps a copy of each piece, so the tests can parse, measure or damage the bytes after the writer
// has returned.
class CollectingSink : public WorldPieceSink {
public:
    void Piece(const std::uint8_t *message, int length) override
    {
        pieces.emplace_back(message, message + length);
    }
    std::vector<std::vector<std::uint8_t>> pieces;
};

// Owns the entries that WorldLists merely points to. The same contents result from the same three
// counts.
struct World {
    std::vector<WorldPodEntry> pods;
    std::vector<WorldAsteroidEntry> asteroids;
    std::vector<Quaternion> capsules;

    World(int p, int a, int c)
    {
        for (int i = 0; i < p; i++) {
            WorldPodEntry e;
            e.kind = static_cast<std::uint16_t>(1 + i % 13);
            // The first pod is the one with health 0, so a world of two or more pods covers both
            // an inactive and a healthy one.
            e.health = i == 0 ? 0.0f : 0.75f;
            e.velocity = { 0.01f, 0.0f, -0.02f };
            pods.push_back(e);
        }
        for (int i = 0; i < a; i++) {
            WorldAsteroidEntry e;
            e.sizeClass = static_cast<std::uint16_t>(i % 3);
            e.angularVelocity = { 0.0f, 0.05f, 0.0f };
            asteroids.push_back(e);
        }
        capsules.resize(std::size_t(c));
    }
    // The pointers stay valid only while this World lives and its vectors keep their size, so the
    // result is meant to be used within the writer's call.
    WorldLists Lists() const
    {
        return { pods.data(), int(pods.size()), asteroids.data(), int(asteroids.size()),
            capsules.data(), int(capsules.size()) };
    }
};

// Every piece parsed in turn; answers the totals, or -1 at the first fault.
struct Totals {
    int pods = 0, asteroids = 0, capsules = 0;
    // Lets a test compare the three sums in a single EXPECT_EQ.
    bool operator==(const Totals &) const = default;
};
// Adds up the counts of the separately parsed pieces. The checks inside are EXPECTs, so a failing
// piece is reported with its index and the loop still goes on to the next.
Totals ReadPieces(const std::vector<std::vector<std::uint8_t>> &pieces, bool setup)
{
    Totals t;
    for (std::size_t i = 0; i < pieces.size(); i++) {
        SCOPED_TRACE(i);
        const auto &m = pieces[i];
        EXPECT_LE(int(m.size()), kMaxPayload);
        // The first piece carries the plain type and the later ones the continuation type. With
        // setup false, piece 0 must be Level and piece 1 LevelMore.
        const int type = i == 0 ? (setup ? GameMsg::Setup : GameMsg::Level)
                                : (setup ? GameMsg::SetupMore : GameMsg::LevelMore);
        EXPECT_EQ(GameMsg::TypeOf(m.data(), int(m.size())), type);
        // A fresh view for each piece, so no count can be left over from the piece before.
        WorldPieceView view;
        EXPECT_EQ(view.Parse(type, m.data(), int(m.size())), GameMsgFault::None);
        // Every piece but the last says that another follows.
        EXPECT_EQ(view.moreFollows, i + 1 < pieces.size());
        t.pods += view.podCount;
        t.asteroids += view.asteroidCount;
        t.capsules += view.capsuleCount;
    }
    return t;
}

TEST(WorldPieces, TheLargestWorldGoesInPiecesWithinThePayloadLimit)
{
    const World world(256, 224, 10);
    SetupHead head;
    head.mode = 3;
    CollectingSink setup;
    // 56 + 34 x 256 + 22 x 224 + 16 x 10 = 13,848 bytes in one message.
    EXPECT_GE(WriteSetupPieces(head, world.Lists(), 1.0f, setup), 4);
    // The sums match only if no entry was dropped or sent twice where one piece ends and the next
    // begins.
    EXPECT_EQ(ReadPieces(setup.pieces, true), (Totals { 256, 224, 10 }));
    CollectingSink level;
    LevelHead lh;
    lh.level = 20;
    lh.flags = WorldLayout::LastLevelBit;
    WriteLevelPieces(lh, world.Lists(), 1.0f, level);
    EXPECT_EQ(ReadPieces(level.pieces, false), (Totals { 256, 224, 10 }));
    // The level number and flags are read back from the first piece, which has the plain Level
    // type that Parse is given here.
    WorldPieceView first;
    // An ASSERT, because the fields read below mean something only after a successful Parse.
    ASSERT_EQ(first.Parse(GameMsg::Level, level.pieces[0].data(), int(level.pieces[0].size())),
        GameMsgFault::None);
    EXPECT_EQ(first.level.level, 20);
    EXPECT_TRUE(first.level.flags & WorldLayout::LastLevelBit);
}

TEST(WorldPieces, ASmallWorldIsOneMessageOfTheClassicLength)
{
    const World world(3, 2, 1);
    CollectingSink sink;
    EXPECT_EQ(WriteSetupPieces(SetupHead {}, world.Lists(), 1.0f, sink), 1);
    ASSERT_EQ(sink.pieces.size(), 1u);
    // The fixed 56 bytes are 50 before the pod count plus three 2-byte counts. With 102 bytes of
    // pods, 44 of asteroids and 16 for the capsule, that makes 218.
    EXPECT_EQ(int(sink.pieces[0].size()), 56 + 34 * 3 + 22 * 2 + 16);
    // Reserved word 0: a peer that knows no pieces reads the same message.
    EXPECT_EQ(sink.pieces[0][48] | sink.pieces[0][49] << 8, 0);
    WorldPieceView view;
    ASSERT_EQ(view.Parse(GameMsg::Setup, sink.pieces[0].data(), int(sink.pieces[0].size())),
        GameMsgFault::None);
    // Health 0 travels as 0, so the receiver enters that pod inactive.
    EXPECT_EQ(view.Pod(0).health, 0.0f);
    // Unlike health 0, which must come back exactly, other values are allowed a small rounding
    // error: 0.75 may be off by 1/32000.
    EXPECT_NEAR(view.Pod(1).health, 0.75f, 1.0f / 32000.0f);
    EXPECT_NEAR(view.Pod(1).velocity.z, -0.02f, 0.001f);
    EXPECT_EQ(view.Asteroid(1).sizeClass, 1);
}

// A sender has something to send even when there are no entries: 10 bytes before the pod count and
// three 2-byte counts, 16 in all.
TEST(WorldPieces, AnEmptyWorldIsStillOneMessage)
{
    const World world(0, 0, 0);
    CollectingSink sink;
    EXPECT_EQ(WriteLevelPieces(LevelHead {}, world.Lists(), 1.0f, sink), 1);
    EXPECT_EQ(int(sink.pieces[0].size()), 16);
}

// A Setup of one pod, one asteroid and one capsule, for damaging.
std::vector<std::uint8_t> SmallSetup()
{
    const World world(1, 1, 1);
    CollectingSink sink;
    WriteSetupPieces(SetupHead {}, world.Lists(), 1.0f, sink);
    return sink.pieces[0];
}

// Writes the low byte first, the order of the messages: 300 becomes 0x2C, 0x01. It overwrites in
// place, so both bytes must already exist in the message.
void Put16(std::vector<std::uint8_t> &m, int at, int v)
{
    m[std::size_t(at)] = std::uint8_t(v);
    m[std::size_t(at) + 1] = std::uint8_t(v >> 8);
}

// The damage is a plain function pointer, so the lambdas in the table cannot capture anything and
// must carry their offsets as constants.
struct HostileCase {
    const char *name;
    void (*damage)(std::vector<std::uint8_t> &);
    GameMsgFault fault;
};

// Each case after Intact breaks one thing, and Intact shows that the undamaged message passes. A
// capsule count of 2, for example, needs 16 bytes more than the message has, and 200 pods would
// need 6,800.
const HostileCase HostileSetups[] = {
    { "Intact", [](std::vector<std::uint8_t> &) {}, GameMsgFault::None },
    { "PodCountPastLength", [](std::vector<std::uint8_t> &m) { Put16(m, 50, 200); },
        GameMsgFault::Length },
    { "AsteroidCountPastLength", [](std::vector<std::uint8_t> &m) { Put16(m, 86, 0xFFFF); },
        GameMsgFault::Length },
    { "CapsuleCountPastLength", [](std::vector<std::uint8_t> &m) { Put16(m, 110, 2); },
        GameMsgFault::Length },
    { "CutShort", [](std::vector<std::uint8_t> &m) { m.resize(40); }, GameMsgFault::Length },
    { "SizeClass7", [](std::vector<std::uint8_t> &m) { Put16(m, 88, 7); }, GameMsgFault::Range },
    { "PodKind15", [](std::vector<std::uint8_t> &m) { Put16(m, 52, 15); }, GameMsgFault::Range },
    { "NaNCapsule",
        [](std::vector<std::uint8_t> &m) {
            // Copied in as raw bytes, because the message is a byte vector. Offset 112 is the
            // first component of the one capsule.
            const float nan = std::numeric_limits<float>::quiet_NaN();
            std::memcpy(&m[112], &nan, 4);
        },
        GameMsgFault::NotFinite },
};

class HostileSetup : public testing::TestWithParam<HostileCase> { };

TEST_P(HostileSetup, IsRefusedBeforeAnythingIsRead)
{
    std::vector<std::uint8_t> m = SmallSetup();
    // The layout's offsets the table damages: pod count at 50, the one pod
    // 52-85, the asteroid count at 86, the asteroid 88-109, the capsule
    // count at 110, the capsule 112-127.
    ASSERT_EQ(m.size(), 128u);
    // Done after the size check, since the offsets in the table fit only this 128-byte layout.
    GetParam().damage(m);
    WorldPieceView view;
    EXPECT_EQ(view.Parse(GameMsg::Setup, m.data(), int(m.size())), GetParam().fault);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(GameMessages, HostileSetup, testing::ValuesIn(HostileSetups),
    [](const auto &info) { return std::string(info.param.name); });

TEST(HostileLevel, CountsPastTheLengthAndSizeClassSevenAreRefused)
{
    // No capsule is needed, as only the pod count and the asteroid are damaged here.
    const World world(1, 1, 0);
    CollectingSink sink;
    WriteLevelPieces(LevelHead {}, world.Lists(), 1.0f, sink);
    std::vector<std::uint8_t> m = sink.pieces[0];
    WorldPieceView view;
    ASSERT_EQ(view.Parse(GameMsg::Level, m.data(), int(m.size())), GameMsgFault::None);
    // Each kind of damage gets its own copy of the good message, so the two faults cannot hide
    // each other.
    std::vector<std::uint8_t> counted = m;
    // The pod count of a Level is at 10. At 26 bytes a pod, 300 pods would need 7,800 bytes, far
    // past the end.
    Put16(counted, 10, 300);
    EXPECT_EQ(
        view.Parse(GameMsg::Level, counted.data(), int(counted.size())), GameMsgFault::Length);
    std::vector<std::uint8_t> sized = m;
    // Offset 40: 10 bytes before the pod count, 2 for the count, 26 for the one pod and 2 for the
    // asteroid count. The size class opens the asteroid's entry.
    Put16(sized, 10 + 2 + 26 + 2, 7);
    EXPECT_EQ(view.Parse(GameMsg::Level, sized.data(), int(sized.size())), GameMsgFault::Range);
}

struct ResultsCase {
    const char *name;
    int title, rows, length;
    GameMsgFault fault;
};

// The cases sit on both sides of each limit: title 20 is the last of 21 texts and 21 is refused, 8
// rows fit and 9 do not. Title 255 passes although it lies past the texts, because it means no
// title.
const ResultsCase ResultsCases[] = {
    { "Title20", 20, 8, 308, GameMsgFault::None },
    { "NoTitle255", 255, 0, 308, GameMsgFault::None },
    { "Title21", 21, 1, 308, GameMsgFault::Range },
    { "Title200", 200, 1, 308, GameMsgFault::Range },
    { "Rows9", 1, 9, 308, GameMsgFault::Range },
    { "Rows255", 1, 255, 308, GameMsgFault::Range },
    { "Short", 1, 1, 307, GameMsgFault::Length },
};

class HostileResults : public testing::TestWithParam<ResultsCase> { };

TEST_P(HostileResults, AreRefusedOnTitleRowsOrLength)
{
    // Everything but the title and the row count stays zero, so the outcome depends on those two
    // and the length. The Short case keeps the full buffer and just states a smaller length.
    std::uint8_t m[ResultsMessage::Size] = {};
    m[7] = std::uint8_t(GetParam().title);
    m[19] = std::uint8_t(GetParam().rows);
    // 21 texts: indices 0-20.
    EXPECT_EQ(CheckResultsMessage(m, GetParam().length, 21), GetParam().fault);
}

INSTANTIATE_TEST_SUITE_P(GameMessages, HostileResults, testing::ValuesIn(ResultsCases),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AwardMessages, AnIndexBeyondTheTextsIsRefused)
{
    AwardMessage award;
    award.scorer = { 2, 5 };
    award.index = 21;
    std::uint8_t m[AwardMessage::Size];
    // Encode writes an index of 21 without complaint. The refusal comes from Decode, which
    // compares it with the number of texts the reader passes in.
    ASSERT_EQ(award.Encode(m, 1.0f), AwardMessage::Size);
    AwardMessage read;
    EXPECT_EQ(read.Decode(m, AwardMessage::Size, 21), GameMsgFault::Range);
    award.index = 20;
    award.Encode(m, 1.0f);
    EXPECT_EQ(read.Decode(m, AwardMessage::Size, 21), GameMsgFault::None);
    EXPECT_EQ(read.scorer, (ObjectRef { 2, 5 }));
    // The bytes are those accepted just above, so the missing byte in the stated length is the
    // sole reason for the refusal.
    EXPECT_EQ(read.Decode(m, AwardMessage::Size - 1, 21), GameMsgFault::Length);
}

TEST(FinaleMessages, ANaNOrInfiniteAngleIsRefused)
{
    for (float angle :
        { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() }) {
        FinalePlacementMessage m;
        m.angle = angle;
        std::uint8_t bytes[FinalePlacementMessage::Size];
        // Encode passes the bad angle through, which is what lets the test show that the receiving
        // side stops it.
        m.Encode(bytes, 1.0f);
        FinalePlacementMessage read;
        EXPECT_EQ(read.Decode(bytes, FinalePlacementMessage::Size), GameMsgFault::NotFinite);
    }
}

struct AngleCase {
    const char *name;
    float current, received, latency, expected;
};

const AngleCase AngleCases[] = {
    // Just ahead: a fifth of the way.
    { "Ahead", 1.0f, 1.5f, 0.0f, 1.1f },
    // 2 pi - 0.1 away the long way is 0.2 behind the short way.
    { "ShortWayBack", 0.1f, 2.0f * Pi - 0.1f, 0.0f, 0.06f },
    { "ShortWayForward", 2.0f * Pi - 0.1f, 0.1f, 0.0f, 2.0f * Pi - 0.06f },
    // Many turns away: the remainder, in one step.
    { "ManyTurns", 0.0f, 0.5f + 2000.0f * Pi, 0.0f, 0.1f },
    // 2 s of latency at 0.05 rad/s carries the angle 0.1 further.
    { "Latency", 1.0f, 1.0f, 2.0f, 1.02f },
};

class FinaleAngle : public testing::TestWithParam<AngleCase> { };

TEST_P(FinaleAngle, TurnsTheShortWay)
{
    float out = 0.0f;
    ASSERT_TRUE(
        FinaleAngleStep(GetParam().current, GetParam().received, GetParam().latency, 0.05f, out));
    // The tolerance leaves room for ManyTurns: near 6,284 neighbouring floats lie about 0.0005
    // apart, so the remainder after 1,000 turns is not exact.
    EXPECT_NEAR(out, GetParam().expected, 2e-3f);
}

INSTANTIATE_TEST_SUITE_P(GameMessages, FinaleAngle, testing::ValuesIn(AngleCases),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FinaleAngleStep, HugeAndNonFiniteAnglesEndAtOnce)
{
    float out = 0.0f;
    EXPECT_FALSE(FinaleAngleStep(0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.05f, out));
    EXPECT_FALSE(FinaleAngleStep(0.0f, std::numeric_limits<float>::infinity(), 0.0f, 0.05f, out));
    // 3.0e38 is finite, so it must be accepted. Taking 2 pi off it repeatedly would not change a
    // float this large, so a loop of subtractions would not end; only a remainder works.
    ASSERT_TRUE(FinaleAngleStep(0.0f, 3.0e38f, 0.0f, 0.05f, out));
    EXPECT_LE(std::fabs(out), Pi);
}

// One filter takes the calls in order, so each result depends on the awards admitted before it,
// and the times must go forward.
TEST(AwardFilter, TheSameAwardWithinTwoSecondsIsShownOnce)
{
    AwardFilter f;
    const ObjectRef a { 2, 1 }, b { 4, 1 };
    EXPECT_TRUE(f.Admit(a, b, 12, 10.0f));
    // 1.9 s after the first, so it is still a repeat.
    EXPECT_FALSE(f.Admit(a, b, 12, 11.9f));
    // Another index or victim is shown at once.
    EXPECT_TRUE(f.Admit(a, b, 13, 11.95f));
    // Only the victim differs from the award admitted just before, and that is enough.
    EXPECT_TRUE(f.Admit(a, ObjectRef {}, 13, 12.0f));
    // Now only the index differs. This call at 12.0 is also the one the last check counts from:
    // 14.0 is exactly 2 s later and already admitted.
    EXPECT_TRUE(f.Admit(a, ObjectRef {}, 12, 12.0f));
    // After 2 s the same one again.
    EXPECT_TRUE(f.Admit(a, ObjectRef {}, 12, 14.0f));
}

TEST(PrintableText, ControlBytesShowAsQuestionMarksAndTheTextIsCut)
{
    char out[32];
    // Replacement is one for one, so nine bytes in give nine characters out. The escape byte
    // becomes a question mark, while the printable "[31m" after it stays.
    PrintableText(out, sizeof out, "a\tb\x1b[31m\x7f", 23);
    EXPECT_STREQ(out, "a?b?[31m?");
    // 36 characters are cut to the limit of 23, which ends at "w", although the buffer would hold
    // 31.
    PrintableText(out, sizeof out, "abcdefghijklmnopqrstuvwxyz0123456789", 23);
    EXPECT_STREQ(out, "abcdefghijklmnopqrstuvw");
    // Here the buffer is the tighter limit: 4 bytes hold three characters and the terminating
    // zero.
    PrintableText(out, 4, "abcdef", 23);
    EXPECT_STREQ(out, "abc");
}

} // namespace
