// The session layer on a transport that records what it is asked to send.
#include "core/app.h"
#include "net/network.h"
#include "net/wire.h"
#include "tests/support/fake_network.h"
#include "tests/support/log_capture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using Sent = FakeNetwork::Sent;

// Plays an object owned by another system. It notes only the length of each message, enough to
// tell whether and how often routing reached it. The name is copied so that the pointer from
// GetName() holds for the proxy's life.
class TestProxy : public NetProxy {
public:
    explicit TestProxy(std::string name)
        : name_(std::move(name))
    {
    }
    const char *GetName() override { return name_.c_str(); }
    void Receive(const void *, int length, std::uint32_t) override { received.push_back(length); }
    std::vector<int> received;

private:
    std::string name_;
};

// Plays an object owned by this system, with a fixed kind and name; like the proxy, it notes
// message lengths only.
class TestObject : public NetObject {
public:
    std::uint32_t GetKind() override { return 1; }
    const char *GetName() override { return "robot"; }
    void Receive(const void *, int length, std::uint32_t) override { received.push_back(length); }
    std::vector<int> received;
};

// Receives the callbacks of the session layer and keeps what the tests look at. It owns the
// proxies it hands out, and a leave is counted without deleting anything, so a test can still use
// a proxy that the network has dropped.
class RecordingContext : public NetworkContext {
public:
    std::vector<std::unique_ptr<TestProxy>> proxies;
    std::vector<std::string> texts;
    int leaves = 0;

    NetProxy *RemotePlayerJoin(
        const char *name, std::uint32_t, std::uint32_t, std::uint32_t) override
    {
        proxies.push_back(std::make_unique<TestProxy>(name));
        // The network gets a plain pointer and the context stays the owner. It remains valid when
        // the vector grows, because the vector moves the unique_ptr and not the proxy.
        return proxies.back().get();
    }
    void RemotePlayerLeave(NetProxy *) override { ++leaves; }
    void SessionLost() override { }
    void SystemJoined(NetSystem *) override { }
    void SystemLeft(NetSystem *) override { }
    void RecvMessage(const void *, int, std::uint32_t) override { }
    void RecvText(const char *text, const char *sender) override
    {
        texts.push_back(std::string(sender) + ": " + text);
    }
};

const std::uint8_t kInfo[16] = {};

// Builds an object list as it looks on arrival. The buffer has the full message size however few
// ids are given. The ids must not outnumber kObjectListMax, the size of the local array.
std::vector<std::uint8_t> ObjectList(std::initializer_list<std::uint16_t> ids)
{
    ObjectEntry entries[kObjectListMax];
    int n = 0;
    for (std::uint16_t id : ids) {
        entries[n].objectId = id;
        entries[n].kind = 0;
        std::snprintf(entries[n].name, sizeof entries[n].name, "craft%u", id);
        ++n;
    }
    std::vector<std::uint8_t> m(kObjectListSize);
    BuildObjectList(m.data(), 0.0f, entries, n);
    m[0] = kMsgObjectList; // the transport cuts the family bits
    m[1] = 0;
    return m;
}

// Builds a time reply as it looks on arrival: clock is the sender's time, echo the time of ours
// that it returns, and offset its own estimate of the clock difference, seen from its side.
std::vector<std::uint8_t> TimeReplyMessage(
    float clock, float echo, float offset, float frameTime, std::uint16_t status)
{
    std::vector<std::uint8_t> m(kTimeReplySize);
    BuildTimeReply(m.data(), clock, { echo, offset, frameTime, status });
    // The family bits sit in the high byte; the low byte already holds the message number and
    // stays.
    m[1] = 0;
    return m;
}

class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both clocks are globals that tests change, so every test starts from the same values:
        // 100 s and no frame time.
        ElapsedTime.store(100.0f);
        FrameTime = 0.0f;
    }
    FakeNetwork net;
    RecordingContext context;
};

} // namespace

