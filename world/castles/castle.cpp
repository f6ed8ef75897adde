// The castle body: its model variant, docking sites, chutes and smoke points,
// the assembly of docked pods, prisoners, the upright floating body, smoke,
// damage and the explosion.
#include "world/castles/castle.h"

#include "core/app.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/text.h"
#include "display/display.h"
#include "display/mesh.h"
#include "display/particles.h"
#include "world/assets/asset_registry.h"
#include "world/castles/castle_shield.h"
#include "world/match_link.h"
#include "world/physics/growing_sphere.h"
#include "world/physics/ray_segment.h"
#include "world/pods/main_pod.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// Returns the first three of the row's four elements, so row 2 starts at element 8. The callers
// use rows 0, 1 and 2 as the castle's side, up and forward axes.
Vec3 Row(const Matrix &m, int r)
{
    return { m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2] };
}

// Matches by prefix, so "dock_top03" is a top site. A name that fits no entry counts as left.
int SideOfSiteName(const char *name)
{
    static const struct {
        const char *name;
        int side;
    } Sides[] = {
        { "dock_back", DockBack },
        { "dock_front", DockFront },
        { "dock_left", DockLeft },
        { "dock_right", DockRight },
        { "dock_top", DockTop },
        { "dock_bottom", DockBottom },
    };
    for (const auto &s : Sides) {
        if (StartsWithNoCase(name, s.name)) {
            return s.side;
        }
    }
    return DockLeft;
}

ParticleEffect *FireEffect()
{
    return TheAssets ? TheAssets->effectComposites[EffectFire] : nullptr;
}
} // namespace

Castle::Castle()
{
    kind = CastleKind;
    objectId = 0xFFFF;
    strength = 0.5f;
    // Room for the largest model is made once; siteCount tells how many points the current variant
    // uses.
    AllocDockPoints(MaxSites);
    ClearSites();
}

Castle::~Castle()
{
    // The smoke instances run in the registry's shared effect, so they are stopped while the
    // castle still holds their pointers.
    StopSmoke();
    ambient.Stop();
}

const CastlePiece *Castle::Piece() const
{
    if (!TheAssets || variant < 0 || variant >= TheAssets->castlePodCount) {
        return nullptr;
    }
    return &TheAssets->castlePods[std::size_t(variant)];
}

void Castle::ClearSites()
{
    // Clears every allocated point, not just the first siteCount, so nothing of an earlier
    // variant's sites remains.
    for (int i = 0; i < dockPointCount; i++) {
        dockPoints[i] = DockPoint {};
    }
    siteCount = 0;
}

bool Castle::Setup()
{
    if (TheAssets) {
        if (Sample *s = TheAssets->ambientSounds[AmbientCastle]) {
            ambient.Bind(s, true);
        }
    }
    if (!SetupModel(0)) {
        // A game data without castle models: the castle stays without a
        // model, a shape or sites, and the match goes without it.
        static bool logged = false;
        if (!logged) {
            Log::Printf("Castle setup - no castle model\n");
            logged = true;
        }
        return false;
    }
    return true;
}

bool Castle::SetupModel(int v)
{
    // All checks come before the first change, so a refused variant leaves the castle as it was.
    if (!TheAssets || v < 0 || v >= TheAssets->castlePodCount
        || !TheAssets->castlePods[std::size_t(v)].model) {
        return false;
    }
    variant = v;
    const CastlePiece &piece = TheAssets->castlePods[std::size_t(v)];
    ClearSites();
    SetModel(piece.model, piece.model ? MeshBoundingRadius(*piece.model) : 0.0f);
    // The registry keeps ownership of the shape; the castle only borrows it, as it does the block
    // shapes below.
    shape = piece.shape.get();
    Pod::Setup();
    const float r = model->radius;
    // Mass grows with the square of the radius: a radius of 10 gives 2 * 100 + 50 = 250. The
    // docked pods' mass is added later, in RecomputeStructure.
    baseMass = summedMass = 2.0f * r * r + 50.0f;
    // Appends sites from siteCount onward, so it relies on the ClearSites above.
    ReadModelNodes();
    debrisCount = std::min(piece.blockCount, MaxDebris);
    for (int i = 0; i < debrisCount; i++) {
        debris[i].SetModel(piece.blocks[i]);
        debris[i].shape = piece.blockShapes[i].get();
    }
    return true;
}

