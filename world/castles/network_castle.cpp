// The proxies of remote castles and saucers.
#include "world/castles/network_castle.h"

#include "core/app.h"
#include "core/log.h"
#include "world/assets/asset_registry.h"
#include "world/castles/castle_pool.h"
#include "world/castles/castle_shield.h"
#include "world/match_link.h"

#include <algorithm>
#include <cstring>

// Moves and updates castles and saucers that another machine owns. ApplyState feeds each received
// state into the motion predictors, and UpdateFromPredictors later pulls the body toward the
// prediction for the owner's present time, so receiving and moving meet only in the shared motion
// object. Health in a state can lower the local value but not raise it. A castle's other messages
// enter through ReceiveObjectMessage, which picks the handler by type.
void FollowPrediction(Pod &pod, ProxyMotion &motion, float ownerNow)
{
    ProxyBody body { pod.place, pod.radius, pod.orientation, pod.velocity, pod.spin };
    motion.Follow(ownerNow, body);
    pod.SetPlace(body.place, body.radius);
    pod.orientation = body.orientation;
    pod.velocity = body.velocity;
    pod.spin = body.spin;
    pod.RefreshTransform();
}

namespace {

float OwnerTime(const NetProxy &proxy)
{
    // The offset is local time minus owner time: at 100 s here with an offset of 3, the owner's
    // clock reads 97.
    return ElapsedTime.load(std::memory_order_relaxed) - proxy.GetOwnerClockOffset();
}

} // namespace

// ---- castles ----

void NetworkCastle::Reset()
{
    GameCastle::Reset();
    motion.Reset();
}

void NetworkCastle::MatchUpdate()
{
    if (state != Alive) {
        GameCastle::MatchUpdate();
        return;
    }
    UpdatePods();
    RechargeWeapons();
    FireTurrets();
}

void NetworkCastle::Explode(Pod *killer)
{
    // Read before the base call, which can change the state. A second Explode on a castle already
    // dying then sends no second report.
    const bool wasAlive = state == Alive;
    GameCastle::Explode(killer);
    if (wasAlive) {
        SendKilledBy(killer);
    }
}

bool NetworkCastle::NetHeader(ObjectHeader &header)
{
    return ProxyObjectHeader(*this, header);
}

float NetworkCastle::OwnerNow() const
{
    return OwnerTime(*this);
}

void NetworkCastle::ApplyState(const NetObjectState &s, float clock)
{
    // A refused state returns here, so neither health nor shield strength takes a value from it.
    if (!motion.Feed(s, clock, OwnerNow())) {
        Log::Printf("NetworkCastle::ApplyState refused a damaged state\n");
        return;
    }
    // The smaller value wins, so damage already counted here survives a state packed before it:
    // 0.4 here against 0.6 received stays 0.4.
    health = std::min(health, s.GetUnit8());
    if (shield) {
        shield->shieldStrength = std::min(shield->shieldStrength, s.GetValue24());
    }
}

void NetworkCastle::UpdateFromPredictors()
{
    Castle::UpdateBody();
    FollowPrediction(*this, motion, OwnerNow());
    // Runs after FollowPrediction has set the body's place and matrix, so the docked pods are
    // updated against this frame's values.
    UpdateDockedPods();
}

void NetworkCastle::ReceiveObjectMessage(const void *message, int length, std::uint32_t sender)
{
    ObjectHeader h;
    if (!h.Decode(message, length)) {
        return;
    }
    switch (h.type) {
    case ObjCastleConfig:
    case ObjFire:
    case ObjFireAtTarget:
    case ObjFireAtPoint:
        if (!ObjectSenderAllowed(h.type, sender, GetOwnerSystem())) {
            LogRefusedMessage("NetworkCastle", h.type, sender, ObjectFault::Sender);
            return;
        }
        // A config is taken in whatever state the castle is, since it can itself carry Dying or
        // Dead; a shot is replayed only while the castle lives. A negative latency counts as zero
        // for the replay.
        if (h.type == ObjCastleConfig) {
            RecvConfig(message, length, sender);
        } else if (CurrentMatch && state == Alive) {
            ReplayShotReport(this, h.type, message, length, sender, "NetworkCastle::RecvShot",
                std::max(GetOwnerLatency(), 0.0f));
        }
        break;
    case ObjKilledBy:
        RecvKilledBy(message, length, sender);
        break;
    case ObjShieldDown:
        RecvShieldDown(message, length, sender);
        break;
    default:
        break;
    }
}

