// What the world's objects share for network play: sending an object
// message, naming and resolving objects through the running match, the
// network part a local craft, castle or saucer carries, the log line of a
// refused message, and the applying of an assembly config as differences.
#pragma once

#include "core/maths.h"
#include "net/network.h"
#include "net/object_messages.h"

#include <cstdint>

class Pod;

// A network session runs: messages can go out.
bool NetworkRunning();
// Sends a built object message (length > 0) to one system, or to all for 0,
// reliably when its type asks for it.
void SendObjectMessage(const std::uint8_t *message, int length, std::uint32_t toSystem);
// Tells the other machines of a local object (nothing offline), and that it
// is gone (when it was registered).
void RegisterWithNetwork(NetObject *object);
void UnregisterFromNetwork(NetObject *object);
// The clock that object messages carry: this machine's elapsed time.
float NetClock();

// The reference that names the pod on the wire: the running match's answer
// (a craft, castle or saucer by its owner and object id), else (0, pod id).
ObjectRef ObjectRefOf(const Pod *pod);
// The object a reference names in the running match; null when none.
Pod *ResolveObjectRef(const ObjectRef &ref);
// A pod of the world by the id a message gives, from the running match's
// pod table; null for an id outside it.
Pod *PodById(std::uint16_t id);

// The header of a message about a local object (its own system and
// registered id) or a proxy (the owner and the owner's id), with this
// machine's clock; false while no session runs or the network does not know
// the object.
bool LocalObjectHeader(NetObject *object, ObjectHeader &header);
bool ProxyObjectHeader(const NetProxy &proxy, ObjectHeader &header);
// The (owner, object id) of a craft, castle or saucer, from the header its
// messages carry; false when it has none.
template <typename T> bool NetNodeOf(T *object, std::uint32_t &system, std::uint16_t &id)
{
    ObjectHeader h;
    if (!object || !object->NetHeader(h)) {
        return false;
    }
    system = h.owner;
    id = h.objectId;
    return true;
}
// Message 20 about the object of the header: the pod of root's assembly
// fired that shot (its world position and the Z axis of its matrix).
void SendFireMessage(const ObjectHeader &header, const Pod *root, const Pod *pod, int index);
// Message 24 about the object of the header, naming the killer.
void SendKilledByMessage(const ObjectHeader &header, const Pod *killer);
// A received message 24: true with the killer it names (null when that is
// unknown here); false, logged, for a damaged message.
bool ReadKillReport(
    const char *who, const void *message, int length, std::uint32_t sender, Pod *&killer);
// A received shot report (20, 21 or 22) replayed on the pod of root's
// assembly it names (SelfPodId: root itself), the shot moved on by lead
// seconds; damaged messages are refused with a log line, pods of other roots
// and unknown targets skipped.
void ReplayShotReport(Pod *root, int type, const void *message, int length, std::uint32_t sender,
    const char *who, float lead);
// The matrix a replayed shot starts from: at the muzzle, its Y axis the
// local up there, its Z axis the direction, X = Y x Z.
Matrix FireMatrix(const Vec3 &muzzle, const Vec3 &direction);

// One log line for each refused object message: who refused it, the type,
// the sender and the kind of refusal.
void LogRefusedMessage(const char *who, int type, std::uint32_t sender, ObjectFault fault);

// The side of a world object that takes its object messages.
class NetReceiver {
public:
    virtual ~NetReceiver() = default;
    // A whole object message (type word cut to its low bits) and its sender.
    virtual void ReceiveObjectMessage(const void *message, int length, std::uint32_t sender) = 0;
};

// The network part of a local craft, castle or saucer: its kind code, its
// name (at most 23 characters travel) and the receiver of its messages.
class PodNetObject : public NetObject {
public:
    // Kind codes of the objects other machines are told of.
    enum : std::uint32_t {
        HumanCraft = 0,
        ComputerCraft = 1,
        EnemyCraft = 2,
        CastleObject = 3,
        SaucerObject = 4 // + the saucer's variant 0..2
    };

    PodNetObject(NetReceiver *receiver, const char *name)
        : receiver_(receiver)
        , name_(name)
    {
    }
    std::uint32_t GetKind() override { return kind; }
    const char *GetName() override { return name_; }
    void Receive(const void *message, int length, std::uint32_t sender) override
    {
        receiver_->ReceiveObjectMessage(message, length, sender);
    }
    bool IsRegistered() const { return GetNetwork() != nullptr; }

    std::uint32_t kind = HumanCraft;

private:
    NetReceiver *receiver_;
    const char *name_;
};

// An assembly as a config names it: the root, its docked pods (entry 0 the
// root itself) and its prisoners. The config is applied as differences, so
// that a repeated or late config converges on the sender's assembly.
struct AssemblyView {
    Pod *root = nullptr;
    Pod *const *pods = nullptr; // entry 0 the root
    const std::int8_t *podCount = nullptr;
    Pod *const *prisoners = nullptr;
    const std::int8_t *prisonerCount = nullptr;
    int capacity = 0; // the most pods the root holds, itself counted
};

// What went wrong while a config was applied; log lines are written by the
// caller's choice (a castle logs each, a craft none).
struct ConfigReport {
    int podMismatch = 0;  // docked here, not in the config: undocked
    int podConflict = 0;  // listed, but docked elsewhere: undocked
    int hostConflict = 0; // listed, its parent belongs to another root
    int badPod = 0;       // listed, the pod or the parent does not exist
    int badDock = 0;      // listed, a dock index the parent does not have
    int prisonerMismatch = 0;
    int prisonerConflict = 0;
    int badPrisoner = 0;
};

// The assembly view of a main pod or a castle.
template <typename Root> AssemblyView AssemblyOf(Root &root)
{
    AssemblyView a;
    a.root = &root;
    a.pods = root.assembly;
    a.podCount = &root.assemblyCount;
    a.prisoners = root.prisoners;
    a.prisonerCount = &root.prisonerCount;
    a.capacity = Root::MaxAssembly;
    return a;
}

// A parsed config checked against the assembly it is for: its fault (from
// the parse, or a pod count beyond the assembly's capacity); logged under who
// when it is not None. An entry with a dock index its parent does not have is
// skipped when the config is applied, not refused here.
ObjectFault CheckConfig(const char *who, int type, std::uint32_t sender, ObjectFault parsed,
    const AssemblyView &a, int podCount);

// The pod a config entry names as a parent (SelfParentId: the root).
Pod *ConfigParent(const AssemblyView &a, std::uint16_t parentId);
// Applies the pods and prisoners of a config to the assembly.
void ApplyAssemblyConfig(const AssemblyView &a, const PodLink *links, int linkCount,
    const std::uint16_t *prisoners, int prisonerCount, ConfigReport &report);
// The config entries of an assembly, in assembly order (the root excluded);
// answers the count written, at most capacity.
int AssemblyLinks(const AssemblyView &a, PodLink *out, int capacity);
int AssemblyPrisoners(const AssemblyView &a, std::uint16_t *out, int capacity);
