// The world synchronisation messages, byte by byte, and the turn length.
#include "session/sync_messages.h"

namespace {

// Turns world synchronisation messages into bytes and back. Both kinds of message start with the
// same header. A list message follows it with a count word and equal-sized entries, and the two
// fixed messages follow it with their fields. SyncListWriter leaves the count at zero while
// entries are added, and Length fills it in. On the receiving side, length and clock are checked
// before an entry is read, and SyncListView then finds entries by index. Each reader takes fields
// in exactly the order its writer put them, so the two must change together.
constexpr int SizeClasses = 3;

// The cast keeps the bit pattern, so -1 travels as 0xFFFF and ReadShorts turns it back into -1.
void WriteShorts(WireWriter &w, const std::int16_t *v, int n)
{
    for (int i = 0; i < n; i++) {
        w.U16(static_cast<std::uint16_t>(v[i]));
    }
}

void ReadShorts(WireReader &r, std::int16_t *v, int n)
{
    for (int i = 0; i < n; i++) {
        v[i] = static_cast<std::int16_t>(r.U16());
    }
}

void WriteHeader(WireWriter &w, int type, float clock)
{
    std::uint8_t h[kMessageHeaderSize];
    NetMessage m;
    m.typeWord = static_cast<std::uint16_t>(kFamilyGame | type);
    m.clock = clock;
    m.Encode(h);
    w.Bytes(h, sizeof h);
}

// The header of a received message: its clock, or why it is refused.
SyncFault ReadHeader(const std::uint8_t *message, int length, float &clock)
{
    // The clock is assigned only on success; a null message counts as a length fault.
    NetMessage h;
    if (!message || !h.Decode(message, length)) {
        return SyncFault::Length;
    }
    if (!IsFinite(h.clock)) {
        return SyncFault::Clock;
    }
    clock = h.clock;
    return SyncFault::None;
}

// Takes 2 + 2 + 12 + 8 = 24 bytes, which must stay equal to SplitRecordSize because the parser
// checks the total length.
void WriteRecord(WireWriter &w, const SplitRecord &r)
{
    w.U16(r.sizeClass);
    w.U16(r.id);
    for (float v : r.angularVelocity) {
        w.F32(v);
    }
    WriteShorts(w, r.orbit, 4);
}

} // namespace

bool IsWorldSyncType(int type)
{
    // The range also takes in 14, which has no enumerator. SyncEntrySize gives 0 for it, so a list
    // view refuses it.
    return (type >= WorldSyncType::PodSync && type <= WorldSyncType::AsteroidSplit)
        || type == WorldSyncType::CraftStates;
}

bool WorldSyncHostOnly(int type)
{
    return type == WorldSyncType::PodSync || type == WorldSyncType::PodReanimate
        || type == WorldSyncType::AsteroidSync || type == WorldSyncType::AsteroidSplit;
}

bool WorldSyncReliable(int type)
{
    return type == WorldSyncType::PodExplode || type == WorldSyncType::PodUndock
        || type == WorldSyncType::PodReanimate || type == WorldSyncType::AsteroidDestroy
        || type == WorldSyncType::AsteroidSplit;
}

