// Stream and datagram sockets over the socket function table.
#include "net/sockets.h"

#include "core/app.h"
#include "core/log.h"

#include <chrono>

namespace net = platform::net;

namespace {

// Datagram buffers of 64 KB: with buffers of 1 KB the system keeps only one
// or two datagrams, so a host relaying a burst to several clients loses most
// of it.
constexpr int kUdpBufferBytes = 65536;
// Close discards at most this much that has already arrived.
constexpr int kDrainChunks = 64;

// Must run straight after the failing call, because the next socket call may replace the error it
// reads.
bool WouldBlock()
{
    return WSLIB::WSAGetLastError() == net::kErrorWouldBlock;
}

} // namespace

// --- TCPSocket ----------------------------------------------------------------

TCPSocket::~TCPSocket()
{
    Close();
}

// Overwrites the handle without closing the old one, so each caller empties this object with Close
// first.
void TCPSocket::Put(SocketHandle handle)
{
    std::lock_guard<std::mutex> lock(mutex_);
    socket_ = std::move(handle);
}

// Takes the handle out under the lock, so when two threads close at once, just one gets the open
// handle and the other gets an empty one.
SocketHandle TCPSocket::Release()
{
    std::lock_guard<std::mutex> lock(mutex_);
    SocketHandle h = std::move(socket_);
    socket_ = SocketHandle();
    return h;
}

// Gives out a copy so that callers can block in a socket call with the mutex free. The copy may
// outlive the socket: once another thread closes it, the call made on it fails.
SocketHandle TCPSocket::Handle() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return socket_;
}

bool TCPSocket::IsOpen() const
{
    return Handle().IsOpen();
}

// Each step takes and drops one lock, so the two mutexes are never held together and two threads
// moving in opposite directions cannot deadlock.
void TCPSocket::TakeFrom(TCPSocket &other)
{
    Close();
    Put(other.Release());
}

bool TCPSocket::Connect(const char *hostName, std::uint16_t port)
{
    net::HostEntry entry;
    if (!WSLIB::gethostbyname(hostName ? hostName : "", entry)) {
        Log::Printf("TCPSocket::Connect resolve address failed %d\n", WSLIB::WSAGetLastError());
        return false;
    }
    // An entry whose address is not 4 bytes long is passed on as address 0.
    return Connect(entry.addressLength == 4 ? entry.firstAddress : 0u, port);
}

bool TCPSocket::Connect(std::uint32_t address, std::uint16_t port)
{
    Close();
    SocketHandle h = WSLIB::socket(net::SocketKind::Stream);
    if (!h.IsOpen()) {
        Log::Printf("TCPSocket::Connect socket failed %d\n", WSLIB::WSAGetLastError());
        return false;
    }
    // Visible before the connect, so that a Close from another thread ends
    // the wait.
    Put(h);
    // Works on the stored handle, so it has to come after Put. It also selects blocking mode,
    // which makes the connect below wait for its result.
    Configure();
    if (WSLIB::connect(h, address, port) != 0) {
        Log::Printf("TCPSocket::Connect connect failed %d\n", WSLIB::WSAGetLastError());
        // Closes what Release returns and not h: if another thread's Close has already taken the
        // handle, this one is empty and the socket is not closed a second time.
        SocketHandle mine = Release();
        WSLIB::closesocket(mine);
        return false;
    }
    return true;
}

// Opens, configures, binds and listens in that order. A failed step logs its error before closing,
// since the close could replace the error code, and leaves this object empty.
bool TCPSocket::Listen(std::uint16_t port)
{
    Close();
    SocketHandle h = WSLIB::socket(net::SocketKind::Stream);
    if (!h.IsOpen()) {
        Log::Printf("TCPSocket::Listen socket failed %d\n", WSLIB::WSAGetLastError());
        return false;
    }
    Put(h);
    Configure();
    // Address 0 accepts connections on every local interface.
    if (WSLIB::bind(h, 0, port) != 0) {
        Log::Printf("TCPSocket::Listen bind failed %d\n", WSLIB::WSAGetLastError());
        WSLIB::closesocket(Release());
        return false;
    }
    // The 4 is the backlog: how many connections are asked to wait until Accept takes them.
    if (WSLIB::listen(h, 4) != 0) {
        Log::Printf("TCPSocket::Listen listen failed %d\n", WSLIB::WSAGetLastError());
        WSLIB::closesocket(Release());
        return false;
    }
    return true;
}

