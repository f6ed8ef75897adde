// Particle emitters and timed particle effects: pools, spawning, the
// per-frame update and the PTX1-PTX3 and PTC1 records.
#include "display/particles.h"

#include "core/app.h"
#include "core/file.h"
#include "display/effect_io.h"

#include <cmath>
#include <cstdint>

// Heads of the linked lists that emitters and effects join in their constructors and leave in
// their destructors; it also holds the gravity shared by all emitters.
EffectLists LiveEffects;

namespace {

// A 16-bit angle step of spin turns per second over dt, wrapped.
std::uint16_t SpinStep(float spin, float dt)
{
    // Half a turn per second over 0.02 s gives 655. A negative spin gives -655, which the mask
    // turns into 64881; adding that to a 16-bit angle wraps to the same result as subtracting 655.
    // The fmod keeps the value small enough for the integer cast.
    double d = double(spin) * double(dt) * 65535.0;
    if (!std::isfinite(d)) {
        return 0;
    }
    return std::uint16_t(std::int64_t(std::fmod(d, 65536.0)) & 0xFFFF);
}

} // namespace

// ---- ParticleEmitter ----

ParticleEmitter::ParticleEmitter()
{
    next = LiveEffects.particleEmitters;
    LiveEffects.particleEmitters = this;
}

ParticleEmitter::~ParticleEmitter()
{
    UnlinkFromList(LiveEffects.particleEmitters, this);
    delete data;
}

bool ParticleEmitter::AllocParticles(int n)
{
    return AllocPool(pool, free, active, n, MaxParticles);
}

// Takes the head of the free list and returns null when the pool is used up; a live particle is
// never recycled to make room.
Particle *ParticleEmitter::Spawn(const Vec3 &position, const Vec3 &velocity)
{
    Particle *p = free.head;
    if (!p) {
        return nullptr;
    }
    free.Remove(p);
    active.PushFront(p);
    p->live = true;
    p->position = position;
    if (positionJitter != 0.0f) {
        p->position = p->position + ViewRandom::UnitVector() * positionJitter;
    }
    p->velocity = velocity;
    if (velocityJitter != 0.0f) {
        p->velocity = p->velocity + ViewRandom::UnitVector() * velocityJitter;
    }
    p->rotation = randomRotation ? std::uint16_t(TruncateToInt(ViewRandom::Float() * 65535.0f)) : 0;
    // The spin lies between spinBase and spinBase + spinRange, given a random factor from 0 to 1.
    p->spin = ViewRandom::Float() * spinRange + spinBase;
    p->life = lifetime;
    p->size = initialSize;
    p->alpha = 0xFFFF;
    p->flags = 0;
    static std::uint32_t spawns = 0;
    // The counter is shared by all emitters and starts at 1, leaving 0 for "no particle". A reused
    // slot gets a new serial, so a holder can tell its own particle from a later one in the same
    // slot.
    p->serial = ++spawns;
    return p;
}

void HeldParticle::Spawn(ParticleEmitter &from, const Vec3 &position, const Vec3 &velocity)
{
    particle_ = from.Spawn(position, velocity);
    serial_ = particle_ ? particle_->serial : 0;
}

// With a null emitter the handle is only dropped, and the particle lives out its time.
void HeldParticle::Free(ParticleEmitter *from)
{
    if (Particle *p = Get(); p && from) {
        from->Free(p);
    }
    particle_ = nullptr;
}

void ParticleEmitter::Free(Particle *particle)
{
    // A holder may free a particle its lifetime already ended: the lists
    // stay as they are.
    if (particle && particle->live) {
        particle->live = false;
        active.Remove(particle);
        free.PushFront(particle);
    }
}

void ParticleEmitter::SetLifetimeAndMaxSize(float life, float size)
{
    lifetime = life;
    maxSize = size;
}

void ParticleEmitter::Update()
{
    const float dt = FrameTime;
    const std::int64_t d = FadeStep(dt, fadeRate);
    const float fall = dt * LiveEffects.particleGravity * gravityFactor;
    for (Particle *p = active.head, *after = nullptr; p; p = after) {
        // Saved first because Free moves the particle to the other list and so changes its links.
        after = p->next;
        // Alpha is 16 bits wide, and a particle ends once its high byte would reach zero: alpha
        // 1000 with a step of 800 leaves 200, below 256. The test also keeps the subtraction
        // further down from going below zero.
        if (std::int64_t(p->alpha) - d < 256) {
            Free(p);
            continue;
        }
        p->life -= dt;
        if (p->life < 0.0f) {
            Free(p);
            continue;
        }
        p->size += dt * growth;
        // A particle that outgrows maxSize is removed, not clamped, so an initial size above the
        // maximum does not outlast the first update.
        if (p->size > maxSize || p->size < 0.001f) {
            Free(p);
            continue;
        }
        p->alpha = std::uint16_t(p->alpha - d);
        if (p->spin != 0.0f) {
            p->rotation = std::uint16_t(p->rotation + SpinStep(p->spin, dt));
        }
        // Streak particles age, fade, grow and spin, but their position and velocity stay as
        // spawned.
        if (!streak) {
            // Drag scales the velocity by 1 - drag * dt: with drag 2 and a 0.05 s step, 0.9 of it
            // remains. The position then moves by the velocity already changed by drag and
            // gravity.
            p->velocity = p->velocity + p->velocity * (-drag * dt);
            p->velocity.y += fall;
            p->position = p->position + p->velocity * dt;
        }
    }
}

