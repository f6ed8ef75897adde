// The networked match's world synchronisation in a small world of code-built
// models on the null display: the turn and its length, what a host sends
// and when, the queues, the split event lists, and what each received
// message does (and refuses) on a client.
#include "core/app.h"
#include "session/game_play.h"
#include "session/sync_messages.h"
#include "tests/support/log_capture.h"
#include "tests/world/crafts/craft_fixture.h"
#include "tests/world/pools/net_fixture.h"
#include "ui/ingame_dialogs.h"
#include "world/layouts/level_layout.h"
#include "world/pods/asteroid.h"
#include "world/pools/network_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs a small match against a network that records what is sent, and checks the bytes that go out
// or the world that a message leaves behind. Tests of sending put a RecordingNetwork in place
// before mode.Enter, fill the queues, call NetSync and pick messages out of net.sent. Tests of
// receiving use ClientNetwork, build a message and pass it to RecvWorldSync through Deliver.
// WorldSyncTest holds the level, the match and the globals that both kinds share. The tests after
// them need no match: they run the queue, the turn length and the message layouts directly.
class SyncMode : public GamePlay {
public:
    SyncMode()
        : GamePlay(MatchMode::Deathmatch)
    {
    }
    int GetLives() override { return 3; }
    int GetOpponents() override { return 0; }
    int GetTimeLimit() override { return 0; }
    int GetLevel() override { return 1; }
};

// This machine as a client (system 2) of the host (system 1), with a third
// machine (4) in the session.
class ClientNetwork : public RecordingNetwork {
public:
    ClientNetwork()
    {
        // The base starts with 2 as a remote system. That entry has to go before this machine
        // takes the id, or 2 would stand for both itself and a peer. System 4 stays as the base
        // made it.
        DestroyProxySystem(2);
        const std::uint8_t info[16] = {};
        AddSystemNoAddress(1, "host", info);
        ownSystemId_ = 2;
        hostSystemId_ = 1;
    }
    bool IsHost() override { return false; }
};

// The game messages of that type sent.
std::vector<RecordingNetwork::Sent> Messages(const RecordingNetwork &net, int type)
{
    std::vector<RecordingNetwork::Sent> out;
    for (const RecordingNetwork::Sent &s : net.sent) {
        // The size test comes first because the next two read the first bytes. Bit 0x40 of the
        // second byte marks a game message, and the type is the low 12 bits of the first word, low
        // byte first: 0D 40 gives type 13.
        if (s.bytes.size() >= 6 && (s.bytes[1] & 0x40)
            && (s.bytes[0] | (s.bytes[1] & 0x0F) << 8) == type) {
            out.push_back(s);
        }
    }
    return out;
}

// Reads the entry count of a list message, the word right after the six header bytes. The entries
// start at offset 8. The message must hold at least 8 bytes, as nothing is checked here; the
// single reanimate and split messages have no count word.
int CountOf(const RecordingNetwork::Sent &s)
{
    return s.bytes[6] | s.bytes[7] << 8;
}

// Reads a word at that byte offset, low byte first, with no bounds check, so a test asserts the
// message's size or count before it. The bytes 90 65 give 0x6590 = 26000.
std::uint16_t U16At(const RecordingNetwork::Sent &s, int offset)
{
    return static_cast<std::uint16_t>(
        s.bytes[std::size_t(offset)] | s.bytes[std::size_t(offset) + 1] << 8);
}

class WorldSyncTest : public CraftWorld {
protected:
    void SetUp() override
    {
        CraftWorld::SetUp();
        CurrentMatch = nullptr;
        // The pool is global and may hold players from before this test, so it is emptied and
        // built again from this fixture's data.
        ThePlayerPool.Destroy();
        ASSERT_TRUE(ThePlayerPool.Create(data));
        GamePlay::LoadMessageStrings();
        for (int i = 0; i < Asteroid::SizeClassCount; i++) {
            // Each size class shares the fixture's one model, held here as a plain pointer, while
            // each gets a collision shape of its own, a single sphere of radius 4 owned by the
            // assets.
            assets.asteroids[i] = model.get();
            assets.asteroidShapes[i] = std::make_unique<SphereSet>();
            assets.asteroidShapes[i]->MakeSingle(4.0f);
        }
        layout.starts.push_back({ 0.3f, 0.1f, 0.0f });
        // The match keeps a pointer to the layout, so the start has to be in it before Enter. The
        // layout is declared before the mode and therefore outlives it.
        mode.level = &layout;
        display.SetCamera(Matrix {});
        CreateInGameDialogs();
        // Fifty seconds into the match, so that the clocks of 49 and 49.9 that the client tests
        // write lie shortly in the past.
        ElapsedTime = 50.0f;
    }
    void TearDown() override
    {
        // Leave runs only with a current game, since a test can stop before its Enter. It comes
        // before the dialogs and the base world go, as the match was entered on top of both.
        if (CurrentGame) {
            mode.Leave();
        }
        DeleteInGameDialogs();
        ElapsedTime = 0.0f;
        CraftWorld::TearDown();
    }
    // The next NetSync runs a turn of that kind.
    void NextTurn(bool crafts)
    {
        // A timer at zero makes the next NetSync a turn whatever the frame time is. That turn sets
        // the timer to its new length and flips craftTurn, so a test that wants the same kind
        // again has to call this again.
        mode.Net().worldSync.timer = 0.0f;
        mode.Net().worldSync.craftTurn = crafts;
    }
    Pod *MovingPod(float x)
    {
        Pod *pod = mode.AddPod(CargoPodKind);
        // A fatal assertion needs a function that returns nothing, so a failed add is only
        // recorded here, and the null goes back to the caller.
        EXPECT_NE(pod, nullptr);
        if (pod) {
            Place(*pod, x, 0.0f);
            pod->velocity = { 0.0f, 0.0f, 0.001f };
        }
        return pod;
    }
    Asteroid *LaunchedAsteroid(int size, float angle)
    {
        Asteroid *a = mode.AddAsteroid(size);
        EXPECT_NE(a, nullptr);
        if (a) {
            // The angle turns the orbit about x and so tells the asteroids of one test apart. An
            // angle of 0 leaves the orbit unturned, which the quarter-turn test starts from.
            a->Launch(Quaternion::FromAxisAngle(angle, Vec3::UnitX), { 0.0f, 0.02f, 0.0f });
        }
        return a;
    }
    // A received message exactly as long as its bytes, so that ASan sees any
    // read past them.
    bool Deliver(const std::uint8_t *m, int length, std::uint32_t sender)
    {
        std::vector<std::uint8_t> exact(m, m + length);
        // The type comes from the message's own first word with the flag bits masked off, so the
        // type passed on agrees with the bytes. The message must have at least two.
        const int type = (exact[0] | exact[1] << 8) & kTypeMask;
        // True means that the type was one of these messages, not that it was applied: a refused
        // message returns true as well. Tests therefore look at the log and the world for the
        // outcome.
        return mode.Net().RecvWorldSync(type, exact.data(), length, sender);
    }

