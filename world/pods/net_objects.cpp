// Sending, naming and resolving objects for network play, and assembly
// configs applied as differences.
#include "world/pods/net_objects.h"

#include "core/app.h"
#include "core/log.h"
#include "world/match_link.h"
#include "world/pods/pod.h"

// Carries object messages between a craft here and its counterpart on other systems. Outgoing, a
// header is filled, a builder writes into a local buffer and SendObjectMessage routes the bytes.
// Incoming, a parser's fault ends the work with a log line; otherwise ids are turned into pods
// through CurrentMatch before a shot is replayed. Assembly configs travel as flat lists taken from
// a craft, and ApplyAssemblyConfig changes just the differences, leaving to a later config what
// one pass cannot reach. Sending and registering do nothing while NetworkInstance is null or
// inactive.
bool NetworkRunning()
{
    return NetworkInstance && NetworkInstance->IsActive();
}

// A toSystem of 0 means everyone; another value addresses that one system.
void SendObjectMessage(const std::uint8_t *message, int length, std::uint32_t toSystem)
{
    // Callers pass a builder's result straight in as the length, so a result of zero or less ends
    // here and nothing is sent.
    if (length <= 0 || !NetworkRunning()) {
        return;
    }
    // The type is the message's first two bytes, low byte first, with the bits outside kTypeMask
    // dropped; it decides whether delivery must be reliable.
    const std::uint16_t type
        = static_cast<std::uint16_t>((message[0] | (message[1] << 8)) & kTypeMask);
    const bool reliable = ObjectMessageReliable(type);
    if (toSystem) {
        NetworkInstance->SendTo(toSystem, message, length, reliable);
    } else {
        NetworkInstance->SendAll(message, length, reliable);
    }
}

void RegisterWithNetwork(NetObject *object)
{
    // An object that already has a network is left alone, so repeated calls are harmless.
    if (object && !object->GetNetwork() && NetworkRunning()) {
        NetworkInstance->RegisterObject(object);
    }
}

void UnregisterFromNetwork(NetObject *object)
{
    // Goes through the object's own network, not NetworkInstance, so it does not depend on the
    // network still being active.
    if (object && object->GetNetwork()) {
        object->GetNetwork()->UnregisterObject(object);
    }
}

float NetClock()
{
    // Relaxed order suffices for reading the one value; it gives no ordering with other data
    // written by the updating thread.
    return ElapsedTime.load(std::memory_order_relaxed);
}

// A null pod gives a default-constructed reference. ResolveObjectRef is the way back from a
// reference to a pod.
ObjectRef ObjectRefOf(const Pod *pod)
{
    ObjectRef ref;
    if (!pod) {
        return ref;
    }
    if (CurrentMatch && CurrentMatch->ObjectNode(pod, ref.system, ref.id)) {
        return ref;
    }
    // With no match, or no node known for the pod, the reference falls back to system 0 and the
    // local id, the same system PodById looks in. Both fields are set, whatever the failed lookup
    // left in them.
    ref.system = 0;
    ref.id = pod->objectId;
    return ref;
}

Pod *ResolveObjectRef(const ObjectRef &ref)
{
    if (ref.IsNull() || !CurrentMatch) {
        return nullptr;
    }
    return CurrentMatch->ResolveObject(ref.system, ref.id);
}

Pod *PodById(std::uint16_t id)
{
    return CurrentMatch ? CurrentMatch->ResolveObject(0, id) : nullptr;
}

// On false the header is untouched, so the caller must not build a message from it.
// ProxyObjectHeader does the same for a proxy, but names the proxy's owner system as owner.
bool LocalObjectHeader(NetObject *object, ObjectHeader &header)
{
    if (!object || !object->GetNetwork() || !NetworkRunning()) {
        return false;
    }
    header.clock = NetClock();
    header.owner = static_cast<std::uint16_t>(object->GetOwnSystem());
    header.objectId = object->GetObjectId();
    return true;
}

