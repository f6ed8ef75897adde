// One array of pooled world objects, built once and searched for a free one.
#pragma once

#include <cstddef>
#include <memory>

template <typename T> struct PoolRow {
    std::unique_ptr<T[]> items;
    int count = 0;

    void Make(int n)
    {
        items = std::make_unique<T[]>(std::size_t(n));
        count = n;
    }
    void Free()
    {
        items.reset();
        count = 0;
    }
    T *begin() const { return items.get(); }
    T *end() const { return items.get() + count; }
    // The first item the test accepts, lowest index first; null when none.
    template <typename Test> T *First(Test test) const
    {
        for (T &t : *this) {
            if (test(t)) {
                return &t;
            }
        }
        return nullptr;
    }
};

// The test a pooled world object is free by: it is in no physics world.
template <typename T> bool NotInWorld(const T &object)
{
    return object.World() == nullptr;
}
