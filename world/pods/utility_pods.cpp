// Cargo pods, solar panels, engine pods and fuel pods.
#include "world/pods/utility_pods.h"

#include "core/app.h"
#include "display/mesh.h"
#include "display/particles.h"
#include "world/assets/asset_registry.h"
#include "world/effects/effect_pool.h"

#include <algorithm>
#include <cstdio>

namespace {
// The box kinds' points: the four sides open and usable, the top usable only.
void InitBoxDockPoints(Pod &pod)
{
    pod.AllocDockPoints(5);
    pod.dockPoints[0].Init(DockLeft, true, true);
    pod.dockPoints[1].Init(DockRight, true, true);
    pod.dockPoints[2].Init(DockFront, true, true);
    pod.dockPoints[3].Init(DockBack, true, true);
    pod.dockPoints[4].Init(DockTop, false, true);
}

// Null while no assets are loaded, so callers test the result before using it.
ParticleEffect *ExhaustEffect()
{
    return TheAssets ? TheAssets->effectComposites[EffectEngineExt] : nullptr;
}
} // namespace

// ---- cargo ----

CargoPod::CargoPod()
{
    kind = CargoPodKind;
    InitBoxDockPoints(*this);
}

bool CargoPod::Setup()
{
    if (!SetupFromRegistry()) {
        return false;
    }
    // The first point found on a side supplies that side's offset. Filled is set after a
    // successful registry setup, so if the first cargo pod fails, the next one fills the table.
    if (!CanonicalDockOffsets::Filled) {
        for (int side = DockLeft; side <= DockBack; side++) {
            for (int i = 0; i < dockPointCount; i++) {
                if (dockPoints[i].Side() == side) {
                    CanonicalDockOffsets::Offsets[side] = dockPoints[i].offset;
                    break;
                }
            }
        }
        CanonicalDockOffsets::Filled = true;
    }
    return true;
}

PodBlast *CargoPod::AllocExplosion()
{
    return TheEffectPool->AllocPodExplosion();
}

// ---- solar panel ----

SolarPanel::SolarPanel()
{
    kind = SolarPanelKind;
    AllocDockPoints(3);
    dockPoints[0].Init(DockLeft, true, false);
    dockPoints[1].Init(DockRight, true, false);
    // Half a turn about z for the right side; the bottom point gets a quarter turn the other way
    // and then 15 degrees about y.
    dockPoints[1].orientation.SetAxisAngle(3.1415927f, Vec3::UnitZ);
    dockPoints[2].Init(DockBottom, true, false);
    dockPoints[2].orientation.SetAxisAngle(-1.5707963f, Vec3::UnitZ);
    dockPoints[2].orientation.RotateY(0.2617994f);
}

// For a parent at cell (5, 2), the left side gives cells 2 to 4 of row 2 and the right side 6 to
// 8. A bad parent or index, or another side, leaves the outputs as the caller set them.
void SolarPanel::GetDockCells(Pod *p, int parentIndex, int &x1, int &y1, int &x2, int &y2)
{
    if (!p || parentIndex < 0 || parentIndex >= p->dockPointCount) {
        return;
    }
    const int x = p->gridX, y = p->gridY;
    switch (p->dockPoints[parentIndex].Side()) {
    case DockLeft:
        x1 = x - 3;
        x2 = x - 1;
        y1 = y2 = y;
        break;
    case DockRight:
        x1 = x + 1;
        x2 = x + 3;
        y1 = y2 = y;
        break;
    case DockTop:
        x1 = x2 = x;
        y1 = y2 = y;
        break;
    default:
        break;
    }
}

PodBlast *SolarPanel::AllocExplosion()
{
    return TheEffectPool->AllocSolarExplosion();
}

// ---- engine ----

EnginePod::EnginePod()
{
    kind = EnginePodKind;
    AllocDockPoints(1);
    dockPoints[0].Init(DockFront, true, false);
}

EnginePod::~EnginePod()
{
    StopExhaust();
}

bool EnginePod::Setup()
{
    if (!SetupFromRegistry()) {
        return false;
    }
    // Counting starts again from zero so that a repeated Setup does not run past the array.
    // Stopping at the first gap keeps the points packed: with groups 00, 01 and 03 the count is 2.
    exhaustCount = 0;
    for (int i = 0; i < MaxExhausts; i++) {
        char name[20];
        std::snprintf(name, sizeof name, "engine%02d_back", i);
        const Group *g = model->FindGroup(name);
        if (!g) {
            break;
        }
        exhaustPoints[exhaustCount++] = g->pivot;
    }
    return true;
}

// Slots are cleared even when the effect is missing, so this can be called repeatedly and
// UpdateBody sees them as free to start again.
void EnginePod::StopExhaust()
{
    ParticleEffect *effect = ExhaustEffect();
    for (ParticleEffectInstance *&e : exhausts) {
        if (e && effect) {
            effect->Stop(e);
        }
        e = nullptr;
    }
}

void EnginePod::UpdateBody()
{
    Pod::UpdateBody();
    ParticleEffect *effect = ExhaustEffect();
    if (!effect) {
        return;
    }
    if (exhaustLevel <= 0.0f) {
        StopExhaust();
        return;
    }
    const Vec3 forward { worldMatrix.m[8], worldMatrix.m[9], worldMatrix.m[10] };
    // Exhaust leaves backwards at 25 units a second relative to the pod: a pod moving forward at
    // 40 gives exhaust still moving forward at 15.
    const Vec3 v = worldVelocity - forward * 25.0f;
    // At most one exhaust is started per frame, so four nozzles need at least four frames to
    // light. Those already running are just moved along with the pod.
    bool started = false;
    for (int i = 0; i < exhaustCount; i++) {
        Vec3 at;
        worldMatrix.TransformPoint(exhaustPoints[i], at);
        if (exhausts[i]) {
            exhausts[i]->position = at;
            exhausts[i]->velocity = v;
        } else if (!started) {
            exhausts[i] = effect->Start(at, v);
            started = true;
        }
    }
}

void EnginePod::OnUndocked()
{
    // The level has to drop as well, or the next UpdateBody would start the exhausts again.
    exhaustLevel = 0.0f;
    StopExhaust();
}

void EnginePod::GetDockCells(Pod *p, int parentIndex, int &x1, int &y1, int &x2, int &y2)
{
    Pod::GetDockCells(p, parentIndex, x1, y1, x2, y2);
    // The same parent test as in the other pods keeps this step from shifting y1 when the index is
    // bad.
    if (p && parentIndex >= 0 && parentIndex < p->dockPointCount) {
        y1--;
    }
}

PodBlast *EnginePod::AllocExplosion()
{
    return TheEffectPool->AllocPodExplosion();
}

// ---- fuel ----

FuelPod::FuelPod()
{
    kind = FuelPodKind;
    InitBoxDockPoints(*this);
}

void FuelPod::Reset()
{
    Pod::Reset();
    fuel = 1.0f;
}

// At power 1, which is what one solar panel gives, an empty pod fills in 60 s; at power 3 it takes
// 20 s. The cap at exactly 1 is what IsFullyCharged tests for.
void FuelPod::Recharge(float power)
{
    fuel = std::min(fuel + power * FrameTime / 60.0f, 1.0f);
}

// A demand larger than what is left empties the pod, and the shortfall is not reported.
void FuelPod::Consume(float amount)
{
    fuel = std::max(fuel - amount, 0.0f);
}

PodBlast *FuelPod::AllocExplosion()
{
    return TheEffectPool->AllocFuelShockwave();
}
