// The session layer: systems, object registry, message routing, status and
// clock synchronisation.
#include "net/network.h"

#include "core/app.h"
#include "core/escaped_text.h"
#include "core/log.h"
#include "net/wire.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

// The constructor sets this unconditionally, so the network built last is the one found here. The
// destructor clears it only if it still points at the object being destroyed.
Network *NetworkInstance = nullptr;

namespace {

float Now()
{
    // A relaxed load is enough: only the number is needed, and no other memory is read on the
    // strength of it.
    return ElapsedTime.load(std::memory_order_relaxed);
}

float Lerp(float a, float b, float t)
{
    // The weight t belongs to the second value: Lerp(10, 20, 0.2) gives 0.8 x 10 + 0.2 x 20 = 12.
    return (1.0f - t) * a + t * b;
}

// Copies a name into a fixed buffer of outSize bytes, taking a null text as the empty string, so
// callers need not test names that came from a callback or a transport.
void CopyBounded(char *out, int outSize, const char *text, int maxChars)
{
    CopyName(out, outSize, text ? text : "", outSize, maxChars);
}

// The header of a received message, when it has one with a usable clock.
bool ReadHeader(const void *message, int length, NetMessage &header)
{
    // The clock must be finite because it is sent back as an echo and subtracted from the local
    // time; a NaN or infinity would spoil the latency and offset computed from it.
    return message && header.Decode(message, length) && IsFinite(header.clock);
}

void LogBadLength(int type, int length, std::uint32_t sender)
{
    Log::Printf(
        "Network::RecvSystemMessage bad length %d for type %d from %08X\n", length, type, sender);
}

} // namespace

void SessionParams::Reset()
{
    std::memset(address, 0, sizeof address);
    port = 2300;
    maxPlayers = 4;
    modeTab = 0;
}

// Returns a slot to the free state, since systemId 0 marks it unused. With sampleCount 0 the next
// time reply is taken whole instead of blended, and the latency starts at the lower limit
// RecvTimeReply clamps to.
void NetSystem::Clear()
{
    std::memset(name, 0, sizeof name);
    std::memset(info, 0, sizeof info);
    udpAddress = 0;
    udpPort = 0;
    systemId = 0;
    status = 0;
    sampleCount = 0;
    clockOffset = 0.0f;
    latency = 0.001f;
    lastSendTime = 0.0f;
    lastTimeReply = 0.0f;
}

NetObject::~NetObject()
{
    // The derived object is already gone here, so its GetKind and GetName can't be called.
    // UnregisterObject therefore builds its detach message from the object id alone.
    if (network_) {
        network_->UnregisterObject(this);
    }
}

std::uint32_t NetObject::GetOwnSystem() const
{
    return network_ ? network_->GetOwnSystemId() : 0;
}

NetProxy::~NetProxy()
{
    // A proxy that was unlinked earlier has a null network_ and skips this, so a context may
    // delete a proxy inside RemotePlayerLeave without unlinking it twice.
    if (network_) {
        network_->RemoveRemoteProxy(this);
    }
}

std::uint32_t NetProxy::GetOwnerSystem() const
{
    return owner_ ? owner_->systemId : 0;
}

std::uint32_t NetProxy::GetOwnerStatus() const
{
    return owner_ ? owner_->status : 0;
}

float NetProxy::GetOwnerClockOffset() const
{
    return owner_ ? owner_->clockOffset : 0.0f;
}

float NetProxy::GetOwnerLatency() const
{
    // Without an owner the getters give what a cleared NetSystem holds: id, status and offset 0,
    // and this latency of 0.001 s.
    return owner_ ? owner_->latency : 0.001f;
}

Network::Network()
{
    NetworkInstance = this;
    appId_ = new std::uint8_t[16]();
    std::memset(playerName_, 0, sizeof playerName_);
    std::strcpy(playerName_, "Player");
    std::memset(playerInfo_, 0, sizeof playerInfo_);
    systems_ = new NetSystem[kMaxSystems];
}

