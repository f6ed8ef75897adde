// The object messages' byte layouts and the parsers' refusals of damaged and
// hostile messages.
#include "net/object_messages.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Builds object messages into byte buffers, checks chosen bytes by offset, then parses the buffers
// back and compares fields. Ten header bytes come first: the type word, the clock at 2, the owner
// at 6 and the object id at 8. The later tests damage valid buffers from Craft, Castle and Fire
// and pass them to ParseAny, which decodes the header, picks a parser by type and returns its
// fault. Offsets are written as plain numbers, so a layout change has to be carried through both
// halves.
ObjectHeader Header(std::uint16_t owner = 2, std::uint16_t id = 7)
{
    ObjectHeader h;
    h.clock = 12.5f;
    h.owner = owner;
    h.objectId = id;
    return h;
}

// Joins two bytes, low one first, without casting the pointer, so it also works at odd offsets
// such as 21 and 47, where prisoner ids start. The shift binds tighter than the or.
std::uint16_t U16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

TEST(ObjectMessages, LoneCraftConfigIsFourteenBytes)
{
    CraftConfig c;
    c.state = 1;
    c.lives = 3;
    std::uint8_t out[MaxObjectMessage];
    // The pod count includes the craft itself, so a lone craft has n = 1 and no pod entries: 12
    // bytes up to and including n, one for q and one of padding make 14.
    ASSERT_EQ(BuildCraftConfig(out, sizeof out, Header(), c), 14);
    EXPECT_EQ(U16(out), 0x2000 | ObjCraftConfig);
    EXPECT_EQ(U16(out + 6), 2);
    EXPECT_EQ(U16(out + 8), 7);
    // Lives take the high four bits and state the low four: 3 << 4 | 1.
    EXPECT_EQ(out[10], 0x31);
    EXPECT_EQ(out[11], 1);
    EXPECT_EQ(out[12], 0); // q
    EXPECT_EQ(out[13], 0); // padding
}

TEST(ObjectMessages, CraftConfigRoundTrip)
{
    CraftConfig c;
    c.state = 2;
    c.lives = 15;
    c.podCount = 3;
    c.pods[0] = { 40, 2, SelfParentId };
    c.pods[1] = { 41, 5, 40 };
    c.prisonerCount = 1;
    c.prisoners[0] = 200;
    std::uint8_t out[MaxObjectMessage];
    const int n = BuildCraftConfig(out, sizeof out, Header(), c);
    // Two pod entries of 4 bytes follow the first 12, then q and one 2-byte prisoner: 23, padded
    // to 24. The literal below catches a Length that is wrong in the same way as the builder.
    ASSERT_EQ(n, CraftConfig::Length(3, 1));
    ASSERT_EQ(n, 24);
    EXPECT_EQ(U16(out + 12), 40);
    // The parent fills the low ten bits and the pod's second number the bits above. SelfParentId
    // goes out as ten set bits, so a real parent id of 1023 would read as the craft itself.
    EXPECT_EQ(U16(out + 14), (2 << 10) | 0x3FF);
    EXPECT_EQ(U16(out + 18), (5 << 10) | 40);
    EXPECT_EQ(out[20], 1);
    EXPECT_EQ(U16(out + 21), 200);
    EXPECT_EQ(out[23], 0);

    CraftConfig back;
    ASSERT_EQ(ParseCraftConfig(out, n, back), ObjectFault::None);
    EXPECT_EQ(back.state, 2);
    EXPECT_EQ(back.lives, 15);
    EXPECT_EQ(back.podCount, 3);
    EXPECT_EQ(back.pods[0], c.pods[0]);
    EXPECT_EQ(back.pods[1], c.pods[1]);
    EXPECT_EQ(back.prisonerCount, 1);
    EXPECT_EQ(back.prisoners[0], 200);
}

CastleConfig SampleCastle()
{
    CastleConfig c;
    std::strcpy(c.name, "CastlePodAlpha");
    c.damageFactor = 0.75f;
    c.shield = 2.5f;
    c.state = 0;
    c.hasShield = true;
    c.mayTurn = true;
    c.goalMarker = false;
    c.siteCount = 5;
    for (int i = 0; i < 5; ++i) {
        c.siteAngles[i] = 0.5f * i;
    }
    c.podCount = 3;
    c.pods[0] = { 10, 0, SelfParentId };
    c.pods[1] = { 11, 3, 10 };
    c.prisonerCount = 2;
    c.prisoners[0] = 90;
    c.prisoners[1] = 91;
    return c;
}

