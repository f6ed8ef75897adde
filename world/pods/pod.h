// The base of every dockable world object: a rigid body with a kind, a
// network id, a place in a docking tree, a model split into named parts,
// health and blinking lights; and its small companions (dock points, lights,
// the light phase table).
#pragma once

#include "world/match_link.h"
#include "world/physics/rigid_body.h"

#include <cstdint>
#include <memory>
#include <string>

class ChunkSet;
class Glow;
class Group;
class Mesh;
class PodBlast;
struct ParticleEffectInstance;
class Projectile;
struct GlowNode;

enum PodKind : int {
    MainPodKind = 0,
    CargoPodKind = 1,
    SolarPanelKind = 2,
    EnginePodKind = 3,
    FuelPodKind = 4,
    CannonPodKind = 5,
    BombPodKind = 6,
    MinePodKind = 7,
    MissilePodKind = 8,
    TurretPodKind = 9,
    CastleKind = 10,
    SatelliteKind = 11,
    SaucerKind = 12,
    ClusterPodKind = 13,
    PrisonerKind = 14,
    PodKindCount = 15
};

// Display names by kind code; LoadPodKindNames copies them from the string
// table (a missing key keeps the name). PodKindName answers "" for a code
// outside the table.
void LoadPodKindNames();
const char *PodKindName(int kind);

enum DockSide : int { DockLeft, DockRight, DockFront, DockBack, DockTop, DockBottom };
int OppositeSide(int side);
void StepSide(int side, int &x, int &y);

struct DockPoint {
    static constexpr std::uint8_t OpenFlag = 0x40;
    static constexpr std::uint8_t UsableFlag = 0x80;

    Vec3 offset;
    float yaw = 0.0f;
    Quaternion orientation;
    Pod *attached = nullptr;
    std::uint8_t flags = 0;

    void Init(int side, bool open, bool usable);
    int Side() const { return flags & 0x0F; }
    // The coupling model at the point when a pod that shows markers is docked.
    void DrawMarker() const;
};

struct PodLight {
    Glow *source = nullptr;
    GlowNode *node = nullptr;
    Vec3 offset;

    void Bind(Glow *glow);
    void Attach();
    void Detach();
    void UpdatePosition(const Matrix &world);
};

// 32 random phases that blinking lights step through.
struct LightPhase {
    static constexpr int Count = 32;
    static float Table[Count];
    static float Offset;

    static void Init();
    static void Advance();
    static float Get(int i);
};

// The side offsets of the first cargo pod, shared by the box-shaped kinds.
struct CanonicalDockOffsets {
    static Vec3 Offsets[4];
    static bool Filled;
};

constexpr float MaxDockStrength = 2.0f;
// The running match's draw range; the default one with no match.
PodDrawRange CurrentDrawRange();

class Pod : public RigidBody {
public:
    static constexpr std::uint8_t NoDock = 255;

    Pod();
    ~Pod() override;

    // ---- the operations kinds override ----
    virtual bool Setup();
    virtual bool SpinsOnRandomAxis() const { return false; }
    virtual float SpinRate() const { return 2.0f; }
    virtual bool ShowsDockMarker() const { return true; }
    virtual bool HasLiveOrdnance() const { return false; }
    virtual void Reset();
    virtual void ResetInactive();
    virtual bool Dock(Pod *parent, int parentIndex);
    virtual void Undock(bool notify);
    virtual void GetDockCells(Pod *parent, int parentIndex, int &x1, int &y1, int &x2, int &y2);
    virtual void GetCells(int &x1, int &y1, int &x2, int &y2);
    virtual float BreakOffHealth() const { return strength * 0.25f; }
    virtual float StrengthFactor() const { return 1.2f; }
    virtual void UpdateDocked();
    virtual void OnPartBlast(GrowingSphere *, const Vec3 &) { }
    virtual void OnPartShot(RaySegment *, const Vec3 &) { }
    virtual void OnPartImpact(Collider *, const Vec3 &) { }
    virtual void Render();
    virtual float Mass() const { return 1.0f; }
    virtual float Fuel() const { return 0.0f; }
    virtual float Thrust() const { return 0.0f; }
    virtual float Power() const { return 0.0f; }
    virtual void Recharge(float) { }
    virtual float Charge() const { return 1.0f; }
    virtual bool IsFullyCharged() const { return true; }
    virtual bool CanFire() const { return false; }
    virtual bool FireAt(const Matrix &, float, int) { return false; }
    virtual bool Fire(int &) { return false; }
    virtual void SetProjectileTarget(int, Pod *) { }
    virtual void SyncProjectile(int, const Vec3 &) { }
    // The index under which this pod holds the projectile; -1 when not its.
    virtual int ProjectileIndex(const Projectile *) const { return -1; }
    // How many shots the pod can have under way: the bound of the shot
    // indices that reports of its shots may name.
    virtual int ProjectileCount() const { return 0; }
    virtual Vec3 LaunchOffset() const { return Vec3::Zero; }
    virtual bool TurretTargetsHumans() const { return false; }
    virtual bool TurretTargetsRobots() const { return false; }
    virtual void RecomputeStructure() { }
    virtual void OnPodAttached(Pod *, Pod *, int) { }
    virtual void OnPodDetached(Pod *) { }
    virtual void AddPassenger(Pod *) { }
    virtual void RemovePassenger(Pod *) { }
    virtual void Explode(Pod *killer);
    // A projectile of this root's assembly took a target or went off.
    virtual void ReportProjectileTarget(Projectile *, Pod *) { }
    virtual void ReportDetonation(Projectile *, const Vec3 &) { }
    virtual void OnDocked() { }
    virtual void OnUndocked() { }
    // The effect that shows the pod's end, triggered by Explode; null for none.
    virtual PodBlast *AllocExplosion() { return nullptr; }
    virtual ChunkSet *GetChunkSet() const { return nullptr; }
    // The size of the craft built on this pod (a main pod's assembly, which
    // sizes its castle shield); 10 for any other pod.
    virtual float AssemblySize() const { return 10.0f; }

