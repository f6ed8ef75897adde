// The pod a player sits in and the root of a craft: the tree of pods docked
// onto it on the 11 x 9 docking grid, the assembly's summaries, the docking
// rules, flight assist and brake, damage, exhaust and the torch.
#pragma once

#include "world/pods/assembly.h"
#include "world/pods/pod.h"

#include <cstdint>
#include <memory>

class ParticleEffect;
class Torch;

// A free dock point of an assembly.
struct DockSite {
    Pod *pod = nullptr;
    int index = 0;
};

// The robots' docking rule of a grid cell (x -5 to +5, y -4 to +4), one
// byte of bits: 1 cargo and fuel pods, 2 solar panels, 4 mine and bomb pods,
// 8 engine pods, 16 turrets. Off the grid: 0.
std::uint8_t DockingRule(int x, int y);

// Widens an assembly's box (in the root's frame) and radius by one of its
// pods: the pod's offset from the root, flattened onto the root's plane and
// pushed out by the pod model's radius.
void ExtendAssemblyBox(const Pod &root, const Pod &pod, Vec3 &boxMin, Vec3 &boxMax, float &radius);
// The dock markers of every pod of an assembly, each in its own frame.
void DrawAssemblyMarkers(Pod *const *assembly, int count);
// The assembly's pod of a list's i-th entry (the list holds assembly
// indices), or null.
Pod *AssemblyListPod(
    Pod *const *assembly, int assemblyCount, const std::int8_t *index, int listCount, int i);
// The pods docked at the root's first points, and its prisoners, follow it.
void UpdateAssemblyDocked(Pod &root, int points, Pod *const *prisoners, int prisonerCount);
// Takes the pod out of the list, keeping the order of the rest.
void RemoveFromPodList(Pod **list, std::int8_t &count, Pod *pod);

class MainPod : public Pod {
public:
    static constexpr int MaxAssembly = 40;
    static constexpr int MaxDockSites = 160;
    static constexpr int GridWidth = 11, GridHeight = 9;
    static constexpr int GridCells = GridWidth * GridHeight;
    static constexpr int GridHalfWidth = 5, GridHalfHeight = 4;
    static constexpr int ListCapacity = 4;
    static constexpr int MaxPrisoners = 1;
    static constexpr int ExhaustCount = 4;
    static constexpr float OwnMass = 10.0f;

    // The per-kind lists, in this order.
    enum ListKind : int {
        CannonList,
        ClusterList,
        MineList,
        MissileList,
        BombList,
        TurretList,
        EngineList,
        FuelList,
        ListKindCount
    };
    using KindList = AssemblyKindList<ListCapacity>;

    MainPod();
    ~MainPod() override;

    // ---- the grid ----
    static bool OnGrid(int x, int y);
    // The cell's index, or -1 off the grid.
    static int GridIndex(int x, int y);
    // How many pods cover the cell; 0 off the grid.
    int GridCount(int x, int y) const;
    // The cell a site leads to: its pod's cell stepped toward the site's side.
    static void SiteCell(const DockSite &site, int &x, int &y);
    static int SiteSide(const DockSite &site);

    // ---- docking rules ----
    bool CanUseDockSite(const DockSite &site, Pod *candidate);
    bool CanDockAt(const DockSite &site, Pod *candidate);
    // 0 where the candidate cannot dock; higher is a better place for its kind.
    float DockScore(const DockSite &site, Pod *candidate);
    // The robots' test: CanDockAt and the rule table.
    bool RobotCanDockAt(const DockSite &site, Pod *candidate);

    // ---- the Pod slots ----
    bool Setup() override;
    void Reset() override;
    void ResetInactive() override;
    void GetCells(int &x1, int &y1, int &x2, int &y2) override;
    void Render() override;
    float Mass() const override { return summedMass; }
    float Thrust() const override { return 3.0f; }
    float Power() const override { return summedPower; }
    bool FireAt(const Matrix &, float, int) override;
    bool Fire(int &index) override;
    // The torch: one.
    int ProjectileCount() const override { return 1; }
    void RecomputeStructure() override;
    void Explode(Pod *killer) override;
    void AddPassenger(Pod *) override { }
    void RemovePassenger(Pod *) override { }

    // ---- the collision part ----
    void OnImpact(Collider *other, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    void OnShotHit(
        RaySegment *ray, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    void OnBlast(
        GrowingSphere *sphere, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    float GetMass() const override { return summedMass; }
    void UpdateBody() override;

    // ---- the main pod's own operations ----
    virtual bool SetupModel(bool alternate);
    virtual void ReportProjectileTarget(Pod *, Pod *) { }
    virtual void ReportDetonation(Pod *, const Vec3 &) { }
    virtual void DrawTorch();

    void AddToAssembly(Pod *pod);
    Vec3 AssemblyCentre() const;
    void UpdateDockedPods();
    void UpdateExhaust(bool thrustOn, float turn, float exhaustShare);
    void ReleaseExhaust();
    bool AddPrisoner(Pod *prisoner);
    void RemovePrisoner(Pod *prisoner);
    // The assembly's pod of the list's i-th entry, or null.
    Pod *ListPod(ListKind list, int i) const;

    std::int8_t assemblyCount = 0;
    std::int8_t dockSiteCount = 0;
    Pod *assembly[MaxAssembly] = {};
    DockSite dockSites[MaxDockSites];
    std::int8_t cargoCount = 0, solarCount = 0;
    KindList lists[ListKindCount];
    std::int8_t prisonerCount = 0;
    Pod *prisoners[MaxPrisoners] = {};
    std::unique_ptr<Torch> torch;
    std::uint8_t fireFlag = 0;
    Vec3 weaponPoint;
    std::uint8_t grid[GridCells] = {};
    Vec3 exhaustPoints[ExhaustCount];
    ParticleEffectInstance *exhausts[ExhaustCount] = {};
    Vec3 controlLeft { -0.8f, 1.6f, -0.3f }, controlRight { 0.8f, 1.6f, -0.3f };
    ParticleEffectInstance *controlJetLeft = nullptr, *controlJetRight = nullptr;
    std::uint8_t flightAssist = 1, brake = 0;
    Vec3 boxMin, boxMax;
    float boxRadius = 0.0f;
    float summedMass = OwnMass, summedThrust = 0.0f, summedPower = 0.0f;
    ParticleEffectInstance *smoke = nullptr;

private:
    Vec3 ownBoxMin, ownBoxMax;
    float ownRadius = 0.0f;

    void ReadModelPoints();
    void ResetState(bool inPlay);
    void UndockAll();
    void MarkCells(Pod *pod);
    void ExtendBox(Pod *pod);
    void SortSites();
    void SortWeaponLists();
    void KeepInstance(ParticleEffect *effect, ParticleEffectInstance *&instance, bool on,
        const Vec3 &at, const Vec3 &velocity);
};
