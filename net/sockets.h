// Thin wrappers of a stream socket and a datagram socket with the options
// and failure lines the network uses. Each may be closed by one thread while
// another waits on it: the waiting call then ends and fails.
#pragma once

#include "net/ws_lib.h"

#include <cstdint>
#include <mutex>

class TCPSocket {
public:
    TCPSocket() = default;
    TCPSocket(const TCPSocket &) = delete;
    TCPSocket &operator=(const TCPSocket &) = delete;
    virtual ~TCPSocket();

    bool Connect(const char *hostName, std::uint16_t port);
    bool Connect(std::uint32_t address, std::uint16_t port);
    bool Listen(std::uint16_t port);
    bool Accept(TCPSocket &listener);
    void Configure();
    // Shuts the sending side, discards what has already arrived, closes.
    void Close();
    // True when the socket is open and all n bytes were taken.
    bool Send(const void *data, int n);
    // Receives exactly n bytes; false when the socket is closed or a
    // receive ends (end of stream, error or time-out) first.
    bool Recv(void *buffer, int n);
    // The same, but all n bytes must arrive within the time.
    bool RecvWithin(void *buffer, int n, int milliseconds);
    bool WaitReadable(int milliseconds);
    std::uint32_t GetPeerAddress();
    std::uint16_t GetPeerPort();
    bool IsOpen() const;

    // Non-blocking use inside a session. SendSome: the bytes taken (0 when
    // the socket cannot take more now), -1 when the stream is broken.
    // RecvSome: the bytes read, 0 when nothing is there now, -1 at the end
    // of the stream or on failure.
    void SetBlocking(bool blocking);
    int SendSome(const void *data, int n);
    int RecvSome(void *buffer, int n);

    // Moves the socket of other into this one (closing this one's first).
    void TakeFrom(TCPSocket &other);
    SocketHandle Handle() const;

private:
    void Put(SocketHandle handle);
    SocketHandle Release();
    mutable std::mutex mutex_; // guards the handle, never held while waiting
    SocketHandle socket_;
};

class UDPSocket {
public:
    UDPSocket() = default;
    UDPSocket(const UDPSocket &) = delete;
    UDPSocket &operator=(const UDPSocket &) = delete;
    virtual ~UDPSocket();

    bool Create();
    bool Bind(std::uint32_t address, std::uint16_t port);
    bool BindAny(std::uint16_t port) { return Bind(0, port); }
    void SetBlocking(bool blocking);
    void Close();
    bool SendTo(std::uint32_t address, std::uint16_t port, const void *data, int n);
    // length: in the buffer's size, out the datagram's.
    bool RecvFrom(void *buffer, int &length, std::uint32_t &address, std::uint16_t &port);
    bool IsOpen() const;
    std::uint16_t GetLocalPort();
    // Moves the socket of other into this one (closing this one's first).
    void TakeFrom(UDPSocket &other);
    SocketHandle Handle() const;

private:
    mutable std::mutex mutex_;
    SocketHandle socket_;
};

// Waits up to timeoutMs for one of count sockets to be readable: the index of
// the first open readable one, or -1 on time-out or failure. With none open
// it sleeps the time-out.
int SelectReadable(UDPSocket *const *sockets, int count, int timeoutMs);
