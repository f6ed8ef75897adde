// The socket transport in one process: a host and clients over loopback,
// each pumped by the test as the game's frames would.
#include "core/app.h"
#include "net/sock_network.h"
#include "tests/support/log_capture.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs a host and its clients inside one process and checks what each of them is told. A Peer
// couples a SockNetwork with a Recorder, which turns most context callbacks into short strings. A
// test starts an operation, lets PumpUntil pump the peers it names, and waits for the expected
// string to turn up. FreePortBase picks the port, and HostParams and JoinParams carry it to both
// sides. Events are only appended, so a string recorded earlier still satisfies a later wait.
class Recorder : public NetworkContext {
public:
    std::vector<std::string> events;
    // No proxy is made for a remote player, so RemotePlayerLeave has nothing to free and neither
    // callback leaves an event.
    NetProxy *RemotePlayerJoin(const char *, std::uint32_t, std::uint32_t, std::uint32_t) override
    {
        return nullptr;
    }
    void RemotePlayerLeave(NetProxy *) override { }
    void JoinFailed() override { events.push_back("join-failed"); }
    void JoinSucceeded() override { events.push_back("joined"); }
    void HostFailed() override { events.push_back("host-failed"); }
    void HostStarted() override { events.push_back("hosting"); }
    void SessionLost() override { events.push_back("lost"); }
    void SystemJoined(NetSystem *s) override { events.push_back(std::string("+") + s->name); }
    void SystemLeft(NetSystem *s) override { events.push_back(std::string("-") + s->name); }
    // Keeps the sender and the length but not the content: eight bytes from system 4 become "msg 4
    // 8".
    void RecvMessage(const void *, int length, std::uint32_t sender) override
    {
        events.push_back("msg " + std::to_string(sender) + " " + std::to_string(length));
    }
    void RecvText(const char *text, const char *sender) override
    {
        events.push_back(std::string(sender) + ": " + text);
    }
    bool Has(const std::string &e) const
    {
        for (const auto &x : events) {
            if (x == e) {
                return true;
            }
        }
        return false;
    }
};

// Stop runs in the destructor's body, while both members still exist. The context is declared
// after the network and so is destroyed before it; without that call the network would briefly
// hold a pointer to a dead context.
struct Peer {
    SockNetwork net;
    Recorder context;
    explicit Peer(const char *name)
    {
        net.Start(NetworkAppId);
        net.SetPlayerName(name);
        net.SetContext(&context);
    }
    ~Peer() { net.Stop(); }
};

