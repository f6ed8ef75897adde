// The game messages of a networked match (family 0x4000), as bytes: the
// world handed out at the start (Setup) and at each arcade level (Level), the
// award, the finale's castles, placement and end, and the short signals
// (Ready, Spectator). Every layout is built and parsed here byte by byte and
// nothing here touches the match, so both ends and the tests share one
// reading of the wire. A parser refuses any message whose counts run past its
// length or whose values no honest host sends.
//
// A world too large for one message (the payload limit is 4096 bytes) goes
// in pieces: the Setup or Level with what fits, then continuation messages
// (SetupMore, LevelMore) with the rest in the same entry layouts. Bit 0 of
// the Setup's reserved word, of the Level's flags and of each continuation's
// flags says that another piece follows.
#pragma once

#include "core/maths.h"
#include "net/object_messages.h"
#include "net/wire.h"

#include <cstdint>

namespace GameMsg {
enum : int {
    Setup = 1,
    Ready = 2,
    Level = 3,
    Results = 4,
    Award = 5,
    SetupMore = 6,
    LevelMore = 7,
    FinaleCastles = 40,
    FinalePlacement = 41,
    FinaleExplode = 42,
    Spectator = 50,
    SpectatorAck = 51,
};
// The type of a received game message: its type word cut to the low 12 bits;
// -1 for one shorter than the message header.
int TypeOf(const void *message, int length);
} // namespace GameMsg

// Sizes of the fixed parts and of one entry of each list.
namespace WorldLayout {
constexpr int SetupHeadSize = 56; // header to the pod count, plus the two other counts
constexpr int LevelHeadSize = 16; // the same for Level
constexpr int MoreHeadSize = 14;  // a continuation: flags and the three counts
constexpr int SetupPodSize = 34;
constexpr int LevelPodSize = 26;
constexpr int AsteroidSize = 22;
constexpr int CapsuleSize = 16;
constexpr std::uint16_t MoreFollows = 1u << 0;
constexpr std::uint16_t LastLevelBit = 1u << 2;
constexpr float HealthScale = 32000.0f;
constexpr float VelocityScale = 1000.0f;
constexpr float SkyPhaseScale = 5000.0f;
// The most a receiver's tables take; entries past them are skipped.
constexpr int MaxPodKind = 14;
constexpr int MaxSizeClass = 2;
} // namespace WorldLayout

// One pod of a Setup or Level. Level pods carry neither health nor velocity
// (they arrive whole and at rest).
struct WorldPodEntry {
    std::uint16_t kind = 0;
    float health = 1.0f;
    Quaternion place;
    Quaternion orientation;
    Vec3 velocity;
};

struct WorldAsteroidEntry {
    std::uint16_t sizeClass = 0;
    Vec3 angularVelocity;
    Quaternion orbit;
};

// The start of a Setup: what the receiver's craft starts at and the match's
// settings it must share.
struct SetupHead {
    Quaternion startPlace;
    Quaternion startOrientation;
    std::uint16_t mode = 0;
    std::uint16_t minutes = 0;
    std::uint16_t level = 0;
    std::uint16_t lives = 0;
    float skyPhase = 0.0f; // radians
};

struct LevelHead {
    std::uint16_t level = 0;
    std::uint16_t flags = 0; // LastLevelBit; MoreFollows is set by the writer
};

// The lists a Setup or Level carries, not owned.
struct WorldLists {
    const WorldPodEntry *pods = nullptr;
    int podCount = 0;
    const WorldAsteroidEntry *asteroids = nullptr;
    int asteroidCount = 0;
    const Quaternion *capsules = nullptr;
    int capsuleCount = 0;
};

// Where the pieces of a world go, one whole message at a time.
class WorldPieceSink {
public:
    virtual ~WorldPieceSink() = default;
    virtual void Piece(const std::uint8_t *message, int length) = 0;
};

// Builds the Setup (or Level) and as many continuations as the lists need,
// each within the payload limit, in list order (pods, then asteroids, then
// capsules), and hands each to the sink. Returns the number of pieces.
int WriteSetupPieces(
    const SetupHead &head, const WorldLists &lists, float clock, WorldPieceSink &sink);
