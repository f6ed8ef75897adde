// Pods: parts and dock points from the model, docking and undocking, damage,
// break-off and explosion, the per-step update, lights and drawing.
#include "world/pods/pod.h"

#include "core/app.h"
#include "core/strings.h"
#include "core/text.h"
#include "display/display.h"
#include "display/glow.h"
#include "display/mesh.h"
#include "world/assets/asset_registry.h"
#include "world/assets/chunk_set.h"
#include "world/effects/effect_pool.h"
#include "world/effects/pod_blast.h"
#include "world/match_link.h"
#include "world/physics/ray_segment.h"

#include <algorithm>
#include <cmath>

namespace {

// Joins pods into trees of dock points, moves them either as free bodies or along with their
// parent, and turns hits into damage, break-off and explosion. ScanParts fills the dock offsets
// from the model. Dock then links a pod to a parent's point and copies the tree's rootCraft,
// through which forces, mass and damage reports are routed. A loose pod integrates its own motion
// in UpdateBody, while a docked one gets its pose from UpdateDocked, parent before child. Undock
// takes a branch apart from its outer pods inwards and gives each a free pose again. State changes
// other machines need are queued on CurrentMatch when a match is running.
std::string PodKindNames[PodKindCount] = { "MainPod", "CargoPod", "SolarPanel", "EnginePod",
    "FuelPod", "CannonPod", "BombPod", "MinePod", "MissilePod", "TurretPod", "CASTLE", "Satellite",
    "SAUCER", "ClusterPod", "Prisoner" };

} // namespace

float LightPhase::Table[LightPhase::Count] = {};
float LightPhase::Offset = 0.0f;
// Indexed by DockSide, left, right, front and back; top and bottom have no entry, so users must
// check side < 4 first.
Vec3 CanonicalDockOffsets::Offsets[4];
bool CanonicalDockOffsets::Filled = false;
// Depth of the Undock recursion, shared by all pods; it is above 0 while children are being
// undocked on behalf of their parent.
int Pod::undockNesting = 0;

namespace {
constexpr float kTwoPi = 6.2831853f;

// A name that matches none of the six counts as DockLeft, so a misspelt dock group moves the left
// point.
int SideOfDockGroup(const char *name)
{
    static const char *const Names[]
        = { "dock_left", "dock_right", "dock_front", "dock_back", "dock_top", "dock_bottom" };
    for (int s = 0; s < 6; s++) {
        if (SameText(name, Names[s])) {
            return s;
        }
    }
    return DockLeft;
}

bool TakesCanonicalOffsets(PodKind kind)
{
    return kind == CargoPodKind || kind == FuelPodKind || kind == BombPodKind
        || kind == MinePodKind;
}

// The matrix of a docked pod: its parent's, moved by the dock offset, turned by
// its orientation.
void DockedMatrix(const Matrix &parent, const Vec3 &offset, const Quaternion &q, Matrix &out)
{
    // The order matters: the offset is applied in the parent's axes, before the pod's own turn.
    out = parent;
    out.Translate(offset.x, offset.y, offset.z);
    out.RotateByQuaternion(q);
}
} // namespace

void LoadPodKindNames()
{
    // The castle and the saucer have no key here, so they keep their built-in names.
    static const struct {
        int kind;
        const char *key;
    } Keys[] = { { MainPodKind, "NameMain" }, { CargoPodKind, "NameCargo" },
        { SolarPanelKind, "NameSolar" }, { EnginePodKind, "NameEngine" },
        { FuelPodKind, "NameFuel" }, { CannonPodKind, "NameCannon" }, { BombPodKind, "NameBomb" },
        { MinePodKind, "NameMine" }, { MissilePodKind, "NameMissile" },
        { TurretPodKind, "NameTurret" }, { SatelliteKind, "NameSatellite" },
        { ClusterPodKind, "NameCluster" }, { PrisonerKind, "NamePrisoner" } };
    if (!TheAssets || !TheAssets->strings) {
        return;
    }
    for (const auto &k : Keys) {
        if (const char *text = TheAssets->strings->Get(k.key)) {
            PodKindNames[k.kind] = text;
        }
    }
}

