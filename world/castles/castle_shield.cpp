// Castle shields: size, weakening, drawing.
#include "world/castles/castle_shield.h"

#include "core/app.h"
#include "display/display.h"
#include "display/mesh.h"
#include "world/assets/asset_registry.h"
#include "world/effects/impact_effects.h"
#include "world/effects/positional_sound.h"
#include "world/physics/physics_world.h"
#include "world/pods/pod.h"

namespace {
// Keeps a shield sphere round a castle, wears it down as it is hit and draws it. Attach sizes the
// sphere and puts it into the physics world, which the shield must be in for Render to draw
// anything. Hits arrive through OnHitCollider and OnHitRay, and both end in Weaken, which takes
// the sphere out of the world at zero strength. Update turns the two drawn shells and runs down
// the cooldown that limits contact damage.
constexpr float TwoPi = 6.2831853f;
constexpr float HalfPi = 1.5707963f;
} // namespace

// The blast strength falls as the sphere gets larger: an assembly size of 40 gives radius 50 and
// strength 600, while a null castle gives radius 20 and strength 1500.
void CastleShield::Attach(Pod *c)
{
    castle = c;
    const float size = c ? c->AssemblySize() : 10.0f;
    const float r = size + 10.0f;
    Configure(0.0f, r, ShieldBlast);
    radius = r;
    shieldStrength = 1.0f;
    weakening = 1.0f;
    hitCooldown = timer = 0.0f;
    flicker = 0.0f;
    strength = ShieldBlast / r;
    // Attaching again while still in a world must not add the sphere a second time.
    if (ThePhysicsWorld && !World()) {
        ThePhysicsWorld->AddSphere(this);
    }
}

void CastleShield::Release()
{
    if (World()) {
        World()->RemoveSphere(this);
    }
    castle = nullptr;
}

Vec3 CastleShield::Centre() const
{
    return castle ? castle->position : Vec3::Zero;
}

void CastleShield::Update()
{
    const float dt = FrameTime;
    radius = maxRadius;
    hitCooldown -= dt;
    timer -= dt;
    turnA += 0.05f * dt;
    if (turnA > TwoPi) {
        turnA -= TwoPi;
    }
    turnB -= 0.07f * dt;
    if (turnB < 0.0f) {
        turnB += TwoPi;
    }
    if (shieldStrength < 0.2f) {
        flicker = Random::Float() * HalfPi;
    }
}

bool CastleShield::CanHitCollider(Collider *c) const
{
    return c->GetOwner() != castle;
}

bool CastleShield::CanHitRay(RaySegment *ray) const
{
    return ray->Owner() != castle;
}

// Stops at exactly 0 and leaves the world, but keeps the castle pointer; GameCastle::UpdatePods
// sees either sign and releases the shield.
void CastleShield::Weaken(float amount)
{
    shieldStrength -= amount;
    if (shieldStrength < 0.0f) {
        shieldStrength = 0.0f;
        if (World()) {
            World()->RemoveSphere(this);
        }
    }
}

void CastleShield::OnHitCollider(Collider *c, const Vec3 &, const Vec3 &, float)
{
    switch (c->CollisionType()) {
    case ::CollisionType::Asteroid:
        return;
    case ::CollisionType::Missile:
        Weaken(weakening * 0.025f);
        return;
    case ::CollisionType::Bomblet:
        Weaken(weakening * 0.015f);
        return;
    default:
        // Lasting contact costs at most 0.01 per 0.1 seconds at a weakening of 1, not 0.01 per
        // frame.
        if (hitCooldown < 0.0f) {
            Weaken(weakening * 0.01f);
            hitCooldown = HitCooldown;
        }
        return;
    }
}

void CastleShield::OnHitRay(RaySegment *, const Vec3 &, const Vec3 &, float)
{
    Weaken(weakening * 0.005f);
}

void CastleShield::Render()
{
    if (!TheDisplay || !TheAssets || !TheAssets->shield || !castle || !World()) {
        return;
    }
    Display &d = *TheDisplay;
    Vec3 up = castle->position;
    up.Normalise();
    Vec3 toCastle = castle->position - CameraPosition();
    Vec3 across = toCastle - up * Dot(toCastle, up);
    // With the camera straight above or below the castle nothing is left across the up axis, and a
    // zero vector must not be normalised.
    if (Dot(across, across) > 1e-12f) {
        across.Normalise();
    }
    Vec3 light = across * -1.0f;
    if (flicker != 0.0f) {
        light.Rotate(Quaternion::FromAxisAngle(flicker, up));
    }
    const float diffuse = EffectDetailLevel > 0 ? 0.7f : 1.0f;
    d.EnableLight(0, false);
    d.SetAmbient(Color { 0.3f, 0.3f, 0.3f, 1.0f });
    d.EnableLight(3, true);
    d.SetLightDirection(3, light);
    d.SetLightDiffuse(3, Color { diffuse, diffuse, diffuse, 1.0f });
    d.SetAlphaBlend(true);
    d.SetLighting(true);
    d.SetSpecular(false);
    d.SetZTest(true);
    // The shells are blended, so they must not write depth and hide what is drawn behind them
    // later.
    d.SetZWrite(false);
    d.SetDither(d.Depth == 16);
    d.World.Reset();
    d.World.PushPlaceOnSphere(castle->place, castle->radius);
    d.World.PushScale(radius / 10.0f);
    d.World.PushRotateY(turnA);
    d.DrawModel(*TheAssets->shield);
    d.World.Pop(3);
    if (EffectDetailLevel > 0) {
        Matrix flip;
        flip.RotateX(3.1415927f);
        d.World.PushPlaceOnSphere(castle->place, castle->radius);
        d.World.PushScale(radius / 10.0f);
        d.World.PushRotateY(turnB);
        d.World.PushMultiply(flip);
        d.DrawModel(*TheAssets->shield);
        // Four pushes this time, because of the flip, so four pops.
        d.World.Pop(4);
    }
    d.SetAmbient(TheAssets->ambientColor);
    d.EnableLight(0, true);
    d.EnableLight(3, false);
}
