// Byte-exact codecs of the network records.
#include "net/wire.h"

#include <cmath>

// Checks room without moving. Comparing n with what is left, not pos_ + n with the size, cannot
// overflow: at position 4 of 6, 2 passes and 4 fails. A failure sticks, so a caller can read a
// whole record and test Ok once at the end.
bool WireReader::Take(int n)
{
    if (!ok_ || n < 0 || n > size_ - pos_) {
        ok_ = false;
        return false;
    }
    return true;
}

std::uint8_t WireReader::U8()
{
    if (!Take(1)) {
        return 0;
    }
    return p_[pos_++];
}

std::uint16_t WireReader::U16()
{
    if (!Take(2)) {
        return 0;
    }
    // Low byte first: 34 12 in the buffer gives 0x1234.
    std::uint16_t v = static_cast<std::uint16_t>(p_[pos_] | (p_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

std::uint32_t WireReader::U32()
{
    if (!Take(4)) {
        return 0;
    }
    // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 as a
    // signed int would reach the sign bit.
    std::uint32_t v = static_cast<std::uint32_t>(p_[pos_])
        | (static_cast<std::uint32_t>(p_[pos_ + 1]) << 8)
        | (static_cast<std::uint32_t>(p_[pos_ + 2]) << 16)
        | (static_cast<std::uint32_t>(p_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
}

float WireReader::F32()
{
    std::uint32_t bits = U32();
    float v;
    // Copies the bit pattern rather than converting the number. NaN and infinity come through
    // unchanged, and a failed read gives 0.
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void WireReader::Bytes(void *out, int n)
{
    if (!Take(n)) {
        // Fills the whole output with zeros on failure, so the caller never sees part of a field
        // or uninitialised bytes.
        std::memset(out, 0, static_cast<size_t>(n < 0 ? 0 : n));
        return;
    }
    std::memcpy(out, p_ + pos_, static_cast<size_t>(n));
    pos_ += n;
}

void WireReader::Skip(int n)
{
    if (Take(n)) {
        pos_ += n;
    }
}

void WireReader::Seek(int offset)
{
    // An offset equal to the size is allowed and means the end. A valid Seek does not clear an
    // earlier failure.
    if (offset < 0 || offset > size_) {
        ok_ = false;
        return;
    }
    pos_ = offset;
}

// The writer's counterpart of Take: a field goes in whole or not at all, and after one failure all
// later writes are dropped.
bool WireWriter::Room(int n)
{
    if (!ok_ || n < 0 || n > size_ - pos_) {
        ok_ = false;
        return false;
    }
    return true;
}

void WireWriter::U8(std::uint8_t v)
{
    if (Room(1)) {
        p_[pos_++] = v;
    }
}

void WireWriter::U16(std::uint16_t v)
{
    if (Room(2)) {
        p_[pos_++] = static_cast<std::uint8_t>(v);
        p_[pos_++] = static_cast<std::uint8_t>(v >> 8);
    }
}

void WireWriter::U32(std::uint32_t v)
{
    if (Room(4)) {
        for (int i = 0; i < 4; ++i) {
            // Shifts of 0, 8, 16 and 24 put the low byte first: 0x11223344 becomes 44 33 22 11.
            p_[pos_++] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    }
}

void WireWriter::F32(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
}

void WireWriter::Bytes(const void *data, int n)
{
    if (Room(n)) {
        std::memcpy(p_ + pos_, data, static_cast<size_t>(n));
        pos_ += n;
    }
}

void WireWriter::Zeros(int n)
{
    if (Room(n)) {
        std::memset(p_ + pos_, 0, static_cast<size_t>(n));
        pos_ += n;
    }
}

void WireWriter::Text(const char *text, int width)
{
    // Width 0 writes nothing and is no failure; a negative width fails the writer in Room.
    if (!Room(width) || width <= 0) {
        return;
    }
    int n = 0;
    if (text) {
        // Stops one short of the width so that at least one zero follows: "Bob" in a width of 24
        // is 3 characters and 21 zeros. Null text gives a field of zeros.
        while (n < width - 1 && text[n]) {
            ++n;
        }
        std::memcpy(p_ + pos_, text, static_cast<size_t>(n));
    }
    std::memset(p_ + pos_ + n, 0, static_cast<size_t>(width - n));
    pos_ += width;
}

// Bytes jumped over are not written and keep what the buffer held.
void WireWriter::Seek(int offset)
{
    if (offset < 0 || offset > size_) {
        ok_ = false;
        return;
    }
    pos_ = offset;
}

void CopyName(char *out, int outSize, const void *src, int srcWidth, int maxChars)
{
    if (outSize <= 0) {
        return;
    }
    const char *s = static_cast<const char *>(src);
    // The smallest of the three bounds wins. For the hello's name, 23 characters, 24 bytes of
    // output and 26 of source give 23.
    int limit = maxChars;
    if (limit > outSize - 1) {
        limit = outSize - 1;
    }
    if (limit > srcWidth) {
        limit = srcWidth;
    }
    int n = 0;
    // The limit is tested before the character, so a source without a NUL is not read past its
    // width. A null source gives an empty name.
    while (n < limit && s && s[n]) {
        out[n] = s[n];
        ++n;
    }
    // Clears all the rest, which ends the text and removes what a longer earlier name left behind.
    std::memset(out + n, 0, static_cast<size_t>(outSize - n));
}

// False for NaN and both infinities. The decoders here store floats as they arrive, so this test
// is left to their callers.
bool IsFinite(float v)
{
    return std::isfinite(v);
}

// The fields fill the record exactly: 4 + 16 + 16 + 4 + 2 + 26 = 68. A change to one has to be
// matched in Decode and kHelloSize.
void NetHello::Encode(std::uint8_t out[kHelloSize]) const
{
    WireWriter w(out, kHelloSize);
    w.U32(magic);
    w.Bytes(appId, kAppIdSize);
    w.Bytes(info, kInfoSize);
    w.U32(systemId);
    w.U16(udpPort);
    w.Text(name, kHelloNameWidth);
}

// Takes over the magic without comparing it; that is up to the caller.
void NetHello::Decode(const std::uint8_t in[kHelloSize])
{
    WireReader r(in, kHelloSize);
    magic = r.U32();
    r.Bytes(appId, kAppIdSize);
    r.Bytes(info, kInfoSize);
    systemId = r.U32();
    udpPort = r.U16();
    // The name starts at 4 + 16 + 16 + 4 + 2 = 42.
    CopyName(name, sizeof name, in + 42, kHelloNameWidth, kNameMaxChars);
}

void NetFrameHeader::Encode(std::uint8_t out[kFrameHeaderSize]) const
{
    WireWriter w(out, kFrameHeaderSize);
    // Goes by the named offsets because MaskOf and SetMask reach into the encoded bytes through
    // the same constants.
    w.Seek(kTypeOffset);
    w.U16(type);
    w.Seek(kLengthOffset);
    w.U16(length);
    w.Seek(kSenderOffset);
    w.U8(sender);
    w.Seek(kMaskOffset);
    w.U8(mask);
}

// Accepts any values: length can be up to 65535, above kMaxPayload, so the caller must check it
// before using it as a size.
void NetFrameHeader::Decode(const std::uint8_t in[kFrameHeaderSize])
{
    WireReader r(in, kFrameHeaderSize);
    r.Seek(kTypeOffset);
    type = r.U16();
    r.Seek(kLengthOffset);
    length = r.U16();
    r.Seek(kSenderOffset);
    sender = r.U8();
    r.Seek(kMaskOffset);
    mask = r.U8();
}

void SystemJoinedPayload::Encode(std::uint8_t out[kSystemJoinedSize]) const
{
    WireWriter w(out, kSystemJoinedSize);
    w.U32(systemId);
    w.Text(name, kFrameNameWidth);
    w.Bytes(info, kInfoSize);
    w.U32(address);
    w.U16(port);
    // Pads the 50 bytes of fields to the 52 of the record.
    w.Zeros(2);
}

bool SystemJoinedPayload::Decode(const void *payload, int length)
{
    // A short payload leaves the fields untouched; a longer one is accepted and its extra bytes
    // ignored.
    if (length < kSystemJoinedSize) {
        return false;
    }
    WireReader r(payload, length);
    systemId = r.U32();
    CopyName(name, sizeof name, static_cast<const std::uint8_t *>(payload) + 4, kFrameNameWidth,
        kNameMaxChars);
    // CopyName read the name straight from the payload, so the reader still has to step over it.
    r.Skip(kFrameNameWidth);
    r.Bytes(info, kInfoSize);
    address = r.U32();
    port = r.U16();
    return r.Ok();
}

void NamePayload::Encode(std::uint8_t out[kNamePayloadSize]) const
{
    WireWriter w(out, kNamePayloadSize);
    w.U32(systemId);
    w.Text(name, kFrameNameWidth);
}

bool NamePayload::Decode(const void *payload, int length)
{
    if (length < kNamePayloadSize) {
        return false;
    }
    WireReader r(payload, length);
    systemId = r.U32();
    CopyName(name, sizeof name, static_cast<const std::uint8_t *>(payload) + 4, kFrameNameWidth,
        kNameMaxChars);
    return r.Ok();
}

void NetMessage::Encode(std::uint8_t out[kMessageHeaderSize]) const
{
    WireWriter w(out, kMessageHeaderSize);
    w.U16(typeWord);
    w.F32(clock);
}

// Reads just the 6 header bytes; a longer message passes, its body being left to the Parse
// functions.
bool NetMessage::Decode(const void *payload, int length)
{
    if (length < kMessageHeaderSize) {
        return false;
    }
    WireReader r(payload, length);
    typeWord = r.U16();
    clock = r.F32();
    return r.Ok();
}

// Takes 2 + 4 + 4 + 24 = 34 bytes, which must stay equal to kObjectEntrySize, as ParseObjectList
// sizes its check by it.
void ObjectEntry::Encode(WireWriter &w) const
{
    w.U16(objectId);
    w.U32(kind);
    w.U32(info);
    w.Text(name, kFrameNameWidth);
}

void ObjectEntry::Decode(WireReader &r)
{
    objectId = r.U16();
    kind = r.U32();
    info = r.U32();
    char raw[kFrameNameWidth];
    // If the message ends early raw is all zeros, so the name comes out empty; the caller learns
    // of it from the reader's Ok.
    r.Bytes(raw, kFrameNameWidth);
    CopyName(name, sizeof name, raw, kFrameNameWidth, kNameMaxChars);
}

namespace {

void WriteHeader(WireWriter &w, std::uint16_t type, float clock)
{
    // Adds the family bits, so callers pass the bare type: kMsgTimeReply, 21, goes out as 0x1015.
    w.U16(static_cast<std::uint16_t>(kFamilySystem | type));
    w.F32(clock);
}

} // namespace

// Builds a message that is all header; out must hold kMessageHeaderSize bytes.
int BuildSystemMessage(std::uint8_t *out, std::uint16_t type, float clock)
{
    WireWriter w(out, kMessageHeaderSize);
    WriteHeader(w, type, clock);
    return w.Position();
}

int BuildObjectList(
    std::uint8_t out[kObjectListSize], float clock, const ObjectEntry *entries, int count)
{
    // Clamped so that the count written always matches the entries that follow. With a count of 0
    // or less, entries is not touched.
    if (count < 0) {
        count = 0;
    }
    if (count > kObjectListMax) {
        count = kObjectListMax;
    }
    WireWriter w(out, kObjectListSize);
    WriteHeader(w, kMsgObjectList, clock);
    w.U16(static_cast<std::uint16_t>(count));
    for (int i = 0; i < count; ++i) {
        entries[i].Encode(w);
    }
    // The message has one fixed size, 8 + 16 * 34 = 552. Two entries end at 76, and the other 476
    // bytes are zeroed so that no old buffer contents are sent.
    w.Zeros(kObjectListSize - w.Position());
    return kObjectListSize;
}

// Header and entry make 6 + 34 = 40 bytes; the caller chooses the type.
int BuildAttach(
    std::uint8_t out[kAttachSize], std::uint16_t type, float clock, const ObjectEntry &entry)
{
    WireWriter w(out, kAttachSize);
    WriteHeader(w, type, clock);
    entry.Encode(w);
    return kAttachSize;
}

int BuildTimeReply(std::uint8_t out[kTimeReplySize], float clock, const TimeReply &reply)
{
    WireWriter w(out, kTimeReplySize);
    WriteHeader(w, kMsgTimeReply, clock);
    w.F32(reply.echo);
    w.F32(reply.offset);
    w.F32(reply.frameTime);
    w.U16(reply.status);
    return kTimeReplySize;
}

int BuildStatus(std::uint8_t out[kStatusSize], float clock, std::uint16_t status)
{
    WireWriter w(out, kStatusSize);
    WriteHeader(w, kMsgStatus, clock);
    w.U16(status);
    return kStatusSize;
}

bool ParseObjectList(const void *message, int length, ObjectEntry *entries, int &count)
{
    // Stays 0 on every failure, so a caller never counts entries that were not decoded. The array
    // must have room for kObjectListMax of them.
    count = 0;
    WireReader r(message, length);
    r.Seek(kMessageHeaderSize);
    // Gives 0 when the message is too short, and the Ok test below tells that from a true count of
    // 0. The zero padding is not required: 3 entries need only 8 + 102 = 110 bytes.
    int n = r.U16();
    // The count must be one the list can hold, and the entries it names must
    // be inside the message.
    if (!r.Ok() || n > kObjectListMax || n * kObjectEntrySize > r.Left()) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        entries[i].Decode(r);
    }
    count = n;
    return r.Ok();
}

bool ParseAttach(const void *message, int length, ObjectEntry &entry)
{
    if (length < kMessageHeaderSize + kObjectEntrySize) {
        return false;
    }
    WireReader r(message, length);
    // Steps over the header without looking at its type, which the caller has to have checked.
    r.Seek(kMessageHeaderSize);
    entry.Decode(r);
    return r.Ok();
}

bool ParseTimeReply(const void *message, int length, TimeReply &reply)
{
    // A message shorter than 6 + 3 * 4 + 2 = 20 bytes is refused before reply is changed.
    if (length < kTimeReplySize) {
        return false;
    }
    WireReader r(message, length);
    r.Seek(kMessageHeaderSize);
    reply.echo = r.F32();
    reply.offset = r.F32();
    reply.frameTime = r.F32();
    reply.status = r.U16();
    return r.Ok();
}

bool ParseStatus(const void *message, int length, std::uint16_t &status)
{
    if (length < kStatusSize) {
        return false;
    }
    WireReader r(message, length);
    r.Seek(kMessageHeaderSize);
    status = r.U16();
    return r.Ok();
}