const char *PodKindName(int kind)
{
    // The pointer refers to the table's own string, so it must not be kept across a call of
    // LoadPodKindNames, which may replace that string.
    return kind >= 0 && kind < PodKindCount ? PodKindNames[kind].c_str() : "";
}

int OppositeSide(int side)
{
    switch (side) {
    case DockLeft:
        return DockRight;
    case DockRight:
        return DockLeft;
    case DockFront:
        return DockBack;
    case DockBack:
        return DockFront;
    case DockTop:
        return DockBottom;
    case DockBottom:
        return DockTop;
    default:
        return 0;
    }
}

// Front is +y and back is -y in the layout grid. Top and bottom leave the cell unchanged, so a pod
// docked there shares its parent's cell.
void StepSide(int side, int &x, int &y)
{
    switch (side) {
    case DockLeft:
        x--;
        break;
    case DockRight:
        x++;
        break;
    case DockFront:
        y++;
        break;
    case DockBack:
        y--;
        break;
    default:
        break;
    }
}

// ---- dock points, lights, light phases ----

void DockPoint::Init(int side, bool open, bool usable)
{
    // The side takes the low four bits, the flags bits 6 and 7: an open, usable DockRight point is
    // 0x01 | 0x40 | 0x80 = 0xC1.
    flags = std::uint8_t((side & 0x0F) | (open ? OpenFlag : 0) | (usable ? UsableFlag : 0));
}

void DockPoint::DrawMarker() const
{
    if (!attached || !attached->ShowsDockMarker() || !TheDisplay || !TheAssets
        || !TheAssets->coupling) {
        return;
    }
    // The offset is in pod space, so the pod's matrix must already be the current one on the
    // display.
    TheDisplay->World.PushTranslate(offset);
    const bool turned = Side() == DockLeft || Side() == DockRight;
    if (turned) {
        TheDisplay->World.PushRotateY(1.5707963f);
    }
    TheDisplay->DrawModel(*TheAssets->coupling);
    // The count must match the pushes above: translation and quarter turn for left and right,
    // translation alone otherwise.
    TheDisplay->World.Pop(turned ? 2 : 1);
}

void PodLight::Bind(Glow *glow)
{
    // The node belongs to the old glow, so it has to be given back before source changes.
    Detach();
    source = glow;
}

void PodLight::Attach()
{
    // An existing node is kept, so repeated calls do not add a second one; an unbound light stays
    // without a node.
    if (source && !node) {
        node = source->AddNode(Vec3::Zero);
    }
}

void PodLight::Detach()
{
    if (source && node) {
        source->RemoveNode(node);
    }
    node = nullptr;
}

void PodLight::UpdatePosition(const Matrix &world)
{
    if (node) {
        world.TransformPoint(offset, node->position);
    }
}

void LightPhase::Init()
{
    float previous = 0.0f;
    for (float &entry : Table) {
        // Drawn again while equal to its predecessor, so that two neighbouring entries never hold
        // the same phase.
        do {
            entry = Random::AbsFloat() * kTwoPi;
        } while (entry == previous);
        previous = entry;
    }
    Offset = 0.0f;
}

void LightPhase::Advance()
{
    // Moves on by 12 entries per unit of FrameTime; Offset counts table entries, not radians.
    Offset += 12.0f * FrameTime;
    if (Offset > float(Count)) {
        Offset -= float(Count);
    }
}

float LightPhase::Get(int i)
{
    // With i = 5 and Offset = 30.5 this is 35 % 32 = 3. A negative i can leave a negative
    // remainder, which the next line lifts back into 0..31.
    const int k = (i + TruncateToInt(Offset)) % Count;
    return Table[k < 0 ? k + Count : k];
}

// ---- construction and set-up ----

Pod::Pod()
{
    drag = 100.0f;
}

Pod::~Pod()
{
    // PodLight has no destructor of its own, so the glow nodes must be removed here; a bound glow
    // has to outlive the attached lights.
    DetachLights();
}

void Pod::AllocDockPoints(int count)
{
    // Dock indices are stored in a byte with 255 (NoDock) meaning none, so with 254 points the
    // highest index, 253, stays clear of it.
    dockPointCount = std::int16_t(std::clamp(count, 0, 254));
    dockPoints
        = dockPointCount ? std::make_unique<DockPoint[]>(std::size_t(dockPointCount)) : nullptr;
}

