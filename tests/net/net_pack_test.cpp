// The fixed-point packing helpers and the 34-byte object state, against the
// byte fixtures that object_state_fixture.py reads with Python's struct.
#include "net/net_pack.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One line of the fixture file: the 22 inputs in the order Pack() reads them, and the bytes they
// must encode to. That order ties the text file to Pack(), so a new column has to be added in
// both.
struct StateRow {
    std::string name;
    float v[22];
    std::vector<std::uint8_t> bytes;
};

// A word that is no number makes std::stof throw, so a damaged row fails the test instead of
// passing as zero.
float Number(const std::string &text)
{
    if (text == "nan") {
        return std::numeric_limits<float>::quiet_NaN();
    }
    return std::stof(text);
}

// A file that cannot be opened gives an empty vector and no error, which is why the caller checks
// the row count.
std::vector<StateRow> ReadRows()
{
    std::vector<StateRow> rows;
    std::ifstream in(TETHERIX_NET_FIXTURES "/object_states.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        StateRow row;
        std::istringstream s(line);
        s >> row.name;
        std::string word;
        for (float &f : row.v) {
            s >> word;
            f = Number(word);
        }
        s >> word; // the bar
        unsigned byte;
        // The bytes are read into an unsigned because a stream reads a uint8_t as a single
        // character: "5a" must give 90, not the letter 5. The loop ends at the end of the line or
        // at a word that is not hex; the caller checks how many bytes came.
        while (s >> std::hex >> byte) {
            row.bytes.push_back(static_cast<std::uint8_t>(byte));
        }
        rows.push_back(row);
    }
    return rows;
}

// Drives the setters as a sender would. v[0] to v[12] all go into SetMotion(), and each later
// column fills one field.
NetObjectState Pack(const float *v)
{
    NetObjectState s;
    s.SetMotion({ v[0], v[1], v[2], v[3] }, v[4], { v[5], v[6], v[7], v[8] },
        { v[9], v[10], v[11] }, v[12]);
    s.SetValue24(v[13]);
    s.SetUnit8(v[14]);
    s.SetSign(v[15], NetObjectState::ThrustShift);
    s.SetThirds(v[16], NetObjectState::TurnShift);
    // The last argument is the width in bits, so this column may hold 0 to 7, the state below 0 to
    // 3 and the lives 0 to 15.
    s.SetField(static_cast<int>(v[17]), NetObjectState::WeaponShift, 3);
    if (v[18] != 0.0f) {
        s.flags |= NetObjectState::TorchBit;
    }
    if (v[19] != 0.0f) {
        s.flags |= NetObjectState::BrakeBit;
    }
    s.SetField(static_cast<int>(v[20]), NetObjectState::StateShift, 2);
    s.SetField(static_cast<int>(v[21]), NetObjectState::LivesShift, 4);
    return s;
}

std::string Hex(const std::uint8_t *p, int n)
{
    std::string out;
    // Two digits, the space and the closing zero: a byte never needs more than four characters.
    char b[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x ", p[i]);
        out += b;
    }
    return out;
}

TEST(ObjectState, PacksEveryFixtureRowToItsBytes)
{
    const std::vector<StateRow> rows = ReadRows();
    // Without this a missing or empty fixture file would leave the loop with nothing to check and
    // the test would pass.
    ASSERT_GE(rows.size(), 6u);
    for (const StateRow &row : rows) {
        SCOPED_TRACE(row.name);
        // Must come before the comparison and Decode(), which take Size bytes from the row
        // whatever its length; the assertion leaves the test first.
        ASSERT_EQ(row.bytes.size(), static_cast<size_t>(NetObjectState::Size));
        std::uint8_t out[NetObjectState::Size];
        Pack(row.v).Encode(out);
        // As hex text a mismatch prints both encodings in full, and a NaN row can match, which it
        // never could as floats.
        EXPECT_EQ(Hex(out, NetObjectState::Size), Hex(row.bytes.data(), NetObjectState::Size));

        // And the bytes decode to the same fields and encode again unchanged.
        NetObjectState back;
        back.Decode(row.bytes.data());
        std::uint8_t again[NetObjectState::Size];
        back.Encode(again);
        EXPECT_EQ(Hex(again, NetObjectState::Size), Hex(row.bytes.data(), NetObjectState::Size));
    }
}

