// The socket transport of network play: a host listens on a TCP port and
// keeps one TCP connection and one UDP socket per client; a client keeps one
// of each to the host, which relays all traffic between clients. Four
// threads do the waiting (accepting, connecting, receiving and sending
// datagrams); everything else, and every call into the session layer, runs
// in Pump on the main thread, which never waits on a peer.
#pragma once

#include "net/message_fifo.h"
#include "net/network.h"
#include "net/sockets.h"
#include "net/wire.h"
#include "platform/system/threads.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// One of the host's peer slots (a client uses one, for its host).
struct SockPeer {
    std::atomic<std::uint8_t> systemId { 0 };
    char name[24] = {};
    std::uint8_t info[16] = {};
    std::uint8_t announcePending = 0; // under the state lock
    std::atomic<bool> busy { false }; // a thread runs a handshake on it
    std::atomic<std::uint32_t> tcpAddress { 0 };
    std::atomic<std::uint16_t> tcpPort { 0 };
    // The UDP endpoint to send datagrams to, address << 16 | port; port 0
    // means unknown (unreliable traffic then goes by TCP).
    std::atomic<std::uint64_t> udpEndpoint { 0 };
    TCPSocket tcp;
    UDPSocket udp;

    // The stream's unread bytes and unsent bytes, under the TCP lock.
    std::vector<std::uint8_t> in;
    int inUsed = 0;
    std::vector<std::uint8_t> out;
    int outStart = 0;
    // Set by any thread that found the stream broken; Pump drops the peer.
    std::atomic<bool> dropRequested { false };

    std::uint32_t UdpAddress() const
    {
        return static_cast<std::uint32_t>(udpEndpoint.load() >> 16);
    }
    std::uint16_t UdpPort() const
    {
        return static_cast<std::uint16_t>(udpEndpoint.load() & 0xFFFF);
    }
    void SetUdpEndpoint(std::uint32_t address, std::uint16_t port)
    {
        udpEndpoint.store((static_cast<std::uint64_t>(address) << 16) | port);
    }
};

class SockNetwork : public Network {
public:
    static constexpr int kMaxPeers = 7;
    // Unsent bytes a peer may fall behind by before it is dropped.
    static constexpr int kMaxOutQueue = 256 * 1024;
    // Connections the host thread handshakes at once, all waited on together
    // with the listener; a newer connection pushes out the oldest.
    static constexpr int kMaxPendingHellos = platform::net::ReadSet::kMax - 1;
    // Time a new connection has to deliver its whole hello.
    static constexpr int kHelloDeadlineMs = 3000;
    enum Transport { kTcp, kUdp };
    // What a join or host thread found, as the pump sees it.
    enum class AttemptResult { kNone, kFailed, kSucceeded };

    SockNetwork();
    ~SockNetwork() override;

    bool HostSession(const SessionParams *params) override;
    bool UpdateSession(const SessionParams *params) override;
    bool IsHost() override;
    bool ResetSession() override;
    bool JoinSession(const SessionParams *params) override;
    void CloseSession() override;
    bool KickSystem(std::uint32_t systemId) override;
    bool IsActive() override { return active_; }
    bool IsConnecting() override { return connecting_; }
    bool SendTo(std::uint32_t mask, const void *data, int length, bool reliable) override;
    bool SendAll(const void *data, int length, bool reliable) override;
    bool SendTextTo(std::uint32_t mask, const char *text) override;
    bool SendTextAll(const char *text) override;
    void Pump() override;
    bool CreateDevice() override;
    void DestroyDevice() override;
    bool AnnounceName() override;

    // Handles one whole frame (header and payload) as received by the given
    // transport from the given source: the frame types' handlers. Frames
    // that fail their checks are dropped.
    void ProcessFrame(const std::uint8_t *frame, int size, Transport transport,
        std::uint32_t address, std::uint16_t port);

    // Tests: the library loaded by CreateDevice (the system's by default).
    void SetSocketLibraryName(const char *name) { libraryName_ = name; }
    // Tests: the own and host ids of a session, to drive ProcessFrame alone.
    void SetSessionIdsForTest(std::uint32_t own, std::uint32_t host);
    const SessionParams &GetParams() const { return *params_; }
    int GetMaxPeers() const { return maxPeers_.load(); }

private:
    struct JoinJob;
    struct PendingHello;