void Castle::ReadModelNodes()
{
    chuteCount = 0;
    // Only direct children of the root are looked at; a docking group nested deeper is not found.
    for (Group *g = model->root ? model->root->firstChild : nullptr; g; g = g->nextSibling) {
        if (StartsWithNoCase(g->name, "dock_")) {
            if (siteCount >= MaxSites) {
                continue;
            }
            DockPoint &p = dockPoints[siteCount++];
            p.Init(SideOfSiteName(g->name), false, true);
            // The site lies at the middle of the group's box, not at its pivot: a box from 2 to 6
            // along an axis gives 4.
            p.offset = (g->minimum + g->maximum) * 0.5f;
            if (siteCount == MaxSites) {
                Log::Printf("Max number of Castle docking sites\n");
            }
        } else if (StartsWithNoCase(g->name, "piranha")) {
            if (chuteCount >= MaxChutes) {
                continue;
            }
            chutes[chuteCount++] = g->pivot;
            if (chuteCount == MaxChutes) {
                Log::Printf("Max number of Castle poop chutes\n");
            }
        }
    }
    smokeCount = 0;
    // The names must be numbered from smoker00 without gaps, as the first missing one ends the
    // search: 00, 01 and 03 give two smoke points.
    while (smokeCount < MaxSmoke) {
        char name[24];
        std::snprintf(name, sizeof name, "smoker%02d", smokeCount);
        const Group *g = model->FindGroup(name);
        if (!g) {
            break;
        }
        smokePoints[smokeCount++] = g->pivot;
    }
}

// ---- pool states ----

void Castle::ReleaseShield()
{
    if (shield) {
        shield->Release();
        shield = nullptr;
    }
}

void Castle::UndockAll(bool explode)
{
    for (int i = 0; i < siteCount; i++) {
        // The pointer is kept because the explosion may already undock the pod and clear the site.
        if (Pod *p = dockPoints[i].attached) {
            if (explode) {
                p->Explode(nullptr);
            }
            // A pod that outlives its explosion still leaves the castle.
            if (dockPoints[i].attached == p) {
                p->Undock(true);
            }
        }
    }
    while (prisonerCount > 0) {
        Pod *p = prisoners[0];
        p->Undock(false);
        // Removing the prisoner here as well makes sure the count falls on each pass, so the loop
        // ends even if undocking left the list alone.
        RemovePrisoner(p);
    }
    // The assembly, weapon lists, box and mass are rebuilt so that they no longer include the pods
    // that left.
    RecomputeStructure();
}

void Castle::Reset()
{
    ReleaseShield();
    UndockAll();
    StopSmoke();
    Pod::Reset();
    ClearMotion(false);
    SetPlace(place, Height);
    // The castle starts at its target yaw rate, so UpdateBody has no difference to correct at
    // first.
    spin = Vec3 { 0.0f, TurnRate(), 0.0f };
    turning = goalMarker = 0;
    RefreshTransform();
}

void Castle::ResetInactive()
{
    ReleaseShield();
    UndockAll();
    StopSmoke();
    Pod::ResetInactive();
}

// ---- prisoners ----

bool Castle::AddPrisoner(Pod *prisoner)
{
    if (!prisoner) {
        return false;
    }
    // A prisoner already listed is a success without a second entry, even when the list is full.
    if (std::find(prisoners, prisoners + prisonerCount, prisoner) != prisoners + prisonerCount) {
        return true;
    }
    if (prisonerCount >= MaxPrisoners) {
        return false;
    }
    prisoners[prisonerCount++] = prisoner;
    return true;
}

