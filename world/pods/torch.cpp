// The torch beam: its entry cadence in the physics world, its hits and its drawing.
#include "world/pods/torch.h"

#include "core/app.h"
#include "display/display.h"
#include "display/mesh.h"
#include "world/assets/asset_registry.h"
#include "world/physics/physics_world.h"
#include "world/pods/pod.h"

#include <cfloat>
#include <cstdio>

Group *Torch::frames[Torch::FrameCount] = {};

Torch::Torch(Pod *o)
    : owner(o)
    , entryTimer(FLT_MAX)
{
}

Torch::~Torch()
{
    Leave();
}

void Torch::LoadFrames()
{
    Mesh *cutter = TheAssets ? TheAssets->mainCutter : nullptr;
    for (int i = 0; i < FrameCount; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "anim%02d", i);
        frames[i] = cutter ? cutter->FindGroup(name) : nullptr;
    }
}

void Torch::Leave()
{
    if (World()) {
        World()->RemoveRay(this);
    }
}

void Torch::Reset()
{
    drawing = 0;
    entryTimer = FLT_MAX;
    Leave();
    frameTimer = FrameInterval;
    frameIndex = 0;
}

void Torch::Fire(const Matrix &muzzle)
{
    if (entryTimer <= EntryInterval) {
        entryTimer += FrameTime;
    } else if (!World() && owner && owner->World()) {
        owner->World()->AddRay(this);
    }
    const Vec3 x { muzzle.m[0], muzzle.m[1], muzzle.m[2] };
    const Vec3 z { muzzle.m[8], muzzle.m[9], muzzle.m[10] };
    Vec3 at;
    muzzle.GetTranslation(at);
    beamStart = at + x * EdgeOffset;
    beamEnd = beamStart + z * BeamLength;
    Set(beamStart, beamEnd);
    edges[0] = beamStart - x * EdgeOffset;
    edges[1] = beamStart + x * EdgeOffset;
    frameTimer -= FrameTime;
    if (frameTimer < 0.0f) {
        frameTimer = FrameInterval;
        frameIndex = (frameIndex + 1) % FrameCount;
    }
    drawing = 1;
}

void Torch::Stop()
{
    drawing = 0;
    Leave();
}

Pod *Torch::Owner() const
{
    return owner;
}

bool Torch::CanHit(Collider *collider) const
{
    const ::CollisionType t = collider->CollisionType();
    if (t == ::CollisionType::Pod || t == ::CollisionType::SolarPanel) {
        return collider->GetOwner() != (owner ? owner->rootCraft : nullptr);
    }
    return true;
}

void Torch::Update()
{
    if (entryTimer != 0.0f && World()) {
        Leave();
    }
}

// The world has already given the collider its shot hit at the torch's strength;
// one hit per entry.
void Torch::OnHitCollider(Collider *, const Vec3 &, const Vec3 &, float)
{
    Leave();
}

void Torch::OnAttach()
{
    entryTimer = 0.0f;
}

void Torch::Draw()
{
    Group *frame = frames[frameIndex];
    if (!drawing || !frame || !TheDisplay) {
        return;
    }
    TheDisplay->SetFog(false);
    TheDisplay->SetZTest(true);
    TheDisplay->SetZWrite(false);
    TheDisplay->SetLighting(false);
    TheDisplay->SetSpecular(false);
    const Matrix camera = TheDisplay->GetCamera();
    Vec3 z = beamEnd - edges[1];
    if (Dot(z, z) < 1e-12f) {
        return;
    }
    z.Normalise();
    // The strip turns about the beam to face the camera: its width runs
    // across both the beam and the view, its face (local y) is the part of
    // the view at right angles to the beam. From behind a craft the view
    // runs almost along the beam, and the strip must still be a plane.
    const Vec3 view { camera.m[8], camera.m[9], camera.m[10] };
    Vec3 x = Cross(z, view);
    if (Dot(x, x) < 1e-12f) {
        return; // looking straight along the beam: no strip to show
    }
    x.Normalise();
    const Vec3 y = Cross(x, z);
    Matrix m;
    m.m[0] = x.x, m.m[1] = x.y, m.m[2] = x.z;
    m.m[4] = y.x, m.m[5] = y.y, m.m[6] = y.z;
    m.m[8] = z.x, m.m[9] = z.y, m.m[10] = z.z;
    m.m[12] = edges[1].x, m.m[13] = edges[1].y, m.m[14] = edges[1].z;
    TheDisplay->World.Load(m);
    TheDisplay->World.PushScale(BeamLength);
    TheDisplay->SetCullMode(0); // either face of the strip, as the view turns
    TheDisplay->DrawDisplayList(*frame);
    TheDisplay->SetCullMode(2);
    TheDisplay->World.Pop();
}
