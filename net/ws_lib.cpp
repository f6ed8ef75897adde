// The socket function table: stubs until the library is loaded.
#include "net/ws_lib.h"

#include "core/log.h"

namespace net = platform::net;

namespace {

// The stubs answer as a missing function would: failure, or nothing.
int StubStartup(std::uint16_t, net::LibraryInfo &)
{
    return net::kErrorVersion;
}
// Serves both WSACleanup and WSAGetLastError. After a stub has failed with -1 the error code still
// reads 0, so callers have to judge by the return value.
int StubZero()
{
    return 0;
}
bool StubIsSet(const SocketHandle &, const net::ReadSet &)
{
    return false;
}
bool StubResolve(const char *, net::HostEntry &)
{
    return false;
}
// Closing and shutting down report success, since without the library there is nothing to undo;
// cleanup code runs through without an error path.
int StubClose(const SocketHandle &)
{
    return 0;
}
// Also stands in for bind, which has the same signature.
int StubConnect(const SocketHandle &, std::uint32_t, std::uint16_t)
{
    return -1;
}
// Used for both htons and ntohs. It gives 0 for any input and does not pass the value through, so
// a port converted before the load is lost and has to be converted again afterwards.
std::uint16_t StubOrder(std::uint16_t)
{
    return 0;
}
SocketHandle StubSocket(net::SocketKind)
{
    return SocketHandle();
}
int StubListen(const SocketHandle &, int)
{
    return -1;
}
int StubAccept(const SocketHandle &, SocketHandle &)
{
    return -1;
}
int StubGetOption(const SocketHandle &, net::Option, int &)
{
    return -1;
}
// Fails with -1 because a 0 from recv would read as the peer having closed the connection.
int StubRecv(const SocketHandle &, void *, int)
{
    return -1;
}
int StubShutdown(const SocketHandle &, net::ShutdownHow)
{
    return 0;
}
// Used for getsockname and getpeername; the two output arguments are left as the caller set them.
int StubAddress(const SocketHandle &, std::uint32_t &, std::uint16_t &)
{
    return -1;
}
int StubIoctl(const SocketHandle &, bool)
{
    return -1;
}
int StubSetOption(const SocketHandle &, net::Option, int)
{
    return -1;
}
int StubSend(const SocketHandle &, const void *, int)
{
    return -1;
}
// -1 marks an error, where 0 would mean that the wait timed out. The set is not cleared, so its
// contents say nothing about readiness.
int StubSelect(net::ReadSet &, int)
{
    return -1;
}
int StubSendTo(const SocketHandle &, const void *, int, std::uint32_t, std::uint16_t)
{
    return -1;
}
int StubRecvFrom(const SocketHandle &, void *, int, std::uint32_t &, std::uint16_t &)
{
    return -1;
}

// Resets the whole table. A new entry needs a line here as well as its initialiser and its Take
// call in Load, or it would keep pointing into a library that has been freed.
void PutStubs()
{
    WSLIB::WSAStartup = StubStartup;
    WSLIB::WSACleanup = StubZero;
    WSLIB::WSAGetLastError = StubZero;
    WSLIB::WSAFDIsSet = StubIsSet;
    WSLIB::gethostbyname = StubResolve;
    WSLIB::closesocket = StubClose;
    WSLIB::connect = StubConnect;
    WSLIB::htons = StubOrder;
    WSLIB::socket = StubSocket;
    WSLIB::listen = StubListen;
    WSLIB::bind = StubConnect;
    WSLIB::accept = StubAccept;
    WSLIB::getsockopt = StubGetOption;
    WSLIB::recv = StubRecv;
    WSLIB::shutdown = StubShutdown;
    WSLIB::getsockname = StubAddress;
    WSLIB::ntohs = StubOrder;
    WSLIB::getpeername = StubAddress;
    WSLIB::ioctlsocket = StubIoctl;
    WSLIB::setsockopt = StubSetOption;
    WSLIB::send = StubSend;
    WSLIB::select = StubSelect;
    WSLIB::sendto = StubSendTo;
    WSLIB::recvfrom = StubRecvFrom;
}

// Frees the library at exit, with the stubs back in place.
struct ExitRoutine {
    // Runs during static destruction, so a socket call made later in the shutdown reaches a stub
    // and not the freed library.
    ~ExitRoutine() { WSLIB::Unload(); }
} AtExit;

// Fills one slot if the loaded library has the entry, and otherwise leaves the slot as it is. That
// works because Load has put the stubs back first. F is deduced from both slot and function, so a
// signature mismatch does not compile.
template <typename F> void Take(net::Entry entry, const char *name, F &slot, F function)
{
    if (net::HasEntry(entry)) {
        slot = function;
    } else {
        Log::Printf("WSLIB: %s missing\n", name);
    }
}

} // namespace