bool Pod::Setup()
{
    if (!model) {
        return false;
    }
    ScanParts(true);
    return true;
}

// Refreshes parts and offsets but keeps the light array, with its glow bindings and nodes.
void Pod::RescanDockPoints()
{
    if (model) {
        ScanParts(false);
    }
}

// Matches model groups to dock points by side, so the points must be allocated and given their
// sides and orientations beforehand. A point whose side has no group keeps the offset it had.
void Pod::ScanParts(bool makeLights)
{
    body = model->FindGroup("body");
    bodyLod = model->FindGroup("body_lod");
    ghost = model->FindGroup("ghost");
    ghostLod = model->FindGroup("ghost_lod");
    int lightGroups = 0;
    for (Group *g = model->root ? model->root->firstChild : nullptr; g; g = g->nextSibling) {
        if (StartsWithNoCase(g->name, "light_")) {
            lightGroups++;
            continue;
        }
        if (!StartsWithNoCase(g->name, "dock_")) {
            continue;
        }
        const int side = SideOfDockGroup(g->name);
        for (int i = 0; i < dockPointCount; i++) {
            DockPoint &p = dockPoints[i];
            if (p.Side() != side) {
                continue;
            }
            // Box-shaped kinds take the shared offsets once these are filled, so that they line up
            // whatever their own models measure.
            if (CanonicalDockOffsets::Filled && side < 4 && TakesCanonicalOffsets(kind)) {
                p.offset = CanonicalDockOffsets::Offsets[side];
            } else {
                // Otherwise the point is the centre of the group's bounding box, turned by the
                // point's orientation.
                p.offset = (g->minimum + g->maximum) * 0.5f;
                p.offset.Rotate(p.orientation);
            }
            // The first point of a side takes the group; further points on the same side are not
            // set from it.
            break;
        }
    }
    if (makeLights) {
        // The nodes must go before the array is replaced, as its entries hold the sole pointers
        // kept here for removing them.
        DetachLights();
        lightCount = std::int16_t(std::min(lightGroups, 32767));
        lights = lightCount ? std::make_unique<PodLight[]>(std::size_t(lightCount)) : nullptr;
    }
    // A second pass, because the array could not be sized before the groups were counted. The
    // bound on l also covers a rescan of a model with more light groups than the array holds.
    int l = 0;
    for (Group *g = model->root ? model->root->firstChild : nullptr; g && l < lightCount;
         g = g->nextSibling) {
        if (StartsWithNoCase(g->name, "light_")) {
            lights[l++].offset = g->pivot;
        }
    }
}

bool Pod::SetupFromRegistry(bool alternate)
{
    const int index = PodAssetIndex(kind);
    if (TheAssets && index >= 0) {
        Mesh *m = alternate ? TheAssets->altPodModels[index] : TheAssets->podModels[index];
        SetModel(m, m ? MeshBoundingRadius(*m) : 0.0f);
        shape
            = alternate ? TheAssets->altPodShapes[index].get() : TheAssets->podShapes[index].get();
    }
    // Named with its class to bypass the virtual call: an override of Setup that calls this method
    // would otherwise be entered again without end. It answers false when the registry gave no
    // model.
    return Pod::Setup();
}

ChunkSet *Pod::RegistryChunkSet(bool alternate) const
{
    const int index = PodAssetIndex(kind);
    if (!TheAssets || index < 0) {
        return nullptr;
    }
    return alternate ? TheAssets->altPodChunks[index].get() : TheAssets->podChunks[index].get();
}

// ---- dock points ----

int Pod::FindDockPoint(int side) const
{
    for (int i = 0; i < dockPointCount; i++) {
        // Asks for the open flag but not whether a pod is attached; IsDockPointFree answers that.
        if (dockPoints[i].Side() == side && (dockPoints[i].flags & DockPoint::OpenFlag)) {
            return i;
        }
    }
    return -1;
}

bool Pod::IsDockPointOpen(int index) const
{
    return index >= 0 && index < dockPointCount && (dockPoints[index].flags & DockPoint::OpenFlag);
}

bool Pod::IsDockPointFree(int index) const
{
    return index >= 0 && index < dockPointCount && !dockPoints[index].attached
        && (dockPoints[index].flags & DockPoint::UsableFlag);
}

