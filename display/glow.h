// Glows: blinking light points (navigation lights, beacons), each a soft
// octagon that is on for a while and off for a while. "GLW2" records ("GLW1"
// is read too), on a global list that the display updates and draws.
#pragma once

#include "core/maths.h"
#include "core/strings.h"
#include "display/bitmap.h"
#include "display/effect_lists.h"
#include "display/pool_list.h"

#include <cstdint>
#include <vector>

class File;

struct GlowNode {
    GlowNode *previous = nullptr, *next = nullptr;
    Vec3 position { 0, 0, 0 };
    float timer = 0; // seconds into the current on or off phase
    std::uint8_t lit = 0;
};

class Glow {
public:
    static constexpr std::uint32_t Magic1 = 0x474C5731; // 'GLW1'
    static constexpr std::uint32_t Magic2 = 0x474C5732; // 'GLW2'
    static constexpr int MaxNodes = 65536;
    // Lit nodes one draw call takes; the rest wait for a later frame.
    static constexpr int MaxDrawnNodes = 112;

    // Defaults, pushed on the front of LiveEffects.glows.
    Glow();
    Glow(const Glow &) = delete;
    Glow &operator=(const Glow &) = delete;
    // Unlinks itself and frees the pool.
    virtual ~Glow();

    // A pool of n nodes (0 to MaxNodes), all free.
    bool AllocNodes(int n);
    // Null when no node is free; the node starts lit.
    GlowNode *AddNode(const Vec3 &position);
    void RemoveNode(GlowNode *node);
    // Blinks the nodes by FrameTime.
    void Update();

    bool Write(File &file) const;
    // Fails on a short record, a different magic or a negative on or off
    // time; the glow is unchanged then.
    bool Read(File &file);

    int NodeCount() const { return int(pool.size()); }
    int ActiveCount() const { return active.Count(); }
    bool HasNodes() const { return !pool.empty(); }
    GlowNode *FirstActive() const { return active.head; }
    Glow *Next() const { return next; }

    Color color { 1, 0, 0, 1 };
    Bitmap bitmap; // stored, not drawn
    float size = 1.0f;
    float depthBias = 0;
    std::uint16_t segments = 6; // stored, not used by the drawing
    std::uint8_t flag = 1;      // stored, not used
    float onTime = 0;
    float offTime = 0;
    float period = 0; // on + off
    std::vector<GlowNode> pool;
    PoolList<GlowNode> free, active;
    Glow *next = nullptr;
};