bool ProxyObjectHeader(const NetProxy &proxy, ObjectHeader &header)
{
    if (!proxy.GetNetwork() || !NetworkRunning()) {
        return false;
    }
    header.clock = NetClock();
    header.owner = static_cast<std::uint16_t>(proxy.GetOwnerSystem());
    header.objectId = proxy.GetObjectId();
    return true;
}

void SendFireMessage(const ObjectHeader &header, const Pod *root, const Pod *pod, int index)
{
    FireMessage m;
    // The root is sent as SelfPodId rather than by its id; ShotPod turns that back into the
    // receiver's own root.
    m.pod = pod == root ? SelfPodId : pod->objectId;
    m.shot = static_cast<std::uint16_t>(index);
    m.muzzle = pod->position;
    // Elements 8 to 10 are the matrix's third row, the axis the shot leaves along; FireMatrix puts
    // the direction back in that row.
    const float *z = pod->worldMatrix.m + 8;
    m.direction = { z[0], z[1], z[2] };
    std::uint8_t out[MaxObjectMessage];
    SendObjectMessage(out, BuildFire(out, sizeof out, header, m), 0);
}

void SendKilledByMessage(const ObjectHeader &header, const Pod *killer)
{
    KilledByMessage m;
    m.killer = ObjectRefOf(killer);
    std::uint8_t out[MaxObjectMessage];
    SendObjectMessage(out, BuildKilledBy(out, sizeof out, header, m), 0);
}

// False means the message was refused and killer is unchanged. True can still come with a null
// killer, when the reference is null or does not resolve here.
bool ReadKillReport(
    const char *who, const void *message, int length, std::uint32_t sender, Pod *&killer)
{
    KilledByMessage m;
    if (const ObjectFault f = ParseKilledBy(message, length, m); f != ObjectFault::None) {
        LogRefusedMessage(who, ObjKilledBy, sender, f);
        return false;
    }
    killer = ResolveObjectRef(m.killer);
    return true;
}

// Rebuilds a firing matrix from two vectors: rows are side, up, direction and position. Up is the
// muzzle position taken as a direction from the world's origin, so roll is not transmitted. Muzzle
// (0, 10, 0) with direction (0, 0, 1) gives up (0, 1, 0) and side (1, 0, 0).
Matrix FireMatrix(const Vec3 &muzzle, const Vec3 &direction)
{
    Vec3 y = muzzle;
    y.Normalise();
    const Vec3 x = Cross(y, direction);
    Matrix m;
    const float rows[4][3] = { { x.x, x.y, x.z }, { y.x, y.y, y.z },
        { direction.x, direction.y, direction.z }, { muzzle.x, muzzle.y, muzzle.z } };
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            m.m[4 * r + c] = rows[r][c];
        }
    }
    return m;
}

namespace {

// The pod a shot report names, when it belongs to root; null otherwise.
Pod *ShotPod(Pod *root, std::uint16_t id)
{
    // The rootCraft test keeps a report about one craft from firing a pod that sits on another.
    Pod *pod = id == SelfPodId ? root : PodById(id);
    return pod && pod->rootCraft == root ? pod : nullptr;
}

} // namespace

// The three report kinds share one path: parse, find the pod, check the shot index, then act. Lead
// is used for ObjFire alone, where it is handed to FireAt.
void ReplayShotReport(Pod *root, int type, const void *message, int length, std::uint32_t sender,
    const char *who, float lead)
{
    ObjectFault f = ObjectFault::Length;
    std::uint16_t podId = 0, shot = 0;
    FireMessage fire;
    FireAtTargetMessage target;
    FireAtPointMessage point;
    switch (type) {
    case ObjFire:
        f = ParseFire(message, length, fire);
        podId = fire.pod;
        shot = fire.shot;
        break;
    case ObjFireAtTarget:
        f = ParseFireAtTarget(message, length, target);
        podId = target.pod;
        shot = target.shot;
        break;
    case ObjFireAtPoint:
        f = ParseFireAtPoint(message, length, point);
        podId = point.pod;
        shot = point.shot;
        break;
    default:
        return;
    }
    if (f != ObjectFault::None) {
        LogRefusedMessage(who, type, sender, f);
        return;
    }
    Pod *pod = ShotPod(root, podId);
    if (!pod) {
        return;
    }
    // The index comes from the message, so it is checked before use: a pod with one projectile
    // accepts shot 0 and refuses shot 1.
    if (shot >= pod->ProjectileCount()) {
        LogRefusedMessage(who, type, sender, ObjectFault::Shot);
        return;
    }
    if (type == ObjFire) {
        pod->FireAt(FireMatrix(fire.muzzle, fire.direction), lead, shot);
    } else if (type == ObjFireAtTarget) {
        // A target that does not resolve here leaves the projectile's target as it was.
        if (Pod *t = ResolveObjectRef(target.target)) {
            pod->SetProjectileTarget(shot, t);
        }
    } else {
        pod->SyncProjectile(shot, point.point);
    }
}

