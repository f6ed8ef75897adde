// Particles: an emitter owns a fixed pool of sprite (or streak) particles and
// the rules by which they fade, grow, spin, slow down and fall; an effect is a
// timed group of emitters whose running instances spawn one particle from each
// emitter when its start time has passed. Emitters are "PTX3" records ("PTX1"
// and "PTX2" are read too), effects "PTC1" records. Every emitter and effect
// is on a global list that the display updates and draws once per frame.
#pragma once

#include "core/maths.h"
#include "core/strings.h"
#include "display/bitmap.h"
#include "display/effect_lists.h"
#include "display/pool_list.h"

#include <cstdint>
#include <string>
#include <vector>

class File;

struct Particle {
    Particle *previous = nullptr, *next = nullptr;
    Vec3 position { 0, 0, 0 };
    Vec3 velocity { 0, 0, 0 };
    float life = 0; // seconds left
    float size = 1; // world units
    float spin = 0; // turns per second
    std::uint16_t alpha = 0;
    std::uint16_t flags = 0;
    std::uint16_t rotation = 0; // 65536 units per turn
    bool live = false;          // on the active list
    std::uint32_t serial = 0;   // new at every spawn: tells this life from later ones
};

// What the display keeps for drawing an emitter (its vertex buffer).
class ParticleData {
public:
    virtual ~ParticleData() = default;
};

class ParticleEmitter {
public:
    static constexpr std::uint32_t Magic1 = 0x50545831; // 'PTX1'
    static constexpr std::uint32_t Magic2 = 0x50545832; // 'PTX2'
    static constexpr std::uint32_t Magic3 = 0x50545833; // 'PTX3'
    static constexpr std::uint16_t StreakFlag = 0x1;
    // The largest pool an emitter takes: its vertex buffer holds six vertices a particle.
    static constexpr int MaxParticles = 65536;

    // Defaults, pushed on the front of LiveEffects.particleEmitters.
    ParticleEmitter();
    ParticleEmitter(const ParticleEmitter &) = delete;
    ParticleEmitter &operator=(const ParticleEmitter &) = delete;
    // Unlinks itself, frees the pool and deletes the drawing data.
    virtual ~ParticleEmitter();

    // A pool of n particles (0 to MaxParticles), all free; any earlier pool and
    // its particles are dropped. False when n is out of range (no pool then).
    bool AllocParticles(int n);
    // Null when no particle is free.
    Particle *Spawn(const Vec3 &position, const Vec3 &velocity);
    void Free(Particle *particle);
    void SetLifetimeAndMaxSize(float lifetime, float maxSize);
    // Ages, moves and kills the live particles by FrameTime.
    void Update();

    bool Write(File &file) const;
    // Fails on a short record or an unknown magic; only the sprite may have
    // changed then.
    bool Read(File &file);

    int PoolSize() const { return int(pool.size()); }
    int ActiveCount() const { return active.Count(); }
    bool HasParticles() const { return !pool.empty(); }
    bool HasData() const { return data != nullptr; }
    Particle *FirstActive() const { return active.head; }
    ParticleEmitter *Next() const { return next; }

    Color colorA { 1, 1, 1, 1 };
    Color colorB { 1, 1, 1, 0 };
    Bitmap sprite;
    float gravityFactor = 0;
    float drag = 0;
    float fadeRate = 0.5f;
    float initialSize = 1.0f;
    float growth = 1.0f;
    float spinBase = 0;
    float positionJitter = 0;
    float velocityJitter = 0;
    float spinRange = 0;
    std::uint8_t randomRotation = 0;
    float lifetime = 10.0f;
    float maxSize = 10.0f;
    float depthBias = 0;
    std::uint8_t streak = 0;
    std::vector<Particle> pool;
    PoolList<Particle> free, active;
    ParticleData *data = nullptr; // owned; made by Display::AttachParticleData
    ParticleEmitter *next = nullptr;
};

// A particle kept by its holder from frame to frame (a glow, a marker). The
// emitter may end it (its life, fade or size) and hand its place to another
// spawn; the holder reaches it only while it is still the one it was given.
class HeldParticle {
public:
    void Spawn(ParticleEmitter &from, const Vec3 &position, const Vec3 &velocity);
    // The particle, or null once it ended.
    Particle *Get() const
    {
        return particle_ && particle_->live && particle_->serial == serial_ ? particle_ : nullptr;
    }
    // Frees it when it is still this holder's; the holder lets go either way.
    void Free(ParticleEmitter *from);

private:
    Particle *particle_ = nullptr;
    std::uint32_t serial_ = 0;
};

struct ParticleEffectInstance {
    ParticleEffectInstance *previous = nullptr, *next = nullptr;
    Vec3 position { 0, 0, 0 };
    Vec3 velocity { 0, 0, 0 };
    float age = 0;
    std::uint8_t active = 0;
    // One entry per emitter: set once that emitter spawned in this cycle.
    std::uint8_t *spawned = nullptr;
};

class ParticleEffect {
public:
    static constexpr std::uint32_t Magic = 0x50544331; // 'PTC1'
    static constexpr std::uint16_t LoopFlag = 0x1;
    static constexpr std::uint16_t MoveFlag = 0x2;
    static constexpr int MaxName = 255; // emitter names keep 254 characters
    static constexpr int MaxInstances = 65536;

    // Duration 5 s, no emitters; pushed on the front of LiveEffects.particleEffects.
    ParticleEffect();
    ParticleEffect(const ParticleEffect &) = delete;
    ParticleEffect &operator=(const ParticleEffect &) = delete;
    // Unlinks itself and frees its instances.
    virtual ~ParticleEffect();

    // A pool of n instances (0 to MaxInstances), all free.
    bool AllocInstances(int n);
    // Null when no instance is free.
    ParticleEffectInstance *Start(const Vec3 &position, const Vec3 &velocity);
    void Stop(ParticleEffectInstance *instance);
    // Binds emitter i; ignored for i outside the emitter list.
    void SetEmitter(int i, ParticleEmitter *emitter);
    // Adds an unbound emitter entry (the content builder); drops every instance.
    void AddEmitter(const char *name, float startTime);
    void Update();

    bool Write(File &file) const;
    // Fails on a short record or a different magic; the effect is unchanged
    // then. Every emitter is left unbound and every instance dropped.
    bool Read(File &file);

    int EmitterCount() const { return int(names.size()); }
    const char *EmitterName(int i) const { return names[std::size_t(i)].c_str(); }
    ParticleEmitter *Emitter(int i) const { return emitters[std::size_t(i)]; }
    float StartTime(int i) const { return startTimes[std::size_t(i)]; }
    int InstanceCount() const { return int(instances.size()); }
    int ActiveCount() const { return active.Count(); }
    bool HasInstances() const { return !instances.empty(); }
    ParticleEffectInstance *FirstActive() const { return active.head; }
    ParticleEffect *Next() const { return next; }

    float duration = 5.0f;
    std::uint16_t flags = 0;
    std::vector<std::string> names;
    std::vector<ParticleEmitter *> emitters; // not owned; null until bound
    std::vector<float> startTimes;
    std::vector<ParticleEffectInstance> instances;
    std::vector<std::uint8_t> spawnedFlags; // instances x emitters
    PoolList<ParticleEffectInstance> free, active;
    ParticleEffect *next = nullptr;
};