// Cuts every link without sending anything: the transport's part of the object is already
// destroyed, so SendAll can't be called from here. With network_ null, the later destructors of
// the objects and proxies leave the dead network alone.
Network::~Network()
{
    // Objects and proxies still linked must not point back at a network that
    // is gone.
    for (NetObject *o = objects_; o;) {
        // The next pointer is read before the links are cleared, or the walk would end after one
        // object.
        NetObject *next = o->next_;
        o->network_ = nullptr;
        o->next_ = nullptr;
        o->objectId_ = 0;
        o = next;
    }
    for (NetProxy *p = proxies_; p;) {
        NetProxy *next = p->next_;
        p->network_ = nullptr;
        p->owner_ = nullptr;
        p->next_ = nullptr;
        p = next;
    }
    if (NetworkInstance == this) {
        NetworkInstance = nullptr;
    }
    delete[] appId_;
    delete[] systems_;
}

bool Network::Start(const std::uint8_t appId[16])
{
    Log::Printf("\n==================== NETWORK\n");
    // The id is stored before CreateDevice runs, so the transport can already read it through
    // GetAppId while it sets itself up.
    std::memcpy(appId_, appId, 16);
    return CreateDevice();
}

void Network::Stop()
{
    // The device goes first, while the ids, the context and the status it may still use are in
    // place; only then are they reset.
    DestroyDevice();
    std::memset(appId_, 0, 16);
    ownSystemId_ = 0;
    hostSystemId_ = 0;
    context_ = nullptr;
    status_ = 0;
}

void Network::SetPlayerName(const char *name)
{
    char next[sizeof playerName_];
    // The name is shortened before the comparison, so two long names that differ only beyond the
    // limit count as the same and cause no new announcement.
    CopyBounded(next, sizeof next, name, kMaxNameChars);
    if (std::strcmp(next, playerName_) == 0) {
        return;
    }
    std::memcpy(playerName_, next, sizeof playerName_);
    AnnounceName();
}

void Network::SetPlayerInfo(const std::uint8_t info[16])
{
    std::memcpy(playerInfo_, info, sizeof playerInfo_);
}

// The status as it travels: the low four bits of status_ plus the host bit. An own id of 0 means
// no session, and without that test two zero ids would claim to be the host.
std::uint16_t Network::OwnStatusWord()
{
    bool host = ownSystemId_ != 0 && ownSystemId_ == hostSystemId_;
    return static_cast<std::uint16_t>((status_ & 0xF) | (host ? kStatusHostBit : 0));
}

void Network::SetStatusFlags(std::uint32_t status)
{
    if (status == status_) {
        return;
    }
    status_ = status;
    std::uint8_t message[kStatusSize];
    int n = BuildStatus(message, Now(), OwnStatusWord());
    // Sent unreliably. A lost copy is made good later, because every time reply carries the same
    // status word.
    SendAll(message, n, false);
}

// Free slots are skipped, so an empty table gives true here and false in AnySystemStatusAtLeast. A
// caller that needs someone to be present must check CountSystems too.
bool Network::AllSystemsStatusAtLeast(std::uint32_t v) const
{
    for (int i = 0; i < kMaxSystems; ++i) {
        if (systems_[i].systemId != 0 && systems_[i].status < v) {
            return false;
        }
    }
    return true;
}

bool Network::AnySystemStatusAtLeast(std::uint32_t v) const
{
    for (int i = 0; i < kMaxSystems; ++i) {
        if (systems_[i].systemId != 0 && systems_[i].status >= v) {
            return true;
        }
    }
    return false;
}

// Asks the owners of the linked proxies, not the system table: a system without a proxy has no
// say, one with several is tested several times, and a proxy without an owner counts as status 0.
// With exact the statuses must equal v, otherwise reach it. No proxies gives true.
bool Network::CheckRemoteStatus(std::uint32_t v, bool exact) const
{
    for (const NetProxy *p = proxies_; p; p = p->next_) {
        std::uint32_t s = p->GetOwnerStatus();
        if (exact ? s != v : s < v) {
            return false;
        }
    }
    return true;
}

int Network::CountSystems() const
{
    int n = 0;
    for (int i = 0; i < kMaxSystems; ++i) {
        if (systems_[i].systemId != 0) {
            ++n;
        }
    }
    return n;
}

NetSystem *Network::GetSystem(int n)
{
    for (int i = 0; i < kMaxSystems; ++i) {
        // The order of the tests matters: n drops only at used slots. With slots 0, 2 and 5 in
        // use, GetSystem(1) lowers n to 0 at slot 0, skips slot 1 and returns slot 2. The
        // numbering shifts when a system leaves, so an index should not be kept.
        if (systems_[i].systemId != 0 && n-- == 0) {
            return &systems_[i];
        }
    }
    return nullptr;
}