void LogRefusedMessage(const char *who, int type, std::uint32_t sender, ObjectFault fault)
{
    Log::Printf("%s refused object message %d from system %u: %s\n", who, type,
        static_cast<unsigned>(sender), ObjectFaultText(fault));
}

// --- configs ------------------------------------------------------------------

namespace {

// A pod without a parent is written the same way as one docked on the root. Other parents are cut
// to their low ten bits, which ConfigParent matches against.
std::uint16_t ParentField(const AssemblyView &a, const Pod *pod)
{
    if (!pod->parent || pod->parent == a.root) {
        return SelfParentId;
    }
    return static_cast<std::uint16_t>(pod->parent->objectId & 0x3FF);
}

// Pod, parent and dock point must all agree; a pod listed at another dock counts as not listed, so
// it gets undocked.
bool Listed(const AssemblyView &a, const Pod *pod, const PodLink *links, int count)
{
    for (int i = 0; i < count; ++i) {
        if (links[i].pod == pod->objectId && links[i].parent == ParentField(a, pod)
            && links[i].dock == pod->parentDockIndex) {
            return true;
        }
    }
    return false;
}

bool InAssembly(const AssemblyView &a, const Pod *pod)
{
    for (int i = 0; i < *a.podCount; ++i) {
        if (a.pods[i] == pod) {
            return true;
        }
    }
    return false;
}

bool Aboard(const AssemblyView &a, const Pod *pod)
{
    for (int i = 0; i < *a.prisonerCount; ++i) {
        if (a.prisoners[i] == pod) {
            return true;
        }
    }
    return false;
}

// A listed pod by its id: the root for SelfPodId, else a pod of the world.
Pod *ConfigPod(const AssemblyView &a, std::uint16_t id)
{
    return id == SelfPodId ? a.root : PodById(id);
}

} // namespace

// The scan starts at 1 because the root is reached through SelfParentId.
Pod *ConfigParent(const AssemblyView &a, std::uint16_t parentId)
{
    if (parentId == SelfParentId) {
        return a.root;
    }
    // A pod of this assembly first; else any pod of the world whose id has
    // those low ten bits (ids stay below 1024, so there is at most one).
    for (int i = 1; i < *a.podCount; ++i) {
        if (a.pods[i] && (a.pods[i]->objectId & 0x3FF) == parentId) {
            return a.pods[i];
        }
    }
    return PodById(parentId);
}

