// Byte layouts of the network records, against bytes written out by hand
// from the record tables.
#include "net/wire.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Encodes network records and compares them with bytes written out by hand, then decodes or parses
// such bytes back into fields. Bytes and F32 build the expected sequences, with multi-byte values
// low byte first. Output buffers are often filled with 0xCC beforehand, so that a byte the encoder
// leaves unwritten shows up. The later tests feed the parsers counts and lengths that do not fit
// together, and expect a refusal instead of a read past the end.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> list)
{
    std::vector<std::uint8_t> v;
    for (int b : list) {
        v.push_back(static_cast<std::uint8_t>(b));
    }
    return v;
}

// Copies the float's bits unchanged: 1.5f is 0x3FC00000 and gives 00 00 C0 3F.
std::vector<std::uint8_t> F32(float f)
{
    std::uint8_t b[4];
    std::memcpy(b, &f, 4); // this machine is little-endian, as the wire is
    return { b[0], b[1], b[2], b[3] };
}

} // namespace

// Six bytes: two of type, two of length, one of sender and one of mask. The longest length, 4096,
// is 0x1000 and is written 00 10; its mask 0x7F is every bit but the sender's own 0x80.
TEST(Wire, FrameHeaders)
{
    struct Case {
        const char *name;
        NetFrameHeader header;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        // A keepalive from the host: length 0 and mask 0.
        { "keepalive", { kFrameKeepAlive, 0, 1, 0 },
            Bytes({ 0xA0, 0xAA, 0x00, 0x00, 0x01, 0x00 }) },
        // A message to everybody but the host: mask NOT 1.
        { "message from host", { kFrameMessage, 8, 1, 0xFE },
            Bytes({ 0xA5, 0xAA, 0x08, 0x00, 0x01, 0xFE }) },
        { "longest", { kFrameText, 4096, 0x80, 0x7F },
            Bytes({ 0xA4, 0xAA, 0x00, 0x10, 0x80, 0x7F }) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::uint8_t out[kFrameHeaderSize];
        c.header.Encode(out);
        EXPECT_EQ(std::vector<std::uint8_t>(out, out + kFrameHeaderSize), c.bytes);
        NetFrameHeader back;
        // Decodes the handwritten bytes and not the encoder's output, so a mistake made alike in
        // both directions cannot cancel out.
        back.Decode(c.bytes.data());
        EXPECT_EQ(back.type, c.header.type);
        EXPECT_EQ(back.length, c.header.length);
        EXPECT_EQ(back.sender, c.header.sender);
        EXPECT_EQ(back.mask, c.header.mask);
    }
}

TEST(Wire, HandshakeRecord)
{
    NetHello h;
    for (int i = 0; i < 16; ++i) {
        // The two arrays get different values, 1 to 16 and 0xF0 to 0xFF, so that swapped or
        // shifted fields show at bytes 4 and 20.
        h.appId[i] = static_cast<std::uint8_t>(i + 1);
        h.info[i] = static_cast<std::uint8_t>(0xF0 + i);
    }
    h.systemId = 8;
    h.udpPort = 27942;
    std::strcpy(h.name, "Ace");
    std::uint8_t out[kHelloSize];
    std::memset(out, 0xCC, sizeof out);
    h.Encode(out);
    // The magic reads "TNAG" in memory.
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), Bytes({ 0x54, 0x4E, 0x41, 0x47 }));
    EXPECT_EQ(out[4], 1);
    EXPECT_EQ(out[20], 0xF0);
    // The id takes four bytes and the port two: 27942 is 0x6D26, written 26 6D.
    EXPECT_EQ(std::vector<std::uint8_t>(out + 36, out + 42), Bytes({ 8, 0, 0, 0, 0x26, 0x6D }));
    EXPECT_STREQ(reinterpret_cast<const char *>(out + 42), "Ace");
    // The name field is zero-padded to its full 26 bytes.
    for (int i = 45; i < kHelloSize; ++i) {
        // "Ace" fills bytes 42 to 44, so the check starts at its terminator.
        EXPECT_EQ(out[i], 0) << i;
    }

    // A name field without any NUL keeps 23 characters.
    std::memset(out + 42, 'N', 26);
    NetHello back;
    back.Decode(out);
    // Of the 26 bytes the last three are dropped and a terminator is put after the rest; the
    // fields in front of the name stay as they were.
    EXPECT_EQ(std::strlen(back.name), 23u);
    EXPECT_EQ(back.systemId, 8u);
    EXPECT_EQ(back.udpPort, 27942);
}