NetSystem *Network::FindSystem(std::uint32_t systemId)
{
    // Free slots hold id 0, so without this test a search for 0 would return an unused entry as if
    // it were a machine.
    if (systemId == 0) {
        return nullptr;
    }
    for (int i = 0; i < kMaxSystems; ++i) {
        if (systems_[i].systemId == systemId) {
            return &systems_[i];
        }
    }
    return nullptr;
}

bool Network::IsHostSystem(const NetSystem *system) const
{
    return system && system->systemId == hostSystemId_;
}

// --- system table ----------------------------------------------------------

bool Network::AddSystem(std::uint32_t id, const char *name, const std::uint8_t info[16],
    std::uint32_t udpAddress, std::uint32_t udpPort)
{
    // Fails for id 0, for an id already listed and, below, when all kMaxSystems slots are taken. A
    // known system keeps its entry, with its clock samples and status, untouched.
    if (id == 0 || FindSystem(id)) {
        return false;
    }
    NetSystem *e = nullptr;
    for (int i = 0; i < kMaxSystems && !e; ++i) {
        if (systems_[i].systemId == 0) {
            e = &systems_[i];
        }
    }
    if (!e) {
        return false;
    }
    // Cleared before filling, so nothing of the slot's last user, such as its latency or send
    // times, carries over to the new system.
    e->Clear();
    e->systemId = id;
    CopyBounded(e->name, sizeof e->name, name, 31);
    if (info) {
        std::memcpy(e->info, info, sizeof e->info);
    }
    e->udpAddress = udpAddress;
    e->udpPort = udpPort;
    bool host = ownSystemId_ != 0 && ownSystemId_ == hostSystemId_;
    if (!host) {
        // A machine that isn't the host asks each new system for its objects. The answer arrives
        // as an object list, and RecvRemotePlayersAttach makes the proxies from it.
        RequestObjectList(e);
    }
    return true;
}

bool Network::AddSystemNoAddress(std::uint32_t id, const char *name, const std::uint8_t info[16])
{
    return AddSystem(id, name, info, 0, 0);
}

bool Network::RenameSystem(std::uint32_t id, const char *name)
{
    NetSystem *e = FindSystem(id);
    if (!e) {
        return false;
    }
    CopyBounded(e->name, sizeof e->name, name, 31);
    return true;
}

void Network::SetSystemAddress(std::uint32_t id, std::uint32_t udpAddress, std::uint32_t udpPort)
{
    if (NetSystem *e = FindSystem(id)) {
        e->udpAddress = udpAddress;
        e->udpPort = udpPort;
    }
}

// Removes a system together with its proxies. Each proxy is unlinked before the context hears of
// it, but its owner_ stays set and the slot is cleared last, so RemotePlayerLeave can still ask
// the proxy for the id, status and clock of the system that leaves.
bool Network::DestroyProxySystem(std::uint32_t id)
{
    if (id == 0) {
        return false;
    }
    NetSystem *e = FindSystem(id);
    if (!e) {
        Log::Printf("Network::DestroyProxySystem system not found %08X\n", id);
        return false;
    }
    for (NetProxy *p = proxies_; p;) {
        // Taken before the removal, which nulls next_, and before the callback, which may delete
        // the proxy.
        NetProxy *next = p->next_;
        if (p->owner_ == e) {
            RemoveRemoteProxy(p);
            if (context_) {
                context_->RemotePlayerLeave(p);
            } else {
                Log::Printf("Network::DestroyProxySystem dangling remote player \"%s\" (type: %d), "
                            "but no context!\n",
                    Escaped(p->GetName()).c_str(), static_cast<int>(p->kind_));
            }
        }
        p = next;
    }
    e->Clear();
    return true;
}

void Network::DestroyAllSystems()
{
    for (int i = 0; i < kMaxSystems; ++i) {
        if (systems_[i].systemId != 0) {
            DestroyProxySystem(systems_[i].systemId);
        }
    }
}

// --- object registry -------------------------------------------------------

