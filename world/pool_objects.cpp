// The plain behaviour of the pooled objects beside the pods.
#include "world/pool_objects.h"

#include "core/app.h"
#include "display/mesh.h"
#include "world/asset_registry.h"
#include "world/chunk_set.h"
#include "world/physics_world.h"
#include "world/world_pool.h"

namespace {
Sample *ExplosionSound(int kind)
{
    return TheAssets && kind >= 0 && kind < ExplosionAssetCount ? TheAssets->explosionSounds[kind]
                                                                : nullptr;
}
} // namespace

void ExplosionEffect::Setup(int explosionKind)
{
    kind = explosionKind;
    Bind(ExplosionSound(kind));
}

void ExplosionEffect::Trigger(const Vec3 &at, const Vec3 &v)
{
    position = at;
    velocity = v;
    Play();
}

void Shockwave::Setup(Kind k)
{
    static const struct {
        int sound;
        float rate, maxRadius, strength;
    } Kinds[KindCount] = {
        { ExplodeBomb, 120.0f, 90.0f, 20000.0f },
        { ExplodeMine, 80.0f, 50.0f, 10000.0f },
        { ExplodeFuel, 80.0f, 60.0f, 10000.0f },
        { ExplodeMissile, 80.0f, 40.0f, 8000.0f },
        { ExplodeCluster, 60.0f, 25.0f, 5000.0f },
        { ExplodeSatellite, 60.0f, 20.0f, 4000.0f },
    };
    kind = k;
    const auto &c = Kinds[k];
    Configure(c.rate, c.maxRadius, c.strength);
    Bind(ExplosionSound(c.sound));
}

void Shockwave::Trigger(const Vec3 &at, const Vec3 &v)
{
    centre_ = at;
    position = at;
    velocity = v;
    radius = 0.0f;
    strength = baseStrength;
    if (ThePhysicsWorld && !GrowingSphere::World()) {
        ThePhysicsWorld->AddSphere(this);
    }
    Play();
}

::CollisionType Shockwave::CollisionType() const
{
    return kind == Bomb ? ::CollisionType::Bomb : ::CollisionType::Mine;
}

void Chunk::Bind(ChunkSet *s, int i)
{
    set = s;
    index = s && i >= 0 && i < s->count ? i : -1;
    shape = index >= 0 ? s->shapes[index].get() : nullptr;
}

void Chunk::Launch(const Matrix &world, const Vec3 &v)
{
    matrix = world;
    if (index >= 0) {
        const Vec3 &o = set->offsets[index];
        matrix.Translate(o.x, o.y, o.z);
    }
    velocity = v;
    life = Lifetime;
    if (ThePhysicsWorld && !World()) {
        ThePhysicsWorld->AddCollider(this);
    }
}

void Chunk::Update()
{
    matrix.m[12] += velocity.x * FrameTime;
    matrix.m[13] += velocity.y * FrameTime;
    matrix.m[14] += velocity.z * FrameTime;
    life -= FrameTime;
    if (life <= 0.0f && World()) {
        World()->RemoveCollider(this);
    }
}

void CastleShield::Attach(Pod *c)
{
    castle = c;
    if (c) {
        matrix = c->GetMatrix();
    }
    if (ThePhysicsWorld && !World()) {
        ThePhysicsWorld->AddCollider(this);
    }
}

void CastleShield::Release()
{
    if (World()) {
        World()->RemoveCollider(this);
    }
    castle = nullptr;
}

void GoalMarker::Setup()
{
    if (TheAssets) {
        sound.Bind(TheAssets->ambientSounds[AmbientPortal], true);
    }
}

void GoalMarker::Attach(Pod *c)
{
    castle = c;
    if (c) {
        sound.position = c->position;
        sound.Play();
    }
}

void GoalMarker::Detach()
{
    sound.Stop();
    castle = nullptr;
}

bool Asteroid::Setup(int size)
{
    sizeClass = size;
    if (!TheAssets || size < 0 || size >= AsteroidSizeCount) {
        return false;
    }
    model = TheAssets->asteroids[size];
    shape = TheAssets->asteroidShapes[size].get();
    if (model) {
        boundingRadius = MeshBoundingRadius(*model);
    }
    return model != nullptr;
}

void Asteroid::Launch(const Quaternion &place, float r, const Vec3 &v)
{
    matrix.FromQuaternion(place);
    matrix.MoveY(r);
    velocity = v;
    if (ThePhysicsWorld && !World()) {
        ThePhysicsWorld->AddCollider(this);
    }
}
