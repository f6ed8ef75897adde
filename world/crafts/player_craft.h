// The craft of the human player at this machine: every flying frame it reads
// the controls through the control bindings (keyboard, mouse and the
// player's joystick) and drives thrust, turn, weapons, docking, pod
// ejection, hyperspace and the target lock; knocks and firing kick the
// joystick through force feedback.
#pragma once

#include "world/crafts/player_pod.h"

class MmvClip;

// A force-feedback jolt waiting for the next frame: one per frame, the
// strongest knock wins.
struct QueuedForce {
    float magnitude = 0.0f, seconds = 0.0f;
    float x = 0.0f, y = 0.0f; // the direction in the craft's frame (its X and Z)

    // A knock of magnitude v from a direction in the craft's frame: queued
    // when v is above 5 and above 50 times the queued magnitude, with
    // magnitude 0.02 v and baseSeconds + v / perSecond seconds, at most
    // maxSeconds.
    void Knock(
        float v, float dirX, float dirZ, float baseSeconds, float perSecond, float maxSeconds);
};

// The sweep that picks the next target from the keys of the targetable
// pods (x / z of each pod in the craft's frame), offered in table order
// without the current target. Forward (Next) looks for the nearest key above
// the current one, below 1; backward (Prev) the nearest below it, above -1.
// The pods that miss that test keep the largest key (forward) or the
// smallest (backward) as the fallback, which counts only for a craft with no
// target.
class TargetSweep {
public:
    // current: the current target's key clamped to -1..1, 0 without one.
    TargetSweep(float current, bool forward);
    void Offer(int index, float key);
    // The index chosen, or -1 to keep what there is.
    int Choice(bool hasTarget) const;

private:
    float current, nearest, extreme;
    bool forward;
    int found = -1, fallback = -1;
};

class PlayerCraft : public PlayerPod {
public:
    // The player docks pods while the assembly holds fewer than this.
    static constexpr int MaxDockedByHand = 30;
    static constexpr float LockTime = 3.0f;
    static constexpr float TargetAhead = 55.0f;
    static constexpr float TargetRange = 800.0f;
    static constexpr int JoltFrequency = 15; // Hz
    static constexpr float KickMagnitude = 0.3f, KickSeconds = 0.15f;
    static constexpr int KickFrequency = 10; // Hz

    // ---- slots ----
    void Reset() override;
    void Explode(Pod *killer) override { KilledBy(killer); }
    void Update(bool skipThink) override { UpdateControls(skipThink); }
    using PlayerPod::Update;
    Pod *GetLockTarget() override { return lockTarget; }
    MmvClip *GetHudClip() override { return hudClip; }
    void SetHudClip(MmvClip *clip) override { hudClip = clip; }
    bool FireWeapon(Pod *&pod, int &index) override;
    void OnImpact(Collider *other, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    void OnBlast(
        GrowingSphere *sphere, const Vec3 &point, const Vec3 &normal, float magnitude) override;

    // ---- the player's controls ----
    // Switches to the player's joystick 0..3 (any other value: none). False,
    // and the old stick kept, when that stick cannot be enabled.
    bool SetController(int stick);
    void UpdateControls(bool skipThink);
    // Unless dying or down: Kill, then the report to the other machines.
    void KilledBy(Pod *killer);
    // The report of a docked pod's shot to the other machines, which the
    // network fills in.
    virtual void SendFire(Pod *, int) { }

    // ---- target lock ----
    bool IsTargetable(const Pod *pod) const;
    void UpdateTarget();
    void TargetNext() { Target(true); }
    void TargetPrev() { Target(false); }

    int joystick = -1;
    QueuedForce queuedForce;
    MmvClip *hudClip = nullptr; // not owned
    Pod *lockTarget = nullptr;
    float lockTimer = 0.0f;

private:
    void PlayQueuedForce();
    void ReadControls();
    // The pod's key for the target sweep: x / z of its place in this frame.
    float TargetKey(const Pod *pod) const;
    void Target(bool forward);
    // A direction in world space in the craft's frame: its X and Z.
    void ToCraftFrame(const Vec3 &v, float &x, float &z) const;
};