    LevelLayout layout;
    SyncMode mode;
};

TEST_F(WorldSyncTest, WithoutASessionNothingIsSentAndTheQueuesStillFill)
{
    RecordingNetwork net;
    net.active = false;
    ASSERT_TRUE(mode.Enter());
    Pod *pod = MovingPod(0.0f);
    mode.QueuePodSync(pod);
    mode.QueuePodExplode(pod, nullptr);
    for (int i = 0; i < 30; i++) {
        mode.Update();
    }
    // Thirty frames without a session start no turn, so the timer stays at zero, and nothing
    // drains the queues: each still holds its one entry.
    EXPECT_TRUE(net.sent.empty());
    EXPECT_EQ(mode.Net().worldSync.timer, 0.0f);
    EXPECT_EQ(mode.Net().worldSync.podSync.Count(), 1);
    EXPECT_EQ(mode.Net().worldSync.podExplode.Count(), 1);
}

// A turn lasts 0.05 s plus a fifth of the lowest latency above 0.001, and at most 0.25 s.
// Latencies of 2.0 and 1.5 give 0.05 + 0.3 = 0.35, which is cut to 0.25.
TEST_F(WorldSyncTest, TheTurnFollowsTheBestLatency)
{
    struct Case {
        const char *name;
        float latency2, latency4;
        float turn;
    };
    const Case cases[] = {
        // 0.05 + 0.2 x 0.05
        { "OneAt50ms", 0.05f, 0.001f, 0.06f },
        // The lowest above 0.001 counts.
        { "TheBestOfTwo", 0.3f, 0.1f, 0.07f },
        // None above 0.001: m = 1, clamped to the longest turn.
        { "NoneMeasured", 0.001f, 0.0005f, 0.25f },
        { "SlowNetwork", 2.0f, 1.5f, 0.25f },
    };
    RecordingNetwork net;
    ASSERT_TRUE(mode.Enter());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        net.FindSystem(2)->latency = c.latency2;
        net.FindSystem(4)->latency = c.latency4;
        // The case before left a turn running, so the timer is cleared each time. Otherwise
        // NetSync would count that turn down and keep its length.
        NextTurn(true);
        mode.Net().NetSync();
        EXPECT_NEAR(mode.Net().worldSync.timer, c.turn, 1e-6f);
        EXPECT_FALSE(mode.Net().worldSync.craftTurn);
    }
    // Craft states every second turn; the human craft is the one entry.
    net.sent.clear();
    // A frame of 0.3 s is longer than the longest turn, so each call is a turn. The cases above
    // ended with craftTurn false, so the four calls go pods, crafts, pods, crafts and give two
    // craft messages.
    FrameTime = 0.3f;
    for (int i = 0; i < 4; i++) {
        mode.Net().NetSync();
    }
    const auto states = Messages(net, WorldSyncType::CraftStates);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(CountOf(states[0]), 1);
    // Six header bytes and the count word, then one entry of 36 bytes.
    EXPECT_EQ(states[0].bytes.size(), 8u + 36u);
    EXPECT_FALSE(states[0].reliable);
}

TEST_F(WorldSyncTest, AHostWaitingForItsClientsSendsCraftStatesOnly)
{
    RecordingNetwork net;
    ASSERT_TRUE(mode.Enter());
    NetworkPlayer *proxy = ThePlayerPool.TakeNetworkPlayer("Remote");
    ASSERT_NE(proxy, nullptr);
    // System 2 now has a craft in the session, and it is that system's status that holds the host
    // back. System 4 has no proxy, and the test never touches its status.
    net.AddRemoteProxy(proxy, 0, 5, net.FindSystem(2));
    Pod *pod = MovingPod(0.0f);
    LaunchedAsteroid(1, 0.2f);
    FrameTime = 0.3f; // every call a turn
    // Six turns are three of each kind, whichever comes first. The pod is queued again before each
    // one, so it is waiting on every pod turn; a second add of a queued pod changes nothing.
    for (int i = 0; i < 6; i++) {
        mode.QueuePodSync(pod);
        mode.Net().NetSync();
    }
    EXPECT_EQ(Messages(net, WorldSyncType::CraftStates).size(), 3u);
    EXPECT_TRUE(Messages(net, WorldSyncType::PodSync).empty());
    EXPECT_TRUE(Messages(net, WorldSyncType::AsteroidSync).empty());
    // Once the client plays, its turns carry the pods and the asteroids.
    net.FindSystem(2)->status = 2;
    // Two turns are one of each kind, hence exactly one pod message and one asteroid message
    // below.
    for (int i = 0; i < 2; i++) {
        mode.QueuePodSync(pod);
        mode.Net().NetSync();
    }
    const auto pods = Messages(net, WorldSyncType::PodSync);
    ASSERT_EQ(pods.size(), 1u);
    EXPECT_EQ(Messages(net, WorldSyncType::AsteroidSync).size(), 1u);
    EXPECT_EQ(U16At(pods[0], 8), pod->objectId);
    EXPECT_FALSE(pods[0].reliable);
    // The network lets go of the proxy before the pool takes it back, so that it never refers to a
    // returned player.
    net.RemoveRemoteProxy(proxy);
    ThePlayerPool.ReturnPlayer(proxy);
}

