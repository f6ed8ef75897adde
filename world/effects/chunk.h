// A piece of a destroyed pod: one chunk of its model's chunk set, thrown off
// spinning, gliding along the shell and vanishing in a puff of dust after a
// short while or at its first touch.
#pragma once

#include "world/effects/impact_effects.h"
#include "world/physics/collider.h"

class ChunkSet;

class Chunk : public Collider {
public:
    static constexpr float Mass = 0.001f;
    static constexpr float MaxSpeed = 30.0f;
    static constexpr float MaxSpin = 18.849556f; // 6 pi rad/s
    static constexpr float StillTime = 0.1f;     // it does not move before this age

    // Every chunk, the latest built first.
    static Chunk *First() { return list_; }
    Chunk *Next() const { return next_; }
    // Draws the piece of every chunk in a world with its matrix.
    static void RenderAll();

    Chunk();
    ~Chunk() override;

    // That chunk of the set (-1 when the set or index is unusable); the big
    // smoke for a chunk of radius 2 or more, else the small one.
    void Bind(ChunkSet *set, int index);
    // Thrown from the exploding model's matrix, away from its centre line,
    // on top of the given velocity; enters the world when out of it.
    void Launch(const Matrix &world, const Vec3 &velocity);
    // Leaves the world with its smoke, throwing dust at its centre.
    void Vanish();
    // The centre of its piece.
    Vec3 Centre() const;

    void OnImpact(Collider *, const Vec3 &, const Vec3 &, float) override { Vanish(); }
    void OnShotHit(RaySegment *, const Vec3 &, const Vec3 &, float) override { Vanish(); }
    void OnBlast(GrowingSphere *, const Vec3 &, const Vec3 &, float) override { Vanish(); }
    Vec3 GetVelocity() const override { return velocity; }
    const SphereSet *GetShape() const override;
    const Matrix &GetMatrix() const override { return matrix; }
    float GetMass() const override { return Mass; }
    ::CollisionType CollisionType() const override { return ::CollisionType::Chunk; }
    bool CanCollide(Collider *other) const override;
    void Update() override;

    float age = 0.0f;
    float lifetime = 3.0f;
    Vec3 spin; // rad/s
    Vec3 velocity;
    Matrix matrix;
    ChunkSet *set = nullptr; // an asset, not owned
    int index = -1;
    ParticleEffect *smoke = nullptr; // an asset, not owned
    EffectRun smokeRun;

private:
    static Chunk *list_;
    Chunk *next_ = nullptr;
};
