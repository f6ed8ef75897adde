// The proxy of a remote craft.
#include "world/pools/network_player.h"

#include "core/app.h"
#include "core/log.h"
#include "world/brains/brain.h"
#include "world/match_link.h"

#include <algorithm>

// Keeps a craft flown by another machine in step with that machine's reports. ApplyState feeds
// received states to the motion and copies the discrete fields, and UpdateFromPredictors later
// asks the same motion for the body at the owner's present time. One-off events such as shots,
// couplings and configurations come through ReceiveObjectMessage, which hands them to a handler by
// type. The handlers need a current match before they change the craft.
void NetworkPlayer::Reset()
{
    PlayerPod::Reset();
    motion.Reset();
}

void NetworkPlayer::Explode(Pod *killer)
{
    // A craft already dying or down is not killed again, so a second call sends no second report.
    if (state == StateDying || state == StateDown) {
        return;
    }
    Kill(killer);
    // The report goes out only if Kill really left the craft dying.
    if (state == StateDying) {
        SendKilledBy(killer);
    }
}

void NetworkPlayer::Update(bool skipThink)
{
    PlayerPod::Update(skipThink);
    if (state == StateFlying) {
        ApplyThrust();
    }
}

bool NetworkPlayer::IsComputerControlled() const
{
    return GetKind() == PodNetObject::ComputerCraft || GetKind() == PodNetObject::EnemyCraft;
}

float NetworkPlayer::SpeedFactor() const
{
    if (!IsComputerControlled()) {
        return 1.0f;
    }
    const int level = AI::SkillLevel();
    return level <= 0 ? 0.5f : level == 1 ? 0.75f : 1.0f;
}

bool NetworkPlayer::NetHeader(ObjectHeader &header)
{
    return ProxyObjectHeader(*this, header);
}

float NetworkPlayer::OwnerNow() const
{
    // The offset is local time minus the owner's: at 100 s here with an offset of 3 s, the owner's
    // clock reads 97 s.
    return ElapsedTime.load(std::memory_order_relaxed) - GetOwnerClockOffset();
}

// ---- states ----

void NetworkPlayer::ApplyState(const NetObjectState &s, float clock)
{
    const int newState = s.GetField(NetObjectState::StateShift, 2);
    // Once the craft is dying here, a state that still shows it flying or launching must not
    // revive it; only dying or down gets through.
    if (state == StateDying && newState != StateDying && newState != StateDown) {
        return;
    }
    // This comes before the fields are written, so a refused state leaves health, weapon, score
    // and the rest as they were.
    if (!motion.Feed(s, clock, OwnerNow())) {
        Log::Printf("NetworkPlayer::ApplyState refused a damaged state\n");
        return;
    }
    // A report can lower health but never raise it: 0.4 here against a reported 0.7 stays 0.4.
    health = std::min(health, s.GetUnit8());
    thrustInput = s.GetSign(NetObjectState::ThrustShift);
    turnInput = std::clamp(s.GetThirds(NetObjectState::TurnShift), -1.0f, 1.0f);
    const int weapon = s.GetField(NetObjectState::WeaponShift, 3);
    if (weapon < WeaponCount && weapon != selectedWeapon) {
        SelectWeapon(weapon);
    }
    // Only the torch burns from the state's flag; other weapons' shots arrive as separate fire
    // messages.
    fireFlag = weapon == WeaponTorch && (s.flags & NetObjectState::TorchBit) ? 1 : 0;
    SetState(newState);
    brake = (s.flags & NetObjectState::BrakeBit) ? 1 : 0;
    lives = s.GetField(NetObjectState::LivesShift, 4);
    score = s.GetValue24();
}

void NetworkPlayer::UpdateFromPredictors()
{
    MainPod::UpdateBody();
    // Follow works on a copy of the current body, and its results are written back before the
    // transform is refreshed.
    ProxyBody body { place, radius, orientation, velocity, spin };
    motion.Follow(OwnerNow(), body);
    SetPlace(body.place, body.radius);
    orientation = body.orientation;
    velocity = body.velocity;
    spin = body.spin;
    RefreshTransform();
    if (state == StateLaunch) {
        // The launch pitch turns the matrix alone, so orientation stays as the motion gave it and
        // the pitch doesn't build up there.
        worldMatrix.RotateXFast(ProxyMotion::LaunchPitch(radius));
    }
    UpdateDockedPods();
    UpdateExhaust(easedThrust > 0.0f, easedTurn, engineThrust);
    UpdateEngineSounds();
}

// ---- messages ----

