// The fortress body of every castle: it floats at radius 1100 and turns
// toward the rate its match class asks for, carries a tree of docked pods at
// the docking sites of its model, holds up to four prisoners, smokes when
// damaged and, unless a shield protects it, takes damage scaled by its
// factor. Its model is one of the registry's castle variants (the "CastlePod"
// models, by their order in the game data).
#pragma once

#include "world/effects/debris.h"
#include "world/effects/positional_sound.h"
#include "world/pods/assembly.h"
#include "world/pods/pod.h"

#include <cstdint>

class CastleShield;
struct ParticleEffectInstance;
struct CastlePiece;

// The end of one step of a body that floats upright at a fixed height (castles
// and saucers), after its forces: it integrates, keeps only its yaw, holds the
// height, rebuilds its transform, counts down its hit cool-downs and carries
// its ambient sound along.
void StepFloatingBody(Pod &body, float height, PositionalSound &ambient);

class Castle : public Pod {
public:
    static constexpr int MaxSites = 40;
    static constexpr int MaxAssembly = 50;
    static constexpr int ListCapacity = 16;
    static constexpr int MaxPrisoners = 4;
    static constexpr int MaxDebris = 8;
    static constexpr int MaxSmoke = 10;
    static constexpr int MaxChutes = 4;
    static constexpr float Height = 1100.0f;

    enum ListKind : int { CannonList, ClusterList, MissileList, TurretList, ListKindCount };
    using KindList = AssemblyKindList<ListCapacity>;

    Castle();
    ~Castle() override;

    // ---- the Pod slots ----
    // Variant 0's model; false (a castle without a model, shape or sites)
    // when the game data holds no castle model.
    bool Setup() override;
    void Reset() override;
    void ResetInactive() override;
    float StrengthFactor() const override { return 1.0f; }
    void Render() override;
    float Mass() const override { return summedMass; }
    float Thrust() const override { return 0.0f; }
    float Power() const override { return 0.0f; }
    bool TurretTargetsHumans() const override { return true; }
    bool TurretTargetsRobots() const override { return false; }
    void RecomputeStructure() override;
    // Prisoners join and leave through their own docking; both are idempotent
    // so that the match's prisoner lists and this one agree.
    void AddPassenger(Pod *prisoner) override { AddPrisoner(prisoner); }
    void RemovePassenger(Pod *prisoner) override { RemovePrisoner(prisoner); }
    void Explode(Pod *killer) override;
    // The assembly's bounding radius: it sizes the castle's shield.
    float AssemblySize() const override { return boxRadius; }

    // ---- the collision part ----
    void OnImpact(Collider *other, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    void OnShotHit(
        RaySegment *ray, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    void OnBlast(
        GrowingSphere *sphere, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    float GetMass() const override { return summedMass; }
    void UpdateBody() override;
    void OnAttach() override;
    void OnDetach() override;

    // ---- the castle's own operations ----
    // False (the castle as it was) for a variant the registry does not hold.
    virtual bool SetupModel(int variant);
    // The yaw rate the castle steers toward.
    virtual float TurnRate() const { return 0.0f; }

    bool AddPrisoner(Pod *prisoner);
    void RemovePrisoner(Pod *prisoner);
    void UpdateDockedPods();
    Vec3 AssemblyCentre() const;
    void UpdateSmoke();
    // The assembly's pod of the list's i-th entry, or null.
    Pod *ListPod(ListKind list, int i) const;
    bool HasShield() const { return shield != nullptr; }
    void ReleaseShield();
    // The registry's record of the variant, or null.
    const CastlePiece *Piece() const;

    int variant = -1;
    float baseMass = 50.0f;
    int siteCount = 0;
    std::int8_t assemblyCount = 0;
    Pod *assembly[MaxAssembly] = {};
    KindList lists[ListKindCount];
    std::int8_t prisonerCount = 0;
    Pod *prisoners[MaxPrisoners] = {};
    CastleShield *shield = nullptr;
    int debrisCount = 0;
    Debris debris[MaxDebris];
    Vec3 boxMin, boxMax;
    float boxRadius = 0.0f;
    float summedMass = 50.0f;
    int smokeCount = 0;
    Vec3 smokePoints[MaxSmoke];
    ParticleEffectInstance *smoke[MaxSmoke] = {};
    int chuteCount = 0;
    Vec3 chutes[MaxChutes];
    float damageFactor = 1.0f;
    std::uint8_t turning = 0, goalMarker = 0;
    PositionalSound ambient;

protected:
    // Health falls by the amount; at 0 or below the castle explodes.
    void TakeDamage(float amount, Pod *killer);
    // Every pod and prisoner leaves the castle; with explode the pods at its
    // sites explode first.
    void UndockAll(bool explode = false);
    void StopSmoke();

private:
    void AddToAssembly(Pod *pod);
    void ClearSites();
    void ReadModelNodes();
};
