// Shockwaves: the six kinds and their blast spheres.
#include "world/effects/shockwave.h"

#include "core/gamedata.h"
#include "display/display.h"
#include "display/material.h"
#include "display/mesh.h"
#include "world/assets/asset_registry.h"
#include "world/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <memory>

// Runs the blasts as growing spheres and draws them with one shared ring mesh. Each shockwave
// links itself into this list when built and unlinks when destroyed; RenderAll walks the list and
// draws those that are in a physics world. Setup loads the figures of the kind, Trigger enters the
// sphere into the world, and Stop or destruction takes it out. RenderAll draws nothing until
// BuildNukeRing has made the ring.
Shockwave *Shockwave::list_ = nullptr;

namespace {
struct KindInfo {
    int explosion;
    // Handed to Configure in this order; maxRadius also sets the pace of the fade in RenderAll.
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
std::unique_ptr<Mesh> Ring;
std::unique_ptr<Material> RingMaterial;

std::uint32_t Argb(float a, const Color &c)
{
    // Clamped so that a value above 1 cannot spill into the next channel's byte. The product is
    // cut, not rounded: 0.5 gives 127.
    auto byte = [](float v) { return std::uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    return byte(a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}
} // namespace

bool Shockwave::BuildNukeRing(GameData *data)
{
    if (Ring) {
        return true;
    }
    if (!TheDisplay) {
        return false;
    }
    RingMaterial = std::make_unique<Material>();
    RingMaterial->SetName("NukeRing");
    if (data) {
        if (Bitmap *b = data->Get<Bitmap>(NodeType::Bitmap, "NukeRing")) {
            RingMaterial->texture.Copy(*b);
        }
    }
    Ring = std::make_unique<Mesh>();
    Mesh &m = *Ring;
    m.Create(16, 1, 0, 8, true);
    for (int i = 0; i < 8; i++) {
        // An eighth of a turn in radians, so eight steps close the ring. Vertex i lies on the
        // outer edge and i + 8 on the inner one.
        const float a = float(i) * 0.7853982f;
        const float sa = std::sin(a), ca = std::cos(a);
        m.SetPosition(i, { 1.414f * sa, 0.0f, 1.414f * ca });
        // These leave the range 0 to 1 at some vertices: at i = 0, v is 1 - 1.414 = -0.414.
        // RenderAll draws with clamping on.
        m.SetUV(i, 1.414f * std::fabs(sa), 1.0f - 1.414f * std::fabs(ca));
        m.SetPosition(i + 8, { 0.46f * sa, 0.03f, 0.46f * ca });
        m.SetUV(i + 8, 0.46f * std::fabs(sa), 1.0f - 0.46f * std::fabs(ca));
        // The remainder joins the last quad to the first: i = 7 uses vertices 7, 0, 8 and 15.
        m.SetQuad(i, i, (i + 1) % 8, (i + 1) % 8 + 8, i + 8);
    }
    m.SetMaterial(0, RingMaterial.get());
    m.SetVertexColors(true);
    m.SetNormals(false);
    m.SetTextured(true);
    m.ComputeBounds();
    // Built in system memory, so that each blast can recolour it.
    return TheDisplay->PrepareModel(m, false);
}

void Shockwave::FreeNukeRing()
{
    // The mesh goes before the material whose pointer it was given.
    Ring.reset();
    RingMaterial.reset();
}

void Shockwave::RestoreNukeRing()
{
    if (Ring && TheDisplay) {
        TheDisplay->RestoreModel(*Ring);
    }
}

Mesh *Shockwave::NukeRing()
{
    return Ring.get();
}

void Shockwave::RenderAll()
{
    if (!TheDisplay || !Ring || !Ring->root) {
        return;
    }
    Display &d = *TheDisplay;
    d.SetAlphaBlend(true);
    d.SetLighting(false);
    d.SetSpecular(false);
    d.SetZTest(true);
    // Depth is tested but not written, so nearer things hide a ring while the see-through ring
    // does not block what is drawn after it.
    d.SetZWrite(false);
    d.SetCullMode(0);
    d.SetClamp(true, true);
    for (Shockwave *s = list_; s; s = s->next_) {
        if (!s->GrowingSphere::World()) {
            continue;
        }
        const float r = s->radius;
        // All blasts share this one mesh, so its colours are rewritten before each draw.
        if (d.LockDisplayList(*Ring->root)) {
            // A bomb at radius 100 of 400 has alpha 0.75; at full reach it is 0.
            const float alpha = std::max(0.0f, 1.0f - r / s->maxRadius);
            const std::uint32_t argb = Argb(alpha, s->ringColor);
            for (int i = 0; i < 16; i++) {
                d.SetVertexColor(i, argb);
            }
            d.UnlockDisplayList();
        }
        const float out = s->centre_.Length() + 1.0f;
        // With out above r, the value under the root below stays over a quarter of out squared, so
        // it is never negative. For out = 100 and r = 60 it is 7300, a distance of about 85.4.
        if (out > r) {
            Quaternion q;
            q.FromDirection(s->centre_);
            d.World.Load(Matrix::IdentityMatrix);
            d.World.PushPlaceOnSphere(q, std::sqrt(out * out - 0.75f * r * r));
            d.World.PushScale(r);
            d.DrawModel(*Ring);
            // Undoes both pushes, so the stack is level for the next blast.
            d.World.Pop(2);
        }
    }
    d.SetCullMode(2);
    d.SetClamp(false, false);
}

Shockwave::Shockwave()
{
    next_ = list_;
    list_ = this;
}

Shockwave::~Shockwave()
{
    // The world must let go of the sphere before its memory does.
    if (GrowingSphere::World()) {
        GrowingSphere::World()->RemoveSphere(this);
    }
    // Walking the links themselves lets the head and a middle entry be unlinked in the same way.
    for (Shockwave **p = &list_; *p; p = &(*p)->next_) {
        if (*p == this) {
            *p = next_;
            break;
        }
    }
}

void Shockwave::Setup(Kind k, GameData *data)
{
    kind = k >= 0 && k < KindCount ? k : Bomb;
    const KindInfo &c = Kinds[kind];
    ExplosionEffect::Setup(c.explosion);
    // Has to follow ExplosionEffect::Setup, which sets the count to 10; a bomb then gets 50.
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
    // A blast still in a world is not added twice; it just starts over from radius 0.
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
    // A later blast from the same pooled shockwave must not be credited to this owner.
    owner_ = nullptr;
}

::CollisionType Shockwave::CollisionType() const
{
    // Only the bomb has a type of its own; the other five kinds all report Mine.
    return kind == Bomb ? ::CollisionType::Bomb : ::CollisionType::Mine;
}
