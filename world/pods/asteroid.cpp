// Asteroids: orbit, damage, destruction and splitting.
#include "world/pods/asteroid.h"

#include "core/app.h"
#include "display/display.h"
#include "display/mesh.h"
#include "world/assets/asset_registry.h"
#include "world/effects/effect_pool.h"
#include "world/match_link.h"
#include "world/physics/physics_world.h"
#include "world/physics/transform.h"
#include "world/pods/pod.h"

namespace {
// The turn of dt x rate about the rate's direction, when it is longer than 1e-6.
void Advance(Quaternion &q, const Vec3 &rate, float dt)
{
    const Vec3 turn = rate * dt;
    const float angle = turn.Length();
    // Below this length the division for the axis would be by almost zero. The small turn is
    // dropped, not saved up: at a dt of 0.01, rates up to 0.0001 rad/s do not turn the rock.
    if (angle > 1e-6f) {
        q = Multiply(q, Quaternion::FromAxisAngle(angle, turn * (1.0f / angle)));
        // Rounding in repeated products would slowly change the quaternion's length, so it is
        // restored after each turn.
        q.Normalise();
    }
}
} // namespace

bool Asteroid::Setup(int size)
{
    if (size < 0 || size >= Asteroid::SizeClassCount) {
        return false;
    }
    sizeClass = size;
    // The shift multiplies by 4 for each class: 3, 12 and 48.
    mass = 3.0f * float(1 << (2 * size));
    model = TheAssets ? TheAssets->asteroids[size] : nullptr;
    shape = TheAssets ? TheAssets->asteroidShapes[size].get() : nullptr;
    if (model) {
        boundingRadius = MeshBoundingRadius(*model);
    }
    return model != nullptr;
}

// The matrix and world velocity are derived values, so this must follow any change to the orbit,
// orbit radius, spin turn or angular velocity. The velocity uses the position just placed in the
// matrix.
void Asteroid::RebuildMatrix()
{
    Matrix place;
    place.FromQuaternion(orbit);
    place.MoveY(orbitRadius);
    matrix.PreRotate(place, spinTurn);
    Vec3 p;
    matrix.GetTranslation(p);
    worldVelocity = Cross(p, angularVelocity);
}

void Asteroid::Launch(const Quaternion &o, const Vec3 &w)
{
    orbitRadius = OrbitRadius;
    // Orbits arrive from peers: one that is not finite starts at the top, at rest.
    orbit = IsFinite(o) ? o : Quaternion::Identity;
    angularVelocity = IsFinite(w) ? w : Vec3::Zero;
    if (Dot(w, w) > MaxAngularSpeed * MaxAngularSpeed) {
        angularVelocity.SetLength(MaxAngularSpeed);
    }
    // At 4 rad/s a full turn takes about 1.6 seconds.
    spinVelocity = Random::UnitVector() * 4.0f;
    // The matrix must be current before AddCollider, so the rock does not enter the world at its
    // parked place.
    RebuildMatrix();
    health = 1.0f;
    // Longer than Cooldown: impacts and blasts do no damage for the first 0.2 seconds, while shots
    // count at once.
    impactCooldown = blastCooldown = 0.2f;
    disabled = 0;
    // A destroyed rock stays in its world, so the test keeps a relaunch from adding it twice.
    if (ThePhysicsWorld && !World()) {
        ThePhysicsWorld->AddCollider(this);
    }
}

void Asteroid::SetOrbit(const Quaternion &o)
{
    if (!IsFinite(o)) {
        return;
    }
    orbit = o;
    RebuildMatrix();
}

void Asteroid::Update()
{
    // A parked rock stands still until Launch gives it health again.
    if (health <= 0.0f) {
        return;
    }
    const float dt = FrameTime;
    impactCooldown -= dt;
    blastCooldown -= dt;
    Advance(orbit, angularVelocity, dt);
    Advance(spinTurn, spinVelocity, dt);
    RebuildMatrix();
}

// The hit handlers test for health above 0 first, so a rock that is already destroyed does not
// reach Destroy again through them.
void Asteroid::Damage(float amount, Pod *killer)
{
    health -= amount;
    if (health <= 0.0f) {
        Destroy(killer);
    }
}

