// A computer-driven craft: a brain from the brain pool sets the inputs a
// player's controls would, and the robot docks, picks weapons and fires as it
// says. A robot without a brain drifts with zero inputs.
#pragma once

#include "world/crafts/player_pod.h"

class Brain;

class RobotCraft : public PlayerPod {
public:
    // A robot takes no more than this many pods of one kind (for the kinds
    // counted below).
    static constexpr int MaxPodsOfKind = 4;

    // ---- slots ----
    void Reset() override;
    void Explode(Pod *killer) override { Kill(killer); }
    void AttachBrain(int kind) override;
    void DetachBrain() override;
    void Update(bool skipThink) override { Think(skipThink); }
    using PlayerPod::Update;
    bool CanAcceptPod(Pod *pod) override;
    bool IsComputerControlled() const override { return true; }
    bool CanDockAt(const DockSite &site, Pod *pod) override { return RobotCanDockAt(site, pod); }
    bool FireWeapon(Pod *&pod, int &index) override;
    // 0.5, 0.75 or 1.0 for skill levels 0, 1 and higher; scales thrust and turn.
    float SpeedFactor() const override;

    void Think(bool skipThink);
    // Unless dying or down: the craft dies, the brain forgets what it was
    // doing (its goals stay), and the killer is reported.
    void Kill(Pod *killer);
    // The report of a shot to the other machines, which the network fills in.
    virtual void SendFire(Pod *, int) { }

    Brain *brain = nullptr; // the brain pool's
};
