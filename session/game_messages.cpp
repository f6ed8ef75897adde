// The game messages of a networked match as bytes: builders that split a
// world into pieces within the payload limit, parsers that check counts and
// ranges before anything is read, and the small pure rules (the finale's
// angle step, the award filter, printable text, the world hash).
#include "session/game_messages.h"

#include "core/log.h"
#include "net/net_pack.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

using namespace WorldLayout;

constexpr float Pi = 3.14159265358979f;

// The family bits are joined to the type here, and TypeOf masks them off again. Every builder
// below starts with this header, and the parsers skip exactly kMessageHeaderSize bytes to get past
// it.
void WriteHeader(WireWriter &w, int type, float clock)
{
    NetMessage h;
    h.typeWord = static_cast<std::uint16_t>(type | kFamilyGame);
    h.clock = clock;
    std::uint8_t bytes[kMessageHeaderSize];
    h.Encode(bytes);
    w.Bytes(bytes, kMessageHeaderSize);
}

// Four full floats in the order w, x, y, z, 16 bytes in all. ReadQuaternion must keep the same
// order, as nothing on the wire names the fields.
void WriteQuaternion(WireWriter &w, const Quaternion &q)
{
    w.F32(q.w);
    w.F32(q.x);
    w.F32(q.y);
    w.F32(q.z);
}

Quaternion ReadQuaternion(WireReader &r)
{
    Quaternion q;
    q.w = r.F32();
    q.x = r.F32();
    q.y = r.F32();
    q.z = r.F32();
    return q;
}

void WriteShorts(WireWriter &w, const std::int16_t *v, int n)
{
    for (int i = 0; i < n; i++) {
        w.U16(static_cast<std::uint16_t>(v[i]));
    }
}

// The short form: four 16-bit values, 8 bytes instead of 16, at the price of precision. It carries
// orientations and asteroid orbits, while places go in full floats.
void WritePackedQuaternion(WireWriter &w, const Quaternion &q)
{
    const float in[4] = { q.w, q.x, q.y, q.z };
    std::int16_t out[4];
    NetPack::PackShorts4(in, out);
    WriteShorts(w, out, 4);
}

Quaternion ReadPackedQuaternion(WireReader &r)
{
    std::int16_t in[4];
    for (std::int16_t &v : in) {
        v = static_cast<std::int16_t>(r.U16());
    }
    float out[4];
    NetPack::UnpackShorts4(in, out);
    // The values come out in the order they were packed, so this relies on Quaternion taking w
    // first.
    return { out[0], out[1], out[2], out[3] };
}

// A full entry takes 2 + 2 + 16 + 8 + 6 = 34 bytes, a short one without health and velocity 2 + 16
// + 8 = 26. The pod sizes used for cutting and parsing must match these, and WorldPieceView::Pod
// must read the fields in this order.
void WritePod(WireWriter &w, const WorldPodEntry &p, bool full)
{
    w.U16(p.kind);
    if (full) {
        w.U16(static_cast<std::uint16_t>(NetPack::PackScalar(p.health, HealthScale)));
    }
    WriteQuaternion(w, p.place);
    WritePackedQuaternion(w, p.orientation);
    if (full) {
        std::int16_t v[3];
        NetPack::PackVector(p.velocity, VelocityScale, v);
        WriteShorts(w, v, 3);
    }
}

// Takes 2 + 12 + 8 = 22 bytes, which AsteroidSize has to equal, since the reader steps from entry
// to entry by that size.
void WriteAsteroid(WireWriter &w, const WorldAsteroidEntry &a)
{
    w.U16(a.sizeClass);
    w.F32(a.angularVelocity.x);
    w.F32(a.angularVelocity.y);
    w.F32(a.angularVelocity.z);
    WritePackedQuaternion(w, a.orbit);
}

// The cursor through the lists while pieces are cut.
struct ListCursor {
    // A reference, so the lists must stay alive and unchanged until the last piece is cut. The
    // three positions only move forward, in WriteLists.
    const WorldLists &lists;
    int pod = 0, asteroid = 0, capsule = 0;

