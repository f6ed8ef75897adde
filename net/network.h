// The session layer of network play: the machines of the session, the local
// objects shared with them and the local stand-ins of their objects, the
// routing of every received message, the status the screens exchange, the
// clock synchronisation, and the callbacks to the current screen. The
// transport (SockNetwork) derives from it and moves the frames. Everything
// here runs on the main thread.
#pragma once

#include <cstdint>

// The application id every peer compares in the handshake: a fixed value of
// this release, the same on every machine that is to play together.
inline constexpr std::uint8_t NetworkAppId[16]
    = { 'T', 'e', 't', 'h', 'e', 'r', 'i', 'x', ' ', '1', '.', '0', ' ', 'L', 'A', 'N' };

class Network;
class NetProxy;
struct ObjectEntry;

// What the front end asks of a session to host or join.
struct SessionParams {
    char address[32]; // host name or dotted address, optionally ":port"; empty to host
    std::uint32_t port;
    std::uint16_t maxPlayers;
    int modeTab; // the front end's page; the network does not read it

    SessionParams() { Reset(); }
    void Reset();
};

// One machine of the session; an entry whose system id is 0 is free.
struct NetSystem {
    char name[32];
    std::uint8_t info[16];
    std::uint32_t udpAddress;
    std::uint32_t udpPort;
    std::uint32_t systemId;
    std::uint32_t status;
    std::uint32_t sampleCount;
    float clockOffset; // this machine's clock minus that system's, seconds
    float latency;     // seconds
    float lastSendTime;
    float lastTimeReply;

    NetSystem() { Clear(); }
    // Zeroes everything; the latency becomes 0.001.
    void Clear();
};

// A local object shared with the other systems.
class NetObject {
public:
    NetObject() = default;
    NetObject(const NetObject &) = delete;
    NetObject &operator=(const NetObject &) = delete;
    virtual ~NetObject(); // unregisters a registered object

    virtual std::uint32_t GetKind() = 0;
    virtual std::uint32_t GetInfo() { return 0; }
    virtual const char *GetName() = 0;
    // An object message about this object; length is that of the whole
    // message, header included.
    virtual void Receive(const void *message, int length, std::uint32_t sender) = 0;

    std::uint32_t GetOwnSystem() const;
    std::uint16_t GetObjectId() const { return objectId_; }
    Network *GetNetwork() const { return network_; }

private:
    friend class Network;
    Network *network_ = nullptr;
    NetObject *next_ = nullptr;
    std::uint16_t objectId_ = 0;
};

// The local representative of an object that another system owns.
class NetProxy {
public:
    NetProxy() = default;
    NetProxy(const NetProxy &) = delete;
    NetProxy &operator=(const NetProxy &) = delete;
    virtual ~NetProxy(); // unlinks a proxy that is still linked

    virtual const char *GetName() = 0;
    virtual void Receive(const void *message, int length, std::uint32_t sender) = 0;

    std::uint32_t GetOwnerSystem() const;
    std::uint32_t GetOwnerStatus() const;
    float GetOwnerClockOffset() const;
    float GetOwnerLatency() const;
    std::uint32_t GetKind() const { return kind_; }
    std::uint16_t GetObjectId() const { return objectId_; }
    Network *GetNetwork() const { return network_; }

private:
    friend class Network;
    Network *network_ = nullptr;
    NetSystem *owner_ = nullptr;
    NetProxy *next_ = nullptr;
    std::uint32_t kind_ = 0;
    std::uint16_t objectId_ = 0;
};

// The callbacks the network makes on the current screen, on the main thread.
class NetworkContext {
public:
    virtual ~NetworkContext() = default;
    virtual NetProxy *RemotePlayerJoin(
        const char *name, std::uint32_t kind, std::uint32_t info, std::uint32_t systemId)
        = 0;
    virtual void RemotePlayerLeave(NetProxy *proxy) = 0;
    virtual void JoinFailed() { }
    virtual void JoinSucceeded() { }
    virtual void HostFailed() { }
    virtual void HostStarted() { }
    virtual void SessionLost() = 0;
    virtual void SystemJoined(NetSystem *system) = 0;
    virtual void SystemLeft(NetSystem *system) = 0;
    // A game message; length is that of the whole message, header included.
    virtual void RecvMessage(const void *message, int length, std::uint32_t sender) = 0;
    virtual void RecvText(const char *text, const char *senderName) = 0;
};

class Network {
public:
    static constexpr int kMaxSystems = 8;
    static constexpr int kMaxNameChars = 23;

    Network();
    Network(const Network &) = delete;
    Network &operator=(const Network &) = delete;
    virtual ~Network();

