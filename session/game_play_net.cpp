// The match's side of network play: naming its crafts, castles and saucers
// on the wire, resolving the references that messages carry, what proxy
// messages ask of the match (the goal marker, rescue capsules), and what its
// network side asks of it (the restart from the host's world, the local
// craft's spawn, the live pods).
#include "session/game_play.h"
#include "sound/sound_system.h"
#include "world/assets/asset_registry.h"
#include "world/castles/game_castle.h"
#include "world/castles/goal_marker.h"
#include "world/castles/saucer.h"
#include "world/crafts/player_pod.h"
#include "world/crafts/rescue_capsule.h"
#include "world/pods/net_objects.h"
#include "world/pools/world_pool.h"

namespace {

// The object of the slots whose (owner, object id) those are, or null.
template <typename T, int N>
Pod *FindNamed(T *const (&slots)[N], std::uint32_t system, std::uint16_t id)
{
    for (T *object : slots) {
        std::uint32_t s = 0;
        std::uint16_t i = 0;
        if (NetNodeOf(object, s, i) && s == system && i == id) {
            return object;
        }
    }
    return nullptr;
}

// The capsule of the capsule table with that id, or null.
RescueCapsule *FindCapsuleById(int id)
{
    for (RescueCapsule *c : TheMatch.capsules) {
        if (c && c->index == id) {
            return c;
        }
    }
    return nullptr;
}

} // namespace

Pod *GamePlay::ResolveObject(std::uint32_t system, std::uint16_t id)
{
    if (system == 0) {
        return FindPodById(id);
    }
    if (Pod *p = FindNamed(TheMatch.participants, system, id)) {
        return p;
    }
    if (Pod *c = FindNamed(TheMatch.castleSlots, system, id)) {
        return c;
    }
    return FindNamed(TheMatch.saucerSlots, system, id);
}

bool GamePlay::ObjectNode(const Pod *pod, std::uint32_t &system, std::uint16_t &id)
{
    if (!pod) {
        return false;
    }
    for (PlayerPod *p : TheMatch.participants) {
        if (p == pod) {
            return NetNodeOf(p, system, id);
        }
    }
    for (GameCastle *c : TheMatch.castleSlots) {
        if (c == pod) {
            return NetNodeOf(c, system, id);
        }
    }
    for (GameSaucer *s : TheMatch.saucerSlots) {
        if (s == pod) {
            return NetNodeOf(s, system, id);
        }
    }
    return false;
}

void GamePlay::SetGoalMarker(Pod *castle)
{
    if (castle) {
        TheMatch.goalMarker = TheWorldPool.AttachGoalMarker(castle);
    }
}

bool GamePlay::CapsuleTakesPrisoner(int id, Pod *craft)
{
    RescueCapsule *capsule = FindCapsuleById(id);
    if (!capsule || !craft) {
        return false;
    }
    capsule->TakePrisoner(craft);
    return true;
}

void GamePlay::RestartFromHost(float phase)
{
    skyPhase = phase;
    if (TheAssets && TheAssets->music[MusicGame1] && TheSoundSystem) {
        TheSoundSystem->PlayMusic(TheAssets->music[MusicGame1]);
    }
    ClearPods();
    ClearAsteroids();
    ClearCapsules();
    for (int k = 0; k < PodKindCount; k++) {
        livePods[k] = freePods[k] = 0;
    }
}

void GamePlay::SpawnLocalCraft(
    PlayerPod *craft, const Quaternion &placement, const Quaternion &orientation)
{
    if (craft) {
        craft->SetRadius(PlayerPod::FloorRadius);
        craft->Spawn(placement, orientation, GetLives() == 0 ? 1 : GetLives());
    }
    TheMatch.viewedPlayer = 0;
    TheMatch.viewedCraft = NthPlayer(0);
    PlaceCamera();
}

void GamePlay::CountLivePod(int kind)
{
    if (kind >= 0 && kind < PodKindCount) {
        livePods[kind]++;
    }
}
