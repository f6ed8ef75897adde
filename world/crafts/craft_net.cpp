// A craft's part in network play: its packed state, the object messages it
// sends about itself and the kill report it takes.
#include "core/log.h"
#include "net/net_pack.h"
#include "world/crafts/player_craft.h"
#include "world/match_link.h"

// Tells other machines of a craft's make-up, shots, couplings, prisoners and death, and packs its
// regular state. The senders need a running match and a header from NetHeader, and apart from the
// config and the kill report also StateFlying; if a test fails the message is dropped without a
// log line. The projectile reports first use FindProjectile to turn a projectile into the pod and
// index that a message can carry. Of incoming messages only the kill report is handled here.
bool PlayerPod::NetHeader(ObjectHeader &header)
{
    return LocalObjectHeader(GetNetObject(), header);
}

AssemblyView PlayerPod::Assembly()
{
    return AssemblyOf(*this);
}

void PlayerPod::SendConfig(std::uint32_t system)
{
    ObjectHeader h;
    if (!CurrentMatch || !NetHeader(h)) {
        return;
    }
    CraftConfig c;
    c.state = state;
    c.lives = lives;
    const AssemblyView a = Assembly();
    // The craft itself counts as one pod, so four links make a podCount of 5, and the link array
    // is filled to at most one less than MaxConfigPods.
    c.podCount = 1 + AssemblyLinks(a, c.pods, MaxConfigPods - 1);
    c.prisonerCount = AssemblyPrisoners(a, c.prisoners, MaxConfigPrisoners);
    std::uint8_t out[MaxObjectMessage];
    SendObjectMessage(out, BuildCraftConfig(out, sizeof out, h, c), system);
}

void PlayerPod::SendFire(Pod *pod, int index)
{
    ObjectHeader h;
    // The craft itself is turned away as the firing pod here, while the target and point messages
    // name it by SelfPodId.
    if (pod && pod != this && state == StateFlying && CurrentMatch && NetHeader(h)) {
        SendFireMessage(h, this, pod, index);
    }
}

void PlayerPod::SendFireAtTarget(Pod *pod, int index, Pod *target)
{
    ObjectHeader h;
    if (!pod || !target || state != StateFlying || !CurrentMatch || !NetHeader(h)) {
        return;
    }
    FireAtTargetMessage m;
    m.pod = pod == this ? SelfPodId : pod->objectId;
    m.shot = static_cast<std::uint16_t>(index);
    m.target = ObjectRefOf(target);
    std::uint8_t out[MaxObjectMessage];
    SendObjectMessage(out, BuildFireAtTarget(out, sizeof out, h, m), 0);
}

void PlayerPod::SendFireAtPoint(Pod *pod, int index, const Vec3 &point)
{
    ObjectHeader h;
    if (!pod || state != StateFlying || !CurrentMatch || !NetHeader(h)) {
        return;
    }
    FireAtPointMessage m;
    m.pod = pod == this ? SelfPodId : pod->objectId;
    m.shot = static_cast<std::uint16_t>(index);
    m.point = point;
    std::uint8_t out[MaxObjectMessage];
    SendObjectMessage(out, BuildFireAtPoint(out, sizeof out, h, m), 0);
}

void PlayerPod::SendCouple(Pod *pod, Pod *parentPod, int dockIndex)
{
    ObjectHeader h;
    if (!pod || !parentPod || state != StateFlying || !CurrentMatch || !NetHeader(h)) {
        return;
    }
    CoupleMessage m;
    m.link.pod = pod->objectId;
    // The dock is cut to six bits and the parent id to ten: dock 66 would go out as 2, and id 1027
    // as 3. A parent that is the craft itself goes out as SelfParentId.
    m.link.dock = static_cast<std::uint8_t>(dockIndex & 63);
    m.link.parent = parentPod == this ? SelfParentId
                                      : static_cast<std::uint16_t>(parentPod->objectId & 0x3FF);
    std::uint8_t out[MaxObjectMessage];
    SendObjectMessage(out, BuildCouple(out, sizeof out, h, m), 0);
}

