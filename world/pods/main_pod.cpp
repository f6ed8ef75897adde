// The main pod: the assembly walk and its summaries, the docking grid and its
// rules, the upright body update with flight assist and brake, damage,
// exhaust, control jets and smoke, and drawing.
#include "world/pods/main_pod.h"

#include "core/app.h"
#include "display/display.h"
#include "display/glow.h"
#include "display/mesh.h"
#include "display/particles.h"
#include "world/assets/asset_registry.h"
#include "world/match_link.h"
#include "world/physics/growing_sphere.h"
#include "world/pods/torch.h"
#include "world/pods/utility_pods.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Indexed like the grid (49 + x + 11 y): the first row is y = -4, the last
// y = +4 (the front); columns x = -5 to +5. Bits: 1 cargo and fuel pods,
// 2 solar panels, 4 mine and bomb pods, 8 engine pods, 16 turrets.
const std::uint8_t DockingRuleTable[99] = {
    18, 28, 28, 28, 28, 28, 28, 28, 28, 28, 18, // y = -4
    18, 63, 63, 63, 63, 9, 63, 63, 63, 63, 18,  // y = -3
    18, 63, 63, 63, 63, 9, 63, 63, 63, 63, 18,  // y = -2
    18, 63, 63, 63, 7, 1, 7, 63, 63, 63, 18,    // y = -1
    18, 63, 63, 63, 1, 0, 1, 63, 63, 63, 18,    // y = 0
    18, 63, 63, 63, 63, 63, 63, 63, 63, 63, 18, // y = +1
    18, 63, 63, 63, 63, 63, 63, 63, 63, 63, 18, // y = +2
    18, 48, 48, 48, 48, 48, 48, 48, 48, 48, 18, // y = +3
    18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 18,          // y = +4
};

// The exhaust point that stays in use when the model has no group of the expected name.
const Vec3 kDefaultExhaust { 0.0f, 1.7f, -1.0f };

// Null without a registry; the callers then skip the effect or just forget its instance.
ParticleEffect *Composite(EffectAsset which)
{
    return TheAssets ? TheAssets->effectComposites[which] : nullptr;
}

// Rows 0, 1 and 2 of a world matrix serve as the body's x, y and z axes; row 2 is read from
// elements 8, 9 and 10.
Vec3 Row(const Matrix &m, int r)
{
    return { m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2] };
}

// Writes nothing when the group is missing, so the caller's earlier value stands as the default.
bool PointOf(const Mesh *model, const char *name, Vec3 &out)
{
    const Group *g = model ? model->FindGroup(name) : nullptr;
    if (g) {
        out = g->pivot;
    }
    return g != nullptr;
}

// The pointer is cleared even when the effect is gone, so that no later call uses a stale
// instance.
void StopInstance(ParticleEffect *effect, ParticleEffectInstance *&instance)
{
    if (instance && effect) {
        effect->Stop(instance);
    }
    instance = nullptr;
}
} // namespace

MainPod::MainPod()
{
    kind = MainPodKind;
    objectId = 0xFFFF;
    drag = 25.0f;
    // The dock points must exist before RecomputeStructure at the end, whose walk reads them. That
    // call leaves the new pod as an assembly of one, with itself at index 0.
    AllocDockPoints(1);
    dockPoints[0].Init(DockBack, false, true);
    for (Vec3 &p : exhaustPoints) {
        p = kDefaultExhaust;
    }
    torch = std::make_unique<Torch>(this);
    RecomputeStructure();
}

MainPod::~MainPod()
{
    ReleaseExhaust();
}

// ---- the grid ----

bool MainPod::OnGrid(int x, int y)
{
    return x >= -GridHalfWidth && x <= GridHalfWidth && y >= -GridHalfHeight && y <= GridHalfHeight;
}

// The offset 49 puts the corner (-5, -4) at 0 and the corner (5, 4) at 98, the last entry of the
// table. Off the grid the result is -1, which must be tested before indexing.
int MainPod::GridIndex(int x, int y)
{
    return OnGrid(x, y) ? 49 + x + GridWidth * y : -1;
}

