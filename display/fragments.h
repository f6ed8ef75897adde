// Fragments: flying debris, each a small tumbling tetrahedron that holds for
// a while and fades out. Emitters are "FRG1" records, on a global list that
// the display updates and draws once per frame.
#pragma once

#include "core/maths.h"
#include "core/strings.h"
#include "display/effect_lists.h"
#include "display/pool_list.h"

#include <cstdint>
#include <vector>

class File;

struct Fragment {
    Fragment *previous = nullptr, *next = nullptr;
    Vec3 position { 0, 0, 0 };
    Vec3 velocity { 0, 0, 0 };
    Vec3 axis { 0, 1, 0 }; // spin axis, a unit vector
    float scaleX = 1, scaleY = 1, scaleZ = 1;
    float life = 0; // seconds left
    std::uint16_t alpha = 0;
};

// What the display keeps for drawing an emitter.
class FragmentData {
public:
    virtual ~FragmentData() = default;
};

class FragmentEmitter {
public:
    static constexpr std::uint32_t Magic = 0x46524731; // 'FRG1'
    static constexpr int MaxFragments = 65536;

    // Defaults, pushed on the front of LiveEffects.fragmentEmitters.
    FragmentEmitter();
    FragmentEmitter(const FragmentEmitter &) = delete;
    FragmentEmitter &operator=(const FragmentEmitter &) = delete;
    // Unlinks itself, frees the pool and deletes the drawing data.
    virtual ~FragmentEmitter();

    // A pool of n fragments (0 to MaxFragments), all free.
    bool AllocFragments(int n);
    // Null when no fragment is free.
    Fragment *Spawn(const Vec3 &position, const Vec3 &velocity);
    void Free(Fragment *fragment);
    // Ages, moves and kills the live fragments by FrameTime.
    void Update();

    bool Write(File &file) const;
    // Fails on a short record or a different magic; the emitter is unchanged then.
    bool Read(File &file);

    int PoolSize() const { return int(pool.size()); }
    int ActiveCount() const { return active.Count(); }
    bool HasFragments() const { return !pool.empty(); }
    bool HasData() const { return data != nullptr; }
    Fragment *FirstActive() const { return active.head; }
    FragmentEmitter *Next() const { return next; }

    Color colorA { 1, 1, 1, 1 };
    Color colorB { 1, 1, 1, 1 };
    float holdTime = 3.0f;
    float fadeRate = 0.25f;
    float positionJitter = 0;
    float velocityJitter = 1.0f;
    float sizeJitter = 0;
    float size = 1.0f;
    float spinRate = 10.0f; // radians per second of life
    float reserved = 20.0f; // stored, not used by the display
    std::vector<Fragment> pool;
    PoolList<Fragment> free, active;
    FragmentData *data = nullptr; // owned; made by Display::AttachFragmentData
    FragmentEmitter *next = nullptr;
};