void Asteroid::OnImpact(Collider *other, const Vec3 &, const Vec3 &, float magnitude)
{
    if (health > 0.0f && impactCooldown < 0.0f) {
        impactCooldown = Cooldown;
        // A magnitude of 25 takes half of full health here; in OnBlast it takes 50, and in
        // OnShotHit about 2.
        Damage(magnitude * 0.02f, other->GetOwner());
    }
}

void Asteroid::OnBlast(GrowingSphere *sphere, const Vec3 &, const Vec3 &, float magnitude)
{
    if (health > 0.0f && blastCooldown < 0.0f) {
        blastCooldown = Cooldown;
        Damage(magnitude * 0.01f, sphere->Owner());
    }
}

void Asteroid::OnShotHit(RaySegment *ray, const Vec3 &, const Vec3 &, float magnitude)
{
    if (health > 0.0f) {
        Damage(magnitude * 0.251f, ray->Owner());
    }
}

void Asteroid::Destroy(Pod *killer)
{
    health = 0.0f;
    disabled = 1;
    Vec3 at;
    matrix.GetTranslation(at);
    if (ExplosionEffect *burst = TheEffectPool->AllocAsteroidExplosion()) {
        burst->Trigger(at, worldVelocity);
    }
    // The match is told while the orbit, matrix and angular velocity are still those of the moment
    // of destruction, because SplitAsteroid reads them. Parking must come after.
    if (CurrentMatch) {
        CurrentMatch->OnAsteroidDestroyed(this, killer);
        CurrentMatch->QueueAsteroidDestroy(this, killer);
    }
    orbitRadius = 1.0f;
    orbit = Quaternion::Identity;
    angularVelocity = Vec3::Zero;
    RebuildMatrix();
}

void Asteroid::Render()
{
    if (!model || !TheDisplay || !World()) {
        return;
    }
    Vec3 at;
    matrix.GetTranslation(at);
    // A negative result is treated as out of view, otherwise it is compared with the draw range.
    const float d = TheDisplay->InViewCone(at, boundingRadius);
    if (d < 0.0f || d > CurrentDrawRange().draw) {
        return;
    }
    TheDisplay->World.Load(matrix);
    TheDisplay->DrawModel(*model);
}

int SplitAsteroid(const Asteroid &a, const PoolRow<Asteroid> (&rows)[Asteroid::SizeClassCount],
    Asteroid *children[2])
{
    // Cleared first, so that the early returns and a short row leave null entries.
    children[0] = children[1] = nullptr;
    const int size = a.sizeClass - 1;
    if (size < 0 || size >= Asteroid::SizeClassCount) {
        return 0;
    }
    // A random horizontal direction in the rock's frame, turned into the
    // world; the two pieces turn about it and its opposite, so they part to
    // either side of the rock.
    Vec3 local = Random::UnitVector();
    local.y = 0.0f;
    if (Dot(local, local) < 1e-12f) {
        local = Vec3::UnitX;
    }
    local.Normalise();
    Vec3 d;
    a.matrix.RotateVector(local, d);
    // The angle whose arc at the orbit radius equals the rock's bounding radius: a radius of 11
    // gives 0.01 rad.
    const float part = a.boundingRadius * (1.0f / Asteroid::OrbitRadius);
    int launched = 0;
    for (int i = 0; i < 2; i++) {
        const Vec3 axis = i == 0 ? d : d * -1.0f;
        Asteroid *child = rows[size].First(
            [&a](const Asteroid &c) { return &c != &a && (!c.World() || c.health <= 0.0f); });
        if (!child) {
            break;
        }
        const Quaternion o = Multiply(a.orbit, Quaternion::FromAxisAngle(part, axis));
        // The factor equals 60 units per second at radius 1100. The parent's motion is added, and
        // Launch limits the sum to MaxAngularSpeed.
        child->Launch(o, axis * (Random::AbsFloat() * 0.054545455f) + a.angularVelocity);
        children[i] = child;
        launched++;
    }
    return launched;
}