void Castle::RemovePrisoner(Pod *prisoner)
{
    RemoveFromPodList(prisoners, prisonerCount, prisoner);
}

// ---- the assembly ----

void Castle::RecomputeStructure()
{
    assemblyCount = 0;
    for (KindList &l : lists) {
        l = KindList {};
    }
    // The castle's own box and mass are the starting values; AddToAssembly then extends them pod
    // by pod. Without a model the box is a point at the origin.
    if (model) {
        boxMin = model->minimum;
        boxMax = model->maximum;
        boxRadius = model->radius;
    } else {
        boxMin = boxMax = Vec3::Zero;
        boxRadius = 0.0f;
    }
    summedMass = baseMass;
    AddToAssembly(this);
}

void Castle::AddToAssembly(Pod *root)
{
    // The weapon lists store positions in the assembly array, not pointers, so they hold only
    // until the next rebuild and must be cleared together with it.
    AddDockTree(root, assembly, assemblyCount, MaxAssembly, [this](Pod &pod, int at) {
        if (const int list = WeaponListOf<Castle>(pod.kind); list >= 0) {
            lists[list].Add(at);
        }
        // The castle is skipped because its base mass is already in the sum. Its Mass() returns
        // that running sum, so adding it would double the value.
        if (&pod != this) {
            summedMass += pod.Mass();
            ExtendAssemblyBox(*this, pod, boxMin, boxMax, boxRadius);
        }
    });
}

Pod *Castle::ListPod(ListKind list, int i) const
{
    if (list < 0 || list >= ListKindCount) {
        return nullptr;
    }
    return AssemblyListPod(assembly, assemblyCount, lists[list].index, lists[list].count, i);
}

Vec3 Castle::AssemblyCentre() const
{
    Vec3 out;
    // The box is kept in the castle's own space, so its middle has to go through the world matrix.
    worldMatrix.TransformPoint((boxMin + boxMax) * 0.5f, out);
    return out;
}

void Castle::UpdateDockedPods()
{
    UpdateAssemblyDocked(*this, siteCount, prisoners, prisonerCount);
}

// ---- motion ----

void Castle::UpdateBody()
{
    if (health <= 0.0f) {
        return;
    }
    const float mass = summedMass;
    // Drag is scaled by mass, so a heavy assembly slows at the same rate as a bare castle. Acting
    // at the centre, it adds no turn.
    AddForceAt(worldVelocity * (-0.1f * mass), position);
    const float w = spin.y;
    const float t = TurnRate();
    // Within 0.01 of the wanted rate no force is applied, which keeps the castle from being pushed
    // back and forth around it.
    if (std::fabs(w - t) > 0.01f) {
        const Vec3 x = Row(worldMatrix, 0);
        const Vec3 z = Row(worldMatrix, 2);
        // The sideways push acts one unit behind the centre and so turns the body; its sign
        // follows whether the yaw is too fast or too slow.
        AddForceAt(x * (w > t ? -0.4f * mass : 0.4f * mass), position - z);
    }
    // Integrates the forces added above, so they must come first.
    StepFloatingBody(*this, Height, ambient);
    UpdateSmoke();
    UpdateLights();
}

void StepFloatingBody(Pod &body, float height, PositionalSound &ambient)
{
    body.Integrate();
    // Pitch and roll are dropped and the height restored before the transform is rebuilt; in the
    // other order the matrix would show the tilted, drifted body.
    KeepYawOnly(body.orientation);
    body.radius = height;
    body.RefreshTransform();
    // The cool-downs may run below zero; the hit handlers only ask whether they are above it.
    body.impactCooldown -= FrameTime;
    body.blastCooldown -= FrameTime;
    ambient.position = body.position;
    ambient.velocity = body.worldVelocity;
}