TEST(ObjectMessages, CastleConfigLayout)
{
    const CastleConfig c = SampleCastle();
    std::uint8_t out[MaxObjectMessage];
    const int n = BuildCastleConfig(out, sizeof out, Header(), c);
    // With d = 5 angles, n = 3 and q = 2 the length is 30 + d + 4n + 2q = 51. It stays odd, as
    // this message has no padding byte.
    ASSERT_EQ(n, 30 + 5 + 12 + 4);
    EXPECT_EQ(U16(out), 0x2000 | ObjCastleConfig);
    EXPECT_STREQ(reinterpret_cast<const char *>(out + 10), "CastlePodAlpha");
    EXPECT_EQ(U16(out + 26), 750);
    EXPECT_EQ(U16(out + 28), 2500);
    EXPECT_EQ(out[30], 0x18);
    EXPECT_EQ(out[31], 5);
    // Angles take one byte each from offset 32, so this is the second: 0.5 * 40.58451 = 20.29, cut
    // to 20. The scale spreads a full turn over 0 to 255.
    EXPECT_EQ(out[33], static_cast<std::uint8_t>(0.5f * 40.58451f));
    EXPECT_EQ(out[37], 3); // n at 32 + d
    EXPECT_EQ(U16(out + 38), 10);
    EXPECT_EQ(out[29 + 5 + 12], 2); // q at 29 + d + 4n
    EXPECT_EQ(U16(out + 30 + 5 + 12), 90);

    CastleConfig back;
    ASSERT_EQ(ParseCastleConfig(out, n, back), ObjectFault::None);
    EXPECT_STREQ(back.name, "CastlePodAlpha");
    EXPECT_FLOAT_EQ(back.damageFactor, 0.75f);
    EXPECT_FLOAT_EQ(back.shield, 2.5f);
    EXPECT_TRUE(back.hasShield);
    EXPECT_TRUE(back.mayTurn);
    EXPECT_FALSE(back.goalMarker);
    EXPECT_EQ(back.siteCount, 5);
    // One step of the angle byte is 1 / 40.58451 = 0.0246 and packing truncates, so the tolerance
    // covers a whole step. 2.0 is stored as 81, which starts at 1.996.
    EXPECT_NEAR(back.siteAngles[4], 2.0f, 0.025f);
    EXPECT_EQ(back.pods[1], c.pods[1]);
    EXPECT_EQ(back.prisoners[1], 91);
}

TEST(ObjectMessages, CastleNameKeepsFifteenCharacters)
{
    CastleConfig c = SampleCastle();
    // The builder has to stop within the 16 bytes and write the terminator itself, which costs the
    // last letter, P. Otherwise the parser would refuse the name.
    std::memcpy(c.name, "ABCDEFGHIJKLMNOP", 16); // sixteen, no terminator
    std::uint8_t out[MaxObjectMessage];
    const int n = BuildCastleConfig(out, sizeof out, Header(), c);
    ASSERT_GT(n, 0);
    CastleConfig back;
    ASSERT_EQ(ParseCastleConfig(out, n, back), ObjectFault::None);
    EXPECT_STREQ(back.name, "ABCDEFGHIJKLMNO");
}

TEST(ObjectMessages, SiteAnglesWrapIntoOneTurn)
{
    EXPECT_EQ(CastleConfig::PackAngle(0.0f), 0);
    // A negative angle gains a turn: -0.1 becomes 6.183, stored as 250. Below, 7.0 loses one and
    // becomes 0.717, stored as 29.
    EXPECT_EQ(CastleConfig::PackAngle(-0.1f), CastleConfig::PackAngle(6.2831853f - 0.1f));
    EXPECT_EQ(CastleConfig::PackAngle(7.0f), CastleConfig::PackAngle(7.0f - 6.2831853f));
    // 6.28 * 40.58451 = 254.87, which rounding would turn into 255.
    EXPECT_EQ(CastleConfig::PackAngle(6.28f), 254);
}

