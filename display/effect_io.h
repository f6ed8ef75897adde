// Helpers the effect units share: list unlinking, pool set-up, the fade step
// and colour fields of the records. Internal to the display.
#pragma once

#include "core/file.h"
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