void NetworkCastle::RecvConfig(const void *message, int length, std::uint32_t sender)
{
    CastleConfig c;
    const ObjectFault parsed = ParseCastleConfig(message, length, c);
    const AssemblyView a = Assembly();
    // A message that fails the check changes nothing below. The match is tested here too because
    // SetGoalMarker is called on it further down without another test.
    if (CheckConfig("NetworkCastle::RecvConfig", ObjCastleConfig, sender, parsed, a, c.podCount)
            != ObjectFault::None
        || !CurrentMatch) {
        return;
    }
    state = c.state == Dying ? Dying : c.state == Dead ? Dead : Alive;
    if (state != Alive) {
        DetachLights();
    }
    const int found = TheAssets ? TheAssets->FindCastlePod(c.name) : -1;
    // A name that is not found gives -1 and falls back to model 0. The model is set up again only
    // when it differs from the present one.
    const int model = found < 0 ? 0 : found;
    if (model != variant) {
        SetupModel(model);
    }
    if (c.siteCount != siteCount) {
        Log::Printf("NetworkCastle::RecvConfig docking site mismatch\n");
    }
    // Both counts bound the loop, so a site mismatch is logged but harmless: six angles for four
    // sites fill four and drop two.
    for (int i = 0; i < c.siteCount && i < siteCount; ++i) {
        dockPoints[i].yaw = c.siteAngles[i];
    }
    ConfigReport r;
    // podCount includes the castle itself, so a count of 5 means four links in c.pods.
    ApplyAssemblyConfig(a, c.pods, c.podCount - 1, c.prisoners, c.prisonerCount, r);
    const struct {
        int count;
        const char *line;
    } lines[] = { { r.podMismatch, "NetworkCastle::RecvConfig pod mismatch\n" },
        { r.podConflict, "NetworkCastle::RecvConfig pod conflict\n" },
        { r.hostConflict, "NetworkCastle::RecvConfig host conflict\n" },
        { r.badPod + r.badDock, "NetworkCastle::RecvConfig bad pod\n" },
        { r.prisonerMismatch, "NetworkCastle::RecvConfig prisoner mismatch\n" },
        { r.prisonerConflict, "NetworkCastle::RecvConfig prisoner conflict\n" },
        { r.badPrisoner, "NetworkCastle::RecvConfig bad prisoner\n" } };
    // Each line is printed as often as its counter says; three pod mismatches give three log
    // lines.
    for (const auto &l : lines) {
        for (int i = 0; i < l.count; ++i) {
            Log::Printf("%s", l.line);
        }
    }
    turning = c.mayTurn ? 1 : 0;
    goalMarker = c.goalMarker ? 1 : 0;
    if (goalMarker) {
        CurrentMatch->SetGoalMarker(this);
    }
    damageFactor = c.damageFactor;
    // The config's strength goes only to a shield created here; one that already exists keeps its
    // own. If no shield can be had, the castle goes on without one.
    if (c.hasShield && !shield) {
        shield = TheCastlePool ? TheCastlePool->AllocCastleShield(this) : nullptr;
        if (shield) {
            shield->shieldStrength = c.shield;
        }
    }
}

// ---- saucers ----

void NetworkSaucer::Reset()
{
    GameSaucer::Reset();
    motion.Reset();
}

void NetworkSaucer::Explode(Pod *killer)
{
    const bool wasAlive = state == Alive;
    GameSaucer::Explode(killer);
    if (wasAlive) {
        SendKilledBy(killer);
    }
}

bool NetworkSaucer::NetHeader(ObjectHeader &header)
{
    return ProxyObjectHeader(*this, header);
}

float NetworkSaucer::OwnerNow() const
{
    return OwnerTime(*this);
}

void NetworkSaucer::ApplyState(const NetObjectState &s, float clock)
{
    if (!motion.Feed(s, clock, OwnerNow())) {
        Log::Printf("NetworkSaucer::ApplyState refused a damaged state\n");
        return;
    }
    health = std::min(health, s.GetUnit8());
    thrustInput = s.GetSign(NetObjectState::ThrustShift);
    // Held to -1..1, so the turning force in ApplyThrust stays within 400 either way.
    turnInput = std::clamp(s.GetThirds(NetObjectState::TurnShift), -1.0f, 1.0f);
}

void NetworkSaucer::UpdateFromPredictors()
{
    // The rise, the age and the local forces run first; the prediction then corrects the place
    // they left.
    GameSaucer::UpdateBody();
    if (state != Alive) {
        return;
    }
    FollowPrediction(*this, motion, OwnerNow());
}
