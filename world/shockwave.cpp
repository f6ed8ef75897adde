// Shockwaves: the six kinds and their blast spheres.
#include "world/shockwave.h"

#include "core/gamedata.h"
#include "world/asset_registry.h"
#include "world/physics_world.h"

// Pairs a visible explosion with a growing sphere in the physics world that stands for its blast.
// Setup fixes the kind and its numbers, Trigger starts both halves, and Stop ends both. Objects
// also link themselves into list_ on construction and out on destruction, so they must keep their
// address while they live.
Shockwave *Shockwave::list_ = nullptr;

namespace {
struct KindInfo {
    int explosion;
    float rate, maxRadius, strength;
    int fragmentCount;
    const char *color;
};
constexpr KindInfo Kinds[Shockwave::KindCount] = {
    { ExplodeBomb, 120.0f, 400.0f, 20000.0f, 50, "ExplosionBomb" },
    { ExplodeMine, 110.0f, 100.0f, 4000.0f, 20, "ExplosionMine" },
    { ExplodeFuel, 110.0f, 60.0f, 1000.0f, 10, "ExplosionFuel" },
    { ExplodeMissile, 110.0f, 60.0f, 1000.0f, 20, "ExplosionMissile" },
    { ExplodeCluster, 110.0f, 30.0f, 400.0f, 20, "ExplosionCluster" },
    { ExplodeSatellite, 110.0f, 30.0f, 400.0f, 20, "ExplosionSatellite" },
};
} // namespace

Shockwave::Shockwave()
{
    next_ = list_;
    list_ = this;
}

Shockwave::~Shockwave()
{
    if (GrowingSphere::World()) {
        GrowingSphere::World()->RemoveSphere(this);
    }
    for (Shockwave **p = &list_; *p; p = &(*p)->next_) {
        if (*p == this) {
            *p = next_;
            break;
        }
    }
}

void Shockwave::Setup(Kind k, GameData *data)
{
    // A kind outside the table becomes Bomb, which keeps the index in range.
    kind = k >= 0 && k < KindCount ? k : Bomb;
    const KindInfo &c = Kinds[kind];
    ExplosionEffect::Setup(c.explosion);
    fragmentCount = c.fragmentCount;
    Configure(c.rate, c.maxRadius, c.strength);
    if (data) {
        if (const Color *color = data->GetColor(c.color)) {
            ringColor = *color;
        }
    }
}

void Shockwave::Trigger(const Vec3 &at, const Vec3 &v)
{
    centre_ = at;
    radius = 0.0f;
    strength = baseStrength;
    ExplosionEffect::Trigger(at, v);
    // A wave still in a world restarts from radius 0 without being added twice.
    if (ThePhysicsWorld && !GrowingSphere::World()) {
        ThePhysicsWorld->AddSphere(this);
    }
}

void Shockwave::Stop()
{
    ExplosionEffect::Stop();
    if (GrowingSphere::World()) {
        GrowingSphere::World()->RemoveSphere(this);
    }
    owner_ = nullptr;
}

::CollisionType Shockwave::CollisionType() const
{
    // Fuel, missile, cluster and satellite blasts also collide as Mine. The leading :: is needed
    // because the method hides the type of the same name.
    return kind == Bomb ? ::CollisionType::Bomb : ::CollisionType::Mine;
}