    // --- the transport ---------------------------------------------------
    virtual bool HostSession(const SessionParams *params) = 0;
    virtual bool UpdateSession(const SessionParams *params) = 0;
    virtual bool IsHost() = 0;
    virtual bool ResetSession() = 0;
    virtual bool JoinSession(const SessionParams *params) = 0;
    virtual void CloseSession() = 0;
    virtual bool KickSystem(std::uint32_t systemId) = 0;
    virtual bool IsActive() = 0;
    virtual bool IsConnecting() = 0;
    // False when the message could not be handed to every system it names.
    virtual bool SendTo(std::uint32_t mask, const void *data, int length, bool reliable) = 0;
    virtual bool SendAll(const void *data, int length, bool reliable) = 0;
    virtual bool SendTextTo(std::uint32_t mask, const char *text) = 0;
    virtual bool SendTextAll(const char *text) = 0;
    virtual void Pump() = 0; // once per frame, on the main thread
    virtual bool CreateDevice() = 0;
    virtual void DestroyDevice() = 0;
    virtual bool AnnounceName() = 0;

    // --- used by the rest of the program ---------------------------------
    bool Start(const std::uint8_t appId[16]);
    void Stop();
    void SetPlayerName(const char *name);
    const char *GetPlayerName() const { return playerName_; }
    void SetPlayerInfo(const std::uint8_t info[16]);
    // The screen that takes the network's callbacks. With the test switch
    // TETHERIX_NET_TRACE=1 the game messages received under the screen that
    // goes are logged, counted by type, as "NetTrace received 10x40 11x2".
    void SetContext(NetworkContext *context);
    NetworkContext *GetContext() const { return context_; }
    void SetStatusFlags(std::uint32_t status);
    std::uint32_t GetStatusFlags() const { return status_; }
    bool AllSystemsStatusAtLeast(std::uint32_t v) const;
    bool AnySystemStatusAtLeast(std::uint32_t v) const;
    bool CheckRemoteStatus(std::uint32_t v, bool exact) const;
    int CountSystems() const;
    NetSystem *GetSystem(int n);
    NetSystem *FindSystem(std::uint32_t systemId);
    bool IsHostSystem(const NetSystem *system) const;
    void RegisterObject(NetObject *object);
    void UnregisterObject(NetObject *object);
    void SendObjectList(NetSystem *system);
    void RequestObjectList(NetSystem *system);
    std::uint32_t GetOwnSystemId() const { return ownSystemId_; }
    std::uint32_t GetHostSystemId() const { return hostSystemId_; }
    const std::uint8_t *GetAppId() const { return appId_; }

    // --- called by the transport, inside Pump ----------------------------
    bool AddSystem(std::uint32_t id, const char *name, const std::uint8_t info[16],
        std::uint32_t udpAddress, std::uint32_t udpPort);
    bool AddSystemNoAddress(std::uint32_t id, const char *name, const std::uint8_t info[16]);
    bool DestroyProxySystem(std::uint32_t id);
    void DestroyAllSystems();
    bool RenameSystem(std::uint32_t id, const char *name);
    void SetSystemAddress(std::uint32_t id, std::uint32_t udpAddress, std::uint32_t udpPort);
    // Each takes the whole message (type word cut to its low 12 bits) and
    // its length, and ignores a message too short for what it claims.
    void RecvSystemMessage(const void *message, int length, std::uint32_t sender);
    void RouteObjectMessage(const void *message, int length, std::uint32_t sender);
    void RecvGameMessage(const void *message, int length, std::uint32_t sender);
    void RecvText(const char *text, std::uint32_t sender);
    void SendTimeReply(NetSystem *system, float echo);
    void RecvTimeReply(const void *message, int length, std::uint32_t sender);
    void RecvStatusFlags(const void *message, int length, std::uint32_t sender);
    void AddRemoteProxy(
        NetProxy *proxy, std::uint32_t kind, std::uint16_t objectId, NetSystem *owner);
    void RemoveRemoteProxy(NetProxy *proxy);
    NetProxy *FindProxy(std::uint16_t objectId, std::uint32_t owner);
    NetObject *FindObject(std::uint16_t objectId);

    // The time of last send after a message frame went out: every used
    // entry for a send to all, else the one entry whose id is the mask.
    void StampSend(std::uint32_t mask, bool all);
    // Pings every system that has had nothing from us for 2.5 s.
    void PingPass();

protected:
    char playerName_[24];
    std::uint8_t playerInfo_[16];
    std::uint32_t hostSystemId_ = 0;
    std::uint32_t ownSystemId_ = 0;
    std::uint32_t status_ = 0;
    std::uint8_t *appId_;
    std::uint16_t nextObjectId_ = 1;
    NetObject *objects_ = nullptr;
    NetProxy *proxies_ = nullptr;
    NetworkContext *context_ = nullptr;
    NetSystem *systems_;

private:
    // The test switch's count of the game messages received, by type.
    static constexpr int kTracedTypes = 64;
    int receivedByType_[kTracedTypes] = {};
    bool traceReceived_ = false;

    void RecvRemotePlayersAttach(const void *message, int length, std::uint32_t sender);
    void RecvRemotePlayerAttach(const void *message, int length, std::uint32_t sender);
    void RecvRemotePlayerDetach(const void *message, int length, std::uint32_t sender);
    void AttachEntry(const ObjectEntry &entry, NetSystem *owner);
    std::uint16_t OwnStatusWord();
};

// The one network of the program, set by its construction.
extern Network *NetworkInstance;