TEST_F(NetworkTest, SystemTableRefusesIdZeroDuplicatesAndANinth)
{
    EXPECT_FALSE(net.AddSystem(0, "zero", kInfo, 0, 0));
    ASSERT_TRUE(net.AddSystem(1, "host", kInfo, 0, 0));
    EXPECT_FALSE(net.AddSystem(1, "again", kInfo, 0, 0));
    // Each id is a single bit. From 2 to 0x80 that makes seven clients, which with the host fill
    // the eight places.
    for (std::uint32_t id = 2; id <= 0x80; id <<= 1) {
        ASSERT_TRUE(net.AddSystem(id, "client", kInfo, 0, 0));
    }
    EXPECT_EQ(net.CountSystems(), 8);
    // This id is new and not zero, so only the full table can be the reason for the refusal.
    EXPECT_FALSE(net.AddSystem(0x100, "ninth", kInfo, 0, 0));
    EXPECT_EQ(net.FindSystem(0), nullptr);
    // The places count from 0 to 7, so index 8 is already past the end.
    EXPECT_EQ(net.GetSystem(8), nullptr);
    // A fresh entry's latency is 0.001 s.
    EXPECT_FLOAT_EQ(net.FindSystem(4)->latency, 0.001f);
}

TEST_F(NetworkTest, AClientAsksEveryNewSystemForItsObjectsAndTheHostDoesNot)
{
    // The first argument is this system's id and the second the host's: 2 and 1 make a client, and
    // two equal ids make the host.
    net.SetIds(2, 1);
    net.AddSystem(1, "host", kInfo, 0, 0);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].Type(), kFamilySystem | kMsgObjectListRequest);
    EXPECT_EQ(net.sent[0].to, 1u);
    EXPECT_TRUE(net.sent[0].reliable);

    // Drops the client's request, so that the last check sees only what the host sends.
    net.sent.clear();
    net.SetIds(1, 1);
    net.AddSystem(4, "client", kInfo, 0, 0);
    EXPECT_TRUE(net.sent.empty());
}

TEST_F(NetworkTest, ObjectIdsWrapAfter0xFFFFAndNeverUseZero)
{
    net.keep = false;
    std::vector<std::unique_ptr<TestObject>> objects;
    // Takes each nonzero 16-bit id once, 1 to 0xFFFF. One more step would give 0 in 16 bits, and
    // the next object has to get 1 instead.
    for (int i = 0; i < 0xFFFF; ++i) {
        objects.push_back(std::make_unique<TestObject>());
        net.RegisterObject(objects.back().get());
    }
    EXPECT_EQ(objects.front()->GetObjectId(), 1);
    EXPECT_EQ(objects.back()->GetObjectId(), 0xFFFF);
    TestObject next;
    net.RegisterObject(&next);
    EXPECT_EQ(next.GetObjectId(), 1);
    net.UnregisterObject(&next);
    // Each unregisters itself; newest first, as they sit in the list.
    while (!objects.empty()) {
        objects.pop_back();
    }
}

TEST_F(NetworkTest, ObjectListCarriesTheNewest16)
{
    std::vector<std::unique_ptr<TestObject>> objects;
    // One object more than a list can carry, so the oldest, with id 1, has to be left out.
    for (int i = 0; i < 17; ++i) {
        objects.push_back(std::make_unique<TestObject>());
        net.RegisterObject(objects.back().get());
    }
    net.sent.clear();
    net.SetIds(1, 1);
    // A host asked for its list answers everybody, not only the asker.
    std::uint8_t request[kObjectListRequestSize];
    BuildSystemMessage(request, kMsgObjectListRequest, 0.0f);
    request[1] = 0;
    // System 4 was never added to the table; the list goes out all the same, since it is sent to
    // everybody.
    net.RecvSystemMessage(request, sizeof request, 4);
    ASSERT_EQ(net.sent.size(), 1u);
    const Sent &list = net.sent[0];
    EXPECT_TRUE(list.all);
    // The size is fixed: 8 bytes of head, with the count at offset 6, then 16 entries of 34 bytes,
    // each beginning with its object id.
    ASSERT_EQ(list.bytes.size(), 552u);
    EXPECT_EQ(list.bytes[6], 16);
    // Newest first: ids 17 down to 2.
    EXPECT_EQ(list.bytes[8], 17);
    EXPECT_EQ(list.bytes[8 + 15 * kObjectEntrySize], 2);
}

