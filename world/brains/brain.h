// The computer opponents: the skill settings that scale them, the brain that
// steers one robot craft (senses, goal choice, steering, weapon choice) and
// the pool that hands brains out. Everything runs on the main thread inside
// the match update and allocates nothing once the pool is built.
#pragma once

#include "core/maths.h"
#include "world/pods/pod.h"

#include <memory>

class Goal;
class PlayerPod;
class RobotCraft;
struct CastleSense;

namespace AI {
// 0, 1 or 2 (anything above 2 plays as 2); sets the weapon-change and
// docking delays and the aim jitter.
void SetSkillLevel(int level);
int SkillLevel();
float WeaponChangeDelay();
float DockingDelay();
float AimJitterAngle();
// The time between two full thinks of the match's robots, taken in turn.
float ThinkInterval();
// Scales the thrust and turn of computer-driven crafts.
float SkillFactor();
} // namespace AI

class Brain {
public:
    static constexpr int MaxGoals = 8;
    static constexpr int MaxGroupCrafts = 8;
    static constexpr int MaxHostiles = 16;
    static constexpr int MaxCastles = 4;
    static constexpr int MaxWantedPods = PodKindCount;
    static constexpr int MaxSatellites = 18;
    static constexpr int MaxPrisoners = 8;
    static constexpr int NoLimit = 999;

    enum Weapon : int { TorchWeapon, CannonWeapon, ClusterWeapon, MissileWeapon };

    struct CraftEntry {
        PlayerPod *craft = nullptr;
        float score = 0.0f;
        Vec3 direction;
        float cost = 0.0f;
        Pod *aim = nullptr;
    };
    struct CastleEntry {
        Pod *castle = nullptr;
        float score = 0.0f;
        Vec3 direction;
        float cost = 0.0f;
        Pod *aim = nullptr;
        bool shielded = false;
        Vec3 shieldCentre;
        float shieldRadius = 0.0f;
        Vec3 centre;             // the assembly's centre
        float radius = 0.0f;     // the assembly's bounding radius
        float bodyRadius = 0.0f; // the castle body's collision radius
    };
    struct ObjectEntry {
        Pod *object = nullptr;
        float score = 0.0f;
        Vec3 direction;
        float cost = 0.0f;
    };

    Brain();
    virtual ~Brain();
    Brain(const Brain &) = delete;
    Brain &operator=(const Brain &) = delete;

    virtual void Reset();
    // How much the craft wants this free pod.
    virtual float ScorePod(Pod *pod);
    // The policy flags of the brain kind. The first group holds the crafts
    // without the enemy flag, the second the enemy crafts.
    virtual bool AvoidFirstGroup() const { return false; }
    virtual bool AvoidSecondGroup() const { return false; }
    virtual bool AvoidSatellites() const { return false; }
    virtual bool AttackFirstGroup() const { return false; }
    virtual bool AttackSecondGroup() const { return false; }

    // Every frame while the craft flies; a full think only when skipThink is
    // false (the craft's thinking turn).
    virtual void Think(bool skipThink);
    // The craft died: outputs, weapon and docking state to zero; goals,
    // sensed lists and wanted counts stay.
    void ClearOutputs();
    // The craft has kept its docking candidate for the docking delay.
    bool DockingDelayOver() const { return dockingTimer < 0.0f; }

    // ---- senses ----
    void Scan();
    // The common score of a sensed point within the range (-1 beyond it),
    // with the direction toward it and the cost as by-products.
    float ScanScore(const Vec3 &point, float range, Vec3 &direction, float &cost) const;
    Pod *CraftAimPart(PlayerPod *target) const;
    Pod *CastleAimPart(const CastleSense &castle) const;

