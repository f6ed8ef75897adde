// The intrusive free and active lists of the effect pools (particles,
// fragments, glow nodes, effect instances): entries move between the lists
// of one fixed pool, so nothing is allocated while running. Walks keep the
// next entry first, so an entry may leave its list during the walk.
#pragma once

#include <cstddef>
#include <vector>

template <typename T> struct PoolList {
    T *head = nullptr;
    void PushFront(T *item)
    {
        item->previous = nullptr;
        item->next = head;
        if (head) {
            head->previous = item;
        }
        head = item;
    }
    void Remove(T *item)
    {
        if (item->previous) {
            item->previous->next = item->next;
        } else {
            head = item->next;
        }
        if (item->next) {
            item->next->previous = item->previous;
        }
        item->previous = item->next = nullptr;
    }
    // Links every entry of the pool, in pool order.
    void Fill(std::vector<T> &pool)
    {
        head = nullptr;
        for (std::size_t i = pool.size(); i-- > 0;) {
            PushFront(&pool[i]);
        }
    }
    int Count() const
    {
        int n = 0;
        for (T *t = head; t; t = t->next) {
            n++;
        }
        return n;
    }
};
