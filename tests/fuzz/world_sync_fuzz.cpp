// Fuzzes the world synchronisation messages: the input is taken as each of
// their types (its type word forced to it), opened and read entry by entry
// as a receiver does, and what was read is built again, which must give the
// same bytes.
#include "session/sync_messages.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Length is compared first: equal lengths bound the memcmp, and a builder that returns an error or
// a short count traps here as well. The trap ends the process, which is how the fuzzer notices the
// input.
void Same(const std::vector<std::uint8_t> &m, const std::uint8_t *built, int length)
{
    if (length != int(m.size()) || std::memcmp(built, m.data(), m.size()) != 0) {
        __builtin_trap();
    }
}

// The clock follows the two type bytes, at offsets 2 to 5, and is copied out because that address
// need not be aligned for a float. Call it only after Open or a parser has accepted the message,
// as a shorter one would be read past its end.
float ClockOf(const std::vector<std::uint8_t> &m)
{
    float clock = 0.0f;
    std::memcpy(&clock, m.data() + 2, sizeof clock);
    return clock;
}

void AsList(const std::vector<std::uint8_t> &m, int type)
{
    SyncListView v;
    if (v.Open(type, m.data(), int(m.size())) != SyncFault::None) {
        return;
    }
    // The output has exactly the size of the input, so a rebuild that needs more room cannot
    // match.
    std::vector<std::uint8_t> out(m.size());
    SyncListWriter w(out.data(), int(out.size()), type, ClockOf(m));
    for (int i = 0; i < v.Count(); i++) {
        switch (type) {
        case WorldSyncType::PodSync:
            w.Add(v.PodSync(i));
            break;
        case WorldSyncType::PodExplode:
        case WorldSyncType::AsteroidDestroy:
            w.Add(v.Event(i));
            break;
        case WorldSyncType::PodUndock:
            w.AddUndock(v.Undock(i));
            break;
        case WorldSyncType::AsteroidSync:
            w.Add(v.AsteroidSync(i));
            break;
        case WorldSyncType::CraftStates:
            w.Add(v.CraftState(i));
            break;
        default:
            __builtin_trap();
        }
    }
    Same(m, out.data(), w.Length());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The limit also keeps the size well inside an int for the casts below.
    if (size > 65536) {
        return 0;
    }
    static const int types[] = { WorldSyncType::PodSync, WorldSyncType::PodExplode,
        WorldSyncType::PodUndock, WorldSyncType::PodReanimate, WorldSyncType::AsteroidSync,
        WorldSyncType::AsteroidDestroy, WorldSyncType::AsteroidSplit, WorldSyncType::CraftStates };
    for (int type : types) {
        // Each type gets a fresh copy, since the type word is overwritten. Inputs under two bytes
        // go in as they are, so the parsers also meet an empty message, as a null pointer with
        // length 0.
        std::vector<std::uint8_t> m(data, data + size);
        if (m.size() >= 2) {
            m[0] = static_cast<std::uint8_t>(type);
            m[1] = static_cast<std::uint8_t>(0x40);
        }
        const int length = int(m.size());
        const std::uint8_t *p = m.empty() ? nullptr : m.data();
        if (type == WorldSyncType::PodReanimate) {
            PodReanimateMessage r;
            if (ParsePodReanimate(p, length, r) == SyncFault::None) {
                std::uint8_t out[PodReanimateSize];
                Same(m, out, BuildPodReanimate(out, sizeof out, ClockOf(m), r));
            }
        } else if (type == WorldSyncType::AsteroidSplit) {
            // A split is not rebuilt: the check is that a record in use, one with a nonzero id,
            // has a size class of at most 2.
            SplitRecord r[2];
            if (ParseAsteroidSplit(p, length, r) == SyncFault::None) {
                for (const SplitRecord &rec : r) {
                    if (rec.id != 0 && rec.sizeClass > 2) {
                        __builtin_trap();
                    }
                }
            }
        } else if (!m.empty()) {
            AsList(m, type);
        }
    }
    return 0;
}
