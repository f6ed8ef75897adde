// The game messages that keep a networked match's world in step: their
// layouts, built byte by byte into a caller's buffer and read back through
// checked views; the queues the world fills between two sends; and the turn
// length that follows the best connection. Nothing here touches the match,
// so every layout can be checked on its own.
#pragma once

#include "net/net_pack.h"
#include "net/object_messages.h"
#include "net/wire.h"

#include <cstdint>

class Asteroid;
class Pod;

namespace WorldSyncType {
enum : int {
    PodSync = 10,
    PodExplode = 11,
    PodUndock = 12,
    PodReanimate = 13,
    AsteroidSync = 15,
    AsteroidDestroy = 16,
    AsteroidSplit = 17,
    CraftStates = 30,
};
}

// The types this family holds (10 to 17 and 30).
bool IsWorldSyncType(int type);
// Only the host speaks for the free pods and the asteroids (10, 13, 15, 17).
bool WorldSyncHostOnly(int type);
// The one-shot events (11, 12, 13, 16, 17) go reliably: a lost one would
// leave a pod or an asteroid alive on one machine and dead on another for
// the rest of the match. The periodic states (10, 15, 30) are replaced by
// the next ones and go by datagram.
bool WorldSyncReliable(int type);

// Layout sizes: the message header and the count word, then the entries.
constexpr int SyncListHeader = kMessageHeaderSize + 2;
constexpr int PodSyncEntrySize = 16;
constexpr int EventEntrySize = 2 + ObjectRef::Size;
constexpr int UndockEntrySize = 2;
constexpr int AsteroidSyncEntrySize = 10;
constexpr int CraftStateEntrySize = 2 + NetObjectState::Size;
constexpr int PodReanimateSize = 20;
constexpr int SplitRecordSize = 24;
constexpr int AsteroidSplitSize = kMessageHeaderSize + 2 * SplitRecordSize;
// A list message fits one datagram with its frame header, so that no event
// list is ever lost whole: 126 explosions or destructions, 505 undocks.
constexpr int MaxSyncListMessage = kMaxDatagramFrame - kFrameHeaderSize;
constexpr int MaxEventEntries = (MaxSyncListMessage - SyncListHeader) / EventEntrySize;
constexpr int MaxUndockEntries = (MaxSyncListMessage - SyncListHeader) / UndockEntrySize;
// Every local participant, castle and saucer: 8 + 4 + 3.
constexpr int MaxCraftStates = 15;
constexpr int CraftStatesMaxSize = SyncListHeader + MaxCraftStates * CraftStateEntrySize;
// A host turn sends at most two pods and two asteroids.
constexpr int SyncTurnEntries = 2;

// The entry size of a list type (10, 11, 12, 15, 16, 30); 0 for the others.
int SyncEntrySize(int type);

struct PodSyncEntry {
    std::uint16_t id = 0;
    std::int16_t place[4] = {};    // NetPack::PackShorts4 of the place quaternion
    std::int16_t velocity[3] = {}; // rotation vector x 1000
};
struct EventEntry {
    std::uint16_t id = 0; // pod or asteroid id
    ObjectRef other;      // the killer or destroyer
};
struct AsteroidSyncEntry {
    std::uint16_t id = 0;
    std::int16_t orbit[4] = {};
};
struct CraftStateEntry {
    std::uint16_t id = 0; // the object id the sender registered it under
    NetObjectState state;
};
struct PodReanimateMessage {
    std::uint16_t kind = 0;
    std::uint16_t id = 0;
    std::int16_t radius = 0; // x 25
    std::int16_t place[4] = {};
};
// An asteroid of a split: all zeros names none.
struct SplitRecord {
    std::uint16_t sizeClass = 0;
    std::uint16_t id = 0;
    float angularVelocity[3] = {};
    std::int16_t orbit[4] = {};
};

constexpr float SyncVelocityScale = 1000.0f;
constexpr float ReanimateRadiusScale = 25.0f;

// Writes a list message entry by entry into out (room for capacity bytes).
// Length() is 0 when the buffer was too small for what was added.
class SyncListWriter {
public:
    SyncListWriter(std::uint8_t *out, int capacity, int type, float clock);
    void Add(const PodSyncEntry &e);
    void Add(const EventEntry &e);
    void AddUndock(std::uint16_t id);
    void Add(const AsteroidSyncEntry &e);
    void Add(const CraftStateEntry &e);
    int Count() const { return count_; }
    // The whole message with its count written in, or 0.
    int Length();

private:
    std::uint8_t *out_;
    WireWriter w_;
    int count_ = 0;
};

int BuildPodReanimate(std::uint8_t *out, int capacity, float clock, const PodReanimateMessage &m);
int BuildAsteroidSplit(std::uint8_t *out, int capacity, float clock, const SplitRecord &first,
    const SplitRecord &second);

// Why a received message of this family was refused.
enum class SyncFault : int {
    None,
    Length,    // shorter than its header, or not the length its count gives
    Clock,     // a clock that is not a finite number
    Sender,    // from a system not in the table, or not from the host
    Kind,      // a pod kind outside 0-14
    SizeClass, // an asteroid size class outside 0-2
    NotFinite, // an angular velocity that is not a finite number
};
const char *SyncFaultText(SyncFault fault);