    // ---- the collision part ----
    void ApplyImpulse(const Vec3 &force, const Vec3 &point) override;
    void OnImpact(Collider *other, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    void OnShotHit(
        RaySegment *ray, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    void OnBlast(
        GrowingSphere *sphere, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    const SphereSet *GetShape() const override { return shape; }
    const Matrix &GetMatrix() const override { return worldMatrix; }
    float GetMass() const override;
    ::CollisionType CollisionType() const override { return ::CollisionType::Pod; }
    Pod *GetOwner() const override { return rootCraft; }
    bool CanCollide(Collider *other) const override;
    void Update() override { UpdateBody(); }
    virtual void UpdateBody();

    // ---- the rest ----
    void RescanDockPoints();
    int FindDockPoint(int side) const;
    bool IsDockPointOpen(int index) const;
    bool IsDockPointFree(int index) const;
    // False (out unchanged) for a parent index outside its points or a side
    // this pod has no open point for.
    bool ComputeDockTransform(Pod *parent, int parentIndex, Matrix &out) const;
    bool IsLooseAndAlive() const;
    // A match runs and this is the craft the camera follows.
    bool IsViewed() const;
    bool IsDocked() const { return parent != nullptr; }
    void Regenerate();
    void RefreshTransform();
    void AttachLights();
    void DetachLights();
    void UpdateLights();
    // The drawing scale of a pod at that radius: 1 above 1099, else
    // (radius - 1040) / 60 as it rises out of the surface.
    static float SinkScale(float radius);
    // Gives the pod count dock points, all zero.
    void AllocDockPoints(int count);

    std::uint16_t objectId = 0xFFFF;
    PodKind kind = CargoPodKind;
    Pod *parent = nullptr;
    Pod *rootCraft = this;
    std::int16_t dockPointCount = 0;
    std::unique_ptr<DockPoint[]> dockPoints;
    Group *body = nullptr, *bodyLod = nullptr, *ghost = nullptr, *ghostLod = nullptr;
    const SphereSet *shape = nullptr;
    Matrix worldMatrix;
    std::int16_t lightCount = 0;
    std::unique_ptr<PodLight[]> lights;
    float health = 1.0f;
    float strength = 1.0f;
    float impactCooldown = 0.0f, blastCooldown = 0.0f, dockGrace = 0.0f;
    std::int8_t gridX = 0, gridY = 0;
    std::uint8_t ownDockIndex = NoDock;
    std::uint8_t parentDockIndex = NoDock;
    Vec3 dockOffset;

protected:
    // Model and shape from the registry's pod table by the kind code, then
    // the base Setup.
    bool SetupFromRegistry(bool alternate = false);
    ChunkSet *RegistryChunkSet(bool alternate = false) const;
    void BreakOffTest();
    // The pod's explosion effect and its chunks, thrown with that velocity.
    void Shatter(const Vec3 &velocity);
    // Out of play at the planet's centre: at rest, its lights off.
    void Park();
    // False when there is nothing to draw or the pod is out of view or
    // beyond the draw distance; else the display's world matrix is the pod's
    // (scaled while it sinks) and far tells whether it is beyond the detail
    // distance.
    bool BeginDraw(bool &far);

private:
    void ScanParts(bool makeLights);
    static int undockNesting;
};