// Puts the new connection into this object and leaves the listener open for further calls.
// Whatever this object held is closed even when nothing is accepted.
bool TCPSocket::Accept(TCPSocket &listener)
{
    Close();
    SocketHandle l = listener.Handle();
    if (!l.IsOpen()) {
        Log::Printf("TCPSocket::Accept listener not connected\n");
        return false;
    }
    int listening = 0;
    if (WSLIB::getsockopt(l, net::Option::AcceptConnections, listening) != 0 || !listening) {
        int e = WSLIB::WSAGetLastError();
        // Stays quiet when the handle is no longer a socket, which is what a listener closed by
        // another thread looks like.
        if (e != net::kErrorNotSocket) {
            Log::Printf("TCPSocket::Accept not listening %d\n", e);
        }
        return false;
    }
    SocketHandle accepted;
    if (WSLIB::accept(l, accepted) != 0) {
        // A listener that does not block finds nothing to accept quietly.
        int e = WSLIB::WSAGetLastError();
        if (e != net::kErrorNotSocket && e != net::kErrorWouldBlock) {
            Log::Printf("TCPSocket::Accept accept failed %d\n", e);
        }
        return false;
    }
    Put(accepted);
    // Gives the new connection its own options and blocking mode, whatever mode the listener is
    // in.
    Configure();
    return true;
}

// Applies the common options to the stored socket. A refused option is logged and skipped, so the
// connection goes on without it.
void TCPSocket::Configure()
{
    SocketHandle h = Handle();
    if (!h.IsOpen()) {
        return;
    }
    // Turns off the gathering of small writes, so short frames leave at once.
    if (WSLIB::setsockopt(h, net::Option::NoDelay, 1) != 0) {
        Log::Printf("TCPSocket::Configure (TCP_NODELAY) failed %d\n", WSLIB::WSAGetLastError());
    }
    if (WSLIB::setsockopt(h, net::Option::DontLinger, 0) != 0) {
        Log::Printf("TCPSocket::Configure (SO_DONTLINGER) failed %d\n", WSLIB::WSAGetLastError());
    }
    if (WSLIB::setsockopt(h, net::Option::KeepAlive, 1) != 0) {
        Log::Printf("TCPSocket::Configure (SO_KEEPALIVE) failed %d\n", WSLIB::WSAGetLastError());
    }
    // Bounds a blocking send, so that a peer that stops reading cannot hold the sending thread for
    // good.
    if (WSLIB::setsockopt(h, net::Option::SendTimeout, 500) != 0) {
        Log::Printf("TCPSocket::Configure (SO_SNDTIMEO) failed %d\n", WSLIB::WSAGetLastError());
    }
    // Applies to each single receive. A Recv whose data comes in several pieces can therefore last
    // longer than this in total; RecvWithin bounds the whole.
    if (WSLIB::setsockopt(h, net::Option::ReceiveTimeout, 2000) != 0) {
        Log::Printf("TCPSocket::Configure (SO_RCVTIMEO) failed %d\n", WSLIB::WSAGetLastError());
    }
    SetBlocking(true);
}

void TCPSocket::SetBlocking(bool blocking)
{
    SocketHandle h = Handle();
    // The call takes a non-blocking flag, hence the negation: blocking true passes 0.
    if (WSLIB::ioctlsocket(h, !blocking) != 0) {
        Log::Printf("TCPSocket::SetBlocking failed %d\n", WSLIB::WSAGetLastError());
    }
}

void TCPSocket::Close()
{
    // Emptying the object first makes a repeated Close harmless and lets other threads see it as
    // closed while the steps below run.
    SocketHandle h = Release();
    if (!h.IsOpen()) {
        return;
    }
    // Tells the peer that the stream ends after the data already sent. Unread input is then
    // drained, because closing TCP with bytes unread can reset the connection and lose that last
    // data.
    WSLIB::shutdown(h, net::ShutdownHow::Send);
    // Only what is there already: a peer that keeps sending must not keep
    // the closing thread here.
    WSLIB::ioctlsocket(h, true);
    char discard[1024];
    // At most 64 reads of 1024 bytes, so 65536 bytes. The loop ends earlier at the end of the
    // stream or, now that the socket does not block, when nothing is left.
    for (int i = 0; i < kDrainChunks; ++i) {
        if (WSLIB::recv(h, discard, sizeof discard) <= 0) {
            break;
        }
    }
    WSLIB::closesocket(h);
}

bool TCPSocket::Send(const void *data, int n)
{
    SocketHandle h = Handle();
    if (!h.IsOpen()) {
        return false;
    }
    // A partial send counts as failure although some bytes have gone out, so repeating the whole
    // block would corrupt the stream.
    return WSLIB::send(h, data, n) == n;
}