void Network::RegisterObject(NetObject *object)
{
    // An object with a network is already in a list; linking it again would break the chain, so a
    // second call does nothing.
    if (!object || object->network_) {
        return;
    }
    object->network_ = this;
    object->objectId_ = nextObjectId_;
    object->next_ = objects_;
    objects_ = object;
    // Ids run from 1 to 65535 and then start at 1 again. 0 is skipped because it marks an
    // unregistered object, and AttachEntry refuses it on the receiving side.
    nextObjectId_ = static_cast<std::uint16_t>(nextObjectId_ == 0xFFFF ? 1 : nextObjectId_ + 1);
    Log::Printf("Network: object \"%s\" (type %u) id %u\n", Escaped(object->GetName()).c_str(),
        unsigned(object->GetKind()), unsigned(object->objectId_));

    // The new object is announced reliably to all systems. Those that join later learn of it
    // through SendObjectList instead.
    ObjectEntry entry;
    entry.objectId = object->objectId_;
    entry.kind = object->GetKind();
    entry.info = object->GetInfo();
    CopyBounded(entry.name, sizeof entry.name, object->GetName(), kMaxNameChars);
    std::uint8_t message[kAttachSize];
    int n = BuildAttach(message, kMsgAttach, Now(), entry);
    SendAll(message, n, true);
}

void Network::UnregisterObject(NetObject *object)
{
    if (!object || object->network_ != this) {
        return;
    }
    // The walk holds the address of the pointer that leads to each object, so removing the first
    // one needs no special case: the list head is changed just like any next_.
    for (NetObject **link = &objects_; *link; link = &(*link)->next_) {
        if (*link == object) {
            *link = object->next_;
            break;
        }
    }
    // The message is built before the fields are reset, since it needs the id the others know the
    // object by. The remaining fields of the entry keep their defaults; the receiver looks up a
    // detached object by id and sender only.
    ObjectEntry entry;
    entry.objectId = object->objectId_;
    std::uint8_t message[kAttachSize];
    int n = BuildAttach(message, kMsgDetach, Now(), entry);
    SendAll(message, n, true);
    object->network_ = nullptr;
    object->objectId_ = 0;
    object->next_ = nullptr;
}

NetObject *Network::FindObject(std::uint16_t objectId)
{
    for (NetObject *o = objects_; o; o = o->next_) {
        if (o->objectId_ == objectId) {
            return o;
        }
    }
    return nullptr;
}

// Sends at most kObjectListMax objects, the latest registered first because RegisterObject links
// at the head. With no objects the message still goes out, with a count of 0. A null system means
// everyone.
void Network::SendObjectList(NetSystem *system)
{
    ObjectEntry entries[kObjectListMax];
    int count = 0;
    for (NetObject *o = objects_; o && count < kObjectListMax; o = o->next_) {
        ObjectEntry &e = entries[count++];
        e.objectId = o->objectId_;
        e.kind = o->GetKind();
        e.info = o->GetInfo();
        CopyBounded(e.name, sizeof e.name, o->GetName(), kMaxNameChars);
    }
    std::uint8_t message[kObjectListSize];
    int n = BuildObjectList(message, Now(), entries, count);
    if (system) {
        SendTo(system->systemId, message, n, true);
    } else {
        SendAll(message, n, true);
    }
}

void Network::RequestObjectList(NetSystem *system)
{
    std::uint8_t message[kObjectListRequestSize];
    int n = BuildSystemMessage(message, kMsgObjectListRequest, Now());
    if (system) {
        SendTo(system->systemId, message, n, true);
    } else {
        SendAll(message, n, true);
    }
}

void Network::AddRemoteProxy(
    NetProxy *proxy, std::uint32_t kind, std::uint16_t objectId, NetSystem *owner)
{
    if (!proxy) {
        return;
    }
    // A proxy that is still linked, here or in another network, is taken out first; overwriting
    // its next_ in place would cut off the rest of its old list.
    if (proxy->network_) {
        proxy->network_->RemoveRemoteProxy(proxy);
    }
    proxy->network_ = this;
    proxy->owner_ = owner;
    proxy->kind_ = kind;
    proxy->objectId_ = objectId;
    proxy->next_ = proxies_;
    proxies_ = proxy;
}

// Only unlinks: the proxy is not deleted and keeps its owner_, kind and id, which the leave
// callback may still read. A proxy that isn't linked here is ignored.
void Network::RemoveRemoteProxy(NetProxy *proxy)
{
    if (!proxy || proxy->network_ != this) {
        return;
    }
    for (NetProxy **link = &proxies_; *link; link = &(*link)->next_) {
        if (*link == proxy) {
            *link = proxy->next_;
            break;
        }
    }
    proxy->next_ = nullptr;
    proxy->network_ = nullptr;
}