int WriteLevelPieces(
    const LevelHead &head, const WorldLists &lists, float clock, WorldPieceSink &sink);

// Why a received game message was refused.
enum class GameMsgFault : int {
    None,
    Length,    // shorter than its layout, or its counts run past its length
    Range,     // a pod kind, size class, row count, title or index out of range
    NotFinite, // a float that is not a finite number
    Sender,    // a host's message from another system
    Order,     // a continuation with no piece before it
    Stranger,  // from a system that is not in the session
};
const char *GameMsgFaultText(GameMsgFault fault);
// The one log line of a refused game message.
void LogRefusedGameMessage(const char *who, int type, std::uint32_t sender, GameMsgFault fault);

// A received Setup, Level or continuation, checked whole: the counts fit the
// length and every entry is in range. The entries are read from the message
// by index afterwards; the view points into the message, which must outlive
// it.
class WorldPieceView {
public:
    // type: GameMsg::Setup, Level, SetupMore or LevelMore.
    GameMsgFault Parse(int type, const void *message, int length);

    int type = 0;
    SetupHead setup; // for a Setup
    LevelHead level; // for a Level
    bool moreFollows = false;
    int podCount = 0, asteroidCount = 0, capsuleCount = 0;

    WorldPodEntry Pod(int i) const;
    WorldAsteroidEntry Asteroid(int i) const;
    Quaternion Capsule(int i) const;

private:
    const std::uint8_t *bytes_ = nullptr;
    int length_ = 0;
    int podSize_ = 0;
    int podsAt_ = 0, asteroidsAt_ = 0, capsulesAt_ = 0;
};

// A message of the header alone (Ready, Spectator, 51); returns its length.
int BuildSignal(std::uint8_t out[kMessageHeaderSize], int type, float clock);

struct AwardMessage {
    static constexpr int Size = 20;
    ObjectRef scorer;
    ObjectRef victim;
    std::uint16_t index = 0;

    int Encode(std::uint8_t out[Size], float clock) const;
    // Length and the index below textCount.
    GameMsgFault Decode(const void *message, int length, int textCount);
};

struct FinaleCastlesMessage {
    static constexpr int Size = 12;
    std::uint16_t ids[3] = {};

    int Encode(std::uint8_t out[Size], float clock) const;
    GameMsgFault Decode(const void *message, int length);
};

struct FinalePlacementMessage {
    static constexpr int Size = 26;
    Quaternion place;
    float angle = 0.0f;

    int Encode(std::uint8_t out[Size], float clock) const;
    // Length, and five finite numbers.
    GameMsgFault Decode(const void *message, int length);
};

struct FinaleExplodeMessage {
    static constexpr int Size = 12;
    ObjectRef destroyer;

    int Encode(std::uint8_t out[Size], float clock) const;
    GameMsgFault Decode(const void *message, int length);
};

// The finale's next angle from a received one: the received angle carried
// on over the latency at the spin rate, unwrapped to within pi of the
// current angle (the short way round), then a fifth of the way there.
// False for a result that would not be finite.
bool FinaleAngleStep(float current, float received, float latency, float spinRate, float &out);

// The award filter: the same scorer, victim and index within 2 s of the
// last shown is not shown again.
struct AwardFilter {
    static constexpr float Window = 2.0f;
    ObjectRef scorer, victim;
    int index = -1;
    float shownAt = -1.0e9f;

    // True (and remembered) when this award is to be shown at time now.
    bool Admit(const ObjectRef &scorer, const ObjectRef &victim, int index, float now);
};

// Text from the network as the screen and the clipboard take it: at most
// maxChars characters, each control byte shown as '?', always terminated.
void PrintableText(char *out, int outSize, const char *in, int maxChars);

// The hash the test switch logs of a world handed out or applied: every
// (pod id, kind), every (asteroid id, size class) and every capsule place,
// in table order.
struct WorldHash {
    std::uint32_t value = 2166136261u;
    void Add(std::uint32_t a, std::uint32_t b);
    void Add(const Quaternion &q);
};

// A received Results message before it is decoded: the length, a row count
// of at most 8 and a title index of 0-20 or 255.
GameMsgFault CheckResultsMessage(const void *message, int length, int titleCount);