std::uint8_t DockingRule(int x, int y)
{
    const int i = MainPod::GridIndex(x, y);
    return i < 0 ? 0 : DockingRuleTable[i];
}

int MainPod::GridCount(int x, int y) const
{
    const int i = GridIndex(x, y);
    return i < 0 ? 0 : grid[i];
}

// Checks the pod and the index, so a negative result also tells callers that the site must not be
// dereferenced.
int MainPod::SiteSide(const DockSite &site)
{
    if (!site.pod || site.index < 0 || site.index >= site.pod->dockPointCount) {
        return -1;
    }
    return site.pod->dockPoints[site.index].Side();
}

// Starts from the cell of the pod that owns the site and lets StepSide move it on for the site's
// side.
void MainPod::SiteCell(const DockSite &site, int &x, int &y)
{
    x = site.pod ? site.pod->gridX : 0;
    y = site.pod ? site.pod->gridY : 0;
    StepSide(SiteSide(site), x, y);
}

// ---- docking rules ----

bool MainPod::CanUseDockSite(const DockSite &site, Pod *candidate)
{
    const int side = SiteSide(site);
    // Top and bottom sites take no part in the cell test, and the candidate is not looked at for
    // them.
    if (side == DockTop || side == DockBottom) {
        return true;
    }
    if (side < 0 || !candidate) {
        return false;
    }
    int x1, y1;
    SiteCell(site, x1, y1);
    int x2 = x1, y2 = y1;
    // A candidate may cover several cells. The two corners can come back in either order, hence
    // the min and max in the loops.
    candidate->GetDockCells(site.pod, site.index, x1, y1, x2, y2);
    // Cells beyond the grid's edge hold nothing and so never block.
    for (int y = std::min(y1, y2); y <= std::max(y1, y2); y++) {
        for (int x = std::min(x1, x2); x <= std::max(x1, x2); x++) {
            if (GridCount(x, y) != 0) {
                return false;
            }
        }
    }
    return true;
}

// The rules that hold for any craft; DockScore and RobotCanDockAt both start from this answer and
// narrow or grade it.
bool MainPod::CanDockAt(const DockSite &site, Pod *candidate)
{
    const int side = SiteSide(site);
    // The side test comes before the uses of site.pod because a negative side covers a null pod.
    // The site must belong to this craft's own assembly, be free, and leave room for one more pod.
    if (!candidate || candidate == this || side < 0 || site.pod->rootCraft != this
        || !site.pod->IsDockPointFree(site.index) || assemblyCount >= MaxAssembly) {
        return false;
    }
    int x, y;
    SiteCell(site, x, y);
    if (!OnGrid(x, y)) {
        return false;
    }
    const PodKind k = candidate->kind;
    if ((k == CargoPodKind || k == FuelPodKind) && (y == -4 || y == 4)) {
        return false;
    }
    // The two outermost columns take just turrets and solar panels.
    if ((x == -5 || x == 5) && k != TurretPodKind && k != SolarPanelKind) {
        return false;
    }
    // The cell next to the main pod's back takes neither engines nor turrets.
    if (x == 0 && y == -1 && (k == EnginePodKind || k == TurretPodKind)) {
        return false;
    }
    // Docking joins facing sides, so the candidate needs a dock point on the side opposite the
    // site's.
    if (candidate->FindDockPoint(OppositeSide(side)) < 0) {
        return false;
    }
    return CanUseDockSite(site, candidate);
}