TEST_F(WorldSyncTest, AQueuedPodThatDockedOrDiedIsDroppedUnsent)
{
    RecordingNetwork net;
    ASSERT_TRUE(mode.Enter());
    PlayerPod *craft = TheMatch.participants[0];
    ASSERT_NE(craft, nullptr);
    Pod *docked = MovingPod(0.0f);
    Pod *free = MovingPod(0.2f);
    Pod *third = MovingPod(0.4f);
    // Empties the queues of whatever entering the match and adding pods may have put there, so the
    // count of three below is of these pods alone.
    mode.Net().ResetWorldSync();
    mode.QueuePodSync(docked);
    mode.QueuePodSync(free);
    mode.QueuePodSync(third);
    mode.QueuePodSync(docked); // already queued
    EXPECT_EQ(mode.Net().worldSync.podSync.Count(), 3);
    // The pod docks after it was queued, so the check has to come when the turn sends. A pod turn
    // takes two from the front, here docked and free, and writes only free.
    ASSERT_TRUE(DockBest(*craft, docked));
    NextTurn(false);
    mode.Net().NetSync();
    auto pods = Messages(net, WorldSyncType::PodSync);
    ASSERT_EQ(pods.size(), 1u);
    ASSERT_EQ(CountOf(pods[0]), 1);
    EXPECT_EQ(U16At(pods[0], 8), free->objectId);
    // Both of the turn's two left the queue; the third moved up.
    ASSERT_EQ(mode.Net().worldSync.podSync.Count(), 1);
    EXPECT_EQ(mode.Net().worldSync.podSync[0], third);
    third->health = 0.0f;
    net.sent.clear();
    NextTurn(false);
    mode.Net().NetSync();
    // When none of the turn's pods can be sent, no message goes out at all, not even one with a
    // count of 0, and the dead pod still leaves the queue.
    EXPECT_TRUE(Messages(net, WorldSyncType::PodSync).empty());
    EXPECT_EQ(mode.Net().worldSync.podSync.Count(), 0);
    docked->Undock(false);
}

TEST_F(WorldSyncTest, TheAsteroidCursorWalksTheTableTwoAtATime)
{
    RecordingNetwork net;
    net.FindSystem(2)->status = net.FindSystem(4)->status = 2;
    ASSERT_TRUE(mode.Enter());
    // Removes the asteroids of the level itself, so that the table's indices match those of field.
    mode.ClearAsteroids();
    std::vector<Asteroid *> field;
    for (int i = 0; i < 5; i++) {
        field.push_back(LaunchedAsteroid(1, 0.1f * float(i)));
    }
    // The table's indices each pod turn sends, from a cursor at 0.
    const int expected[][2] = { { 0, 1 }, { 2, 3 }, { 4, 0 }, { 1, 2 } };
    // Each turn moves the cursor on by two and wraps at the table's end. With five asteroids it
    // starts at 0, 2, 4 and 1, so the third turn sends the last one and then the first.
    for (const auto &pair : expected) {
        net.sent.clear();
        NextTurn(false);
        mode.Net().NetSync();
        const auto sent = Messages(net, WorldSyncType::AsteroidSync);
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(CountOf(sent[0]), 2);
        EXPECT_EQ(U16At(sent[0], 8), field[std::size_t(pair[0])]->asteroidId);
        // An asteroid entry is 10 bytes, the id and four shorts of orbit, so the second one starts
        // at 8 + 10 = 18.
        EXPECT_EQ(U16At(sent[0], 18), field[std::size_t(pair[1])]->asteroidId);
    }
    // A table of one sends it every turn.
    mode.ClearAsteroids();
    Asteroid *only = LaunchedAsteroid(2, 0.3f);
    for (int i = 0; i < 3; i++) {
        net.sent.clear();
        NextTurn(false);
        mode.Net().NetSync();
        const auto sent = Messages(net, WorldSyncType::AsteroidSync);
        ASSERT_EQ(sent.size(), 1u);
        // The two per turn are capped by the table's size, so a lone asteroid is not listed twice
        // in one message.
        ASSERT_EQ(CountOf(sent[0]), 1);
        EXPECT_EQ(U16At(sent[0], 8), only->asteroidId);
    }
}

TEST_F(WorldSyncTest, EventListsGoReliablyInPiecesThatFitADatagram)
{
    RecordingNetwork net;
    ASSERT_TRUE(mode.Enter());
    // 200 explosions: more than one datagram holds.
    std::vector<std::unique_ptr<CargoPod>> pods;
    for (int i = 0; i < 200; i++) {
        // These pods belong to this vector and not to the match. The queues hold only their
        // addresses, so the vector has to live until NetSync has read the ids.
        pods.push_back(std::make_unique<CargoPod>());
        pods.back()->objectId = static_cast<std::uint16_t>(1000 + i);
        mode.QueuePodExplode(pods.back().get(), TheMatch.participants[0]);
        mode.QueuePodUndock(pods.back().get());
    }
    std::vector<Asteroid *> rocks;
    // The pool may hold fewer than 200 asteroids of this size, so the loop stops at its count, and
    // the number queued is read back before NetSync empties the queue.
    for (int i = 0; i < 200 && i < int(TheWorldPool.asteroids[0].count); i++) {
        mode.QueueAsteroidDestroy(&TheWorldPool.asteroids[0].items[i], nullptr);
    }
    const int destroyed = mode.Net().worldSync.asteroidDestroy.Count();
    mode.Net().NetSync();
    struct Case {
        const char *name;
        int type, queued, perMessage;
    };
    const Case cases[] = {
        { "Explode", WorldSyncType::PodExplode, 200, MaxEventEntries },
        { "Undock", WorldSyncType::PodUndock, 200, MaxUndockEntries },
        { "Destroy", WorldSyncType::AsteroidDestroy, destroyed, MaxEventEntries },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto sent = Messages(net, c.type);
        // Rounded up: 200 explosions at 126 a message give (200 + 125) / 126 = 2 messages, one
        // full and one of 74. An empty queue would give none.
        ASSERT_EQ(int(sent.size()), (c.queued + c.perMessage - 1) / c.perMessage);
        int total = 0;
        for (const auto &s : sent) {
            EXPECT_TRUE(s.reliable);
            EXPECT_LE(s.bytes.size(), std::size_t(MaxSyncListMessage));
            // The length has to match the count exactly, since the receiver refuses a list that is
            // longer or shorter than its count says.
            EXPECT_EQ(int(s.bytes.size()), 8 + CountOf(s) * SyncEntrySize(c.type));
            total += CountOf(s);
        }
        EXPECT_EQ(total, c.queued);
    }
    // 126 entries of 8 bytes fill the first explosion message to 1016.
    EXPECT_EQ(CountOf(Messages(net, WorldSyncType::PodExplode)[0]), 126);
    EXPECT_EQ(mode.Net().worldSync.podExplode.Count(), 0);
    EXPECT_EQ(mode.Net().worldSync.podUndock.Count(), 0);
    EXPECT_EQ(mode.Net().worldSync.asteroidDestroy.Count(), 0);
}

