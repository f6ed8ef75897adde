// The socket library: IPv4 stream and datagram sockets of the C library,
// loaded by name at run time with every entry point looked up, so that a
// machine without it still runs (without network play).
//
// Sockets behave the way the network code expects of its sockets: a new
// socket blocks, with send and receive time-outs that apply to send and
// receive only; closing a socket from one thread wakes every other thread
// that waits on it, and the handle is never reused under them; a send to a
// peer that has gone never raises a signal. Addresses and ports are in host
// byte order throughout.
#pragma once

#include <cstdint>
#include <memory>

namespace platform::net {

// The library the sockets are loaded from.
inline constexpr const char *kSocketLibraryName = "libc.so.6";

// Error numbers that callers branch on; any other failure gives the C
// library's own error number.
constexpr int kErrorNotSocket = 10038; // not a socket, or closed meanwhile
constexpr int kErrorVersion = 10092;   // the library is not loaded
constexpr int kErrorWouldBlock = 11;   // a non-blocking call found nothing to do
constexpr int kErrorTimedOut = 110;    // a blocking call ran out of time
constexpr int kErrorInProgress = 115;  // a non-blocking connect goes on
// How long a blocking connect waits for the far end.
constexpr int kConnectTimeoutMs = 10000;

// A socket handle. Copies refer to the same socket, which lives until the
// last copy goes; after CloseSocket every call on it fails with
// kErrorNotSocket, and every wait on it ends.
class Socket {
public:
    Socket() = default;
    bool IsOpen() const; // created and not closed
    bool operator==(const Socket &other) const { return state_ == other.state_; }
    bool operator!=(const Socket &other) const { return state_ != other.state_; }
    struct State;

private:
    friend struct Access;
    std::shared_ptr<State> state_;
};

enum class SocketKind { Stream, Datagram };
enum class ShutdownHow { Receive, Send, Both };
enum class Option {
    NoDelay,           // TCP_NODELAY
    DontLinger,        // close gracefully (the default here; accepted and kept)
    KeepAlive,         // SO_KEEPALIVE
    SendTimeout,       // milliseconds, for blocking sends; 0 = none
    ReceiveTimeout,    // milliseconds, for blocking receives; 0 = none
    ReuseAddress,      // SO_REUSEADDR
    SendBuffer,        // SO_SNDBUF, bytes
    ReceiveBuffer,     // SO_RCVBUF, bytes
    AcceptConnections, // query: 1 when the socket is listening
};

// What Startup reports about the library.
struct LibraryInfo {
    char description[257];
    std::uint16_t version;     // low byte major, high byte minor
    std::uint16_t highVersion; // the same
};

struct HostEntry {
    int addressLength; // 4 for an IPv4 address
    std::uint32_t firstAddress;
};

// Up to 8 sockets to wait on for reading. Select marks the readable ones; a
// socket that was closed meanwhile counts as readable, so its reader sees
// the failure at once.
struct ReadSet {
    static constexpr int kMax = 8;
    int count = 0;
    Socket sockets[kMax];
    bool readable[kMax] = {};
    bool Add(const Socket &socket);
};

// The entry points, in the order the network code's table keeps them.
enum class Entry {
    Startup,
    Cleanup,
    GetLastError,
    IsSetInReadSet,
    ResolveHost,
    CloseSocket,
    Connect,
    HostToNet16,
    CreateSocket,
    Listen,
    Bind,
    Accept,
    GetOption,
    Recv,
    Shutdown,
    LocalAddress,
    NetToHost16,
    PeerAddress,
    SetNonBlocking,
    SetOption,
    Send,
    Select,
    SendTo,
    RecvFrom,
    Count
};
const char *EntryName(Entry entry);

// Loads the library by name; false when it cannot be loaded. Entries whose
// functions the library lacks are reported by HasEntry and fail when called.
bool LoadLibrary(const char *name);
void FreeLibrary();
bool IsLoaded();
bool HasEntry(Entry entry);
// Tests: a filter that hides the named C functions from the next load.
void SetSymbolFilter(bool (*hide)(const char *symbol));

// The entries. Results as the socket code expects them: 0 or a count on
// success, -1 (or an invalid Socket) on failure with the reason in
// GetLastError, which is kept per thread.
int Startup(std::uint16_t version, LibraryInfo &info);
int Cleanup();
int GetLastError();
bool IsSetInReadSet(const Socket &socket, const ReadSet &set);
bool ResolveHost(const char *name, HostEntry &out);
int CloseSocket(const Socket &socket);
int Connect(const Socket &socket, std::uint32_t address, std::uint16_t port);
std::uint16_t HostToNet16(std::uint16_t value);
Socket CreateSocket(SocketKind kind);
int Listen(const Socket &socket, int backlog);
int Bind(const Socket &socket, std::uint32_t address, std::uint16_t port);
int Accept(const Socket &listener, Socket &accepted);
int GetOption(const Socket &socket, Option option, int &value);
int Recv(const Socket &socket, void *buffer, int size);
int Shutdown(const Socket &socket, ShutdownHow how);
int LocalAddress(const Socket &socket, std::uint32_t &address, std::uint16_t &port);
std::uint16_t NetToHost16(std::uint16_t value);
int PeerAddress(const Socket &socket, std::uint32_t &address, std::uint16_t &port);
int SetNonBlocking(const Socket &socket, bool nonBlocking);
int SetOption(const Socket &socket, Option option, int value);
int Send(const Socket &socket, const void *data, int size);
// Waits up to timeoutMs (0 = poll) for a socket of the set to be readable:
// the number readable, 0 on time-out, -1 on failure.
int Select(ReadSet &set, int timeoutMs);
int SendTo(
    const Socket &socket, const void *data, int size, std::uint32_t address, std::uint16_t port);
int RecvFrom(
    const Socket &socket, void *buffer, int size, std::uint32_t &address, std::uint16_t &port);

// A test switch for network play over a poor line, since the kernel's own
// impairment is not available here: outgoing datagrams are dropped at a
// share, and outgoing datagrams and stream sends are held back by a fixed
// delay with an even jitter, all from a fixed seed. Off by default. A
// delayed stream send reports everything taken and goes out later in its
// order; a dropped datagram reports itself sent.
struct Impairment {
    double loss = 0.0;  // share of datagrams dropped, 0 to 1
    int delayMs = 0;    // added to every datagram and stream send
    int jitterMs = 0;   // the delay varies by up to this much either way
    int udpDelayMs = 0; // added to datagrams only, on top of the delay
    std::uint32_t seed = 1;
    bool On() const { return loss > 0.0 || delayMs > 0 || jitterMs > 0 || udpDelayMs > 0; }
};
// Reads "loss=0.05,delay=50,jitter=10,udpdelay=600,seed=7" (any of the five,
// any order); false, out untouched, for anything else or a value out of
// range (loss 0-1, delays and jitter 0-10000 ms, jitter at most the delay).
bool ParseImpairment(const char *text, Impairment &out);
// The switch in force: TETHERIX_NET_IMPAIR read at the first send (a bad
// value is logged and leaves it off), unless a test set it first. Setting it
// restarts the drop and jitter sequence from its seed.
void SetImpairment(const Impairment &impairment);
Impairment CurrentImpairment();

// Dotted IPv4 text of a host-order address ("127.0.0.1").
void FormatAddress(std::uint32_t address, char *out, int size);

} // namespace platform::net