float MainPod::DockScore(const DockSite &site, Pod *candidate)
{
    if (!CanDockAt(site, candidate)) {
        return 0.0f;
    }
    int x, y;
    SiteCell(site, x, y);
    // f grows by 0.15 for each column away from the middle. l is 0 in row -1 and grows by 0.2 per
    // row: 1 in row 4 and -0.6 in row -4.
    const float f = 0.15f * float(x);
    const float g = std::fabs(f);
    const float l = 0.2f * float(y + 1);
    switch (candidate->kind) {
    case CargoPodKind:
    case FuelPodKind:
        // Highest, at 2, for x = 0 and y = -1, and falling off in all directions from there.
        return 2.0f - (l * l + f * f);
    case SolarPanelKind:
        return (1.0f + g) * 0.5f;
    case EnginePodKind:
        // Engines score best at the rear and in the middle: (0, -4) gives 1.6, (4, -4) gives 0.64.
        return (1.0f - l) * (1.0f - g);
    case CannonPodKind:
        // Cannons score best in the middle towards the front: (0, 3) gives 1.8.
        return (1.0f + l) * (1.0f - g);
    case MissilePodKind:
        return (1.0f + g) * (1.0f - l);
    case TurretPodKind:
    case ClusterPodKind:
        // Turrets and cluster pods score best far out and forward: (5, 3) gives 1.75 x 1.8 = 3.15.
        return (1.0f + g) * (1.0f + l);
    default:
        return 1.0f;
    }
}

bool MainPod::RobotCanDockAt(const DockSite &site, Pod *candidate)
{
    if (!CanDockAt(site, candidate)) {
        return false;
    }
    int x, y;
    SiteCell(site, x, y);
    // The value is a sum of bits: 18 is 16 + 2, so the cell takes turrets and solar panels, and 28
    // is 4 + 8 + 16, so it takes mines, bombs, engines and turrets.
    const std::uint8_t rule = DockingRule(x, y);
    const int side = SiteSide(site);
    switch (candidate->kind) {
    case CargoPodKind:
    case FuelPodKind:
        return (rule & 1) != 0;
    case SolarPanelKind:
        return (rule & 2) != 0 || side == DockTop;
    case MinePodKind:
    case BombPodKind:
        return (rule & 4) != 0;
    case EnginePodKind:
        return (rule & 8) != 0;
    case TurretPodKind:
        return (rule & 16) != 0;
    case CannonPodKind:
    case MissilePodKind:
        // The table has no bit for cannons and missiles, so the side decides for them, as it does
        // for cluster pods below.
        return side == DockTop;
    case ClusterPodKind:
        return side == DockFront;
    default:
        return rule != 0;
    }
}

// ---- set-up and pool states ----

bool MainPod::SetupModel(bool alternate)
{
    if (!SetupFromRegistry(alternate)) {
        return false;
    }
    // Needs the model, so it runs after the registry set-up has succeeded.
    ReadModelPoints();
    return true;
}

void MainPod::ReadModelPoints()
{
    for (int i = 0; i < ExhaustCount; i++) {
        char name[20];
        // The numbers have two digits and start at 00, as in engine00_back. A point without its
        // group keeps its present value.
        std::snprintf(name, sizeof name, "engine%02d_back", i);
        PointOf(model, name, exhaustPoints[i]);
    }
    PointOf(model, "control_left", controlLeft);
    PointOf(model, "control_right", controlRight);
    PointOf(model, "weapon", weaponPoint);
}

bool MainPod::Setup()
{
    if (!SetupModel(false)) {
        return false;
    }
    // The pod's own bounds are kept apart from the assembly's because RecomputeStructure starts
    // from them each time. They must be set before the call below.
    ownBoxMin = model->minimum;
    ownBoxMax = model->maximum;
    ownRadius = model->radius;
    Torch::LoadFrames();
    if (lightCount > 1 && TheAssets) {
        lights[0].Bind(TheAssets->navGlows[0]);
        lights[1].Bind(TheAssets->navGlows[1]);
    }
    RecomputeStructure();
    return true;
}

void MainPod::UndockAll()
{
    // Each undocking rebuilds the assembly; the bound stops a pod that does
    // not leave from holding the loop.
    for (int tries = 0; assemblyCount > 1 && tries < MaxAssembly; tries++) {
        // Index 0 is the main pod itself, so index 1 is the first pod docked below it.
        assembly[1]->Undock(true);
    }
    if (assemblyCount > 1) {
        RecomputeStructure();
    }
    while (prisonerCount > 0) {
        Pod *p = prisoners[0];
        p->Undock(false);
        // Removing the pod here makes the count fall even if Undock has not done so; if it has, no
        // match is found and nothing changes.
        RemovePrisoner(p);
    }
}