// Adds the docking transform to whatever out already holds, so the caller must load the starting
// matrix first.
bool Pod::ComputeDockTransform(Pod *p, int parentIndex, Matrix &out) const
{
    if (!p || parentIndex < 0 || parentIndex >= p->dockPointCount) {
        return false;
    }
    const DockPoint &pp = p->dockPoints[parentIndex];
    const int own = FindDockPoint(OppositeSide(pp.Side()));
    if (own < 0) {
        return false;
    }
    const Vec3 &o = dockPoints[own].offset;
    out.Translate(pp.offset.x, pp.offset.y, pp.offset.z);
    out.Translate(-o.x, -o.y, -o.z);
    out.RotateByQuaternion(dockPoints[own].orientation);
    return true;
}

bool Pod::IsLooseAndAlive() const
{
    return !parent && World() && health > 0.0f;
}

bool Pod::IsViewed() const
{
    return CurrentMatch && CurrentMatch->IsViewed(this);
}

void Pod::GetCells(int &x1, int &y1, int &x2, int &y2)
{
    if (parent) {
        GetDockCells(parent, parentDockIndex, x1, y1, x2, y2);
    } else {
        x1 = y1 = x2 = y2 = 0;
    }
}

void Pod::GetDockCells(Pod *p, int parentIndex, int &x1, int &y1, int &x2, int &y2)
{
    if (!p || parentIndex < 0 || parentIndex >= p->dockPointCount) {
        return;
    }
    // The new cell is the neighbour of the parent's cell on the point's side. One cell is both
    // corners of the rectangle; on a bad index the outputs keep their values.
    int x = p->gridX, y = p->gridY;
    StepSide(p->dockPoints[parentIndex].Side(), x, y);
    x1 = x2 = x;
    y1 = y2 = y;
}

// ---- docking ----

bool Pod::Dock(Pod *p, int i)
{
    // A pod cannot dock onto itself or onto a pod of its own tree.
    if (parent || !p || p == this || p->rootCraft == this || i < 0 || i >= p->dockPointCount) {
        return false;
    }
    DockPoint &pp = p->dockPoints[i];
    // The two ends have different conditions: this pod needs an open point on the opposite side,
    // the parent's point must be usable and unoccupied.
    const int j = FindDockPoint(OppositeSide(pp.Side()));
    if (j < 0 || !IsDockPointOpen(j) || !p->IsDockPointFree(i)) {
        return false;
    }
    parent = p;
    parentDockIndex = std::uint8_t(i);
    ownDockIndex = std::uint8_t(j);
    pp.attached = this;

    // Strength grows outwards up to the cap. From a root strength of 1 and the default factor 1.2,
    // a chain gets 1.2, 1.44, 1.728, then 2.0 instead of 2.07. The default break-off health is a
    // quarter of that, so the first pod drops below 0.3 and the fourth already below 0.5.
    strength = std::min(p->strength * p->rootCraft->StrengthFactor(), MaxDockStrength);
    // A pod with no health left would be skipped by UpdateBody and the damage handlers, so docking
    // gives it at least 0.1.
    health = std::max(health, 0.1f);
    // BreakOffTest does nothing until UpdateBody has counted this below zero, so a weak pod is not
    // shed the moment it docks.
    dockGrace = 5.0f;
    int x = p->gridX, y = p->gridY;
    StepSide(pp.Side(), x, y);
    gridX = std::int8_t(x);
    gridY = std::int8_t(y);
    // A fixed value above 1099 keeps a docked pod at full drawing scale; Undock works out the real
    // radius again.
    radius = 1100.0f;

    // Makes the two dock points coincide. With yaw 0, a parent point at (5, 0, 0) and an own point
    // at (-3, 0, 0) give dockOffset (8, 0, 0).
    Vec3 own = dockPoints[j].offset;
    own.RotateYFast(pp.yaw);
    dockOffset = pp.offset - own;
    Quaternion q = dockPoints[j].orientation;
    q.RotateYFast(pp.yaw);
    orientation = q;

    rootCraft = p->rootCraft;
    // The pose is set at once, so that the next UpdateDocked does not take the jump to the dock
    // for velocity.
    DockedMatrix(p->GetMatrix(), dockOffset, orientation, worldMatrix);
    worldMatrix.GetTranslation(position);

    // Needs the links and rootCraft set above; the hooks run last and see the finished assembly.
    rootCraft->RecomputeStructure();
    rootCraft->OnPodAttached(this, p, i);
    OnDocked();
    return true;
}

