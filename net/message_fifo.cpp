// The single-producer single-consumer ring of datagram frames.
#include "net/message_fifo.h"

#include "core/log.h"

#include <cstring>

int MessageFIFO::Advance(int position, int size)
{
    int next = position + size + kHeadSize;
    return next > kLastStart ? 0 : next;
}

bool MessageFIFO::Put(std::uint32_t address, std::uint16_t port, const void *frame, int size)
{
    if (size > kMaxFrame) {
        Log::Printf("MessageFIFO: oversize packet %d bytes\n", size);
        return false;
    }
    if (size < 0) {
        return false;
    }
    int write = write_.load(std::memory_order_relaxed);
    int read = read_.load(std::memory_order_acquire);
    int next = Advance(write, size);
    // The ring is full when the entry would reach the oldest unread one, or
    // when the new write position would equal the read position, which
    // would make the ring look empty. Dropping the new frame keeps the
    // unread ones and leaves the consumer's position to the consumer.
    bool full = (write < read && write + size + kHeadSize >= read) || next == read;
    if (full) {
        Log::Printf("MessageFIFO: packet overlap\n");
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    std::uint8_t *p = ring_ + write;
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(address >> (8 * i));
    }
    p[4] = static_cast<std::uint8_t>(port);
    p[5] = static_cast<std::uint8_t>(port >> 8);
    p[6] = static_cast<std::uint8_t>(size);
    p[7] = static_cast<std::uint8_t>(size >> 8);
    if (size > 0) {
        std::memcpy(p + kHeadSize, frame, static_cast<size_t>(size));
    }
    write_.store(next, std::memory_order_release);
    return true;
}

bool MessageFIFO::Get(std::uint32_t &address, std::uint16_t &port, void *buffer, int &size)
{
    int read = read_.load(std::memory_order_relaxed);
    int write = write_.load(std::memory_order_acquire);
    if (read == write) {
        return false;
    }
    const std::uint8_t *p = ring_ + read;
    address = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    port = static_cast<std::uint16_t>(p[4] | (p[5] << 8));
    size = p[6] | (p[7] << 8);
    if (size > kMaxFrame) {
        size = kMaxFrame;
    }
    std::memcpy(buffer, p + kHeadSize, static_cast<size_t>(size));
    read_.store(Advance(read, size), std::memory_order_release);
    return true;
}

void MessageFIFO::Clear()
{
    read_.store(0, std::memory_order_release);
    write_.store(0, std::memory_order_release);
    dropped_.store(0, std::memory_order_relaxed);
}