// In play at the planet's surface, or out of play at its centre.
void MainPod::ResetState(bool inPlay)
{
    UndockAll();
    ClearMotion(false);
    orientation = Quaternion::Identity;
    SetPlace(Quaternion::Identity, inPlay ? 1040.0f : 1.0f);
    impactCooldown = blastCooldown = 0.0f;
    disabled = inPlay ? 0 : 1;
    // With health 0 the hit handlers return at once, so a pod out of play takes no damage.
    health = inPlay ? 1.0f : 0.0f;
    flightAssist = inPlay ? 1 : 0;
    brake = 0;
    fireFlag = 0;
    torch->Reset();
    RecomputeStructure();
    ReleaseExhaust();
    // Comes after the place and orientation are set, so that the world matrix matches them.
    RefreshTransform();
    if (inPlay) {
        AttachLights();
    } else {
        DetachLights();
    }
}

void MainPod::Reset()
{
    ResetState(true);
}

void MainPod::ResetInactive()
{
    ResetState(false);
}

// The main pod covers column 0 from row 0 to row 4, whatever cells the caller passed in.
void MainPod::GetCells(int &x1, int &y1, int &x2, int &y2)
{
    x1 = 0;
    y1 = 0;
    x2 = 0;
    y2 = 4;
}

bool MainPod::FireAt(const Matrix &, float, int)
{
    // Just a request: UpdateBody reads the flag and lights the torch with that step's matrix. The
    // flag stays set after that; ResetState and Explode clear it.
    fireFlag = 1;
    return true;
}

bool MainPod::Fire(int &index)
{
    fireFlag = 1;
    index = 0;
    return true;
}

// ---- the assembly ----

void MainPod::RecomputeStructure()
{
    // The lists, the grid, the bounds and the sums are all derived from the dock tree, so they are
    // cleared and filled again together. Call this after any change to what is docked.
    assemblyCount = 0;
    dockSiteCount = 0;
    cargoCount = solarCount = 0;
    for (KindList &l : lists) {
        l = KindList {};
    }
    std::fill(std::begin(grid), std::end(grid), std::uint8_t(0));
    boxMin = ownBoxMin;
    boxMax = ownBoxMax;
    boxRadius = ownRadius;
    // The sum begins with the main pod's own mass, and the walk skips this pod when it adds, so it
    // is not counted twice.
    summedMass = OwnMass;
    summedThrust = 0.0f;
    summedPower = 0.0f;
    AddToAssembly(this);
    if (dockSiteCount > 2) {
        SortSites();
    }
    // Runs after the walk because the order depends on the grid columns of pods looked up through
    // the assembly.
    SortWeaponLists();
}

void MainPod::AddToAssembly(Pod *root)
{
    // AddDockTree calls this for a pod before it stores it, so the code uses the pod it is given
    // and not assembly[at]. A parent is handled before the pods docked on it.
    AddDockTree(root, assembly, assemblyCount, MaxAssembly, [this](Pod &pod, int at) {
        switch (pod.kind) {
        case CargoPodKind:
            cargoCount++;
            break;
        case SolarPanelKind:
            solarCount++;
            break;
        case EnginePodKind:
            lists[EngineList].Add(at);
            break;
        case FuelPodKind:
            lists[FuelList].Add(at);
            break;
        case BombPodKind:
            lists[BombList].Add(at);
            break;
        case MinePodKind:
            lists[MineList].Add(at);
            break;
        default:
            // A kind without a weapon list, such as the main pod itself, gives -1 and goes into no
            // list.
            if (const int list = WeaponListOf<MainPod>(pod.kind); list >= 0) {
                lists[list].Add(at);
            }
            break;
        }
        for (int k = 0; k < pod.dockPointCount && dockSiteCount < MaxDockSites; k++) {
            if (!pod.IsDockPointFree(k)) {
                continue;
            }
            const DockSite site { &pod, k };
            int x, y;
            SiteCell(site, x, y);
            // Top sites are listed without a cell test, as in CanUseDockSite. For the others the
            // grid holds just the pods met so far, so a later pod may still cover a listed site;
            // CanDockAt looks at the finished grid again.
            if (SiteSide(site) == DockTop || (OnGrid(x, y) && GridCount(x, y) == 0)) {
                dockSites[dockSiteCount++] = site;
            }
        }
        if (&pod != this) {
            summedMass += pod.Mass();
            summedThrust += pod.Thrust();
            summedPower += pod.Power();
        }
        MarkCells(&pod);
        ExtendBox(&pod);
    });
}