TEST(ObjectMessages, EventMessagesAtTheirLengths)
{
    const ObjectHeader h = Header(4, 9);
    // One buffer serves all the messages in turn, so each is parsed before the next is built over
    // it.
    std::uint8_t out[MaxObjectMessage];

    FireMessage fire;
    fire.pod = 0xFFFF;
    fire.shot = 3;
    fire.muzzle = { 10.0f, 1099.5f, -20.25f };
    fire.direction = { 0.0f, 0.6f, 0.8f };
    // After the header 16 bytes remain, too few for two vectors of three floats, so the vectors
    // travel packed and are compared within a tolerance.
    ASSERT_EQ(BuildFire(out, sizeof out, h, fire), 26);
    FireMessage fireBack;
    ASSERT_EQ(ParseFire(out, 26, fireBack), ObjectFault::None);
    EXPECT_EQ(fireBack.pod, 0xFFFF);
    EXPECT_EQ(fireBack.shot, 3);
    EXPECT_NEAR(fireBack.muzzle.y, 1099.5f, 0.1f);
    EXPECT_NEAR(fireBack.direction.z, 0.8f, 1e-4f);

    FireAtTargetMessage target;
    target.pod = 5;
    target.shot = 1;
    target.target = { 0x10, 33 };
    ASSERT_EQ(BuildFireAtTarget(out, sizeof out, h, target), 20);
    FireAtTargetMessage targetBack;
    ASSERT_EQ(ParseFireAtTarget(out, 20, targetBack), ObjectFault::None);
    EXPECT_EQ(targetBack.target, target.target);

    FireAtPointMessage point;
    point.pod = 6;
    point.shot = 7;
    point.point = { -3.0f, 1100.0f, 5.5f };
    ASSERT_EQ(BuildFireAtPoint(out, sizeof out, h, point), 20);
    FireAtPointMessage pointBack;
    ASSERT_EQ(ParseFireAtPoint(out, 20, pointBack), ObjectFault::None);
    EXPECT_FLOAT_EQ(pointBack.point.z, 5.5f);

    CoupleMessage couple;
    couple.link = { 77, PassengerDock, SelfParentId };
    ASSERT_EQ(BuildCouple(out, sizeof out, h, couple), 14);
    // In six bits -1 is 63, and 63 << 10 | 0x3FF is 0xFFFF. The parser must extend the sign again
    // for the link to compare equal.
    EXPECT_EQ(U16(out + 12), 0xFFFF); // -1 in six bits and the craft itself
    CoupleMessage coupleBack;
    ASSERT_EQ(ParseCouple(out, 14, coupleBack), ObjectFault::None);
    EXPECT_EQ(coupleBack.link, couple.link);

    KilledByMessage kill;
    kill.killer = { 0, 123 };
    ASSERT_EQ(BuildKilledBy(out, sizeof out, h, kill), 16);
    KilledByMessage killBack;
    ASSERT_EQ(ParseKilledBy(out, 16, killBack), ObjectFault::None);
    EXPECT_EQ(killBack.killer, kill.killer);

    ASSERT_EQ(BuildShieldDown(out, sizeof out, h), 10);
    EXPECT_EQ(ParseShieldDown(out, 10), ObjectFault::None);

    PrisonerToCapsuleMessage capsule;
    capsule.prisoner = 150;
    capsule.capsule = 2;
    ASSERT_EQ(BuildPrisonerToCapsule(out, sizeof out, h, capsule), 14);
    PrisonerToCapsuleMessage capsuleBack;
    ASSERT_EQ(ParsePrisonerToCapsule(out, 14, capsuleBack), ObjectFault::None);
    EXPECT_EQ(capsuleBack.prisoner, 150);
    EXPECT_EQ(capsuleBack.capsule, 2);

    ObjectHeader back;
    ASSERT_TRUE(back.Decode(out, 14));
    EXPECT_EQ(back.type, ObjPrisonerToCapsule);
    EXPECT_EQ(back.owner, 4);
    EXPECT_EQ(back.objectId, 9);
    EXPECT_EQ(back.clock, 12.5f);
}

TEST(ObjectMessages, BuildersRefuseWhatDoesNotFit)
{
    std::uint8_t out[MaxObjectMessage];
    CraftConfig c;
    // Zero is out of range because n includes the craft itself; the builder reports the refusal as
    // a length of 0.
    c.podCount = 0;
    EXPECT_EQ(BuildCraftConfig(out, sizeof out, Header(), c), 0);
    c.podCount = 1;
    EXPECT_EQ(BuildCraftConfig(out, 13, Header(), c), 0);
    EXPECT_EQ(BuildFire(out, 25, Header(), FireMessage {}), 0);
}

