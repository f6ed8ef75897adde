// The ordnance the weapon pods hold and launch: cannon and turret shells and
// missiles (probes in the physics world's ray list), mines, bombs and cluster
// bomblets (sphere colliders). Each is bound to its pod for the whole run,
// enters the physics world when launched and leaves it when it hits, expires
// or detonates; a detonation starts a pooled shockwave.
#pragma once

#include "display/lazer.h"
#include "display/particles.h"
#include "world/physics/collider.h"
#include "world/physics/ray_segment.h"

class FragmentEmitter;
class OrdnanceSoundEmitter;
class ParticleEmitter;
class Pod;
class SphereSet;
struct Particle;

// The handle a projectile's root craft is told of when the projectile takes a
// target or goes off.
class Projectile {
public:
    virtual ~Projectile() = default;
};

// The crafts, castles and saucers the weapons of that root may aim at, from
// the running match (none without one). At most Capacity.
struct TargetList {
    static constexpr int Capacity = 16;
    Pod *items[Capacity] = {};
    int count = 0;

    explicit TargetList(const Pod *root);
};

// The pod and every pod docked below it, depth first, at most capacity;
// answers the count written.
int PodsOf(Pod *pod, Pod **out, int capacity);

// The single sphere of radius 2 round the origin that bomblets and
// satellite shots collide with.
const SphereSet &SmallProjectileShape();

// A trail of fragments spawned every Interval while trails are on.
struct Trail {
    static constexpr float Interval = 0.04f;
    float timer = Interval;

    void Step(FragmentEmitter *emitter, const Vec3 &at);
};

// A looping particle that follows a projectile.
struct Marker {
    HeldParticle particle;
    ParticleEmitter *emitter = nullptr;

    void Spawn(ParticleEmitter *from, const Vec3 &at);
    void Free();
    // The particle while it lives, else null.
    Particle *Get() const { return particle.Get(); }
    // Placed at the point with the shared light rotation.
    void Follow(const Vec3 &at);
};

// A beam-drawn probe that flies along the shell at radius 1100 for its life.
class Shell : public RaySegment {
public:
    struct Kind {
        float range, life, speed, radius;
        ::CollisionType type;
        float width;
        Color colour;
        float trailRate, trailMin, trailMax;
    };

    // Binds the shell to its pod; the kind's first Init of the run sets up
    // the shared beam batch.
    void Init(Pod *pod, int index);
    bool InWorld() const { return World() != nullptr; }
    // Gives the batches' drawing data back to the display; the next Init
    // sets them up again.
    static void ReleaseBatches();
    // Leaves the world and the beam batch; every exit goes through here.
    void Stop();

    float Radius() const override { return kind.radius; }
    float HitStrength() const override { return kind.radius; }
    ::CollisionType CollisionType() const override { return kind.type; }
    // The owner pod's root craft while that pod is docked, else null.
    Pod *Owner() const override;
    bool CanHit(Collider *collider) const override;
    void Update() override;
    void OnHitCollider(Collider *, const Vec3 &, const Vec3 &, float) override { Stop(); }
    void OnHitSphere(GrowingSphere *sphere, const Vec3 &, const Vec3 &, float) override;

    Pod *ownerPod = nullptr;
    float age = 0.0f;
    Vec3 previous, current;
    LazerBeam beam;

protected:
    Shell(const Kind &k, Lazer &b)
        : kind(k)
        , batch(b)
    {
    }
    void Start(const Matrix &muzzle);
    void RebuildTrail();
    // The radius the current point is held to.
    virtual float ProjectionRadius() const { return 1100.0f; }
    // The time the next update advances by.
    virtual float StepTime();

    const Kind &kind;
    Lazer &batch;
};

class TurretShell : public Shell {
public:
    static constexpr float Range = 180.0f;
    static const Kind Turret;
    // The beams of every turret shell, drawn in one batch. Made on first use
    // and never destroyed, so that shells in pools that outlive this file's
    // statics can still leave it at exit.
    static Lazer &Batch();

    TurretShell()
        : Shell(Turret, Batch())
    {
    }
    void Launch(const Matrix &muzzle) { Start(muzzle); }
    static void DrawAll();
};

class CannonShell : public Shell {
public:
    static constexpr float Range = 200.0f;
    static const Kind Cannon;
    // As the turret shells' batch.
    static Lazer &Batch();

    CannonShell()
        : Shell(Cannon, Batch())
    {
    }
    // A replayed shot passes the time since it was fired as extra time: the
    // first update advances by that much more.
    void Launch(const Matrix &muzzle, float extraTime);
    static void DrawAll();

    float muzzleRadius = 1100.0f;
    float extraTime = 0.0f;

protected:
    float ProjectionRadius() const override;
    float StepTime() override;
};

class Missile : public RaySegment, public Projectile {
public:
    static constexpr float MinRange = 175.0f;
    static constexpr float MaxRange = 550.0f;
    static constexpr float Life = 5.0f;

    void SetOwner(Pod *pod, int index);
    bool InWorld() const { return World() != nullptr; }
    void Stop();
    // Nothing (false) when the owner pod is not docked.
    bool Launch(const Vec3 &start, const Vec3 &direction);
    void SetTarget(Pod *pod) { target = pod; }
    void Sync(const Vec3 &position);
    void Detonate();
    void SelectTarget();

