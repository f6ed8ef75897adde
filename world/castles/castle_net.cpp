// The castles' and saucers' part in network play: their packed states, the
// object messages they send about themselves and the reports they take.
#include "net/net_pack.h"
#include "world/assets/asset_registry.h"
#include "world/castles/castle_shield.h"
#include "world/castles/game_castle.h"
#include "world/castles/saucer.h"
#include "world/match_link.h"

#include <cstring>

// ---- castles ----

bool GameCastle::NetHeader(ObjectHeader &header)
{
    return LocalObjectHeader(GetNetObject(), header);
}

AssemblyView GameCastle::Assembly()
{
    return AssemblyOf(*this);
}

void GameCastle::SendConfig(std::uint32_t system)
{
    ObjectHeader h;
    // Nothing is sent outside a match or when no object header can be made.
    if (!CurrentMatch || !NetHeader(h)) {
        return;
    }
    CastleConfig c;
    if (const char *model = TheAssets ? TheAssets->CastlePodName(variant) : nullptr) {
        // One byte is held back because strncpy writes no terminator when the name fills the whole
        // count.
        std::strncpy(c.name, model, CastleNameWidth - 1);
    }
    c.damageFactor = damageFactor;
    c.shield = shield ? shield->shieldStrength : 0.0f;
    c.state = state;
    c.hasShield = shield != nullptr;
    c.mayTurn = turning != 0;
    c.goalMarker = goalMarker != 0;
    // The number is cut to what the message can hold, and the loop below uses the cut number, so
    // it stays inside siteAngles.
    c.siteCount = siteCount < MaxConfigSites ? siteCount : MaxConfigSites;
    for (int i = 0; i < c.siteCount; ++i) {
        c.siteAngles[i] = dockPoints[i].yaw;
    }
    const AssemblyView a = Assembly();
    // The links are limited to one less than the maximum, so that the count with its extra 1 never
    // passes MaxConfigPods.
    c.podCount = 1 + AssemblyLinks(a, c.pods, MaxConfigPods - 1);
    c.prisonerCount = AssemblyPrisoners(a, c.prisoners, MaxConfigPrisoners);
    std::uint8_t out[MaxObjectMessage];
    SendObjectMessage(out, BuildCastleConfig(out, sizeof out, h, c), system);
}

void GameCastle::SendFire(Pod *pod, int index)
{
    ObjectHeader h;
    // Only a living castle reports shots, and a null pod sends nothing.
    if (pod && state == Alive && CurrentMatch && NetHeader(h)) {
        SendFireMessage(h, this, pod, index);
    }
}

void GameCastle::SendKilledBy(Pod *killer)
{
    ObjectHeader h;
    // Unlike SendFire this doesn't ask for the Alive state, so the report can still go out once
    // the castle has left it.
    if (CurrentMatch && NetHeader(h)) {
        SendKilledByMessage(h, killer);
    }
}

void GameCastle::SendShieldDown()
{
    ObjectHeader h;
    if (!CurrentMatch || !NetHeader(h)) {
        return;
    }
    std::uint8_t out[MaxObjectMessage];
    SendObjectMessage(out, BuildShieldDown(out, sizeof out, h), 0);
}

void GameCastle::PackState(NetObjectState &out) const
{
    out = NetObjectState {};
    out.flags = 0;
    out.SetMotion(place, radius, orientation, velocity, spin.y);
    // A missing shield and one with no strength left both give 0 here; the config message tells
    // them apart with hasShield.
    out.SetValue24(shield ? shield->shieldStrength : 0.0f);
    out.SetUnit8(health);
}

void GameCastle::ReceiveObjectMessage(const void *message, int length, std::uint32_t sender)
{
    ObjectHeader h;
    // The header is decoded first to learn the type. A message that doesn't decode, or is of
    // another type than the two below, is dropped.
    if (!h.Decode(message, length)) {
        return;
    }
    if (h.type == ObjKilledBy) {
        RecvKilledBy(message, length, sender);
    } else if (h.type == ObjShieldDown) {
        RecvShieldDown(message, length, sender);
    }
}

void GameCastle::RecvKilledBy(const void *message, int length, std::uint32_t sender)
{
    Pod *killer = nullptr;
    // The report is read before the state is tested, so killer is filled in when Explode needs it.
    // A report for a castle that is no longer Alive changes nothing.
    if (ReadKillReport("GameCastle::RecvKilledBy", message, length, sender, killer) && CurrentMatch
        && state == Alive) {
        // The base explosion: the machine that saw the death has reported it.
        GameCastle::Explode(killer);
    }
}

void GameCastle::RecvShieldDown(const void *message, int length, std::uint32_t sender)
{
    // A message that fails to parse is logged with its sender and leaves the shield up.
    if (const ObjectFault f = ParseShieldDown(message, length); f != ObjectFault::None) {
        LogRefusedMessage("GameCastle::RecvShieldDown", ObjShieldDown, sender, f);
        return;
    }
    DropShield();
}

bool LocalCastle::FireNext(Pod *&pod, int &index)
{
    // The base call picks the pod and index, so it must succeed before there is a shot to report.
    if (!GameCastle::FireNext(pod, index)) {
        return false;
    }
    SendFire(pod, index);
    return true;
}

// ---- saucers ----

bool GameSaucer::NetHeader(ObjectHeader &header)
{
    return LocalObjectHeader(GetNetObject(), header);
}

void GameSaucer::SendKilledBy(Pod *killer)
{
    ObjectHeader h;
    if (CurrentMatch && NetHeader(h)) {
        SendKilledByMessage(h, killer);
    }
}

void GameSaucer::PackState(NetObjectState &out) const
{
    out = NetObjectState {};
    out.flags = 0;
    out.SetMotion(place, radius, orientation, velocity, spin.y);
    // The shield value a castle packs here is always 0 for a saucer.
    out.SetValue24(0.0f);
    out.SetUnit8(health);
    // A saucer also sends its thrust and turn inputs and its state, which a castle's packed state
    // leaves out.
    out.SetSign(thrustInput, NetObjectState::ThrustShift);
    out.SetThirds(turnInput, NetObjectState::TurnShift);
    out.SetField(state, NetObjectState::StateShift, 2);
}

void GameSaucer::ReceiveObjectMessage(const void *message, int length, std::uint32_t sender)
{
    ObjectHeader h;
    // A kill report is the only type taken; a shield message, which a castle would handle, is
    // ignored.
    if (h.Decode(message, length) && h.type == ObjKilledBy) {
        RecvKilledBy(message, length, sender);
    }
}

void GameSaucer::RecvKilledBy(const void *message, int length, std::uint32_t sender)
{
    Pod *killer = nullptr;
    if (ReadKillReport("GameSaucer::RecvKilledBy", message, length, sender, killer) && CurrentMatch
        && state == Alive) {
        // The qualified call runs this class's explosion even on a derived saucer, passing over
        // any override.
        GameSaucer::Explode(killer);
    }
}