void Pod::Undock(bool notify)
{
    if (!parent) {
        return;
    }
    // Children go first, while this pod still has its parent and root, which their free poses are
    // computed from. The raised count keeps them from recomputing the root or queueing their own
    // undock: for a pod with two children the root is recomputed once and one undock is queued.
    undockNesting++;
    for (int k = 0; k < dockPointCount; k++) {
        if (Pod *child = dockPoints[k].attached) {
            child->Undock(true);
        }
    }
    undockNesting--;

    Pod *root = rootCraft;
    Pod *oldParent = parent;
    // The free pose: on the shell where the docked pod was.
    radius = position.Length();
    Quaternion turn;
    // The turn from the root's direction to this pod's. When both lie on one line the cross
    // product is near zero and cannot be normalised, so turn stays as constructed.
    Vec3 axis = Cross(position, root->position);
    if (Dot(axis, axis) > 1e-12f) {
        axis.Normalise();
        turn.SetAxisAngle(position.AngleTo(root->position), axis);
    }
    place = Multiply(root->place, turn);
    orientation = Multiply(orientation, root->orientation);
    // A pod docked directly to the castle already had the point's yaw mixed into its orientation
    // by Dock. One further out did not, so the walk finds the pod of its branch that sits on the
    // castle and adds that point's yaw.
    if (root->kind == CastleKind && oldParent->kind != CastleKind) {
        const Pod *a = this;
        while (a->parent && a->parent != root) {
            a = a->parent;
        }
        if (a->parentDockIndex < root->dockPointCount) {
            orientation.RotateYFast(root->dockPoints[a->parentDockIndex].yaw);
        }
    }
    UpdateMatrix(worldMatrix);

    worldVelocity = oldParent->worldVelocity;
    velocity = root->velocity;
    spin = root->spin;
    Vec3 push = position - root->position;
    // Pushes away from the root, harder for long or high offsets: mass 1 and dockOffset (3, 4, 0)
    // give (5 + 16) * 30 = 630. It must be computed before dockOffset is cleared below.
    push.SetLength(Mass() * (dockOffset.Length() + dockOffset.y * dockOffset.y) * 30.0f);

    if (parentDockIndex < oldParent->dockPointCount) {
        oldParent->dockPoints[parentDockIndex].attached = nullptr;
    }
    if (undockNesting == 0) {
        root->RecomputeStructure();
    }
    // Both hooks still see the old parent and rootCraft, though the parent's dock point is already
    // empty.
    root->OnPodDetached(this);
    OnUndocked();

    rootCraft = this;
    parent = nullptr;
    // Impacts are ignored for this long, so the parting pods do not damage each other at once.
    impactCooldown = 0.2f;
    dockOffset = Vec3::Zero;
    gridX = gridY = 0;
    ownDockIndex = parentDockIndex = NoDock;
    if (SpinsOnRandomAxis()) {
        spin += Random::UnitVector() * SpinRate();
    }
    // Must follow the clearing of parent, or ApplyImpulse would pass the push on to the old root.
    ApplyImpulse(push, position);
    if (notify && undockNesting == 0 && CurrentMatch) {
        CurrentMatch->QueuePodUndock(this);
    }
}

// ---- pool states ----

void Pod::Reset()
{
    if (parent) {
        Undock(true);
    }
    ClearMotion(false);
    orientation = Quaternion::Identity;
    SetPlace(Quaternion::Identity, 1.0f);
    impactCooldown = blastCooldown = 0.0f;
    health = 1.0f;
    disabled = 0;
    if (SpinsOnRandomAxis()) {
        spin = Random::UnitVector();
    } else {
        spin = Vec3 { 0.0f, Random::Float(), 0.0f };
    }
    spin *= SpinRate();
    RefreshTransform();
    AttachLights();
}

void Pod::ResetInactive()
{
    if (parent) {
        Undock(true);
    }
    ClearMotion(false);
    orientation = Quaternion::Identity;
    SetPlace(Quaternion::Identity, 1.0f);
    health = 0.0f;
    disabled = 1;
    RefreshTransform();
    DetachLights();
}

