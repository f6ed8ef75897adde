// The socket library on the C library's BSD sockets, looked up with dlsym.
//
// Every descriptor is non-blocking underneath; a "blocking" socket waits in
// poll together with an eventfd of its own that CloseSocket signals. That is
// what lets one thread's close wake another thread's accept, connect or
// receive, which a plain close() does not do on this system. The descriptor
// itself is closed only when the last handle goes, so a number is never
// reused while another thread still uses it.
#include "platform/net/net.h"

#include "platform/system/system.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform::net {

// Offers IPv4 stream and datagram sockets as handles that share one Socket::State, with errors
// kept per thread in LastError. LoadLibrary has to come first: it fills the function pointers in C
// and the Present table that HasEntry reads. CreateSocket and Accept build the states, and later
// calls reach them through Open, which turns away empty and closed handles. A transfer tries the C
// function at once and goes to WaitFor when a blocking socket is not ready. Send and SendTo first
// offer their data to the one Impairer, which may drop it or hold it for its own thread to send
// later.
static_assert(kErrorWouldBlock == EAGAIN && kErrorWouldBlock == EWOULDBLOCK);
// These equalities let FailErrno pass errno on unchanged, while callers compare the result with
// the kError constants.
static_assert(kErrorTimedOut == ETIMEDOUT);
static_assert(kErrorInProgress == EINPROGRESS);

namespace {

// The C functions, found by name in the loaded library.
struct CFunctions {
    decltype(&::socket) socket_ = nullptr;
    decltype(&::connect) connect_ = nullptr;
    decltype(&::bind) bind_ = nullptr;
    decltype(&::listen) listen_ = nullptr;
    decltype(&::accept4) accept4_ = nullptr;
    decltype(&::getsockopt) getsockopt_ = nullptr;
    decltype(&::setsockopt) setsockopt_ = nullptr;
    decltype(&::recv) recv_ = nullptr;
    decltype(&::send) send_ = nullptr;
    decltype(&::recvfrom) recvfrom_ = nullptr;
    decltype(&::sendto) sendto_ = nullptr;
    decltype(&::shutdown) shutdown_ = nullptr;
    decltype(&::close) close_ = nullptr;
    decltype(&::getsockname) getsockname_ = nullptr;
    decltype(&::getpeername) getpeername_ = nullptr;
    decltype(&::poll) poll_ = nullptr;
    int (*fcntl_)(int, int, ...) = nullptr;
    decltype(&::getaddrinfo) getaddrinfo_ = nullptr;
    decltype(&::freeaddrinfo) freeaddrinfo_ = nullptr;
    decltype(&::eventfd) eventfd_ = nullptr;
    decltype(&::htons) htons_ = nullptr;
    decltype(&::ntohs) ntohs_ = nullptr;
};

void *Module = nullptr;
// Filled by LoadLibrary, with null for a symbol that is missing or hidden. FreeLibrary leaves the
// pointers in place, and the next successful load overwrites them.
CFunctions C;
bool (*SymbolFilter)(const char *) = nullptr;
// One per thread, so a failure in one thread does not overwrite the error another is about to
// read. A call that succeeds does not reset it.
thread_local int LastError = 0;

int Fail(int error)
{
    LastError = error;
    return -1;
}

int FailErrno()
{
    // Taken before anything else can change errno.
    int e = errno;
    // A descriptor that is gone or not a socket reads as "not a socket".
    return Fail((e == EBADF || e == ENOTSOCK) ? kErrorNotSocket : e);
}

// Which C functions each entry needs.
struct EntryInfo {
    const char *name;
    const char *symbols[4];
};
// Indexed by the value of Entry, so the rows must follow the order of that enumeration; the
// assertion below checks their number alone. Unused symbol slots are null and are skipped by
// LoadLibrary.
constexpr EntryInfo Entries[] = {
    { "Startup", {} },
    { "Cleanup", {} },
    { "GetLastError", {} },
    { "IsSetInReadSet", {} },
    { "ResolveHost", { "getaddrinfo", "freeaddrinfo" } },
    { "CloseSocket", { "shutdown", "close" } },
    { "Connect", { "connect", "poll", "getsockopt" } },
    { "HostToNet16", { "htons" } },
    { "CreateSocket", { "socket", "fcntl", "eventfd", "setsockopt" } },
    { "Listen", { "listen" } },
    { "Bind", { "bind" } },
    { "Accept", { "accept4", "poll" } },
    { "GetOption", { "getsockopt" } },
    { "Recv", { "recv", "poll" } },
    { "Shutdown", { "shutdown" } },
    { "LocalAddress", { "getsockname" } },
    { "NetToHost16", { "ntohs" } },
    { "PeerAddress", { "getpeername" } },
    { "SetNonBlocking", { "fcntl" } },
    { "SetOption", { "setsockopt" } },
    { "Send", { "send", "poll" } },
    { "Select", { "poll" } },
    { "SendTo", { "sendto", "poll" } },
    { "RecvFrom", { "recvfrom", "poll" } },
};
static_assert(sizeof(Entries) / sizeof(Entries[0]) == static_cast<int>(Entry::Count));

bool Present[static_cast<int>(Entry::Count)] = {};

// The filter comes before dlsym, so a hidden symbol looks just like one the library lacks.
void *Find(const char *symbol)
{
    if (!Module || (SymbolFilter && SymbolFilter(symbol))) {
        return nullptr;
    }
    return ::dlsym(Module, symbol);
}

// Casts to the type of the slot, so the name passed must be that of the function the slot was
// declared from; nothing checks that they agree.
template <typename T> void Bind(T &slot, const char *symbol)
{
    slot = reinterpret_cast<T>(Find(symbol));
}

bool HaveSymbol(const char *symbol)
{
    return Find(symbol) != nullptr;
}

} // namespace