void NetworkPlayer::ReceiveObjectMessage(const void *message, int length, std::uint32_t sender)
{
    ObjectHeader h;
    if (!h.Decode(message, length)) {
        return;
    }
    switch (h.type) {
    case ObjCraftConfig:
    case ObjFire:
    case ObjFireAtTarget:
    case ObjFireAtPoint:
    case ObjCouple:
    case ObjPrisonerToCapsule:
        if (!ObjectSenderAllowed(h.type, sender, GetOwnerSystem())) {
            LogRefusedMessage("NetworkPlayer", h.type, sender, ObjectFault::Sender);
            return;
        }
        break;
    case ObjKilledBy:
        RecvKilledBy(message, length, sender);
        return;
    default:
        return;
    }
    switch (h.type) {
    case ObjCraftConfig:
        RecvConfig(message, length, sender);
        break;
    case ObjFire:
    case ObjFireAtTarget:
    case ObjFireAtPoint:
        RecvShot(h.type, message, length, sender);
        break;
    case ObjCouple:
        RecvCouple(message, length, sender);
        break;
    // Only ObjPrisonerToCapsule can get here, as the first switch returned for the types not
    // listed below it.
    default:
        RecvPrisonerToCapsule(message, length, sender);
        break;
    }
}

void NetworkPlayer::RecvConfig(const void *message, int length, std::uint32_t sender)
{
    CraftConfig c;
    const ObjectFault parsed = ParseCraftConfig(message, length, c);
    const AssemblyView a = Assembly();
    if (CheckConfig("NetworkPlayer::RecvConfig", ObjCraftConfig, sender, parsed, a, c.podCount)
            != ObjectFault::None
        || !CurrentMatch) {
        return;
    }
    SetState(c.state);
    lives = c.lives;
    ConfigReport report;
    ApplyAssemblyConfig(a, c.pods, c.podCount - 1, c.prisoners, c.prisonerCount, report);
}

void NetworkPlayer::RecvShot(int type, const void *message, int length, std::uint32_t sender)
{
    if (CurrentMatch && state == StateFlying) {
        // Half the latency stands for the one-way trip: 0.2 s gives a lead of 0.1 s, held between
        // 0 and MaxFireLead.
        const float lead = std::clamp(GetOwnerLatency() * 0.5f, 0.0f, MaxFireLead);
        ReplayShotReport(this, type, message, length, sender, "NetworkPlayer::RecvShot", lead);
    }
}

void NetworkPlayer::RecvCouple(const void *message, int length, std::uint32_t sender)
{
    CoupleMessage m;
    if (const ObjectFault f = ParseCouple(message, length, m); f != ObjectFault::None) {
        LogRefusedMessage("NetworkPlayer::RecvCouple", ObjCouple, sender, f);
        return;
    }
    if (!CurrentMatch || state != StateFlying) {
        return;
    }
    Pod *pod = PodById(m.link.pod);
    if (!pod) {
        Log::Printf("NetworkPlayer::RecvCouple - can't find pod\n");
        return;
    }
    if (pod->health <= 0.0f) {
        Log::Printf("NetworkPlayer::RecvCouple - pod is dead\n");
        return;
    }
    const AssemblyView a = Assembly();
    if (pod->parent) {
        const Pod *host = ConfigParent(a, m.link.parent);
        // A repeated message for a pod already on that parent changes nothing; a pod docked
        // elsewhere is undocked first.
        if (pod->parent == host && pod->rootCraft == this) {
            return;
        }
        Log::Printf("NetworkPlayer::RecvCouple - pod already parented\n");
        pod->Undock(true);
    }
    // Prisoners board the craft itself, so the message's parent and dock are not used for them.
    if (pod->kind == PrisonerKind) {
        pod->Dock(this, PassengerDock);
        return;
    }
    Pod *host = nullptr;
    for (int i = 0; i < assemblyCount && !host; ++i) {
        Pod *p = assembly[i];
        // The craft answers to SelfParentId, other pods to the low ten bits of their id: 0x1405
        // matches 5.
        if (p && (p == this ? SelfParentId : (p->objectId & 0x3FF)) == m.link.parent) {
            host = p;
        }
    }
    if (!host) {
        Log::Printf("NetworkPlayer::RecvCouple - can't find host\n");
        return;
    }
    // The dock number comes from a peer; with six dock points, 0 to 5 pass and 6 is refused.
    if (m.link.dock >= host->dockPointCount) {
        LogRefusedMessage("NetworkPlayer::RecvCouple", ObjCouple, sender, ObjectFault::Dock);
        return;
    }
    pod->Dock(host, m.link.dock);
}

void NetworkPlayer::RecvPrisonerToCapsule(const void *message, int length, std::uint32_t sender)
{
    PrisonerToCapsuleMessage m;
    if (const ObjectFault f = ParsePrisonerToCapsule(message, length, m); f != ObjectFault::None) {
        LogRefusedMessage("NetworkPlayer::RecvPrisonerToCapsule", ObjPrisonerToCapsule, sender, f);
        return;
    }
    Pod *p = PodById(m.prisoner);
    // Only the prisoner at the head of the list can move to a capsule; a message naming another is
    // ignored.
    if (!CurrentMatch || !p || prisonerCount <= 0 || prisoners[0] != p) {
        return;
    }
    CurrentMatch->CapsuleTakesPrisoner(m.capsule, this);
}