    bool Done() const
    {
        return pod >= lists.podCount && asteroid >= lists.asteroidCount
            && capsule >= lists.capsuleCount;
    }
    // How many of each list go into a piece with room bytes left for entries.
    void Take(int room, int podSize, int &p, int &a, int &c) const
    {
        // The lists go strictly in order: asteroids start only once the last pod fits, capsules
        // only after the last asteroid. With 100 bytes, 34-byte pods and two pods left, these take
        // 68; one 22-byte asteroid fits into the remaining 32, and the 10 left over hold no
        // 16-byte capsule.
        p = std::min(lists.podCount - pod, room / podSize);
        room -= p * podSize;
        a = pod + p < lists.podCount
            ? 0
            : std::min(lists.asteroidCount - asteroid, room / AsteroidSize);
        room -= a * AsteroidSize;
        c = pod + p < lists.podCount || asteroid + a < lists.asteroidCount
            ? 0
            : std::min(lists.capsuleCount - capsule, room / CapsuleSize);
    }
    // All three counts are written even when zero, because the parser expects each of them. The
    // cursor moves past what is written, so Done afterwards tells whether another piece is needed.
    void WriteLists(WireWriter &w, int p, int a, int c, bool full)
    {
        w.U16(static_cast<std::uint16_t>(p));
        for (int i = 0; i < p; i++) {
            WritePod(w, lists.pods[pod++], full);
        }
        w.U16(static_cast<std::uint16_t>(a));
        for (int i = 0; i < a; i++) {
            WriteAsteroid(w, lists.asteroids[asteroid++]);
        }
        w.U16(static_cast<std::uint16_t>(c));
        for (int i = 0; i < c; i++) {
            WriteQuaternion(w, lists.capsules[capsule++]);
        }
    }
};

// The first piece is written by head (which writes up to the pod count and
// answers where the "more" bit lives); the rest are continuations.
template <typename Head>
int WritePieces(int moreType, int podSize, int headSize, const WorldLists &lists, float clock,
    WorldPieceSink &sink, Head head)
{
    ListCursor cursor { lists };
    std::uint8_t bytes[kMaxPayload];
    int pieces = 0;
    bool first = true;
    // The first piece is sent even when all lists are empty, as its head carries data of its own.
    // Later passes end only if each takes at least one entry, so the payload must have room for
    // the largest entry after the head.
    while (first || !cursor.Done()) {
        // The head size must cover everything but the entries: the header, the head's fields, the
        // flags and the three counts. If it were too small, Take would promise more entries than
        // fit in the buffer.
        const int fixed = first ? headSize : MoreHeadSize;
        int p = 0, a = 0, c = 0;
        cursor.Take(kMaxPayload - fixed, podSize, p, a, c);
        WireWriter w(bytes, sizeof bytes);
        int moreAt = 0;
        std::uint16_t flags = 0;
        if (first) {
            moreAt = head(w, flags);
        } else {
            WriteHeader(w, moreType, clock);
            moreAt = w.Position();
            w.U16(0);
        }
        // The pod size alone decides between full and short entries, so the setup and level sizes
        // must differ.
        cursor.WriteLists(w, p, a, c, podSize == SetupPodSize);
        const int length = w.Position();
        if (!cursor.Done()) {
            flags |= MoreFollows;
        }
        // Whether more follows is known only after the lists are written. A second writer over the
        // same bytes therefore goes back and fills in the flags word, leaving the measured length
        // as it was.
        WireWriter patch(bytes, length);
        patch.Seek(moreAt);
        patch.U16(flags);
        // The buffer is used again for the next piece, so the sink must send or copy the bytes
        // before it returns.
        sink.Piece(bytes, length);
        pieces++;
        first = false;
    }
    return pieces;
}

bool Finite(const Quaternion &q)
{
    return IsFinite(q.w) && IsFinite(q.x) && IsFinite(q.y) && IsFinite(q.z);
}

bool Finite(const Vec3 &v)
{
    return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z);
}

} // namespace

// Gives the bare type without the family bits, or -1 when the message is null or its header cannot
// be decoded.
int GameMsg::TypeOf(const void *message, int length)
{
    NetMessage h;
    if (!message || !h.Decode(message, length)) {
        return -1;
    }
    return h.typeWord & kTypeMask;
}

int WriteSetupPieces(
    const SetupHead &head, const WorldLists &lists, float clock, WorldPieceSink &sink)
{
    return WritePieces(GameMsg::SetupMore, SetupPodSize, SetupHeadSize, lists, clock, sink,
        [&](WireWriter &w, std::uint16_t &flags) {
            flags = 0;
            WriteHeader(w, GameMsg::Setup, clock);
            WriteQuaternion(w, head.startPlace);
            WriteQuaternion(w, head.startOrientation);
            w.U16(head.mode);
            w.U16(head.minutes);
            w.U16(head.level);
            w.U16(head.lives);
            w.U16(static_cast<std::uint16_t>(NetPack::PackScalar(head.skyPhase, SkyPhaseScale)));
            const int moreAt = w.Position();
            // A placeholder that holds the flags' place; WritePieces overwrites it at the returned
            // position.
            w.U16(0);
            return moreAt;
        });
}