// Shared by the copies of a handle and by sends the Impairer holds back; the last of them to go
// closes the descriptors. The flags and time-outs are atomic because another thread may close or
// set up the socket while a call waits on it. heldUntil is not atomic: it is used under the
// Impairer's mutex.
struct Socket::State {
    int fd = -1;
    int wake = -1; // eventfd, readable once the socket is closed
    SocketKind kind = SocketKind::Stream;
    std::atomic<bool> closed { false };
    std::atomic<bool> blocking { true };
    // For both time-outs, in milliseconds, 0 means no limit.
    std::atomic<int> sendTimeoutMs { 0 };
    std::atomic<int> receiveTimeoutMs { 0 };
    // The impairment's due time of this stream's last held-back send, so
    // that the stream keeps its order whatever the jitter.
    std::chrono::steady_clock::time_point heldUntil {};

    ~State()
    {
        // Closed directly, so that a descriptor never leaks even when the
        // table has been cleared meanwhile.
        if (fd >= 0) {
            ::close(fd);
        }
        if (wake >= 0) {
            ::close(wake);
        }
    }
};

// The way for the free functions here to reach a handle's state. Of is enough for the length of a
// call; Shared is for a holder that outlives the call, such as a held send.
struct Access {
    static Socket::State *Of(const Socket &s) { return s.state_.get(); }
    static std::shared_ptr<Socket::State> Shared(const Socket &s) { return s.state_; }
    static Socket Make(std::shared_ptr<Socket::State> state)
    {
        Socket s;
        s.state_ = std::move(state);
        return s;
    }
};

namespace {

using Clock = std::chrono::steady_clock;

// The open state behind a handle, or null (with the error set).
Socket::State *Open(const Socket &socket)
{
    Socket::State *s = Access::Of(socket);
    // The pointer returned does not own the state, so the caller's handle must live through the
    // call. Another thread may close the socket right after this test, which is why WaitFor tests
    // again.
    if (!s || s->closed.load(std::memory_order_acquire)) {
        LastError = kErrorNotSocket;
        return nullptr;
    }
    return s;
}

// Waits until the descriptor has one of the events, the socket is closed or
// the time is up (timeoutMs < 0: no limit). 1 ready, 0 time-out, -1 failure.
int WaitFor(Socket::State &s, short events, int timeoutMs)
{
    if (!C.poll_) {
        return Fail(kErrorVersion);
    }
    // With a negative time-out the deadline is not used, and 0 merely keeps the sum valid.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (s.closed.load(std::memory_order_acquire)) {
            return Fail(kErrorNotSocket);
        }
        int wait = -1;
        if (timeoutMs >= 0) {
            auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // The cast cuts off fractions: with 0.6 ms left the wait is 0, which makes the next
            // poll the last one.
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        // The second entry is what wakes this poll when another thread calls CloseSocket.
        pollfd fds[2] = { { s.fd, events, 0 }, { s.wake, POLLIN, 0 } };
        int n = C.poll_(fds, 2, wait);
        if (n < 0) {
            if (errno == EINTR) {
                // A signal cut the wait short. The next round works out the time left from the
                // fixed deadline, so signals do not lengthen the wait.
                continue;
            }
            return FailErrno();
        }
        // Looked at before readiness, because the shutdown in CloseSocket can make the descriptor
        // ready too, and a closed socket must report as closed.
        if (s.closed.load(std::memory_order_acquire) || (fds[1].revents & POLLIN)) {
            return Fail(kErrorNotSocket);
        }
        // Errors and hang-ups count as ready as well: the caller's next C call then fetches the
        // actual error.
        if (n > 0 && fds[0].revents) {
            return 1;
        }
        // Only a round that polled with 0 ends in a time-out. With a limit of 20 ms, the poll of
        // 20 ms finds nothing, the next round has nothing left, polls once more with 0 and returns
        // 0.
        if (wait == 0) {
            return 0;
        }
    }
}

bool IsTransient(int e)
{
    return e == EAGAIN || e == EWOULDBLOCK || e == EINTR;
}

// After a call failed: true to try it again once the socket is ready; else
// false with the result the call returns (its error, would-block on a
// non-blocking socket, or a time-out).
bool WaitToRetry(Socket::State &s, short events, int timeoutMs, int &result)
{
    // Must come right after the failed call, since errno is the only record of why it failed.
    int e = errno;
    if (!IsTransient(e)) {
        result = FailErrno();
        return false;
    }
    if (!s.blocking.load()) {
        result = Fail(kErrorWouldBlock);
        return false;
    }
    // A time-out of 0 becomes -1, no limit. The time runs afresh with each retry of the caller's
    // loop.
    int ready = WaitFor(s, events, timeoutMs > 0 ? timeoutMs : -1);
    if (ready <= 0) {
        // WaitFor has already set the error when it returns -1; a time-out is still to be
        // recorded.
        result = ready < 0 ? -1 : Fail(kErrorTimedOut);
        return false;
    }
    return true;
}

// Takes address and port in host order and stores them in network order, so 0x01020304 lies in
// memory as the bytes 1, 2, 3, 4.
sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    return a;
}

} // namespace

bool Socket::IsOpen() const
{
    return state_ && !state_->closed.load(std::memory_order_acquire);
}

// Stores a copy of the handle, which keeps the descriptor open for as long as it is in the set. A
// full set is left unchanged.
bool ReadSet::Add(const Socket &socket)
{
    if (count >= kMax) {
        return false;
    }
    sockets[count] = socket;
    readable[count] = false;
    ++count;
    return true;
}