TEST(ObjectMessages, Reliability)
{
    for (std::uint16_t t : { 1, 2, 23, 24, 25, 26 }) {
        EXPECT_TRUE(ObjectMessageReliable(t)) << t;
    }
    for (std::uint16_t t : { 20, 21, 22 }) {
        EXPECT_FALSE(ObjectMessageReliable(t)) << t;
    }
}

TEST(ObjectMessages, OnlyTheOwnerSpeaksExceptForKillsAndShields)
{
    for (std::uint16_t t : { 1, 2, 20, 21, 22, 23, 26 }) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(ObjectSenderAllowed(t, 4, 4));
        EXPECT_FALSE(ObjectSenderAllowed(t, 8, 4));
    }
    // Here unequal ids pass, so an owner check made without looking at the type would drop kills
    // and shield losses reported by others.
    for (std::uint16_t t : { 24, 25 }) {
        EXPECT_TRUE(ObjectSenderAllowed(t, 8, 4));
    }
}

// --- hostile and damaged input --------------------------------------------

std::vector<std::uint8_t> Craft(int n, int q)
{
    CraftConfig c;
    c.podCount = n;
    for (int i = 0; i < n - 1; ++i) {
        c.pods[i] = { static_cast<std::uint16_t>(30 + i), 1, SelfParentId };
    }
    c.prisonerCount = q;
    std::vector<std::uint8_t> out(MaxObjectMessage);
    out.resize(BuildCraftConfig(out.data(), MaxObjectMessage, Header(), c));
    return out;
}

std::vector<std::uint8_t> Castle()
{
    std::vector<std::uint8_t> out(MaxObjectMessage);
    out.resize(BuildCastleConfig(out.data(), MaxObjectMessage, Header(), SampleCastle()));
    return out;
}

std::vector<std::uint8_t> Fire(Vec3 muzzle, Vec3 direction)
{
    FireMessage f;
    f.muzzle = muzzle;
    f.direction = direction;
    std::vector<std::uint8_t> out(MaxObjectMessage);
    out.resize(BuildFire(out.data(), MaxObjectMessage, Header(), f));
    return out;
}

struct Hostile {
    const char *name;
    std::vector<std::uint8_t> bytes;
    ObjectFault fault;
};

// Decodes the header first, since the type picks the parser, and reports a header refusal as
// Length. Types without a case give None, so a hostile message of another type needs its own
// branch here.
ObjectFault ParseAny(const std::vector<std::uint8_t> &m)
{
    // Every parser sees a copy of exactly the message's bytes, so that ASan
    // catches any read past the end.
    std::vector<std::uint8_t> exact(m);
    // data() of an empty vector may be null, so a zero-length message gets a valid pointer
    // instead.
    const void *p = exact.empty() ? static_cast<const void *>("") : exact.data();
    ObjectHeader h;
    if (!h.Decode(p, static_cast<int>(exact.size()))) {
        return ObjectFault::Length;
    }
    const int n = static_cast<int>(exact.size());
    switch (h.type) {
    case ObjCraftConfig: {
        CraftConfig c;
        return ParseCraftConfig(p, n, c);
    }
    case ObjCastleConfig: {
        CastleConfig c;
        return ParseCastleConfig(p, n, c);
    }
    case ObjFire: {
        FireMessage f;
        return ParseFire(p, n, f);
    }
    case ObjCouple: {
        CoupleMessage c;
        return ParseCouple(p, n, c);
    }
    default:
        return ObjectFault::None;
    }
}

