// Every byte that one machine sends another: the handshake, the frame header
// and its payloads, the message header and the system messages. All integers
// little-endian, records packed, floats IEEE single precision; everything is
// read and written byte by byte through bounded readers that fail instead of
// running past their buffer.
#pragma once

#include <cstdint>
#include <cstring>

// Reads little-endian fields from a buffer of known size. A read past the end
// gives zeros and leaves the reader failed.
class WireReader {
public:
    WireReader(const void *data, int size)
        : p_(static_cast<const std::uint8_t *>(data))
        , size_(size < 0 ? 0 : size)
    {
    }
    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    float F32();
    void Bytes(void *out, int n);
    void Skip(int n);
    void Seek(int offset);
    int Position() const { return pos_; }
    int Left() const { return size_ - pos_; }
    bool Ok() const { return ok_; }

private:
    bool Take(int n);
    const std::uint8_t *p_;
    int size_;
    int pos_ = 0;
    bool ok_ = true;
};

// Writes little-endian fields into a buffer of known size; a write past the
// end is dropped and leaves the writer failed.
class WireWriter {
public:
    WireWriter(void *data, int size)
        : p_(static_cast<std::uint8_t *>(data))
        , size_(size < 0 ? 0 : size)
    {
    }
    void U8(std::uint8_t v);
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void F32(float v);
    void Bytes(const void *data, int n);
    void Zeros(int n);
    // A text field of a fixed width: at most width - 1 characters, the rest
    // zero.
    void Text(const char *text, int width);
    void Seek(int offset);
    int Position() const { return pos_; }
    bool Ok() const { return ok_; }

private:
    bool Room(int n);
    std::uint8_t *p_;
    int size_;
    int pos_ = 0;
    bool ok_ = true;
};

// Copies a text field of srcWidth bytes that may lack its NUL into out,
// keeping at most maxChars characters; out always ends with a NUL.
void CopyName(char *out, int outSize, const void *src, int srcWidth, int maxChars);

// A float from the wire is usable only when it is a finite number.
bool IsFinite(float v);

// --- handshake ---------------------------------------------------------
constexpr std::uint32_t kHelloMagic = 0x47414E54;
constexpr int kHelloSize = 68;
constexpr int kAppIdSize = 16;
constexpr int kInfoSize = 16;
constexpr int kHelloNameWidth = 26;
constexpr int kNameMaxChars = 23;

struct NetHello {
    std::uint32_t magic = kHelloMagic;
    std::uint8_t appId[kAppIdSize] = {};
    std::uint8_t info[kInfoSize] = {};
    std::uint32_t systemId = 0;
    std::uint16_t udpPort = 0;
    char name[kNameMaxChars + 1] = {}; // always terminated after Decode

    void Encode(std::uint8_t out[kHelloSize]) const;
    void Decode(const std::uint8_t in[kHelloSize]);
};

// --- frames --------------------------------------------------------------
constexpr int kFrameHeaderSize = 6;
constexpr int kMaxPayload = 4096;
constexpr int kMaxFrame = kFrameHeaderSize + kMaxPayload;
// A frame that travels by datagram, header included, fits a queue entry.
constexpr int kMaxDatagramFrame = 1024;

enum FrameType : std::uint16_t {
    kFrameKeepAlive = 0xAAA0,
    kFrameSystemJoined = 0xAAA1,
    kFrameSystemLeft = 0xAAA2,
    kFrameName = 0xAAA3,
    kFrameText = 0xAAA4,
    kFrameMessage = 0xAAA5,
};
// Types a stream may carry at all; any other breaks the stream.
constexpr bool IsStreamType(std::uint16_t type)
{
    return (type & 0xFFF0) == 0xAAA0;
}

struct NetFrameHeader {
    // Where each field sits in the header's bytes.
    static constexpr int kTypeOffset = 0;
    static constexpr int kLengthOffset = 2;
    static constexpr int kSenderOffset = 4;
    static constexpr int kMaskOffset = 5;

    std::uint16_t type = 0;
    std::uint16_t length = 0;
    std::uint8_t sender = 0;
    std::uint8_t mask = 0;

    void Encode(std::uint8_t out[kFrameHeaderSize]) const;
    void Decode(const std::uint8_t in[kFrameHeaderSize]);