// ---- motion ----

void Pod::UpdateBody()
{
    // A dead pod neither moves nor counts down its timers.
    if (health <= 0.0f) {
        return;
    }
    impactCooldown -= FrameTime;
    blastCooldown -= FrameTime;
    dockGrace -= FrameTime;
    // Docked pods age their timers here but are moved by UpdateDocked.
    if (parent) {
        return;
    }
    Integrate();
    RefreshTransform();
    if (speed == 0.0f) {
        return;
    }
    // A moving pod is queued for sync; a crawl below 0.1 is stopped dead, after which the speed
    // test above ends the step early.
    if (speed >= 0.1f) {
        if (CurrentMatch) {
            CurrentMatch->QueuePodSync(this);
        }
    } else {
        velocity = worldVelocity = Vec3::Zero;
        speed = 0.0f;
    }
}

void Pod::UpdateDocked()
{
    if (!parent) {
        return;
    }
    const Vec3 old = position;
    DockedMatrix(parent->worldMatrix, dockOffset, orientation, worldMatrix);
    worldMatrix.GetTranslation(position);
    // Derived from the distance covered in this step, so it includes the swing of the root's
    // rotation; Undock hands it on to the pods it releases.
    worldVelocity = (position - old) * FrameRate;
    speed = worldVelocity.Length();
    for (int k = 0; k < dockPointCount; k++) {
        if (Pod *child = dockPoints[k].attached) {
            child->UpdateDocked();
        }
    }
}

void Pod::ApplyImpulse(const Vec3 &f, const Vec3 &point)
{
    if (parent) {
        static_cast<Collider *>(rootCraft)->ApplyImpulse(f, point);
        return;
    }
    AddForceAt(f, point);
    // Only the Y part of the torque is kept, so hits make a loose pod turn without tumbling.
    torque.x = 0.0f;
    torque.z = 0.0f;
}

float Pod::GetMass() const
{
    return parent ? static_cast<const Collider *>(rootCraft)->GetMass() : Mass();
}

bool Pod::CanCollide(Collider *other) const
{
    // Pods and solar panels of one assembly pass through each other; objects with another
    // collision type are not exempt, even with the same owner.
    const ::CollisionType t = other->CollisionType();
    if ((t == ::CollisionType::Pod || t == ::CollisionType::SolarPanel)
        && other->GetOwner() == rootCraft) {
        return false;
    }
    return true;
}

void Pod::RefreshTransform()
{
    UpdateMatrix(worldMatrix);
}

void Pod::Regenerate()
{
    // Full health from zero takes 30 units of FrameTime.
    health = std::min(health + FrameTime / 30.0f, 1.0f);
}

// ---- damage ----

void Pod::BreakOffTest()
{
    if (parent && dockGrace < 0.0f && BreakOffHealth() > health) {
        Undock(true);
    }
}

void Pod::OnImpact(Collider *other, const Vec3 &point, const Vec3 &, float magnitude)
{
    if (health <= 0.0f) {
        return;
    }
    const ::CollisionType t = other->CollisionType();
    // The cooldown must be below zero, not just zero, so a freshly reset pod takes no impact
    // damage before its first UpdateBody.
    if (t == ::CollisionType::SatelliteShot || t == ::CollisionType::Chunk
        || t == ::CollisionType::Bomblet || impactCooldown >= 0.0f) {
        return;
    }
    // Set before the strength test, so a light touch also starts the pause.
    impactCooldown = 0.1f;
    if (magnitude <= 25.0f) {
        return;
    }
    // The cap limits one impact to 0.25 health; a magnitude of 100 costs 0.1.
    health -= std::min(magnitude, 250.0f) * 0.001f;
    if (health <= 0.0f) {
        Explode(other->GetOwner());
        return;
    }
    BreakOffTest();
    // Asked again because BreakOffTest may have undocked the pod, and a loose pod has no assembly
    // to tell.
    if (parent) {
        rootCraft->OnPartImpact(other, point);
    }
}

