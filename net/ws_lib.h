// The table through which every socket function is called. The library is
// loaded by name when the network is created; until then, and for any entry
// point the library lacks, an entry is a stub that fails, so a machine
// without the library runs on without network play.
#pragma once

#include "platform/net/net.h"

#include <cstdint>

using SocketHandle = platform::net::Socket;

struct WSLIB {
    using ReadSet = platform::net::ReadSet;
    using Option = platform::net::Option;

    // Loads the library (by default the system's) and looks every entry up;
    // false when it cannot be loaded. A missing entry keeps its stub and is
    // logged.
    static bool Load(const char *libraryName = platform::net::kSocketLibraryName);
    // Puts the stubs back and frees the library.
    static void Unload();
    static bool IsLoaded();

    static int (*WSAStartup)(std::uint16_t version, platform::net::LibraryInfo &info);
    static int (*WSACleanup)();
    static int (*WSAGetLastError)();
    static bool (*WSAFDIsSet)(const SocketHandle &socket, const ReadSet &set);
    static bool (*gethostbyname)(const char *name, platform::net::HostEntry &out);
    static int (*closesocket)(const SocketHandle &socket);
    static int (*connect)(const SocketHandle &socket, std::uint32_t address, std::uint16_t port);
    static std::uint16_t (*htons)(std::uint16_t value);
    static SocketHandle (*socket)(platform::net::SocketKind kind);
    static int (*listen)(const SocketHandle &socket, int backlog);
    static int (*bind)(const SocketHandle &socket, std::uint32_t address, std::uint16_t port);
    static int (*accept)(const SocketHandle &listener, SocketHandle &accepted);
    static int (*getsockopt)(const SocketHandle &socket, Option option, int &value);
    static int (*recv)(const SocketHandle &socket, void *buffer, int size);
    static int (*shutdown)(const SocketHandle &socket, platform::net::ShutdownHow how);
    static int (*getsockname)(
        const SocketHandle &socket, std::uint32_t &address, std::uint16_t &port);
    static std::uint16_t (*ntohs)(std::uint16_t value);
    static int (*getpeername)(
        const SocketHandle &socket, std::uint32_t &address, std::uint16_t &port);
    static int (*ioctlsocket)(const SocketHandle &socket, bool nonBlocking);
    static int (*setsockopt)(const SocketHandle &socket, Option option, int value);
    static int (*send)(const SocketHandle &socket, const void *data, int size);
    static int (*select)(ReadSet &set, int timeoutMs);
    static int (*sendto)(const SocketHandle &socket, const void *data, int size,
        std::uint32_t address, std::uint16_t port);
    static int (*recvfrom)(const SocketHandle &socket, void *buffer, int size,
        std::uint32_t &address, std::uint16_t &port);
};
