// The local player's craft: controls, force feedback and the target lock.
#include "world/crafts/player_craft.h"

#include "input/bindings.h"
#include "input/di_input.h"
#include "world/assets/asset_registry.h"
#include "world/crafts/craft_controls.h"
#include "world/match_link.h"

#include <algorithm>

// Since the magnitude is 0.02 v, the second test compares v with the knock already queued: after
// one of 40, a knock of 30 is dropped and one of 60 takes its place. The negated tests also turn
// away a NaN.
void QueuedForce::Knock(
    float v, float dirX, float dirZ, float baseSeconds, float perSecond, float maxSeconds)
{
    if (!(v > 5.0f) || !(v > 50.0f * magnitude)) {
        return;
    }
    magnitude = 0.02f * v;
    seconds = std::min(baseSeconds + v / perSecond, maxSeconds);
    x = dirX;
    y = dirZ;
}

// The nearest key starts at the far bound of the sweep and the extreme at the opposite one, so a
// forward sweep takes no fallback at or below -1, and a backward one none at or above 1.
TargetSweep::TargetSweep(float currentKey, bool forwardSweep)
    : current(currentKey)
    , nearest(forwardSweep ? 1.0f : -1.0f)
    , extreme(forwardSweep ? -1.0f : 1.0f)
    , forward(forwardSweep)
{
}

// A forward sweep from 0.2 offered 0.6, 0.4 and 0.5 finds 0.6, then the nearer 0.4; 0.5 is no
// longer between and can only become the fallback.
void TargetSweep::Offer(int index, float key)
{
    const bool between = forward ? key > current && key < nearest : key < current && key > nearest;
    if (between) {
        found = index;
        nearest = key;
    } else if (forward ? key > extreme : key < extreme) {
        fallback = index;
        extreme = key;
    }
}

int TargetSweep::Choice(bool hasTarget) const
{
    if (found >= 0) {
        return found;
    }
    // A craft with a target keeps it at the end of the sweep, with no wrap to the other side.
    // Without one the sweep started at 0, so the fallback lets it pick a pod on the other side.
    return hasTarget ? -1 : fallback;
}

// The joystick is left alone, so the player's choice of controller outlives a reset.
void PlayerCraft::Reset()
{
    PlayerPod::Reset();
    hyperspaceJumps = 3;
    queuedForce = {};
    hudClip = nullptr;
    lockTarget = nullptr;
    lockTimer = 0.0f;
}

bool PlayerCraft::SetController(int stick)
{
    if (stick < 0 || stick > 3) {
        stick = -1; // a profile may hold anything: no such stick is none
    }
    if (stick == joystick) {
        return true;
    }
    // The new stick is enabled before the old one is let go, so a failure leaves the player with
    // working controls.
    if (stick >= 0 && !(TheInput && TheInput->EnableJoystick(stick, true))) {
        return false;
    }
    if (joystick >= 0 && TheInput) {
        TheInput->EnableJoystick(joystick, false);
    }
    joystick = stick;
    return true;
}

void PlayerCraft::KilledBy(Pod *killer)
{
    if (state == StateDying || state == StateDown) {
        return;
    }
    Kill(killer);
    // Kill leaves the state unchanged when there is no match, so the report goes out only for a
    // death that really began.
    if (state == StateDying) {
        SendKilledBy(killer);
    }
}

void PlayerCraft::PlayQueuedForce()
{
    if (queuedForce.magnitude == 0.0f) {
        return;
    }
    if (TheInput) {
        TheInput->PlayForce(joystick, DI::SawtoothDown, Vec3 { queuedForce.x, queuedForce.y, 0.0f },
            queuedForce.magnitude, queuedForce.seconds, JoltFrequency);
    }
    // Cleared even without an input device; otherwise the old magnitude would keep blocking weaker
    // knocks in later frames.
    queuedForce.magnitude = 0.0f;
}

void PlayerCraft::UpdateControls(bool skipThink)
{
    // Comes before the state test, so a jolt queued by the fatal hit is still played.
    PlayQueuedForce();
    PlayerPod::Update(skipThink);
    if (state != StateFlying || (CurrentMatch && CurrentMatch->WaitingForPeers())) {
        return;
    }
    // The dock candidate and the lock are refreshed before the controls are read, because the
    // selection keys act on both. They stay current even while the controls are blocked.
    FindDockCandidate();
    UpdateTarget();
    if (!CurrentMatch || !CurrentMatch->ControlsBlocked()) {
        ReadControls();
    }
    blink.Advance(FrameTime);
}