TEST_F(WorldSyncTest, TheHostsReanimationAndSplitGoReliably)
{
    RecordingNetwork net;
    ASSERT_TRUE(mode.Enter());
    Pod *pod = MovingPod(0.1f);
    // The place is kept and only the radius changes, to a value whose packed form is easy to check
    // below.
    pod->SetPlace(pod->place, 1040.0f);
    mode.Net().SendPodReanimate(pod);
    const auto re = Messages(net, WorldSyncType::PodReanimate);
    ASSERT_EQ(re.size(), 1u);
    EXPECT_TRUE(re[0].reliable);
    ASSERT_EQ(re[0].bytes.size(), std::size_t(PodReanimateSize));
    // This message holds one pod and has no count word, so the kind sits at 6 where a list has its
    // count, with the id at 8 and the radius at 10.
    EXPECT_EQ(U16At(re[0], 6), CargoPodKind);
    EXPECT_EQ(U16At(re[0], 8), pod->objectId);
    EXPECT_EQ(U16At(re[0], 10), 26000); // 1040 x 25
    Asteroid *a = LaunchedAsteroid(1, 0.2f);
    mode.Net().SendAsteroidSplit(a, nullptr);
    const auto split = Messages(net, WorldSyncType::AsteroidSplit);
    ASSERT_EQ(split.size(), 1u);
    EXPECT_TRUE(split[0].reliable);
    ASSERT_EQ(split[0].bytes.size(), std::size_t(AsteroidSplitSize));
    EXPECT_EQ(U16At(split[0], 8), a->asteroidId);
    // Each piece is a record of 24 bytes: the first fills 6 to 29, the second 30 to 53. Zeros give
    // the second the id 0, which the receiver skips.
    for (int i = 30; i < 54; i++) {
        EXPECT_EQ(split[0].bytes[std::size_t(i)], 0) << "the missing piece is all zeros";
    }
}

// ---- a client receiving ----

class ClientSyncTest : public WorldSyncTest {
protected:
    void SetUp() override
    {
        WorldSyncTest::SetUp();
        // The network is a member, so it exists before SetUp runs and the match is entered as a
        // client.
        ASSERT_TRUE(mode.Enter());
    }
    ClientNetwork net;
};

TEST_F(ClientSyncTest, HostOnlyMessagesFromAnyoneElseAreRefused)
{
    Pod *pod = MovingPod(0.0f);
    // The pod is dead from the start, so a reanimation that slipped through would show as health
    // above zero.
    pod->health = 0.0f;
    struct Case {
        const char *name;
        std::uint32_t sender;
        const char *line;
    };
    std::uint8_t reanimate[PodReanimateSize];
    PodReanimateMessage m;
    m.kind = CargoPodKind;
    m.id = pod->objectId;
    // The radius travels times 25: 27500 stands for the 1100 expected after the host's message.
    m.radius = 27500;
    m.place[0] = 32766;
    const int length = BuildPodReanimate(reanimate, sizeof reanimate, 1.0f, m);
    const Case cases[] = {
        { "AClient", 4, "refused message 13 from 00000004: sender may not send it" },
        { "NotInTheSession", 0x40, "refused message 13 from 00000040: sender may not send it" },
    };
    // System 4 is in the session but is not the host, and 0x40 is not in the session at all. Both
    // get the same bytes that the host sends below, so the sender alone decides.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_TRUE(Deliver(reanimate, length, c.sender));
        EXPECT_EQ(log.Count("GamePlay::RecvWorldSync"), 1);
        EXPECT_TRUE(log.Has(c.line));
        EXPECT_EQ(pod->health, 0.0f);
    }
    // The same from the host brings the pod back.
    EXPECT_TRUE(Deliver(reanimate, length, 1));
    EXPECT_GT(pod->health, 0.0f);
    EXPECT_NEAR(pod->radius, 1100.0f, 1e-3f);

    // Pod and asteroid places and splits from a client are refused too.
    for (int type : { WorldSyncType::PodSync, WorldSyncType::AsteroidSync }) {
        std::uint8_t out[64];
        // A list without entries is enough here, because the sender already gets the message
        // refused.
        SyncListWriter w(out, sizeof out, type, 1.0f);
        LogCapture log;
        EXPECT_TRUE(Deliver(out, w.Length(), 4));
        EXPECT_TRUE(log.Has("sender may not send it"));
    }
    const SplitRecord none;
    SplitRecord rec;
    rec.sizeClass = 1;
    rec.id = 999;
    std::uint8_t split[AsteroidSplitSize];
    const int before = TheMatch.asteroids.count;
    LogCapture log;
    EXPECT_TRUE(Deliver(split, BuildAsteroidSplit(split, sizeof split, 1.0f, rec, none), 4));
    EXPECT_TRUE(log.Has("refused message 17 from 00000004"));
    EXPECT_EQ(TheMatch.asteroids.count, before);
    // Other types are not taken; 14, which no message has, is taken and
    // ignored.
    EXPECT_FALSE(mode.Net().RecvWorldSync(1, split, 6, 1));
    EXPECT_FALSE(mode.Net().RecvWorldSync(31, split, 6, 1));
    LogCapture quiet;
    EXPECT_TRUE(mode.Net().RecvWorldSync(14, split, 6, 1));
    EXPECT_EQ(quiet.Text(), "");
}