bool TCPSocket::Recv(void *buffer, int n)
{
    SocketHandle h = Handle();
    if (!h.IsOpen()) {
        return false;
    }
    char *p = static_cast<char *>(buffer);
    int got = 0;
    // TCP keeps no record borders, so one receive may give only part: for n of 10, pieces of 4 and
    // 6 take two rounds. After a failure the bytes already read are gone from the stream, and the
    // caller can't start the record again.
    while (got < n) {
        int r = WSLIB::recv(h, p + got, n - got);
        if (r <= 0) {
            return false;
        }
        got += r;
    }
    return true;
}

bool TCPSocket::RecvWithin(void *buffer, int n, int milliseconds)
{
    SocketHandle h = Handle();
    if (!h.IsOpen()) {
        return false;
    }
    using Clock = std::chrono::steady_clock;
    // One deadline for all pieces, on a clock that changes of the system time do not move.
    auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    char *p = static_cast<char *>(buffer);
    int got = 0;
    while (got < n) {
        // Each wait gets only what is left: with 1000 ms allowed and a first piece after 300, the
        // next wait is at most 700. The cast cuts fractions, so less than a millisecond counts as
        // expired, and a time of 0 fails at once even if data is waiting.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !WaitReadable(static_cast<int>(left.count()))) {
            return false;
        }
        int r = WSLIB::recv(h, p + got, n - got);
        if (r <= 0) {
            return false;
        }
        got += r;
    }
    return true;
}

// Time-out and error both give false. The end of the stream also counts as readable, so true does
// not promise data: the receive that follows may still return 0.
bool TCPSocket::WaitReadable(int milliseconds)
{
    SocketHandle h = Handle();
    if (!h.IsOpen()) {
        return false;
    }
    net::ReadSet set;
    set.Add(h);
    return WSLIB::select(set, milliseconds) > 0 && WSLIB::WSAFDIsSet(h, set);
}

std::uint32_t TCPSocket::GetPeerAddress()
{
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    // 0 stands for failure, for instance when the socket is closed or not connected.
    return WSLIB::getpeername(Handle(), address, port) == 0 ? address : 0;
}

std::uint16_t TCPSocket::GetPeerPort()
{
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    return WSLIB::getpeername(Handle(), address, port) == 0 ? port : 0;
}

// May take fewer than n bytes; the caller keeps the rest and offers it again later.
int TCPSocket::SendSome(const void *data, int n)
{
    SocketHandle h = Handle();
    if (!h.IsOpen()) {
        return -1;
    }
    int r = WSLIB::send(h, data, n);
    if (r >= 0) {
        return r;
    }
    // A full send buffer is no failure and gives 0; any other error means the stream is broken.
    return WouldBlock() ? 0 : -1;
}

int TCPSocket::RecvSome(void *buffer, int n)
{
    SocketHandle h = Handle();
    if (!h.IsOpen()) {
        return -1;
    }
    int r = WSLIB::recv(h, buffer, n);
    if (r > 0) {
        return r;
    }
    // The error code is looked at only when r is negative. A receive of 0 is the end of the stream
    // and sets no error, so an old would-block code could otherwise hide it.
    if (r < 0 && WouldBlock()) {
        return 0;
    }
    return -1;
}

// --- UDPSocket ----------------------------------------------------------------

UDPSocket::~UDPSocket()
{
    Close();
}

SocketHandle UDPSocket::Handle() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return socket_;
}

bool UDPSocket::IsOpen() const
{
    return Handle().IsOpen();
}

// Makes an unbound socket and stores it only after its options are set, so no other thread sees it
// half prepared. It does not close a socket already held; Bind does that before calling here.
bool UDPSocket::Create()
{
    SocketHandle h = WSLIB::socket(net::SocketKind::Datagram);
    if (!h.IsOpen()) {
        Log::Printf("UDPSocket::Create socket failed %d\n", WSLIB::WSAGetLastError());
        return false;
    }
    // Has to be set before the bind to have an effect on it.
    if (WSLIB::setsockopt(h, net::Option::ReuseAddress, 1) != 0) {
        Log::Printf("UDPSocket::Create (SO_REUSEADDR) failed %d\n", WSLIB::WSAGetLastError());
    }
    if (WSLIB::setsockopt(h, net::Option::SendBuffer, kUdpBufferBytes) != 0) {
        Log::Printf("UDPSocket::Create (SO_SNDBUF) failed %d\n", WSLIB::WSAGetLastError());
    }
    if (WSLIB::setsockopt(h, net::Option::ReceiveBuffer, kUdpBufferBytes) != 0) {
        Log::Printf("UDPSocket::Create (SO_RCVBUF) failed %d\n", WSLIB::WSAGetLastError());
    }
    std::lock_guard<std::mutex> lock(mutex_);
    socket_ = h;
    return true;
}

