// Blinking glows: node pools, the on/off timing and the GLW1/GLW2 records.
#include "display/glow.h"

#include "core/app.h"
#include "core/file.h"
#include "display/effect_io.h"

#include <cmath>

Glow::Glow()
{
    next = LiveEffects.glows;
    LiveEffects.glows = this;
}

Glow::~Glow()
{
    // The nodes go with the pool vector; only the link in the global list needs undoing by hand.
    UnlinkFromList(LiveEffects.glows, this);
}

bool Glow::AllocNodes(int n)
{
    return AllocPool(pool, free, active, n, MaxNodes);
}

// The node comes from the free list, and its address holds until the next AllocNodes.
GlowNode *Glow::AddNode(const Vec3 &position)
{
    GlowNode *g = free.head;
    if (!g) {
        return nullptr;
    }
    free.Remove(g);
    active.PushFront(g);
    g->position = position;
    g->lit = 1;
    // A random start within the on phase keeps nodes added together from blinking in step.
    g->timer = ViewRandom::Float() * onTime;
    return g;
}

void Glow::RemoveNode(GlowNode *node)
{
    if (node) {
        active.Remove(node);
        free.PushFront(node);
    }
}

void Glow::Update()
{
    // Without an off time the nodes keep their state. The negated test also stops a not-a-number
    // period, and a zero one never reaches fmod.
    if (offTime < 1e-6f || !(period > 0.0f)) {
        return;
    }
    const float dt = FrameTime;
    for (GlowNode *g = active.head; g; g = g->next) {
        g->timer += dt;
        // One step, however far the timer ran: the remainder of the period.
        if (g->timer > period) {
            g->timer = std::fmod(g->timer, period);
        }
        // At most one change of phase per call, with the excess carried over so the rhythm does
        // not drift. With 1 s on and 2 s off, a lit node at 7.5 s wraps to 1.5, goes dark and
        // continues at 0.5.
        if (g->lit && g->timer > onTime) {
            g->lit = 0;
            g->timer -= onTime;
        } else if (!g->lit && g->timer > offTime) {
            g->lit = 1;
            g->timer -= offTime;
        }
    }
}

// Writes the newer form only; the closing zero word is part of it and Read expects it.
bool Glow::Write(File &file) const
{
    const std::uint32_t reservedWord = 0;
    return file.WriteValue(Magic2) && WriteColor(file, color) && file.WriteValue(size)
        && file.WriteValue(segments) && file.WriteValue(flag) && file.WriteValue(onTime)
        && file.WriteValue(offTime) && file.WriteValue(depthBias) && bitmap.Write(file)
        && file.WriteValue(reservedWord);
}

bool Glow::Read(File &file)
{
    std::uint32_t magic = 0;
    Color c;
    float sizeIn = 0, on = 0, off = 0, bias = 0;
    std::uint16_t segmentsIn = 0;
    std::uint8_t flagIn = 0;
    if (!file.ReadValue(magic) || (magic != Magic1 && magic != Magic2) || !ReadColor(file, c)
        || !file.ReadValue(sizeIn) || !file.ReadValue(segmentsIn) || !file.ReadValue(flagIn)
        || !file.ReadValue(on) || !file.ReadValue(off)) {
        return false;
    }
    // A negative (or not-a-number) time would make the blinking period useless.
    if (!(on >= 0.0f) || !(off >= 0.0f) || !std::isfinite(on + off)) {
        return false;
    }
    // Only the newer record has a depth bias, an image and the closing word. For the older one the
    // bias stays 0 and any earlier image is cleared.
    if (magic == Magic2) {
        std::uint32_t reservedWord = 0;
        if (!file.ReadValue(bias) || !bitmap.Read(file) || !file.ReadValue(reservedWord)) {
            return false;
        }
    } else {
        bitmap.Clear();
    }
    color = c;
    size = sizeIn;
    segments = segmentsIn;
    flag = flagIn;
    onTime = on;
    offTime = off;
    // Kept in step with the two times here; code that sets onTime or offTime itself must update it
    // too. Zero is possible and makes Update do nothing.
    period = on + off;
    depthBias = bias;
    return true;
}
