// The socket wrappers and the function table, over loopback.
#include "net/sock_network.h"
#include "net/sockets.h"
#include "platform/net/net.h"
#include "tests/support/log_capture.h"
#include "tests/support/patience.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

class SocketsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(WSLIB::Load()); }
    void TearDown() override
    {
        platform::net::SetSymbolFilter(nullptr);
        WSLIB::Load();
    }
};

// A thread that says where the kernel shows its state, then waits in a call;
// the test waits until the thread sleeps in the kernel: what it does next
// then happens while the thread waits in that call, however slowly the thread
// got there.
struct Sleeper {
    std::string stat; // the thread's stat file under /proc
    std::atomic<bool> started { false };

    void Start()
    {
        stat = "/proc/" + std::filesystem::read_symlink("/proc/thread-self").string() + "/stat";
        started = true;
    }
    bool WaitUntilAsleep() const;
};

bool Sleeper::WaitUntilAsleep() const
{
    return WaitUntil([&] {
        if (!started) {
            return false;
        }
        std::ifstream file(stat);
        std::string line;
        std::getline(file, line);
        const std::size_t name = line.rfind(')'); // the state follows the name
        return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S';
    });
}

// A listener on a free loopback port, and a connected pair through it.
struct Pair {
    TCPSocket listener, client, server;
    std::uint16_t port = 0;

    bool Open()
    {
        for (std::uint16_t p = 41000; p < 41100 && !port; ++p) {
            if (listener.Listen(p)) {
                port = p;
            }
        }
        if (!port) {
            return false;
        }
        std::thread accept([this] { server.Accept(listener); });
        bool ok = client.Connect("127.0.0.1", port);
        accept.join();
        return ok && server.IsOpen();
    }
};

} // namespace

TEST_F(SocketsTest, DatagramToPortZeroIsNotSent)
{
    UDPSocket u;
    ASSERT_TRUE(u.BindAny(0));
    EXPECT_NE(u.GetLocalPort(), 0);
    std::uint8_t b = 1;
    EXPECT_FALSE(u.SendTo(0x7F000001, 0, &b, 1));
    EXPECT_TRUE(u.SendTo(0x7F000001, u.GetLocalPort(), &b, 1));
}

TEST_F(SocketsTest, CloseFromAnotherThreadEndsAnAcceptQuietly)
{
    LogCapture log;
    Pair pair;
    ASSERT_TRUE(pair.Open());
    std::atomic<int> result { -1 };
    Sleeper sleeper;
    std::thread waiter([&] {
        TCPSocket conn;
        sleeper.Start();
        result = conn.Accept(pair.listener) ? 1 : 0;
    });
    ASSERT_TRUE(sleeper.WaitUntilAsleep());
    pair.listener.Close();
    waiter.join();
    EXPECT_EQ(result.load(), 0);
    // A listener closed meanwhile is the quiet case.
    EXPECT_EQ(log.Count("TCPSocket::Accept"), 0);
}

TEST_F(SocketsTest, ANonBlockingListenerWithNobodyWaitingAcceptsNothingQuietly)
{
    LogCapture log;
    Pair pair;
    ASSERT_TRUE(pair.Open());
    pair.listener.SetBlocking(false);
    TCPSocket conn;
    EXPECT_FALSE(conn.Accept(pair.listener));
    EXPECT_EQ(log.Count("TCPSocket::Accept"), 0);
    // A machine that connects is taken at once.
    TCPSocket other;
    ASSERT_TRUE(other.Connect("127.0.0.1", pair.port));
    ASSERT_TRUE(pair.listener.WaitReadable(TestPatience.count() * 1000));
    EXPECT_TRUE(conn.Accept(pair.listener));
}

TEST_F(SocketsTest, CloseFromAnotherThreadEndsAReceive)
{
    Pair pair;
    ASSERT_TRUE(pair.Open());
    std::atomic<int> result { -1 };
    Sleeper sleeper;
    std::thread waiter([&] {
        char b[4];
        sleeper.Start();
        result = pair.client.Recv(b, 4) ? 1 : 0;
    });
    ASSERT_TRUE(sleeper.WaitUntilAsleep());
    pair.client.Close();
    waiter.join();
    EXPECT_EQ(result.load(), 0);
}

TEST_F(SocketsTest, SendingToAPeerThatHasGoneFailsWithoutASignal)
{
    Pair pair;
    ASSERT_TRUE(pair.Open());
    pair.server.Close();
    char data[4096] = {};
    // The peer's reset comes back at once on the loopback; a busy machine may
    // take longer to deliver it, never forever.
    bool failed = WaitUntil([&] { return !pair.client.Send(data, sizeof data); });
    // Still here, and the send reported the broken stream.
    EXPECT_TRUE(failed);
}

TEST_F(SocketsTest, CloseDoesNotWaitForAPeerThatKeepsSending)
{
    Pair pair;
    ASSERT_TRUE(pair.Open());
    std::atomic<bool> stop { false };
    std::thread flood([&] {
        char data[1024] = {};
        pair.server.SetBlocking(false);
        while (!stop && pair.server.SendSome(data, sizeof data) >= 0) { }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pair.client.Close(); // returns although data keeps coming
    EXPECT_FALSE(pair.client.IsOpen());
    stop = true;
    flood.join();
}

TEST_F(SocketsTest, NonBlockingReadsNeverWait)
{
    Pair pair;
    ASSERT_TRUE(pair.Open());
    pair.server.SetBlocking(false);
    char b[8];
    EXPECT_EQ(pair.server.RecvSome(b, sizeof b), 0);
    ASSERT_TRUE(pair.client.Send("abc", 3));
    int got = 0;
    WaitUntil([&] { return (got = pair.server.RecvSome(b, sizeof b)) != 0; });
    EXPECT_EQ(got, 3);
    pair.client.Close();
    int end = 0;
    WaitUntil([&] { return (end = pair.server.RecvSome(b, sizeof b)) != 0; });
    EXPECT_EQ(end, -1); // the end of the stream
}

TEST_F(SocketsTest, AMachineWithoutTheLibraryRunsWithoutNetwork)
{
    LogCapture log;
    SockNetwork net;
    net.SetSocketLibraryName("libtetherix-no-such-library.so.0");
    EXPECT_FALSE(net.Start(NetworkAppId));
    EXPECT_EQ(log.Count("SockNetwork::CreateDevice Winsock2 not found\n"), 1);
    // Every socket call is a stub now.
    TCPSocket t;
    EXPECT_FALSE(t.Connect(0x7F000001, 9));
    net.Stop();
}

TEST_F(SocketsTest, AMissingEntryIsLoggedAndFailsAsItsStub)
{
    LogCapture log;
    platform::net::SetSymbolFilter(
        [](const char *s) { return std::strcmp(s, "getpeername") == 0; });
    ASSERT_TRUE(WSLIB::Load());
    EXPECT_EQ(log.Count("WSLIB: "), 1);
    EXPECT_EQ(log.Count("WSLIB: getpeername missing\n"), 1);
    Pair pair;
    ASSERT_TRUE(pair.Open());
    EXPECT_EQ(pair.client.GetPeerAddress(), 0u);
    EXPECT_EQ(pair.client.GetPeerPort(), 0);
}
