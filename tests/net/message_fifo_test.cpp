// The datagram ring: sizes, the position that wraps, a full ring, and one
// producer and one consumer on two threads.
#include "net/message_fifo.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

std::vector<std::uint8_t> Frame(int size, std::uint8_t fill)
{
    return std::vector<std::uint8_t>(static_cast<size_t>(size), fill);
}

} // namespace

TEST(MessageFIFO, SizeLimitIs1024Bytes)
{
    LogCapture log;
    MessageFIFO q;
    auto big = Frame(1025, 1);
    EXPECT_TRUE(q.Put(1, 2, big.data(), 1024));
    EXPECT_FALSE(q.Put(1, 2, big.data(), 1025));
    EXPECT_EQ(log.Count("MessageFIFO: oversize packet 1025 bytes\n"), 1);

    std::uint32_t address;
    std::uint16_t port;
    int size;
    std::uint8_t out[MessageFIFO::kMaxFrame];
    ASSERT_TRUE(q.Get(address, port, out, size));
    EXPECT_EQ(address, 1u);
    EXPECT_EQ(port, 2);
    EXPECT_EQ(size, 1024);
    EXPECT_FALSE(q.Get(address, port, out, size));
}

TEST(MessageFIFO, EntryAtTheLastStartIsWholeAndTheNextWrapsToZero)
{
    MessageFIFO q;
    std::uint32_t address;
    std::uint16_t port;
    int size;
    std::uint8_t out[MessageFIFO::kMaxFrame];
    // Six entries of 1024 bytes (1032 with their heads) and one of 960 (968)
    // bring the write position to 6192 + 968 = 7160, the last start there
    // is; each is read at once, so the ring never fills.
    auto f = Frame(1024, 7);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(q.Put(0, 0, f.data(), 1024));
        ASSERT_TRUE(q.Get(address, port, out, size));
    }
    ASSERT_TRUE(q.Put(0, 0, f.data(), 960));
    ASSERT_TRUE(q.Get(address, port, out, size));
    ASSERT_EQ(q.WritePosition(), 7160);
    auto last = Frame(1024, 0x5A);
    ASSERT_TRUE(q.Put(9, 9, last.data(), 1024));
    EXPECT_EQ(q.WritePosition(), 0);
    ASSERT_TRUE(q.Get(address, port, out, size));
    EXPECT_EQ(size, 1024);
    EXPECT_EQ(out[0], 0x5A);
    EXPECT_EQ(out[1023], 0x5A);
    EXPECT_EQ(q.ReadPosition(), 0);
}

TEST(MessageFIFO, FullRingKeepsTheUnreadEntriesAndDropsTheNewOne)
{
    LogCapture log;
    MessageFIFO q;
    auto f = Frame(1000, 3);
    // Nothing is read: 7 entries of 1008 reach 7056, the 8th would wrap the
    // write position onto the read position at 0, which would make every
    // unread entry look gone.
    int put = 0;
    while (q.Put(static_cast<std::uint32_t>(put), 0, f.data(), 1000)) {
        ++put;
        ASSERT_LT(put, 100);
    }
    EXPECT_EQ(put, 8 - 1);
    EXPECT_EQ(log.Count("MessageFIFO: packet overlap\n"), 1);
    EXPECT_EQ(q.Dropped(), 1);

    // A reader that has fallen behind by nearly a whole ring: one entry read
    // leaves room for exactly one more.
    std::uint32_t address;
    std::uint16_t port;
    int size;
    std::uint8_t out[MessageFIFO::kMaxFrame];
    ASSERT_TRUE(q.Get(address, port, out, size));
    EXPECT_EQ(address, 0u);
    EXPECT_TRUE(q.Put(100, 0, f.data(), 1000));
    EXPECT_FALSE(q.Put(101, 0, f.data(), 1000));
    // Every entry arrives, oldest first; the dropped ones never.
    std::vector<std::uint32_t> seen;
    while (q.Get(address, port, out, size)) {
        seen.push_back(address);
    }
    std::vector<std::uint32_t> expected = { 1, 2, 3, 4, 5, 6, 100 };
    EXPECT_EQ(seen, expected);
}

TEST(MessageFIFO, OneProducerOneConsumerKeepOrder)
{
    MessageFIFO q;
    constexpr std::uint32_t kCount = 200000;
    std::vector<std::uint32_t> got;
    std::atomic<bool> done { false };
    std::thread producer([&] {
        std::uint8_t frame[64];
        for (std::uint32_t i = 0; i < kCount;) {
            int size = 1 + static_cast<int>(i % 64);
            frame[0] = static_cast<std::uint8_t>(i);
            if (q.Put(i, static_cast<std::uint16_t>(size), frame, size)) {
                ++i;
            } else {
                std::this_thread::yield();
            }
        }
        done = true;
    });
    std::uint32_t address;
    std::uint16_t port;
    int size;
    std::uint8_t out[MessageFIFO::kMaxFrame];
    for (;;) {
        bool finished = done.load();
        if (q.Get(address, port, out, size)) {
            ASSERT_EQ(size, port);
            ASSERT_EQ(out[0], static_cast<std::uint8_t>(address));
            got.push_back(address);
        } else if (finished) {
            break;
        }
    }
    producer.join();
    // The producer retries refused entries, so every one arrives, in order.
    ASSERT_EQ(got.size(), kCount);
    for (std::uint32_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(got[i], i);
    }
}