void MainPod::MarkCells(Pod *pod)
{
    int x1 = pod->gridX, y1 = pod->gridY;
    int x2 = x1, y2 = y1;
    pod->GetCells(x1, y1, x2, y2);
    // The range is clipped to the grid, so GridIndex cannot return -1 in the loop and a pod that
    // sticks out marks the part inside.
    for (int y = std::max(std::min(y1, y2), -GridHalfHeight);
         y <= std::min(std::max(y1, y2), GridHalfHeight); y++) {
        for (int x = std::max(std::min(x1, x2), -GridHalfWidth);
             x <= std::min(std::max(x1, x2), GridHalfWidth); x++) {
            std::uint8_t &cell = grid[GridIndex(x, y)];
            // Counts how many pods cover the cell. It stops at 255, because wrapping to 0 would
            // make a full cell look free.
            cell = std::uint8_t(std::min(cell + 1, 255));
        }
    }
}

void ExtendAssemblyBox(const Pod &root, const Pod &pod, Vec3 &boxMin, Vec3 &boxMax, float &radius)
{
    Vec3 local;
    // The offset is turned into the root's axes, so the bounds do not depend on where the craft is
    // heading. It uses the positions and matrix as they stand, which must therefore be current.
    root.worldMatrix.RotateVectorTransposed(pod.position - root.position, local);
    local.y = 0.0f;
    const float c = local.Length();
    // The distance out plus the pod's own radius: a pod 3 units away with radius 2 makes the
    // assembly's radius at least 5.
    const float d = c + (pod.model ? pod.model->radius : 0.0f);
    // The root itself, or a pod straight above or below it, has no flat offset. It adds nothing,
    // and the division by c is avoided.
    if (c <= 0.000001f) {
        return;
    }
    local = local * ((c + d) / c);
    boxMin
        = { std::min(boxMin.x, local.x), std::min(boxMin.y, local.y), std::min(boxMin.z, local.z) };
    boxMax
        = { std::max(boxMax.x, local.x), std::max(boxMax.y, local.y), std::max(boxMax.z, local.z) };
    radius = std::max(radius, d);
}

void MainPod::ExtendBox(Pod *pod)
{
    ExtendAssemblyBox(*this, *pod, boxMin, boxMax, boxRadius);
}

void MainPod::SortSites()
{
    struct Keyed {
        DockSite site;
        float key;
    };
    Keyed keyed[MaxDockSites];
    for (int i = 0; i < dockSiteCount; i++) {
        int x, y;
        SiteCell(dockSites[i], x, y);
        // The key is the site's angle around the craft, and larger angles come first. Cell (-1, 0)
        // gives about 132 degrees, (1, 0) about 48 and (0, -1) gives -90, so they sort in that
        // order. The added 0.75 keeps the first argument from being 0 in any row.
        keyed[i] = { dockSites[i], Atan2Fast(0.15f * (float(y) + 0.75f), 0.1f * float(x)) };
    }
    // Stable, so sites of equal key keep the order of discovery.
    std::stable_sort(
        keyed, keyed + dockSiteCount, [](const Keyed &a, const Keyed &b) { return a.key > b.key; });
    for (int i = 0; i < dockSiteCount; i++) {
        dockSites[i] = keyed[i].site;
    }
}

