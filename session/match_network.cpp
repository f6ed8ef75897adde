// The match's network side as the network's context: the stand-ins of
// remote crafts, castles and saucers, the system and chat notices, the
// dispatch of game messages, and the start (Setup, Ready, Spectator), level,
// award and finale messages. The host hands out the world; a client accepts
// the host's messages only, each checked whole before anything is applied.
#include "session/match_network.h"

#include "core/app.h"
#include "core/log.h"
#include "session/game_play.h"
#include "session/result_table.h"
#include "world/castles/finale.h"
#include "world/castles/game_castle.h"
#include "world/castles/network_castle.h"
#include "world/crafts/player_pod.h"
#include "world/crafts/rescue_capsule.h"
#include "world/pods/asteroid.h"
#include "world/pods/net_objects.h"
#include "world/pods/pod.h"
#include "world/pools/network_player.h"
#include "world/pools/player_pool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr float FlyingRadius = 1100.0f;
constexpr const char *Who = "GamePlay::OnMessage";

bool SessionActive()
{
    return NetworkInstance && NetworkInstance->IsActive();
}

bool FromHost(std::uint32_t sender)
{
    return NetworkInstance && sender != 0 && sender == NetworkInstance->GetHostSystemId();
}

bool KnownSystem(std::uint32_t sender)
{
    return NetworkInstance && sender != 0 && NetworkInstance->FindSystem(sender);
}

// The proxy part of a castle, saucer or craft that is not simulated here.
template <typename T> NetProxy *ProxyOf(T *object)
{
    return object && !object->IsLocal() ? dynamic_cast<NetProxy *>(object) : nullptr;
}

// Empties the slot of the table that holds that proxy; false when none does.
template <typename T, int N, typename Give>
bool ReturnProxySlot(T *(&slots)[N], NetProxy *proxy, Give give)
{
    for (T *&slot : slots) {
        if (slot && ProxyOf(slot) == proxy) {
            give(slot);
            slot = nullptr;
            return true;
        }
    }
    return false;
}

// Sends each piece of a world to one system (0: to all), reliably.
class SendingSink : public WorldPieceSink {
public:
    explicit SendingSink(std::uint32_t to)
        : to_(to)
    {
    }
    void Piece(const std::uint8_t *message, int length) override
    {
        if (to_ == 0) {
            NetworkInstance->SendAll(message, length, true);
        } else {
            NetworkInstance->SendTo(to_, message, length, true);
        }
    }

private:
    std::uint32_t to_;
};

// The tables from those indices on, as the entries of a world message.
struct WorldEntries {
    WorldPodEntry pods[MaxPods];
    WorldAsteroidEntry asteroids[MaxAsteroids];
    Quaternion capsules[MaxCapsules];
    WorldLists lists;

    void Fill(int firstPod, int firstAsteroid, int firstCapsule)
    {
        lists = WorldLists {};
        for (int i = firstPod; i < TheMatch.pods.count; i++) {
            const Pod *pod = TheMatch.pods.items[i];
            WorldPodEntry &e = pods[lists.podCount++];
            e.kind = static_cast<std::uint16_t>(pod->kind);
            e.health = pod->health;
            e.place = pod->place;
            e.orientation = pod->orientation;
            e.velocity = pod->velocity;
        }
        for (int i = firstAsteroid; i < TheMatch.asteroids.count; i++) {
            const Asteroid *a = TheMatch.asteroids.items[i];
            WorldAsteroidEntry &e = asteroids[lists.asteroidCount++];
            e.sizeClass = static_cast<std::uint16_t>(a->sizeClass);
            e.angularVelocity = a->angularVelocity;
            e.orbit = a->orbit;
        }
        for (int i = firstCapsule; i < TheMatch.capsules.count; i++) {
            capsules[lists.capsuleCount++] = TheMatch.capsules.items[i]->placement;
        }
        lists.pods = pods;
        lists.asteroids = asteroids;
        lists.capsules = capsules;
    }
};

// Built on the main thread only, one message at a time; too large for the
// stack of a network callback.
WorldEntries SendingEntries;

// The participant that pod is, or null.
PlayerPod *ParticipantOf(const Pod *pod)
{
    for (PlayerPod *p : TheMatch.participants) {
        if (p && p == pod) {
            return p;
        }
    }
    return nullptr;
}

