// Chunks: launch, glide, vanish.
#include "world/effects/chunk.h"

#include "core/app.h"
#include "display/display.h"
#include "display/fragments.h"
#include "display/mesh.h"
#include "display/particles.h"
#include "world/assets/asset_registry.h"
#include "world/assets/chunk_set.h"
#include "world/physics/physics_world.h"
#include "world/physics/sphere_set.h"

// Throws the pieces of a broken model outwards, lets them glide round the planet and ends them in
// a burst of dust. A chunk is bound to a piece, launched, advanced by Update and ended by Vanish,
// after which the same object can be bound and launched again. Being in the physics world marks it
// as live: a chunk stays on the static list until it is destroyed, and RenderAll skips those out
// of the world.
Chunk *Chunk::list_ = nullptr;

namespace {
constexpr float ThreePi = 9.424778f;

Vec3 Capped(Vec3 v, float most)
{
    // Comparing squares avoids a root, and a zero vector never reaches SetLength, as 0 is not
    // above the squared limit.
    if (Dot(v, v) > most * most) {
        v.SetLength(most);
    }
    return v;
}
} // namespace

Chunk::Chunk()
{
    next_ = list_;
    list_ = this;
}

Chunk::~Chunk()
{
    if (World()) {
        World()->RemoveCollider(this);
    }
    for (Chunk **p = &list_; *p; p = &(*p)->next_) {
        if (*p == this) {
            *p = next_;
            break;
        }
    }
}

void Chunk::Bind(ChunkSet *s, int i)
{
    set = s;
    // An unusable set or index becomes -1 here, so the other methods test index alone before they
    // read the set.
    index = s && i >= 0 && i < s->count ? i : -1;
    smoke = nullptr;
    if (index < 0) {
        return;
    }
    if (TheAssets) {
        const SphereSet *shape = s->shapes[index].get();
        const bool big = shape && shape->sphereRadius >= 2.0f;
        smoke = TheAssets->effectComposites[big ? EffectBurnLarge : EffectBurnSmall];
    }
    boundingRadius = s->chunks[index] ? s->chunks[index]->radius : 0.0f;
}

const SphereSet *Chunk::GetShape() const
{
    return index >= 0 ? set->shapes[index].get() : nullptr;
}

Vec3 Chunk::Centre() const
{
    Vec3 c;
    matrix.TransformPoint(index >= 0 ? set->offsets[index] : Vec3::Zero, c);
    return c;
}

void Chunk::Launch(const Matrix &world, const Vec3 &v)
{
    matrix = world;
    const Vec3 offset = index >= 0 ? set->offsets[index] : Vec3::Zero;
    Vec3 out;
    matrix.RotateVector(offset, out);
    // The offset also sets the outward speed: a piece 2 units from the model's origin gets 20, one
    // 4 units away would get 40 and, with no added velocity, is capped to 30.
    velocity = Capped(out * 10.0f + v, MaxSpeed);
    const Vec3 u = Random::UnitVector();
    spin = Capped(Vec3 { u.x * offset.x, u.y * offset.y, u.z * offset.z } * ThreePi, MaxSpin);
    smokeRun.Stop();
    const bool smokes = (Random::Int() & 1) != 0;
    if (smokes && smoke) {
        Vec3 at;
        matrix.GetTranslation(at);
        smokeRun.Start(smoke, at, velocity);
    }
    age = 0.0f;
    // A random value of 0 gives 1.8 s and a value of 1 gives 3 s, so pieces launched together do
    // not vanish together.
    lifetime = (0.6f + 0.4f * Random::Float()) * 3.0f;
    if (ThePhysicsWorld && !World()) {
        ThePhysicsWorld->AddCollider(this);
    }
}

void Chunk::Vanish()
{
    smokeRun.Stop();
    if (World()) {
        World()->RemoveCollider(this);
    }
    if (index >= 0 && set->fragments && EffectDetailLevel > 0) {
        const Vec3 c = Centre();
        for (int i = 0; i < 5; i++) {
            set->fragments->Spawn(c, velocity);
        }
    }
}

bool Chunk::CanCollide(Collider *other) const
{
    // The leading colons are needed because the member function CollisionType hides the enum of
    // that name.
    const ::CollisionType t = other->CollisionType();
    return t == ::CollisionType::Pod || t == ::CollisionType::SolarPanel;
}

void Chunk::Update()
{
    const float dt = FrameTime;
    age += dt;
    if (age > lifetime) {
        Vanish();
        return;
    }
    if (age < StillTime) {
        return;
    }
    Vec3 at;
    matrix.GetTranslation(at);
    smokeRun.Move(at, velocity);
    matrix.m[12] += velocity.x * dt;
    matrix.m[13] += velocity.y * dt;
    matrix.m[14] += velocity.z * dt;
    const Vec3 turn = spin * dt;
    const float angle = turn.Length();
    if (angle > 1e-6f) {
        const Vec3 o = index >= 0 ? set->offsets[index] : Vec3::Zero;
        // Shifting by the offset and back makes the piece turn about its own centre instead of the
        // model's origin.
        matrix.Translate(o.x, o.y, o.z);
        matrix.RotateByQuaternion(Quaternion::FromAxisAngle(angle, turn * (1.0f / angle)));
        matrix.Translate(-o.x, -o.y, -o.z);
    }
    matrix.GetTranslation(at);
    if (Dot(at, at) > 0.0f) {
        const Vec3 up = at * (1.0f / at.Length());
        // Taking out the part along the radius keeps the piece gliding level. This follows the
        // move, so the first moving step still uses the full launch velocity.
        velocity -= up * Dot(velocity, up);
    }
}

void Chunk::RenderAll()
{
    if (!TheDisplay) {
        return;
    }
    for (Chunk *c = list_; c; c = c->next_) {
        if (c->World() && c->index >= 0 && c->set->chunks[c->index]) {
            TheDisplay->World.Load(c->matrix);
            TheDisplay->DrawDisplayList(*c->set->chunks[c->index]);
        }
    }
}
