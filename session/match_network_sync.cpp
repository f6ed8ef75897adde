// The match's world kept in step over the network: every turn the states of
// the crafts, castles and saucers simulated here, and on the host the free
// pods and asteroids that move; every frame the explosions, undocks and
// destructions the world queued; the host's reanimations and splits as they
// happen; and the receivers of all of these. Messages are built on the stack.
#include "core/log.h"
#include "net/network.h"
#include "session/game_play.h"
#include "session/match_network.h"
#include "session/sync_messages.h"
#include "world/castles/game_castle.h"
#include "world/castles/network_castle.h"
#include "world/castles/saucer.h"
#include "world/crafts/player_pod.h"
#include "world/physics/physics_world.h"
#include "world/pods/asteroid.h"
#include "world/pods/net_objects.h"
#include "world/pods/pod.h"
#include "world/pools/network_player.h"

#include <cmath>

namespace {

// A place carried this far or less is left as it is: a thousandth of the
// flying radius.
constexpr float MinCarry = 1.0f / 1100.0f;

// NetworkInstance is handed out only while NetworkRunning() holds, so callers test one pointer for
// both. Send uses NetworkInstance with no test of its own, so the sending paths must come through
// here first.
Network *Session()
{
    return NetworkRunning() ? NetworkInstance : nullptr;
}

void Send(const std::uint8_t *message, int length, int type)
{
    // A length of zero or less means there is no message to send. Whether it goes reliably depends
    // on the type alone, through WorldSyncReliable.
    if (length > 0) {
        NetworkInstance->SendAll(message, length, WorldSyncReliable(type));
    }
}

void LogRefused(int type, std::uint32_t sender, SyncFault fault)
{
    Log::Printf("GamePlay::RecvWorldSync refused message %d from %08X: %s\n", type, sender,
        SyncFaultText(fault));
}

// q turned further by the rotation vector w, by its length about its
// direction, when that is long enough to matter.
Quaternion Carried(const Quaternion &q, const Vec3 &w, float sign)
{
    // The length of w is the angle in radians and its direction the axis: w = (0.003, 0.004, 0)
    // gives an angle of 0.005 about (0.6, 0.8, 0).
    const float angle = w.Length();
    // Written as a negated "greater than" so that a NaN angle also returns q unchanged. The same
    // test keeps a zero length away from the division below.
    if (!(angle > MinCarry)) {
        return q;
    }
    return Multiply(q, Quaternion::FromAxisAngle(sign * angle, w * (1.0f / angle)));
}

Quaternion Unpacked(const std::int16_t packed[4])
{
    float v[4];
    NetPack::UnpackShorts4(packed, v);
    return { v[0], v[1], v[2], v[3] };
}

// w goes first, and Unpacked hands the four values on in that same order. The two must change
// together, or every rotation in these messages is scrambled.
void Packed(const Quaternion &q, std::int16_t out[4])
{
    const float v[4] = { q.w, q.x, q.y, q.z };
    NetPack::PackShorts4(v, out);
}

// The half of a split that has no asteroid is sent as a default record; RecvAsteroidSplit passes
// over a record whose id is 0. The orbit is packed into shorts, while the angular velocity is
// copied component by component without packing.
SplitRecord RecordOf(const Asteroid *a)
{
    SplitRecord r;
    if (!a) {
        return r;
    }
    r.sizeClass = static_cast<std::uint16_t>(a->sizeClass);
    r.id = a->asteroidId;
    r.angularVelocity[0] = a->angularVelocity.x;
    r.angularVelocity[1] = a->angularVelocity.y;
    r.angularVelocity[2] = a->angularVelocity.z;
    Packed(a->orbit, r.orbit);
    return r;
}

// Adds the local object's id and packed state, when the network knows it.
template <typename T> void AddState(SyncListWriter &w, T *object)
{
    std::uint32_t system = 0;
    CraftStateEntry e;
    // The count is tested first, so a full message takes no more states, and only objects
    // simulated here pass. NetNodeOf comes last because it also fills e.id. The owner it reports
    // is dropped, since the receiver takes the sender as the owner.
    if (w.Count() < MaxCraftStates && object && object->IsLocal()
        && NetNodeOf(object, system, e.id)) {
        object->PackState(e.state);
        w.Add(e);
    }
}

// The slot's proxy whose owner and object id those are, or null.
template <typename Proxy, typename T, int N>
Proxy *FindProxy(T *const (&slots)[N], std::uint32_t system, std::uint16_t id)
{
    // Both owner and id must match, and objects simulated here are passed over, so a message can
    // never steer a local craft. The first match ends the search: if it is not a Proxy, the
    // dynamic_cast gives null and no later slot is tried.
    for (T *object : slots) {
        std::uint32_t s = 0;
        std::uint16_t i = 0;
        if (object && !object->IsLocal() && NetNodeOf(object, s, i) && s == system && i == id) {
            return dynamic_cast<Proxy *>(object);
        }
    }
    return nullptr;
}

// Every entry of the queue in messages of at most perMessage entries, each
// within one datagram; then the queue is emptied.
template <typename Queue, typename AddEntry>
void SendInPieces(Queue &queue, int type, int perMessage, AddEntry add)
{
    // With 23 entries and 10 per message this sends 10, 10 and 3. An empty queue never enters the
    // loop and sends nothing.
    for (int first = 0; first < queue.Count(); first += perMessage) {
        std::uint8_t out[MaxSyncListMessage];
        SyncListWriter w(out, sizeof out, type, NetClock());
        for (int i = first; i < queue.Count() && i < first + perMessage; i++) {
            add(w, queue[i]);
        }
        Send(out, w.Length(), type);
    }
    // Cleared only after the last piece, as the loop indexes the queue from its start throughout.
    queue.Clear();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The queues

void MatchNetwork::ResetWorldSync()
{
    worldSync.Reset();
}

void MatchNetwork::QueuePodSync(Pod *pod)
{
    if (pod) {
        worldSync.podSync.Add(pod);
    }
}

void MatchNetwork::QueuePodUndock(Pod *pod)
{
    if (pod) {
        worldSync.podUndock.Add(pod);
    }
}

// Only the killer is turned into a reference here. The pod is kept as a pointer and its id is read
// in SendPodExplode, so it must stay valid until the queue goes out. Once PodQueue entries wait,
// further explosions are not queued.
void MatchNetwork::QueuePodExplode(Pod *pod, Pod *killer)
{
    // The killer is named now: by the time the queue goes out it may have
    // left the match.
    if (pod && worldSync.podExplode.Count() < WorldSyncState::PodQueue) {
        worldSync.podExplode.Add({ pod, ObjectRefOf(killer) });
    }
}

// Works as QueuePodExplode does: the destroyer is named at once, the asteroid stays a pointer
// until SendAsteroidDestroy reads its id, and a full queue takes no more.
void MatchNetwork::QueueAsteroidDestroy(Asteroid *asteroid, Pod *destroyer)
{
    if (asteroid && worldSync.asteroidDestroy.Count() < WorldSyncState::AsteroidQueue) {
        worldSync.asteroidDestroy.Add({ asteroid, ObjectRefOf(destroyer) });
    }
}

// ---------------------------------------------------------------------------------------------
// Sending

void MatchNetwork::NetSync()
{
    // Without a session the timer stands still and the queues keep what they hold.
    Network *net = Session();
    if (!net) {
        return;
    }
    // The timer runs down by the frame time, and a turn is due once it falls below zero. Turns
    // alternate between the craft states and the host's pods and asteroids, so neither kind is
    // sent on two turns running.
    worldSync.timer -= FrameTime;
    if (worldSync.timer < 0.0f) {
        if (worldSync.craftTurn) {
            SendCraftStates();
        } else if (net->IsHost() && net->CheckRemoteStatus(2, false)) {
            SendPodSync();
            SendAsteroidSync();
        }
        // The latencies of the occupied system slots are packed to the front of the array, so
        // SyncTurnLength sees n real values and no gaps.
        float latencies[Network::kMaxSystems];
        int n = 0;
        for (int i = 0; i < Network::kMaxSystems; i++) {
            if (const NetSystem *s = net->GetSystem(i)) {
                latencies[n++] = s->latency;
            }
        }
        // The new length replaces what is left of the timer instead of being added to it, so the
        // overshoot of a long frame is not carried into the next turn.
        worldSync.timer = SyncTurnLength(latencies, n);
        // Flipped even when nothing was sent. A machine that is not the host idles through the
        // other turn and so sends its crafts on every second turn, as the host does.
        worldSync.craftTurn = !worldSync.craftTurn;
    }
    // The events do not wait for a turn: whatever was queued since the last call leaves in this
    // frame.
    SendPodExplode();
    SendPodUndock();
    SendAsteroidDestroy();
}

void MatchNetwork::SendCraftStates()
{
    // All local states share one message. AddState stops adding at MaxCraftStates, so the order
    // matters when there are too many: participants are served first, then castles, then saucers.
    std::uint8_t out[CraftStatesMaxSize];
    SyncListWriter w(out, sizeof out, WorldSyncType::CraftStates, NetClock());
    for (PlayerPod *p : TheMatch.participants) {
        AddState(w, p);
    }
    for (GameCastle *c : TheMatch.castleSlots) {
        AddState(w, c);
    }
    for (GameSaucer *s : TheMatch.saucerSlots) {
        AddState(w, s);
    }
    if (w.Count() > 0) {
        Send(out, w.Length(), WorldSyncType::CraftStates);
    }
}

void MatchNetwork::SendPodSync()
{
    SyncQueue<Pod *, WorldSyncState::PodQueue> &queue = worldSync.podSync;
    // At most SyncTurnEntries pods are taken from the front of the queue; the rest wait for the
    // host's next pod turn.
    const int k = queue.Count() < SyncTurnEntries ? queue.Count() : SyncTurnEntries;
    if (k == 0) {
        return;
    }
    std::uint8_t out[SyncListHeader + SyncTurnEntries * PodSyncEntrySize];
    SyncListWriter w(out, sizeof out, WorldSyncType::PodSync, NetClock());
    for (int i = 0; i < k; i++) {
        const Pod *pod = queue[i];
        // A pod that docked or died since it queued goes unsent.
        if (pod->parent || pod->health <= 0.0f) {
            continue;
        }
        PodSyncEntry e;
        // Place and velocity are read now, not when the pod was queued, so the message carries the
        // pod's present state. RecvPodSync must unpack the velocity with the same
        // SyncVelocityScale.
        e.id = pod->objectId;
        Packed(pod->place, e.place);
        NetPack::PackVector(pod->velocity, SyncVelocityScale, e.velocity);
        w.Add(e);
    }
    if (w.Count() > 0) {
        Send(out, w.Length(), WorldSyncType::PodSync);
    }
    // Drops the k entries looked at, not the number sent, so pods skipped above leave the queue
    // too instead of taking up room in the next turn.
    queue.DropFront(k);
}

void MatchNetwork::SendAsteroidSync()
{
    const int n = TheMatch.asteroids.count;
    if (n == 0) {
        return;
    }
    // The cursor walks round the asteroid table so that each turn goes on where the last one
    // stopped. If a turn held 2 entries and the table 5, a turn begun at 4 would send 4 and 0 and
    // leave the cursor at 1.
    int &cursor = worldSync.asteroidCursor;
    if (cursor < 0 || cursor >= n) {
        cursor = 0; // the table shrank since the last turn
    }
    std::uint8_t out[SyncListHeader + SyncTurnEntries * AsteroidSyncEntrySize];
    SyncListWriter w(out, sizeof out, WorldSyncType::AsteroidSync, NetClock());
    // With one asteroid the index is 0 for every i, so a full turn would only repeat the same
    // entry.
    const int entries = n == 1 ? 1 : SyncTurnEntries;
    for (int i = 0; i < entries; i++) {
        const Asteroid *a = TheMatch.asteroids.items[(cursor + i) % n];
        // Empty and dead slots use up a place in the turn without adding an entry; the cursor
        // still moves past them.
        if (a && a->health > 0.0f) {
            AsteroidSyncEntry e;
            e.id = a->asteroidId;
            Packed(a->orbit, e.orbit);
            w.Add(e);
        }
    }
    if (w.Count() > 0) {
        Send(out, w.Length(), WorldSyncType::AsteroidSync);
    }
    cursor = (cursor + SyncTurnEntries) % n;
}

void MatchNetwork::SendPodExplode()
{
    SendInPieces(worldSync.podExplode, WorldSyncType::PodExplode, MaxEventEntries,
        [](SyncListWriter &w, const PodEvent &e) {
            // The pod's id is read here, at sending, while e.other was fixed when the event was
            // queued.
            w.Add(EventEntry { e.pod->objectId, e.other });
        });
}

void MatchNetwork::SendPodUndock()
{
    // An undock needs nothing but the pod's id, so its entries have a form and a limit per message
    // of their own.
    SendInPieces(worldSync.podUndock, WorldSyncType::PodUndock, MaxUndockEntries,
        [](SyncListWriter &w, Pod *pod) { w.AddUndock(pod->objectId); });
}

void MatchNetwork::SendAsteroidDestroy()
{
    SendInPieces(worldSync.asteroidDestroy, WorldSyncType::AsteroidDestroy, MaxEventEntries,
        [](SyncListWriter &w, const AsteroidEvent &e) {
            w.Add(EventEntry { e.asteroid->asteroidId, e.other });
        });
}

// Goes out at once, not through a queue, and only from the host. The kind travels with the id so
// that the receiver can check that both machines mean the same pod. RecvPodReanimate must unpack
// the radius with the same ReanimateRadiusScale.
void MatchNetwork::SendPodReanimate(Pod *pod)
{
    Network *net = Session();
    if (!net || !net->IsHost() || !pod) {
        return;
    }
    PodReanimateMessage m;
    m.kind = static_cast<std::uint16_t>(pod->kind);
    m.id = pod->objectId;
    m.radius = NetPack::PackScalar(pod->radius, ReanimateRadiusScale);
    Packed(pod->place, m.place);
    std::uint8_t out[PodReanimateSize];
    Send(out, BuildPodReanimate(out, sizeof out, NetClock(), m), WorldSyncType::PodReanimate);
}

// Sent at once and only by the host. Either asteroid may be null, but not both; the missing one
// becomes an empty record.
void MatchNetwork::SendAsteroidSplit(Asteroid *first, Asteroid *second)
{
    Network *net = Session();
    if (!net || !net->IsHost() || (!first && !second)) {
        return;
    }
    std::uint8_t out[AsteroidSplitSize];
    Send(out, BuildAsteroidSplit(out, sizeof out, NetClock(), RecordOf(first), RecordOf(second)),
        WorldSyncType::AsteroidSplit);
}

// ---------------------------------------------------------------------------------------------
// Receiving

bool MatchNetwork::RecvWorldSync(
    int type, const std::uint8_t *message, int length, std::uint32_t sender)
{
    // False means only that the type is none of these messages. Every other way out returns true,
    // also for a message that is refused, so the caller knows the type was dealt with here.
    if (!IsWorldSyncType(type)) {
        return false;
    }
    // An entry size of 0 means the type is not a list. The reanimation and the split are such
    // types with parsers of their own, so they are let through.
    if (SyncEntrySize(type) == 0 && type != WorldSyncType::PodReanimate
        && type != WorldSyncType::AsteroidSplit) {
        return true; // 14: no message has that number; ignored like any unknown type
    }
    Network *net = Session();
    // Nothing from a system the session does not know; the host's own
    // traffic only from the host.
    if (!net || !net->FindSystem(sender)
        || (WorldSyncHostOnly(type) && sender != net->GetHostSystemId())) {
        LogRefused(type, sender, SyncFault::Sender);
        return true;
    }
    // Each message is parsed in full before its handler runs, and the handler runs only on
    // SyncFault::None. A malformed message is logged below and changes nothing in the match.
    SyncFault fault = SyncFault::None;
    if (type == WorldSyncType::PodReanimate) {
        PodReanimateMessage m;
        if ((fault = ParsePodReanimate(message, length, m)) == SyncFault::None) {
            RecvPodReanimate(m);
        }
    } else if (type == WorldSyncType::AsteroidSplit) {
        SplitRecord records[2];
        if ((fault = ParseAsteroidSplit(message, length, records)) == SyncFault::None) {
            RecvAsteroidSplit(records);
        }
    } else {
        SyncListView m;
        if ((fault = m.Open(type, message, length)) == SyncFault::None) {
            switch (type) {
            case WorldSyncType::PodSync:
                RecvPodSync(m, sender);
                break;
            case WorldSyncType::PodExplode:
                RecvPodExplode(m);
                break;
            case WorldSyncType::PodUndock:
                RecvPodUndock(m);
                break;
            case WorldSyncType::AsteroidSync:
                RecvAsteroidSync(m, sender);
                break;
            case WorldSyncType::AsteroidDestroy:
                RecvAsteroidDestroy(m);
                break;
            case WorldSyncType::CraftStates:
                RecvCraftStates(m, sender);
                break;
            default:
                break;
            }
        }
    }
    if (fault != SyncFault::None) {
        LogRefused(type, sender, fault);
    }
    return true;
}

void MatchNetwork::RecvPodSync(const SyncListView &m, std::uint32_t sender)
{
    // With no latency known the sent values are used as they are: e1 becomes 1, f becomes 0 and
    // Carried returns the place unchanged.
    const NetSystem *system = NetworkInstance->FindSystem(sender);
    const float latency = system ? system->latency : 0.0f;
    for (int i = 0; i < m.Count(); i++) {
        const PodSyncEntry e = m.PodSync(i);
        Pod *pod = match_.FindPodById(e.id);
        // The pod may have docked or died here while the message was under way; its state is then
        // no longer the sender's to correct.
        if (!pod || pod->parent || pod->health <= 0.0f) {
            continue;
        }
        const Vec3 v = NetPack::UnpackVector(e.velocity, SyncVelocityScale);
        const float density = pod->World() ? pod->World()->airDensity : 0.0f;
        const float mass = pod->GetMass();
        // The share of the sent velocity that drag leaves after the latency. Latency 0.1, drag 2,
        // density 1 and mass 1 give exp(-0.2), about 0.82. A pod outside any world has density 0
        // and keeps it all, and a mass of zero or less counts as 1 to keep the division valid.
        const float e1 = std::exp(-latency * pod->drag * density / (mass > 0.0f ? mass : 1.0f));
        const float f = latency - (1.0f - e1);
        // The sent place carried forward over the latency, turned the way
        // the body's own integration moves it.
        const Quaternion q = Carried(Unpacked(e.place), v * f, -1.0f);
        const Vec3 up = PointOf(pod->place, 1.0f);
        const Vec3 target = PointOf(q, 1.0f);
        // The pod's place is not overwritten; the error is worked off through its velocity, so it
        // does not jump. The slowed sent velocity and the local one are averaged, 0.8 and 1.0
        // giving 0.9. The cross product of the two unit directions is as long as the sine of the
        // angle between them, so 0.1 radians apart adds about 0.02, and no difference adds
        // nothing.
        const Vec3 next = (v * e1 + pod->velocity) * 0.5f + Cross(up, target) * 0.2f;
        // A NaN or infinite result would spread through the physics from this pod, so the entry is
        // dropped and the local velocity kept.
        if (!IsFinite(next)) {
            continue;
        }
        pod->velocity = next;
        pod->RefreshTransform();
    }
}

void MatchNetwork::RecvAsteroidSync(const SyncListView &m, std::uint32_t sender)
{
    const NetSystem *system = NetworkInstance->FindSystem(sender);
    const float latency = system ? system->latency : 0.0f;
    for (int i = 0; i < m.Count(); i++) {
        const AsteroidSyncEntry e = m.AsteroidSync(i);
        Asteroid *a = match_.FindAsteroidById(e.id);
        if (!a || a->health <= 0.0f) {
            continue;
        }
        // The message carries no angular velocity, so the asteroid's local one is used: 0.5
        // radians per second over a latency of 0.1 turns the sent orbit by 0.05.
        Quaternion q = Carried(Unpacked(e.orbit), a->angularVelocity * latency, 1.0f);
        // Blending with the local orbit spreads a correction over several messages instead of
        // making the asteroid jump.
        q.Nlerp(a->orbit, 0.75f);
        a->SetOrbit(q);
    }
}

void MatchNetwork::RecvPodExplode(const SyncListView &m)
{
    for (int i = 0; i < m.Count(); i++) {
        const EventEntry e = m.Event(i);
        Pod *pod = match_.FindPodById(e.id);
        // A pod already dead here is left alone, so an explosion that was also worked out locally,
        // or arrives twice, takes effect once.
        if (pod && pod->health > 0.0f) {
            pod->Explode(ResolveObjectRef(e.other));
        }
    }
}

void MatchNetwork::RecvPodUndock(const SyncListView &m)
{
    for (int i = 0; i < m.Count(); i++) {
        Pod *pod = match_.FindPodById(m.Undock(i));
        // Only a pod still docked here is undocked; a repeated message finds no parent and does
        // nothing.
        if (pod && pod->parent) {
            pod->Undock(false);
        }
    }
}

void MatchNetwork::RecvPodReanimate(const PodReanimateMessage &m)
{
    Pod *pod = match_.FindPodById(m.id);
    // An id whose pod is of another kind means the two machines disagree about it, so the message
    // is dropped rather than bringing back the wrong pod.
    if (!pod || pod->kind != m.kind) {
        Log::Printf("RecvPodReanimate - invalid pod id %d\n", int(m.id));
        return;
    }
    // Being alive is no reason to refuse: the case is logged and the pod is reset like a dead one.
    if (pod->health > 0.0f) {
        Log::Printf("RecvPodReanimate - pod is still alive, killing\n");
    }
    pod->Reset();
    // Set after Reset, so that the place and radius from the message are the ones that stay.
    pod->SetPlace(Unpacked(m.place), NetPack::UnpackScalar(m.radius, ReanimateRadiusScale));
    pod->RefreshTransform();
    // A pod still in a world keeps its collider there; adding it again would enter it twice.
    if (!pod->World()) {
        ThePhysicsWorld->AddCollider(pod, true);
    }
}

void MatchNetwork::RecvAsteroidDestroy(const SyncListView &m)
{
    for (int i = 0; i < m.Count(); i++) {
        const EventEntry e = m.Event(i);
        Asteroid *a = match_.FindAsteroidById(e.id);
        // As with pods, an asteroid already destroyed here is not destroyed again.
        if (a && a->health > 0.0f) {
            a->Destroy(ResolveObjectRef(e.other));
        }
    }
}

void MatchNetwork::RecvAsteroidSplit(const SplitRecord records[2])
{
    for (int i = 0; i < 2; i++) {
        const SplitRecord &r = records[i];
        // Id 0 marks the half of the split that has no asteroid, so no real asteroid may use it.
        if (r.id == 0) {
            continue;
        }
        Asteroid *a = match_.FindAsteroidById(r.id);
        // An asteroid that is already known is launched anew, and the size class counts only when
        // one has to be added. If none can be added, the record is skipped.
        if (!a) {
            a = match_.AddAsteroid(r.sizeClass);
        }
        if (a) {
            const Vec3 w { r.angularVelocity[0], r.angularVelocity[1], r.angularVelocity[2] };
            a->Launch(Unpacked(r.orbit), w);
        }
    }
}

void MatchNetwork::RecvCraftStates(const SyncListView &m, std::uint32_t sender)
{
    const float clock = m.Clock();
    for (int i = 0; i < m.Count(); i++) {
        const CraftStateEntry e = m.CraftState(i);
        // The sender is passed as the owner, so a system can move only its own crafts. The three
        // tables are tried in turn, and an entry that matches no proxy, such as one for a craft
        // already gone here, is passed over silently.
        if (auto *p = FindProxy<NetworkPlayer>(TheMatch.participants, sender, e.id)) {
            p->ApplyState(e.state, clock);
        } else if (auto *c = FindProxy<NetworkCastle>(TheMatch.castleSlots, sender, e.id)) {
            c->ApplyState(e.state, clock);
        } else if (auto *s = FindProxy<NetworkSaucer>(TheMatch.saucerSlots, sender, e.id)) {
            s->ApplyState(e.state, clock);
        }
    }
}