// The score travels in hundredths: 1234.56 becomes 123456 = 0x01E240. The upper 16 bits, 0x01E2,
// go first with their low byte leading (E2 01), then the lowest byte, 40.
TEST(ObjectState, ScoreTravelsInThreeBytes)
{
    NetObjectState s;
    s.SetValue24(1234.56f);
    std::uint8_t out[NetObjectState::Size];
    s.Encode(out);
    EXPECT_EQ(out[28], 0xE2);
    EXPECT_EQ(out[29], 0x01);
    EXPECT_EQ(out[30], 0x40);
    NetObjectState back;
    back.Decode(out);
    EXPECT_FLOAT_EQ(back.GetValue24(), 1234.56f);

    // 0xFFFFFF marks a value outside the range. 167772.15 is 16777215 hundredths, which is
    // 0xFFFFFF itself, so the marker begins there; at the other end it begins a full hundredth
    // below zero.
    for (float v : { -0.01f, -5.0f, 167772.15f, 1e9f, std::numeric_limits<float>::infinity() }) {
        SCOPED_TRACE(v);
        s.SetValue24(v);
        EXPECT_EQ(s.value24, 0xFFFFFFu);
    }
    s.SetValue24(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(s.value24, 0u);
    // Less than a hundredth below zero truncates to zero, not to the marker.
    for (float v : { -0.0f, -0.001f, -0.005f, -0.0099f }) {
        SCOPED_TRACE(v);
        s.SetValue24(v);
        EXPECT_EQ(s.value24, 0u);
    }
}

// The byte is not a plain truncation: 0.5 * 255 = 127.5 gives 127, but 0.999 * 255 = 254.745 gives
// 255. Reading divides by 255, so 0.5 comes back as about 0.498.
TEST(ObjectState, HealthByte)
{
    const struct {
        float in;
        int byte;
    } cases[] = { { 1.0f, 255 }, { 0.5f, 127 }, { -0.1f, 0 }, { 0.0f, 0 }, { 2.0f, 255 },
        { 0.999f, 255 }, { std::numeric_limits<float>::quiet_NaN(), 0 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        NetObjectState s;
        s.SetUnit8(c.in);
        EXPECT_EQ(s.health, c.byte);
        EXPECT_FLOAT_EQ(s.GetUnit8(), c.byte / 255.0f);
    }
}

// A turn is clamped to -1..1 and stored as thirds counted from -1: 0.5 gives (0.5 + 1) * 3 = 4.5,
// stored as 5, and comes back as (5 - 3) / 3 = 2/3.
TEST(ObjectState, TurnInThirdsAndThrustSigns)
{
    const struct {
        float turn;
        int field;
        float back;
    } turns[] = { { -1.0f, 0, -1.0f }, { 0.0f, 3, 0.0f }, { 1.0f, 6, 1.0f }, { 0.5f, 5, 2.0f / 3 },
        { -5.0f, 0, -1.0f }, { 5.0f, 6, 1.0f } };
    for (const auto &c : turns) {
        SCOPED_TRACE(c.turn);
        NetObjectState s;
        s.SetThirds(c.turn, NetObjectState::TurnShift);
        EXPECT_EQ(s.GetField(NetObjectState::TurnShift, 3), c.field);
        EXPECT_FLOAT_EQ(s.GetThirds(NetObjectState::TurnShift), c.back);
        // Never spills into the neighbouring fields.
        EXPECT_EQ(s.flags & ~(7u << NetObjectState::TurnShift), 0u);
    }
    // Thrust keeps only its direction: 1 for forward, 2 for backward, 0 for none. An input has to
    // exceed a quarter to count, so 0.25 itself is none.
    const struct {
        float thrust;
        int bits;
        float back;
    } thrusts[] = { { 0.2f, 0, 0.0f }, { -0.2f, 0, 0.0f }, { 0.26f, 1, 1.0f }, { -1.0f, 2, -1.0f },
        { 0.25f, 0, 0.0f } };
    for (const auto &c : thrusts) {
        SCOPED_TRACE(c.thrust);
        NetObjectState s;
        s.SetSign(c.thrust, NetObjectState::ThrustShift);
        EXPECT_EQ(s.flags, c.bits);
        EXPECT_EQ(s.GetSign(NetObjectState::ThrustShift), c.back);
    }
}

TEST(ObjectState, HeadingKeepsItsSignAndSurvivesRounding)
{
    NetObjectState s;
    s.SetMotion(Quaternion::Identity, 1100.0f, Quaternion::Identity, Vec3 {}, 0.0f);
    EXPECT_EQ(s.heading, 0);
    // The heading is the angle whose cosine is w, with its sign taken from the third component.
    // That is half the turn the quaternion describes, so this one reads back as -0.4.
    const float a = 0.4f;
    s.SetMotion(
        Quaternion::Identity, 1100.0f, { std::cos(a), 0.0f, -std::sin(a), 0.0f }, Vec3 {}, 0.0f);
    EXPECT_LT(s.heading, 0);
    EXPECT_NEAR(s.GetHeading(), -a, 1.0f / 10430);
    // A w a rounding step past 1 packs as 1, not as acos's NaN.
    s.SetMotion(Quaternion::Identity, 1100.0f, { 1.0f + 1e-7f, 0.0f, 0.0f, 0.0f }, Vec3 {}, 0.0f);
    EXPECT_EQ(s.heading, 0);
    s.SetMotion(Quaternion::Identity, 1100.0f, { 1.5f, 0.0f, 0.0f, 0.0f }, Vec3 {}, 0.0f);
    EXPECT_EQ(s.heading, 0);
}

// Converting a NaN or an out-of-range float to an integer is undefined in C++, so each setter has
// to deal with such values before it casts.
TEST(ObjectState, NonFiniteInputsPackWithoutUndefinedConversions)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float v : { nan, inf, -inf }) {
        SCOPED_TRACE(v);
        NetObjectState s;
        s.SetMotion({ v, v, v, v }, v, { v, 0.0f, v, 0.0f }, { v, v, v }, v);
        s.SetValue24(v);
        s.SetUnit8(v);
        s.SetSign(v, NetObjectState::ThrustShift);
        s.SetThirds(v, NetObjectState::TurnShift);
        std::uint8_t out[NetObjectState::Size];
        s.Encode(out);
        EXPECT_FALSE(s.HasUsablePosition());
        if (v != v) {
            EXPECT_EQ(s.radius, 0);
            EXPECT_EQ(s.spin, 0);
        } else {
            // Each infinity stops at its own end of the short range. The lower end is -32768,
            // whose absolute value fits because std::abs works on an int here.
            EXPECT_EQ(std::abs(s.radius), v > 0 ? 32767 : 32768);
        }
    }
}