// Pumps every peer, about 200 times a second, until done() or 10 s passed.
bool PumpUntil(std::initializer_list<Peer *> peers, const std::function<bool()> &done)
{
    for (int i = 0; i < 2000; ++i) {
        // The peers share this one clock, so it moves once a round and not once a peer, by the
        // same 5 ms as the sleep below.
        ElapsedTime.store(ElapsedTime.load() + 0.005f);
        for (Peer *p : peers) {
            p->net.Pump();
        }
        // Asked after the pumping, so even a condition that already holds gives every peer one
        // pump.
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A session port whose TCP port and the six datagram ports above it are free
// now; chosen at random, so that tests side by side rarely try the same.
std::uint16_t FreePortBase()
{
    // The tests ask for a port before their first Peer has started a network, so the library may
    // not be loaded yet.
    if (!WSLIB::IsLoaded()) {
        WSLIB::Load();
    }
    std::mt19937 random(std::random_device {}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Gives 20000, 20010 and so on up to 59990. The step of ten keeps the ranges of two
        // different bases from overlapping, and the highest still ends below 65535.
        auto port = static_cast<std::uint16_t>(20000 + 10 * (random() % 4000));
        TCPSocket listener;
        bool free = listener.Listen(port);
        UDPSocket udp[SockNetwork::kMaxPeers];
        // The sockets of one attempt stay bound together until it ends, so the whole range is free
        // at the same moment. TCP and UDP number their ports separately, so the first datagram
        // port may equal the listener's.
        for (int i = 0; free && i < SockNetwork::kMaxPeers; ++i) {
            free = udp[i].BindAny(static_cast<std::uint16_t>(port + i));
        }
        if (free) {
            return port;
        }
    }
    return 0;
}

// maxPlayers counts the host too: 1 leaves no room for a client.
SessionParams HostParams(std::uint16_t port, int maxPlayers = 4)
{
    SessionParams p;
    p.port = port;
    p.maxPlayers = static_cast<std::uint16_t>(maxPlayers);
    return p;
}

// The port travels inside the address text, from which JoinSession has to split it.
SessionParams JoinParams(std::uint16_t port)
{
    SessionParams p;
    std::snprintf(p.address, sizeof p.address, "127.0.0.1:%u", port);
    return p;
}

} // namespace

TEST(SockNetwork, AddressPortParsing)
{
    struct Case {
        const char *address;
        bool accepted;
        const char *host;
        std::uint32_t port;
    };
    const Case cases[] = {
        { "127.0.0.1:3000", true, "127.0.0.1", 3000 },
        { "127.0.0.1:1", true, "127.0.0.1", 1 },
        { "127.0.0.1:65535", true, "127.0.0.1", 65535 },
        // A bare colon keeps the field.
        { "127.0.0.1:", true, "127.0.0.1", 2300 },
        { "localhost", true, "localhost", 2300 },
        // A port given but outside 1-65535, or no number, refuses the join.
        { "127.0.0.1:0", false, "", 0 },
        { "127.0.0.1:65536", false, "", 0 },
        { "127.0.0.1:99999", false, "", 0 },
        { "127.0.0.1:-1", false, "", 0 },
        { "127.0.0.1:12x", false, "", 0 },
    };
    Peer peer("p");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        SessionParams p;
        std::snprintf(p.address, sizeof p.address, "%s", c.address);
        // The field's value before the join; it must survive when the address names no port, and
        // give way to 3000 in the first case.
        p.port = 2300;
        // Nothing listens on these ports of the loopback; an accepted join
        // just fails later.
        ASSERT_EQ(peer.net.JoinSession(&p), c.accepted);
        if (c.accepted) {
            EXPECT_STREQ(peer.net.GetParams().address, c.host);
            EXPECT_EQ(peer.net.GetParams().port, c.port);
        } else {
            EXPECT_FALSE(peer.net.IsActive());
            EXPECT_FALSE(peer.net.IsConnecting());
        }
        // One peer serves all the cases, so an accepted join that is still connecting must end
        // before the next one begins.
        peer.net.CloseSession();
    }
}

TEST(SockNetwork, HostAndTwoClientsSeeEachOtherAndChat)
{
    std::uint16_t port = FreePortBase();
    Peer host("Hosty"), alice("alice"), bob("bob");
    SessionParams hp = HostParams(port);
    ASSERT_TRUE(host.net.HostSession(&hp));
    ASSERT_TRUE(PumpUntil({ &host }, [&] { return host.context.Has("hosting"); }));
    EXPECT_TRUE(host.net.IsHost());

    SessionParams jp = JoinParams(port);
    ASSERT_TRUE(alice.net.JoinSession(&jp));
    // Alice is fully in before bob tries, which fixes the slots: the host has id 1, alice 2 and
    // bob 4.
    ASSERT_TRUE(PumpUntil({ &host, &alice }, [&] { return alice.context.Has("+Hosty"); }));
    ASSERT_TRUE(bob.net.JoinSession(&jp));
    ASSERT_TRUE(PumpUntil({ &host, &alice, &bob }, [&] {
        return bob.context.Has("+alice") && alice.context.Has("+bob") && host.context.Has("+bob");
    }));
    // Ids follow the slots.
    EXPECT_EQ(alice.net.GetOwnSystemId(), 2u);
    EXPECT_EQ(bob.net.GetOwnSystemId(), 4u);
    EXPECT_EQ(alice.net.GetHostSystemId(), 1u);

    // Bob to alice only: relayed by the host and not handled there.
    ASSERT_TRUE(bob.net.SendTextTo(2, "psst"));
    std::uint8_t game[8] = { 0x07, 0x40 };
    ASSERT_TRUE(bob.net.SendTo(2, game, sizeof game, true));
    ASSERT_TRUE(PumpUntil({ &host, &alice, &bob },
        [&] { return alice.context.Has("bob: psst") && alice.context.Has("msg 4 8"); }));
    // Looked at only once alice has both, because by then the host must have passed them on.
    EXPECT_FALSE(host.context.Has("bob: psst"));
    EXPECT_FALSE(host.context.Has("msg 4 8"));

    // A rename reaches everybody.
    alice.net.SetPlayerName("alicia");
    // The recorder gets no event for a rename here, so the system records are polled; FindSystem
    // may give null, hence the checks before the names are compared.
    ASSERT_TRUE(PumpUntil({ &host, &alice, &bob }, [&] {
        NetSystem *a = bob.net.FindSystem(2);
        NetSystem *h = host.net.FindSystem(2);
        return a && h && std::strcmp(a->name, "alicia") == 0 && std::strcmp(h->name, "alicia") == 0;
    }));

    // Bob leaves; the others see it.
    bob.net.CloseSession();
    ASSERT_TRUE(PumpUntil(
        { &host, &alice }, [&] { return alice.context.Has("-bob") && host.context.Has("-bob"); }));
    // Only alice is left in the count; the host does not count itself.
    EXPECT_EQ(host.net.CountSystems(), 1);
}