// A received list message, its length checked against its count; the
// entries are read in place.
class SyncListView {
public:
    // None, or why the message is refused.
    SyncFault Open(int type, const std::uint8_t *message, int length);
    int Count() const { return count_; }
    float Clock() const { return clock_; }
    PodSyncEntry PodSync(int i) const;
    EventEntry Event(int i) const;
    std::uint16_t Undock(int i) const;
    AsteroidSyncEntry AsteroidSync(int i) const;
    // The id of entry i of message 30 and its state.
    CraftStateEntry CraftState(int i) const;

private:
    WireReader At(int i) const;
    const std::uint8_t *message_ = nullptr;
    int entrySize_ = 0;
    int count_ = 0;
    float clock_ = 0.0f;
};

SyncFault ParsePodReanimate(const std::uint8_t *message, int length, PodReanimateMessage &m);
SyncFault ParseAsteroidSplit(const std::uint8_t *message, int length, SplitRecord records[2]);

// The length of a synchronisation turn: clamp(0.05 + 0.2 m, 0.05, 0.25),
// m the lowest latency above 0.001 s (1.0 when no system has one).
float SyncTurnLength(const float *latencies, int count);

// A fixed-capacity queue that holds each first member once: a member
// already queued, or any entry when the queue is full, is not added. The
// members are found through a small hash of their addresses, so that a
// full queue of moving pods costs a look-up per pod and frame, not a scan.
template <typename Entry, int N> class SyncQueue {
public:
    static constexpr int Capacity = N;

    bool Add(const Entry &e)
    {
        const void *key = KeyOf(e);
        if (count_ >= N || Slot(key) >= 0) {
            return false;
        }
        Insert(key);
        entries_[count_++] = e;
        return true;
    }
    int Count() const { return count_; }
    const Entry &operator[](int i) const { return entries_[i]; }
    // The first k leave; the rest move up.
    void DropFront(int k)
    {
        k = k < count_ ? k : count_;
        for (int i = 0; i < k; i++) {
            Erase(KeyOf(entries_[i]));
        }
        for (int i = k; i < count_; i++) {
            entries_[i - k] = entries_[i];
        }
        count_ -= k;
    }
    void Clear()
    {
        for (int i = 0; i < count_; i++) {
            Erase(KeyOf(entries_[i]));
        }
        count_ = 0;
    }

private:
    // A power of two at least twice the capacity keeps the probe runs short.
    static constexpr int HashSizeFor(int n)
    {
        int size = 16;
        while (size < 2 * n) {
            size *= 2;
        }
        return size;
    }
    static constexpr int HashSize = HashSizeFor(N);

    static const void *KeyOf(const Entry &e) { return SyncKey(e); }
    static int Home(const void *key)
    {
        auto v = reinterpret_cast<std::uintptr_t>(key);
        v ^= v >> 17;
        v *= 0x9E3779B97F4A7C15ull;
        return static_cast<int>((v >> 40) & (HashSize - 1));
    }
    int Slot(const void *key) const
    {
        for (int i = Home(key);; i = (i + 1) & (HashSize - 1)) {
            if (!keys_[i]) {
                return -1;
            }
            if (keys_[i] == key) {
                return i;
            }
        }
    }
    void Insert(const void *key)
    {
        int i = Home(key);
        while (keys_[i]) {
            i = (i + 1) & (HashSize - 1);
        }
        keys_[i] = key;
    }
    // Linear probing's deletion: the later members of the run move back
    // into the hole where their home allows.
    void Erase(const void *key)
    {
        int hole = Slot(key);
        if (hole < 0) {
            return;
        }
        keys_[hole] = nullptr;
        for (int i = (hole + 1) & (HashSize - 1); keys_[i]; i = (i + 1) & (HashSize - 1)) {
            const int home = Home(keys_[i]);
            // The member may fill the hole unless its home lies cyclically
            // in (hole, i].
            const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
            if (!stays) {
                keys_[hole] = keys_[i];
                keys_[i] = nullptr;
                hole = i;
            }
        }
    }

    Entry entries_[N] = {};
    const void *keys_[HashSize] = {};
    int count_ = 0;
};

// The queues' entries and their first members.
struct PodEvent {
    Pod *pod = nullptr;
    ObjectRef other;
};
struct AsteroidEvent {
    Asteroid *asteroid = nullptr;
    ObjectRef other;
};
inline const void *SyncKey(Pod *pod)
{
    return pod;
}
inline const void *SyncKey(const PodEvent &e)
{
    return e.pod;
}
inline const void *SyncKey(const AsteroidEvent &e)
{
    return e.asteroid;
}

// What a match keeps between its synchronisation turns.
struct WorldSyncState {
    static constexpr int PodQueue = 256;
    static constexpr int AsteroidQueue = 224;

    SyncQueue<Pod *, PodQueue> podSync;
    SyncQueue<PodEvent, PodQueue> podExplode;
    SyncQueue<Pod *, PodQueue> podUndock;
    SyncQueue<AsteroidEvent, AsteroidQueue> asteroidDestroy;
    float timer = 0.0f;
    bool craftTurn = true;
    int asteroidCursor = 0;

    void Reset()
    {
        podSync.Clear();
        podExplode.Clear();
        podUndock.Clear();
        asteroidDestroy.Clear();
        timer = 0.0f;
        craftTurn = true;
        asteroidCursor = 0;
    }
};
