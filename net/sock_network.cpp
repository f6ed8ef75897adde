// The socket transport: sessions, peers, threads, relaying and the checks
// that keep one peer from speaking for another.
#include "net/sock_network.h"

#include "core/app.h"
#include "core/escaped_text.h"
#include "core/log.h"
#include "platform/system/system.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace sys = platform::system;

namespace {

// Carries a session over one TCP stream and one UDP socket per peer slot. A client is connected to
// its host alone, and the host handles or relays frames by their mask of system id bits.
// HostSession and JoinSession start a thread that posts a result; Pump takes it, starts the
// datagram threads, then delivers, flushes and drops peers. A slot stays busy while a handshake
// thread fills it. stateLock_ covers results and announcements, tcpLock_ the stream buffers and
// udpLock_ the datagram sockets. CloseSession asks the threads to stop and clears the slots before
// the ids return to 0.
constexpr int kStreamBuffer = 2 * kMaxFrame;
constexpr int kFramesPerPump = 4;
constexpr std::uint64_t kKeepAliveMs = 29000;

// Slot 0 gets id 2, slot 1 gets 4, slot 2 gets 8. Bit 1 is left for the host, so an id doubles as
// its own bit in a frame's mask.
std::uint8_t IdBit(int slot)
{
    return static_cast<std::uint8_t>(2u << slot);
}

// The highest session port that leaves room for the per-slot UDP ports.
constexpr std::uint32_t kMaxSessionPort = 65535 - (SockNetwork::kMaxPeers - 1);

void BuildHeader(
    std::uint8_t *out, std::uint16_t type, int length, std::uint32_t sender, std::uint32_t mask)
{
    NetFrameHeader h;
    h.type = type;
    h.length = static_cast<std::uint16_t>(length);
    h.sender = static_cast<std::uint8_t>(sender);
    h.mask = static_cast<std::uint8_t>(mask);
    h.Encode(out);
}

} // namespace

// What a join thread works on. It is shared with the thread, so that a
// thread still stuck in a name look-up when its session is given up writes
// only here.
struct SockNetwork::JoinJob {
    // The job shares ownership of the lock as well, so a thread that outlives the session object
    // can still lock and unlock it.
    std::shared_ptr<sys::TimedMutex> stateLock;
    char address[32] = {};
    std::uint16_t port = 0;
    std::uint8_t appId[16] = {};
    std::uint8_t info[16] = {};
    char name[24] = {};
    std::atomic<bool> cancelled { false };
    // Under the state lock.
    AttemptResult result = AttemptResult::kNone;
    // The thread sets delivered when the result is ready, and the pump sets taken when it has used
    // it. Together they let one connection be moved into its slot just once.
    bool delivered = false;
    bool taken = false;
    // The connection and what the host answered.
    TCPSocket tcp;
    UDPSocket udp;
    NetHello answer;
    std::uint32_t tcpAddress = 0;
    std::uint16_t tcpPort = 0;
};

SockNetwork::SockNetwork()
    : params_(std::make_unique<SessionParams>())
    , peers_(std::make_unique<SockPeer[]>(kMaxPeers))
    , stateLock_(std::make_shared<sys::TimedMutex>())
    , libraryName_(platform::net::kSocketLibraryName)
{
    std::memset(receiveFrame_, 0, sizeof receiveFrame_);
    for (int i = 0; i < kMaxPeers; ++i) {
        // The receive buffer is sized once and written by index, with inUsed telling how much of
        // it is filled. Two frames of room mean that a partial frame can be completed even when a
        // whole one lies before it.
        peers_[i].in.assign(kStreamBuffer, 0);
    }
}

SockNetwork::~SockNetwork()
{
    // The threads must be asked to stop first, since they use the peers and locks that are
    // destroyed after this body.
    DestroyDevice();
    // No thread may hold a lock while it goes.
    if (stateLock_->Lock(1000)) {
        stateLock_->Unlock();
    }
    if (tcpLock_.Lock(1000)) {
        tcpLock_.Unlock();
    }
}

// --- parameters and slots -----------------------------------------------------

bool SockNetwork::SetParams(const SessionParams &params)
{
    *params_ = params;
    // The terminator is forced before the search for a colon, so strchr stays inside the array
    // even when the caller filled it completely.
    params_->address[sizeof params_->address - 1] = '\0';
    char *colon = std::strchr(params_->address, ':');
    if (!colon) {
        return true;
    }
    *colon = '\0';
    // With "host:7000" the address becomes "host" and the port 7000. On a refusal the address has
    // already been cut and the port field keeps the value it came with.
    const char *text = colon + 1;
    // A bare colon keeps the port field. A port that is given must be a
    // number of the valid range: falling back to the default port would
    // join some other game.
    if (*text == '\0') {
        return true;
    }
    char *end = nullptr;
    const long port = std::strtol(text, &end, 10);
    // The test on *end refuses trailing text such as "70x". A number too large for a long comes
    // back from strtol as its limit and fails the range test.
    if (end == text || *end != '\0' || port < 1 || port > 65535) {
        Log::Printf("SockNetwork::SetParams bad port \"%s\"\n", Escaped(text).c_str());
        return false;
    }
    params_->port = static_cast<std::uint32_t>(port);
    return true;
}

// The busy test hides a slot whose socket is already open but whose name, id and addresses are
// still being written by a handshake.
bool SockNetwork::Connected(int slot) const
{
    const SockPeer &p = peers_[slot];
    return !p.busy.load() && p.tcp.IsOpen();
}

int SockNetwork::FindFreePeerSlot()
{
    // Busy slots with an open socket count too, so a handshake being answered already uses up a
    // place. The limit may be below kMaxPeers: with maxPeers_ at 3, three open sockets make the
    // session full although slots are left.
    int open = 0;
    for (int i = 0; i < kMaxPeers; ++i) {
        if (peers_[i].tcp.IsOpen()) {
            ++open;
        }
    }
    if (open >= maxPeers_.load()) {
        return -1;
    }
    for (int i = 0; i < kMaxPeers; ++i) {
        // A slot can be busy before its socket opens, as the client's is during a join, so both
        // conditions are needed.
        if (!peers_[i].busy.load() && !peers_[i].tcp.IsOpen()) {
            return i;
        }
    }
    return -1;
}

void SockNetwork::ClearSlot(int slot)
{
    SockPeer &p = peers_[slot];
    // Closing the stream first makes Connected false for the other threads before the rest of the
    // slot is wiped.
    p.tcp.Close();
    {
        // The send and receive threads send through this socket under the same lock, so the close
        // waits for a datagram that is going out.
        sys::TimedLock lock(udpLock_, 1000);
        p.udp.Close();
        p.SetUdpEndpoint(0, 0);
    }
    p.systemId.store(0);
    std::memset(p.name, 0, sizeof p.name);
    std::memset(p.info, 0, sizeof p.info);
    p.tcpAddress.store(0);
    p.tcpPort.store(0);
    {
        sys::TimedLock lock(tcpLock_, 2000);
        if (lock.Held()) {
            p.inUsed = 0;
            p.out.clear();
            // The backlog's memory is given back here, while the receive buffer keeps its fixed
            // size and is just marked empty.
            p.out.shrink_to_fit();
            p.outStart = 0;
        }
    }
    p.dropRequested.store(false);
    {
        sys::TimedLock lock(*stateLock_, 1000);
        p.announcePending = 0;
    }
    // Released last, because FindFreePeerSlot may hand the slot to a new peer as soon as it is not
    // busy.
    p.busy.store(false);
}

void SockNetwork::ClearPeers()
{
    for (int i = 0; i < kMaxPeers; ++i) {
        ClearSlot(i);
    }
}

// The plain fields serve the thread that pumps, and the atomic copies serve the datagram threads.
// Both pairs must change together. Own id 0 means no session, so two zeros do not count as being
// the host.
void SockNetwork::SetOwnId(std::uint32_t own, std::uint32_t host)
{
    ownSystemId_ = own;
    hostSystemId_ = host;
    sharedOwnId_.store(own);
    sharedIsHost_.store(own != 0 && own == host);
}

void SockNetwork::SetSessionIdsForTest(std::uint32_t own, std::uint32_t host)
{
    SetOwnId(own, host);
}

// --- session operations ---------------------------------------------------------