const char *EntryName(Entry entry)
{
    int i = static_cast<int>(entry);
    return (i >= 0 && i < static_cast<int>(Entry::Count)) ? Entries[i].name : "?";
}

// Drops the library loaded before, so on failure nothing is loaded. A missing symbol does not make
// the load fail: its pointer is null and the entries that need it are marked absent.
bool LoadLibrary(const char *name)
{
    FreeLibrary();
    // Module must be set before the Bind calls, because Find looks symbols up in it.
    Module = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!Module) {
        return false;
    }
    Bind(C.socket_, "socket");
    Bind(C.connect_, "connect");
    Bind(C.bind_, "bind");
    Bind(C.listen_, "listen");
    Bind(C.accept4_, "accept4");
    Bind(C.getsockopt_, "getsockopt");
    Bind(C.setsockopt_, "setsockopt");
    Bind(C.recv_, "recv");
    Bind(C.send_, "send");
    Bind(C.recvfrom_, "recvfrom");
    Bind(C.sendto_, "sendto");
    Bind(C.shutdown_, "shutdown");
    Bind(C.close_, "close");
    Bind(C.getsockname_, "getsockname");
    Bind(C.getpeername_, "getpeername");
    Bind(C.poll_, "poll");
    Bind(C.fcntl_, "fcntl");
    Bind(C.getaddrinfo_, "getaddrinfo");
    Bind(C.freeaddrinfo_, "freeaddrinfo");
    Bind(C.eventfd_, "eventfd");
    Bind(C.htons_, "htons");
    Bind(C.ntohs_, "ntohs");
    for (int i = 0; i < static_cast<int>(Entry::Count); ++i) {
        bool all = true;
        for (const char *symbol : Entries[i].symbols) {
            if (symbol && !HaveSymbol(symbol)) {
                all = false;
            }
        }
        // An entry without symbols, such as Startup, is present as soon as the library is loaded.
        Present[i] = all;
    }
    return true;
}

void FreeLibrary()
{
    // Sockets still open keep working through the C library, which stays
    // mapped in the process; only the table is cleared.
    if (Module) {
        ::dlclose(Module);
        Module = nullptr;
    }
    for (bool &p : Present) {
        p = false;
    }
}

bool IsLoaded()
{
    return Module != nullptr;
}

// False while no library is loaded, and for values outside the enumeration.
bool HasEntry(Entry entry)
{
    int i = static_cast<int>(entry);
    return Module && i >= 0 && i < static_cast<int>(Entry::Count) && Present[i];
}

// The filter returns true for a symbol to hide. It acts when symbols are looked up, so set it
// before LoadLibrary; pointers already bound stay as they are.
void SetSymbolFilter(bool (*hide)(const char *symbol))
{
    SymbolFilter = hide;
}

// Returns the error code itself rather than -1, and leaves LastError alone. Without a loaded
// library info comes back all zero.
int Startup(std::uint16_t version, LibraryInfo &info)
{
    std::memset(&info, 0, sizeof info);
    if (!Module) {
        return kErrorVersion;
    }
    // The C library speaks every version asked for; 2.2 is the highest.
    std::snprintf(
        info.description, sizeof info.description, "BSD sockets (%s)", kSocketLibraryName);
    info.version = version;
    info.highVersion = 0x0202;
    return 0;
}

// The impairment's tally, logged when the library is put away.
void ReportImpairment();

// Neither closes sockets nor unloads the library; FreeLibrary does the latter.
int Cleanup()
{
    ReportImpairment();
    return 0;
}

int GetLastError()
{
    return LastError;
}

// Reads the flags left by the last Select. A socket that is not in the set gives false, just like
// one that is not ready.
bool IsSetInReadSet(const Socket &socket, const ReadSet &set)
{
    for (int i = 0; i < set.count; ++i) {
        if (set.sockets[i] == socket && set.readable[i]) {
            return true;
        }
    }
    return false;
}

// Gives the first IPv4 address found, in host order. On failure out is left empty.
bool ResolveHost(const char *name, HostEntry &out)
{
    out = {};
    if (!C.getaddrinfo_ || !C.freeaddrinfo_) {
        LastError = kErrorVersion;
        return false;
    }
    addrinfo hints {};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *result = nullptr;
    int rc = C.getaddrinfo_(name, nullptr, &hints, &result);
    if (rc != 0 || !result) {
        LastError = rc == EAI_SYSTEM ? errno : rc; // the resolver's own code
        return false;
    }
    out.addressLength = result->ai_addrlen >= sizeof(sockaddr_in) ? 4 : 0;
    if (out.addressLength == 4) {
        out.firstAddress
            = ntohl(reinterpret_cast<const sockaddr_in *>(result->ai_addr)->sin_addr.s_addr);
    }
    C.freeaddrinfo_(result);
    return true;
}

// Marks the socket closed and wakes its waiters. The descriptors go later, in ~State, so calls
// still running in other threads keep a valid number.
int CloseSocket(const Socket &socket)
{
    Socket::State *s = Open(socket);
    if (!s) {
        return -1;
    }
    // Two threads may both get past Open; the exchange lets one of them do the closing, and the
    // other gets the error. The flag is set before the wake-up, so a woken thread finds it set.
    if (s->closed.exchange(true, std::memory_order_acq_rel)) {
        return Fail(kErrorNotSocket);
    }
    std::uint64_t one = 1;
    if (s->wake >= 0) {
        // Nothing reads the eventfd, so it stays readable and wakes all present and later waiters,
        // not just one.
        [[maybe_unused]] ssize_t w = ::write(s->wake, &one, sizeof one);
    }
    if (C.shutdown_) {
        C.shutdown_(s->fd, SHUT_RDWR); // also ends an accept in progress
    }
    return 0;
}