TEST_F(NetworkTest, RepeatedListsCreateOneProxyPerObject)
{
    net.SetContext(&context);
    net.SetIds(2, 1);
    net.AddSystem(4, "bob", kInfo, 0, 0);
    auto list = ObjectList({ 7, 9 });
    net.RecvSystemMessage(list.data(), static_cast<int>(list.size()), 4);
    // The same list again must find both proxies by object id and owner and ask the context for
    // nothing new.
    net.RecvSystemMessage(list.data(), static_cast<int>(list.size()), 4);
    ASSERT_EQ(context.proxies.size(), 2u);
    EXPECT_STREQ(context.proxies[0]->GetName(), "craft7");
    EXPECT_EQ(net.FindProxy(9, 4), context.proxies[1].get());
    EXPECT_EQ(context.proxies[1]->GetOwnerSystem(), 4u);

    // From a system that is not in the table nothing is created.
    LogCapture log;
    net.RecvSystemMessage(list.data(), static_cast<int>(list.size()), 8);
    EXPECT_EQ(log.Count("Network::RecvRemotePlayersAttach unknown system 00000008\n"), 1);
    EXPECT_EQ(context.proxies.size(), 2u);
}

TEST_F(NetworkTest, MalformedListsAndShortMessagesChangeNothing)
{
    LogCapture log;
    net.SetContext(&context);
    net.SetIds(2, 1);
    net.AddSystem(4, "bob", kInfo, 0, 0);
    auto list = ObjectList({ 7 });
    // The list holds one good entry, but the count asks for far more than a message can carry. The
    // whole list is refused; it is not cut down to the entries that are there.
    list[6] = 0xFF; // a count of 0xFFFF
    list[7] = 0xFF;
    net.RecvSystemMessage(list.data(), static_cast<int>(list.size()), 4);
    // A list cut short of its one entry.
    auto shortList = ObjectList({ 7 });
    net.RecvSystemMessage(shortList.data(), 8 + kObjectEntrySize - 1, 4);
    EXPECT_TRUE(context.proxies.empty());
    // The text stops before the details of each line, so one count covers both refusals.
    EXPECT_EQ(log.Count("Network::RecvSystemMessage bad length"), 2);

    // A status message of 6 bytes has no status.
    std::uint8_t status[kStatusSize];
    BuildStatus(status, 0.0f, 2);
    status[1] = 0;
    net.RecvSystemMessage(status, kMessageHeaderSize, 4);
    EXPECT_EQ(net.FindSystem(4)->status, 0u);
    // The same bytes at full length are accepted, which shows that the length alone decided
    // before.
    net.RecvSystemMessage(status, kStatusSize, 4);
    EXPECT_EQ(net.FindSystem(4)->status, 2u);
}

TEST_F(NetworkTest, OnlyTheHostIdCanClaimToBeTheHost)
{
    // A client whose host id is not yet known.
    net.SetIds(2, 0);
    net.AddSystem(1, "host", kInfo, 0, 0);
    net.AddSystem(4, "bob", kInfo, 0, 0);
    std::uint8_t status[kStatusSize];
    // 0x10 is the claim to be the host and the 1 beside it the status proper; the claim is not
    // stored with the status.
    BuildStatus(status, 0.0f, 0x10 | 1);
    status[1] = 0;
    net.RecvSystemMessage(status, sizeof status, 4);
    EXPECT_EQ(net.GetHostSystemId(), 0u);
    EXPECT_EQ(net.FindSystem(4)->status, 1u); // the status itself is taken
    // The bytes are those that system 4 sent in vain: the id of the sender decides, not the
    // content.
    net.RecvSystemMessage(status, sizeof status, 1);
    EXPECT_EQ(net.GetHostSystemId(), 1u);

    // On the host, nobody takes the session over by a time reply either.
    net.SetIds(1, 1);
    // The clock values are ordinary ones, so the reply is not dropped for them and the claim in
    // its status is what gets tested.
    auto reply = TimeReplyMessage(100.0f, 99.9f, 0.0f, 0.016f, 0x10);
    net.RecvSystemMessage(reply.data(), static_cast<int>(reply.size()), 4);
    EXPECT_TRUE(net.IsHost());
}