int WriteLevelPieces(
    const LevelHead &head, const WorldLists &lists, float clock, WorldPieceSink &sink)
{
    return WritePieces(GameMsg::LevelMore, LevelPodSize, LevelHeadSize, lists, clock, sink,
        [&](WireWriter &w, std::uint16_t &flags) {
            // The caller's flags lose the MoreFollows bit here, so that it is set only when
            // entries really remain after the first piece.
            flags = static_cast<std::uint16_t>(head.flags & ~MoreFollows);
            WriteHeader(w, GameMsg::Level, clock);
            w.U16(head.level);
            const int moreAt = w.Position();
            w.U16(flags);
            return moreAt;
        });
}

const char *GameMsgFaultText(GameMsgFault fault)
{
    switch (fault) {
    case GameMsgFault::None:
        return "none";
    case GameMsgFault::Length:
        return "length";
    case GameMsgFault::Range:
        return "value out of range";
    case GameMsgFault::NotFinite:
        return "not a finite number";
    case GameMsgFault::Sender:
        return "not from the host";
    case GameMsgFault::Order:
        return "continuation without its start";
    case GameMsgFault::Stranger:
        return "not from a machine of the session";
    }
    // Reached only by a value outside the listed faults; the text keeps the log line printable.
    return "?";
}

void LogRefusedGameMessage(const char *who, int type, std::uint32_t sender, GameMsgFault fault)
{
    Log::Printf("%s refused message %d from %08X: %s\n", who, type, unsigned(sender),
        GameMsgFaultText(fault));
}

// Checks one piece and notes where its lists start, without copying the entries. The view keeps a
// pointer into the message, so the message must outlive it. The counts and entries are meant for
// use only when the result is None.
GameMsgFault WorldPieceView::Parse(int messageType, const void *message, int length)
{
    *this = WorldPieceView {};
    type = messageType;
    bytes_ = static_cast<const std::uint8_t *>(message);
    length_ = length;
    WireReader r(message, length);
    // The header is not decoded here: the caller has already found the type and passes it in.
    r.Skip(kMessageHeaderSize);
    std::uint16_t flags = 0;
    switch (messageType) {
    case GameMsg::Setup:
        podSize_ = SetupPodSize;
        setup.startPlace = ReadQuaternion(r);
        setup.startOrientation = ReadQuaternion(r);
        setup.mode = r.U16();
        setup.minutes = r.U16();
        setup.level = r.U16();
        setup.lives = r.U16();
        setup.skyPhase = NetPack::UnpackScalar(static_cast<std::int16_t>(r.U16()), SkyPhaseScale);
        flags = r.U16();
        if (!Finite(setup.startPlace) || !Finite(setup.startOrientation)) {
            return GameMsgFault::NotFinite;
        }
        break;
    case GameMsg::Level:
        podSize_ = LevelPodSize;
        level.level = r.U16();
        level.flags = r.U16();
        flags = level.flags;
        break;
    case GameMsg::SetupMore:
    case GameMsg::LevelMore:
        // A continuation has no head fields, so its type alone tells which pod layout it carries.
        podSize_ = messageType == GameMsg::SetupMore ? SetupPodSize : LevelPodSize;
        flags = r.U16();
        break;
    default:
        return GameMsgFault::Range;
    }
    moreFollows = (flags & MoreFollows) != 0;
    // Each count against what is left before anything is read.
    podCount = r.U16();
    podsAt_ = r.Position();
    // Ok catches a message that ended inside the head or the count. The size test then stops a
    // count larger than the data: 65535 pods of 34 bytes would need over two million bytes. Only
    // after it may the list be skipped.
    if (!r.Ok() || r.Left() < podCount * podSize_) {
        return GameMsgFault::Length;
    }
    r.Skip(podCount * podSize_);
    asteroidCount = r.U16();
    asteroidsAt_ = r.Position();
    if (!r.Ok() || r.Left() < asteroidCount * AsteroidSize) {
        return GameMsgFault::Length;
    }
    r.Skip(asteroidCount * AsteroidSize);
    capsuleCount = r.U16();
    capsulesAt_ = r.Position();
    if (!r.Ok() || r.Left() < capsuleCount * CapsuleSize) {
        return GameMsgFault::Length;
    }
    // The entries are looked at only now that all three lists are known to lie inside the message.
    // Pod, Asteroid and Capsule make no such check and rely on this one.
    for (int i = 0; i < podCount; i++) {
        const WorldPodEntry p = Pod(i);
        if (p.kind > MaxPodKind) {
            return GameMsgFault::Range;
        }
        if (!Finite(p.place)) {
            return GameMsgFault::NotFinite;
        }
    }
    for (int i = 0; i < asteroidCount; i++) {
        const WorldAsteroidEntry a = Asteroid(i);
        if (a.sizeClass > MaxSizeClass) {
            return GameMsgFault::Range;
        }
        if (!Finite(a.angularVelocity)) {
            return GameMsgFault::NotFinite;
        }
    }
    for (int i = 0; i < capsuleCount; i++) {
        if (!Finite(Capsule(i))) {
            return GameMsgFault::NotFinite;
        }
    }
    return GameMsgFault::None;
}