    // ---- weapons ----
    void ChooseWeapon();
    void SetWeapon(int newWeapon);
    bool InTorchReach(const Vec3 &nose, const Vec3 &target) const;
    bool InCannonRange(const Vec3 &nose, const Vec3 &target) const;
    bool InClusterRange(const Vec3 &nose, const Vec3 &target) const;
    bool InMissileRange(const Vec3 &nose, const Vec3 &target) const;
    bool InTorchReachOfShield(const Vec3 &nose, const Vec3 &centre, float radius) const;
    bool InCannonRangeOfShield(const Vec3 &nose, const Vec3 &centre, float radius) const;
    bool InClusterRangeOfShield(const Vec3 &nose, const Vec3 &centre, float radius) const;

    // ---- steering: each writes turn, thrust and brake ----
    void Turn(float angleError, float deadZone);
    void SteerTo(const Vec3 &point, const Vec3 &velocity);
    void GoTo(const Vec3 &point);
    void Chase(const Vec3 &point, const Vec3 &velocity);
    void Throttle(float speedLimit);
    bool FindDetour(Vec3 &point) const;

    // ---- the goal choice ----
    void ChooseGoal();
    void Idle();

    // The own craft as the base every craft shares; null while free.
    PlayerPod *Self() const { return self; }
    void Bind(RobotCraft *robot, PlayerPod *base);
    void ClearLists();
    // The own craft's axes and the point 2 units ahead of it.
    Vec3 RightAxis() const;
    Vec3 UpAxis() const;
    Vec3 ForwardAxis() const;
    Vec3 NosePoint() const;
    // The own craft's spin about its up axis.
    float YawSpin() const;

    // The craft it steers; null while the brain is free in the pool.
    RobotCraft *craft = nullptr;
    std::unique_ptr<Goal> goals[MaxGoals];
    float turn = 0.0f, thrust = 0.0f;
    bool brake = false;
    float weaponTimer = 0.0f;
    int weapon = TorchWeapon;
    bool fire = false;
    float dockingTimer = 0.0f;
    Pod *dockingCandidate = nullptr; // compared only, never followed
    float jitterTimer = 0.0f;
    float aimJitter = 0.0f;
    int currentGoal = -1;

    CraftEntry firstGroup[MaxGroupCrafts];
    int firstGroupCount = 0;
    CraftEntry secondGroup[MaxGroupCrafts];
    int secondGroupCount = 0;
    CraftEntry hostiles[MaxHostiles];
    int hostileCount = 0;
    CastleEntry castles[MaxCastles];
    int castleCount = 0;
    ObjectEntry wantedPods[MaxWantedPods];
    int wantedPodCount = 0;
    ObjectEntry satellites[MaxSatellites];
    int satelliteCount = 0;
    ObjectEntry prisoners[MaxPrisoners];
    int prisonerCount = 0;
    int wantedCounts[PodKindCount] = {};

protected:
    // Puts the goal into the next free slot.
    void AddGoal(std::unique_ptr<Goal> goal);
    // The wanted pod counts of the Indigo brains at the current skill.
    void ApplyIndigoWanted();

private:
    PlayerPod *self = nullptr;
};

// What a brain wants: scored on every thinking turn, and the best one acts.
class Goal {
public:
    explicit Goal(Brain &owner, float w = 1.0f)
        : brain(owner)
        , weight(w)
    {
    }
    virtual ~Goal() = default;
    virtual void Reset() { }
    // 0 when the goal does not apply.
    virtual float Score() = 0;
    virtual void Act() = 0;

    Brain &brain;
    float weight;
};

// The brain kinds.
enum BrainKind : int {
    IndigoBrainKind = 1,
    ArcadeBrainKind = 2,
    DeathmatchBrainKind = 3,
    KingBrainKind = 4
};

// Four arrays of brains, one per kind, built at start-up and freed at
// shutdown.
class BrainPool {
public:
    static constexpr int PerKind = 7;
    static constexpr int KindCount = 4;

    static void Create();
    static void Destroy();
    // The first free brain of that kind, bound to the craft and reset; null
    // when all are taken or the kind is not 1 to 4.
    static Brain *Take(int kind, RobotCraft *craft);
    static void Release(Brain *brain);
};