TEST(SockNetwork, SendsThatCannotGoReportFailure)
{
    std::uint16_t port = FreePortBase();
    Peer host("h"), client("c");
    SessionParams hp = HostParams(port);
    ASSERT_TRUE(host.net.HostSession(&hp));
    ASSERT_TRUE(PumpUntil({ &host }, [&] { return host.context.Has("hosting"); }));
    SessionParams jp = JoinParams(port);
    ASSERT_TRUE(client.net.JoinSession(&jp));
    ASSERT_TRUE(PumpUntil({ &host, &client }, [&] { return client.context.Has("+h"); }));

    std::vector<std::uint8_t> big(4097, 0);
    big[1] = 0x40;
    // The payload limit is 4096 bytes: one more is refused, exactly that many are taken.
    EXPECT_FALSE(client.net.SendAll(big.data(), 4097, true));
    EXPECT_TRUE(client.net.SendAll(big.data(), 4096, true));
    // A client knows the host's datagram port from the handshake, and a
    // frame over 1024 bytes does not fit the datagram queue.
    LogCapture log;
    EXPECT_FALSE(client.net.SendAll(big.data(), 1100, false));
    // The logged size includes the 6-byte frame header: 1100 + 6 = 1106.
    EXPECT_EQ(log.Count("MessageFIFO: oversize packet 1106 bytes\n"), 1);
}

TEST(SockNetwork, JoinWorksAfterHostingAloneAndAClientLosesAVanishedHost)
{
    std::uint16_t port = FreePortBase();
    Peer a("a"), b("b");
    // Hosting with one player leaves no slot for peers ...
    SessionParams solo = HostParams(port, 1);
    ASSERT_TRUE(a.net.HostSession(&solo));
    ASSERT_TRUE(PumpUntil({ &a }, [&] { return a.context.Has("hosting"); }));
    a.net.CloseSession();
    // ... but a join afterwards still has one.
    SessionParams hp = HostParams(port);
    // The port is the one a has just closed, so this also needs CloseSession to have released it.
    ASSERT_TRUE(b.net.HostSession(&hp));
    ASSERT_TRUE(PumpUntil({ &b }, [&] { return b.context.Has("hosting"); }));
    SessionParams jp = JoinParams(port);
    ASSERT_TRUE(a.net.JoinSession(&jp));
    ASSERT_TRUE(PumpUntil({ &a, &b }, [&] { return a.context.Has("+b"); }));

    b.net.CloseSession();
    // Only a is pumped: the closed connection alone has to tell it that the host is gone.
    ASSERT_TRUE(PumpUntil({ &a }, [&] { return a.context.Has("lost"); }));
    EXPECT_FALSE(a.net.IsActive());
    EXPECT_EQ(a.net.GetOwnSystemId(), 0u);
    EXPECT_EQ(a.net.CountSystems(), 0);
}

TEST(SockNetwork, HostingTwiceOnOnePortFails)
{
    std::uint16_t port = FreePortBase();
    Peer a("a"), b("b");
    SessionParams hp = HostParams(port);
    ASSERT_TRUE(a.net.HostSession(&hp));
    ASSERT_TRUE(PumpUntil({ &a }, [&] { return a.context.Has("hosting"); }));
    LogCapture log;
    // Returns true although the port is taken: the listening happens on the host thread, and its
    // failure arrives later as a callback during pumping.
    ASSERT_TRUE(b.net.HostSession(&hp));
    ASSERT_TRUE(PumpUntil({ &a, &b }, [&] { return b.context.Has("host-failed"); }));
    EXPECT_EQ(log.Count("SockNetwork::HostThread Listen failed\n"), 1);
    EXPECT_FALSE(b.net.IsActive());
}