// Decodes the entry afresh from the message on each call. The index must be below podCount.
// Entries have a fixed size, so entry i starts i * podSize_ bytes after the list's start; health
// and velocity are read only in the setup layout.
WorldPodEntry WorldPieceView::Pod(int i) const
{
    WireReader r(bytes_, length_);
    r.Seek(podsAt_ + i * podSize_);
    WorldPodEntry p;
    const bool full = podSize_ == SetupPodSize;
    p.kind = r.U16();
    if (full) {
        p.health = NetPack::UnpackScalar(static_cast<std::int16_t>(r.U16()), HealthScale);
    }
    p.place = ReadQuaternion(r);
    p.orientation = ReadPackedQuaternion(r);
    if (full) {
        std::int16_t v[3];
        for (std::int16_t &c : v) {
            c = static_cast<std::int16_t>(r.U16());
        }
        p.velocity = NetPack::UnpackVector(v, VelocityScale);
    }
    return p;
}

WorldAsteroidEntry WorldPieceView::Asteroid(int i) const
{
    WireReader r(bytes_, length_);
    r.Seek(asteroidsAt_ + i * AsteroidSize);
    WorldAsteroidEntry a;
    a.sizeClass = r.U16();
    a.angularVelocity.x = r.F32();
    a.angularVelocity.y = r.F32();
    a.angularVelocity.z = r.F32();
    a.orbit = ReadPackedQuaternion(r);
    return a;
}

Quaternion WorldPieceView::Capsule(int i) const
{
    WireReader r(bytes_, length_);
    r.Seek(capsulesAt_ + i * CapsuleSize);
    return ReadQuaternion(r);
}

// Builds a message that is nothing but a header, for types whose arrival says everything.
int BuildSignal(std::uint8_t out[kMessageHeaderSize], int type, float clock)
{
    WireWriter w(out, kMessageHeaderSize);
    WriteHeader(w, type, clock);
    return w.Position();
}

int AwardMessage::Encode(std::uint8_t out[Size], float clock) const
{
    WireWriter w(out, Size);
    WriteHeader(w, GameMsg::Award, clock);
    scorer.Encode(w);
    victim.Encode(w);
    w.U16(index);
    return w.Position();
}

GameMsgFault AwardMessage::Decode(const void *message, int length, int textCount)
{
    // A longer message is accepted and its extra bytes are ignored; a shorter one is refused
    // before any field is changed.
    if (length < Size) {
        return GameMsgFault::Length;
    }
    WireReader r(message, length);
    r.Skip(kMessageHeaderSize);
    scorer.Decode(r);
    victim.Decode(r);
    index = r.U16();
    // The index must lie below textCount: with 10 texts, 9 passes and 10 is refused. The fields
    // have been overwritten by then, so a caller must drop the message on any fault.
    return index < textCount ? GameMsgFault::None : GameMsgFault::Range;
}

int FinaleCastlesMessage::Encode(std::uint8_t out[Size], float clock) const
{
    WireWriter w(out, Size);
    WriteHeader(w, GameMsg::FinaleCastles, clock);
    for (std::uint16_t id : ids) {
        w.U16(id);
    }
    return w.Position();
}

GameMsgFault FinaleCastlesMessage::Decode(const void *message, int length)
{
    if (length < Size) {
        return GameMsgFault::Length;
    }
    WireReader r(message, length);
    r.Skip(kMessageHeaderSize);
    for (std::uint16_t &id : ids) {
        id = r.U16();
    }
    return GameMsgFault::None;
}

int FinalePlacementMessage::Encode(std::uint8_t out[Size], float clock) const
{
    WireWriter w(out, Size);
    WriteHeader(w, GameMsg::FinalePlacement, clock);
    WriteQuaternion(w, place);
    w.F32(angle);
    return w.Position();
}

GameMsgFault FinalePlacementMessage::Decode(const void *message, int length)
{
    if (length < Size) {
        return GameMsgFault::Length;
    }
    WireReader r(message, length);
    r.Skip(kMessageHeaderSize);
    place = ReadQuaternion(r);
    angle = r.F32();
    // Both values are stored before the test, so they may be used only when None is returned.
    return Finite(place) && IsFinite(angle) ? GameMsgFault::None : GameMsgFault::NotFinite;
}