void Pod::OnShotHit(RaySegment *ray, const Vec3 &point, const Vec3 &, float magnitude)
{
    if (health <= 0.0f) {
        return;
    }
    // A shielded castle protects itself and the pods docked to it, since rootCraft is the castle
    // for both.
    if (rootCraft->kind == CastleKind && CurrentMatch && CurrentMatch->CastleHasShield(rootCraft)) {
        return;
    }
    // Neither capped nor limited by a cooldown, so each shot counts: magnitude 2 costs 0.2 health.
    health -= magnitude * 0.1f;
    if (health <= 0.0f) {
        Explode(ray->Owner());
        return;
    }
    BreakOffTest();
    if (parent) {
        rootCraft->OnPartShot(ray, point);
    }
}

void Pod::OnBlast(GrowingSphere *sphere, const Vec3 &point, const Vec3 &, float magnitude)
{
    if (health <= 0.0f) {
        return;
    }
    if (rootCraft->kind == CastleKind && CurrentMatch && CurrentMatch->CastleHasShield(rootCraft)) {
        return;
    }
    if (blastCooldown >= 0.0f) {
        return;
    }
    // A growing sphere can touch the pod in several steps; the pause spaces out the damage, each
    // time at most 0.3.
    blastCooldown = 0.1f;
    health -= std::min(magnitude, 300.0f) * 0.001f;
    if (health <= 0.0f) {
        Explode(sphere->Owner());
        return;
    }
    BreakOffTest();
    if (parent) {
        rootCraft->OnPartBlast(sphere, point);
    }
}

void Pod::Shatter(const Vec3 &v)
{
    if (PodBlast *blast = AllocExplosion()) {
        blast->Trigger(position, v);
    }
    // The effect pool must exist by now; chunks are launched even for a kind without an explosion
    // effect.
    TheEffectPool->LaunchChunks(GetChunkSet(), worldMatrix, v);
}

void Pod::Park()
{
    SetPlace(Quaternion::Identity, 1.0f);
    ClearMotion(false);
    RefreshTransform();
    DetachLights();
}

void Pod::Explode(Pod *killer)
{
    // Zeroed first, so that damage arriving during the steps below is turned away by the handlers.
    health = 0.0f;
    disabled = 1;
    // Must come before Undock and Park, which change the velocity and position the effects start
    // from.
    Shatter(worldVelocity * 0.75f);
    if (parent) {
        // Queues the undock ahead of the explosion, and frees the pods docked to this one.
        Undock(true);
    }
    Park();
    if (CurrentMatch) {
        CurrentMatch->OnPodDestroyed(this, killer);
        CurrentMatch->QueuePodExplode(this, killer);
    }
}

// ---- lights and drawing ----

void Pod::AttachLights()
{
    for (int l = 0; l < lightCount; l++) {
        lights[l].Attach();
    }
}

void Pod::DetachLights()
{
    for (int l = 0; l < lightCount; l++) {
        lights[l].Detach();
    }
}

void Pod::UpdateLights()
{
    for (int l = 0; l < lightCount; l++) {
        lights[l].UpdatePosition(worldMatrix);
    }
}

float Pod::SinkScale(float r)
{
    // A radius of 1070 gives 30 / 60 = 0.5.
    return r > 1099.0f ? 1.0f : (r - 1040.0f) / 60.0f;
}

PodDrawRange CurrentDrawRange()
{
    return CurrentMatch ? CurrentMatch->drawRange : PodDrawRange {};
}

bool Pod::BeginDraw(bool &far)
{
    // A kind whose model is missing from the game data is pooled and plays,
    // but has nothing to draw.
    if (!model || !TheDisplay) {
        return false;
    }
    const float d = TheDisplay->InViewCone(position, boundingRadius);
    // A negative answer means outside the view; otherwise it is compared as a distance.
    if (d < 0.0f || d > CurrentDrawRange().draw) {
        return false;
    }
    far = d > CurrentDrawRange().lod;
    TheDisplay->World.Load(worldMatrix);
    if (radius <= 1099.0f) {
        TheDisplay->World.PushScale(SinkScale(radius));
    }
    return true;
}

void Pod::Render()
{
    bool far = false;
    if (!BeginDraw(far)) {
        return;
    }
    // The model can be shared by pods of one kind, so both flags are set on each draw instead of
    // relying on what the last pod left.
    if (body) {
        body->hidden = far ? 1 : 0;
    }
    if (bodyLod) {
        bodyLod->hidden = far ? 0 : 1;
    }
    TheDisplay->DrawModel(*model);
}