TEST(ObjectState, UsablePosition)
{
    NetObjectState s;
    EXPECT_TRUE(s.HasUsablePosition());
    s.position[0] = 0.0f;
    EXPECT_FALSE(s.HasUsablePosition());
    // One component of 0.6 is enough to make the position usable again.
    s.position[2] = 0.6f;
    EXPECT_TRUE(s.HasUsablePosition());
}

TEST(NetPack, ShortsTruncateTowardZeroAndClamp)
{
    const struct {
        float in;
        int out;
    } cases[] = { { 1.9f, 1 }, { -1.9f, -1 }, { 40000.0f, 32767 }, { -40000.0f, -32768 },
        { std::numeric_limits<float>::quiet_NaN(), 0 }, { 32767.5f, 32767 },
        { -32768.0f, -32768 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(NetPack::ToShort(c.in), c.out);
    }
    // 1.0 maps to 32766 and 0.5 to half of that, 16383. One step is about 0.00003, well inside the
    // tolerance of the round trip below.
    const float in[4] = { 1.0f, -1.0f, 0.5f, 0.0f };
    std::int16_t packed[4];
    NetPack::PackShorts4(in, packed);
    EXPECT_EQ(packed[0], 32766);
    EXPECT_EQ(packed[1], -32766);
    EXPECT_EQ(packed[2], 16383);
    EXPECT_EQ(packed[3], 0);
    float out[4];
    NetPack::UnpackShorts4(packed, out);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(out[i], in[i], 1e-4f);
    }
    std::int16_t v[3];
    // Scaled by 10 and then truncated: 123.4 gives 123, -0.5 gives 0, and the huge value stops at
    // 32767. The second decimal is lost, so 12.34 comes back as 12.3.
    NetPack::PackVector({ 12.34f, -0.05f, 1e9f }, 10.0f, v);
    EXPECT_EQ(v[0], 123);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], 32767);
    const Vec3 back = NetPack::UnpackVector(v, 10.0f);
    EXPECT_FLOAT_EQ(back.x, 12.3f);
    // The scale limits the range: at 25 the largest value that fits is 32767 / 25, about 1310.
    EXPECT_EQ(NetPack::PackScalar(1100.0f, 25.0f), 27500);
    EXPECT_FLOAT_EQ(NetPack::UnpackScalar(27500, 25.0f), 1100.0f);
}

} // namespace
