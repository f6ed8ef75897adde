// The goals a brain chooses among and the four brain kinds built from them.
#pragma once

#include "world/brains/brain.h"
#include "world/crafts/player_pod.h"

class Missile;

// What the brains read of a craft.
inline bool IsFlying(const PlayerPod &c)
{
    return c.state == 1;
}
inline bool IsEnemy(const PlayerPod &c)
{
    return c.indigo != 0;
}
inline int ListCount(const MainPod &c, MainPod::ListKind list)
{
    return c.lists[list].count;
}
inline float WeakestHealth(const PlayerPod &c)
{
    return c.weakestHealth;
}
inline Vec3 MatrixAxis(const Matrix &m, int row)
{
    return { m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2] };
}

// The firepower factor of a pod count: base with none, a step more for each
// of the first three, 1 from four on.
float FirepowerStep(int count, float base, float step);

class AttackCraftGoal : public Goal {
public:
    using Goal::Goal;
    float Score() override;
    void Act() override;
    int target = -1;
    float strafeTimer = 0.0f;
    bool strafe = false;
};

class InterceptGoal : public Goal {
public:
    using Goal::Goal;
    float Score() override;
    void Act() override;
    int intruder = -1;
    int castle = -1;
};

class FetchPrisonerGoal : public Goal {
public:
    FetchPrisonerGoal(Brain &owner, bool steers, float w = 1.0f)
        : Goal(owner, w)
        , steering(steers)
    {
    }
    float Score() override;
    void Act() override;
    bool steering;
};

class EvadeMissileGoal : public Goal {
public:
    using Goal::Goal;
    float Score() override;
    void Act() override;
    // Found and used on the same turn only.
    Missile *missile = nullptr;
};

class CollectPodGoal : public Goal {
public:
    using Goal::Goal;
    float Score() override;
    void Act() override;
};

class WanderGoal : public Goal {
public:
    using Goal::Goal;
    float Score() override;
    void Act() override;
};

class GuardCastleGoal : public Goal {
public:
    using Goal::Goal;
    float Score() override;
    void Act() override;
    int target = -1;
};

class AttackCastleGoal : public Goal {
public:
    using Goal::Goal;
    float Score() override;
    void Act() override;
    int target = -1;
};

class DeliverPrisonerGoal : public Goal {
public:
    using Goal::Goal;
    float Score() override;
    void Act() override;
};

class RetreatGoal : public Goal {
public:
    using Goal::Goal;
    float Score() override;
    void Act() override;
    int target = -1;
};

class HoldZoneGoal : public Goal {
public:
    using Goal::Goal;
    float Score() override;
    void Act() override;
};

class ZoneAttackGoal : public Goal {
public:
    using Goal::Goal;
    float Score() override;
    void Act() override;
    int target = -1;
};

class ZoneRamGoal : public Goal {
public:
    using Goal::Goal;
    float Score() override;
    void Act() override;
    int target = -1;
};

// The arcade levels' enemy robots.
class IndigoBrain : public Brain {
public:
    IndigoBrain();
    void Reset() override;
    bool AvoidSecondGroup() const override { return true; }
    bool AvoidSatellites() const override { return true; }
    bool AttackFirstGroup() const override { return true; }
};

// Computer-driven participants of arcade matches.
class ArcadeBrain : public Brain {
public:
    ArcadeBrain();
    bool AvoidFirstGroup() const override { return true; }
    bool AvoidSatellites() const override { return true; }
    bool AttackSecondGroup() const override { return true; }
};

// Computer-driven participants of deathmatches.
class DeathmatchBrain : public Brain {
public:
    DeathmatchBrain();
    bool AvoidSatellites() const override { return true; }
    bool AttackFirstGroup() const override { return true; }
    bool AttackSecondGroup() const override { return true; }
};

// Computer-driven participants of the king-of-the-zone mode.
class KingBrain : public Brain {
public:
    KingBrain();
    bool AvoidSatellites() const override { return true; }
    bool AttackFirstGroup() const override { return true; }
    bool AttackSecondGroup() const override { return true; }
};

// A brain of that kind (1 to 4), or null.
std::unique_ptr<Brain> NewBrain(int kind);