TEST_F(ClientSyncTest, DamagedMessagesAreRefusedWithOneLine)
{
    struct Case {
        const char *name;
        std::vector<std::uint8_t> bytes;
        const char *reason;
    };
    // A list message of that type and count with room for `entries` entries.
    auto list = [](int type, int count, int entries) {
        // The length follows the entries while the count is written on its own, so the two can
        // disagree. A count of 200 with room for 3 explosions gives 8 + 3 x 8 = 32 bytes that
        // claim to hold 200 entries.
        std::vector<std::uint8_t> m(std::size_t(8 + entries * SyncEntrySize(type)), 0);
        m[0] = std::uint8_t(type);
        m[1] = 0x40;
        m[6] = std::uint8_t(count);
        m[7] = std::uint8_t(count >> 8);
        return m;
    };
    std::vector<std::uint8_t> nanClock = list(WorldSyncType::PodExplode, 0, 0);
    // The clock is the float in bytes 2 to 5, low byte first. With 7F on top and C0 below it reads
    // 0x7FC00000, which is not a number.
    nanClock[5] = 0x7F;
    nanClock[4] = 0xC0;
    std::uint8_t split[AsteroidSplitSize];
    SplitRecord big;
    big.id = 5;
    // The message is built the normal way with the right length, so the size class is the one
    // thing left to refuse.
    big.sizeClass = 7;
    BuildAsteroidSplit(split, sizeof split, 1.0f, big, SplitRecord {});
    std::uint8_t reanimate[PodReanimateSize];
    PodReanimateMessage cargo;
    cargo.kind = std::uint16_t(CargoPodKind);
    cargo.id = 1;
    BuildPodReanimate(reanimate, sizeof reanimate, 1.0f, cargo);
    const Case cases[] = {
        { "CountPastTheLength", list(WorldSyncType::PodExplode, 200, 3), "length" },
        { "CountShortOfTheLength", list(WorldSyncType::PodUndock, 1, 2), "length" },
        { "StatesPastTheLength", list(WorldSyncType::CraftStates, 15, 1), "length" },
        { "NoCountWord", { 30, 0x40, 0, 0, 0, 0 }, "length" },
        { "NaNClock", nanClock, "clock" },
        { "SplitOfSizeClass7", { split, split + sizeof split }, "size class" },
        { "ReanimateTooLong",
            [&] {
                std::vector<std::uint8_t> v(reanimate, reanimate + sizeof reanimate);
                v[6] = 1;
                // One byte more than the fixed size is enough: a reanimation has to be exactly
                // that long, not merely long enough.
                v.push_back(0);
                return v;
            }(),
            "length" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const int before = TheMatch.asteroids.count;
        // Sent as the host, so the sender rule passes and the damage itself is the reason for the
        // refusal.
        EXPECT_TRUE(Deliver(c.bytes.data(), int(c.bytes.size()), 1));
        EXPECT_EQ(log.Count("GamePlay::RecvWorldSync refused"), 1);
        EXPECT_TRUE(log.Has(c.reason));
        EXPECT_EQ(TheMatch.asteroids.count, before);
    }
}

TEST_F(ClientSyncTest, AReanimateOfAnotherKindChangesNothing)
{
    Pod *pod = MovingPod(0.0f);
    pod->health = 0.0f;
    const Quaternion before = pod->place;
    // The cases keep a pointer into this string, so it has to live as long as they do.
    const std::string idLine = "RecvPodReanimate - invalid pod id " + std::to_string(pod->objectId);
    struct Case {
        const char *name;
        std::uint16_t kind, id;
        const char *line;
        bool alive;
    };
    const Case cases[] = {
        { "AnotherKind", std::uint16_t(CannonPodKind), pod->objectId,
            "RecvPodReanimate - invalid pod id", false },
        { "UnknownId", std::uint16_t(CargoPodKind), 4000, "RecvPodReanimate - invalid pod id 4000",
            false },
        // No pod has a kind above 14: the same line, with the id it names.
        { "KindAbove14", 15, pod->objectId, idLine.c_str(), false },
        { "KindFFFF", 0xFFFF, pod->objectId, idLine.c_str(), false },
        { "TheRightOne", std::uint16_t(CargoPodKind), pod->objectId, nullptr, true },
        { "StillAlive", std::uint16_t(CargoPodKind), pod->objectId,
            "RecvPodReanimate - pod is still alive, killing", true },
    };
    // The order of the cases matters. The first four must leave the pod dead, the fifth brings it
    // back, and the last needs it alive from the one before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PodReanimateMessage m;
        m.kind = c.kind;
        m.id = c.id;
        m.radius = 26000;
        m.place[0] = 32766;
        std::uint8_t out[PodReanimateSize];
        LogCapture log;
        EXPECT_TRUE(Deliver(out, BuildPodReanimate(out, sizeof out, 1.0f, m), 1));
        if (c.line) {
            EXPECT_TRUE(log.Has(c.line));
        } else {
            EXPECT_EQ(log.Text(), "");
        }
        // These messages are well formed and come from the host, so they pass the checks on sender
        // and layout. A wrong pod is reported by a line of its own and not as a refusal.
        EXPECT_FALSE(log.Has("refused"));
        EXPECT_EQ(pod->health > 0.0f, c.alive);
        if (!c.alive) {
            EXPECT_EQ(pod->place, before);
        } else {
            // The pod that was still alive ends up alive again with the radius of the message,
            // 26000 / 25 = 1040.
            EXPECT_NEAR(pod->radius, 1040.0f, 1e-3f);
        }
    }
}

TEST_F(ClientSyncTest, ASplitSkipsIdZeroAndAddsAnAsteroidForAnUnknownId)
{
    Asteroid *known = LaunchedAsteroid(1, 0.2f);
    ASSERT_NE(known, nullptr);
    const int before = TheMatch.asteroids.count;
    SplitRecord skipped; // id 0: names none, whatever else it holds
    skipped.sizeClass = 2;
    skipped.angularVelocity[0] = 0.05f;
    SplitRecord unknown;
    unknown.sizeClass = 0;
    unknown.id = 4321;
    unknown.angularVelocity[1] = 0.03f;
    unknown.orbit[0] = 32766;
    std::uint8_t out[AsteroidSplitSize];
    // The skipped record comes first, so this also shows that the second record is handled when
    // the first names no asteroid.
    EXPECT_TRUE(Deliver(out, BuildAsteroidSplit(out, sizeof out, 1.0f, skipped, unknown), 1));
    ASSERT_EQ(TheMatch.asteroids.count, before + 1);
    // A new asteroid goes to the end of the table, so the old count is its index.
    Asteroid *added = TheMatch.asteroids.items[before];
    EXPECT_EQ(added->sizeClass, 0);
    EXPECT_GT(added->health, 0.0f);
    EXPECT_NEAR(added->angularVelocity.y, 0.03f, 1e-6f);
    // A known id relaunches that asteroid.
    known->health = 0.0f;
    SplitRecord again;
    again.sizeClass = 1;
    again.id = known->asteroidId;
    again.angularVelocity[2] = 0.01f;
    again.orbit[0] = 32766;
    EXPECT_TRUE(Deliver(out, BuildAsteroidSplit(out, sizeof out, 1.0f, again, SplitRecord {}), 1));
    // The count has not grown again: the known asteroid was reused in place and its health
    // restored.
    EXPECT_EQ(TheMatch.asteroids.count, before + 1);
    EXPECT_GT(known->health, 0.0f);
    EXPECT_NEAR(known->angularVelocity.z, 0.01f, 1e-6f);
}

// The craft-state message of one entry for that id, carrying that score.
int CraftStates(std::uint8_t *out, int capacity, std::uint16_t id, float score)
{
    SyncListWriter w(out, capacity, WorldSyncType::CraftStates, 49.9f);
    CraftStateEntry e;
    e.id = id;
    // The score travels in the state's 24-bit field. Each message below carries a different score,
    // so the proxy's score tells which of them were applied.
    e.state.SetValue24(score);
    e.state.SetUnit8(1.0f);
    e.state.radius = NetPack::PackScalar(1100.0f, NetObjectState::RadiusScale);
    w.Add(e);
    return w.Length();
}