TEST_F(NetworkTest, DestroyingASystemWithoutContextLogsEachProxy)
{
    net.SetContext(&context);
    net.SetIds(2, 1);
    net.AddSystem(4, "bob", kInfo, 0, 0);
    auto list = ObjectList({ 3, 5 });
    net.RecvSystemMessage(list.data(), static_cast<int>(list.size()), 4);
    ASSERT_EQ(context.proxies.size(), 2u);
    // With the context gone nobody can be told that the players leave, so the network logs each
    // proxy and forgets it. The proxies themselves live on in the context.
    net.SetContext(nullptr);
    LogCapture log;
    EXPECT_TRUE(net.DestroyProxySystem(4));
    // The text ends inside the quoted name so that it matches both craft3 and craft5.
    EXPECT_EQ(log.Count("Network::DestroyProxySystem dangling remote player \"craft"), 2);
    EXPECT_EQ(net.FindSystem(4), nullptr);
    EXPECT_EQ(net.FindProxy(3, 4), nullptr);
    // The first call removed the entry, so a second one fails and logs the id as eight hex digits.
    EXPECT_FALSE(net.DestroyProxySystem(4));
    EXPECT_EQ(log.Count("Network::DestroyProxySystem system not found 00000004\n"), 1);
}

TEST_F(NetworkTest, AProxyNameFromAPeerIsLoggedEscapedOnOneLine)
{
    net.SetContext(&context);
    net.SetIds(2, 1);
    net.AddSystem(4, "bob", kInfo, 0, 0);
    ObjectEntry entry;
    entry.objectId = 3;
    // A raw newline here would start a log line of its own that reads like a real join event, and
    // the escape sequence would clear a terminal showing the log.
    std::snprintf(entry.name, sizeof entry.name, "%s", "x\n@joined id=1\x1b[2J");
    std::vector<std::uint8_t> list(kObjectListSize);
    BuildObjectList(list.data(), 0.0f, &entry, 1);
    list[0] = kMsgObjectList;
    list[1] = 0;
    net.RecvSystemMessage(list.data(), static_cast<int>(list.size()), 4);
    ASSERT_EQ(context.proxies.size(), 1u);
    net.SetContext(nullptr);
    LogCapture log;
    EXPECT_TRUE(net.DestroyProxySystem(4));
    // Comparing the whole log, not counting one line, also fails if anything else was written.
    EXPECT_EQ(log.Text(),
        "Network::DestroyProxySystem dangling remote player \"x\\n@joined id=1\\x1b[2J\" (type: "
        "0), but no context!\n");
}

TEST_F(NetworkTest, TextFromAnUnknownSenderCarriesAQuestionMark)
{
    net.SetContext(&context);
    net.AddSystem(4, "bob", kInfo, 0, 0);
    net.RecvText("hi", 4);
    // Nobody with id 8 is in the table. The text is still delivered; only the name is replaced.
    net.RecvText("who", 8);
    ASSERT_EQ(context.texts.size(), 2u);
    EXPECT_EQ(context.texts[0], "bob: hi");
    EXPECT_EQ(context.texts[1], "?: who");
}