TEST(ObjectMessages, HostileMessagesRefused)
{
    std::vector<Hostile> cases;
    {
        auto m = Craft(3, 1);
        // Four pods put q at 12 + 3 * 4 = 24, just past the last of the 24 bytes.
        m[11] = 4; // n says four pods, the bytes hold three
        cases.push_back({ "n larger than the length", m, ObjectFault::Length });
    }
    {
        auto m = Craft(3, 1);
        // With n = 2, q lies at 16, the low byte of the second pod's id, which is 31. Count is
        // expected although the length disagrees too, so the parser must check the count first.
        m[11] = 2;
        // q is then read from a pod entry: a count no craft holds.
        cases.push_back({ "n smaller than the length", m, ObjectFault::Count });
    }
    {
        auto m = Craft(1, 0);
        m[11] = 0;
        cases.push_back({ "n = 0", m, ObjectFault::Count });
    }
    {
        auto m = Craft(1, 0);
        m[11] = 200;
        cases.push_back({ "n beyond every assembly", m, ObjectFault::Count });
    }
    {
        auto m = Craft(2, 0);
        m[16] = 3; // q
        cases.push_back({ "q inconsistent", m, ObjectFault::Length });
    }
    {
        auto m = Craft(2, 1);
        // The lost byte is padding, as the data ends after 19 of 20 bytes, yet the length must
        // still match exactly.
        m.pop_back();
        cases.push_back({ "craft config one byte short", m, ObjectFault::Length });
    }
    {
        auto m = Craft(2, 1);
        m.push_back(0);
        cases.push_back({ "craft config one byte long", m, ObjectFault::Length });
    }
    {
        auto m = Castle();
        std::memset(m.data() + 10, 'A', 16);
        cases.push_back({ "castle name without a terminator", m, ObjectFault::Name });
    }
    {
        auto m = Castle();
        m[31] = 200; // d
        cases.push_back({ "castle d beyond every castle", m, ObjectFault::Count });
    }
    {
        auto m = Castle();
        // Forty angles pass the count limit but move n to 32 + 40 = 72, beyond the 51 bytes, so
        // the length must be checked before n is read.
        m[31] = 40; // d
        cases.push_back({ "castle d beyond the length", m, ObjectFault::Length });
    }
    {
        auto m = Castle();
        m[37] = 0; // n
        cases.push_back({ "castle n = 0", m, ObjectFault::Count });
    }
    {
        auto m = Castle();
        m[37] = 60;
        cases.push_back({ "castle n beyond the length", m, ObjectFault::Length });
    }
    {
        auto m = Castle();
        m.resize(34);
        cases.push_back({ "castle config cut short", m, ObjectFault::Length });
    }
    // The builder writes zero vectors as they are; the refusal comes from the parser.
    cases.push_back({ "zero muzzle", Fire({}, { 0, 0, 1 }), ObjectFault::ZeroVector });
    cases.push_back({ "zero direction", Fire({ 0, 1100, 0 }, {}), ObjectFault::ZeroVector });
    {
        auto m = Fire({ 0, 1100, 0 }, { 0, 0, 1 });
        m.push_back(0);
        cases.push_back({ "fire one byte long", m, ObjectFault::Length });
    }
    {
        auto m = Fire({ 0, 1100, 0 }, { 0, 0, 1 });
        m.resize(20);
        cases.push_back({ "fire cut short", m, ObjectFault::Length });
    }
    {
        std::vector<std::uint8_t> m(13, 0);
        m[0] = 23;
        m[1] = 0x20;
        cases.push_back({ "couple cut short", m, ObjectFault::Length });
    }
    {
        std::vector<std::uint8_t> m(9, 0);
        m[0] = 1;
        m[1] = 0x20;
        cases.push_back({ "shorter than the header", m, ObjectFault::Length });
    }
    {
        auto m = Craft(1, 0);
        // Decode refuses this clock, so the craft parser is not reached and ParseAny turns the
        // refusal into Length.
        std::memset(m.data() + 2, 0xFF, 4); // a NaN clock
        cases.push_back({ "non-finite clock", m, ObjectFault::Length });
    }
    for (const Hostile &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseAny(c.bytes), c.fault);
    }
    // And the honest ones pass.
    EXPECT_EQ(ParseAny(Craft(3, 1)), ObjectFault::None);
    EXPECT_EQ(ParseAny(Castle()), ObjectFault::None);
    EXPECT_EQ(ParseAny(Fire({ 0, 1100, 0 }, { 0, 0, 1 })), ObjectFault::None);
}

TEST(ObjectMessages, ParsersRefuseEveryWrongLength)
{
    const auto full = Craft(3, 1);
    // The full message has 24 bytes: shorter lengths are prefixes of it, longer ones get a tail of
    // zeros. From ten bytes on the header is whole, so the craft parser itself has to refuse
    // these.
    for (int n = 0; n < 40; ++n) {
        SCOPED_TRACE(n);
        std::vector<std::uint8_t> m(full.begin(), full.begin() + std::min<size_t>(n, full.size()));
        m.resize(n, 0);
        const bool honest = n == static_cast<int>(full.size());
        EXPECT_EQ(ParseAny(m) == ObjectFault::None, honest);
    }
}

} // namespace