// Puts the pods nearest the middle column first: columns -3, 1 and 2 become 1, 2, -3. The entries
// are assembly indices, so the assembly itself is not reordered, and pods equally far out keep the
// order of the walk.
void MainPod::SortWeaponLists()
{
    for (ListKind l : { CannonList, ClusterList, MineList, MissileList, BombList }) {
        KindList &k = lists[l];
        if (k.count <= 2) {
            continue;
        }
        std::stable_sort(k.index, k.index + k.count, [this](std::int8_t a, std::int8_t b) {
            return std::abs(assembly[a]->gridX) < std::abs(assembly[b]->gridX);
        });
    }
}

// Checks the place in the list and then the index stored there, so either one out of range gives
// null and not a wrong pod.
Pod *AssemblyListPod(
    Pod *const *assembly, int assemblyCount, const std::int8_t *index, int listCount, int i)
{
    if (i < 0 || i >= listCount) {
        return nullptr;
    }
    const int at = index[i];
    return at >= 0 && at < assemblyCount ? assembly[at] : nullptr;
}

// The list number is checked as well, so the -1 that WeaponListOf gives for other kinds yields
// null.
Pod *MainPod::ListPod(ListKind list, int i) const
{
    if (list < 0 || list >= ListKindCount) {
        return nullptr;
    }
    return AssemblyListPod(assembly, assemblyCount, lists[list].index, lists[list].count, i);
}

Vec3 MainPod::AssemblyCentre() const
{
    Vec3 out;
    worldMatrix.TransformPoint((boxMin + boxMax) * 0.5f, out);
    return out;
}

// Calls the pods docked directly on the root, and then the prisoners, which are held in a list of
// their own. The number of points is limited to those the root really has.
void UpdateAssemblyDocked(Pod &root, int points, Pod *const *prisoners, int prisonerCount)
{
    for (int k = 0; k < points && k < root.dockPointCount; k++) {
        if (Pod *child = root.dockPoints[k].attached) {
            child->UpdateDocked();
        }
    }
    for (int i = 0; i < prisonerCount; i++) {
        prisoners[i]->UpdateDocked();
    }
}

void MainPod::UpdateDockedPods()
{
    UpdateAssemblyDocked(*this, dockPointCount, prisoners, prisonerCount);
}

bool MainPod::AddPrisoner(Pod *prisoner)
{
    if (!prisoner || prisonerCount >= MaxPrisoners) {
        return false;
    }
    prisoners[prisonerCount++] = prisoner;
    return true;
}

// The later entries move down one, so the order is kept, and the freed slot is nulled: A, B, C
// without B becomes A, C, null. A pod that is not in the list changes nothing.
void RemoveFromPodList(Pod **list, std::int8_t &count, Pod *pod)
{
    for (int i = 0; i < count; i++) {
        if (list[i] == pod) {
            std::copy(list + i + 1, list + count, list + i);
            list[--count] = nullptr;
            return;
        }
    }
}

void MainPod::RemovePrisoner(Pod *prisoner)
{
    RemoveFromPodList(prisoners, prisonerCount, prisoner);
}

// ---- motion ----