// Saves in the newest layout only; the two older ones are just read. The field order must match
// Read, and a failed write stops the chain, leaving a partial record in the file.
bool ParticleEmitter::Write(File &file) const
{
    const std::uint16_t flags = streak ? StreakFlag : 0;
    const std::uint16_t pad = 0;
    return file.WriteValue(Magic3) && WriteColor(file, colorA) && WriteColor(file, colorB)
        && sprite.Write(file) && file.WriteValue(gravityFactor) && file.WriteValue(drag)
        && file.WriteValue(lifetime) && file.WriteValue(fadeRate) && file.WriteValue(positionJitter)
        && file.WriteValue(velocityJitter) && file.WriteValue(randomRotation)
        && file.WriteValue(spinRange) && file.WriteValue(initialSize) && file.WriteValue(growth)
        && file.WriteValue(spinBase) && file.WriteValue(maxSize) && file.WriteValue(depthBias)
        && file.WriteValue(flags) && file.WriteValue(pad);
}

bool ParticleEmitter::Read(File &file)
{
    std::uint32_t magic = 0;
    if (!file.ReadValue(magic) || (magic != Magic1 && magic != Magic2 && magic != Magic3)) {
        return false;
    }
    const bool v1 = magic == Magic1;
    // The fields land only once the whole record arrived (the sprite excepted).
    Color a, b;
    // The zeros matter: a field that an older record lacks ends up as zero, not as the emitter's
    // previous value.
    float gravity = 0, dragIn = 0, life = 0, fade = 0, pj = 0, vj = 0, range = 0, size = 0,
          grow = 0, spinIn = 0, maxIn = 0, bias = 0;
    std::uint8_t randomRot = 0;
    std::uint16_t flagsIn = 0;
    if (!ReadColor(file, a)) {
        return false;
    }
    if (v1) {
        // The first layout holds a single colour, so the second becomes the same colour with zero
        // alpha.
        b = a;
        b.a = 0;
    } else if (!ReadColor(file, b)) {
        return false;
    }
    if (!sprite.Read(file)) {
        return false;
    }
    // The first layout has 12 bytes where the later ones keep the gravity factor. They are
    // skipped, which leaves gravity at zero for such emitters.
    bool ok = v1 ? SkipBytes(file, 12) : file.ReadValue(gravity);
    ok = ok && file.ReadValue(dragIn) && file.ReadValue(life) && file.ReadValue(fade)
        && file.ReadValue(pj) && file.ReadValue(vj);
    if (ok && !v1) {
        ok = file.ReadValue(randomRot) && file.ReadValue(range);
    }
    ok = ok && file.ReadValue(size) && (!v1 || SkipBytes(file, 4)) && file.ReadValue(grow)
        && file.ReadValue(spinIn) && (!v1 || SkipBytes(file, 4)) && file.ReadValue(maxIn);
    // Depth bias and flags exist only in the third layout. The first ends in two skipped bytes,
    // and the second ends right after the maximum size.
    if (ok && magic == Magic3) {
        ok = file.ReadValue(bias) && file.ReadValue(flagsIn) && SkipBytes(file, 2);
    } else if (ok && v1) {
        ok = SkipBytes(file, 2);
    }
    if (!ok) {
        return false;
    }
    colorA = a;
    colorB = b;
    gravityFactor = gravity;
    drag = dragIn;
    lifetime = life;
    fadeRate = fade;
    positionJitter = pj;
    velocityJitter = vj;
    randomRotation = randomRot;
    spinRange = range;
    initialSize = size;
    growth = grow;
    spinBase = spinIn;
    maxSize = maxIn;
    depthBias = bias;
    streak = (flagsIn & StreakFlag) ? 1 : 0;
    return true;
}

// ---- ParticleEffect ----

ParticleEffect::ParticleEffect()
{
    next = LiveEffects.particleEffects;
    LiveEffects.particleEffects = this;
}

ParticleEffect::~ParticleEffect()
{
    UnlinkFromList(LiveEffects.particleEffects, this);
}