bool SockNetwork::HostSession(const SessionParams *params)
{
    // The old session ends before the parameters are touched, so its threads are told to stop
    // before the port and player limit change.
    CloseSession();
    if (!context_ || !params) {
        return false;
    }
    hostResult_ = AttemptResult::kNone;
    SetParams(*params);
    // The last slot's UDP port is the session port plus kMaxPeers - 1 and must still fit in 16
    // bits, hence the lower limit. Port 0 is refused because joiners are told port numbers counted
    // up from it.
    if (params_->port == 0 || params_->port > kMaxSessionPort) {
        Log::Printf("SockNetwork::HostSession bad port %u\n", params_->port);
        return false;
    }
    // The player limit includes the host itself: 4 players mean 3 peers. The result is held
    // between 0 and kMaxPeers.
    int peers = params_->maxPlayers - 1;
    maxPeers_.store(peers < 0 ? 0 : peers > kMaxPeers ? kMaxPeers : peers);
    sessionPort_.store(static_cast<std::uint16_t>(params_->port));
    {
        // The host thread answers joiners from these copies, so the player's own fields can change
        // without that thread reading them halfway through.
        std::lock_guard<std::mutex> lock(identityMutex_);
        std::memcpy(identityName_, playerName_, sizeof identityName_);
        std::memcpy(identityInfo_, playerInfo_, sizeof identityInfo_);
        std::memcpy(identityAppId_, appId_, sizeof identityAppId_);
    }
    hostWake_.Set();
    // The stop event stays set from the last StopHostThread, and the new thread would return on
    // its first look at it.
    hostStop_.Reset();
    if (!hostThread_.Start([this] { HostThread(); })) {
        Log::Printf("SockNetwork::HostSession beginthread(HostThread) failed\n");
        return false;
    }
    // The datagram threads are started later, by Pump through HostSuccess, so resetting their
    // events after the host thread has started is still early enough.
    running_.Reset();
    recvStop_.Reset();
    sendWake_.Reset();
    sendStop_.Reset();
    // Pump does nothing until this or active_ is set, so without it the posted result would not be
    // picked up.
    connecting_ = true;
    return true;
}

// Only the player limit is taken over. Lowering it drops nobody: FindFreePeerSlot just refuses
// newcomers until enough peers have left. The wake lets a host thread waiting on a full session
// look again.
bool SockNetwork::UpdateSession(const SessionParams *params)
{
    if (!params || !IsHost()) {
        return false;
    }
    int peers = params->maxPlayers - 1;
    maxPeers_.store(peers < 0 ? 0 : peers > kMaxPeers ? kMaxPeers : peers);
    hostWake_.Set();
    return true;
}

bool SockNetwork::IsHost()
{
    return ownSystemId_ != 0 && ownSystemId_ == hostSystemId_;
}

bool SockNetwork::ResetSession()
{
    CloseSession();
    return context_ != nullptr;
}

bool SockNetwork::JoinSession(const SessionParams *params)
{
    CloseSession();
    if (!context_ || !params) {
        return false;
    }
    joinResult_ = AttemptResult::kNone;
    // A bad port ends the attempt here, before a slot is claimed or a thread started.
    if (!SetParams(*params)) {
        return false;
    }
    // A client uses one slot whatever the limit of an earlier hosted session.
    maxPeers_.store(kMaxPeers);
    int slot = FindFreePeerSlot();
    if (slot < 0) {
        return false;
    }
    ClearSlot(slot);
    auto job = std::make_shared<JoinJob>();
    // From here the thread gets everything it needs as copies in the job, so it reads no member of
    // this object while it connects.
    job->stateLock = stateLock_;
    std::memcpy(job->address, params_->address, sizeof job->address);
    job->port = static_cast<std::uint16_t>(params_->port > 65535 ? 0 : params_->port);
    std::memcpy(job->appId, appId_, sizeof job->appId);
    std::memcpy(job->info, playerInfo_, sizeof job->info);
    std::memcpy(job->name, playerName_, sizeof job->name);
    {
        std::lock_guard<std::mutex> lock(identityMutex_);
        std::memcpy(identityName_, playerName_, sizeof identityName_);
    }
    joinJob_ = job;
    joinSlot_ = slot;
    // Claimed before the thread starts, so the slot is neither free nor connected while the job is
    // under way. The pump releases it when it takes the result, and a failed start releases it
    // below.
    peers_[slot].busy.store(true);
    // The lambda holds its own share of the job, which keeps it alive after joinJob_ is reset.
    if (!joinThread_.Start([job] { JoinThread(job); })) {
        Log::Printf("SockNetwork::JoinSession thread failed\n");
        peers_[slot].busy.store(false);
        joinJob_.reset();
        return false;
    }
    running_.Reset();
    recvStop_.Reset();
    sendWake_.Reset();
    sendStop_.Reset();
    connecting_ = true;
    return true;
}

// Ends a session of either role, or an attempt at one, and may be called when there is none. The
// ids are cleared after the threads were told to stop and the systems destroyed. Pump's steps can
// reach this through PlayerLeave, which is why they test active_ again and again.
void SockNetwork::CloseSession()
{
    AbortJoin();
    AbortHost();
    DestroyAllSystems();
    SetOwnId(0, 0);
    joinResult_ = AttemptResult::kNone;
    hostResult_ = AttemptResult::kNone;
}

bool SockNetwork::KickSystem(std::uint32_t systemId)
{
    if (!IsHost() || !FindSystem(systemId)) {
        return false;
    }
    // PlayerLeave tells the other clients, drops the system and frees the slot. The kicked peer
    // gets no frame of its own and sees its stream close.
    for (int i = 0; i < kMaxPeers; ++i) {
        if (Connected(i) && peers_[i].systemId.load() == systemId) {
            PlayerLeave(i);
        }
    }
    return true;
}

void SockNetwork::StopIoThreads()
{
    // Clearing running_ idles the receive thread while the stop events end both. The stop events
    // stay set until the next HostSession or JoinSession resets them.
    running_.Reset();
    recvStop_.Set();
    sendStop_.Set();
    // A thread that has not ended in time is let go.
    recvThread_.Join(3000);
    sendThread_.Join(3000);
}

void SockNetwork::StopHostThread()
{
    hostWake_.Reset();
    hostStop_.Set();
    // The host thread may be inside select on this handle, and the close ends that wait. The stop
    // event is set first so that the thread reads the failed wait as a stop and not as an error.
    listener_.Close();
    // A handshake under way ends with its socket.
    for (int i = 0; i < kMaxPeers; ++i) {
        if (peers_[i].busy.load()) {
            peers_[i].tcp.Close();
        }
    }
    hostThread_.Join(3000);
}

void SockNetwork::AbortJoin()
{
    connecting_ = false;
    joinResult_ = AttemptResult::kNone;
    if (joinJob_) {
        // The flag goes up before the socket is closed. A thread that still manages to finish then
        // finds it under the state lock and closes its own sockets instead of delivering them.
        joinJob_->cancelled.store(true);
        joinJob_->tcp.Close(); // ends a connect or a handshake wait
    }
    ClearPeers();
    joinThread_.Join(3000);
    if (joinJob_) {
        // The UDP socket is bound by the thread itself, so it is closed after the join, when the
        // thread has normally finished with it.
        joinJob_->udp.Close();
        joinJob_.reset();
    }
    joinSlot_ = -1;
    StopIoThreads();
    active_ = false;
}

void SockNetwork::AbortHost()
{
    connecting_ = false;
    hostResult_ = AttemptResult::kNone;
    StopHostThread();
    StopIoThreads();
    ClearPeers();
    // Cleared after the threads that fill and drain the queues were stopped, so frames of this
    // session do not turn up in the next.
    recvQueue_.Clear();
    sendQueue_.Clear();
    active_ = false;
}

bool SockNetwork::CreateDevice()
{
    // Any earlier session and library use is ended first, so calling this again starts from the
    // beginning.
    DestroyDevice();
    if (!WSLIB::Load(libraryName_)) {
        Log::Printf("SockNetwork::CreateDevice Winsock2 not found\n");
        return false;
    }
    platform::net::LibraryInfo info;
    // The low byte is the major version and the high byte the minor, so this asks for 2.0. The log
    // lines below take the words apart in the same order.
    int rc = WSLIB::WSAStartup(0x0002, info);
    if (rc != 0) {
        Log::Printf("SockNetwork::CreateDevice WSAStartup failed %d\n", rc);
        return false;
    }
    Log::Printf("SockNetwork (%s)\n", info.description);
    Log::Printf("\tVersion:     \t%d.%d/%d.%d\n", info.version & 0xFF, info.version >> 8,
        info.highVersion & 0xFF, info.highVersion >> 8);
    maxPeers_.store(kMaxPeers);
    return true;
}