// Object ids are given out by each machine for itself, so two systems can both have an object 1.
// Only the id together with the owner names a proxy.
NetProxy *Network::FindProxy(std::uint16_t objectId, std::uint32_t owner)
{
    for (NetProxy *p = proxies_; p; p = p->next_) {
        if (p->objectId_ == objectId && p->owner_ && p->owner_->systemId == owner) {
            return p;
        }
    }
    return nullptr;
}

// The kinds an object may have; anything else names no object of this game.
constexpr std::uint32_t kMaxObjectKind = 6;

// Turns one announced object into a proxy. The callers have already made sure that context_ and
// owner are not null.
void Network::AttachEntry(const ObjectEntry &entry, NetSystem *owner)
{
    if (entry.objectId == 0 || entry.kind > kMaxObjectKind) {
        return;
    }
    // The same object can be announced more than once, by its own attach message and again in each
    // list; the second time is ignored, so the context gets one join for it.
    if (FindProxy(entry.objectId, owner->systemId)) {
        return;
    }
    NetProxy *proxy
        = context_->RemotePlayerJoin(entry.name, entry.kind, entry.info, owner->systemId);
    // The context may return null to decline the object. Nothing is linked then, so later messages
    // for it find no proxy, and a later list offers it again.
    if (proxy) {
        AddRemoteProxy(proxy, entry.kind, entry.objectId, owner);
        Log::Printf("Network: proxy \"%s\" (type %u) id %u of system %08X\n",
            Escaped(proxy->GetName()).c_str(), unsigned(entry.kind), unsigned(entry.objectId),
            unsigned(owner->systemId));
    }
}

void Network::RecvRemotePlayersAttach(const void *message, int length, std::uint32_t sender)
{
    ObjectEntry entries[kObjectListMax];
    int count = 0;
    if (!ParseObjectList(message, length, entries, count)) {
        LogBadLength(kMsgObjectList, length, sender);
        return;
    }
    if (!context_) {
        Log::Printf("Network::RecvRemotePlayersAttach null context\n");
        return;
    }
    NetSystem *owner = FindSystem(sender);
    if (!owner) {
        Log::Printf("Network::RecvRemotePlayersAttach unknown system %08X\n", sender);
        return;
    }
    for (int i = 0; i < count && context_; ++i) {
        AttachEntry(entries[i], owner);
        // A context callback may have ended the session meanwhile.
        if (owner->systemId != sender) {
            break;
        }
    }
}

void Network::RecvRemotePlayerAttach(const void *message, int length, std::uint32_t sender)
{
    ObjectEntry entry;
    if (!ParseAttach(message, length, entry)) {
        LogBadLength(kMsgAttach, length, sender);
        return;
    }
    if (!context_) {
        Log::Printf("Network::RecvRemotePlayerAttach null context\n");
        return;
    }
    NetSystem *owner = FindSystem(sender);
    if (!owner) {
        Log::Printf("Network::RecvRemotePlayerAttach unknown system %08X\n", sender);
        return;
    }
    AttachEntry(entry, owner);
}

void Network::RecvRemotePlayerDetach(const void *message, int length, std::uint32_t sender)
{
    ObjectEntry entry;
    if (!ParseAttach(message, length, entry)) {
        LogBadLength(kMsgDetach, length, sender);
        return;
    }
    NetSystem *owner = FindSystem(sender);
    if (!owner) {
        Log::Printf("Network::RecvRemotePlayerDetach from unknown system %08X\n", sender);
        return;
    }
    // The sender is used as the owner, so a system can detach only its own objects.
    NetProxy *proxy = FindProxy(entry.objectId, sender);
    if (proxy) {
        // Unlinked even when there is no context, so no further message reaches the proxy. The
        // callback comes after it and may delete the proxy.
        RemoveRemoteProxy(proxy);
    }
    if (!context_) {
        Log::Printf("Network::RecvRemotePlayerDetach null context\n");
        return;
    }
    if (proxy) {
        context_->RemotePlayerLeave(proxy);
    }
}

// --- routing ----------------------------------------------------------------

