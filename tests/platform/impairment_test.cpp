// The socket layer's impairment test switch on loopback socket pairs: its
// text form, the share of datagrams it drops (the same ones for the same
// seed), and the delay with jitter of datagrams and stream sends, the
// stream keeping its order.
#include "platform/net/net.h"
#include "platform/system/system.h"
#include "tests/support/patience.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace net = platform::net;

namespace {

// Switches an impairment on, sends numbered datagrams or stream chunks over the loopback, and
// checks which arrive, how late and in what order. The setting belongs to the whole socket layer
// and not to one socket, so the fixture clears it after each test and then closes the sockets
// gathered in open_. Survivors measures loss by what is missing, and repeating it with the same
// seed must give the same set. The delay tests take their time from just before the sending.
constexpr std::uint32_t Loopback = 0x7F000001;
using Clock = std::chrono::steady_clock;

// The log sink is a plain function without state of its own, so the lines it gets are collected
// here; a test clears them before it installs Keep.
std::vector<std::string> Lines;
void Keep(const char *line)
{
    Lines.push_back(line);
}

// A wait for a datagram or a stream's bytes that must come.
constexpr int Patient = int(TestPatience.count()) * 1000;

double MsSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

class ImpairmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The library has to be loaded before Startup, and both before a test creates its first
        // socket.
        ASSERT_TRUE(net::LoadLibrary(net::kSocketLibraryName));
        net::LibraryInfo info {};
        ASSERT_EQ(net::Startup(0x0202, info), 0);
    }
    void TearDown() override
    {
        // A default Impairment is off, so neither the closing below nor the next test runs under
        // this one.
        net::SetImpairment(net::Impairment {});
        for (const net::Socket &s : open_) {
            net::CloseSocket(s);
        }
    }
    // Binds to port 0, lets the system choose a free one and hands that back through port. The
    // socket goes into open_, so TearDown closes it and the caller must not.
    net::Socket Datagram(std::uint16_t &port)
    {
        net::Socket s = net::CreateSocket(net::SocketKind::Datagram);
        EXPECT_TRUE(s.IsOpen());
        EXPECT_EQ(net::Bind(s, Loopback, 0), 0);
        std::uint32_t address = 0;
        EXPECT_EQ(net::LocalAddress(s, address, port), 0);
        net::SetOption(s, net::Option::ReceiveTimeout, Patient);
        open_.push_back(s);
        return s;
    }
    // The sequence numbers that arrive of count datagrams, sent in batches
    // small enough for the receiver's buffer.
    std::set<int> Survivors(int count)
    {
        std::uint16_t to = 0, from = 0;
        net::Socket rx = Datagram(to);
        net::Socket tx = Datagram(from);
        // Replaces the long timeout from Datagram: here silence is the normal end of a batch, and
        // each batch pays for it once.
        net::SetOption(rx, net::Option::ReceiveTimeout, 50);
        std::set<int> got;
        for (int first = 0; first < count; first += 100) {
            for (int i = first; i < first + 100 && i < count; i++) {
                // The full size is reported even for a datagram that the impairment drops, so only
                // the receiving side can tell the loss.
                EXPECT_EQ(net::SendTo(tx, &i, sizeof i, Loopback, to), int(sizeof i));
            }
            int v = 0;
            std::uint32_t a = 0;
            std::uint16_t p = 0;
            // Reads until the timeout, which empties the buffer before the next hundred are sent.
            while (net::RecvFrom(rx, &v, sizeof v, a, p) == int(sizeof v)) {
                got.insert(v);
            }
        }
        return got;
    }

    std::vector<net::Socket> open_;
};