void SockNetwork::DestroyDevice()
{
    // Sessions are closed before WSACleanup, since closing their sockets still needs the library.
    AbortJoin();
    AbortHost();
    WSLIB::WSACleanup();
}

// --- sending ---------------------------------------------------------------------

bool SockNetwork::FlushTcp(int slot)
{
    SockPeer &p = peers_[slot];
    while (p.outStart < static_cast<int>(p.out.size())) {
        int n = p.tcp.SendSome(
            p.out.data() + p.outStart, static_cast<int>(p.out.size()) - p.outStart);
        if (n < 0) {
            // The peer is just marked here, because the send thread also gets here with its
            // keep-alives. Pump sees the mark and runs PlayerLeave on its own thread.
            p.dropRequested.store(true);
            return false;
        }
        // The socket takes no more for now. The rest stays queued from outStart on.
        if (n == 0) {
            break;
        }
        p.outStart += n;
    }
    if (p.outStart >= static_cast<int>(p.out.size())) {
        p.out.clear();
        p.outStart = 0;
    } else if (p.outStart > kMaxOutQueue / 2) {
        // Sent bytes are cut from the front in large pieces. Moving the remainder down after every
        // partial send would copy the backlog over and over.
        p.out.erase(p.out.begin(), p.out.begin() + p.outStart);
        p.outStart = 0;
    }
    return true;
}

// The caller holds tcpLock_, which keeps frames of different threads from mixing in one stream.
// True means that the frame was queued and the stream did not fail, not that the peer has received
// it.
bool SockNetwork::QueueTcp(int slot, const std::uint8_t *frame, int size)
{
    SockPeer &p = peers_[slot];
    if (!Connected(slot) || p.dropRequested.load()) {
        return false;
    }
    // A frame goes out whole or not at all: a peer that stops reading is
    // dropped when its backlog is full, rather than being sent half frames.
    if (static_cast<int>(p.out.size()) - p.outStart + size > kMaxOutQueue) {
        p.dropRequested.store(true);
        return false;
    }
    p.out.insert(p.out.end(), frame, frame + size);
    return FlushTcp(slot);
}

// Used for the session's own frames: names, joins and leaves. The payload must fit one frame, as
// the buffer on the stack holds no more.
bool SockNetwork::SendTcpFrame(
    int slot, std::uint16_t type, std::uint32_t mask, const void *payload, int length)
{
    std::uint8_t frame[kMaxFrame];
    BuildHeader(frame, type, length, ownSystemId_, mask);
    if (length > 0) {
        std::memcpy(frame + kFrameHeaderSize, payload, static_cast<size_t>(length));
    }
    sys::TimedLock lock(tcpLock_, 2000);
    if (!lock.Held()) {
        Log::Printf("SockNetwork: TCP lock busy, frame %04X not sent\n", type);
        return false;
    }
    return QueueTcp(slot, frame, kFrameHeaderSize + length);
}

// Sends again what sockets refused earlier. Pump calls it on every active pass, so a backlog
// drains even when no new frame is sent to that peer.
void SockNetwork::FlushAll()
{
    sys::TimedLock lock(tcpLock_, 2000);
    if (!lock.Held()) {
        return;
    }
    for (int i = 0; i < kMaxPeers; ++i) {
        if (Connected(i) && peers_[i].outStart < static_cast<int>(peers_[i].out.size())) {
            FlushTcp(i);
        }
    }
}

bool SockNetwork::SendFrame(std::uint16_t type, std::uint32_t mask, bool all, const void *payload,
    int length, bool reliable)
{
    // An empty frame may come without a payload pointer, but a length above 0 needs one.
    if (length < 0 || length > kMaxPayload || (length > 0 && !payload)) {
        return false;
    }
    std::uint32_t own = ownSystemId_;
    // The sender's own bit is taken out so a frame does not come back to it. With own id 1, a send
    // to all has the mask 0xFE; with own id 2, the mask 0x06 becomes 0x04.
    std::uint32_t frameMask = all ? (~own & 0xFF) : (mask & ~own & 0xFF);
    std::uint8_t frame[kMaxFrame];
    BuildHeader(frame, type, length, own, frameMask);
    if (length > 0) {
        std::memcpy(frame + kFrameHeaderSize, payload, static_cast<size_t>(length));
    }
    int size = kFrameHeaderSize + length;
    bool host = IsHost();
    bool ok = true;
    bool queued = false;
    for (int i = 0; i < kMaxPeers; ++i) {
        if (!Connected(i)) {
            continue;
        }
        std::uint32_t id = peers_[i].systemId.load();
        // A client hands every frame to its host, which relays it.
        bool addressed = all || (id & frameMask) != 0 || (!host && id == kHostId);
        if (!addressed) {
            continue;
        }
        std::uint16_t udpPort = peers_[i].UdpPort();
        // An unreliable frame goes by stream as long as the peer's UDP port is unknown, which on
        // the host lasts until LearnUdpSource has seen a datagram. Such frames are thus delivered
        // from the start of the session.
        if (!reliable && udpPort != 0) {
            if (sendQueue_.Put(peers_[i].UdpAddress(), udpPort, frame, size)) {
                queued = true;
            } else {
                ok = false;
            }
            // The lock is taken for each peer, and a failure for one does not stop the loop. The
            // result is false when at least one addressed peer could not be served.
            continue;
        }
        sys::TimedLock lock(tcpLock_, 2000);
        if (!lock.Held()) {
            Log::Printf("SockNetwork: TCP lock busy, frame %04X not sent\n", type);
            ok = false;
            continue;
        }
        if (!QueueTcp(i, frame, size)) {
            ok = false;
        }
    }
    if (queued) {
        // One wake is enough for all the frames queued above, because the send thread empties the
        // whole queue each time.
        sendWake_.Set();
    }
    return ok;
}

bool SockNetwork::SendTo(std::uint32_t mask, const void *data, int length, bool reliable)
{
    if (length > kMaxPayload) {
        return false;
    }
    bool ok = SendFrame(kFrameMessage, mask, false, data, length, reliable);
    // The stamp is made whatever SendFrame returned. An overlong message has been refused above
    // and leaves no stamp.
    StampSend(mask & ~ownSystemId_, false);
    return ok;
}

bool SockNetwork::SendAll(const void *data, int length, bool reliable)
{
    if (length > kMaxPayload) {
        return false;
    }
    bool ok = SendFrame(kFrameMessage, 0, true, data, length, reliable);
    StampSend(0, true);
    return ok;
}

bool SockNetwork::SendTextTo(std::uint32_t mask, const char *text)
{
    // The copy leaves room for the terminator, which is sent along: "hi" takes 3 bytes. A null
    // text is sent as an empty one of 1 byte.
    char buffer[kMaxPayload];
    CopyName(buffer, sizeof buffer, text ? text : "", kMaxPayload, kMaxPayload - 1);
    int length = static_cast<int>(std::strlen(buffer)) + 1;
    return SendFrame(kFrameText, mask, false, buffer, length, false);
}

bool SockNetwork::SendTextAll(const char *text)
{
    char buffer[kMaxPayload];
    CopyName(buffer, sizeof buffer, text ? text : "", kMaxPayload, kMaxPayload - 1);
    int length = static_cast<int>(std::strlen(buffer)) + 1;
    return SendFrame(kFrameText, 0, true, buffer, length, false);
}

bool SockNetwork::AnnounceName()
{
    {
        std::lock_guard<std::mutex> lock(identityMutex_);
        // The host thread puts this copy into its answers, so later joiners see the new name too.
        std::memcpy(identityName_, playerName_, sizeof identityName_);
    }
    NamePayload payload;
    payload.systemId = ownSystemId_;
    CopyName(payload.name, sizeof payload.name, playerName_, sizeof playerName_, kNameMaxChars);
    std::uint8_t bytes[kNamePayloadSize];
    payload.Encode(bytes);
    bool ok = true;
    for (int i = 0; i < kMaxPeers; ++i) {
        // The mask names every other system. A client sends the frame to its host, and the host
        // handles it and relays it to the systems that exist.
        if (Connected(i)
            && !SendTcpFrame(i, kFrameName, ~ownSystemId_ & 0xFF, bytes, sizeof bytes)) {
            ok = false;
        }
    }
    return ok;
}