TEST_F(ClientSyncTest, ACraftStateForADepartedProxyIsIgnored)
{
    NetworkPlayer *proxy = ThePlayerPool.TakeNetworkPlayer("Host craft");
    ASSERT_NE(proxy, nullptr);
    // The proxy is object 5 of system 1. A state applies only when both the sender and the id
    // match, so 5 from system 4 and 6 from system 1 find nothing.
    net.AddRemoteProxy(proxy, 0, 5, net.FindSystem(1));
    TheMatch.participants[1] = proxy;
    std::uint8_t out[CraftStatesMaxSize];
    EXPECT_TRUE(Deliver(out, CraftStates(out, sizeof out, 5, 120.0f), 1));
    EXPECT_FLOAT_EQ(proxy->score, 120.0f);
    // Another system's id 5, and an id nobody has, are skipped.
    EXPECT_TRUE(Deliver(out, CraftStates(out, sizeof out, 5, 300.0f), 4));
    EXPECT_TRUE(Deliver(out, CraftStates(out, sizeof out, 6, 300.0f), 1));
    EXPECT_FLOAT_EQ(proxy->score, 120.0f);
    // Gone from the table: its states no longer apply.
    TheMatch.participants[1] = nullptr;
    EXPECT_TRUE(Deliver(out, CraftStates(out, sizeof out, 5, 200.0f), 1));
    EXPECT_FLOAT_EQ(proxy->score, 120.0f);
    net.RemoveRemoteProxy(proxy);
    ThePlayerPool.ReturnPlayer(proxy);
}

TEST_F(ClientSyncTest, APodSyncSteersThePodTowardThePlaceCarriedForward)
{
    Pod *pod = MovingPod(0.0f);
    // With our own velocity at zero, what the pod has after the message comes from the message
    // alone. The transform is then brought up to date with the pod.
    pod->velocity = Vec3::Zero;
    pod->RefreshTransform();
    const float latency = 0.5f;
    net.FindSystem(1)->latency = latency;
    // The host's pod is where ours is, moving about z.
    PodSyncEntry e;
    e.id = pod->objectId;
    const float q[4] = { pod->place.w, pod->place.x, pod->place.y, pod->place.z };
    NetPack::PackShorts4(q, e.place);
    const Vec3 v { 0.0f, 0.0f, 0.01f };
    NetPack::PackVector(v, SyncVelocityScale, e.velocity);
    std::uint8_t out[64];
    SyncListWriter w(out, sizeof out, WorldSyncType::PodSync, 49.0f);
    w.Add(e);
    EXPECT_TRUE(Deliver(out, w.Length(), 1));
    const float k = pod->drag * physics.airDensity / pod->GetMass();
    const float damp = std::exp(-latency * k);
    // The message leaves the pod with half of the sent velocity, damped by drag over the latency,
    // plus a pull toward the carried place. Taking the first part away leaves the pull.
    const Vec3 carried = pod->velocity - v * (damp * 0.5f);
    // The pull toward the carried place points the way the pod moves: its
    // world velocity under the pull leads where the integration takes it.
    EXPECT_GT(Dot(carried, v), 0.0f);
    EXPECT_NEAR(Cross(carried, v).Length(), 0.0f, 1e-6f);
    // 0.2 x |U x P| = 0.2 sin(f |v|), f = L - (1 - e).
    const float f = latency - (1.0f - damp);
    EXPECT_NEAR(carried.Length(), 0.2f * std::sin(f * 0.01f), 1e-6f);
    // A docked or dead pod takes nothing.
    pod->health = 0.0f;
    const Vec3 kept = pod->velocity;
    EXPECT_TRUE(Deliver(out, w.Length(), 1));
    EXPECT_EQ(pod->velocity, kept);
}

TEST_F(ClientSyncTest, AnAsteroidSyncMovesAQuarterOfTheWay)
{
    Asteroid *a = LaunchedAsteroid(2, 0.0f);
    ASSERT_NE(a, nullptr);
    net.FindSystem(1)->latency = 0.0f;
    const Quaternion current = a->orbit;
    const Quaternion sent = Quaternion::FromAxisAngle(0.4f, Vec3::UnitX);
    AsteroidSyncEntry e;
    e.id = a->asteroidId;
    const float q[4] = { sent.w, sent.x, sent.y, sent.z };
    NetPack::PackShorts4(q, e.orbit);
    std::uint8_t out[64];
    SyncListWriter w(out, sizeof out, WorldSyncType::AsteroidSync, 49.0f);
    w.Add(e);
    EXPECT_TRUE(Deliver(out, w.Length(), 1));
    // No latency: nothing carried; Nlerp(received, current, 0.75).
    float unpacked[4];
    // The expected orbit starts from the packed shorts and not from sent, because packing rounds
    // by more than the 1e-6 allowed below.
    NetPack::UnpackShorts4(e.orbit, unpacked);
    Quaternion expected { unpacked[0], unpacked[1], unpacked[2], unpacked[3] };
    // A weight of 0.75 on the current orbit keeps three quarters of it, so the asteroid moves only
    // a quarter of the way to the received one.
    expected.Nlerp(current, 0.75f);
    EXPECT_NEAR(a->orbit.w, expected.w, 1e-6f);
    EXPECT_NEAR(a->orbit.x, expected.x, 1e-6f);
    // About a quarter of the 0.4 rad turn.
    EXPECT_NEAR(2.0f * std::atan2(a->orbit.x, a->orbit.w), 0.1f, 0.01f);
}

TEST_F(ClientSyncTest, EventsExplodeUndockAndDestroyOnlyWhatLives)
{
    Pod *pod = MovingPod(0.0f);
    Pod *dead = MovingPod(0.3f);
    dead->health = 0.0f;
    Asteroid *a = LaunchedAsteroid(1, 0.2f);
    PlayerPod *craft = TheMatch.participants[0];
    ASSERT_NE(craft, nullptr);
    Pod *docked = MovingPod(0.5f);
    ASSERT_TRUE(DockBest(*craft, docked));
    // Clears whatever adding and docking the pods queued, so the counts below are of the received
    // events alone.
    mode.Net().ResetWorldSync();
    std::uint8_t out[MaxSyncListMessage];
    SyncListWriter explode(out, sizeof out, WorldSyncType::PodExplode, 49.0f);
    explode.Add(EventEntry { pod->objectId, ObjectRef { 1, 77 } });
    explode.Add(EventEntry { dead->objectId, ObjectRef {} });
    explode.Add(EventEntry { 4000, ObjectRef {} });
    // Sent by the other client: unlike places, reanimations and splits, explosions and undockings
    // are taken from a machine that is not the host.
    EXPECT_TRUE(Deliver(out, explode.Length(), 4));
    EXPECT_LE(pod->health, 0.0f);
    // The echo queues itself (the first sender ignores it: health 0 there).
    EXPECT_EQ(mode.Net().worldSync.podExplode.Count(), 1);

    SyncListWriter undock(out, sizeof out, WorldSyncType::PodUndock, 49.0f);
    undock.AddUndock(docked->objectId);
    // This pod has exploded and was never docked. Its entry does no harm to the one before it.
    undock.AddUndock(pod->objectId);
    EXPECT_TRUE(Deliver(out, undock.Length(), 4));
    EXPECT_FALSE(docked->IsDocked());
    EXPECT_EQ(mode.Net().worldSync.podUndock.Count(), 0) << "undone without the report";

    SyncListWriter destroy(out, sizeof out, WorldSyncType::AsteroidDestroy, 49.0f);
    destroy.Add(EventEntry { a->asteroidId, ObjectRef { 0, pod->objectId } });
    EXPECT_TRUE(Deliver(out, destroy.Length(), 1));
    EXPECT_LE(a->health, 0.0f);
}