// These initialisers are constant, so the table is usable even from constructors of static objects
// that run before any Load.
int (*WSLIB::WSAStartup)(std::uint16_t, net::LibraryInfo &) = StubStartup;
int (*WSLIB::WSACleanup)() = StubZero;
int (*WSLIB::WSAGetLastError)() = StubZero;
bool (*WSLIB::WSAFDIsSet)(const SocketHandle &, const ReadSet &) = StubIsSet;
bool (*WSLIB::gethostbyname)(const char *, net::HostEntry &) = StubResolve;
int (*WSLIB::closesocket)(const SocketHandle &) = StubClose;
int (*WSLIB::connect)(const SocketHandle &, std::uint32_t, std::uint16_t) = StubConnect;
std::uint16_t (*WSLIB::htons)(std::uint16_t) = StubOrder;
SocketHandle (*WSLIB::socket)(net::SocketKind) = StubSocket;
int (*WSLIB::listen)(const SocketHandle &, int) = StubListen;
int (*WSLIB::bind)(const SocketHandle &, std::uint32_t, std::uint16_t) = StubConnect;
int (*WSLIB::accept)(const SocketHandle &, SocketHandle &) = StubAccept;
int (*WSLIB::getsockopt)(const SocketHandle &, Option, int &) = StubGetOption;
int (*WSLIB::recv)(const SocketHandle &, void *, int) = StubRecv;
int (*WSLIB::shutdown)(const SocketHandle &, net::ShutdownHow) = StubShutdown;
int (*WSLIB::getsockname)(const SocketHandle &, std::uint32_t &, std::uint16_t &) = StubAddress;
std::uint16_t (*WSLIB::ntohs)(std::uint16_t) = StubOrder;
int (*WSLIB::getpeername)(const SocketHandle &, std::uint32_t &, std::uint16_t &) = StubAddress;
int (*WSLIB::ioctlsocket)(const SocketHandle &, bool) = StubIoctl;
int (*WSLIB::setsockopt)(const SocketHandle &, Option, int) = StubSetOption;
int (*WSLIB::send)(const SocketHandle &, const void *, int) = StubSend;
int (*WSLIB::select)(ReadSet &, int) = StubSelect;
int (*WSLIB::sendto)(const SocketHandle &, const void *, int, std::uint32_t, std::uint16_t)
    = StubSendTo;
int (*WSLIB::recvfrom)(const SocketHandle &, void *, int, std::uint32_t &, std::uint16_t &)
    = StubRecvFrom;

bool WSLIB::Load(const char *libraryName)
{
    // Starts from a full set of stubs. Without this, a second Load of a library lacking some entry
    // would leave that slot with the function taken from the previous one.
    Unload();
    if (!net::LoadLibrary(libraryName)) {
        return false;
    }
    using E = net::Entry;
    Take(E::Startup, "WSAStartup", WSAStartup, &net::Startup);
    Take(E::Cleanup, "WSACleanup", WSACleanup, &net::Cleanup);
    Take(E::GetLastError, "WSAGetLastError", WSAGetLastError, &net::GetLastError);
    Take(E::IsSetInReadSet, "WSAFDIsSet", WSAFDIsSet, &net::IsSetInReadSet);
    Take(E::ResolveHost, "gethostbyname", gethostbyname, &net::ResolveHost);
    Take(E::CloseSocket, "closesocket", closesocket, &net::CloseSocket);
    Take(E::Connect, "connect", connect, &net::Connect);
    Take(E::HostToNet16, "htons", htons, &net::HostToNet16);
    Take(E::CreateSocket, "socket", socket, &net::CreateSocket);
    Take(E::Listen, "listen", listen, &net::Listen);
    Take(E::Bind, "bind", bind, &net::Bind);
    Take(E::Accept, "accept", accept, &net::Accept);
    Take(E::GetOption, "getsockopt", getsockopt, &net::GetOption);
    Take(E::Recv, "recv", recv, &net::Recv);
    Take(E::Shutdown, "shutdown", shutdown, &net::Shutdown);
    Take(E::LocalAddress, "getsockname", getsockname, &net::LocalAddress);
    Take(E::NetToHost16, "ntohs", ntohs, &net::NetToHost16);
    Take(E::PeerAddress, "getpeername", getpeername, &net::PeerAddress);
    Take(E::SetNonBlocking, "ioctlsocket", ioctlsocket, &net::SetNonBlocking);
    Take(E::SetOption, "setsockopt", setsockopt, &net::SetOption);
    Take(E::Send, "send", send, &net::Send);
    Take(E::Select, "select", select, &net::Select);
    Take(E::SendTo, "sendto", sendto, &net::SendTo);
    Take(E::RecvFrom, "recvfrom", recvfrom, &net::RecvFrom);
    // Missing entries do not make the load fail; they show up only in the log and as failing
    // calls.
    return true;
}

void WSLIB::Unload()
{
    // The stubs go in before the library is freed, so no slot points into it once it is gone. Load
    // calls this with nothing loaded too.
    PutStubs();
    net::FreeLibrary();
}

bool WSLIB::IsLoaded()
{
    // Tells about the library as a whole; single entries may still be stubs.
    return net::IsLoaded();
}