// --- the pump --------------------------------------------------------------------

void SockNetwork::Pump()
{
    if (!active_ && !connecting_) {
        return;
    }
    // 1. What the join and host threads found; when the state lock is busy,
    // a later pump takes it.
    if (stateLock_->Lock(0)) {
        TakeThreadResults();
        stateLock_->Unlock();
    }
    // 2. Datagrams, and peers whose stream broke on another thread.
    if (active_) {
        DeliverDatagrams();
    }
    for (int i = 0; i < kMaxPeers && active_; ++i) {
        // A busy slot belongs to a handshake, and its mark is left to the thread that fills it.
        if (peers_[i].dropRequested.load() && peers_[i].tcp.IsOpen() && !peers_[i].busy.load()) {
            PlayerLeave(i);
        }
    }
    // 3. One slot's stream per pump.
    if (active_) {
        // Taking turns keeps one talkative peer from filling a whole pump. Input a slot has left
        // over waits in its buffer until its next turn.
        roundRobin_ = (roundRobin_ + 1) % kMaxPeers;
        if (Connected(roundRobin_)) {
            ReadStream(roundRobin_);
        }
    }
    if (active_) {
        FlushAll();
    }
    // 4. Pings.
    if (active_) {
        PingPass();
    }
}

// Under the state lock: a finished join takes its connection into its slot;
// then the join and host results, then the peers to announce.
void SockNetwork::TakeThreadResults()
{
    if (joinJob_ && joinJob_->delivered && !joinJob_->taken) {
        // Set before anything else, so a later pump does not move the same connection again.
        joinJob_->taken = true;
        joinResult_ = joinJob_->result;
        if (joinResult_ == AttemptResult::kSucceeded && joinSlot_ >= 0) {
            TakeJoinedHost(peers_[joinSlot_]);
        }
        if (joinSlot_ >= 0) {
            // Released for a failed join too, otherwise the slot would stay claimed. On success
            // the connection is already in place, and from here Connected is true for it.
            peers_[joinSlot_].busy.store(false);
        }
    }
    // Reading and clearing in one step lets each result be acted on once, even when the handler
    // starts or ends a session.
    AttemptResult join = std::exchange(joinResult_, AttemptResult::kNone);
    if (join == AttemptResult::kFailed) {
        JoinFailed();
    } else if (join == AttemptResult::kSucceeded) {
        JoinSuccess();
    }
    AttemptResult host = std::exchange(hostResult_, AttemptResult::kNone);
    if (host == AttemptResult::kFailed) {
        HostFailed();
    } else if (host == AttemptResult::kSucceeded) {
        HostSuccess();
    }
    // A peer admitted before HostSuccess ran keeps its flag until active_ is set. After a
    // successful join this same pass announces the host.
    for (int i = 0; i < kMaxPeers && active_; ++i) {
        if (peers_[i].announcePending) {
            AnnouncePeer(i);
        }
    }
}

// The host as the join thread found it, into the client's slot.
void SockNetwork::TakeJoinedHost(SockPeer &p)
{
    const NetHello &a = joinJob_->answer;
    p.tcp.TakeFrom(joinJob_->tcp);
    // The handshake used calls that wait. ReadStream and FlushTcp run on the pumping thread and
    // must not.
    p.tcp.SetBlocking(false);
    {
        sys::TimedLock lock(udpLock_, 1000);
        p.udp.TakeFrom(joinJob_->udp);
    }
    std::memcpy(p.name, a.name, sizeof p.name);
    std::memcpy(p.info, a.info, sizeof p.info);
    p.systemId.store(static_cast<std::uint8_t>(kHostId));
    p.tcpAddress.store(joinJob_->tcpAddress);
    p.tcpPort.store(joinJob_->tcpPort);
    // The host gives each slot its own UDP port and names it in its answer. HandleDatagram later
    // accepts datagrams from exactly this address and port.
    p.SetUdpEndpoint(joinJob_->tcpAddress, a.udpPort);
    p.announcePending = 1;
    // The host id stays 0 until JoinSuccess has its datagram threads running, so IsHost is false
    // in between.
    SetOwnId(a.systemId, 0);
}

// Every datagram the receive thread queued, oldest first; on the host, what
// it could not relay by datagram goes on by stream.
void SockNetwork::DeliverDatagrams()
{
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    int size = 0;
    std::uint8_t datagram[MessageFIFO::kMaxFrame];
    // Handling a frame can end the session, so active_ is tested before each one.
    while (active_ && recvQueue_.Get(address, port, datagram, size)) {
        if (size < kFrameHeaderSize) {
            continue;
        }
        std::uint32_t mask = NetFrameHeader::MaskOf(datagram);
        std::uint8_t relay[MessageFIFO::kMaxFrame];
        std::memcpy(relay, datagram, static_cast<size_t>(size));
        if (mask & ownSystemId_) {
            ProcessFrame(datagram, size, kUdp, address, port);
        }
        // On the host these are the systems whose UDP port was unknown when HandleDatagram ran.
        // With own id 1 and the mask 9, the frame is handled here and then queued on the stream of
        // system 8.
        std::uint32_t viaStream = mask & ~ownSystemId_;
        if (viaStream != 0 && IsHost() && active_) {
            NetFrameHeader::SetMask(relay, viaStream);
            sys::TimedLock lock(tcpLock_, 2000);
            for (int i = 0; lock.Held() && i < kMaxPeers; ++i) {
                if (Connected(i) && (peers_[i].systemId.load() & viaStream)) {
                    QueueTcp(i, relay, size);
                }
            }
        }
    }
}

// Moves what the socket has into the slot's buffer and handles up to kFramesPerPump whole frames.
// tcpLock_ is held throughout, which HandleStreamFrame relies on when it relays.
void SockNetwork::ReadStream(int slot)
{
    sys::TimedLock lock(tcpLock_, 2000);
    if (!lock.Held()) {
        return;
    }
    SockPeer &p = peers_[slot];
    // Take what has arrived, without waiting: a peer that sends slowly only
    // fills its own buffer.
    if (p.inUsed < kStreamBuffer) {
        int n = p.tcp.RecvSome(p.in.data() + p.inUsed, kStreamBuffer - p.inUsed);
        // A negative count means that the stream has ended or failed, and the peer leaves at once.
        // Zero means that nothing new has come, yet older whole frames may still be waiting below.
        if (n < 0) {
            PlayerLeave(slot);
            return;
        }
        p.inUsed += n;
    }
    // Handling a frame may drop this peer and wipe its buffer, so the slot is tested again before
    // each round.
    for (int frames = 0; frames < kFramesPerPump && active_ && Connected(slot); ++frames) {
        if (p.inUsed < kFrameHeaderSize) {
            return;
        }
        NetFrameHeader h;
        h.Decode(p.in.data());
        // A stream has no marks between frames. After a wrong header there is no way to find the
        // next one, so the peer is dropped. The length is tested before waiting for a body that
        // could not fit.
        if (!IsStreamType(h.type) || h.length > kMaxPayload) {
            PlayerLeave(slot);
            return;
        }
        int size = kFrameHeaderSize + h.length;
        if (p.inUsed < size) {
            return;
        }
        std::memcpy(receiveFrame_, p.in.data(), static_cast<size_t>(size));
        // The frame leaves the buffer before it is handled, and the rest moves to the front so
        // that the next header again starts at index 0.
        p.inUsed -= size;
        std::memmove(p.in.data(), p.in.data() + size, static_cast<size_t>(p.inUsed));
        HandleStreamFrame(slot);
    }
}