    // The destination mask of an encoded frame, read and rewritten in place
    // when a frame is relayed.
    static std::uint8_t MaskOf(const std::uint8_t *frame) { return frame[kMaskOffset]; }
    static void SetMask(std::uint8_t *frame, std::uint32_t mask)
    {
        frame[kMaskOffset] = static_cast<std::uint8_t>(mask);
    }
};
static_assert(NetFrameHeader::kMaskOffset + 1 == kFrameHeaderSize);

// Payload of 0xAAA1.
constexpr int kSystemJoinedSize = 52;
constexpr int kFrameNameWidth = 24;
struct SystemJoinedPayload {
    std::uint32_t systemId = 0;
    char name[kNameMaxChars + 1] = {};
    std::uint8_t info[kInfoSize] = {};
    std::uint32_t address = 0;
    std::uint16_t port = 0;

    void Encode(std::uint8_t out[kSystemJoinedSize]) const;
    bool Decode(const void *payload, int length);
};

// Payload of 0xAAA2.
constexpr int kSystemLeftSize = 4;
// Payload of 0xAAA3.
constexpr int kNamePayloadSize = 28;
struct NamePayload {
    std::uint32_t systemId = 0;
    char name[kNameMaxChars + 1] = {};

    void Encode(std::uint8_t out[kNamePayloadSize]) const;
    bool Decode(const void *payload, int length);
};

// A single id bit of a client: 0x02 to 0x80.
constexpr bool IsClientId(std::uint32_t id)
{
    return id >= 2 && id <= 0x80 && (id & (id - 1)) == 0;
}
constexpr std::uint32_t kHostId = 1;

// --- messages ------------------------------------------------------------
constexpr std::uint16_t kFamilySystem = 0x1000;
constexpr std::uint16_t kFamilyObject = 0x2000;
constexpr std::uint16_t kFamilyGame = 0x4000;
constexpr std::uint16_t kTypeMask = 0x0FFF;
constexpr int kMessageHeaderSize = 6;
constexpr int kObjectHeaderSize = 10;

struct NetMessage {
    // The type word leads the message.
    static constexpr int kTypeWordOffset = 0;
    static constexpr int kTypeWordSize = 2;

    std::uint16_t typeWord = 0;
    float clock = 0.0f;

    void Encode(std::uint8_t out[kMessageHeaderSize]) const;
    bool Decode(const void *payload, int length);
};

// System messages.
enum SystemMessage : std::uint16_t {
    kMsgObjectListRequest = 1,
    kMsgObjectList = 2,
    kMsgAttach = 10,
    kMsgDetach = 11,
    kMsgPing = 20,
    kMsgTimeReply = 21,
    kMsgStatus = 22,
};
constexpr int kObjectListRequestSize = 6;
constexpr int kObjectListSize = 552;
constexpr int kObjectListMax = 16;
constexpr int kAttachSize = 40;
constexpr int kPingSize = 6;
constexpr int kTimeReplySize = 20;
constexpr int kStatusSize = 8;
constexpr std::uint16_t kStatusHostBit = 0x10;

constexpr int kObjectEntrySize = 34;
struct ObjectEntry {
    std::uint16_t objectId = 0;
    std::uint32_t kind = 0;
    std::uint32_t info = 0;
    char name[kNameMaxChars + 1] = {};

    void Encode(WireWriter &w) const;
    void Decode(WireReader &r);
};

struct TimeReply {
    float echo = 0.0f;
    float offset = 0.0f;
    float frameTime = 0.0f;
    std::uint16_t status = 0;
};

// Whole system messages, built for sending; each returns its length.
int BuildSystemMessage(std::uint8_t *out, std::uint16_t type, float clock);
int BuildObjectList(
    std::uint8_t out[kObjectListSize], float clock, const ObjectEntry *entries, int count);
int BuildAttach(
    std::uint8_t out[kAttachSize], std::uint16_t type, float clock, const ObjectEntry &entry);
int BuildTimeReply(std::uint8_t out[kTimeReplySize], float clock, const TimeReply &reply);
int BuildStatus(std::uint8_t out[kStatusSize], float clock, std::uint16_t status);

// Parsers of received system messages (type word already cut to its low
// bits); false when the length does not hold what the message claims.
bool ParseObjectList(const void *message, int length, ObjectEntry *entries, int &count);
bool ParseAttach(const void *message, int length, ObjectEntry &entry);
bool ParseTimeReply(const void *message, int length, TimeReply &reply);
bool ParseStatus(const void *message, int length, std::uint16_t &status);
