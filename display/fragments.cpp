// Fragment emitters: pools of tumbling tetrahedra, their update and the FRG1 record.
#include "display/fragments.h"

#include "core/app.h"
#include "core/file.h"
#include "display/effect_io.h"

FragmentEmitter::FragmentEmitter()
{
    next = LiveEffects.fragmentEmitters;
    LiveEffects.fragmentEmitters = this;
}

FragmentEmitter::~FragmentEmitter()
{
    // Must happen before the memory goes, since whoever walks the list follows next through this
    // emitter.
    UnlinkFromList(LiveEffects.fragmentEmitters, this);
    delete data;
}

// Replaces the whole pool, so pointers from earlier Spawn calls are invalid afterwards, even when
// n is refused.
bool FragmentEmitter::AllocFragments(int n)
{
    return AllocPool(pool, free, active, n, MaxFragments);
}

// Moves an entry from the free list to the active one. The pool never grows here, so a full
// emitter simply drops the request.
Fragment *FragmentEmitter::Spawn(const Vec3 &position, const Vec3 &velocity)
{
    Fragment *f = free.head;
    if (!f) {
        return nullptr;
    }
    free.Remove(f);
    active.PushFront(f);
    f->axis = ViewRandom::UnitVector();
    f->position = position;
    if (positionJitter != 0.0f) {
        f->position += ViewRandom::UnitVector() * positionJitter;
    }
    f->velocity = velocity;
    if (velocityJitter != 0.0f) {
        f->velocity += ViewRandom::UnitVector() * velocityJitter;
    }
    f->scaleX = f->scaleY = f->scaleZ = size;
    // One random vector gives each axis its own change of at most sizeJitter: size 1 with jitter
    // 0.2 gives scales from 0.8 to 1.2.
    if (sizeJitter != 0.0f) {
        Vec3 j = ViewRandom::UnitVector() * sizeJitter;
        f->scaleX += j.x;
        f->scaleY += j.y;
        f->scaleZ += j.z;
    }
    f->life = holdTime;
    f->alpha = 0xFFFF;
    return f;
}

// The fragment must be on this emitter's active list; null is ignored.
void FragmentEmitter::Free(Fragment *fragment)
{
    if (fragment) {
        active.Remove(fragment);
        free.PushFront(fragment);
    }
}

void FragmentEmitter::Update()
{
    const float dt = FrameTime;
    // The same step serves all fragments: 0.02 s at rate 0.25 takes 327 off the alpha.
    const std::int64_t d = FadeStep(dt, fadeRate);
    for (Fragment *f = active.head, *after = nullptr; f; f = after) {
        // Saved first, because Free relinks the fragment into the free list and changes its next.
        after = f->next;
        // Below 256 the alpha's top byte is zero. The 64-bit difference keeps a huge step from
        // wrapping, and whatever passes fits the 16-bit store below.
        if (std::int64_t(f->alpha) - d < 256 || f->life - dt < 0.0f) {
            Free(f);
            continue;
        }
        f->life -= dt;
        f->alpha = std::uint16_t(f->alpha - d);
        f->position += f->velocity * dt;
    }
}

bool FragmentEmitter::Write(File &file) const
{
    return file.WriteValue(Magic) && WriteColor(file, colorA) && WriteColor(file, colorB)
        && file.WriteValue(reserved) && file.WriteValue(holdTime) && file.WriteValue(fadeRate)
        && file.WriteValue(positionJitter) && file.WriteValue(velocityJitter)
        && file.WriteValue(sizeJitter) && file.WriteValue(size) && file.WriteValue(spinRate);
}

bool FragmentEmitter::Read(File &file)
{
    std::uint32_t magic = 0;
    Color a, b;
    // Gathers the floats in the order Write stores them, so the members change only once all are
    // read.
    float v[8] = {};
    if (!file.ReadValue(magic) || magic != Magic || !ReadColor(file, a) || !ReadColor(file, b)) {
        return false;
    }
    for (float &f : v) {
        if (!file.ReadValue(f)) {
            return false;
        }
    }
    colorA = a;
    colorB = b;
    reserved = v[0];
    holdTime = v[1];
    fadeRate = v[2];
    positionJitter = v[3];
    velocityJitter = v[4];
    sizeJitter = v[5];
    size = v[6];
    spinRate = v[7];
    return true;
}