// Checks who a stream frame claims to come from, handles it if it names this system, and on the
// host passes it on. The frame is in receiveFrame_, and its mask is rewritten there along the way.
void SockNetwork::HandleStreamFrame(int slot)
{
    NetFrameHeader h;
    h.Decode(receiveFrame_);
    std::uint32_t own = ownSystemId_;
    std::uint32_t peerId = peers_[slot].systemId.load();
    std::uint32_t mask = h.mask;
    if (IsHost()) {
        // Every frame from a client speaks for that client only, and only
        // the host announces systems joining and leaving.
        if (h.sender != peerId) {
            Log::Printf("SockNetwork: frame %04X from %08X claims sender %08X, dropped\n", h.type,
                peerId, h.sender);
            return;
        }
        if (h.type == kFrameSystemJoined || h.type == kFrameSystemLeft) {
            Log::Printf("SockNetwork: frame %04X from client %08X dropped\n", h.type, peerId);
            return;
        }
        std::uint32_t real = own;
        for (int i = 0; i < kMaxPeers; ++i) {
            if (Connected(i)) {
                real |= peers_[i].systemId.load();
            }
        }
        // Bits without a connected system are dropped, as is the sender's. With clients 2 and 4, a
        // frame from 2 with the mask 0xFD is cut to 5: the host handles it and relays it to 4.
        mask &= real & ~static_cast<std::uint32_t>(h.sender);
    } else {
        // Frames reach a client from its host only, in the name of the host
        // or of another system.
        if (h.sender == 0 || h.sender == own || (h.sender & (h.sender - 1)) != 0
            || ((h.type == kFrameSystemJoined || h.type == kFrameSystemLeft)
                && h.sender != kHostId)) {
            Log::Printf("SockNetwork: frame %04X with sender %08X dropped\n", h.type, h.sender);
            return;
        }
    }
    NetFrameHeader::SetMask(receiveFrame_, mask);
    std::uint8_t *typeWord = receiveFrame_ + kFrameHeaderSize + NetMessage::kTypeWordOffset;
    std::uint8_t received[NetMessage::kTypeWordSize];
    // Saved before handling, because ProcessMessage overwrites the type word in place in this same
    // buffer.
    std::memcpy(received, typeWord, sizeof received);
    if (mask & own) {
        ProcessMessage(kTcp, peers_[slot].tcpAddress.load(), peers_[slot].tcpPort.load());
        // Handling cuts the family bits of a message; the relay sends the
        // frame as it came.
        std::memcpy(typeWord, received, sizeof received);
    }
    // Tested again, since handling the frame may have closed the session.
    if (!IsHost() || !active_) {
        return;
    }
    mask &= ~own;
    if (mask == 0) {
        return;
    }
    // The relayed copy no longer names the host. Its sender field is unchanged, so receivers see
    // the client it came from.
    NetFrameHeader::SetMask(receiveFrame_, mask);
    int size = kFrameHeaderSize + h.length;
    for (int i = 0; i < kMaxPeers; ++i) {
        if (Connected(i) && (peers_[i].systemId.load() & mask)) {
            QueueTcp(i, receiveFrame_, size);
        }
    }
}

void SockNetwork::ProcessFrame(const std::uint8_t *frame, int size, Transport transport,
    std::uint32_t address, std::uint16_t port)
{
    if (!frame || size < kFrameHeaderSize || size > kMaxFrame) {
        return;
    }
    NetFrameHeader h;
    h.Decode(frame);
    // A datagram holds exactly one frame, so a size that differs from the header's length in
    // either direction is refused.
    if (h.length != size - kFrameHeaderSize) {
        return;
    }
    if (transport == kUdp) {
        // Datagrams carry text and messages only; everything about systems
        // comes by stream.
        if (h.type >= kFrameKeepAlive && h.type <= kFrameName) {
            return;
        }
        if (IsHost()) {
            // The receive thread checked the sender when the datagram arrived, but the peer may
            // have left while the frame sat in the queue.
            bool known = false;
            for (int i = 0; i < kMaxPeers; ++i) {
                if (Connected(i) && peers_[i].systemId.load() == h.sender) {
                    known = true;
                }
            }
            if (!known) {
                return;
            }
        }
    }
    std::memcpy(receiveFrame_, frame, static_cast<size_t>(size));
    ProcessMessage(transport, address, port);
}

// Works on receiveFrame_ in place: a text gets its terminator and a message loses its family bits
// there. HandleStreamFrame puts the type word back before it relays.
void SockNetwork::ProcessMessage(Transport transport, std::uint32_t address, std::uint16_t port)
{
    NetFrameHeader h;
    h.Decode(receiveFrame_);
    std::uint8_t *payload = receiveFrame_ + kFrameHeaderSize;
    int length = h.length;
    switch (h.type) {
    case kFrameKeepAlive:
        break;
    case kFrameSystemJoined:
        RecvSystemJoined();
        break;
    case kFrameSystemLeft:
        RecvSystemLeft();
        break;
    case kFrameName:
        RecvName();
        break;
    case kFrameText: {
        if (length < 1) {
            break;
        }
        // The text ends at its frame's end whatever the sender wrote.
        payload[length - 1] = '\0';
        Network::RecvText(reinterpret_cast<const char *>(payload), h.sender);
        break;
    }
    case kFrameMessage: {
        NetMessage m;
        if (!m.Decode(payload, length)) {
            break;
        }
        std::uint16_t family = m.typeWord;
        std::uint16_t low = static_cast<std::uint16_t>(family & kTypeMask);
        // The handlers get a type without family bits. The family is kept in a local first,
        // because the tests below still need it.
        WireWriter(payload + NetMessage::kTypeWordOffset, NetMessage::kTypeWordSize).U16(low);
        // The tests run in order, so a message with several family bits goes to the first match:
        // system, then object, then game.
        if (family & kFamilySystem) {
            RecvSystemMessage(payload, length, h.sender);
            if (transport == kUdp && IsHost()) {
                // System messages that come by datagram are what teaches the host a client's UDP
                // port.
                LearnUdpSource(address, port, h.sender);
            }
        } else if (family & kFamilyObject) {
            RouteObjectMessage(payload, length, h.sender);
        } else if (family & kFamilyGame) {
            RecvGameMessage(payload, length, h.sender);
        }
        break;
    }
    default:
        Log::Printf("SockNetwork::ProcessMessage bogus type %04X\n", h.type);
        break;
    }
}

// The host resends the list of peers whenever it announces one, so repeats are normal here. The
// context hears of a system only when AddSystemNoAddress accepts it. No address is kept, as a
// client reaches other clients through its host.
void SockNetwork::RecvSystemJoined()
{
    NetFrameHeader h;
    h.Decode(receiveFrame_);
    SystemJoinedPayload p;
    if (!p.Decode(receiveFrame_ + kFrameHeaderSize, h.length) || IsHost() || h.sender != kHostId
        || !IsClientId(p.systemId) || p.systemId == ownSystemId_) {
        return;
    }
    if (AddSystemNoAddress(p.systemId, p.name, p.info) && context_) {
        if (NetSystem *e = FindSystem(p.systemId)) {
            context_->SystemJoined(e);
        }
    }
}

void SockNetwork::RecvSystemLeft()
{
    NetFrameHeader h;
    h.Decode(receiveFrame_);
    if (h.length < kSystemLeftSize || IsHost() || h.sender != kHostId) {
        return;
    }
    WireReader r(receiveFrame_ + kFrameHeaderSize, h.length);
    std::uint32_t id = r.U32();
    if (!IsClientId(id) || id == ownSystemId_) {
        return;
    }
    NetSystem *e = FindSystem(id);
    if (context_ && e) {
        // The context is told while the entry still exists, as it receives a pointer to it.
        context_->SystemLeft(e);
    }
    DestroyProxySystem(id);
}

void SockNetwork::RecvName()
{
    NetFrameHeader h;
    h.Decode(receiveFrame_);
    NamePayload p;
    // A system names itself only.
    if (!p.Decode(receiveFrame_ + kFrameHeaderSize, h.length) || p.systemId != h.sender) {
        return;
    }
    RenameSystem(p.systemId, p.name);
    for (int i = 0; i < kMaxPeers; ++i) {
        if (IsHost() && Connected(i) && peers_[i].systemId.load() == p.systemId) {
            // AnnouncePeer builds its join records from the slots. Without this copy a later
            // joiner would be given the old name.
            std::memcpy(peers_[i].name, p.name, sizeof peers_[i].name);
        }
    }
}

// A client's UDP port is not part of what AdmitPeer stores; the slot's endpoint starts as 0. Once
// the port is set here, SendFrame and the relay switch from stream to datagrams for this peer.
void SockNetwork::LearnUdpSource(std::uint32_t address, std::uint16_t port, std::uint32_t sender)
{
    for (int i = 0; i < kMaxPeers; ++i) {
        SockPeer &p = peers_[i];
        if (!Connected(i) || p.systemId.load() != sender) {
            continue;
        }
        // Learnt once per session, and only from the peer's own address.
        if (p.UdpPort() != 0 || address != p.tcpAddress.load() || port == 0) {
            return;
        }
        {
            sys::TimedLock lock(udpLock_, 1000);
            p.SetUdpEndpoint(address, port);
        }
        // The system's own record gets the endpoint as well, since AnnouncePeer added it while the
        // port was normally still 0.
        SetSystemAddress(sender, address, port);
        return;
    }
}