bool TraceSwitch()
{
    const char *v = std::getenv("TETHERIX_NET_TRACE");
    return v && v[0] == '1' && v[1] == '\0';
}

// The first craft of the participants that this machine's player flies.
PlayerPod *FirstLocalHuman()
{
    for (PlayerPod *p : TheMatch.participants) {
        if (p && p->IsLocal() && !p->IsComputerControlled()) {
            return p;
        }
    }
    return nullptr;
}

void AddLine(const char *first, const char *second, int type)
{
    if (!TheMatch.viewedCraft) {
        return;
    }
    char line[256];
    std::snprintf(line, sizeof line, "%s%s", first ? first : "", second ? second : "");
    TheMatch.viewedCraft->messages.Add(line, type);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Remote objects

NetProxy *MatchNetwork::RemotePlayerJoin(
    const char *name, std::uint32_t kind, std::uint32_t info, std::uint32_t system)
{
    return OnRemoteJoin(name, kind, info, system);
}

NetProxy *MatchNetwork::OnRemoteJoin(
    const char *name, std::uint32_t kind, std::uint32_t info, std::uint32_t system)
{
    NetProxy *proxy = AddRemoteObject(name, kind, info, system);
    if (proxy && kind == PodNetObject::HumanCraft && SessionActive() && NetworkInstance->IsHost()) {
        for (int slot = 0; slot < MaxParticipants; slot++) {
            if (ProxyOf(TheMatch.participants[slot]) == proxy) {
                SendSetup(system, StartIndexOf(slot));
            }
        }
    }
    return proxy;
}

NetProxy *MatchNetwork::AddRemoteObject(
    const char *name, std::uint32_t kind, std::uint32_t, std::uint32_t system)
{
    char shown[PlayerPod::NameLength];
    PrintableText(shown, sizeof shown, name, Network::kMaxNameChars);
    if (kind > PodNetObject::SaucerObject + 2) {
        Log::Printf("GamePlay::RemotePlayerJoin - Unknown type\n");
        return nullptr;
    }
    if (kind == PodNetObject::CastleObject) {
        for (GameCastle *&slot : TheMatch.castleSlots) {
            if (!slot) {
                NetworkCastle *castle = ThePlayerPool.TakeNetworkCastle(shown);
                slot = castle;
                return castle;
            }
        }
        return nullptr;
    }
    if (kind >= PodNetObject::SaucerObject) {
        for (GameSaucer *&slot : TheMatch.saucerSlots) {
            if (!slot) {
                NetworkSaucer *saucer = ThePlayerPool.TakeNetworkSaucer(shown);
                if (saucer) {
                    saucer->variant = int(kind - PodNetObject::SaucerObject);
                }
                slot = saucer;
                return saucer;
            }
        }
        return nullptr;
    }
    for (int slot = 1; slot < MaxParticipants; slot++) {
        if (!TheMatch.participants[slot]) {
            NetworkPlayer *craft = ThePlayerPool.TakeNetworkPlayer(shown);
            if (craft) {
                craft->indigo = kind == PodNetObject::EnemyCraft ? 1 : 0;
                Log::Printf("GamePlay::RemotePlayerJoin - NetworkPlayer \"%s\" of system %08X\n",
                    shown, unsigned(system));
            }
            TheMatch.participants[slot] = craft;
            return craft;
        }
    }
    return nullptr;
}

void MatchNetwork::RemoveRemoteObject(NetProxy *proxy)
{
    if (!proxy) {
        return;
    }
    const std::uint32_t kind = proxy->GetKind();
    if (kind == PodNetObject::CastleObject) {
        ReturnProxySlot(
            TheMatch.castleSlots, proxy, [](GameCastle *c) { ThePlayerPool.Return(c); });
    } else if (kind >= PodNetObject::SaucerObject && kind <= PodNetObject::SaucerObject + 2) {
        ReturnProxySlot(
            TheMatch.saucerSlots, proxy, [](GameSaucer *s) { ThePlayerPool.Return(s); });
    } else if (kind <= PodNetObject::EnemyCraft) {
        ReturnProxySlot(TheMatch.participants, proxy, [](PlayerPod *p) {
            if (TheMatch.viewedCraft == p) {
                TheMatch.viewedCraft = nullptr;
            }
            ThePlayerPool.ReturnPlayer(p);
        });
    }
}

int MatchNetwork::StartIndexOf(int slot)
{
    int index = 0;
    for (int i = 0; i < slot && i < MaxParticipants; i++) {
        index += TheMatch.participants[i] && !TheMatch.participants[i]->IsIndigo();
    }
    return index;
}

// ---------------------------------------------------------------------------------------------
// Notices and chat

void MatchNetwork::SessionLost()
{
    match_.ShowViewedMessage(GameText::UILostConn, MessageAlert);
}

void MatchNetwork::SystemJoined(NetSystem *system)
{
    char name[Network::kMaxNameChars + 1];
    PrintableText(name, sizeof name, system ? system->name : "", Network::kMaxNameChars);
    AddLine(GameMessageTexts[GameText::PlayerJoin], name, MessageInfo);
}

void MatchNetwork::SystemLeft(NetSystem *system)
{
    char name[Network::kMaxNameChars + 1];
    PrintableText(name, sizeof name, system ? system->name : "", Network::kMaxNameChars);
    AddLine(GameMessageTexts[GameText::PlayerLeave], name, MessageInfo);
}

void MatchNetwork::RecvText(const char *text, const char *senderName)
{
    if (!TheMatch.viewedCraft || !text) {
        return;
    }
    char prefix[Network::kMaxNameChars + 3];
    PrintableText(prefix, Network::kMaxNameChars + 1, senderName, Network::kMaxNameChars);
    std::snprintf(prefix + std::strlen(prefix), 3, ": ");
    static char shown[kMaxPayload + 1];
    PrintableText(shown, sizeof shown, text, kMaxPayload);
    TheMatch.viewedCraft->messages.AddPrefixed(prefix, shown, MessageInfo);
}

void MatchNetwork::SendChat(const char *text)
{
    if (!text || !text[0]) {
        return;
    }
    if (NetworkInstance) {
        NetworkInstance->SendTextAll(text);
    }
    if (TheMatch.viewedCraft && GameMessageTexts[GameText::ChatSent]) {
        TheMatch.viewedCraft->messages.AddPrefixedColored(
            GameMessageTexts[GameText::ChatSent], text, { 0.7f, 0.7f, 0.7f, 1.0f }, MessageInfo);
    }
}

// ---------------------------------------------------------------------------------------------
// Dispatch

void MatchNetwork::RecvMessage(const void *message, int length, std::uint32_t sender)
{
    OnMessage(message, length, sender);
}

void MatchNetwork::OnMessage(const void *message, int length, std::uint32_t sender)
{
    const int type = GameMsg::TypeOf(message, length);
    const auto *bytes = static_cast<const std::uint8_t *>(message);
    const auto refuse
        = [&](GameMsgFault fault) { LogRefusedGameMessage(Who, type, sender, fault); };
    switch (type) {
    case GameMsg::Setup:
    case GameMsg::Level:
    case GameMsg::SetupMore:
    case GameMsg::LevelMore: {
        if (!FromHost(sender)) {
            return refuse(GameMsgFault::Sender);
        }
        WorldPieceView view;
        if (const GameMsgFault fault = view.Parse(type, message, length);
            fault != GameMsgFault::None) {
            return refuse(fault);
        }
        if (type == GameMsg::Setup) {
            RecvSetup(view, sender);
        } else if (type == GameMsg::Level) {
            RecvLevel(view, sender);
        } else {
            const int first = type == GameMsg::SetupMore ? GameMsg::Setup : GameMsg::Level;
            if (pendingWorld_ != first) {
                return refuse(GameMsgFault::Order);
            }
            ApplyWorldPiece(view);
            if (!view.moreFollows) {
                FinishWorld();
            }
        }
        return;
    }
    case GameMsg::Ready:
        RecvReady(sender);
        return;
    case GameMsg::Results: {
        if (!FromHost(sender)) {
            return refuse(GameMsgFault::Sender);
        }
        if (const GameMsgFault fault = CheckResultsMessage(message, length, GameText::Count);
            fault != GameMsgFault::None) {
            return refuse(fault);
        }
        ResultsMessage results;
        results.Decode(message, length);
        for (ResultRow &row : results.rows) {
            PrintableText(row.name, ResultRow::NameSize, row.name, ResultRow::NameSize - 1);
            PrintableText(row.scoreText, ResultRow::ScoreTextSize, row.scoreText,
                ResultRow::ScoreTextSize - 1);
        }
        OnResults(results, sender);
        return;
    }
    case GameMsg::Award: {
        AwardMessage award;
        if (const GameMsgFault fault = award.Decode(message, length, GameText::Count);
            fault != GameMsgFault::None) {
            return refuse(fault);
        }
        ShowAward(
            FindParticipantByRef(award.scorer), FindParticipantByRef(award.victim), award.index);
        return;
    }
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 30:
        RecvWorldSync(type, bytes, length, sender);
        return;
    case GameMsg::FinaleCastles:
    case GameMsg::FinalePlacement:
    case GameMsg::FinaleExplode:
        // The finale stands where the host placed it; its destruction is
        // announced by whichever machine destroyed it.
        if (type == GameMsg::FinaleExplode && !KnownSystem(sender)) {
            return refuse(GameMsgFault::Stranger);
        }
        if (type != GameMsg::FinaleExplode && !FromHost(sender)) {
            return refuse(GameMsgFault::Sender);
        }
        if (!TheMatch.finale) {
            return;
        }
        if (type == GameMsg::FinaleCastles) {
            FinaleCastlesMessage m;
            if (const GameMsgFault fault = m.Decode(message, length); fault != GameMsgFault::None) {
                return refuse(fault);
            }
            GameCastle *feet[Finale::MaxCastles] = {};
            for (int i = 0; i < Finale::MaxCastles; i++) {
                for (GameCastle *c : TheMatch.castleSlots) {
                    NetProxy *proxy = ProxyOf(c);
                    if (m.ids[i] != 0 && proxy && proxy->GetObjectId() == m.ids[i]) {
                        feet[i] = c;
                    }
                }
            }
            TheMatch.finale->SetCastles(feet);
        } else if (type == GameMsg::FinalePlacement) {
            FinalePlacementMessage m;
            GameMsgFault fault = m.Decode(message, length);
            float angle = 0.0f;
            const NetSystem *from = NetworkInstance->FindSystem(sender);
            if (fault == GameMsgFault::None
                && !FinaleAngleStep(TheMatch.finale->angle, m.angle, from ? from->latency : 0.0f,
                    Finale::SpinRate, angle)) {
                fault = GameMsgFault::NotFinite;
            }
            if (fault != GameMsgFault::None) {
                return refuse(fault);
            }
            TheMatch.finale->SetPlacement(m.place, angle);
        } else {
            FinaleExplodeMessage m;
            if (const GameMsgFault fault = m.Decode(message, length); fault != GameMsgFault::None) {
                return refuse(fault);
            }
            TheMatch.finale->Explode(FindParticipantByRef(m.destroyer));
        }
        return;
    case GameMsg::Spectator:
        RecvSpectator(sender);
        return;
    default:
        return; // 51 and every other type: nothing reacts
    }
}

// ---------------------------------------------------------------------------------------------
// The start of a networked match and the levels

void MatchNetwork::SendSetup(std::uint32_t system, int startIndex)
{
    if (!SessionActive() || system == 0) {
        return;
    }
    SetupHead head;
    match_.PlaceAtStart(startIndex, head.startPlace, head.startOrientation);
    head.mode = static_cast<std::uint16_t>(modeId_);
    head.minutes = static_cast<std::uint16_t>(match_.GetTimeLimit());
    head.level = static_cast<std::uint16_t>(match_.GetLevel());
    head.lives = static_cast<std::uint16_t>(match_.GetLives());
    head.skyPhase = match_.SkyPhase();
    SendingEntries.Fill(0, 0, 0);
    SendingSink sink(system);
    WriteSetupPieces(head, SendingEntries.lists, NetClock(), sink);
    TraceWorld("SetupSent", 0, 0, 0);
}

void MatchNetwork::SendLevel(
    int levelNumber, bool lastLevel, int firstPod, int firstAsteroid, int firstCapsule)
{
    if (!SessionActive()) {
        return;
    }
    LevelHead head;
    head.level = static_cast<std::uint16_t>(levelNumber);
    head.flags = lastLevel ? WorldLayout::LastLevelBit : 0;
    SendingEntries.Fill(firstPod, firstAsteroid, firstCapsule);
    SendingSink sink(0);
    WriteLevelPieces(head, SendingEntries.lists, NetClock(), sink);
    TraceWorld("LevelSent", firstPod, firstAsteroid, firstCapsule);
}

void MatchNetwork::SendReady(std::uint32_t system)
{
    if (!SessionActive()) {
        return;
    }
    std::uint8_t bytes[kMessageHeaderSize];
    NetworkInstance->SendTo(system, bytes, BuildSignal(bytes, GameMsg::Ready, NetClock()), true);
}

void MatchNetwork::SendSpectator()
{
    if (!SessionActive()) {
        return;
    }
    std::uint8_t bytes[kMessageHeaderSize];
    NetworkInstance->SendAll(bytes, BuildSignal(bytes, GameMsg::Spectator, NetClock()), true);
}

void MatchNetwork::RecvSetup(const WorldPieceView &setup, std::uint32_t sender)
{
    if (!match_.AcceptSetup(setup, sender)) {
        return;
    }
    const SetupHead &head = setup.setup;
    const char *mismatch = head.mode != modeId_ ? "game mode"
        : head.lives != match_.GetLives()       ? "lives"
        : head.minutes != match_.GetTimeLimit() ? "time limit"
                                                : nullptr;
    if (mismatch) {
        Log::Printf("GamePlay::RecvSetup %s mismatch\n", mismatch);
        match_.SetNextState(NextState::FrontEnd);
        return;
    }
    match_.RestartFromHost(head.skyPhase);
    pendingWorld_ = GameMsg::Setup;
    pendingPods_ = pendingAsteroids_ = pendingCapsules_ = 0;
    pendingFlags_ = 0;
    pendingPlace_ = head.startPlace;
    pendingOrientation_ = head.startOrientation;
    ApplyWorldPiece(setup);
    if (!setup.moreFollows) {
        FinishWorld();
    }
}

void MatchNetwork::RecvLevel(const WorldPieceView &level, std::uint32_t sender)
{
    if (!match_.AcceptLevel(level, sender)) {
        return;
    }
    pendingWorld_ = GameMsg::Level;
    pendingPods_ = TheMatch.pods.count;
    pendingAsteroids_ = TheMatch.asteroids.count;
    pendingCapsules_ = TheMatch.capsules.count;
    pendingFlags_ = level.level.flags;
    ApplyWorldPiece(level);
    if (!level.moreFollows) {
        FinishWorld();
    }
}

void MatchNetwork::ApplyWorldPiece(const WorldPieceView &piece)
{
    const bool full = piece.type == GameMsg::Setup || piece.type == GameMsg::SetupMore;
    for (int i = 0; i < piece.podCount && TheMatch.pods.count < MaxPods; i++) {
        const WorldPodEntry e = piece.Pod(i);
        Pod *pod = match_.AddPod(e.kind);
        if (!pod) {
            continue;
        }
        if (full) {
            pod->velocity = e.velocity;
        }
        pod->SetPlace(e.place, FlyingRadius);
        pod->SetOrientation(e.orientation);
        pod->RefreshTransform();
        if (full && e.health <= 0.0f) {
            pod->ResetInactive();
        } else if (full) {
            pod->health = e.health;
        }
        match_.CountLivePod(pod->kind);
    }
    for (int i = 0; i < piece.asteroidCount && TheMatch.asteroids.count < MaxAsteroids; i++) {
        const WorldAsteroidEntry e = piece.Asteroid(i);
        if (Asteroid *a = match_.AddAsteroid(e.sizeClass)) {
            a->Launch(e.orbit, e.angularVelocity);
        }
    }
    for (int i = 0; i < piece.capsuleCount && TheMatch.capsules.count < MaxCapsules; i++) {
        if (RescueCapsule *capsule = ThePlayerPool.TakeCapsule()) {
            capsule->Activate(piece.Capsule(i));
            TheMatch.capsules.items[TheMatch.capsules.count++] = capsule;
        }
    }
}

void MatchNetwork::FinishWorld()
{
    const int world = pendingWorld_;
    pendingWorld_ = 0;
    if (world == GameMsg::Setup) {
        match_.SpawnLocalCraft(FirstLocalHuman(), pendingPlace_, pendingOrientation_);
    }
    TraceWorld(world == GameMsg::Setup ? "SetupApplied" : "LevelApplied", pendingPods_,
        pendingAsteroids_, pendingCapsules_);
    for (int i = 0; NetworkInstance && i < Network::kMaxSystems; i++) {
        if (NetSystem *s = NetworkInstance->GetSystem(i)) {
            SendReady(s->systemId);
        }
    }
    if (world == GameMsg::Setup) {
        ResetWorldSync();
    } else if (pendingFlags_ & WorldLayout::LastLevelBit) {
        match_.TakeFinaleIntoPlay();
    }
}

void MatchNetwork::RecvReady(std::uint32_t sender)
{
    if (!KnownSystem(sender)) {
        return;
    }
    if (!FirstLocalHuman()) {
        std::uint8_t bytes[kMessageHeaderSize];
        NetworkInstance->SendAll(
            bytes, BuildSignal(bytes, GameMsg::SpectatorAck, NetClock()), true);
    }
    for (PlayerPod *p : TheMatch.participants) {
        if (p && p->IsLocal() && (!p->IsIndigo() || p->state <= PlayerPod::StateFlying)) {
            p->SendConfig(sender);
        }
    }
    for (GameCastle *c : TheMatch.castleSlots) {
        if (c && c->IsLocal() && c->state == GameCastle::Alive) {
            c->SendConfig(sender);
        }
    }
    if (NetworkInstance->IsHost()) {
        SendReady(sender);
    }
}

void MatchNetwork::RecvSpectator(std::uint32_t sender)
{
    if (!KnownSystem(sender)) {
        return;
    }
    if (NetworkInstance->IsHost()) {
        SendSetup(sender, -1);
    }
    for (int i = 0; i < spectatorCount_; i++) {
        if (spectators_[i] == sender) {
            return;
        }
    }
    if (spectatorCount_ < Network::kMaxSystems) {
        spectators_[spectatorCount_++] = sender;
    }
}

bool OfflineOrHost()
{
    return !NetworkInstance || !NetworkInstance->IsActive() || NetworkInstance->IsHost();
}

bool MatchNetwork::WaitingForPeers()
{
    return SessionActive() && !NetworkInstance->CheckRemoteStatus(2, false);
}

// ---------------------------------------------------------------------------------------------
// Awards and the finale

void MatchNetwork::SendAward(Pod *scorer, Pod *victim, int index)
{
    ShowAward(scorer, victim, index);
    if (!SessionActive() || index < 0 || index >= GameText::Count) {
        return;
    }
    AwardMessage award;
    award.scorer = ObjectRefOf(scorer);
    award.victim = ObjectRefOf(victim);
    award.index = static_cast<std::uint16_t>(index);
    std::uint8_t bytes[AwardMessage::Size];
    NetworkInstance->SendAll(bytes, award.Encode(bytes, NetClock()), false);
}

void MatchNetwork::ShowAward(Pod *scorer, Pod *victim, int index)
{
    if (index < 0 || index >= GameText::Count) {
        return;
    }
    const PlayerPod *who = ParticipantOf(scorer);
    const PlayerPod *hit = ParticipantOf(victim);
    // The filter remembers only what was shown, so an award that could not
    // be shown does not hold back the next one.
    if (!TheMatch.viewedCraft || !who
        || !awardFilter_.Admit(ObjectRefOf(scorer), ObjectRefOf(victim), index,
            ElapsedTime.load(std::memory_order_relaxed))) {
        return;
    }
    char line[256];
    if (index == GameText::HasKilledPlayer && hit) {
        std::snprintf(line, sizeof line, "%s%s%s", who->name,
            GameMessageTexts[index] ? GameMessageTexts[index] : "", hit->name);
    } else {
        std::snprintf(line, sizeof line, "%s%s", who->name,
            GameMessageTexts[index] ? GameMessageTexts[index] : "");
    }
    TheMatch.viewedCraft->messages.Add(line, MessageInfo);
}

void MatchNetwork::SendFinaleCastles()
{
    if (!SessionActive() || !TheMatch.finale) {
        return;
    }
    FinaleCastlesMessage m;
    for (int i = 0; i < Finale::MaxCastles; i++) {
        std::uint32_t system = 0;
        std::uint16_t id = 0;
        if (NetNodeOf(TheMatch.finale->castles[i], system, id)) {
            m.ids[i] = id;
        }
    }
    std::uint8_t bytes[FinaleCastlesMessage::Size];
    NetworkInstance->SendAll(bytes, m.Encode(bytes, NetClock()), true);
}

void MatchNetwork::SendFinalePlacement()
{
    if (!SessionActive() || !TheMatch.finale) {
        return;
    }
    FinalePlacementMessage m;
    m.place = TheMatch.finale->transform.place;
    m.angle = TheMatch.finale->angle;
    std::uint8_t bytes[FinalePlacementMessage::Size];
    NetworkInstance->SendAll(bytes, m.Encode(bytes, NetClock()), true);
}

void MatchNetwork::SendFinaleExplode(Pod *killer)
{
    if (!SessionActive()) {
        return;
    }
    FinaleExplodeMessage m;
    m.destroyer = ObjectRefOf(killer);
    std::uint8_t bytes[FinaleExplodeMessage::Size];
    NetworkInstance->SendAll(bytes, m.Encode(bytes, NetClock()), true);
}

// ---------------------------------------------------------------------------------------------
// The test switch's lines

void MatchNetwork::TraceWorld(
    const char *what, int podFrom, int asteroidFrom, int capsuleFrom) const
{
    if (!traceWorld_) {
        return;
    }
    WorldHash h;
    for (int i = podFrom; i < TheMatch.pods.count; i++) {
        h.Add(TheMatch.pods.items[i]->objectId, std::uint32_t(TheMatch.pods.items[i]->kind));
    }
    for (int i = asteroidFrom; i < TheMatch.asteroids.count; i++) {
        h.Add(TheMatch.asteroids.items[i]->asteroidId,
            std::uint32_t(TheMatch.asteroids.items[i]->sizeClass));
    }
    for (int i = capsuleFrom; i < TheMatch.capsules.count; i++) {
        h.Add(TheMatch.capsules.items[i]->placement);
    }
    Log::Printf("NetTrace %s pods %d asteroids %d capsules %d hash %08x\n", what,
        TheMatch.pods.count - podFrom, TheMatch.asteroids.count - asteroidFrom,
        TheMatch.capsules.count - capsuleFrom, unsigned(h.value));
}

void MatchNetwork::TraceLivePods() const
{
    if (!traceWorld_) {
        return;
    }
    WorldHash h;
    int live = 0;
    for (const Pod *pod : TheMatch.pods) {
        if (pod->health > 0.0f) {
            h.Add(pod->objectId, std::uint32_t(pod->kind));
            live++;
        }
    }
    Log::Printf("NetTrace MatchEnd livepods %d hash %08x\n", live, unsigned(h.value));
}

// ---------------------------------------------------------------------------------------------
// The start and the end of a match

MatchNetwork::MatchNetwork(MatchNetworkHost &match, int modeId)
    : match_(match)
    , modeId_(modeId)
{
}

void MatchNetwork::StartNetworkMatch()
{
    traceWorld_ = TraceSwitch();
    pendingWorld_ = 0;
    // The first award of a match is always shown.
    awardFilter_ = AwardFilter {};
    if (!SessionActive()) {
        return;
    }
    if (NetworkInstance->IsHost()) {
        for (int slot = 0; slot < MaxParticipants; slot++) {
            PlayerPod *p = TheMatch.participants[slot];
            NetProxy *proxy = ProxyOf(p);
            if (proxy && !p->IsIndigo()) {
                SendSetup(proxy->GetOwnerSystem(), StartIndexOf(slot));
            }
        }
        for (int i = 0; i < spectatorCount_; i++) {
            SendSetup(spectators_[i], -1);
        }
    }
    NetworkInstance->SetStatusFlags(2);
}

void MatchNetwork::Leave()
{
    spectatorCount_ = 0;
    pendingWorld_ = 0;
    if (NetworkInstance && NetworkInstance->GetContext() == this) {
        NetworkInstance->SetContext(nullptr);
    }
}