void MainPod::UpdateBody()
{
    const float mass = summedMass;
    const Vec3 x = Row(worldMatrix, 0);
    const Vec3 z = Row(worldMatrix, 2);
    if (flightAssist) {
        // Flight assist pushes against the sideways part of the velocity. The push grows with the
        // square root of the mass: about 3.3 x s at mass 10 and 6.7 x s at mass 40.
        const float s = Dot(worldVelocity, x);
        AddForceAt(x * (-s * 10.0f * std::sqrt(mass / 10.0f) / 3.0f), position);
        // The yaw is slowed by a sideways force one unit behind the centre, where it has a lever
        // arm to turn the body.
        const float w = spin.y;
        AddForceAt(x * (-w * mass * 3.3333333f), position - z);
    }
    if (brake) {
        // Below this speed the body is stopped outright and keeps its spin, which also keeps the
        // division by speed below away from zero.
        if (speed < 0.5f) {
            ClearMotion(true);
        } else {
            // Just the speed along z sets the strength, while the force points against the whole
            // velocity. With mass 10, flying straight ahead at 20 gives 200; sliding purely
            // sideways gives 0.
            const float size = mass * std::fabs(Dot(worldVelocity, z));
            AddForceAt(worldVelocity * (-size / speed), position);
        }
    }
    // The forces above must be added before this call, because the step uses them up and clears
    // them.
    Integrate();
    // Only the yaw remains.
    KeepYawOnly(orientation);
    // The matrix has to follow the yaw-only orientation before the muzzle is taken from it.
    RefreshTransform();
    if (fireFlag) {
        Matrix muzzle = worldMatrix;
        muzzle.MoveZ(weaponPoint.z);
        torch->Fire(muzzle);
    } else {
        torch->Stop();
    }
    impactCooldown -= FrameTime;
    blastCooldown -= FrameTime;
    UpdateLights();
}

// ---- damage ----
// A cool-down runs while it is above 0, so the first hit after a reset counts.

void MainPod::OnImpact(Collider *other, const Vec3 &point, const Vec3 &, float magnitude)
{
    if (health <= 0.0f || impactCooldown > 0.0f) {
        return;
    }
    const ::CollisionType t = other->CollisionType();
    // These colliders return before the cool-down is set, so their touch does not shield the pod
    // from the next real impact.
    if (t == ::CollisionType::SatelliteShot || t == ::CollisionType::Chunk
        || t == ::CollisionType::Bomblet) {
        return;
    }
    // Set before the strength is tested, so even a touch too weak to hurt holds off impact damage
    // for 0.1 seconds.
    impactCooldown = 0.1f;
    if (magnitude <= 25.0f) {
        return;
    }
    // The cap limits one impact to 0.1875, so a pod at full health withstands five and falls to
    // the sixth at the earliest.
    health -= std::min(magnitude, 250.0f) * 0.00075f;
    if (health > 0.0f) {
        OnPartImpact(other, point);
    } else {
        Explode(other->GetOwner());
    }
}

void MainPod::OnShotHit(RaySegment *ray, const Vec3 &point, const Vec3 &, float magnitude)
{
    if (health <= 0.0f) {
        return;
    }
    // Shots have neither a cool-down nor a cap: a magnitude of 4 takes 0.3.
    health -= magnitude * 0.075f;
    if (health > 0.0f) {
        OnPartShot(ray, point);
    } else {
        Explode(ray->Owner());
    }
}

void MainPod::OnBlast(GrowingSphere *sphere, const Vec3 &point, const Vec3 &, float magnitude)
{
    if (health <= 0.0f || blastCooldown > 0.0f) {
        return;
    }
    blastCooldown = 0.1f;
    // One blast takes at most 0.3, so full health lasts for at least three.
    health -= std::min(magnitude, 300.0f) * 0.001f;
    if (health > 0.0f) {
        OnPartBlast(sphere, point);
    } else {
        Explode(sphere->Owner());
    }
}

// The docked pods and prisoners are released and the effects stopped before the match hears of the
// kill. Health is set to exactly 0 because the hit may have left it negative, and the hit handlers
// then ignore further hits.
void MainPod::Explode(Pod *killer)
{
    health = 0.0f;
    UndockAll();
    ReleaseExhaust();
    DetachLights();
    fireFlag = 0;
    torch->Stop();
    if (CurrentMatch) {
        CurrentMatch->OnPlayerKilled(this, killer);
    }
}

// ---- exhaust, control jets and smoke ----