// Works in four passes: drop pods that differ, dock missing ones, drop unnamed prisoners, dock
// missing ones. Removal comes first so that freed places and dock points can be used. The counts
// are read through pointers because Undock and Dock change them during the loops.
void ApplyAssemblyConfig(const AssemblyView &a, const PodLink *links, int linkCount,
    const std::uint16_t *prisoners, int prisonerCount, ConfigReport &report)
{
    // Docked here but not listed as it is: undocked, and the scan goes on
    // with the pod that took its place.
    for (int i = 1; i < *a.podCount;) {
        Pod *pod = a.pods[i];
        if (pod && !Listed(a, pod, links, linkCount)) {
            const int before = *a.podCount;
            pod->Undock(true);
            ++report.podMismatch;
            // The index stays put when the list shrank and another pod moved into the slot. If the
            // pod is still there the scan moves on, so an Undock without effect cannot loop
            // forever.
            if (*a.podCount < before && a.pods[i] != pod) {
                continue;
            }
        }
        ++i;
    }
    for (int i = 0; i < linkCount; ++i) {
        const PodLink &link = links[i];
        Pod *pod = ConfigPod(a, link.pod);
        if (pod && InAssembly(a, pod)) {
            continue;
        }
        Pod *parent = ConfigParent(a, link.parent);
        if (!pod || !parent || pod == a.root) {
            ++report.badPod;
            continue;
        }
        if (pod->parent) {
            // Docked elsewhere here: let it go; the next config docks it.
            pod->Undock(true);
            ++report.podConflict;
            continue;
        }
        // The parent must already belong to this craft, so parents have to come before their
        // children in the list. If B sits on a still undocked A and is listed first, B is counted
        // as a host conflict and has to wait for a later config.
        if (parent->rootCraft != a.root) {
            ++report.hostConflict;
            continue;
        }
        // Dock points run from 0 to dockPointCount - 1, and a full assembly takes no more pods.
        if (link.dock >= parent->dockPointCount || *a.podCount >= a.capacity) {
            ++report.badDock;
            continue;
        }
        pod->Dock(parent, link.dock);
    }
    // Prisoners aboard that the list does not name leave, without a report.
    for (int i = 0; i < *a.prisonerCount;) {
        Pod *p = a.prisoners[i];
        bool named = false;
        // An empty slot skips this loop and the removal below, so it is simply stepped over.
        for (int k = 0; k < prisonerCount && p; ++k) {
            named = named || prisoners[k] == p->objectId;
        }
        if (p && !named) {
            const int before = *a.prisonerCount;
            p->Undock(false);
            ++report.prisonerMismatch;
            if (*a.prisonerCount < before) {
                continue;
            }
        }
        ++i;
    }
    for (int k = 0; k < prisonerCount; ++k) {
        Pod *p = PodById(prisoners[k]);
        if (!p || p->kind != PrisonerKind) {
            ++report.badPrisoner;
            continue;
        }
        // Also covers an id listed twice, once the first entry has put the prisoner aboard.
        if (Aboard(a, p)) {
            continue;
        }
        // Held somewhere else: it is released now and left for a later config to dock, as with
        // pods above.
        if (p->parent) {
            p->Undock(false);
            ++report.prisonerConflict;
            continue;
        }
        p->Dock(a.root, PassengerDock);
    }
}

// Writes links in assembly order without the root, skipping empty slots and stopping silently at
// capacity; returns the number written. The dock index is cut to six bits.
int AssemblyLinks(const AssemblyView &a, PodLink *out, int capacity)
{
    int n = 0;
    for (int i = 1; i < *a.podCount && n < capacity; ++i) {
        const Pod *pod = a.pods[i];
        if (!pod) {
            continue;
        }
        out[n++] = { pod->objectId, static_cast<std::uint8_t>(pod->parentDockIndex & 63),
            ParentField(a, pod) };
    }
    return n;
}

// A parse fault takes precedence over the capacity test; a count equal to the capacity passes. The
// fault is logged here, so the caller need only stop on anything but None.
ObjectFault CheckConfig(const char *who, int type, std::uint32_t sender, ObjectFault parsed,
    const AssemblyView &a, int podCount)
{
    ObjectFault f = parsed;
    if (f == ObjectFault::None && podCount > a.capacity) {
        f = ObjectFault::Count;
    }
    if (f != ObjectFault::None) {
        LogRefusedMessage(who, type, sender, f);
    }
    return f;
}

// Empty slots are skipped, so positions in the output may differ from those in the prisoner list.
int AssemblyPrisoners(const AssemblyView &a, std::uint16_t *out, int capacity)
{
    int n = 0;
    for (int i = 0; i < *a.prisonerCount && n < capacity; ++i) {
        if (a.prisoners[i]) {
            out[n++] = a.prisoners[i]->objectId;
        }
    }
    return n;
}