void PlayerPod::SendKilledBy(Pod *killer)
{
    ObjectHeader h;
    // The state is not tested, so the report still goes out when the craft has already left
    // StateFlying.
    if (CurrentMatch && NetHeader(h)) {
        SendKilledByMessage(h, killer);
    }
}

void PlayerPod::SendPrisonerToCapsule(Pod *prisoner, int capsuleId)
{
    ObjectHeader h;
    if (!prisoner || capsuleId < 0 || state != StateFlying || !CurrentMatch || !NetHeader(h)) {
        return;
    }
    PrisonerToCapsuleMessage m;
    m.prisoner = prisoner->objectId;
    m.capsule = static_cast<std::uint16_t>(capsuleId);
    std::uint8_t out[MaxObjectMessage];
    SendObjectMessage(out, BuildPrisonerToCapsule(out, sizeof out, h, m), 0);
}

void PlayerPod::ReportPrisonerToCapsule(Pod *prisoner, int capsuleId)
{
    // Only the machine that owns the craft reports, so a remote copy running the same code does
    // not send it twice.
    if (IsLocal()) {
        SendPrisonerToCapsule(prisoner, capsuleId);
    }
}

bool PlayerPod::FindProjectile(const Projectile *projectile, Pod *&pod, int &index) const
{
    for (int i = 0; i < assemblyCount; ++i) {
        // Each pod asked overwrites index, so it holds a usable value only when the method returns
        // true. Empty slots of the assembly are skipped.
        if (assembly[i] && (index = assembly[i]->ProjectileIndex(projectile)) >= 0) {
            pod = assembly[i];
            return true;
        }
    }
    return false;
}

void PlayerPod::ReportProjectileTarget(Projectile *projectile, Pod *target)
{
    Pod *pod = nullptr;
    int index = -1;
    if (IsLocal() && FindProjectile(projectile, pod, index)) {
        SendFireAtTarget(pod, index, target);
    }
}

void PlayerCraft::ReportDetonation(Projectile *projectile, const Vec3 &point)
{
    Pod *pod = nullptr;
    int index = -1;
    // Only projectiles found in a mine or bomb pod are reported by point; for other kinds nothing
    // is sent.
    if (FindProjectile(projectile, pod, index)
        && (pod->kind == MinePodKind || pod->kind == BombPodKind)) {
        SendFireAtPoint(pod, index, point);
    }
}

void PlayerPod::PackState(NetObjectState &out) const
{
    out = NetObjectState {};
    // The torch and brake bits are OR-ed in below, so the flags have to start from zero.
    out.flags = 0;
    // Of the spin only the yaw part, spin.y, is sent.
    out.SetMotion(place, radius, orientation, velocity, spin.y);
    out.SetValue24(score);
    out.SetUnit8(health);
    out.SetSign(thrustInput, NetObjectState::ThrustShift);
    out.SetThirds(turnInput, NetObjectState::TurnShift);
    out.SetField(selectedWeapon, NetObjectState::WeaponShift, 3);
    if (fireFlag) {
        out.flags |= NetObjectState::TorchBit;
    }
    if (brake) {
        out.flags |= NetObjectState::BrakeBit;
    }
    out.SetField(state, NetObjectState::StateShift, 2);
    out.SetField(lives, NetObjectState::LivesShift, 4);
}

void PlayerPod::ReceiveObjectMessage(const void *message, int length, std::uint32_t sender)
{
    ObjectHeader h;
    // The type is read only after Decode has succeeded, so a message that does not decode is
    // dropped.
    if (h.Decode(message, length) && h.type == ObjKilledBy) {
        RecvKilledBy(message, length, sender);
    }
}

void PlayerPod::RecvKilledBy(const void *message, int length, std::uint32_t sender)
{
    Pod *killer = nullptr;
    if (!ReadKillReport("PlayerPod::RecvKilledBy", message, length, sender, killer)) {
        return;
    }
    // A late or repeated report must not start a second death on a craft that is already dying or
    // down.
    if (!CurrentMatch || state == StateDying || state == StateDown) {
        return;
    }
    // The base kill: the machine that saw the death has reported it.
    PlayerPod::Kill(killer);
}
