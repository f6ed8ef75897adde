// The pooled world objects beside the pods, in the form the world pool and
// the pods need today: impact and explosion effects, shockwaves, chunks,
// castle shields, the goal marker, asteroids and the satellite's shots. Each
// has the interface the pool hands out and takes back and a plain behaviour;
// the weapon, projectile and debris work fills in their full flight, looks and
// damage behind the same interface.
#pragma once

#include "world/growing_sphere.h"
#include "world/pod.h"
#include "world/positional_sound.h"
#include "world/ray_segment.h"

class ChunkSet;
class Mesh;
class Sample;

// A collision object with its own matrix and velocity (the base of the pooled
// bodies that are not pods).
class PooledBody : public Collider {
public:
    Vec3 GetVelocity() const override { return velocity; }
    const SphereSet *GetShape() const override { return shape; }
    const Matrix &GetMatrix() const override { return matrix; }
    float GetMass() const override { return mass; }
    void Update() override { }

    Matrix matrix;
    Vec3 velocity;
    const SphereSet *shape = nullptr; // not owned
    float mass = 1.0f;
};

// A spark and sound where something is hit; busy while its sound plays.
class ImpactEffect : public PositionalSound {
public:
    void Trigger(const Vec3 &at, const Vec3 &v)
    {
        position = at;
        velocity = v;
        Play();
    }
};

// The effect of a destroyed object: its kind's sound (and, later, composite
// and fragments). Busy while the sound plays.
class ExplosionEffect : public PodBlast, public PositionalSound {
public:
    // The kind's sound from the registry (an ExplosionAsset index).
    void Setup(int explosionKind);
    void Trigger(const Vec3 &position, const Vec3 &velocity) override;
    bool IsBusy() const { return IsPlaying(); }
    void Stop() { PositionalSound::Stop(); }

    int kind = -1;
};

// A blast that grows from a point and damages what it reaches: busy while its
// sound plays or its sphere is in a world.
class Shockwave : public GrowingSphere, public PodBlast, public PositionalSound {
public:
    enum Kind : int { Bomb, Mine, Fuel, Missile, Cluster, Satellite, KindCount };

    void Setup(Kind kind);
    void SetOwner(Pod *pod) { owner_ = pod; }
    // Adds the sphere to the physics world at the point and plays the sound.
    void Trigger(const Vec3 &position, const Vec3 &velocity) override;
    bool IsBusy() const { return IsPlaying() || GrowingSphere::World() != nullptr; }

    Vec3 Centre() const override { return centre_; }
    ::CollisionType CollisionType() const override;
    Pod *Owner() const override { return owner_; }

    Kind kind = Bomb;

private:
    Vec3 centre_;
    Pod *owner_ = nullptr;
};

// A piece of a destroyed model flying off; leaves its world after a while.
class Chunk : public PooledBody {
public:
    static constexpr float Lifetime = 3.0f;

    void Bind(ChunkSet *set, int index);
    // Adds it to the physics world at its piece's place in the matrix.
    void Launch(const Matrix &world, const Vec3 &velocity);
    ::CollisionType CollisionType() const override { return ::CollisionType::Chunk; }
    void Update() override;

    ChunkSet *set = nullptr; // an asset, not owned
    int index = -1;
    float life = 0.0f;
};

// The shield round a castle: in the world while it guards one.
class CastleShield : public PooledBody {
public:
    void Attach(Pod *castle);
    void Release();
    ::CollisionType CollisionType() const override { return ::CollisionType::CastleShield; }
    Pod *GetOwner() const override { return castle; }

    Pod *castle = nullptr;
};

// The portal that marks the castle a player must reach.
class GoalMarker {
public:
    void Setup();
    void Attach(Pod *castle);
    void Detach();

    Pod *castle = nullptr;
    PositionalSound sound;
};

class Asteroid : public PooledBody {
public:
    // The size class's model and shape; false when the model is missing.
    bool Setup(int sizeClass);
    // Adds it to the physics world at a place with that motion.
    void Launch(const Quaternion &place, float radius, const Vec3 &velocity);
    ::CollisionType CollisionType() const override { return ::CollisionType::Asteroid; }

    int sizeClass = 0;
    std::uint16_t asteroidId = 0;
    Mesh *model = nullptr; // the game data's
};