// ---- the queues and the layouts on their own ----

Pod *FakePod(std::uintptr_t n)
{
    // Never followed: the queue only compares addresses.
    return reinterpret_cast<Pod *>(0x10000 + 64 * n);
}

TEST(SyncQueueTest, EachPodOnceAndNoneBeyondTheCapacity)
{
    auto queue = std::make_unique<SyncQueue<Pod *, 256>>();
    for (std::uintptr_t i = 0; i < 256; i++) {
        EXPECT_TRUE(queue->Add(FakePod(i)));
        EXPECT_FALSE(queue->Add(FakePod(i)));
    }
    // The 257th is not queued.
    EXPECT_FALSE(queue->Add(FakePod(256)));
    // Refused adds, whether repeats or past the capacity, leave the count alone.
    EXPECT_EQ(queue->Count(), 256);
    // Those that left may queue again, at the end; the rest stay in order.
    queue->DropFront(2);
    EXPECT_EQ((*queue)[0], FakePod(2));
    EXPECT_TRUE(queue->Add(FakePod(0)));
    EXPECT_FALSE(queue->Add(FakePod(5)));
    // Dropping 0 and 1 left 254 entries at the indices 0 to 253, so the pod that came back is at
    // 254.
    EXPECT_EQ((*queue)[254], FakePod(0));
    queue->Clear();
    EXPECT_EQ(queue->Count(), 0);
    // Pod 5 was still queued before the Clear, so this add succeeds only if Clear forgets the
    // members as well as the count.
    EXPECT_TRUE(queue->Add(FakePod(5)));
}

TEST(SyncQueueTest, MembershipSurvivesManyTurnsOfDropsAndAdds)
{
    // Against a plain list: a long walk of adds and front drops.
    auto queue = std::make_unique<SyncQueue<Pod *, 64>>();
    std::vector<Pod *> model;
    // A fixed seed makes each run take the same steps, so a failure can be found again by the step
    // it names. The unsigned arithmetic wraps by definition.
    std::uint32_t seed = 12345;
    for (int step = 0; step < 20000; step++) {
        seed = seed * 1103515245u + 12345u;
        // With 200 pods for 64 places, the walk meets both repeats and a full queue.
        const std::uintptr_t n = (seed >> 16) % 200;
        if ((seed >> 8) % 5 == 0) {
            // Zero, one or two entries are dropped, which may be more than the queue holds. The
            // plain list is clamped by the min below, and the queue has to clamp by itself.
            const int k = int((seed >> 4) % 3);
            queue->DropFront(k);
            model.erase(
                model.begin(), model.begin() + std::min<std::size_t>(model.size(), std::size_t(k)));
        } else {
            const bool in = std::find(model.begin(), model.end(), FakePod(n)) != model.end();
            const bool expected = !in && model.size() < 64;
            // The result must be false for a pod already queued and for a full queue, and a
            // refused pod must not count as a member later.
            ASSERT_EQ(queue->Add(FakePod(n)), expected) << "step " << step;
            if (expected) {
                model.push_back(FakePod(n));
            }
        }
        ASSERT_EQ(queue->Count(), int(model.size()));
    }
}

TEST(SyncTurnTest, LengthFromTheBestLatency)
{
    struct Case {
        const char *name;
        std::vector<float> latencies;
        float turn;
    };
    // The floor itself does not count but anything above it does: 0.0011 gives 0.05 + 0.00022. The
    // value that is not a number comes first in its list, where a minimum that began with it would
    // never give way to 0.1.
    const Case cases[] = {
        { "One50ms", { 0.05f }, 0.06f },
        { "NoSystems", {}, 0.25f },
        { "AllAtTheFloor", { 0.001f, 0.0002f }, 0.25f },
        { "Fastest", { 0.0011f }, 0.05022f },
        { "NotANumberIgnored", { std::nanf(""), 0.1f }, 0.07f },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(SyncTurnLength(c.latencies.data(), int(c.latencies.size())), c.turn, 1e-6f);
    }
}

} // namespace