// Replaces any socket held with a new one, since a bound socket cannot be bound again. On failure
// this object is left closed.
bool UDPSocket::Bind(std::uint32_t address, std::uint16_t port)
{
    Close();
    if (!Create()) {
        return false;
    }
    SocketHandle h = Handle();
    if (WSLIB::bind(h, address, port) != 0) {
        Log::Printf("UDPSocket::Bind bind failed %d\n", WSLIB::WSAGetLastError());
        Close();
        return false;
    }
    // From here on RecvFrom returns at once when no datagram waits; SelectReadable does the
    // waiting.
    SetBlocking(false);
    return true;
}

void UDPSocket::SetBlocking(bool blocking)
{
    if (WSLIB::ioctlsocket(Handle(), !blocking) != 0) {
        Log::Printf("UDPSocket::SetBlocking failed %d\n", WSLIB::WSAGetLastError());
    }
}

void UDPSocket::Close()
{
    SocketHandle h;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken out under the lock but closed outside it. Nothing is shut down or drained as in
        // TCPSocket, because datagrams have no stream to end.
        h = std::move(socket_);
        socket_ = SocketHandle();
    }
    if (h.IsOpen()) {
        WSLIB::closesocket(h);
    }
}

bool UDPSocket::SendTo(std::uint32_t address, std::uint16_t port, const void *data, int n)
{
    SocketHandle h = Handle();
    // Port 0 is no destination, so it is refused before the call.
    if (!h.IsOpen() || port == 0) {
        return false;
    }
    return WSLIB::sendto(h, data, n, address, port) == n;
}

bool UDPSocket::RecvFrom(void *buffer, int &length, std::uint32_t &address, std::uint16_t &port)
{
    SocketHandle h = Handle();
    if (!h.IsOpen()) {
        return false;
    }
    int r = WSLIB::recvfrom(h, buffer, length, address, port);
    // An empty datagram gives 0 and is reported like no datagram at all.
    if (r <= 0) {
        return false;
    }
    // Overwrites the buffer size, so the caller must set length again before the next call.
    length = r;
    return true;
}

void UDPSocket::TakeFrom(UDPSocket &other)
{
    Close();
    SocketHandle h;
    {
        // The lock of other is dropped before this object's own is taken, so opposite moves in two
        // threads cannot deadlock.
        std::lock_guard<std::mutex> lock(other.mutex_);
        h = std::move(other.socket_);
        other.socket_ = SocketHandle();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    socket_ = std::move(h);
}

// Gives the port the system chose when the socket was bound to port 0; 0 on failure.
std::uint16_t UDPSocket::GetLocalPort()
{
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    return WSLIB::getsockname(Handle(), address, port) == 0 ? port : 0;
}

int SelectReadable(UDPSocket *const *sockets, int count, int timeoutMs)
{
    net::ReadSet set;
    SocketHandle handles[net::ReadSet::kMax];
    int index[net::ReadSet::kMax];
    int n = 0;
    // Packs the open sockets together and remembers where each came from. For null, open, closed,
    // open, index holds 1 and 3, so the second packed one is returned as 3. Open sockets beyond
    // kMax are not watched.
    for (int i = 0; i < count && n < net::ReadSet::kMax; ++i) {
        SocketHandle h = sockets[i] ? sockets[i]->Handle() : SocketHandle();
        if (h.IsOpen()) {
            set.Add(h);
            handles[n] = h;
            index[n] = i;
            ++n;
        }
    }
    if (n == 0) {
        // Select on an empty set can fail at once, so sleeping keeps a polling caller from
        // spinning.
        SleepMs(static_cast<unsigned>(timeoutMs < 0 ? 0 : timeoutMs));
        return -1;
    }
    if (WSLIB::select(set, timeoutMs) <= 0) {
        return -1;
    }
    // With several readable the lowest index wins; the others stay readable for the next call.
    for (int k = 0; k < n; ++k) {
        if (handles[k].IsOpen() && WSLIB::WSAFDIsSet(handles[k], set)) {
            return index[k];
        }
    }
    return -1;
}