TEST_F(NetworkTest, TimeRepliesAtMostEveryTwoSeconds)
{
    net.SetIds(1, 1);
    net.AddSystem(4, "bob", kInfo, 0, 0);
    NetSystem *bob = net.FindSystem(4);
    bob->lastTimeReply = 10.0f;
    struct Case {
        const char *name;
        float now;
        bool replies;
    };
    // Exactly 2.0 s after the last reply is still too soon.
    const Case cases[] = { { "2.0 s", 12.0f, false }, { "2.01 s", 12.01f, true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        net.sent.clear();
        // Set again for each case, so that both measure from 10.0 whatever the case before did.
        bob->lastTimeReply = 10.0f;
        ElapsedTime.store(c.now);
        net.SendTimeReply(bob, 5.0f);
        ASSERT_EQ(net.sent.size(), c.replies ? 1u : 0u);
        if (c.replies) {
            EXPECT_EQ(net.sent[0].Type(), kFamilySystem | kMsgTimeReply);
            EXPECT_FALSE(net.sent[0].reliable);
            EXPECT_EQ(net.sent[0].to, 4u);
            // The status follows the 6-byte header and three 4-byte floats: 6 + 12 = 18.
            EXPECT_EQ(net.sent[0].bytes[18], kStatusHostBit); // status 0 of a host
        }
    }
}

// The first reply sets latency and offset outright, the next three are averaged half and half with
// the old values, and later ones count for less. The test runs the same arithmetic beside the
// network and compares after every reply.
TEST_F(NetworkTest, ClockFilterSetsThenHalvesThenBlends)
{
    net.SetIds(2, 1);
    net.AddSystem(1, "host", kInfo, 0, 0);
    NetSystem *host = net.FindSystem(1);
    FrameTime = 0.0f;
    float latency = 0.0f, offset = 0.0f;
    // Each reply: our clock 100 + i, the echo 0.2 s back, the host's clock
    // 3 s behind ours, its own estimate of the opposite offset -3.2.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        float now = 100.0f + static_cast<float>(i);
        ElapsedTime.store(now);
        float theirClock = now - 3.0f;
        auto reply = TimeReplyMessage(theirClock, now - 0.2f, -3.2f, 0.0f, 0);
        float sampleL = 0.1f; // half the round trip
        // Has to be worked out before the reply is handed over, because the filter subtracts the
        // latency it held until then. The first sample is 3 - 0.001 = 2.999, the later ones 3 -
        // 0.1 = 2.9.
        float sampleO = now - theirClock - host->latency;
        net.RecvSystemMessage(reply.data(), static_cast<int>(reply.size()), 1);
        if (i == 0) {
            latency = sampleL;
            offset = sampleO;
        } else if (i < 4) {
            latency = 0.5f * latency + 0.5f * sampleL;
            offset = 0.5f * offset + 0.5f * sampleO;
        } else {
            latency = 0.8f * latency + 0.2f * sampleL;
            // The peer measures the same gap from its side, so its -3.2 counts as +3.2. With 2.9
            // of our own the mixed sample is 0.8 * 2.9 + 0.2 * 3.2 = 2.96, and a tenth of it
            // enters the offset.
            offset = 0.9f * offset + 0.1f * (0.8f * sampleO + 0.2f * 3.2f);
        }
        EXPECT_NEAR(host->latency, latency, 1e-4);
        EXPECT_NEAR(host->clockOffset, offset, 1e-4);
    }
    // Six replies came, but the count stops at 4: it only has to tell which stage of the filter
    // applies.
    EXPECT_EQ(host->sampleCount, 4u);
}

TEST_F(NetworkTest, LatencySamplesStayBetweenAMillisecondAndASecond)
{
    struct Case {
        const char *name;
        float echo;
        float expected;
    };
    // Our clock stands at 100. An echo of 50 gives (100 - 50) / 2 = 25 s, cut to 1 s; an echo of
    // 150 gives -25 s, raised to a millisecond.
    const Case cases[] = {
        { "echo 50 s old", 50.0f, 1.0f },
        { "echo from the future", 150.0f, 0.001f },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new network for each case, because only a first sample is stored as it is; a later one
        // would be blended with the case before.
        FakeNetwork fresh;
        fresh.AddSystem(1, "host", kInfo, 0, 0);
        auto reply = TimeReplyMessage(100.0f, c.echo, 0.0f, 0.0f, 0);
        fresh.RecvSystemMessage(reply.data(), static_cast<int>(reply.size()), 1);
        EXPECT_FLOAT_EQ(fresh.FindSystem(1)->latency, c.expected);
    }
}

TEST_F(NetworkTest, NonFiniteClocksAreIgnored)
{
    net.AddSystem(1, "host", kInfo, 0, 0);
    NetSystem *host = net.FindSystem(1);
    const float nan = std::nanf("");
    const float inf = INFINITY;
    // Each reply has one bad value, in turn the clock, the echo, the offset and the frame time, so
    // each check is tested alone. A NaN let in once would stay in every later blend.
    const std::vector<std::uint8_t> replies[] = { TimeReplyMessage(nan, 99.0f, 0.0f, 0.0f, 0),
        TimeReplyMessage(100.0f, nan, 0.0f, 0.0f, 0), TimeReplyMessage(100.0f, 99.0f, inf, 0.0f, 0),
        TimeReplyMessage(100.0f, 99.0f, 0.0f, nan, 0) };
    for (const auto &r : replies) {
        net.RecvSystemMessage(r.data(), static_cast<int>(r.size()), 1);
    }
    EXPECT_EQ(host->sampleCount, 0u);
    EXPECT_FLOAT_EQ(host->latency, 0.001f);
    EXPECT_FLOAT_EQ(host->clockOffset, 0.0f);
}

