// The skill settings, the brain pool and the thinking cycle.
#include "world/brain.h"

namespace AI {
// Gives the AI settings, the brain and the pool bodies that do almost nothing. The settings answer
// with constants, so setting a skill level changes none of them. Thinking, scanning and steering
// leave turn, thrust and brake as they were, and the range tests say no. Bind is the one method
// that stores anything.
void SetSkillLevel(int) { }
int SkillLevel()
{
    return 0;
}
float WeaponChangeDelay()
{
    return 2.0f;
}
float DockingDelay()
{
    return 1.0f;
}
float AimJitterAngle()
{
    return 0.0f;
}
float ThinkInterval()
{
    return 0.099f;
}
float SkillFactor()
{
    return 0.5f;
}
} // namespace AI

Brain::Brain() = default;
Brain::~Brain() = default;

void Brain::Reset() { }
float Brain::ScorePod(Pod *)
{
    return 0.0f;
}
void Brain::Think(bool) { }
void Brain::ClearOutputs() { }
void Brain::Scan() { }
// Reports the point as out of range and leaves the direction and cost arguments unwritten, so a
// caller must not read them after a negative score.
float Brain::ScanScore(const Vec3 &, float, Vec3 &, float &) const
{
    return -1.0f;
}
Pod *Brain::CraftAimPart(PlayerPod *) const
{
    return nullptr;
}
Pod *Brain::CastleAimPart(const CastleSense &) const
{
    return nullptr;
}
void Brain::ChooseWeapon() { }
void Brain::SetWeapon(int) { }
bool Brain::InTorchReach(const Vec3 &, const Vec3 &) const
{
    return false;
}
bool Brain::InCannonRange(const Vec3 &, const Vec3 &) const
{
    return false;
}
bool Brain::InClusterRange(const Vec3 &, const Vec3 &) const
{
    return false;
}
bool Brain::InMissileRange(const Vec3 &, const Vec3 &) const
{
    return false;
}
bool Brain::InTorchReachOfShield(const Vec3 &, const Vec3 &, float) const
{
    return false;
}
bool Brain::InCannonRangeOfShield(const Vec3 &, const Vec3 &, float) const
{
    return false;
}
bool Brain::InClusterRangeOfShield(const Vec3 &, const Vec3 &, float) const
{
    return false;
}
void Brain::Turn(float, float) { }
void Brain::SteerTo(const Vec3 &, const Vec3 &) { }
void Brain::GoTo(const Vec3 &) { }
void Brain::Chase(const Vec3 &, const Vec3 &) { }
void Brain::Throttle(float) { }
bool Brain::FindDetour(Vec3 &) const
{
    return false;
}
void Brain::ChooseGoal() { }
void Brain::Idle() { }
// Keeps both pointers without owning them.
void Brain::Bind(RobotCraft *robot, PlayerPod *base)
{
    craft = robot;
    self = base;
}
void Brain::AddGoal(std::unique_ptr<Goal>) { }
void Brain::ClearLists() { }

void BrainPool::Create() { }
void BrainPool::Destroy() { }
// Hands out no brain for any kind, so callers must cope with null.
Brain *BrainPool::Take(int, RobotCraft *)
{
    return nullptr;
}
void BrainPool::Release(Brain *) { }