void Network::RecvSystemMessage(const void *message, int length, std::uint32_t sender)
{
    NetMessage header;
    if (!ReadHeader(message, length, header)) {
        return;
    }
    int type = header.typeWord & kTypeMask;
    switch (type) {
    case kMsgObjectListRequest:
        // The list goes to everyone, not just to the one who asked. Systems that already hold
        // proxies for these objects skip them in AttachEntry.
        SendObjectList(nullptr);
        break;
    case kMsgObjectList:
        RecvRemotePlayersAttach(message, length, sender);
        break;
    case kMsgAttach:
        RecvRemotePlayerAttach(message, length, sender);
        break;
    case kMsgDetach:
        RecvRemotePlayerDetach(message, length, sender);
        break;
    case kMsgPing:
        // An unknown sender gives a null system, which SendTimeReply ignores.
        SendTimeReply(FindSystem(sender), header.clock);
        break;
    case kMsgTimeReply:
        RecvTimeReply(message, length, sender);
        break;
    case kMsgStatus:
        RecvStatusFlags(message, length, sender);
        break;
    default:
        break;
    }
}

// Delivers a message about one object. The two ids after the header choose the receiver: if the
// owner is this machine, the local object with that id, otherwise the proxy of that owner. An id
// that matches nothing is dropped, but the sender still gets its time reply.
void Network::RouteObjectMessage(const void *message, int length, std::uint32_t sender)
{
    NetMessage header;
    if (!ReadHeader(message, length, header) || length < kObjectHeaderSize) {
        return;
    }
    WireReader r(message, length);
    r.Seek(kMessageHeaderSize);
    std::uint32_t owner = r.U16();
    std::uint16_t objectId = r.U16();
    if (owner == ownSystemId_) {
        if (NetObject *o = FindObject(objectId)) {
            o->Receive(message, length, sender);
        }
    } else if (NetProxy *p = FindProxy(objectId, owner)) {
        p->Receive(message, length, sender);
    }
    // The sender is looked up only after Receive has run, so a system removed by that call gives
    // null instead of a stale entry.
    SendTimeReply(FindSystem(sender), header.clock);
}

void Network::SetContext(NetworkContext *context)
{
    if (context == context_) {
        return;
    }
    std::string counts;
    // The counts belong to the context that is leaving, so they are logged and zeroed before the
    // new one is set. The switch is then read again, so a change to it takes effect at the next
    // change of context.
    for (int type = 0; type < kTracedTypes; ++type) {
        if (receivedByType_[type] > 0) {
            counts += " " + std::to_string(type) + "x" + std::to_string(receivedByType_[type]);
        }
        receivedByType_[type] = 0;
    }
    if (!counts.empty()) {
        Log::Printf("NetTrace received%s\n", counts.c_str());
    }
    const char *trace = std::getenv("TETHERIX_NET_TRACE");
    traceReceived_ = trace && std::strcmp(trace, "1") == 0;
    context_ = context;
}

void Network::RecvGameMessage(const void *message, int length, std::uint32_t sender)
{
    NetMessage header;
    if (!ReadHeader(message, length, header)) {
        return;
    }
    const int type = header.typeWord & kTypeMask;
    // The masked type can exceed the size of the count array, so types from kTracedTypes up are
    // delivered but not counted.
    if (traceReceived_ && type < kTracedTypes) {
        receivedByType_[type]++;
    }
    if (context_) {
        context_->RecvMessage(message, length, sender);
    }
    // The reply doesn't depend on a context, so the clocks keep in step while no screen is
    // listening. The lookup follows the callback, which may have removed the sender.
    SendTimeReply(FindSystem(sender), header.clock);
}

void Network::RecvText(const char *text, std::uint32_t sender)
{
    if (!context_ || !text) {
        return;
    }
    NetSystem *e = FindSystem(sender);
    // Text from a sender that isn't in the table is still shown, under the name "?".
    context_->RecvText(text, e ? e->name : "?");
}

void Network::RecvStatusFlags(const void *message, int length, std::uint32_t sender)
{
    NetMessage header;
    std::uint16_t status = 0;
    if (!ReadHeader(message, length, header) || !ParseStatus(message, length, status)) {
        LogBadLength(kMsgStatus, length, sender);
        return;
    }
    NetSystem *e = FindSystem(sender);
    if (!e) {
        return;
    }
    // Only the low four bits are the status. The host bit is handled separately below and never
    // reaches the stored value, so comparisons with a threshold aren't upset by it.
    e->status = status & 0xF;
    // Only the host's id may claim to be the host: the bit from any other
    // sender would hand the session to it.
    if ((status & kStatusHostBit) && sender == kHostId) {
        hostSystemId_ = sender;
    }
    SendTimeReply(e, header.clock);
}

// --- clock synchronisation ---------------------------------------------------