int SyncEntrySize(int type)
{
    // The fixed-layout messages, 13 and 17, fall to the default, and Open treats that 0 as a
    // refusal.
    switch (type) {
    case WorldSyncType::PodSync:
        return PodSyncEntrySize;
    case WorldSyncType::PodExplode:
    case WorldSyncType::AsteroidDestroy:
        return EventEntrySize;
    case WorldSyncType::PodUndock:
        return UndockEntrySize;
    case WorldSyncType::AsteroidSync:
        return AsteroidSyncEntrySize;
    case WorldSyncType::CraftStates:
        return CraftStateEntrySize;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Building

SyncListWriter::SyncListWriter(std::uint8_t *out, int capacity, int type, float clock)
    : out_(out)
    , w_(out, capacity)
{
    WriteHeader(w_, type, clock);
    // Holds the place of the count, which is not known until the last entry is in.
    w_.U16(0);
}

void SyncListWriter::Add(const PodSyncEntry &e)
{
    // Writes 2 + 8 + 6 = 16 bytes, matching PodSyncEntrySize. The reader steps by that size, so
    // the overload used must fit the type given to the constructor; nothing here checks it.
    w_.U16(e.id);
    WriteShorts(w_, e.place, 4);
    WriteShorts(w_, e.velocity, 3);
    count_++;
}

void SyncListWriter::Add(const EventEntry &e)
{
    w_.U16(e.id);
    e.other.Encode(w_);
    count_++;
}

void SyncListWriter::AddUndock(std::uint16_t id)
{
    w_.U16(id);
    count_++;
}

void SyncListWriter::Add(const AsteroidSyncEntry &e)
{
    w_.U16(e.id);
    WriteShorts(w_, e.orbit, 4);
    count_++;
}

void SyncListWriter::Add(const CraftStateEntry &e)
{
    w_.U16(e.id);
    std::uint8_t state[NetObjectState::Size];
    e.state.Encode(state);
    w_.Bytes(state, sizeof state);
    count_++;
}

int SyncListWriter::Length()
{
    // Tested before the count is patched, since the two bytes below are stored directly through
    // out_ without the writer's bounds check.
    if (!w_.Ok()) {
        return 0;
    }
    // Low byte first: 300 entries (0x012C) are stored as 0x2C, 0x01. Patching leaves the write
    // position alone, so more entries may be added and Length called again.
    out_[kMessageHeaderSize] = static_cast<std::uint8_t>(count_ & 0xFF);
    out_[kMessageHeaderSize + 1] = static_cast<std::uint8_t>(count_ >> 8);
    return w_.Position();
}

int BuildPodReanimate(std::uint8_t *out, int capacity, float clock, const PodReanimateMessage &m)
{
    WireWriter w(out, capacity);
    WriteHeader(w, WorldSyncType::PodReanimate, clock);
    w.U16(m.kind);
    w.U16(m.id);
    w.U16(static_cast<std::uint16_t>(m.radius));
    WriteShorts(w, m.place, 4);
    return w.Ok() ? w.Position() : 0;
}

int BuildAsteroidSplit(std::uint8_t *out, int capacity, float clock, const SplitRecord &first,
    const SplitRecord &second)
{
    // Both records are written even when one names no asteroid, so the message has a single valid
    // length.
    WireWriter w(out, capacity);
    WriteHeader(w, WorldSyncType::AsteroidSplit, clock);
    WriteRecord(w, first);
    WriteRecord(w, second);
    return w.Ok() ? w.Position() : 0;
}

// ---------------------------------------------------------------------------------------------
// Reading

const char *SyncFaultText(SyncFault fault)
{
    switch (fault) {
    case SyncFault::None:
        return "none";
    case SyncFault::Length:
        return "length does not match its count";
    case SyncFault::Clock:
        return "clock not finite";
    case SyncFault::Sender:
        return "sender may not send it";
    case SyncFault::Kind:
        return "pod kind out of range";
    case SyncFault::SizeClass:
        return "size class out of range";
    case SyncFault::NotFinite:
        return "value not finite";
    }
    return "?";
}

SyncFault SyncListView::Open(int type, const std::uint8_t *message, int length)
{
    // Cleared first, so that a view reused for a message that is refused reports no entries
    // instead of the previous ones.
    count_ = 0;
    entrySize_ = SyncEntrySize(type);
    // Also guarantees that both count bytes lie inside the message before they are read below.
    if (entrySize_ == 0 || length < SyncListHeader) {
        return SyncFault::Length;
    }
    if (const SyncFault f = ReadHeader(message, length, clock_); f != SyncFault::None) {
        return f;
    }
    const int n = message[kMessageHeaderSize] | (message[kMessageHeaderSize + 1] << 8);
    // The length must match exactly, with trailing bytes refused too: three asteroid entries need
    // 3 * 10 = 30 bytes after the list header.
    if (length != SyncListHeader + n * entrySize_) {
        return SyncFault::Length;
    }
    // Only the pointer is kept, so the caller's buffer must outlive the view.
    message_ = message;
    count_ = n;
    return SyncFault::None;
}

WireReader SyncListView::At(int i) const
{
    // The index is not checked: callers keep it from 0 to Count() - 1. In an asteroid list, entry
    // 2 starts 20 bytes after the list header.
    return WireReader(message_ + SyncListHeader + i * entrySize_, entrySize_);
}

PodSyncEntry SyncListView::PodSync(int i) const
{
    // Meaningful only when Open was given the matching type, as the accessors do not check it.
    WireReader r = At(i);
    PodSyncEntry e;
    e.id = r.U16();
    ReadShorts(r, e.place, 4);
    ReadShorts(r, e.velocity, 3);
    return e;
}

EventEntry SyncListView::Event(int i) const
{
    WireReader r = At(i);
    EventEntry e;
    e.id = r.U16();
    e.other.Decode(r);
    return e;
}

std::uint16_t SyncListView::Undock(int i) const
{
    WireReader r = At(i);
    return r.U16();
}

AsteroidSyncEntry SyncListView::AsteroidSync(int i) const
{
    WireReader r = At(i);
    AsteroidSyncEntry e;
    e.id = r.U16();
    ReadShorts(r, e.orbit, 4);
    return e;
}

CraftStateEntry SyncListView::CraftState(int i) const
{
    WireReader r = At(i);
    CraftStateEntry e;
    e.id = r.U16();
    std::uint8_t state[NetObjectState::Size];
    r.Bytes(state, sizeof state);
    e.state.Decode(state);
    return e;
}

SyncFault ParsePodReanimate(const std::uint8_t *message, int length, PodReanimateMessage &m)
{
    float clock = 0.0f;
    if (length != PodReanimateSize) {
        return SyncFault::Length;
    }
    if (const SyncFault f = ReadHeader(message, length, clock); f != SyncFault::None) {
        return f;
    }
    WireReader r(message, length);
    // The new reader starts at the front of the message, so the header already decoded has to be
    // skipped.
    r.Seek(kMessageHeaderSize);
    PodReanimateMessage read;
    read.kind = r.U16();
    read.id = r.U16();
    read.radius = static_cast<std::int16_t>(r.U16());
    ReadShorts(r, read.place, 4);
    // Any kind reads: the receiver refuses one its pod does not have.
    m = read;
    return SyncFault::None;
}

SyncFault ParseAsteroidSplit(const std::uint8_t *message, int length, SplitRecord records[2])
{
    float clock = 0.0f;
    if (length != AsteroidSplitSize) {
        return SyncFault::Length;
    }
    if (const SyncFault f = ReadHeader(message, length, clock); f != SyncFault::None) {
        return f;
    }
    WireReader r(message, length);
    r.Seek(kMessageHeaderSize);
    // Filled locally, so that a fault in the second record leaves the caller's array untouched.
    SplitRecord read[2];
    for (SplitRecord &rec : read) {
        rec.sizeClass = r.U16();
        rec.id = r.U16();
        for (float &v : rec.angularVelocity) {
            v = r.F32();
        }
        ReadShorts(r, rec.orbit, 4);
        // Tested only after the whole record has been consumed; skipping earlier would start the
        // next record at the wrong byte.
        if (rec.id == 0) {
            continue; // names none: its other fields do not matter
        }
        // The field is unsigned, so an upper bound is enough.
        if (rec.sizeClass >= SizeClasses) {
            return SyncFault::SizeClass;
        }
        for (float v : rec.angularVelocity) {
            if (!IsFinite(v)) {
                return SyncFault::NotFinite;
            }
        }
    }
    records[0] = read[0];
    records[1] = read[1];
    return SyncFault::None;
}

float SyncTurnLength(const float *latencies, int count)
{
    // Latencies 0, 0.3 and 0.12 give m = 0.12 and a turn of 0.074 s: the 0 is passed over as not
    // measured above the threshold. With no usable latency, m stays 1.0 and the turn is 0.25 s.
    float m = 1.0f;
    bool any = false;
    for (int i = 0; i < count; i++) {
        const float l = latencies[i];
        if (l > 0.001f && (!any || l < m)) {
            m = l;
            any = true;
        }
    }
    const float t = 0.05f + 0.2f * m;
    // The upper limit is reached at m = 1.0; a slower best connection does not lengthen the turn
    // further.
    return t < 0.05f ? 0.05f : (t > 0.25f ? 0.25f : t);
}