// --- peers coming and going -----------------------------------------------------

// Starts the datagram receive and send threads for a session that just
// formed; when the second cannot start, the first is stopped again.
bool SockNetwork::StartIoThreads(const char *caller)
{
    if (!recvThread_.Start([this] { RecvThread(); })) {
        Log::Printf("SockNetwork::%s beginthread(RecvThread) failed\n", caller);
        return false;
    }
    if (!sendThread_.Start([this] { SendThread(); })) {
        // The receive thread is idle until running_ is set, which both callers do last, so
        // stopping it here loses no datagrams.
        Log::Printf("SockNetwork::%s beginthread(SendThread) failed\n", caller);
        StopIoThreads();
        return false;
    }
    return true;
}

void SockNetwork::JoinSuccess()
{
    connecting_ = false;
    if (!StartIoThreads("JoinSuccess")) {
        ClearPeers();
        if (context_) {
            context_->JoinFailed();
        }
        return;
    }
    active_ = true;
    // Fills in the host id that TakeJoinedHost left at 0. The own id is the one from the host's
    // answer.
    SetOwnId(ownSystemId_, kHostId);
    if (context_) {
        context_->JoinSucceeded();
    }
    // Set after the context has been told, so the receive thread starts reading sockets once the
    // session is in place.
    running_.Set();
}

void SockNetwork::JoinFailed()
{
    connecting_ = false;
    // The thread has delivered its result and has nothing left to do with the session, so it is
    // not waited for. Its share of the job outlives the reset below.
    joinThread_.Forget();
    joinJob_.reset();
    StopIoThreads();
    if (context_) {
        context_->JoinFailed();
    }
    active_ = false;
}

void SockNetwork::HostSuccess()
{
    connecting_ = false;
    if (!StartIoThreads("HostSuccess")) {
        // The host thread is already accepting connections by now, so it has to be stopped along
        // with the listener.
        StopHostThread();
        ClearPeers();
        if (context_) {
            context_->HostFailed();
        }
        return;
    }
    active_ = true;
    // Equal ids are what makes IsHost true, for the datagram threads as well through the shared
    // copies.
    SetOwnId(kHostId, kHostId);
    if (context_) {
        context_->HostStarted();
    }
    running_.Set();
}

void SockNetwork::HostFailed()
{
    connecting_ = false;
    // After posting a failure the host thread returns at once, so this wait is short.
    hostThread_.Join(3000);
    StopIoThreads();
    active_ = false;
    if (context_) {
        context_->HostFailed();
    }
}

// Runs under the state lock, from TakeThreadResults. It adds the peer as a system, and on the host
// it also brings every client's list up to date.
void SockNetwork::AnnouncePeer(int slot)
{
    SockPeer &p = peers_[slot];
    p.announcePending = 0;
    std::uint32_t id = p.systemId.load();
    if (AddSystem(id, p.name, p.info, p.UdpAddress(), p.UdpPort()) && context_) {
        if (NetSystem *e = FindSystem(id)) {
            context_->SystemJoined(e);
        }
    }
    if (IsHost()) {
        // Each connected peer's record goes to each of the others, so the newcomer learns of the
        // older ones and they learn of it in the same pass. Three peers make six frames. Clients
        // ignore what they already have.
        for (int s = 0; s < kMaxPeers; ++s) {
            if (!Connected(s)) {
                continue;
            }
            SystemJoinedPayload d;
            d.systemId = peers_[s].systemId.load();
            std::memcpy(d.name, peers_[s].name, sizeof d.name);
            d.name[sizeof d.name - 1] = '\0';
            std::memcpy(d.info, peers_[s].info, sizeof d.info);
            d.address = peers_[s].tcpAddress.load();
            d.port = peers_[s].tcpPort.load();
            std::uint8_t bytes[kSystemJoinedSize];
            d.Encode(bytes);
            for (int t = 0; t < kMaxPeers; ++t) {
                if (t != s && Connected(t)) {
                    SendTcpFrame(
                        t, kFrameSystemJoined, peers_[t].systemId.load(), bytes, sizeof bytes);
                }
            }
        }
    }
    hostWake_.Set();
}

void SockNetwork::PlayerLeave(int slot)
{
    SockPeer &p = peers_[slot];
    std::uint32_t id = p.systemId.load();
    if (IsHost()) {
        std::uint8_t bytes[kSystemLeftSize];
        WireWriter w(bytes, sizeof bytes);
        w.U32(id);
        // The others are told while the session still exists, because CloseSession below would
        // take their streams away.
        for (int t = 0; t < kMaxPeers; ++t) {
            if (t != slot && Connected(t)) {
                SendTcpFrame(t, kFrameSystemLeft, peers_[t].systemId.load(), bytes, sizeof bytes);
            }
        }
    }
    if (stateLock_->Lock(1000)) {
        NetSystem *e = FindSystem(id);
        if (context_ && e) {
            context_->SystemLeft(e);
        }
        // An id of 0 marks a slot without a system, and there is nothing to destroy.
        if (id != 0) {
            DestroyProxySystem(id);
        }
        ClearSlot(slot);
        stateLock_->Unlock();
    } else {
        Log::Printf("SockNetwork::PlayerLeave mutex failed\n");
    }
    ClearSlot(slot);
    // A slot has become free, so a host thread waiting on a full session can accept again.
    hostWake_.Set();
    // A host with an open listener plays on without this peer. For a client the peer was the host
    // itself, so the session is over. The context is told after the close, when it finds no
    // session left.
    if (!(IsHost() && listener_.IsOpen())) {
        CloseSession();
        if (context_) {
            context_->SessionLost();
        }
    }
}

// --- threads ---------------------------------------------------------------------

void SockNetwork::JoinThread(std::shared_ptr<JoinJob> job)
{
    AttemptResult result = AttemptResult::kFailed;
    std::uint8_t bytes[kHelloSize];
    if (!job->tcp.Connect(job->address, job->port)) {
        Log::Printf("SockNetwork::JoinThread connect failed\n");
    } else {
        NetHello hello;
        std::memcpy(hello.appId, job->appId, sizeof hello.appId);
        std::memcpy(hello.info, job->info, sizeof hello.info);
        std::memcpy(hello.name, job->name, sizeof hello.name);
        hello.name[sizeof hello.name - 1] = '\0';
        hello.Encode(bytes);
        if (!job->tcp.Send(bytes, kHelloSize)) {
            Log::Printf("SockNetwork::JoinThread send(magic) failed\n");
            job->tcp.Close();
        } else if (!job->tcp.WaitReadable(3000)) {
            Log::Printf("SockNetwork::JoinThread recv wait(magic) failed\n");
            job->tcp.Close();
        } else if (!job->tcp.RecvWithin(bytes, kHelloSize, 2000)) {
            Log::Printf("SockNetwork::JoinThread recv(magic) failed\n");
            job->tcp.Close();
        } else {
            job->answer.Decode(bytes);
            if (job->answer.magic != kHelloMagic
                || std::memcmp(job->answer.appId, job->appId, sizeof job->appId) != 0) {
                Log::Printf("SockNetwork::JoinThread bad magic\n");
                job->tcp.Close();
            } else if (!IsClientId(job->answer.systemId)) {
                // The host must give one client id bit: 0, 1 (the host's
                // own) or several bits would break every mask.
                Log::Printf("SockNetwork::JoinThread bad system id %08X\n", job->answer.systemId);
                job->tcp.Close();
            } else {
                // Read from the connected socket, as the address in the job may be a name.
                // HandleDatagram compares numeric addresses.
                job->tcpAddress = job->tcp.GetPeerAddress();
                job->tcpPort = job->tcp.GetPeerPort();
                // Port 0 lets the system choose a free port. The host learns it later from the
                // first datagrams.
                if (!job->udp.BindAny(0)) {
                    job->tcp.Close();
                    job->udp.Close();
                    Log::Printf("SockNetwork::JoinThread UDP bind failed\n");
                } else {
                    result = AttemptResult::kSucceeded;
                }
            }
        }
    }
    if (!job->stateLock->Lock(3000)) {
        job->tcp.Close();
        job->udp.Close();
        Log::Printf("SockNetwork::JoinThread mutex failed\n");
        return;
    }
    // AbortJoin may have given the attempt up in the meantime. Nobody will take the sockets then,
    // so the thread closes them itself.
    if (job->cancelled.load()) {
        job->tcp.Close();
        job->udp.Close();
    } else {
        job->result = result;
        job->delivered = true;
    }
    job->stateLock->Unlock();
}