void Network::StampSend(std::uint32_t mask, bool all)
{
    float now = Now();
    for (int i = 0; i < kMaxSystems; ++i) {
        NetSystem &e = systems_[i];
        if (e.systemId != 0 && (all || e.systemId == mask)) {
            e.lastSendTime = now;
        }
    }
}

void Network::PingPass()
{
    float now = Now();
    for (int i = 0; i < kMaxSystems; ++i) {
        NetSystem &e = systems_[i];
        // A fresh entry has a last send time of 0, so it is pinged as soon as the local clock has
        // passed 2.5 s, unless something was sent to it before.
        if (e.systemId != 0 && e.lastSendTime < now - 2.5f) {
            std::uint8_t message[kPingSize];
            int n = BuildSystemMessage(message, kMsgPing, now);
            SendTo(e.systemId, message, n, false);
            // Stamped whether or not SendTo succeeded, so a failing link is tried again after
            // another 2.5 s, not on each frame.
            e.lastSendTime = now;
        }
    }
}

// Answers a message by returning its clock as the echo, from which the other side works out the
// latency. The reply also carries this machine's offset for that system, its frame time and its
// status.
void Network::SendTimeReply(NetSystem *system, float echo)
{
    if (!system || system->systemId == 0) {
        return;
    }
    float now = Now();
    // At most one reply per system in 2 s. Since RecvTimeReply answers a reply with a reply, two
    // machines would otherwise bounce them back and forth without end. Pings are 2.5 s apart, so
    // this limit doesn't swallow them.
    if (now - system->lastTimeReply <= 2.0f) {
        return;
    }
    TimeReply reply;
    reply.echo = echo;
    reply.offset = system->clockOffset;
    reply.frameTime = FrameTime;
    reply.status = OwnStatusWord();
    std::uint8_t message[kTimeReplySize];
    int n = BuildTimeReply(message, now, reply);
    system->lastTimeReply = now;
    SendTo(system->systemId, message, n, false);
}

void Network::RecvTimeReply(const void *message, int length, std::uint32_t sender)
{
    NetMessage header;
    TimeReply reply;
    if (!ReadHeader(message, length, header) || !ParseTimeReply(message, length, reply)) {
        LogBadLength(kMsgTimeReply, length, sender);
        return;
    }
    // Clocks from the wire must be numbers: one NaN would spread into every
    // stand-in of that system's objects.
    if (!IsFinite(reply.echo) || !IsFinite(reply.offset) || !IsFinite(reply.frameTime)) {
        return;
    }
    NetSystem *e = FindSystem(sender);
    if (!e) {
        return;
    }
    e->status = reply.status & 0xF;
    if ((reply.status & kStatusHostBit) && sender == kHostId) {
        hostSystemId_ = sender;
    }
    float now = Now();
    float dt = FrameTime;
    // A frame time outside 0..1 s is limited, so one odd value can't dominate the latency below.
    float theirFrame = std::clamp(reply.frameTime, 0.0f, 1.0f);
    float latency
        = std::clamp(((now - reply.echo) - (dt + theirFrame) * 0.5f) * 0.5f, 0.001f, 1.0f);
    // The sender's clock is brought forward by the travel time and half a frame, then compared
    // with ours. It uses the latency from before this sample: with now 10.0, their clock 7.0,
    // latency 0.04 and dt 0.02, the offset is 2.95 s. The first sample uses the initial 0.001.
    float offset = now - header.clock - e->latency - dt * 0.5f;
    // The first sample replaces the starting values, the next three count half each so the
    // estimate settles quickly, and from then on small weights smooth out jitter. The count stops
    // at 4.
    if (e->sampleCount == 0) {
        e->latency = latency;
        e->clockOffset = offset;
        e->sampleCount = 1;
    } else if (e->sampleCount < 4) {
        e->latency = Lerp(e->latency, latency, 0.5f);
        e->clockOffset = Lerp(e->clockOffset, offset, 0.5f);
        e->sampleCount += 1;
    } else {
        e->latency = Lerp(e->latency, latency, 0.2f);
        // The other side measures the same difference with the opposite sign, so its negated
        // offset is a second opinion. In total the old value weighs 0.9, this sample 0.08 and the
        // peer's view 0.02, which draws both machines towards one answer.
        e->clockOffset = Lerp(e->clockOffset, Lerp(offset, -reply.offset, 0.2f), 0.1f);
    }
    SendTimeReply(e, header.clock);
}