void PlayerCraft::ReadControls()
{
    const CraftControls c = ReadCraftControls(PlayerBindings, joystick);
    brake = c.brake ? 1 : 0;
    if (c.nextWeapon) {
        NextWeapon();
    } else if (c.prevWeapon) {
        PrevWeapon();
    }
    // A direct choice comes after the stepping, so it has the last word when both are pressed in
    // one frame.
    if (c.selectWeapon >= 0) {
        SelectWeapon(c.selectWeapon);
    }
    AdvanceWeaponTimers();
    fireFlag = 0;
    if (c.fireHeld) {
        Pod *pod = nullptr;
        int index = 0;
        // The refusal sounds only on the press; with the button merely held it would repeat each
        // frame.
        if (!FireWeapon(pod, index) && c.firePressed) {
            PlayInterfaceSound(TheAssets ? TheAssets->selectSounds[SelectWeaponDead] : nullptr);
        }
    }
    if (c.hyperspace) {
        Hyperspace();
    }
    thrustInput = c.thrust;
    turnInput = c.turn;
    // Must follow the two inputs above, which it eases into thrust and turn.
    ApplyThrust();

    // Only the first of the selection actions acts.
    if (c.select) {
        if (podSelectMode == 1) {
            EjectPod();
            podSelectMode = 0;
        } else if (assemblyCount < MaxDockedByHand) {
            DockCandidate();
        } else {
            PlayInterfaceSound(TheAssets ? TheAssets->selectSounds[SelectWeaponDead] : nullptr);
        }
    } else if (c.remove && (podSelectMode == 1 || assemblyCount > 1)) {
        if (podSelectMode == 1) {
            AddMessage(MsgEjectEnd);
            podSelectMode = 0;
        } else {
            AddMessage(MsgEjectBegin);
            EnterPodSelect();
            podSelectMode = 1;
        }
    } else if (c.prev || c.next) {
        // The same two keys step through the pods to eject, else the dock sites of a candidate,
        // else the targets. Previous wins when both are pressed.
        if (podSelectMode == 1) {
            c.prev ? PrevPod() : NextPod();
        } else if (dockCandidate) {
            c.prev ? PrevDockSite() : NextDockSite();
        } else {
            c.prev ? TargetPrev() : TargetNext();
        }
    }
}

bool PlayerCraft::FireWeapon(Pod *&pod, int &index)
{
    // Read before the shot so that the kick matches the weapon fired, even if the base call
    // changes the selection.
    const int weapon = selectedWeapon;
    if (!PlayerPod::FireWeapon(pod, index)) {
        return false;
    }
    if (TheInput && (weapon == WeaponMissile || weapon == WeaponMine || weapon == WeaponBomb)) {
        const Vec3 kick { 0.0f, weapon == WeaponMissile ? -1.0f : 1.0f, 0.0f };
        TheInput->PlayForce(
            joystick, DI::ConstantForce, kick, KickMagnitude, KickSeconds, KickFrequency);
    }
    if (pod != this) {
        SendFire(pod, index);
    }
    return true;
}

// Projects v on the X and Z axes held in the matrix. The matrix's translation is not applied, so
// callers pass a direction or a difference of positions.
void PlayerCraft::ToCraftFrame(const Vec3 &v, float &x, float &z) const
{
    const float *m = worldMatrix.m;
    x = v.x * m[0] + v.y * m[1] + v.z * m[2];
    z = v.x * m[8] + v.y * m[9] + v.z * m[10];
}

void PlayerCraft::OnImpact(Collider *other, const Vec3 &point, const Vec3 &normal, float magnitude)
{
    float x, z;
    ToCraftFrame(normal, x, z);
    // A knock of 300 gives 0.3 + 300 / 3000 = 0.4 s here; the same strength from a blast gives 0.5
    // + 300 / 2000 = 0.65 s.
    queuedForce.Knock(magnitude, x, z, 0.3f, 3000.0f, 2.0f);
    PlayerPod::OnImpact(other, point, normal, magnitude);
}

void PlayerCraft::OnBlast(
    GrowingSphere *sphere, const Vec3 &point, const Vec3 &normal, float magnitude)
{
    float x, z;
    ToCraftFrame(normal, x, z);
    queuedForce.Knock(magnitude, x, z, 0.5f, 2000.0f, 3.0f);
    PlayerPod::OnBlast(sphere, point, normal, magnitude);
}

bool PlayerCraft::IsTargetable(const Pod *pod) const
{
    if (!pod || pod->IsDocked() || !(pod->health > 0.0f)) {
        return false;
    }
    const Vec3 d = pod->position - position;
    float x, z;
    ToCraftFrame(d, x, z);
    // The lengths are compared squared, which saves a root. The lower bound on z also keeps the
    // division in TargetKey away from zero.
    return z >= TargetAhead && Dot(d, d) <= TargetRange * TargetRange;
}

// The key is the tangent of the pod's bearing, so 1 and -1 lie 45 degrees to either side of
// straight ahead.
float PlayerCraft::TargetKey(const Pod *pod) const
{
    float x, z;
    ToCraftFrame(pod->position - position, x, z);
    return x / z; // a targetable pod is at least 55 units ahead
}

void PlayerCraft::UpdateTarget()
{
    if (!lockTarget) {
        return;
    }
    lockTimer -= FrameTime;
    if (lockTimer < 0.0f || !IsTargetable(lockTarget)) {
        lockTarget = nullptr;
    }
}

void PlayerCraft::Target(bool forward)
{
    // Renewed on each press, even when the target stays the same, so the lock runs out 3 s after
    // the last press.
    lockTimer = LockTime;
    Pod *before = lockTarget;
    // The clamp keeps the start within the sweep's bounds when the target has drifted beyond 45
    // degrees.
    const float current = lockTarget ? std::clamp(TargetKey(lockTarget), -1.0f, 1.0f) : 0.0f;
    TargetSweep sweep(current, forward);
    // Without a match there are no slots, so the loop and the choice below do not touch
    // CurrentMatch.
    const int slots = CurrentMatch ? CurrentMatch->PodTableSize() : 0;
    for (int i = 0; i < slots; i++) {
        Pod *pod = CurrentMatch->PodTableAt(i);
        // Empty slots of the table are turned away by the null test in IsTargetable.
        if (pod != lockTarget && IsTargetable(pod)) {
            sweep.Offer(i, TargetKey(pod));
        }
    }
    const int choice = sweep.Choice(lockTarget != nullptr);
    if (choice >= 0) {
        lockTarget = CurrentMatch->PodTableAt(choice);
    }
    if (lockTarget != before) {
        PlayInterfaceSound(TheAssets ? TheAssets->attachSounds[AttachSelect] : nullptr);
    }
}
