// The ring through which datagram frames pass between the main thread and a
// datagram thread: one producer and one consumer, no lock. The producer
// writes an entry and then publishes its write position; the consumer reads
// an entry and then publishes its read position.
#pragma once

#include <atomic>
#include <cstdint>

class MessageFIFO {
public:
    static constexpr int kSize = 8192;
    static constexpr int kHeadSize = 8;
    static constexpr int kMaxFrame = 1024;
    // An entry starts at most here, so that a whole entry always fits.
    static constexpr int kLastStart = kSize - kHeadSize - kMaxFrame;

    MessageFIFO() = default;
    MessageFIFO(const MessageFIFO &) = delete;
    MessageFIFO &operator=(const MessageFIFO &) = delete;

    // Producer. False for a frame over 1024 bytes, and when the ring has no
    // room: then the new frame is dropped and the unread ones are kept.
    bool Put(std::uint32_t address, std::uint16_t port, const void *frame, int size);
    // Consumer. False when the ring is empty; else the oldest entry, whose
    // frame goes into buffer (room for kMaxFrame bytes).
    bool Get(std::uint32_t &address, std::uint16_t &port, void *buffer, int &size);
    // Either side: forgets every entry. Only while neither side is in a call.
    void Clear();
    // Frames dropped for want of room since the last Clear.
    int Dropped() const { return dropped_.load(std::memory_order_relaxed); }

    // The positions, for tests.
    int WritePosition() const { return write_.load(std::memory_order_acquire); }
    int ReadPosition() const { return read_.load(std::memory_order_acquire); }

private:
    static int Advance(int position, int size);
    alignas(64) std::atomic<int> write_ { 0 };
    alignas(64) std::atomic<int> read_ { 0 };
    std::atomic<int> dropped_ { 0 };
    std::uint8_t ring_[kSize] = {};
};