    float Radius() const override { return 5.0f; }
    float HitStrength() const override { return 1.0f; }
    ::CollisionType CollisionType() const override { return ::CollisionType::Missile; }
    Pod *Owner() const override;
    bool CanHit(Collider *collider) const override;
    void Update() override;
    void OnHitCollider(Collider *, const Vec3 &point, const Vec3 &, float) override;
    void OnHitSphere(GrowingSphere *sphere, const Vec3 &, const Vec3 &, float) override;

    Pod *ownerPod = nullptr;
    int index = 0;
    Pod *root = nullptr;
    Pod *target = nullptr;
    float age = 0.0f;
    Trail trail;
    Vec3 velocity, acceleration, previous, current;
    Marker marker;
    OrdnanceSoundEmitter *sound = nullptr;
    bool soundStarted = false;

private:
    void Leave();
};

// The body of a mine or bomb: immovable, its position its matrix's translation.
class Ordnance : public Collider, public Projectile {
public:
    // Binds it to its pod and takes its kind's shape and size from the
    // registry.
    void SetOwner(Pod *pod, int index);
    bool InWorld() const { return World() != nullptr; }
    void Stop();
    void Sync(const Vec3 &position);
    void Detonate();
    Vec3 Position() const { return { matrix.m[12], matrix.m[13], matrix.m[14] }; }

    Vec3 GetVelocity() const override { return Vec3::Zero; }
    const SphereSet *GetShape() const override { return shape; }
    const Matrix &GetMatrix() const override { return matrix; }
    float GetMass() const override { return 1e12f; }

    Pod *ownerPod = nullptr;
    Pod *root = nullptr;
    int index = 0;
    Matrix matrix;
    float age = 0.0f;
    Marker marker;
    OrdnanceSoundEmitter *sound = nullptr;
    bool soundStarted = false;
    const SphereSet *shape = nullptr; // the registry's, not owned

protected:
    // Places it, disabled, at the point when the owner pod is docked.
    bool Place(const Vec3 &position, ParticleEmitter *emitter);
    // Age, sound after 0.2 s, detonation past the life; false once gone.
    bool Age(float life);
    virtual OrdnanceSoundEmitter *FindSound() = 0;
    virtual void AllocBlast() = 0;
    void Leave();
};

class Mine : public Ordnance {
public:
    static constexpr float ArmTime = 2.0f;
    static constexpr float Life = 60.0f;
    static constexpr float Proximity = 50.0f;

    bool Lay(const Vec3 &position);
    ::CollisionType CollisionType() const override { return ::CollisionType::Mine; }
    void Update() override;
    void OnImpact(Collider *, const Vec3 &, const Vec3 &, float) override { Detonate(); }
    void OnShotHit(RaySegment *, const Vec3 &, const Vec3 &, float) override { Detonate(); }
    void OnBlast(GrowingSphere *, const Vec3 &, const Vec3 &, float) override { Detonate(); }

protected:
    OrdnanceSoundEmitter *FindSound() override;
    void AllocBlast() override;
};

// Never tested by anything: it always goes off Life seconds after the drop.
class Bomb : public Ordnance {
public:
    static constexpr float Life = 3.0f;

    bool Drop(const Vec3 &position);
    ::CollisionType CollisionType() const override { return ::CollisionType::Bomb; }
    void Update() override;

protected:
    OrdnanceSoundEmitter *FindSound() override;
    void AllocBlast() override;
};

class ClusterBomblet : public Collider, public Projectile {
public:
    static constexpr float MinRange = 50.0f;
    static constexpr float MaxRange = 250.0f;
    static constexpr float Life = 3.3333333f;
    static constexpr float StuckLife = 2.0f;

    void SetOwner(Pod *pod, int index);
    bool InWorld() const { return World() != nullptr; }
    // Nothing (false) when the owner pod is not docked.
    bool Launch(const Vec3 &start, const Vec3 &craftVelocity, const Vec3 &direction);
    void StickTo(Pod *pod);
    void Sync(const Vec3 &position);
    void Detonate();
    void Vanish();
    void SelectTarget();
    Vec3 Position() const { return { matrix.m[12], matrix.m[13], matrix.m[14] }; }

    Vec3 GetVelocity() const override { return velocity; }
    const SphereSet *GetShape() const override;
    const Matrix &GetMatrix() const override { return matrix; }
    float GetMass() const override { return 0.001f; }
    ::CollisionType CollisionType() const override { return ::CollisionType::Bomblet; }
    Pod *GetOwner() const override;
    bool CanCollide(Collider *other) const override;
    void Update() override;
    void OnImpact(Collider *other, const Vec3 &point, const Vec3 &normal, float) override;
    void OnShotHit(RaySegment *, const Vec3 &, const Vec3 &, float) override { Detonate(); }
    void OnBlast(GrowingSphere *, const Vec3 &, const Vec3 &, float) override { Vanish(); }

    Pod *ownerPod = nullptr;
    Pod *root = nullptr;
    int index = 0;
    Matrix matrix;
    Vec3 velocity;
    float speed = 0.0f;
    Pod *target = nullptr;
    Pod *stuck = nullptr;
    Vec3 stickOffset;
    float life = 0.0f;
    Trail trail;
    Marker marker;

private:
    void SetPosition(const Vec3 &p);
};