// A connection the host thread has accepted and whose hello it is reading.
// Only the host thread touches these.
struct SockNetwork::PendingHello {
    TCPSocket tcp;
    std::uint8_t bytes[kHelloSize] = {};
    int got = 0;
    std::uint64_t deadline = 0; // monotonic milliseconds
    bool complete = false;

    // Makes the entry free for another connection. It also serves after AdmitPeer has moved the
    // socket out, to reset the counters.
    void Drop()
    {
        tcp.Close();
        got = 0;
        complete = false;
    }
};

void SockNetwork::HostThread()
{
    std::uint16_t port = sessionPort_.load();
    AttemptResult result
        = listener_.Listen(port) ? AttemptResult::kSucceeded : AttemptResult::kFailed;
    if (result != AttemptResult::kSucceeded) {
        Log::Printf("SockNetwork::HostThread Listen failed\n");
    }
    // The result is read by TakeThreadResults under this lock. After a failure the thread ends,
    // and HostFailed joins it.
    if (!stateLock_->Lock(3000)) {
        listener_.Close();
        Log::Printf("SockNetwork::HostThread mutex failed\n");
        return;
    }
    hostResult_ = result;
    stateLock_->Unlock();
    if (result != AttemptResult::kSucceeded) {
        return;
    }
    // The listener never holds this thread: a connection that goes before
    // it is accepted leaves nothing to wait for.
    listener_.SetBlocking(false);

    // Every connection's handshake runs at the same time, each against its
    // own deadline, so one that sends nothing (or sends slowly) delays no
    // other.
    PendingHello pending[kMaxPendingHellos];
    for (;;) {
        if (hostStop_.IsSet()) {
            return;
        }
        bool room = FindFreePeerSlot() >= 0;
        int waiting = 0;
        std::uint64_t now = sys::MonotonicMs();
        // The wait ends at the earliest deadline, but after 1 second at the latest, so a silent
        // connection is dropped close to its time.
        std::uint64_t nearest = now + 1000;
        for (PendingHello &h : pending) {
            if (h.tcp.IsOpen()) {
                ++waiting;
                nearest = std::min(nearest, h.deadline);
            }
        }
        if (!room && waiting == 0) {
            // A full session: new connections wait in the listen backlog
            // until a slot frees.
            int w = sys::WaitAny(hostStop_, hostWake_, 1000);
            if (w == 0) {
                return;
            }
            if (w == sys::kWaitFailed) {
                Log::Printf("SockNetwork::HostThread wait(event) failed\n");
                return;
            }
            continue;
        }
        // Closing the listener (StopHostThread) ends this wait at once;
        // without the listener in the set, the wait is kept short so that
        // the stop is seen soon.
        WSLIB::ReadSet set;
        SocketHandle listener = listener_.Handle();
        if (room) {
            set.Add(listener);
        } else {
            // With no free slot the listener stays out of the set. A waiting connection would
            // otherwise make select return at once, round after round, without anyone accepting
            // it.
            nearest = std::min(nearest, now + 100);
        }
        SocketHandle handles[kMaxPendingHellos];
        for (int i = 0; i < kMaxPendingHellos; ++i) {
            // The handles are kept because sockets can move or close while the results are read.
            // The tests below must use the same handles that were put into the set.
            handles[i] = pending[i].tcp.Handle();
            if (handles[i].IsOpen()) {
                set.Add(handles[i]);
            }
        }
        // A deadline that has already passed gives a wait of 0 rather than a negative one.
        int wait = nearest > now ? static_cast<int>(nearest - now) : 0;
        if (WSLIB::select(set, wait) < 0) {
            // A select that fails after the stop event was set is the closed listener, an expected
            // end that needs no log line.
            if (hostStop_.IsSet()) {
                return;
            }
            Log::Printf("SockNetwork::HostThread wait(event) failed\n");
            return;
        }
        if (hostStop_.IsSet()) {
            return;
        }
        now = sys::MonotonicMs();
        for (int i = 0; i < kMaxPendingHellos; ++i) {
            PendingHello &h = pending[i];
            if (!h.tcp.IsOpen()) {
                continue;
            }
            if (WSLIB::WSAFDIsSet(handles[i], set)) {
                ReadHello(h);
            }
            // Looked at before the deadline, so a hello completed by this read is admitted even
            // when its time has just run out.
            if (h.complete) {
                AdmitPeer(h, port);
            } else if (h.tcp.IsOpen() && now >= h.deadline) {
                Log::Printf(h.got == 0 ? "SockNetwork::HostThread recv wait failed\n"
                                       : "SockNetwork::HostThread recv failed\n");
                h.Drop();
            }
        }
        // Accepting comes last: entries freed in this round can be used again, and the new socket
        // is not tested against a set it was not part of.
        if (room && WSLIB::WSAFDIsSet(listener, set)) {
            AcceptHello(pending, now);
        }
    }
}

// Accepts one connection into a free pending entry, or into the oldest one,
// whose connection is dropped, and reads what has come already.
void SockNetwork::AcceptHello(PendingHello *pending, std::uint64_t now)
{
    PendingHello *entry = nullptr;
    for (int i = 0; i < kMaxPendingHellos; ++i) {
        PendingHello &h = pending[i];
        if (!h.tcp.IsOpen()) {
            entry = &h;
            break;
        }
        // Every entry gets the same time from its acceptance, so the earliest deadline belongs to
        // the oldest connection.
        if (!entry || h.deadline < entry->deadline) {
            entry = &h;
        }
    }
    TCPSocket accepted;
    // Accepted into a local first. When the connection has already gone, no waiting handshake is
    // dropped for it.
    if (!accepted.Accept(listener_)) {
        return;
    }
    if (entry->tcp.IsOpen()) {
        Log::Printf("SockNetwork::HostThread too many handshakes, oldest dropped\n");
        entry->Drop();
    }
    // Without blocking from here on: in the handshake and, once admitted,
    // in the session.
    entry->tcp.TakeFrom(accepted);
    entry->tcp.SetBlocking(false);
    entry->got = 0;
    entry->complete = false;
    entry->deadline = now + kHelloDeadlineMs;
    // The hello often arrives together with the connection, and reading it now saves a round of
    // select.
    ReadHello(*entry);
    if (entry->complete) {
        AdmitPeer(*entry, sessionPort_.load());
    }
}

// Takes what has arrived of a hello without waiting. A connection that ends
// first is dropped; a whole hello with another magic or application id too.
void SockNetwork::ReadHello(PendingHello &pending)
{
    // Asks for no more than the bytes still missing, so the record cannot be overrun. What the
    // peer sends beyond it stays in the socket for the session.
    int n = pending.tcp.RecvSome(pending.bytes + pending.got, kHelloSize - pending.got);
    if (n < 0) {
        Log::Printf("SockNetwork::HostThread recv failed\n");
        pending.Drop();
        return;
    }
    pending.got += n;
    if (pending.got < kHelloSize) {
        return;
    }
    NetHello hello;
    hello.Decode(pending.bytes);
    std::lock_guard<std::mutex> lock(identityMutex_);
    if (hello.magic != kHelloMagic
        || std::memcmp(hello.appId, identityAppId_, sizeof hello.appId) != 0) {
        Log::Printf("SockNetwork::HostThread bad magic\n");
        pending.Drop();
        return;
    }
    pending.complete = true;
}