TEST(ImpairmentText, ReadsItsFieldsAndRefusesAnythingElse)
{
    struct Case {
        const char *name;
        const char *text;
        bool ok;
        double loss;
        int delay, jitter;
        std::uint32_t seed;
    };
    const Case cases[] = {
        { "All", "loss=0.05,delay=50,jitter=10,seed=7", true, 0.05, 50, 10, 7 },
        { "AnyOrder", "seed=3,delay=20", true, 0.0, 20, 0, 3 },
        { "LossOnly", "loss=1", true, 1.0, 0, 0, 1 },
        { "Empty", "", true, 0.0, 0, 0, 1 },
        { "LossAboveOne", "loss=1.5", false, 0, 0, 0, 0 },
        { "NegativeLoss", "loss=-0.1", false, 0, 0, 0, 0 },
        { "NotANumber", "loss=nan", false, 0, 0, 0, 0 },
        { "NegativeDelay", "delay=-5", false, 0, 0, 0, 0 },
        { "HugeDelay", "delay=10001", false, 0, 0, 0, 0 },
        { "JitterBeyondDelay", "delay=5,jitter=10", false, 0, 0, 0, 0 },
        { "UnknownKey", "lag=5", false, 0, 0, 0, 0 },
        { "TrailingJunk", "delay=5ms", false, 0, 0, 0, 0 },
        { "NoValue", "delay=", false, 0, 0, 0, 0 },
        { "NoEquals", "delay", false, 0, 0, 0, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        net::Impairment out;
        // A marker that no case expects. Refused text must leave it alone, while accepted text
        // such as "loss=1" must put it back to 0, since fields that are not named take their
        // defaults.
        out.delayMs = 999;
        ASSERT_EQ(net::ParseImpairment(c.text, out), c.ok);
        if (!c.ok) {
            EXPECT_EQ(out.delayMs, 999) << "untouched";
            // The numbers in a refused case are placeholders and are not compared.
            continue;
        }
        EXPECT_DOUBLE_EQ(out.loss, c.loss);
        EXPECT_EQ(out.delayMs, c.delay);
        EXPECT_EQ(out.jitterMs, c.jitter);
        EXPECT_EQ(out.seed, c.seed);
    }
    EXPECT_FALSE(net::Impairment {}.On());

    // The datagram-only delay: on by itself, with the same range as the delay.
    net::Impairment out;
    ASSERT_TRUE(net::ParseImpairment("udpdelay=600,seed=2", out));
    EXPECT_EQ(out.udpDelayMs, 600);
    EXPECT_EQ(out.delayMs, 0);
    EXPECT_TRUE(out.On());
    EXPECT_FALSE(net::ParseImpairment("udpdelay=10001", out));
    EXPECT_FALSE(net::ParseImpairment("udpdelay=-1", out));
    EXPECT_EQ(out.udpDelayMs, 600) << "untouched";
}

TEST_F(ImpairmentTest, OffByDefaultEveryDatagramArrives)
{
    net::SetImpairment(net::Impairment {});
    EXPECT_EQ(Survivors(500).size(), 500u);
}

TEST_F(ImpairmentTest, DropsItsShareOfDatagramsTheSameOnesForTheSameSeed)
{
    net::Impairment lossy;
    lossy.loss = 0.25;
    lossy.seed = 7;
    net::SetImpairment(lossy);
    Lines.clear();
    platform::SetLogSink(Keep);
    const std::set<int> first = Survivors(2000);
    // Whatever did not arrive counts as dropped, so a datagram lost in a full buffer would falsify
    // the share; the batches in Survivors prevent that.
    const double dropped = 1.0 - double(first.size()) / 2000.0;
    // The tally, when the library is put away: every datagram counted.
    net::Cleanup();
    platform::SetLogSink(nullptr);
    // The layer's own count must match what the receiver missed. Each datagram carries one int,
    // hence the 4 bytes.
    const std::string tally = "Network impairment: 2000 datagrams, "
        + std::to_string(2000 - first.size()) + " dropped, the largest 4 bytes\n";
    EXPECT_NE(std::find(Lines.begin(), Lines.end(), tally), Lines.end()) << tally;
    // 2000 draws at 0.25: the share lies within a few standard deviations
    // (0.0097) of it.
    EXPECT_NEAR(dropped, 0.25, 0.04);
    // Setting the same values again restarts the random draws, so the very same numbers must
    // survive.
    net::SetImpairment(lossy);
    EXPECT_EQ(Survivors(2000), first);
    lossy.seed = 8;
    net::SetImpairment(lossy);
    EXPECT_NE(Survivors(2000), first);
}

TEST_F(ImpairmentTest, DelaysDatagramsByTheDelayWithinTheJitter)
{
    net::Impairment slow;
    slow.delayMs = 80;
    slow.jitterMs = 20;
    net::SetImpairment(slow);
    std::uint16_t to = 0, from = 0;
    net::Socket rx = Datagram(to);
    net::Socket tx = Datagram(from);
    double least = 1e9, most = 0.0;
    for (int i = 0; i < 15; i++) {
        const auto t0 = Clock::now();
        // Each datagram is received before the next is sent, so every time is that of one delay,
        // and jitter cannot swap two of them.
        ASSERT_EQ(net::SendTo(tx, &i, sizeof i, Loopback, to), int(sizeof i));
        int v = -1;
        std::uint32_t a = 0;
        std::uint16_t p = 0;
        ASSERT_EQ(net::RecvFrom(rx, &v, sizeof v, a, p), int(sizeof v));
        const double ms = MsSince(t0);
        EXPECT_EQ(v, i);
        least = std::min(least, ms);
        most = std::max(most, ms);
    }
    // 80 - 20 at the soonest. How late the delivering thread runs is the
    // machine's affair; a bound of seconds still catches a delay taken in the
    // wrong unit.
    EXPECT_GE(least, 59.0);
    EXPECT_LE(most, 2000.0);
    // Delays may fall anywhere from 80 - 20 to 80 + 20 ms, so fifteen that lie within 2 ms of each
    // other would mean the jitter is not applied.
    EXPECT_GT(most - least, 2.0) << "the jitter varies the delay";
}

TEST_F(ImpairmentTest, DelaysStreamSendsAndKeepsTheirOrder)
{
    net::Socket listener = net::CreateSocket(net::SocketKind::Stream);
    open_.push_back(listener);
    ASSERT_EQ(net::Bind(listener, Loopback, 0), 0);
    ASSERT_EQ(net::Listen(listener, 1), 0);
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    ASSERT_EQ(net::LocalAddress(listener, address, port), 0);
    net::Socket client = net::CreateSocket(net::SocketKind::Stream);
    open_.push_back(client);
    // The system completes the connection into the listener's queue, so one thread can connect
    // first and accept afterwards.
    ASSERT_EQ(net::Connect(client, Loopback, port), 0);
    net::Socket server;
    ASSERT_EQ(net::Accept(listener, server), 0);
    open_.push_back(server);
    net::SetOption(server, net::Option::ReceiveTimeout, Patient);

    // A delay long beside 50 sends, however slow the machine: sends that
    // waited for it would take 50 times as long.
    net::Impairment slow;
    slow.delayMs = 1000;
    slow.jitterMs = 30;
    slow.seed = 11;
    // Set only now, so that connecting is not part of what is measured.
    net::SetImpairment(slow);
    const auto t0 = Clock::now();
    std::vector<std::uint8_t> all;
    for (int i = 0; i < 50; i++) {
        // Each send carries its own number three times, which lets every received byte be traced
        // to its send.
        const std::uint8_t chunk[3] = { std::uint8_t(i), std::uint8_t(i), std::uint8_t(i) };
        ASSERT_EQ(net::Send(client, chunk, sizeof chunk), 3) << "taken at once";
    }
    // The bound is the earliest possible delivery, 1000 - 30 ms: all fifty sends must be over
    // before the first byte can arrive.
    EXPECT_LT(MsSince(t0), 970.0) << "the sends do not wait for the delay";
    double firstMs = -1.0;
    while (all.size() < 150) {
        std::uint8_t buf[256];
        // A stream keeps no message borders, so a read may return part of a chunk or several at
        // once; the loop counts bytes up to 50 * 3.
        const int n = net::Recv(server, buf, sizeof buf);
        ASSERT_GT(n, 0);
        // Only the first read is timed; -1 stands for no read yet.
        if (firstMs < 0.0) {
            firstMs = MsSince(t0);
        }
        all.insert(all.end(), buf, buf + n);
    }
    EXPECT_GE(firstMs, 969.0); // 1000 - 30
    for (int i = 0; i < 150; i++) {
        // Byte 4, for example, must come from send 4 / 3 = 1. With jitter a later send may draw a
        // shorter delay, and it must still not overtake an earlier one.
        ASSERT_EQ(all[std::size_t(i)], std::uint8_t(i / 3)) << "in order at byte " << i;
    }
}

} // namespace