// Sizes the pool and one table of spawned flags with a row per instance and a column per emitter.
// With 3 emitters, instance 2 uses entries 6 to 8. The rows depend on the emitter count, so
// emitters must be added before this is called.
bool ParticleEffect::AllocInstances(int n)
{
    spawnedFlags.clear();
    if (!AllocPool(instances, free, active, n, MaxInstances)) {
        return false;
    }
    const std::size_t e = names.size();
    spawnedFlags.assign(std::size_t(n) * e, 0);
    for (std::size_t i = 0; i < instances.size(); i++) {
        instances[i].spawned = e ? &spawnedFlags[i * e] : nullptr;
    }
    free.Fill(instances);
    return true;
}

// Returns null when no instance is free. The flags are cleared because a reused instance still
// holds those of its previous run.
ParticleEffectInstance *ParticleEffect::Start(const Vec3 &position, const Vec3 &velocity)
{
    ParticleEffectInstance *k = free.head;
    if (!k) {
        return nullptr;
    }
    free.Remove(k);
    active.PushFront(k);
    k->position = position;
    k->velocity = velocity;
    k->age = 0;
    k->active = 1;
    for (std::size_t i = 0; i < names.size(); i++) {
        k->spawned[i] = 0;
    }
    return k;
}

void ParticleEffect::Stop(ParticleEffectInstance *instance)
{
    // The active flag makes a second Stop harmless; without it the instance would be put on the
    // free list twice.
    if (instance && instance->active) {
        active.Remove(instance);
        free.PushFront(instance);
        instance->active = 0;
    }
}

// The emitter is not owned. A null one is allowed and makes Update skip that slot.
void ParticleEffect::SetEmitter(int i, ParticleEmitter *emitter)
{
    if (i >= 0 && i < EmitterCount()) {
        emitters[std::size_t(i)] = emitter;
    }
}

void ParticleEffect::AddEmitter(const char *name, float startTime)
{
    std::string n = name ? name : "";
    // Leaves room for the terminator in the MaxName buffer that Read uses.
    if (n.size() > std::size_t(MaxName - 1)) {
        n.resize(std::size_t(MaxName - 1));
    }
    names.push_back(n);
    emitters.push_back(nullptr);
    startTimes.push_back(startTime);
    // A new emitter changes the row length of the flag table, so the old table is dropped.
    // AllocInstances must be called with a real size before Start.
    AllocInstances(0);
}

void ParticleEffect::Update()
{
    const float dt = FrameTime;
    const std::size_t count = names.size();
    for (ParticleEffectInstance *k = active.head, *after = nullptr; k; k = after) {
        after = k->next;
        k->age += dt;
        if (flags & MoveFlag) {
            k->position = k->position + k->velocity * dt;
        }
        for (std::size_t i = 0; i < count; i++) {
            if (emitters[i] && !k->spawned[i] && k->age > startTimes[i]) {
                // The flag records success only, so when the emitter's pool is full the spawn is
                // tried again on the next update.
                k->spawned[i] = emitters[i]->Spawn(k->position, k->velocity) != nullptr;
            }
        }
        // Tested after spawning, so an emitter whose time passes in the final step still fires. A
        // loop restarts at age 0 and drops the overshoot: 2.03 s into a 2 s effect does not begin
        // at 0.03. The position is not reset, so a moving effect carries on from where it is.
        if (k->age >= duration) {
            if (flags & LoopFlag) {
                k->age = 0;
                for (std::size_t i = 0; i < count; i++) {
                    k->spawned[i] = 0;
                }
            } else {
                Stop(k);
            }
        }
    }
}

bool ParticleEffect::Write(File &file) const
{
    // The count is stored in 16 bits, so more than 65535 emitters are refused before anything is
    // written.
    if (names.size() > 0xFFFF || !file.WriteValue(Magic) || !file.WriteValue(duration)
        || !file.WriteValue(flags) || !file.WriteValue(std::uint16_t(names.size()))) {
        return false;
    }
    for (std::size_t i = 0; i < names.size(); i++) {
        if (!file.WriteString(names[i].c_str()) || !file.WriteValue(startTimes[i])) {
            return false;
        }
    }
    return true;
}

bool ParticleEffect::Read(File &file)
{
    std::uint32_t magic = 0;
    float length = 0;
    std::uint16_t flagsIn = 0, count = 0;
    if (!file.ReadValue(magic) || magic != Magic || !file.ReadValue(length)
        || !file.ReadValue(flagsIn) || !file.ReadValue(count)) {
        return false;
    }
    std::vector<std::string> namesIn;
    std::vector<float> times;
    for (int i = 0; i < count; i++) {
        char name[MaxName] = {};
        float start = 0;
        if (!file.ReadString(name, sizeof name) || !file.ReadValue(start)) {
            return false;
        }
        namesIn.emplace_back(name);
        times.push_back(start);
    }
    duration = length;
    flags = flagsIn;
    names = std::move(namesIn);
    startTimes = std::move(times);
    // Only names and start times are stored. Each emitter must be attached again with SetEmitter,
    // and AllocInstances called, before the effect can spawn anything.
    emitters.assign(names.size(), nullptr);
    AllocInstances(0);
    return true;
}