// Gives a connection whose hello has arrived a free slot, answers it and
// hands it to the pump to announce.
void SockNetwork::AdmitPeer(PendingHello &pending, std::uint16_t port)
{
    NetHello hello;
    hello.Decode(pending.bytes);
    // Looked up again, because several hellos can be completed in one round and the first may have
    // taken the last slot.
    int slot = FindFreePeerSlot();
    if (slot < 0) {
        Log::Printf("SockNetwork::HostThread session full\n");
        pending.Drop();
        return;
    }
    ClearSlot(slot);
    SockPeer &p = peers_[slot];
    // Set after ClearSlot, which resets it, and before the socket moves in. Connected stays false
    // until every field is filled.
    p.busy.store(true);
    p.tcp.TakeFrom(pending.tcp);
    pending.Drop();
    std::memcpy(p.name, hello.name, sizeof p.name);
    p.name[sizeof p.name - 1] = '\0';
    std::memcpy(p.info, hello.info, sizeof p.info);
    p.systemId.store(IdBit(slot));
    p.tcpAddress.store(p.tcp.GetPeerAddress());
    p.tcpPort.store(p.tcp.GetPeerPort());
    // A port of 0 means not learnt yet: frames to this peer go by stream, and LearnUdpSource may
    // set the endpoint.
    p.SetUdpEndpoint(0, 0);
    // The answer is the joiner's record with our side filled in.
    hello.systemId = IdBit(slot);
    // Each slot has a UDP port of its own. With session port 7000, slot 2 answers with port 7002
    // and system id 8.
    hello.udpPort = static_cast<std::uint16_t>(port + slot);
    {
        std::lock_guard<std::mutex> lock(identityMutex_);
        std::memcpy(hello.info, identityInfo_, sizeof hello.info);
        std::memcpy(hello.name, identityName_, sizeof hello.name);
    }
    std::uint8_t bytes[kHelloSize];
    hello.Encode(bytes);
    // A fresh connection's send buffer takes the answer whole.
    if (!p.tcp.Send(bytes, kHelloSize)) {
        Log::Printf("SockNetwork::HostThread send(name/id) failed\n");
        ClearSlot(slot);
        return;
    }
    if (!p.udp.BindAny(static_cast<std::uint16_t>(port + slot))) {
        Log::Printf("SockNetwork::HostThread UDP bind failed\n");
        ClearSlot(slot);
        return;
    }
    {
        sys::TimedLock lock(tcpLock_, 2000);
        p.inUsed = 0;
        p.out.clear();
        p.outStart = 0;
    }
    if (stateLock_->Lock(3000)) {
        // Flag and release happen under the state lock, so the pump sees a finished slot when it
        // looks for peers to announce.
        p.announcePending = 1;
        p.busy.store(false);
        stateLock_->Unlock();
    } else {
        ClearSlot(slot);
        Log::Printf("SockNetwork::HostThread mutex timeout\n");
    }
    p.busy.store(false);
}

void SockNetwork::RecvThread()
{
    std::uint8_t frame[kMaxFrame];
    for (;;) {
        // Event 0 is the stop and event 1 is running_. Until the latter is set the thread stays in
        // this loop and leaves the sockets alone.
        int w = sys::WaitAny(recvStop_, running_, 500);
        if (w == 0) {
            return;
        }
        if (w == sys::kWaitFailed) {
            Log::Printf("SockNetwork::RecvThread wait(event) failed\n");
            return;
        }
        if (w != 1) {
            continue;
        }
        UDPSocket *sockets[kMaxPeers];
        for (int i = 0; i < kMaxPeers; ++i) {
            sockets[i] = &peers_[i].udp;
        }
        int slot = SelectReadable(sockets, kMaxPeers, 500);
        if (slot < 0) {
            continue;
        }
        // Set anew each round, as RecvFrom takes the buffer's size in and gives the datagram's
        // size back.
        int size = sizeof frame;
        std::uint32_t address = 0;
        std::uint16_t port = 0;
        if (!peers_[slot].udp.RecvFrom(frame, size, address, port)) {
            continue;
        }
        HandleDatagram(slot, frame, size, address, port);
    }
}

// Runs on the receive thread, so it uses the atomic copies of the ids and leaves handling to the
// pump through recvQueue_. The host relays from here directly, without waiting for the next pump.
void SockNetwork::HandleDatagram(
    int slot, std::uint8_t *frame, int size, std::uint32_t address, std::uint16_t port)
{
    SockPeer &p = peers_[slot];
    if (size < kFrameHeaderSize || !Connected(slot)) {
        return;
    }
    NetFrameHeader h;
    h.Decode(frame);
    if (h.length != size - kFrameHeaderSize) {
        return;
    }
    std::uint32_t own = sharedOwnId_.load();
    bool host = sharedIsHost_.load();
    std::uint32_t peerId = p.systemId.load();
    if (host) {
        // Only from the peer's own address (and, once learnt, its own
        // port), and only in its own name.
        std::uint16_t known = p.UdpPort();
        // Until the port is learnt any port at the peer's address will do. Afterwards it has to
        // match.
        if (address != p.tcpAddress.load() || (known != 0 && port != known) || h.sender != peerId) {
            return;
        }
    } else {
        if (address != p.UdpAddress() || port != p.UdpPort() || h.sender == 0 || h.sender == own
            || (h.sender & (h.sender - 1)) != 0) {
            return;
        }
    }
    if (!host) {
        // A client relays nothing, so a frame that does not name it ends here.
        if (h.mask & own) {
            recvQueue_.Put(address, port, frame, size);
        }
        return;
    }
    // The host relays to every other system named. A system whose UDP
    // endpoint is not known yet gets the frame by stream from the main
    // thread, so nothing addressed to it is lost on the way.
    std::uint32_t mask = h.mask & ~own & ~static_cast<std::uint32_t>(h.sender);
    std::uint32_t viaStream = 0;
    // Read before the mask is overwritten for the relay, because the host's own bit is still
    // needed below.
    std::uint8_t original = NetFrameHeader::MaskOf(frame);
    NetFrameHeader::SetMask(frame, mask);
    for (int i = 0; i < kMaxPeers && mask != 0; ++i) {
        SockPeer &t = peers_[i];
        std::uint32_t id = t.systemId.load();
        if (!Connected(i) || !(id & mask)) {
            continue;
        }
        if (t.UdpPort() == 0) {
            viaStream |= id;
            continue;
        }
        // ClearSlot closes this socket under the same lock.
        sys::TimedLock lock(udpLock_, 1000);
        if (lock.Held()) {
            t.udp.SendTo(t.UdpAddress(), t.UdpPort(), frame, size);
        }
    }
    // With host 1, sender 2 and the mask 0x0D, system 4 gets its datagram here. If the port of 8
    // is unknown, the rest is 9: the pump handles the frame and sends it to 8 by stream.
    std::uint32_t rest = (original & own) | viaStream;
    if (rest != 0) {
        NetFrameHeader::SetMask(frame, rest);
        recvQueue_.Put(address, port, frame, size);
    }
}

void SockNetwork::SendThread()
{
    std::uint64_t lastKeepAlive = sys::MonotonicMs();
    std::uint8_t frame[MessageFIFO::kMaxFrame];
    for (;;) {
        int w = sys::WaitAny(sendStop_, sendWake_, 500);
        if (w == 0) {
            return;
        }
        if (w == sys::kWaitFailed) {
            Log::Printf("SockNetwork::SendThread wait(event) failed\n");
            return;
        }
        std::uint32_t address = 0;
        std::uint16_t port = 0;
        int size = 0;
        // The whole queue is drained on each wake, since one wake may stand for many frames.
        while (sendQueue_.Get(address, port, frame, size)) {
            for (int i = 0; i < kMaxPeers; ++i) {
                SockPeer &p = peers_[i];
                // The slot is looked up because the frame must leave through that slot's socket: a
                // client accepts datagrams from its own host port alone. A frame for a peer that
                // has left matches nothing and is discarded.
                if (Connected(i) && p.UdpAddress() == address && p.UdpPort() == port) {
                    sys::TimedLock lock(udpLock_, 1000);
                    if (lock.Held()) {
                        p.udp.SendTo(address, port, frame, size);
                    }
                    break;
                }
            }
        }
        std::uint64_t now = sys::MonotonicMs();
        // The lock is tried without waiting. When it is busy lastKeepAlive stays as it is, and the
        // next round, at most about 500 ms later, tries again.
        if (now - lastKeepAlive > kKeepAliveMs && tcpLock_.Lock(0)) {
            lastKeepAlive = now;
            std::uint8_t keepAlive[kFrameHeaderSize];
            // The mask is 0, so the receiver neither handles nor relays the frame. Its purpose is
            // the traffic on the stream.
            BuildHeader(keepAlive, kFrameKeepAlive, 0, sharedOwnId_.load(), 0);
            for (int i = 0; i < kMaxPeers; ++i) {
                if (Connected(i) && !QueueTcp(i, keepAlive, sizeof keepAlive)) {
                    Log::Printf("Send keepalive failed\n");
                    // The pump removes the peer on its own thread, as PlayerLeave calls into the
                    // context.
                    peers_[i].dropRequested.store(true);
                }
            }
            tcpLock_.Unlock();
        }
    }
}