namespace {

// ---- byte fixtures, read again by world_sync_fixture.py with struct ----

struct Fixture {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> Bytes(const std::uint8_t *p, int n)
{
    // A builder that failed gives no positive length. That is reported here, and the result is
    // empty instead of a range that ends before it starts.
    EXPECT_GT(n, 0);
    return { p, p + (n > 0 ? n : 0) };
}

// The messages of every type from fixed inputs; world_sync_fixture.py holds
// the same inputs and checks each field where the layout puts it.
std::vector<Fixture> BuildFixtures()
{
    std::vector<Fixture> out;
    // One buffer serves all the messages in turn. Bytes copies each one out before the next block
    // writes over it.
    std::uint8_t buf[MaxSyncListMessage];
    {
        SyncListWriter w(buf, sizeof buf, WorldSyncType::PodSync, 1.5f);
        w.Add(PodSyncEntry { 7, { 32766, 0, 0, 0 }, { 1, -2, 3 } });
        // The second entry has the lowest and highest short, so a lost sign or a wrong entry size
        // shows in the bytes.
        w.Add(PodSyncEntry { 300, { -100, 200, -300, 400 }, { -32768, 32767, 0 } });
        out.push_back({ "pod_sync", Bytes(buf, w.Length()) });
    }
    {
        SyncListWriter w(buf, sizeof buf, WorldSyncType::PodExplode, 2.0f);
        w.Add(EventEntry { 5, ObjectRef { 2, 9 } });
        w.Add(EventEntry { 6, ObjectRef {} });
        out.push_back({ "pod_explode", Bytes(buf, w.Length()) });
    }
    {
        SyncListWriter w(buf, sizeof buf, WorldSyncType::PodUndock, 2.25f);
        for (std::uint16_t id : { 1, 2, 65535 }) {
            w.AddUndock(id);
        }
        out.push_back({ "pod_undock", Bytes(buf, w.Length()) });
    }
    {
        PodReanimateMessage m { 9, 170, 26000, { 1, 2, 3, 4 } };
        out.push_back({ "pod_reanimate", Bytes(buf, BuildPodReanimate(buf, sizeof buf, 3.0f, m)) });
    }
    {
        SyncListWriter w(buf, sizeof buf, WorldSyncType::AsteroidSync, 4.0f);
        w.Add(AsteroidSyncEntry { 289, { 32766, 0, 0, 0 } });
        w.Add(AsteroidSyncEntry { 1, { -1, -2, -3, -4 } });
        out.push_back({ "asteroid_sync", Bytes(buf, w.Length()) });
    }
    {
        SyncListWriter w(buf, sizeof buf, WorldSyncType::AsteroidDestroy, 4.5f);
        w.Add(EventEntry { 100, ObjectRef { 4, 3 } });
        out.push_back({ "asteroid_destroy", Bytes(buf, w.Length()) });
    }
    {
        SplitRecord first { 1, 200, { 0.01f, -0.02f, 0.03f }, { 10, 20, 30, 40 } };
        out.push_back({ "asteroid_split",
            Bytes(buf, BuildAsteroidSplit(buf, sizeof buf, 5.0f, first, SplitRecord {})) });
    }
    {
        SyncListWriter w(buf, sizeof buf, WorldSyncType::CraftStates, 6.0f);
        CraftStateEntry e;
        e.id = 3;
        e.state.position[0] = 0.5f;
        e.state.position[1] = -0.5f;
        e.state.position[2] = 0.25f;
        e.state.position[3] = 1.0f;
        e.state.radius = 27500;
        e.state.heading = -5;
        e.state.velocity[0] = 1;
        e.state.velocity[1] = 2;
        e.state.velocity[2] = -3;
        e.state.spin = 4;
        // Three different bytes, so that their order in the message can be told from the result.
        e.state.value24 = 0x123456;
        e.state.health = 200;
        e.state.flags = 0x1234;
        w.Add(e);
        // The same state under another id: the second entry differs from the first in its id
        // alone, which shows where it starts.
        e.id = 12;
        w.Add(e);
        out.push_back({ "craft_states", Bytes(buf, w.Length()) });
    }
    return out;
}

std::string Hex(const std::vector<std::uint8_t> &bytes)
{
    std::string s;
    // Room for exactly a space, two digits and the end of the string. The first byte goes without
    // the space, so 13 and 64 give "0d 40".
    char b[4];
    for (std::uint8_t v : bytes) {
        std::snprintf(b, sizeof b, s.empty() ? "%02x" : " %02x", v);
        s += b;
    }
    return s;
}

TEST(WorldSyncFixtures, EveryLayoutMatchesItsFixture)
{
    const char *path = TETHERIX_SYNC_FIXTURE;
    const std::vector<Fixture> built = BuildFixtures();
    // With this variable set, the file is written anew from the current layouts, and the
    // comparison below then reads that new file. The stream closes at the end of the block, so the
    // text is complete before it is read.
    if (std::getenv("TETHERIX_UPDATE_GOLDEN")) {
        std::ofstream f(path);
        f << "# World synchronisation messages: name | the message's bytes (header included).\n";
        for (const Fixture &x : built) {
            f << x.name << " | " << Hex(x.bytes) << "\n";
        }
    }
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << path;
    std::string line;
    std::size_t n = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // Checked before built[n] is used, so surplus lines in the file end the test here. The
        // lines must come in the order of BuildFixtures.
        ASSERT_LT(n, built.size());
        SCOPED_TRACE(built[n].name);
        EXPECT_EQ(line, built[n].name + " | " + Hex(built[n].bytes));
        n++;
    }
    // Catches the other case, a file that ends before all the built messages were compared.
    EXPECT_EQ(n, built.size());
}

TEST(WorldSyncFixtures, EveryFixtureReadsBack)
{
    for (const Fixture &x : BuildFixtures()) {
        SCOPED_TRACE(x.name);
        const int type = (x.bytes[0] | x.bytes[1] << 8) & kTypeMask;
        const int length = int(x.bytes.size());
        // The two messages of fixed size have their own parsers, and the rest are lists read
        // through one view. The type comes from the message's bytes, as it would on arrival.
        if (type == WorldSyncType::PodReanimate) {
            PodReanimateMessage m;
            ASSERT_EQ(ParsePodReanimate(x.bytes.data(), length, m), SyncFault::None);
            EXPECT_EQ(m.id, 170);
            EXPECT_EQ(m.place[3], 4);
        } else if (type == WorldSyncType::AsteroidSplit) {
            SplitRecord r[2];
            ASSERT_EQ(ParseAsteroidSplit(x.bytes.data(), length, r), SyncFault::None);
            EXPECT_EQ(r[0].id, 200);
            // Compared exactly, because the angular velocity travels as whole floats and loses
            // nothing to packing.
            EXPECT_EQ(r[0].angularVelocity[1], -0.02f);
            EXPECT_EQ(r[1].id, 0);
        } else {
            SyncListView v;
            ASSERT_EQ(v.Open(type, x.bytes.data(), length), SyncFault::None);
            ASSERT_GT(v.Count(), 0);
            switch (type) {
            case WorldSyncType::PodSync:
                // Entries after the first are read where there are two, since they come out right
                // only if the view steps by the right entry size.
                EXPECT_EQ(v.PodSync(1).velocity[0], -32768);
                break;
            case WorldSyncType::PodExplode:
                EXPECT_EQ(v.Event(0).other, (ObjectRef { 2, 9 }));
                break;
            case WorldSyncType::PodUndock:
                EXPECT_EQ(v.Undock(2), 65535);
                break;
            case WorldSyncType::AsteroidSync:
                EXPECT_EQ(v.AsteroidSync(0).id, 289);
                break;
            case WorldSyncType::AsteroidDestroy:
                EXPECT_EQ(v.Event(0).other, (ObjectRef { 4, 3 }));
                break;
            case WorldSyncType::CraftStates:
                EXPECT_EQ(v.CraftState(1).id, 12);
                EXPECT_EQ(v.CraftState(1).state.value24, 0x123456u);
                EXPECT_EQ(v.Clock(), 6.0f);
                break;
            default:
                // A new list type in BuildFixtures fails here until it gets a check of its own.
                ADD_FAILURE() << "unexpected type " << type;
            }
        }
    }
}

} // namespace