int FinaleExplodeMessage::Encode(std::uint8_t out[Size], float clock) const
{
    WireWriter w(out, Size);
    WriteHeader(w, GameMsg::FinaleExplode, clock);
    destroyer.Encode(w);
    return w.Position();
}

GameMsgFault FinaleExplodeMessage::Decode(const void *message, int length)
{
    if (length < Size) {
        return GameMsgFault::Length;
    }
    WireReader r(message, length);
    r.Skip(kMessageHeaderSize);
    destroyer.Decode(r);
    return GameMsgFault::None;
}

// Tests the raw bytes in place and decodes nothing. A title must be below titleCount, except that
// 255 passes whatever the count: with 12 titles, 11 and 255 pass and 12 is refused. At most 8 rows
// are allowed.
GameMsgFault CheckResultsMessage(const void *message, int length, int titleCount)
{
    constexpr int ResultsSize = 308, TitleAt = 7, RowCountAt = 19, MaxRows = 8;
    if (!message || length < ResultsSize) {
        return GameMsgFault::Length;
    }
    const auto *p = static_cast<const std::uint8_t *>(message);
    const int title = p[TitleAt];
    if (p[RowCountAt] > MaxRows || (title >= titleCount && title != 255)) {
        return GameMsgFault::Range;
    }
    return GameMsgFault::None;
}

bool FinaleAngleStep(float current, float received, float latency, float spinRate, float &out)
{
    // The received angle is moved on by the turn made during the delay: at 2 radians a second, 0.1
    // seconds of latency add 0.2.
    const float target = received + latency * spinRate;
    if (!IsFinite(target) || !IsFinite(current)) {
        return false;
    }
    // remainder() puts the difference in [-pi, pi] in one step, however
    // far apart the two are.
    const float unwrapped
        = current + float(std::remainder(double(target) - double(current), 2.0 * double(Pi)));
    // Goes a fifth of the way along the shorter arc. From 3.0 towards -3.0 the difference of -6.0
    // becomes about 0.283, so the result is about 3.057 rather than a long turn back. The angle is
    // not wrapped and may pass pi.
    out = current + (unwrapped - current) * 0.2f;
    return IsFinite(out);
}

bool AwardFilter::Admit(const ObjectRef &s, const ObjectRef &v, int i, float now)
{
    // Refuses a repeat of the last admitted award while Window has not run out. The refusal does
    // not renew shownAt, so a steady stream of repeats gets through once per window. Only one
    // award is remembered: A, B, A are all admitted.
    if (s == scorer && v == victim && i == index && now - shownAt < Window) {
        return false;
    }
    scorer = s;
    victim = v;
    index = i;
    shownAt = now;
    return true;
}

void PrintableText(char *out, int outSize, const char *in, int maxChars)
{
    if (!out || outSize <= 0) {
        return;
    }
    int n = 0;
    // One byte is kept back for the terminator, so an 8-byte buffer holds at most 7 characters
    // even if maxChars is larger. A null input gives an empty string.
    const int limit = std::min(outSize - 1, maxChars);
    for (; in && in[n] && n < limit; n++) {
        // Without the unsigned type, bytes above 127 could be negative and count as control
        // characters. As it is they pass unchanged, and a tab in "A\tB" gives "A?B".
        const unsigned char c = static_cast<unsigned char>(in[n]);
        out[n] = c < 32 || c == 127 ? '?' : char(c);
    }
    out[n] = '\0';
}

void WorldHash::Add(std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t words[2] = { a, b };
    for (std::uint32_t word : words) {
        for (int i = 0; i < 4; i++) {
            // The FNV-1a step, xor and then multiply, for each byte from the lowest up. Taking
            // bytes by shifting gives the same hash on machines of either byte order. The result
            // depends on the order of the calls, so two worlds compare equal only if added in the
            // same order.
            value = (value ^ ((word >> (8 * i)) & 0xFF)) * 16777619u;
        }
    }
}

void WorldHash::Add(const Quaternion &q)
{
    for (float f : { q.w, q.x, q.y, q.z }) {
        std::uint32_t bits = 0;
        // Hashes the exact bits rather than the value, so the smallest difference shows, and 0.0
        // and -0.0 count as different. Each float is followed by a zero word, which is part of the
        // hash and must stay the same on every machine compared.
        std::memcpy(&bits, &f, sizeof bits);
        Add(bits, 0);
    }
}