TEST(Wire, StatusMessageOfAHostThatPlays)
{
    // Status 2 (playing) with the host bit: 0x12; the type word 0x1016.
    std::uint8_t out[kStatusSize];
    // Two bytes of type, four of clock and two of status make the 8.
    ASSERT_EQ(BuildStatus(out, 1.5f, 0x12), 8);
    std::vector<std::uint8_t> expected = Bytes({ 0x16, 0x10 });
    auto clock = F32(1.5f);
    expected.insert(expected.end(), clock.begin(), clock.end());
    expected.push_back(0x12);
    expected.push_back(0x00);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 8), expected);
}

TEST(Wire, ObjectListIsAlways552Bytes)
{
    ObjectEntry entries[kObjectListMax];
    // All entries are filled but only two are counted below, so the zeros after them show that the
    // others are not copied.
    for (int i = 0; i < kObjectListMax; ++i) {
        entries[i].objectId = static_cast<std::uint16_t>(100 + i);
        entries[i].kind = 3;
        std::snprintf(entries[i].name, sizeof entries[i].name, "obj%d", i);
    }
    std::uint8_t out[kObjectListSize];
    std::memset(out, 0xCC, sizeof out);
    // The length does not depend on the count: 8 + 16 * 34 = 552.
    ASSERT_EQ(BuildObjectList(out, 0.0f, entries, 2), 552);
    EXPECT_EQ(out[6], 2);
    // Entry 1 at 8 + 34: id, kind, info, name.
    EXPECT_EQ(
        std::vector<std::uint8_t>(out + 42, out + 52), Bytes({ 101, 0, 3, 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_STREQ(reinterpret_cast<const char *>(out + 52), "obj1");
    // Unused entries are zero.
    for (int i = 8 + 2 * kObjectEntrySize; i < kObjectListSize; ++i) {
        EXPECT_EQ(out[i], 0) << i;
    }
    ObjectEntry back[kObjectListMax];
    // A start value no list can have, so the parser must have written the count.
    int count = -1;
    ASSERT_TRUE(ParseObjectList(out, kObjectListSize, back, count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(back[1].objectId, 101);
    EXPECT_STREQ(back[1].name, "obj1");
}

TEST(Wire, ParsersRefuseWhatTheLengthCannotHold)
{
    std::uint8_t message[kObjectListSize] = { 0x02, 0x10 };
    ObjectEntry entries[kObjectListMax];
    int count = 0;
    struct Case {
        const char *name;
        int count;
        int length;
        bool ok;
    };
    const Case cases[] = {
        { "full list", 16, 552, true },
        { "17 entries", 17, 552, false },
        // 0xFFFF entries would be read from 2 MB past the frame.
        { "count 0xFFFF", 0xFFFF, 552, false },
        { "two entries in a short message", 2, 8 + 34 * 2, true },
        { "two entries, one byte short", 2, 8 + 34 * 2 - 1, false },
        { "no count", 0, 7, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The count sits at bytes 6 and 7, low byte first. A message needs 8 + 34 * count bytes:
        // two entries fit in 76 but not in 75, and 17 would need 586.
        message[6] = static_cast<std::uint8_t>(c.count);
        message[7] = static_cast<std::uint8_t>(c.count >> 8);
        EXPECT_EQ(ParseObjectList(message, c.length, entries, count), c.ok);
        // Holds after a refusal too, so a loop over the count stays inside the array.
        EXPECT_LE(count, kObjectListMax);
    }

    TimeReply reply;
    std::uint16_t status;
    ObjectEntry entry;
    EXPECT_FALSE(ParseTimeReply(message, kTimeReplySize - 1, reply));
    EXPECT_FALSE(ParseStatus(message, kStatusSize - 1, status));
    EXPECT_FALSE(ParseAttach(message, kAttachSize - 1, entry));
    EXPECT_TRUE(ParseAttach(message, kAttachSize, entry));
}

TEST(Wire, ReaderStopsAtTheEnd)
{
    std::uint8_t data[3] = { 1, 2, 3 };
    WireReader r(data, 3);
    EXPECT_EQ(r.U16(), 0x0201);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.U16(), 0); // only one byte left
    EXPECT_FALSE(r.Ok());
    // The byte 3 is still unread, yet the reader gives 0: after one failure a caller can read on
    // and ask Ok() once at the end.
    EXPECT_EQ(r.U8(), 0); // stays failed
}

// An id must be a single bit from 2 to 0x80. The value 3 has two bits set, and 0x100 lies outside
// the header's one-byte sender and mask.
TEST(Wire, ClientIdsAreSingleBitsOfTheSlots)
{
    EXPECT_FALSE(IsClientId(0));
    EXPECT_FALSE(IsClientId(1)); // the host's
    EXPECT_TRUE(IsClientId(2));
    EXPECT_TRUE(IsClientId(0x80));
    EXPECT_FALSE(IsClientId(3));
    EXPECT_FALSE(IsClientId(0x100));
}