TEST_F(NetworkTest, PingPassAfterTwoAndAHalfSecondsOfSilence)
{
    net.AddSystem(4, "bob", kInfo, 0, 0);
    net.sent.clear();
    net.FindSystem(4)->lastSendTime = 100.0f;
    // 2.4 s of silence is below the limit, and 2.6 s is above it.
    ElapsedTime.store(102.4f);
    net.PingPass();
    EXPECT_TRUE(net.sent.empty());
    ElapsedTime.store(102.6f);
    net.PingPass();
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].Type(), kFamilySystem | kMsgPing);
    // The ping counts as a send, so the silence is measured afresh from here.
    EXPECT_FLOAT_EQ(net.FindSystem(4)->lastSendTime, 102.6f);
}

TEST_F(NetworkTest, ObjectMessagesReachTheirObjectOrProxy)
{
    net.SetContext(&context);
    net.SetIds(2, 1);
    net.AddSystem(4, "bob", kInfo, 0, 0);
    auto list = ObjectList({ 9 });
    net.RecvSystemMessage(list.data(), static_cast<int>(list.size()), 4);
    TestObject mine;
    net.RegisterObject(&mine);

    std::uint8_t m[12] = { 0x14, 0x00 };
    WireWriter w(m, sizeof m);
    // The owner's system id stands at offset 6 and the object id at 8; together they name the
    // receiver.
    w.Seek(6);
    w.U16(4); // owner: bob
    w.U16(9);
    net.RouteObjectMessage(m, sizeof m, 4);
    ASSERT_EQ(context.proxies[0]->received.size(), 1u);
    // The receiver gets the length of the whole message, header included.
    EXPECT_EQ(context.proxies[0]->received[0], 12);

    // Goes back over the same two fields. The sender stays 4 in both calls, so it is the owner in
    // the message that picks between proxy and object.
    w.Seek(6);
    w.U16(2); // owner: this system
    w.U16(mine.GetObjectId());
    net.RouteObjectMessage(m, sizeof m, 4);
    EXPECT_EQ(mine.received.size(), 1u);
    // Too short for the object header: nobody hears it.
    net.RouteObjectMessage(m, kObjectHeaderSize - 1, 4);
    EXPECT_EQ(mine.received.size(), 1u);
    net.UnregisterObject(&mine);
}

TEST_F(NetworkTest, TheTraceSwitchCountsGameMessagesByTypeUntilTheContextChanges)
{
    // A second context, needed only because the counts are written when the context changes to a
    // different one.
    RecordingContext next;
    std::uint8_t m[8] = {};
    const auto receive = [&](int type, int times) {
        WireWriter(m, sizeof m).U16(static_cast<std::uint16_t>(kFamilyGame | type));
        for (int i = 0; i < times; ++i) {
            net.RecvGameMessage(m, sizeof m, 4);
        }
    };
    // Off: nothing counted, nothing logged.
    ::unsetenv("TETHERIX_NET_TRACE");
    net.SetContext(&context);
    receive(11, 2);
    {
        // The block ends this capture, and with it closes the log, before the second capture opens
        // it again.
        LogCapture log;
        net.SetContext(&next);
        EXPECT_EQ(log.Count("NetTrace received"), 0) << log.Text();
    }
    ::setenv("TETHERIX_NET_TRACE", "1", 1);
    // The switch is set before this change of context, and the messages to be counted follow after
    // it.
    net.SetContext(&context);
    // Type 13 comes in first, yet the line lists 11 before it: the order is by type, not by
    // arrival.
    receive(13, 1);
    receive(11, 3);
    LogCapture log;
    net.SetContext(&context); // the same screen again changes nothing
    EXPECT_EQ(log.Count("NetTrace received"), 0);
    net.SetContext(&next);
    EXPECT_TRUE(log.Has("NetTrace received 11x3 13x1\n")) << log.Text();
    // Counted afresh under the next screen.
    net.SetContext(nullptr);
    // Nothing came in under the second context, so leaving it writes no line and the count stays
    // at one.
    EXPECT_EQ(log.Count("NetTrace received"), 1) << log.Text();
    ::unsetenv("TETHERIX_NET_TRACE");
}
