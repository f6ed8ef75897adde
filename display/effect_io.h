// Helpers the effect units share: list unlinking, pool set-up, the fade step,
// the colour fields of the records and the colours of the drawn vertices.
// Internal to the display.
#pragma once

#include "core/file.h"
#include "core/maths.h"
#include "core/strings.h"
#include "display/pool_list.h"

#include <cmath>
#include <cstdint>
#include <vector>

// Takes item off a singly linked list of assets.
template <typename T> void UnlinkFromList(T *&list, T *item)
{
    for (T **p = &list; *p; p = &(*p)->next) {
        if (*p == item) {
            *p = item->next;
            item->next = nullptr;
            return;
        }
    }
}

// A pool of n default entries, all free; false (and no pool) when n is outside 0..limit.
template <typename T>
bool AllocPool(std::vector<T> &pool, PoolList<T> &free, PoolList<T> &active, int n, int limit)
{
    pool.clear();
    free.head = active.head = nullptr;
    if (n < 0 || n > limit) {
        return false;
    }
    pool.assign(std::size_t(n), T {});
    free.Fill(pool);
    return true;
}

// Alpha lost in one frame of dt at this fade rate, in 1/65535 units. Computed
// wide: a huge rate or frame time must not overflow the conversion.
inline std::int64_t FadeStep(float dt, float rate)
{
    double d = double(dt) * double(rate) * 65535.0;
    if (!(d > 0.0)) {
        return 0;
    }
    return d >= 1e12 ? std::int64_t(1e12) : std::int64_t(d);
}

inline bool ReadColor(File &file, Color &c)
{
    return file.ReadValue(c.r) && file.ReadValue(c.g) && file.ReadValue(c.b) && file.ReadValue(c.a);
}

inline bool WriteColor(File &file, const Color &c)
{
    return file.WriteValue(c.r) && file.WriteValue(c.g) && file.WriteValue(c.b)
        && file.WriteValue(c.a);
}

// Reads and drops n (at most 16) bytes.
inline bool SkipBytes(File &file, int n)
{
    std::uint8_t b[16];
    return n >= 0 && n <= int(sizeof b) && file.Read(b, n) == n;
}

// ---- colours of the drawn effects ----

// A colour channel as a byte; the file's value is held to 0..1.
inline std::uint32_t Channel(float v)
{
    return std::uint32_t(TruncateToInt(Clamp(v, 0.0f, 1.0f) * 255.0f)) & 0xFF;
}

// A colour's alpha in 1/65535 units; the file's value is held to 0..1.
inline std::uint64_t Alpha16(const Color &c)
{
    return std::uint64_t(TruncateToInt(Clamp(c.a, 0.0f, 1.0f) * 65535.0f));
}

// The top byte of a 16-bit fade times a 16-bit alpha.
inline std::uint32_t FadedAlpha(std::uint64_t alpha16, std::uint32_t fade)
{
    return std::uint32_t((alpha16 * fade) >> 24) & 0xFF;
}

// A particle of fade a (0..0xFFFF) blends from colour A into colour B as a runs out.
inline std::uint32_t ParticleColor(const Color &A, const Color &B, std::uint32_t a)
{
    const std::uint32_t b = 0xFFFF - a;
    auto mix = [&](float ca, float cb) { return (a * Channel(ca) + b * Channel(cb)) >> 16; };
    return FadedAlpha(Alpha16(A), a) << 24 | mix(A.r, B.r) << 16 | mix(A.g, B.g) << 8
        | mix(A.b, B.b);
}

// The colour's red, green and blue with this alpha byte.
inline std::uint32_t Rgb(const Color &c, std::uint32_t alpha)
{
    return (alpha & 0xFF) << 24 | Channel(c.r) << 16 | Channel(c.g) << 8 | Channel(c.b);
}

// A fragment's tip: opaque for the first half of its fade, then fading.
inline std::uint32_t FragmentTipAlpha(std::uint16_t alpha)
{
    return alpha >= 32768 ? 255 : alpha / 128;
}