    // The params, the address split at a colon; false for a port after the
    // colon that is no number of 1-65535.
    bool SetParams(const SessionParams &params);
    int FindFreePeerSlot();
    void ClearSlot(int slot);
    void ClearPeers();
    bool Connected(int slot) const;
    bool StartIoThreads(const char *caller);
    void StopIoThreads();
    void StopHostThread();
    void AbortJoin();
    void AbortHost();
    void SetOwnId(std::uint32_t own, std::uint32_t host);

    void JoinSuccess();
    void JoinFailed();
    void HostSuccess();
    void HostFailed();
    void AnnouncePeer(int slot);
    void PlayerLeave(int slot);
    void LearnUdpSource(std::uint32_t address, std::uint16_t port, std::uint32_t sender);

    // Sending.
    bool SendFrame(std::uint16_t type, std::uint32_t mask, bool all, const void *payload,
        int length, bool reliable);
    bool QueueTcp(int slot, const std::uint8_t *frame, int size); // under the TCP lock
    bool FlushTcp(int slot);                                      // under the TCP lock
    bool SendTcpFrame(
        int slot, std::uint16_t type, std::uint32_t mask, const void *payload, int length);
    void FlushAll();

    // Pump pieces.
    void TakeThreadResults(); // under the state lock
    void TakeJoinedHost(SockPeer &slot);
    void DeliverDatagrams();
    void ReadStream(int slot);
    void HandleStreamFrame(int slot);
    void ProcessMessage(Transport transport, std::uint32_t address, std::uint16_t port);
    void RecvSystemJoined();
    void RecvSystemLeft();
    void RecvName();

    // Threads.
    static void JoinThread(std::shared_ptr<JoinJob> job);
    void HostThread();
    void AcceptHello(PendingHello *pending, std::uint64_t now);
    void ReadHello(PendingHello &pending);
    void AdmitPeer(PendingHello &pending, std::uint16_t port);
    void RecvThread();
    void SendThread();
    void HandleDatagram(
        int slot, std::uint8_t *frame, int size, std::uint32_t address, std::uint16_t port);

    // The frame the pump handles: header, then payload.
    std::uint8_t receiveFrame_[kMaxFrame];
    std::unique_ptr<SessionParams> params_;
    bool active_ = false;
    bool connecting_ = false;
    TCPSocket listener_;
    std::unique_ptr<SockPeer[]> peers_;
    std::atomic<int> maxPeers_ { kMaxPeers };

    platform::system::Event hostStop_;
    platform::system::Event hostWake_;
    platform::system::Event recvStop_;
    platform::system::Event running_ { true };
    platform::system::Event sendStop_;
    platform::system::Event sendWake_;

    platform::system::Thread joinThread_;
    platform::system::Thread hostThread_;
    platform::system::Thread recvThread_;
    platform::system::Thread sendThread_;

    // Shared with a join thread, which may outlive its session.
    std::shared_ptr<platform::system::TimedMutex> stateLock_;
    platform::system::TimedMutex tcpLock_;
    platform::system::TimedMutex udpLock_;

    AttemptResult joinResult_ = AttemptResult::kNone;
    AttemptResult hostResult_ = AttemptResult::kNone; // under the state lock
    std::shared_ptr<JoinJob> joinJob_;
    int joinSlot_ = -1;

    MessageFIFO recvQueue_;
    MessageFIFO sendQueue_;

    int roundRobin_ = kMaxPeers - 1;
    const char *libraryName_;

    // What the threads read of the main thread's state.
    std::atomic<std::uint32_t> sharedOwnId_ { 0 };
    std::atomic<bool> sharedIsHost_ { false };
    std::atomic<std::uint16_t> sessionPort_ { 0 };
    std::mutex identityMutex_;
    char identityName_[24] = {};
    std::uint8_t identityInfo_[16] = {};
    std::uint8_t identityAppId_[16] = {};
};
