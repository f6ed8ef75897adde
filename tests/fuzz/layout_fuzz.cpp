// Fuzzes the level and castle readers: any bytes must be read or refused
// without a read past the record, a refused record must leave the layout as
// it was, and a read one must hold only finite angles.
#include "world/layouts/level_layout.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

bool Finite(float a, float b, float c = 0.0f)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A copy of exactly the input's length: a read past it is caught.
    std::vector<std::uint8_t> bytes(data, data + size);
    // The first byte chooses the record kind, so both tags are reached.
    if (size >= 1 && (data[0] & 1)) {
        bytes[0] = 0x31;
        if (size >= 4) {
            bytes[1] = 0x4C, bytes[2] = 0x50, bytes[3] = 0x53; // 'SPL1'
        }
    } else if (size >= 4) {
        bytes[0] = 0x31, bytes[1] = 0x53, bytes[2] = 0x41, bytes[3] = 0x43; // 'CAS1'
    }
    LevelLayout level;
    if (level.Read(bytes.data(), bytes.size())) {
        for (const auto &e : level.starts) {
            Check(Finite(e.a0, e.a1, e.angle));
        }
        for (const auto &e : level.podGroups) {
            Check(Finite(e.a0, e.a1, e.spread));
        }
        for (const auto &e : level.capsules) {
            Check(Finite(e.a0, e.a1));
        }
    } else {
        Check(level.starts.empty() && level.pods.empty() && level.castles.empty()
            && level.capsules.empty() && level.numberA == 0);
    }
    CastleLayout castle;
    if (!castle.Read(bytes.data(), bytes.size())) {
        Check(castle.parts.empty() && castle.modelName[0] == 0 && castle.damageFactor == 1.0f);
    }
    return 0;
}
