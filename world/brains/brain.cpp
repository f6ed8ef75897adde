// The skill settings and the thinking cycle.
#include "world/brains/brain.h"

#include "core/app.h"
#include "world/crafts/player_pod.h"

#include <array>

namespace {

// Holds the skill settings and runs the thinking cycle of a brain. The skill level is one value
// shared by all brains: the AI getters read it on each call, while the wanted pod counts take it
// over only in Reset. Think counts its timers down every frame and, on a thinking turn, scans
// first, then lets the best goal steer, then chooses the weapon. Bind must come before Think can
// do more than run the weapon and jitter timers.
struct SkillSettings {
    float weaponChangeDelay;
    float dockingDelay;
    float aimJitter;
    float speedFactor;
};

constexpr SkillSettings Skills[3] = {
    { 2.0f, 1.0f, 0.08726647f, 0.5f },
    { 1.5f, 0.5f, 0.05235988f, 0.75f },
    { 1.0f, 0.25f, 0.017453292f, 1.0f },
};

int skillLevel = 0;

const SkillSettings &Skill()
{
    // Clamped at both ends because the stored level has no upper limit: level 5 reads the last
    // row.
    return Skills[skillLevel < 0 ? 0 : (skillLevel > 2 ? 2 : skillLevel)];
}

// Wanted pod counts by skill, for the kinds the skill limits.
struct WantedCounts {
    int cargo, fuel, engine, solar, cannon, cluster, missile, turret, mine, bomb;
};

void ApplyWanted(int (&counts)[PodKindCount], const WantedCounts &w)
{
    counts[CargoPodKind] = w.cargo;
    counts[FuelPodKind] = w.fuel;
    counts[EnginePodKind] = w.engine;
    counts[SolarPanelKind] = w.solar;
    counts[CannonPodKind] = w.cannon;
    counts[ClusterPodKind] = w.cluster;
    counts[MissilePodKind] = w.missile;
    counts[TurretPodKind] = w.turret;
    counts[MinePodKind] = w.mine;
    counts[BombPodKind] = w.bomb;
}

constexpr WantedCounts NormalWanted[2] = {
    { 2, 1, 1, 3, 1, 1, 1, 0, 0, 0 },
    { 5, 2, 2, 5, 2, 2, 1, 1, 0, 0 },
};
constexpr WantedCounts IndigoWanted[3] = {
    { 3, 1, 1, 3, 1, 1, 1, 0, 0, 0 },
    { 4, 1, 1, 4, 2, 1, 1, 0, 0, 0 },
    { 5, 2, 2, 5, 3, 2, 1, 2, 0, 0 },
};

} // namespace

namespace AI {
void SetSkillLevel(int level)
{
    skillLevel = level < 0 ? 0 : level;
}
int SkillLevel()
{
    return skillLevel;
}
float WeaponChangeDelay()
{
    return Skill().weaponChangeDelay;
}
float DockingDelay()
{
    return Skill().dockingDelay;
}
float AimJitterAngle()
{
    return Skill().aimJitter;
}
float ThinkInterval()
{
    return 0.099f;
}
float SkillFactor()
{
    return Skill().speedFactor;
}
} // namespace AI

Brain::Brain() = default;
Brain::~Brain() = default;

void Brain::Bind(RobotCraft *robot, PlayerPod *base)
{
    craft = robot;
    self = base;
}

void Brain::AddGoal(std::unique_ptr<Goal> goal)
{
    for (auto &slot : goals) {
        if (!slot) {
            // Slots fill from the front, so the order of the AddGoal calls is the order in which
            // goals are scored.
            slot = std::move(goal);
            return;
        }
    }
}

void Brain::ClearLists()
{
    firstGroupCount = secondGroupCount = hostileCount = castleCount = 0;
    wantedPodCount = satelliteCount = prisonerCount = 0;
}

void Brain::Reset()
{
    currentGoal = -1;
    ClearLists();
    ClearOutputs();
    jitterTimer = 0.0f;
    aimJitter = 0.0f;
    for (int &count : wantedCounts) {
        count = NoLimit;
    }
    // NormalWanted has rows for levels 0 and 1 only. From level 2 up every kind keeps NoLimit.
    if (AI::SkillLevel() < 2) {
        ApplyWanted(wantedCounts, NormalWanted[AI::SkillLevel()]);
    }
    for (auto &goal : goals) {
        if (goal) {
            goal->Reset();
        }
    }
}

void Brain::ApplyIndigoWanted()
{
    ApplyWanted(wantedCounts, IndigoWanted[AI::SkillLevel() < 2 ? AI::SkillLevel() : 2]);
}

void Brain::ClearOutputs()
{
    turn = thrust = 0.0f;
    brake = false;
    weaponTimer = 0.0f;
    weapon = TorchWeapon;
    fire = false;
    dockingTimer = 0.0f;
    dockingCandidate = nullptr;
}

void Brain::Think(bool skipThink)
{
    weaponTimer -= FrameTime;
    jitterTimer -= FrameTime;
    // The aim error is drawn anew every 2 units of time and held in between, so the aim does not
    // tremble from frame to frame.
    if (jitterTimer < 0.0f) {
        jitterTimer = 2.0f;
        aimJitter = Random::Float() * AI::AimJitterAngle();
    }
    if (!self) {
        return;
    }
    if (!skipThink) {
        Scan();
        ChooseGoal();
        ChooseWeapon();
    }
    // A new candidate restarts the delay and the same one lets it run below zero, which is what
    // DockingDelayOver tests.
    if (self->dockCandidate == dockingCandidate) {
        dockingTimer -= FrameTime;
    } else {
        dockingCandidate = self->dockCandidate;
        dockingTimer = AI::DockingDelay();
    }
}

void Brain::ChooseGoal()
{
    currentGoal = -1;
    float best = 0.0f;
    for (int i = 0; i < MaxGoals; i++) {
        if (goals[i]) {
            const float score = goals[i]->Score();
            // Strictly greater: a goal scoring 0 is never chosen, and on a tie the earlier slot
            // wins.
            if (score > best) {
                best = score;
                currentGoal = i;
            }
        }
    }
    // Cleared before acting, so a goal that writes nothing leaves the craft without turn or
    // thrust.
    turn = thrust = 0.0f;
    brake = false;
    if (currentGoal >= 0) {
        goals[currentGoal]->Act();
    } else {
        Idle();
    }
}

void Brain::Idle()
{
    brake = true;
    const float s = Dot(self->worldVelocity, ForwardAxis());
    // Thrusts against the motion along the forward axis: at 30 it gives -1, at -50 it gives 1, and
    // from -40 to 20 the brake works alone.
    thrust = s > 20.0f ? -1.0f : (s < -40.0f ? 1.0f : 0.0f);
}
