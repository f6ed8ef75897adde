// The robot craft: its brain's outputs as inputs, its docking rules and its
// skill's speed.
#include "world/brains/robot_craft.h"

#include "world/brains/brain.h"
#include "world/match_link.h"

#include <algorithm>

// Drives a craft from a brain's outputs instead of a player's controls. AttachBrain takes a brain
// from the pool and binds it to the craft, which holds it until DetachBrain gives it back. Think
// then runs the base update, lets the brain decide, and copies its turn, thrust and brake into the
// craft's inputs. Docking, weapon choice and firing follow in that order, and shots and deaths are
// passed on through the Send methods.
void RobotCraft::Reset()
{
    PlayerPod::Reset();
    if (brain) {
        brain->Reset();
    }
}

void RobotCraft::AttachBrain(int kind)
{
    // The old brain goes back to the pool first; overwriting the pointer would lose it.
    DetachBrain();
    brain = BrainPool::Take(kind, this);
    if (brain) {
        brain->Bind(this, this); // the pool knows the robot, not the craft it is
    }
}

void RobotCraft::DetachBrain()
{
    if (brain) {
        BrainPool::Release(brain);
        brain = nullptr;
    }
}

float RobotCraft::SpeedFactor() const
{
    const int level = AI::SkillLevel();
    return level <= 0 ? 0.5f : level == 1 ? 0.75f : 1.0f;
}

void RobotCraft::Think(bool skipThink)
{
    PlayerPod::Update(skipThink);
    // Tested after the base update, which runs in every state. Returning here leaves the inputs as
    // they were.
    if (state != StateFlying || (CurrentMatch && CurrentMatch->WaitingForPeers())) {
        return;
    }
    if (!skipThink) {
        FindDockCandidate();
    }
    if (brain) {
        brain->Think(skipThink);
    }
    // An output beyond full deflection is cut to it: 1.7 becomes 1.0.
    turnInput = brain ? std::clamp(brain->turn, -1.0f, 1.0f) : 0.0f;
    thrustInput = brain ? std::clamp(brain->thrust, -1.0f, 1.0f) : 0.0f;
    ApplyThrust();
    brake = brain && brain->brake ? 1 : 0;
    if (!brain) {
        AdvanceWeaponTimers();
        fireFlag = 0;
        return;
    }
    if (dockCandidate && brain->DockingDelayOver()) {
        DockCandidate();
    }
    SelectWeapon(brain->weapon);
    AdvanceWeaponTimers();
    fireFlag = 0;
    if (brain->fire) {
        Pod *pod = nullptr;
        int index = 0;
        FireWeapon(pod, index);
    }
}

bool RobotCraft::CanAcceptPod(Pod *pod)
{
    if (!PlayerPod::CanAcceptPod(pod)) {
        return false;
    }
    switch (pod->kind) {
    case EnginePodKind:
    case FuelPodKind:
    case CannonPodKind:
    case BombPodKind:
    case MinePodKind:
    case MissilePodKind:
    case ClusterPodKind:
        break;
    default:
        return true;
    }
    // Counted over the whole tree: a kind list holds only four.
    int sameKind = 0;
    for (int i = 1; i < assemblyCount; i++) {
        sameKind += assembly[i] && assembly[i]->kind == pod->kind ? 1 : 0;
    }
    // With four fuel pods in the tree the count is 4, so a fifth is refused.
    return sameKind < MaxPodsOfKind;
}

bool RobotCraft::FireWeapon(Pod *&pod, int &index)
{
    if (!PlayerPod::FireWeapon(pod, index)) {
        return false;
    }
    SendFire(pod, index);
    return true;
}

void RobotCraft::Kill(Pod *killer)
{
    if (state == StateDying || state == StateDown) {
        return;
    }
    PlayerPod::Kill(killer);
    if (state != StateDying) {
        return; // no match: nothing died
    }
    if (brain) {
        brain->ClearOutputs();
    }
    SendKilledBy(killer);
}