void Castle::UpdateSmoke()
{
    ParticleEffect *fire = FireEffect();
    int on = 0;
    if (health <= 0.5f) {
        // Health 0.4 gives one smoke, 0.2 two and 0.05 three, limited by the points the model has.
        on = health >= 0.3f ? 1 : health >= 0.1f ? 2 : 3;
    }
    on = std::min(on, smokeCount);
    const Vec3 up = Row(worldMatrix, 1);
    // Runs over all slots, so smokes beyond the wanted number are stopped when health rises or a
    // variant has fewer points.
    for (int i = 0; i < MaxSmoke; i++) {
        if (i >= on || !fire) {
            if (smoke[i] && fire) {
                fire->Stop(smoke[i]);
            }
            smoke[i] = nullptr;
            continue;
        }
        Vec3 at;
        worldMatrix.TransformPoint(smokePoints[i], at);
        const Vec3 v = worldVelocity + up * 2.0f;
        // A running smoke is moved along rather than started anew.
        if (smoke[i]) {
            smoke[i]->position = at;
            smoke[i]->velocity = v;
        } else {
            smoke[i] = fire->Start(at, v);
        }
    }
}

void Castle::StopSmoke()
{
    ParticleEffect *fire = FireEffect();
    for (ParticleEffectInstance *&s : smoke) {
        if (s && fire) {
            fire->Stop(s);
        }
        s = nullptr;
    }
}

void Castle::OnAttach()
{
    Pod::OnAttach();
    // Placed before playing, so the sound doesn't start from an old position.
    ambient.position = position;
    ambient.Play();
}

void Castle::OnDetach()
{
    ambient.Stop();
    Pod::OnDetach();
}

// ---- damage ----

void Castle::TakeDamage(float amount, Pod *killer)
{
    health -= amount;
    if (health <= 0.0f) {
        Explode(killer);
    }
}

void Castle::OnImpact(Collider *other, const Vec3 &, const Vec3 &, float magnitude)
{
    if (HasShield() || health <= 0.0f || impactCooldown > 0.0f) {
        return;
    }
    // Set before the strength test, so even a light touch starts the 0.1 pause during which
    // further impacts are ignored.
    impactCooldown = 0.1f;
    if (magnitude <= 25.0f) {
        return;
    }
    // At factor 1 an impact of 100 costs 0.01 health, and the cap of 250 limits one hit to 0.025.
    TakeDamage(std::min(magnitude, 250.0f) * damageFactor * 0.0001f, other->GetOwner());
}

void Castle::OnShotHit(RaySegment *ray, const Vec3 &, const Vec3 &, float magnitude)
{
    if (HasShield() || health <= 0.0f) {
        return;
    }
    // Shots have no cool-down or cap, so each one counts: a magnitude of 5 at factor 1 costs 0.1.
    TakeDamage(magnitude * damageFactor * 0.02f, ray->Owner());
}

void Castle::OnBlast(GrowingSphere *sphere, const Vec3 &, const Vec3 &, float magnitude)
{
    if (HasShield() || health <= 0.0f || blastCooldown > 0.0f) {
        return;
    }
    blastCooldown = 0.1f;
    // The cap of 300 limits one blast to 0.12 health at factor 1.
    TakeDamage(std::min(magnitude, 300.0f) * damageFactor * 0.0004f, sphere->Owner());
}

void Castle::Explode(Pod *killer)
{
    // Set first, because the shield goes next and the docked pods explode: with health at 0 the
    // hit handlers return early, so those explosions can't set off this one again.
    health = 0.0f;
    disabled = 1;
    ReleaseShield();
    ambient.Stop();
    UndockAll(true);
    Park();
    StopSmoke();
    if (CurrentMatch) {
        // The match hears of it last, when the castle is already emptied and parked.
        CurrentMatch->OnCastleDestroyed(this, killer);
    }
}

// ---- drawing ----

void Castle::Render()
{
    Pod::Render();
    DrawAssemblyMarkers(assembly, assemblyCount);
}