// Address and port are in host order. A blocking socket waits up to kConnectTimeoutMs, whatever
// its send and receive time-outs; a non-blocking one reports that the connection is in progress.
int Connect(const Socket &socket, std::uint32_t address, std::uint16_t port)
{
    Socket::State *s = Open(socket);
    if (!s || !C.connect_) {
        return -1;
    }
    sockaddr_in a = MakeAddress(address, port);
    if (C.connect_(s->fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
        return 0;
    }
    // After EINTR the system goes on connecting in the background, so it is handled like
    // EINPROGRESS and connect is not called again.
    if (errno != EINPROGRESS && errno != EINTR) {
        return FailErrno();
    }
    if (!s->blocking.load()) {
        return Fail(kErrorInProgress);
    }
    int ready = WaitFor(*s, POLLOUT, kConnectTimeoutMs);
    if (ready < 0) {
        return -1;
    }
    if (ready == 0) {
        return Fail(kErrorTimedOut);
    }
    int error = 0;
    socklen_t len = sizeof error;
    // A failed connection also makes the socket writable. SO_ERROR tells the two apart: 0 means
    // connected, any other value is the reason it failed.
    if (C.getsockopt_(s->fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) {
        return FailErrno();
    }
    return error == 0 ? 0 : Fail(error);
}

// Gives 0 when the function could not be bound; NetToHost16 does the same.
std::uint16_t HostToNet16(std::uint16_t value)
{
    return C.htons_ ? C.htons_(value) : 0;
}

std::uint16_t NetToHost16(std::uint16_t value)
{
    return C.ntohs_ ? C.ntohs_(value) : 0;
}

Socket CreateSocket(SocketKind kind)
{
    if (!C.socket_ || !C.fcntl_ || !C.eventfd_ || !C.setsockopt_) {
        LastError = kErrorVersion;
        return Socket();
    }
    int type
        = (kind == SocketKind::Stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC;
    int fd = C.socket_(AF_INET, type, 0);
    if (fd < 0) {
        FailErrno();
        return Socket();
    }
    auto state = std::make_shared<Socket::State>();
    // The state owns the descriptor from here on, so the failure path below closes it through
    // ~State.
    state->fd = fd;
    state->kind = kind;
    state->wake = C.eventfd_(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->wake < 0) {
        // Reads errno before the return destroys the state, as the close there could change it.
        FailErrno();
        return Socket();
    }
    if (kind == SocketKind::Stream) {
        // A listener may take its port again while old connections of it
        // linger in TIME_WAIT, as on systems where that needs no option.
        int one = 1;
        C.setsockopt_(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    return Access::Make(std::move(state));
}

// For a stream socket that has been bound; connections are then taken with Accept.
int Listen(const Socket &socket, int backlog)
{
    Socket::State *s = Open(socket);
    if (!s || !C.listen_) {
        return -1;
    }
    return C.listen_(s->fd, backlog) == 0 ? 0 : FailErrno();
}

int Bind(const Socket &socket, std::uint32_t address, std::uint16_t port)
{
    Socket::State *s = Open(socket);
    if (!s || !C.bind_) {
        return -1;
    }
    sockaddr_in a = MakeAddress(address, port);
    return C.bind_(s->fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 ? 0 : FailErrno();
}

// The new socket starts out blocking and without time-outs, whatever the listener's settings are.
// The two arguments must be different objects, because accepted is emptied before the listener is
// used.
int Accept(const Socket &listener, Socket &accepted)
{
    accepted = Socket();
    Socket::State *s = Open(listener);
    if (!s || !C.accept4_ || !C.eventfd_) {
        return -1;
    }
    for (;;) {
        int fd = C.accept4_(s->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            auto state = std::make_shared<Socket::State>();
            state->fd = fd;
            // accept4 gives just the connection, so the eventfd that CloseSocket signals has to be
            // made here, as in CreateSocket.
            state->wake = C.eventfd_(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (state->wake < 0) {
                return FailErrno();
            }
            accepted = Access::Make(std::move(state));
            return 0;
        }
        int e = errno;
        // Tested before the error is judged: a close in another thread shuts the descriptor down,
        // and its error should read as a closed socket.
        if (s->closed.load()) {
            return Fail(kErrorNotSocket);
        }
        if (e == EINVAL) { // shut down by another thread
            return Fail(kErrorNotSocket);
        }
        // ECONNABORTED means that the peer left before it was accepted. The listener itself is
        // sound, so the loop goes on to the next connection.
        if (!IsTransient(e) && e != ECONNABORTED) {
            return FailErrno();
        }
        if (!s->blocking.load()) {
            return Fail(kErrorWouldBlock);
        }
        // Accepting waits without limit, whatever the receive time-out; a
        // close ends the wait.
        if (WaitFor(*s, POLLIN, -1) < 0) {
            return -1;
        }
    }
}

namespace {

// The system's level and name of the options the system keeps itself.
bool SystemOption(Option option, int &level, int &name)
{
    // The level for all these options but NoDelay, which belongs to TCP.
    level = SOL_SOCKET;
    switch (option) {
    case Option::NoDelay:
        level = IPPROTO_TCP;
        name = TCP_NODELAY;
        return true;
    case Option::KeepAlive:
        name = SO_KEEPALIVE;
        return true;
    case Option::ReuseAddress:
        name = SO_REUSEADDR;
        return true;
    case Option::SendBuffer:
        name = SO_SNDBUF;
        return true;
    case Option::ReceiveBuffer:
        name = SO_RCVBUF;
        return true;
    case Option::AcceptConnections:
        name = SO_ACCEPTCONN;
        return true;
    default:
        return false;
    }
}

} // namespace

// The value is 0 after a failure. Options kept in the state or fixed are answered first; the rest
// go to the system.
int GetOption(const Socket &socket, Option option, int &value)
{
    value = 0;
    Socket::State *s = Open(socket);
    if (!s || !C.getsockopt_) {
        return -1;
    }
    switch (option) {
    // The system does not know the time-outs, since SetOption keeps them in the state.
    case Option::SendTimeout:
        value = s->sendTimeoutMs.load();
        return 0;
    case Option::ReceiveTimeout:
        value = s->receiveTimeoutMs.load();
        return 0;
    // Fixed at 1, in line with SetOption, which stores nothing for it.
    case Option::DontLinger:
        value = 1;
        return 0;
    default:
        break;
    }
    int level = 0, name = 0;
    if (!SystemOption(option, level, name)) {
        return Fail(EINVAL);
    }
    socklen_t len = sizeof value;
    return C.getsockopt_(s->fd, level, name, &value, &len) == 0 ? 0 : FailErrno();
}

int SetOption(const Socket &socket, Option option, int value)
{
    Socket::State *s = Open(socket);
    if (!s || !C.setsockopt_) {
        return -1;
    }
    switch (option) {
    // The time-outs are kept here and applied by the waits of Send and
    // Recv only: the system would also apply them to connect and accept.
    case Option::SendTimeout:
        // Negative values become 0, which the waits take as no limit. A SendNow already under way
        // keeps the value it started with, but its next call sees the new one.
        s->sendTimeoutMs.store(value < 0 ? 0 : value);
        return 0;
    case Option::ReceiveTimeout:
        s->receiveTimeoutMs.store(value < 0 ? 0 : value);
        return 0;
    case Option::DontLinger:
        // A close here is graceful unless lingering was asked for; nothing
        // to set.
        return 0;
    // A listening state can be read but not set; Listen brings it about.
    case Option::AcceptConnections:
        return Fail(EINVAL);
    default:
        break;
    }
    int level = 0, name = 0;
    if (!SystemOption(option, level, name)) {
        return Fail(EINVAL);
    }
    return C.setsockopt_(s->fd, level, name, &value, sizeof value) == 0 ? 0 : FailErrno();
}

// Returns as soon as some bytes are there, which may be fewer than size. For a stream, 0 means
// that the peer has finished sending.
int Recv(const Socket &socket, void *buffer, int size)
{
    Socket::State *s = Open(socket);
    if (!s || !C.recv_) {
        return -1;
    }
    for (;;) {
        ssize_t n = C.recv_(s->fd, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
        if (n >= 0) {
            return static_cast<int>(n);
        }
        int result = 0;
        // The first try comes before the wait, so data already there is returned without a poll.
        // The wait ends with the receive time-out or a close.
        if (!WaitToRetry(*s, POLLIN, s->receiveTimeoutMs.load(), result)) {
            return result;
        }
    }
}

// Ends one or both directions but leaves the handle open: the eventfd is not signalled, and
// CloseSocket is still needed.
int Shutdown(const Socket &socket, ShutdownHow how)
{
    Socket::State *s = Open(socket);
    if (!s || !C.shutdown_) {
        return -1;
    }
    int h = how == ShutdownHow::Receive ? SHUT_RD : how == ShutdownHow::Send ? SHUT_WR : SHUT_RDWR;
    return C.shutdown_(s->fd, h) == 0 ? 0 : FailErrno();
}

namespace {

using NameQuery = int (*)(int, sockaddr *, socklen_t *);

// The IPv4 address and port that getsockname or getpeername gives.
int QueryAddress(const Socket &socket, NameQuery query, std::uint32_t &address, std::uint16_t &port)
{
    address = 0;
    port = 0;
    Socket::State *s = Open(socket);
    if (!s || !query) {
        return -1;
    }
    // An IPv4 structure is enough, because CreateSocket makes AF_INET sockets only and accepted
    // ones inherit the family.
    sockaddr_in a {};
    socklen_t len = sizeof a;
    if (query(s->fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        return FailErrno();
    }
    address = ntohl(a.sin_addr.s_addr);
    port = ntohs(a.sin_port);
    return 0;
}

} // namespace

int LocalAddress(const Socket &socket, std::uint32_t &address, std::uint16_t &port)
{
    return QueryAddress(socket, C.getsockname_, address, port);
}

int PeerAddress(const Socket &socket, std::uint32_t &address, std::uint16_t &port)
{
    return QueryAddress(socket, C.getpeername_, address, port);
}

// The descriptor itself is left alone, as it is non-blocking from creation. The flag decides
// whether a call that finds the socket not ready waits or returns at once.
int SetNonBlocking(const Socket &socket, bool nonBlocking)
{
    Socket::State *s = Open(socket);
    if (!s || !C.fcntl_) {
        return -1;
    }
    s->blocking.store(!nonBlocking);
    return 0;
}

namespace {

// The stream send itself, on the socket's own blocking and time-out.
int SendNow(Socket::State *s, const void *data, int size)
{
    // A blocking send takes everything unless its time-out runs out first;
    // a non-blocking one takes what fits. Never a signal for a gone peer.
    const char *p = static_cast<const char *>(data);
    int sent = 0;
    int t = s->sendTimeoutMs.load();
    // One deadline for the whole send, however many rounds it takes. It is used only when t is
    // above 0.
    auto deadline = Clock::now() + std::chrono::milliseconds(t);
    while (sent < size) {
        ssize_t n = C.send_(
            s->fd, p + sent, static_cast<size_t>(size - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        // Saved at once, as later calls may change errno. It means something only when n is
        // negative; an n of 0 is treated as not ready.
        int e = errno;
        if (n < 0 && !IsTransient(e)) {
            // Bytes already handed over are reported in preference to the error: if 600 of 1000
            // went out before the failure, the result is 600. The caller has to compare the result
            // with size. The exits below follow the same rule.
            return sent > 0 ? sent : FailErrno();
        }
        if (!s->blocking.load()) {
            return sent > 0 ? sent : Fail(kErrorWouldBlock);
        }
        int wait = -1;
        if (t > 0) {
            auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // Less than a millisecond left is cut to 0 and counts as time up.
            if (left.count() <= 0) {
                return sent > 0 ? sent : Fail(kErrorTimedOut);
            }
            wait = static_cast<int>(left.count());
        }
        int ready = WaitFor(*s, POLLOUT, wait);
        if (ready < 0) {
            return sent > 0 ? sent : -1;
        }
        if (ready == 0) {
            return sent > 0 ? sent : Fail(kErrorTimedOut);
        }
    }
    return sent;
}

// A datagram goes out whole or not at all, so there is no partial count to keep as in SendNow.
// Also called on the Impairer's thread, where an error lands in that thread's LastError and the
// sender does not see it.
int SendToNow(Socket::State *s, const void *data, int size, const sockaddr_in &a)
{
    for (;;) {
        ssize_t n = C.sendto_(s->fd, data, static_cast<size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT,
            reinterpret_cast<const sockaddr *>(&a), sizeof a);
        if (n >= 0) {
            return static_cast<int>(n);
        }
        int result = 0;
        if (!WaitToRetry(*s, POLLOUT, s->sendTimeoutMs.load(), result)) {
            return result;
        }
    }
}

// ---- the impairment test switch ----

// Sends held back until they are due, by one thread of their own, in the
// order of their due times (ties in the order they were made).
class Impairer {
public:
    // Sends still held back are discarded, though one already under way is finished before the
    // join returns.
    ~Impairer()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set under the mutex, so that Run can't miss it between testing stop_ and starting to
            // wait.
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    Impairment Settings()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        LoadOnce();
        return settings_;
    }
    void Set(const Impairment &settings)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Marks the settings as loaded, so the environment can't replace them later.
        loaded_ = true;
        Apply(settings);
    }

    // What becomes of a send: -1 to send it now; else it was dropped or
    // held back and reports size.
    int Take(
        const std::shared_ptr<Socket::State> &s, const void *data, int size, const sockaddr_in *to)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        LoadOnce();
        // The usual way out: with the switch off, the caller sends straight away and nothing is
        // counted.
        if (!settings_.On()) {
            return -1;
        }
        // Loss is for datagrams alone; a stream with missing bytes would be something TCP does not
        // produce.
        if (to) {
            datagrams_++;
            largest_ = size > largest_ ? size : largest_;
            // Unit stays below 1, so a loss of 1.0 drops all datagrams. With no loss set, no
            // number is drawn.
            if (settings_.loss > 0.0 && Unit() < settings_.loss) {
                dropped_++;
                return size;
            }
        }
        const int extra = to ? settings_.udpDelayMs : 0;
        // With loss but no delay, what was not dropped goes out directly from the caller's thread.
        if (settings_.delayMs == 0 && settings_.jitterMs == 0 && extra == 0) {
            return -1;
        }
        const int jitter = settings_.jitterMs;
        // With a jitter of 10, Unit() * 21 is cut to 0..20, and taking off 10 gives -10..10; a
        // delay of 50 then becomes 40..60 ms. The clamp below is for settings from Set, which skip
        // the parser's rule that jitter may not exceed delay.
        const int ms = settings_.delayMs + extra
            + (jitter > 0 ? int(Unit() * (2 * jitter + 1)) - jitter : 0);
        auto due = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
        if (!to) {
            // If one send is due at 160 and the next works out at 145, the second is moved to 160
            // as well, and its higher order number puts it behind the first. Datagrams skip this
            // and may overtake each other.
            if (due < s->heldUntil) {
                due = s->heldUntil;
            }
            s->heldUntil = due;
        }
        Held h;
        h.socket = s;
        // Copied, because the caller may reuse its buffer once this returns.
        h.bytes.assign(static_cast<const char *>(data), static_cast<const char *>(data) + size);
        h.datagram = to != nullptr;
        if (to) {
            h.to = *to;
        }
        held_.emplace(Key { due, next_++ }, std::move(h));
        // The thread starts with the first held send, so a program without impairment does not get
        // one.
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { Run(); });
        }
        lock.unlock();
        // Needed even if the thread is already waiting for a due time, since this send may be due
        // sooner.
        wake_.notify_all();
        return size;
    }

    // One line with what the switch did since it was set: the datagrams
    // sent, how many it dropped and the largest.
    void Report()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (settings_.On() && datagrams_ > 0) {
            LogLine("Network impairment: %ld datagrams, %ld dropped, the largest %d bytes\n",
                datagrams_, dropped_, largest_);
        }
        // Starts a new tally, so a second Cleanup does not report the same datagrams again.
        datagrams_ = dropped_ = 0;
        largest_ = 0;
    }

private:
    // Sorts by due time, then by the order of the sends. The running number also makes keys
    // unique, without which the map would refuse a second send due at the same instant.
    struct Key {
        Clock::time_point due;
        std::uint64_t order;
        bool operator<(const Key &o) const
        {
            return due < o.due || (due == o.due && order < o.order);
        }
    };
    struct Held {
        // Keeps the descriptor open until the send is dealt with, even if the caller has let go of
        // its handles.
        std::shared_ptr<Socket::State> socket;
        std::vector<char> bytes;
        bool datagram = false;
        sockaddr_in to {};
    };

    // The caller must hold mutex_. An explicit Set made earlier takes precedence.
    void LoadOnce()
    {
        if (loaded_) {
            return;
        }
        // Set before parsing, so that a bad value is logged once and not at each send.
        loaded_ = true;
        const char *text = std::getenv("TETHERIX_NET_IMPAIR");
        if (!text || !*text) {
            return;
        }
        Impairment parsed;
        if (!ParseImpairment(text, parsed)) {
            LogLine("TETHERIX_NET_IMPAIR \"%s\" is not loss=,delay=,jitter=,udpdelay=,seed=: "
                    "ignored\n",
                text);
            return;
        }
        Apply(parsed);
    }
    // The caller must hold mutex_. Starts the tally and the random sequence afresh; sends already
    // held keep their due times.
    void Apply(const Impairment &settings)
    {
        settings_ = settings;
        datagrams_ = dropped_ = 0;
        largest_ = 0;
        // A state of 0 would stay 0 through all the shifts in Unit, so seed 0 runs as 1.
        random_ = settings.seed ? settings.seed : 1;
        if (settings.On()) {
            LogLine("Network impairment: %.1f%% of datagrams dropped, sends delayed %d +- %d ms, "
                    "seed %u\n",
                settings.loss * 100.0, settings.delayMs, settings.jitterMs, settings.seed);
            if (settings.udpDelayMs > 0) {
                LogLine("Network impairment: datagrams delayed %d ms more\n", settings.udpDelayMs);
            }
        }
    }
    // The next number of the seeded sequence, in [0, 1).
    double Unit()
    {
        // A 32-bit xorshift. From state 1 the steps give 8193, 8193 and 270369, so the first
        // number is about 0.00006, and a loss of 0.01 drops the first datagram. The same seed and
        // the same sends give the same drops.
        random_ ^= random_ << 13;
        random_ ^= random_ >> 17;
        random_ ^= random_ << 5;
        return double(random_) / 4294967296.0;
    }
    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            if (held_.empty()) {
                wake_.wait(lock);
                continue;
            }
            auto first = held_.begin();
            if (Clock::now() < first->first.due) {
                // Wakes early for a new send or for the stop, then begins again at the top,
                // because the first entry may have changed.
                wake_.wait_until(lock, first->first.due);
                continue;
            }
            // Moved out and erased while the lock is held; once it is released, Take may change
            // the map.
            Held h = std::move(first->second);
            held_.erase(first);
            // A send may wait on a full socket, and callers of Take must not be stuck behind it.
            // Order is still kept, since this one thread finishes a send before it takes the next.
            lock.unlock();
            // A socket closed meanwhile takes nothing more.
            if (!h.socket->closed.load(std::memory_order_acquire)) {
                if (h.datagram) {
                    SendToNow(h.socket.get(), h.bytes.data(), int(h.bytes.size()), h.to);
                } else {
                    SendHeldStream(*h.socket, h.bytes);
                }
            }
            lock.lock();
        }
    }
    // All of it, however the socket is set; gives up when the stream fails
    // or stays full for a few seconds (the peer notices the loss).
    static void SendHeldStream(Socket::State &s, const std::vector<char> &bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = C.send_(
                s.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += std::size_t(n);
                continue;
            }
            if (n < 0 && !IsTransient(errno)) {
                return;
            }
            // The 5000 ms start again after progress, so a slow peer that keeps reading is not cut
            // off. A close ends the wait early.
            if (WaitFor(s, POLLOUT, 5000) <= 0) {
                return;
            }
        }
    }

    // Guards the fields below other than the condition variable, and each stream's heldUntil. It
    // is released while data is sent.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    std::map<Key, Held> held_;
    std::uint64_t next_ = 0;
    Impairment settings_;
    std::uint32_t random_ = 1;
    long datagrams_ = 0, dropped_ = 0;
    int largest_ = 0;
    bool loaded_ = false;
    bool stop_ = false;
};

Impairer &TheImpairer()
{
    // Made at first use and destroyed at program exit, which joins the thread.
    static Impairer impairer;
    return impairer;
}

} // namespace

void ReportImpairment()
{
    TheImpairer().Report();
}

// Reads key=value pairs separated by commas, such as "loss=0.05,delay=50,jitter=10". Empty text
// gives the default settings, a comma at the end is allowed, and a repeated key takes its last
// value. On failure out is left unchanged.
bool ParseImpairment(const char *text, Impairment &out)
{
    if (!text) {
        return false;
    }
    Impairment r;
    const char *p = text;
    while (*p) {
        const char *eq = std::strchr(p, '=');
        if (!eq) {
            return false;
        }
        const std::string key(p, eq);
        const char *value = eq + 1;
        char *end = nullptr;
        // strtod and strtoul report overflow only through errno, so it has to be cleared first.
        errno = 0;
        if (key == "loss") {
            r.loss = std::strtod(value, &end);
            // Written as a negated range so that NaN, which strtod accepts and which fails both
            // comparisons, is refused too.
            if (!(r.loss >= 0.0 && r.loss <= 1.0)) {
                return false;
            }
        } else if (key == "delay" || key == "jitter" || key == "udpdelay" || key == "seed") {
            // strtoul would skip blanks and accept a sign, turning "-1" into a huge number, so the
            // first character must be a digit.
            if (*value < '0' || *value > '9') {
                return false;
            }
            const unsigned long v = std::strtoul(value, &end, 10);
            if (key == "seed") {
                if (v > 0xFFFFFFFFul) {
                    return false;
                }
                r.seed = static_cast<std::uint32_t>(v);
            } else {
                if (v > 10000) {
                    return false;
                }
                int &field = key == "delay" ? r.delayMs
                    : key == "jitter"       ? r.jitterMs
                                            : r.udpDelayMs;
                field = static_cast<int>(v);
            }
        } else {
            return false;
        }
        // Refuses a missing number, as in "loss=", which strtod reads as 0, as well as an overflow
        // and stray text, as in "delay=50ms".
        if (end == value || errno != 0 || (*end != ',' && *end != '\0')) {
            return false;
        }
        p = *end == ',' ? end + 1 : end;
    }
    // Checked after the loop because the keys may come in any order. It keeps the delay less the
    // jitter from going below 0.
    if (r.jitterMs > r.delayMs) {
        return false;
    }
    out = r;
    return true;
}

void SetImpairment(const Impairment &impairment)
{
    TheImpairer().Set(impairment);
}

Impairment CurrentImpairment()
{
    return TheImpairer().Settings();
}

// A result of size from the Impairer means held back, not sent: a later failure of that send is
// not reported here.
int Send(const Socket &socket, const void *data, int size)
{
    Socket::State *s = Open(socket);
    if (!s || !C.send_) {
        return -1;
    }
    // An empty stream send carries nothing to delay, and SendNow returns 0 for it without a system
    // call.
    if (size > 0) {
        if (int taken = TheImpairer().Take(Access::Shared(socket), data, size, nullptr);
            taken >= 0) {
            return taken;
        }
    }
    return SendNow(s, data, size);
}

// Returns how many sockets are ready and marks them in the set, 0 on a time-out, or -1. A time-out
// of 0 or less checks once without waiting; it does not mean no limit.
int Select(ReadSet &set, int timeoutMs)
{
    if (!C.poll_) {
        return Fail(kErrorVersion);
    }
    pollfd fds[2 * ReadSet::kMax];
    int n = 0;
    int ready = 0;
    for (int i = 0; i < set.count; ++i) {
        set.readable[i] = false;
        Socket::State *s = Access::Of(set.sockets[i]);
        if (!s) {
            // Two entries even for an empty handle, so that socket i stays at 2 * i and 2 * i + 1.
            // poll skips negative descriptors and leaves their revents at 0.
            fds[n++] = { -1, 0, 0 };
            fds[n++] = { -1, 0, 0 };
            continue;
        }
        if (s->closed.load()) {
            // A closed socket counts as readable, so that the caller's next Recv or Accept returns
            // at once with the error.
            set.readable[i] = true;
            ++ready;
        }
        fds[n++] = { s->fd, POLLIN, 0 };
        fds[n++] = { s->wake, POLLIN, 0 };
    }
    // Closed sockets alone are marked in this case; the others are not polled until the next call.
    if (ready > 0) {
        return ready;
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        int wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        int r = C.poll_(fds, static_cast<nfds_t>(n), wait);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return FailErrno();
        }
        for (int i = 0; i < set.count; ++i) {
            // The eventfd counts too, so a socket closed during the wait ends it and reads as
            // ready. The || counts a socket once even if both entries fired.
            if (fds[2 * i].revents || fds[2 * i + 1].revents) {
                set.readable[i] = true;
                ++ready;
            }
        }
        return ready;
    }
}

// Unlike Send, passes empty data on as well, since a datagram without content is still a datagram.
int SendTo(
    const Socket &socket, const void *data, int size, std::uint32_t address, std::uint16_t port)
{
    Socket::State *s = Open(socket);
    if (!s || !C.sendto_) {
        return -1;
    }
    sockaddr_in a = MakeAddress(address, port);
    if (int taken = TheImpairer().Take(Access::Shared(socket), data, size, &a); taken >= 0) {
        return taken;
    }
    return SendToNow(s, data, size, a);
}

// Gives one datagram and its sender in host order. What does not fit the buffer is lost, and 0
// means an empty datagram, not the end of a connection.
int RecvFrom(
    const Socket &socket, void *buffer, int size, std::uint32_t &address, std::uint16_t &port)
{
    address = 0;
    port = 0;
    Socket::State *s = Open(socket);
    if (!s || !C.recvfrom_) {
        return -1;
    }
    for (;;) {
        sockaddr_in a {};
        // Set anew in each round, because the call overwrites it with the length it stored.
        socklen_t len = sizeof a;
        ssize_t n = C.recvfrom_(s->fd, buffer, static_cast<size_t>(size), MSG_DONTWAIT,
            reinterpret_cast<sockaddr *>(&a), &len);
        if (n >= 0) {
            address = ntohl(a.sin_addr.s_addr);
            port = ntohs(a.sin_port);
            return static_cast<int>(n);
        }
        int result = 0;
        if (!WaitToRetry(*s, POLLIN, s->receiveTimeoutMs.load(), result)) {
            return result;
        }
    }
}

// Writes the highest byte first, so 0x01020304 starts with 1. The longest text has 15 characters,
// so 16 bytes hold any address; a smaller buffer gets a shortened text that still ends in NUL.
void FormatAddress(std::uint32_t address, char *out, int size)
{
    std::snprintf(out, static_cast<size_t>(size), "%u.%u.%u.%u", (address >> 24) & 255u,
        (address >> 16) & 255u, (address >> 8) & 255u, address & 255u);
}

} // namespace platform::net