void MainPod::KeepInstance(ParticleEffect *effect, ParticleEffectInstance *&instance, bool on,
    const Vec3 &at, const Vec3 &velocity)
{
    // Keeps one effect in line with a switch: off stops it and clears the slot, on moves a running
    // one along, and on with an empty slot starts it.
    if (!on) {
        StopInstance(effect, instance);
    } else if (instance) {
        instance->position = at;
        instance->velocity = velocity;
    } else {
        instance = effect->Start(at, velocity);
    }
}

void MainPod::UpdateExhaust(bool thrustOn, float turn, float exhaustShare)
{
    if (ParticleEffect *ion = Composite(EffectEngineIon)) {
        // At most one missing instance starts per frame.
        bool started = false;
        for (int i = 0; i < ExhaustCount; i++) {
            Vec3 at;
            worldMatrix.TransformPoint(exhaustPoints[i], at);
            // With thrust off, all instances are stopped in the same frame. With thrust on,
            // running ones follow the craft and one empty slot is filled: slot 0 in the first
            // frame, slot 1 in the next.
            if (!thrustOn || exhausts[i] || !started) {
                started = started || (thrustOn && !exhausts[i]);
                KeepInstance(ion, exhausts[i], thrustOn, at, worldVelocity);
            }
        }
    }
    if (ParticleEffect *jets = Composite(EffectEngineControl)) {
        const Vec3 x = Row(worldMatrix, 0);
        const Vec3 y = Row(worldMatrix, 1);
        Vec3 left, right;
        worldMatrix.TransformPoint(controlLeft, left);
        worldMatrix.TransformPoint(controlRight, right);
        // The jets leave sideways at 10 and upwards at 2, on top of the craft's own velocity. A
        // turn of exactly 0 stops both.
        KeepInstance(jets, controlJetLeft, turn < 0.0f, left, worldVelocity - x * 10.0f + y * 2.0f);
        KeepInstance(
            jets, controlJetRight, turn > 0.0f, right, worldVelocity + x * 10.0f + y * 2.0f);
    }
    const int engines = lists[EngineList].count;
    for (int i = 0; i < engines; i++) {
        Pod *p = ListPod(EngineList, i);
        if (p && p->kind == EnginePodKind) {
            // The share is split evenly: 1 over four engines gives 0.25 each. Without engines the
            // loop does not run, so there is no division by 0.
            static_cast<EnginePod *>(p)->SetExhaustState(exhaustShare / float(engines));
        }
    }
    if (ParticleEffect *damage = Composite(EffectDamage)) {
        const Vec3 y = Row(worldMatrix, 1);
        // Smoke shows on a living pod below half health, and stops at a speed of 75 or more.
        const bool on = health > 0.0f && health < 0.5f && speed < 75.0f;
        KeepInstance(damage, smoke, on, position + y, worldVelocity + y);
    }
}

// Used by the destructor, by resets and by Explode. Calling it again does no harm, since the first
// call left the slots null.
void MainPod::ReleaseExhaust()
{
    ParticleEffect *ion = Composite(EffectEngineIon);
    for (ParticleEffectInstance *&e : exhausts) {
        StopInstance(ion, e);
    }
    ParticleEffect *jets = Composite(EffectEngineControl);
    StopInstance(jets, controlJetLeft);
    StopInstance(jets, controlJetRight);
    StopInstance(Composite(EffectDamage), smoke);
}

// ---- drawing ----

void DrawAssemblyMarkers(Pod *const *assembly, int count)
{
    if (!TheDisplay) {
        return;
    }
    for (int i = 0; i < count; i++) {
        Pod *p = assembly[i];
        // The pod's matrix is loaded before its markers, so that they are drawn relative to that
        // pod and not the previous one.
        TheDisplay->World.Load(p->worldMatrix);
        for (int k = 0; k < p->dockPointCount; k++) {
            p->dockPoints[k].DrawMarker();
        }
    }
}

void MainPod::Render()
{
    Pod::Render();
    DrawAssemblyMarkers(assembly, assemblyCount);
}

// Separate from Render, so the torch appears just where a caller asks for it, as
// PlayerPod::DrawExtras does.
void MainPod::DrawTorch()
{
    torch->Draw();
}
