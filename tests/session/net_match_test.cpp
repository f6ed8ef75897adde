// The match screen in a networked match, on the code-built world with a
// network that records what goes out: remote crafts joining and leaving,
// the Setup a joining craft gets, a client applying the host's Setup (its
// checks, in pieces, the pods it enters inactive), messages from a system
// that is not the host, the host leaving, awards and waiting for peers.
#include "core/app.h"
#include "session/game_messages.h"
#include "session/game_over.h"
#include "session/game_play.h"
#include "session/result_table.h"
#include "tests/support/log_capture.h"
#include "tests/world/crafts/craft_fixture.h"
#include "tests/world/pools/net_fixture.h"
#include "ui/ingame_dialogs.h"
#include "world/crafts/player_pod.h"
#include "world/layouts/level_layout.h"
#include "world/pods/asteroid.h"
#include "world/pools/player_pool.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace {

// The settings are plain fields, so a test sets opponents before Enter, which creates the robots.
// The defaults of 3 lives and 3 minutes are also HostSetup's defaults, so an unchanged Setup
// passes the client's checks.
class NetMode : public GamePlay {
public:
    NetMode()
        : GamePlay(MatchMode::Deathmatch)
    {
    }
    int GetLives() override { return lives; }
    int GetOpponents() override { return opponents; }
    int GetTimeLimit() override { return minutes; }
    int GetLevel() override { return 1; }
    // Only notes the call, so a test can see that the last-level bit got this far without a finale
    // being brought in.
    void TakeFinaleIntoPlay() override { finaleTaken = true; }
    int lives = 3, opponents = 0, minutes = 3;
    bool finaleTaken = false;
};

// This machine as a client (system 8) of the host, system 2.
class ClientNetwork : public RecordingNetwork {
public:
    // Of the senders the tests use, 2 therefore counts as the host, and 4 is another machine of
    // the session that is not the host.
    ClientNetwork()
    {
        hostSystemId_ = 2;
        ownSystemId_ = 8;
    }
    bool IsHost() override { return false; }
};

// The type has twelve bits: the low byte first, then the low four bits of the second byte. Bit
// 0x40 of the second byte marks a game message, so the bytes 04 40 give 4. Anything without that
// bit, or shorter than the six bytes of type word and clock, gives -1 and matches no type.
int TypeOf(const RecordingNetwork::Sent &s)
{
    return s.bytes.size() >= 6 && (s.bytes[1] & 0x40) ? (s.bytes[0] | (s.bytes[1] & 0x0F) << 8)
                                                      : -1;
}

// Returns copies in sending order, so the messages stay usable after the test clears the sent list
// or the network is gone.
std::vector<RecordingNetwork::Sent> GameMessages(const RecordingNetwork &n, int type)
{
    std::vector<RecordingNetwork::Sent> out;
    for (const RecordingNetwork::Sent &s : n.sent) {
        if (TypeOf(s) == type) {
            out.push_back(s);
        }
    }
    return out;
}

class Collect : public WorldPieceSink {
public:
    // Copies the bytes, so a piece does not depend on the writer's buffer after the call.
    void Piece(const std::uint8_t *m, int length) override { pieces.emplace_back(m, m + length); }
    std::vector<std::vector<std::uint8_t>> pieces;
};

class NetMatch : public CraftWorld {
protected:
    void SetUp() override
    {
        CraftWorld::SetUp();
        // The asteroid sizes share the fixture's one model, but each gets its own shape, made with
        // 1, 2 and 3 for sizes 0, 1 and 2.
        for (int size = 0; size < AsteroidSizeCount; size++) {
            assets.asteroids[size] = model.get();
            assets.asteroidShapes[size] = std::make_unique<SphereSet>();
            assets.asteroidShapes[size]->MakeSingle(1.0f + float(size));
        }
        CurrentMatch = nullptr;
        // A pool that already exists is dropped and made again only now, after the asteroid models
        // and shapes are in place.
        ThePlayerPool.Destroy();
        ASSERT_TRUE(ThePlayerPool.Create(data));
        GamePlay::LoadMessageStrings();
        // Each start has a different first coordinate (0, 0.3, 0.6 and so on), so a craft given
        // the wrong start index gets a placement that compares unequal.
        for (int i = 0; i < 8; i++) {
            layout.starts.push_back({ 0.3f * float(i), 0.1f, 0.0f });
        }
        mode.level = &layout;
        display.SetCamera(Matrix {});
        CreateInGameDialogs();
    }
    void TearDown() override
    {
        // Some tests leave the match themselves, so Leave runs only while a game is still current.
        // A network declared in a test body is already destroyed by this point, because the body's
        // locals end before TearDown.
        if (CurrentGame) {
            mode.Leave();
        }
        DeleteInGameDialogs();
        for (int size = 0; size < AsteroidSizeCount; size++) {
            // These pointers were borrowed from the fixture's model, so they are cleared before
            // the base class takes its own part down.
            assets.asteroids[size] = nullptr;
        }
        CraftWorld::TearDown();
    }
    // A Setup of the match's own settings, with these lists, as the host's pieces.
    std::vector<std::vector<std::uint8_t>> HostSetup(
        const WorldLists &lists, int modeId = 3, int lives = 3, int minutes = 3)
    {
        // The default arguments agree with NetMode's settings, so a test passes a mode, lives or
        // minutes only to provoke a mismatch. The start placement is a fixed one that a test can
        // recognise on the local craft afterwards.
        SetupHead head;
        head.startPlace = PlacementOf(0.2f, 0.1f);
        head.mode = std::uint16_t(modeId);
        head.lives = std::uint16_t(lives);
        head.minutes = std::uint16_t(minutes);
        Collect c;
        WriteSetupPieces(head, lists, 1.0f, c);
        return c.pieces;
    }
    // Hands the bytes straight to the match's receiver, past the network object. The sender
    // argument is what the checks for the host and for known systems work on.
    void Deliver(const std::vector<std::uint8_t> &m, std::uint32_t sender)
    {
        mode.Net().RecvMessage(m.data(), int(m.size()), sender);
    }

    // Declared before mode because mode.level points at it: members are destroyed in reverse
    // order, so the layout outlives the mode.
    LevelLayout layout;
    NetMode mode;
};

TEST_F(NetMatch, ARemoteHumanJoiningGetsSetupWithTheStartIndexOfItsSlot)
{
    RecordingNetwork network; // the host, system 1
    mode.opponents = 2;       // slots 0-2: the player and two robots
    ASSERT_TRUE(mode.Enter());
    // Drops what Enter itself sent, so the messages counted below come from the join alone.
    network.sent.clear();
    NetProxy *proxy = mode.Net().RemotePlayerJoin("Ann", PodNetObject::HumanCraft, 0, 2);
    ASSERT_NE(proxy, nullptr);
    // The proxy is one base of the network player and the pod another, so the cast goes down to
    // NetworkPlayer first and then up to PlayerPod. Only then can the address be compared with the
    // one in the table.
    EXPECT_EQ(
        static_cast<PlayerPod *>(static_cast<NetworkPlayer *>(proxy)), TheMatch.participants[3]);
    const auto setups = GameMessages(network, GameMsg::Setup);
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(setups[0].to, 2u);
    EXPECT_TRUE(setups[0].reliable);
    WorldPieceView view;
    ASSERT_EQ(view.Parse(GameMsg::Setup, setups[0].bytes.data(), int(setups[0].bytes.size())),
        GameMsgFault::None);
    // Three non-enemy crafts in the slots before slot 3: start 3.
    Quaternion place, orientation;
    // The expected placement comes from the mode's own start function, so the test depends on the
    // index 3 and not on the numbers of the layout.
    mode.PlaceAtStart(3, place, orientation);
    EXPECT_EQ(view.setup.startPlace, place);
    EXPECT_EQ(view.setup.mode, MatchMode::Deathmatch);
    EXPECT_EQ(view.setup.lives, 3);
    // A computer craft of that system joins without a Setup.
    network.sent.clear();
    EXPECT_NE(mode.Net().RemotePlayerJoin("Bot", PodNetObject::ComputerCraft, 0, 2), nullptr);
    EXPECT_TRUE(GameMessages(network, GameMsg::Setup).empty());
}

TEST_F(NetMatch, ACraftAttachedBeforeTheHostsMatchStartsGetsSetupAsItStarts)
{
    // The joiner entered its match first: its craft's stand-in was made while
    // this host was still in the lobby (as the front end's callback does).
    RecordingNetwork network;
    mode.opponents = 2;
    NetProxy *early = MatchNetwork::AddRemoteObject("Ann", PodNetObject::HumanCraft, 0, 2);
    ASSERT_NE(early, nullptr);
    network.AddRemoteProxy(early, PodNetObject::HumanCraft, 5, network.FindSystem(2));
    ASSERT_TRUE(mode.Enter());
    EXPECT_EQ(
        static_cast<PlayerPod *>(static_cast<NetworkPlayer *>(early)), TheMatch.participants[1]);
    const auto setups = GameMessages(network, GameMsg::Setup);
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(setups[0].to, 2u);
    WorldPieceView view;
    ASSERT_EQ(view.Parse(GameMsg::Setup, setups[0].bytes.data(), int(setups[0].bytes.size())),
        GameMsgFault::None);
    // The host's own craft is in slot 0 before it: start 1.
    Quaternion place, orientation;
    mode.PlaceAtStart(1, place, orientation);
    EXPECT_EQ(view.setup.startPlace, place);
    // The two robots came after it.
    for (int slot = 2; slot <= 3; slot++) {
        ASSERT_NE(TheMatch.participants[slot], nullptr) << slot;
        EXPECT_TRUE(TheMatch.participants[slot]->IsComputerControlled()) << slot;
    }
}

TEST_F(NetMatch, ANinthCraftAndAnUnknownKindGetNoStandIn)
{
    RecordingNetwork network;
    ASSERT_TRUE(mode.Enter());
    LogCapture log;
    // With no opponents Enter fills only slot 0, so these joins take the remaining slots up to the
    // limit.
    for (int slot = 1; slot < MaxParticipants; slot++) {
        SCOPED_TRACE(slot);
        EXPECT_NE(mode.Net().RemotePlayerJoin("Crew", PodNetObject::ComputerCraft, 0, 4), nullptr);
    }
    // With the table full even a valid kind gives nullptr. The log count below stays at one for
    // both refused joins, so a full table does not write the line about an unknown type.
    EXPECT_EQ(mode.Net().RemotePlayerJoin("Ninth", PodNetObject::HumanCraft, 0, 4), nullptr);
    EXPECT_EQ(mode.Net().RemotePlayerJoin("Odd", 7, 0, 4), nullptr);
    EXPECT_EQ(log.Count("GamePlay::RemotePlayerJoin - Unknown type\n"), 1);
    // An enemy craft of a client is marked so.
    mode.Net().RemotePlayerLeave(dynamic_cast<NetProxy *>(TheMatch.participants[7]));
    EXPECT_EQ(TheMatch.participants[7], nullptr);
    NetProxy *enemy = mode.Net().RemotePlayerJoin("Indigo", PodNetObject::EnemyCraft, 0, 4);
    ASSERT_NE(enemy, nullptr);
    EXPECT_TRUE(TheMatch.participants[7]->IsIndigo());
    // A proxy that is in no table is ignored.
    mode.Net().RemotePlayerLeave(enemy);
    // The first call took the craft out of slot 7, so this one passes a pointer the table no
    // longer holds, and the slot must stay empty.
    mode.Net().RemotePlayerLeave(enemy);
    EXPECT_EQ(TheMatch.participants[7], nullptr);
}

// mode, lives and minutes are what the host's Setup claims, against the client's own 3, 3 and 3.
// line is the complete log line expected for the first value that differs.
struct MismatchCase {
    const char *name;
    int mode, lives, minutes;
    const char *line;
};

// The last two rows fix the order of the checks: mode before lives, and lives before time limit.
const MismatchCase Mismatches[] = {
    { "Mode", 1, 3, 3, "GamePlay::RecvSetup game mode mismatch\n" },
    { "Lives", 3, 5, 3, "GamePlay::RecvSetup lives mismatch\n" },
    { "TimeLimit", 3, 3, 10, "GamePlay::RecvSetup time limit mismatch\n" },
    // All three differ: the mode is checked first.
    { "AllThree", 2, 9, 9, "GamePlay::RecvSetup game mode mismatch\n" },
    { "LivesAndTime", 3, 9, 9, "GamePlay::RecvSetup lives mismatch\n" },
};

class SetupMismatch : public NetMatch, public testing::WithParamInterface<MismatchCase> { };

TEST_P(SetupMismatch, LogsItsLineAndReturnsToTheFrontEndChangingNothing)
{
    ClientNetwork network;
    ASSERT_TRUE(mode.Enter());
    // This pod is the witness: an applied Setup would replace the world, so finding the same
    // pointer alone in the list proves that nothing was touched.
    Pod *before = mode.AddPod(CargoPodKind);
    ASSERT_NE(before, nullptr);
    network.sent.clear();
    // Two entries against the one pod already there, so a world built from this Setup would also
    // show in the count.
    const WorldPodEntry pods[2] = {};
    const auto pieces = HostSetup(
        { pods, 2, nullptr, 0, nullptr, 0 }, GetParam().mode, GetParam().lives, GetParam().minutes);
    LogCapture log;
    Deliver(pieces[0], 2);
    // Counting the common ending shows that checking stops at the first difference. With all three
    // values wrong, there is still one line.
    EXPECT_EQ(log.Count("mismatch\n"), 1);
    EXPECT_TRUE(log.Has(GetParam().line));
    EXPECT_EQ(mode.nextState, NextState::FrontEnd);
    EXPECT_EQ(TheMatch.pods.count, 1);
    EXPECT_EQ(TheMatch.pods.items[0], before);
    // Ready tells the others that the world was taken over, so a refused Setup must not send it.
    EXPECT_TRUE(GameMessages(network, GameMsg::Ready).empty());
}

INSTANTIATE_TEST_SUITE_P(NetMatch, SetupMismatch, testing::ValuesIn(Mismatches),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(NetMatch, AClientBuildsTheHostsWorldAndEntersAPodWithHealthZeroInactive)
{
    ClientNetwork network;
    ASSERT_TRUE(mode.Enter());
    network.sent.clear();
    WorldPodEntry pods[3];
    pods[0].kind = CargoPodKind;
    // A pod with health 0 is still created and listed, which keeps its place in the order, but it
    // enters disabled. Of the three entries, two arrive.
    pods[0].health = 0.0f;
    pods[1].kind = FuelPodKind;
    pods[1].health = 0.5f;
    pods[1].place = PlacementOf(0.5f, 0.2f);
    pods[2].kind = MainPodKind; // not a kind the pool gives: skipped
    const auto pieces = HostSetup({ pods, 3, nullptr, 0, nullptr, 0 });
    // Only pieces[0] is delivered below, so the test first makes sure that this small world fits
    // into one piece.
    ASSERT_EQ(pieces.size(), 1u);
    Deliver(pieces[0], 2);
    ASSERT_EQ(TheMatch.pods.count, 2);
    EXPECT_EQ(TheMatch.pods.items[0]->health, 0.0f);
    EXPECT_TRUE(TheMatch.pods.items[0]->disabled);
    EXPECT_NEAR(TheMatch.pods.items[1]->health, 0.5f, 1e-4f);
    EXPECT_EQ(TheMatch.pods.items[1]->place, pods[1].place);
    // The live count of its kind includes the fuel pod, which came with health 0.5 and so is
    // active.
    EXPECT_EQ(mode.livePods[FuelPodKind], 1);
    // The local craft starts where the host put it, with the mode's lives.
    ASSERT_NE(TheMatch.participants[0], nullptr);
    EXPECT_EQ(TheMatch.participants[0]->place, PlacementOf(0.2f, 0.1f));
    EXPECT_EQ(TheMatch.participants[0]->lives, 3);
    // Ready to both systems of the table.
    const auto ready = GameMessages(network, GameMsg::Ready);
    ASSERT_EQ(ready.size(), 2u);
    EXPECT_EQ(ready[0].to, 2u);
    EXPECT_EQ(ready[1].to, 4u);
}

TEST_F(NetMatch, TheLargestWorldArrivesWholeInPiecesAndReadyFollowsTheLast)
{
    ClientNetwork network;
    ASSERT_TRUE(mode.Enter());
    // What the pool holds of each kind, 256 pods in all.
    const int kinds[][2] = { { CargoPodKind, 56 }, { CannonPodKind, 36 }, { EnginePodKind, 12 },
        { FuelPodKind, 16 }, { SolarPanelKind, 26 }, { BombPodKind, 3 }, { MinePodKind, 4 },
        { MissilePodKind, 16 }, { TurretPodKind, 56 }, { ClusterPodKind, 10 },
        { SatelliteKind, 18 }, { PrisonerKind, 3 } };
    std::vector<WorldPodEntry> pods;
    for (const auto &k : kinds) {
        for (int i = 0; i < k[1]; i++) {
            WorldPodEntry e;
            e.kind = std::uint16_t(k[0]);
            pods.push_back(e);
        }
    }
    // Guards the table above: if a pool size changes, the test stops here and not at a confusing
    // count further down.
    ASSERT_EQ(pods.size(), 256u);
    std::vector<WorldAsteroidEntry> asteroids(224);
    for (int i = 0; i < 224; i++) {
        // Gives 150 asteroids of size 0, 60 of size 1 and 14 of size 2, together 224.
        asteroids[std::size_t(i)].sizeClass = std::uint16_t(i < 150 ? 0 : i < 210 ? 1 : 2);
    }
    std::vector<Quaternion> capsules(10);
    const auto pieces = HostSetup({ pods.data(), 256, asteroids.data(), 224, capsules.data(), 10 });
    ASSERT_GE(pieces.size(), 4u);
    network.sent.clear();
    for (std::size_t i = 0; i < pieces.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_LE(int(pieces[i].size()), kMaxPayload);
        // Checked before each delivery, the last included, so a Ready sent after an earlier piece
        // would be caught. Once the loop ends, the two Readys can only come from the final piece.
        EXPECT_TRUE(GameMessages(network, GameMsg::Ready).empty());
        Deliver(pieces[i], 2);
    }
    EXPECT_EQ(TheMatch.pods.count, 256);
    EXPECT_EQ(TheMatch.asteroids.count, 224);
    EXPECT_EQ(TheMatch.capsules.count, 10);
    for (int i = 0; i < TheMatch.pods.count; i++) {
        // The order must survive the split into pieces, so that index i on the client is the same
        // pod as index i in the host's list.
        EXPECT_EQ(TheMatch.pods.items[i]->kind, pods[std::size_t(i)].kind);
    }
    EXPECT_EQ(GameMessages(network, GameMsg::Ready).size(), 2u);
    // A stray continuation is refused.
    LogCapture log;
    // The last piece has already completed the Setup, so sending it again continues nothing. It is
    // refused as message 6, and the world keeps its 256 pods.
    Deliver(pieces.back(), 2);
    EXPECT_EQ(log.Count("refused message 6"), 1);
    EXPECT_EQ(TheMatch.pods.count, 256);
}

TEST_F(NetMatch, TheHostsMessagesFromAnotherSystemAreRefusedWithOneLine)
{
    ClientNetwork network;
    ASSERT_TRUE(mode.Enter());
    const WorldPodEntry pods[1] = {};
    const auto pieces = HostSetup({ pods, 1, nullptr, 0, nullptr, 0 });
    std::uint8_t quit[ResultsMessage::Size];
    ResultsMessage results;
    // With final at 0 this is the message a leaving host sends. Coming from the host it would move
    // the client to the front end.
    results.final = 0;
    results.Encode(quit);
    LogCapture log;
    // System 4 belongs to the session, so the refusal rests on its not being the host and not on
    // its being unknown.
    Deliver(pieces[0], 4);
    mode.Net().RecvMessage(quit, ResultsMessage::Size, 4);
    EXPECT_EQ(
        log.Count("GamePlay::OnMessage refused message 1 from 00000004: not from the host"), 1);
    EXPECT_EQ(log.Count("GamePlay::OnMessage refused message 4 from 00000004"), 1);
    EXPECT_EQ(TheMatch.pods.count, 0);
    // Neither message had an effect: the Setup added no pod, and the quit did not change the next
    // state.
    EXPECT_EQ(mode.nextState, NextState::Stay);
}

TEST_F(NetMatch, TheHostLeavingSendsFinalZeroAndClientsShowEndHost)
{
    {
        RecordingNetwork host;
        ASSERT_TRUE(mode.Enter());
        host.sent.clear();
        mode.Net().QuitMatch();
        const auto sent = GameMessages(host, GameMsg::Results);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].to, 0u); // to all
        // 20 bytes of header and fields plus eight rows of 36 bytes make 308, however many rows
        // are in use. The final byte comes directly after the six bytes of type word and clock, at
        // offset 6.
        ASSERT_EQ(sent[0].bytes.size(), 308u);
        EXPECT_EQ(sent[0].bytes[6], 0); // final 0
        // The same mode object plays both sides in turn, so the host's match must be left before
        // the client's is entered.
        mode.Leave();

        ClientNetwork client;
        ASSERT_TRUE(mode.Enter());
        // Set to a value other than zero, so the zero checked at the end shows that the quit
        // message emptied the table.
        Results.rowCount = 2;
        mode.Net().RecvMessage(sent[0].bytes.data(), 308, 2);
    }
    EXPECT_STREQ(Results.title, GameMessageTexts[GameText::EndHost]);
    EXPECT_EQ(mode.nextState, NextState::FrontEnd);
    EXPECT_EQ(Results.rowCount, 0);
}

TEST_F(NetMatch, TheSameAwardWithinTwoSecondsIsShownOnce)
{
    RecordingNetwork network;
    mode.opponents = 1;
    ASSERT_TRUE(mode.Enter());
    ASSERT_NE(TheMatch.viewedCraft, nullptr);
    network.sent.clear();
    // Counts only lines that hold text, because LineCount may include empty ones. Tests compare it
    // with the count before, since entering the match can already have shown something.
    const auto lines = [] {
        int n = 0;
        for (int i = 0; i < TheMatch.viewedCraft->messages.LineCount(); i++) {
            n += !TheMatch.viewedCraft->messages.LineAt(i).text.empty();
        }
        return n;
    };
    const int before = lines();
    ElapsedTime = 100.0f;
    mode.Net().SendAward(
        TheMatch.participants[0], TheMatch.participants[1], GameText::HasKilledPlayer);
    // 1.5 seconds after the first award, so inside the two seconds: the line is held back,
    // although the message still goes out.
    ElapsedTime = 101.5f;
    mode.Net().SendAward(
        TheMatch.participants[0], TheMatch.participants[1], GameText::HasKilledPlayer);
    EXPECT_EQ(lines(), before + 1);
    const std::string line = TheMatch.viewedCraft->messages.LineAt(0).text;
    EXPECT_NE(line.find(TheMatch.participants[0]->name), std::string::npos);
    EXPECT_NE(line.find(TheMatch.participants[1]->name), std::string::npos);
    // Sent each time, unreliably; the receivers filter too.
    const auto sent = GameMessages(network, GameMsg::Award);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent[0].reliable);
    // 2.5 seconds after the award that was shown, but only 1.0 after the one held back. That it
    // appears proves the two seconds run from the last award shown, so repeated awards cannot keep
    // pushing the next one away.
    ElapsedTime = 102.5f;
    mode.Net().SendAward(
        TheMatch.participants[0], TheMatch.participants[1], GameText::HasKilledPlayer);
    EXPECT_EQ(lines(), before + 2);
}

TEST_F(NetMatch, AnAwardThatCouldNotBeShownDoesNotHoldBackTheNextOne)
{
    RecordingNetwork network;
    mode.opponents = 1;
    ASSERT_TRUE(mode.Enter());
    PlayerPod *viewed = TheMatch.viewedCraft;
    ASSERT_NE(viewed, nullptr);
    // Works on the saved pointer and not on TheMatch.viewedCraft, because the test sets that to
    // null for a while.
    const auto shown = [viewed] {
        int n = 0;
        for (int i = 0; i < viewed->messages.LineCount(); i++) {
            n += !viewed->messages.LineAt(i).text.empty();
        }
        return n;
    };
    const int before = shown();
    ElapsedTime = 200.0f;
    TheMatch.viewedCraft = nullptr; // no craft viewed: nothing to show it on
    mode.Net().SendAward(
        TheMatch.participants[0], TheMatch.participants[1], GameText::HasKilledPlayer);
    TheMatch.viewedCraft = viewed;
    // Only half a second later, well inside the two seconds. The award still appears, so the time
    // of an award may be recorded only once it has really been shown.
    ElapsedTime = 200.5f;
    mode.Net().SendAward(
        TheMatch.participants[0], TheMatch.participants[1], GameText::HasKilledPlayer);
    EXPECT_EQ(shown(), before + 1);
}

TEST_F(NetMatch, TheMatchWaitsWhileAProxysOwnerIsNotPlaying)
{
    {
        RecordingNetwork network;
        ASSERT_TRUE(mode.Enter());
        EXPECT_FALSE(mode.WaitingForPeers());
        NetProxy *proxy = mode.Net().RemotePlayerJoin("Ann", PodNetObject::HumanCraft, 0, 2);
        ASSERT_NE(proxy, nullptr);
        // Joining puts the craft into the match's table. This also registers it with the network
        // under system 2, whose status then decides whether the match waits.
        network.AddRemoteProxy(proxy, PodNetObject::HumanCraft, 5, network.FindSystem(2));
        EXPECT_TRUE(mode.WaitingForPeers());
        // Nothing but the owner's status changes here, and the wait ends, so the answer is worked
        // out afresh on each call.
        network.FindSystem(2)->status = 2;
        EXPECT_FALSE(mode.WaitingForPeers());
        mode.Leave();
    }
    // The network was destroyed with the block above, so this match is entered without one and has
    // nobody to wait for.
    ASSERT_TRUE(mode.Enter());
    EXPECT_FALSE(mode.WaitingForPeers()); // offline
}

TEST_F(NetMatch, ALevelAddsToTheWorldAndItsLastLevelBitBringsTheFinale)
{
    ClientNetwork network;
    ASSERT_TRUE(mode.Enter());
    WorldPodEntry first[1];
    first[0].kind = CargoPodKind;
    // A Setup builds the world first, because the point is that the Level's two pods are added
    // behind this one. The total becomes 3, with the new pods at indices 1 and 2.
    Deliver(HostSetup({ first, 1, nullptr, 0, nullptr, 0 })[0], 2);
    ASSERT_EQ(TheMatch.pods.count, 1);
    network.sent.clear();
    WorldPodEntry pods[2];
    pods[0].kind = MinePodKind;
    pods[1].kind = TurretPodKind;
    LevelHead head;
    head.level = 4;
    // The flag alone asks for the finale. The client hands that on to the mode, where NetMode
    // notes it.
    head.flags = WorldLayout::LastLevelBit;
    Collect c;
    WriteLevelPieces(head, { pods, 2, nullptr, 0, nullptr, 0 }, 1.0f, c);
    Deliver(c.pieces[0], 2);
    ASSERT_EQ(TheMatch.pods.count, 3);
    EXPECT_EQ(TheMatch.pods.items[1]->kind, MinePodKind);
    EXPECT_EQ(TheMatch.pods.items[2]->kind, TurretPodKind);
    EXPECT_GT(TheMatch.pods.items[2]->health, 0.0f);
    EXPECT_TRUE(mode.finaleTaken);
    // The list was cleared after the Setup, so these two Readys answer the Level: it is
    // acknowledged to both systems just as a Setup is.
    EXPECT_EQ(GameMessages(network, GameMsg::Ready).size(), 2u);
}

TEST_F(NetMatch, ASpectatorGetsTheWorldWithoutAStartAndIsListedOnce)
{
    RecordingNetwork network;
    ASSERT_TRUE(mode.Enter());
    network.sent.clear();
    std::uint8_t claim[kMessageHeaderSize];
    BuildSignal(claim, GameMsg::Spectator, 1.0f);
    mode.Net().RecvMessage(claim, kMessageHeaderSize, 4);
    // A repeated claim must not add a second entry, but it is answered with another Setup, so the
    // counts below are one spectator and two Setups.
    mode.Net().RecvMessage(claim, kMessageHeaderSize, 4);
    EXPECT_EQ(mode.Net().SpectatorCount(), 1);
    EXPECT_EQ(mode.Net().Spectator(0), 4u);
    const auto setups = GameMessages(network, GameMsg::Setup);
    ASSERT_EQ(setups.size(), 2u);
    EXPECT_EQ(setups[0].to, 4u);
    WorldPieceView view;
    ASSERT_EQ(view.Parse(GameMsg::Setup, setups[0].bytes.data(), int(setups[0].bytes.size())),
        GameMsgFault::None);
    // A spectator has no craft to place, so its Setup carries the identity placement where a
    // joining craft would find its start.
    EXPECT_EQ(view.setup.startPlace, Quaternion::Identity);
    // From a system the session does not know: nothing.
    mode.Net().RecvMessage(claim, kMessageHeaderSize, 64);
    EXPECT_EQ(mode.Net().SpectatorCount(), 1);
}

TEST_F(NetMatch, ReadyIsAnsweredWithTheLocalCraftsConfigAndOnTheHostWithReady)
{
    RecordingNetwork network;
    ASSERT_TRUE(mode.Enter());
    network.sent.clear();
    std::uint8_t ready[kMessageHeaderSize];
    BuildSignal(ready, GameMsg::Ready, 1.0f);
    // A Ready is answered to its sender only. System 4 gets neither the craft's config nor the
    // host's own Ready.
    mode.Net().RecvMessage(ready, kMessageHeaderSize, 2);
    const auto configs = network.Objects(1);
    ASSERT_EQ(configs.size(), 1u);
    EXPECT_EQ(configs[0].to, 2u);
    const auto answers = GameMessages(network, GameMsg::Ready);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].to, 2u);
}

TEST_F(NetMatch, ChatFromTheNetworkIsCutAndShownPrintable)
{
    RecordingNetwork network;
    ASSERT_TRUE(mode.Enter());
    ASSERT_NE(TheMatch.viewedCraft, nullptr);
    // The name and the text each hold a control character, 0x1b and 0x07, and each is shown as a
    // question mark. The name is also cut, so its ending never reaches the screen.
    mode.Net().RecvText("hi\x07there", "Bob\x1b[2Jwith-a-name-far-too-long");
    // The three lines are joined because name and text together may not fit on one.
    const std::string line = TheMatch.viewedCraft->messages.LineAt(0).text
        + TheMatch.viewedCraft->messages.LineAt(1).text
        + TheMatch.viewedCraft->messages.LineAt(2).text;
    EXPECT_NE(line.find("Bob?[2Jwith-a-name-far"), std::string::npos) << line;
    EXPECT_EQ(line.find("too-long"), std::string::npos) << line;
    EXPECT_NE(line.find("hi?there"), std::string::npos) << line;
}

TEST_F(NetMatch, LeavingLetsGoOfTheRemoteStandIns)
{
    RecordingNetwork network;
    ASSERT_TRUE(mode.Enter());
    NetProxy *proxy = mode.Net().RemotePlayerJoin("Ann", PodNetObject::HumanCraft, 0, 2);
    ASSERT_NE(proxy, nullptr);
    network.AddRemoteProxy(proxy, PodNetObject::HumanCraft, 5, network.FindSystem(2));
    // Makes sure the proxy can be found before leaving. Without this, the nullptr after Leave
    // would prove nothing.
    ASSERT_EQ(network.FindProxy(5, 2), proxy);
    mode.Leave();
    EXPECT_EQ(network.FindProxy(5, 2), nullptr);
    EXPECT_EQ(network.GetContext(), nullptr);
}

TEST_F(NetMatch, TheTestSwitchLogsTheSameWorldHashOnTheHostAndTheClient)
{
    setenv("TETHERIX_NET_TRACE", "1", 1);
    std::string sent, applied;
    // The groups are 1 the word Sent or Applied, 2 pods, 3 asteroids, 4 capsules and 5 the hash in
    // eight hex digits. One pattern therefore reads the line of either side.
    const std::regex hash("NetTrace Setup(Sent|Applied) pods (\\d+) asteroids (\\d+) capsules "
                          "(\\d+) hash ([0-9a-f]{8})");
    {
        RecordingNetwork host;
        ASSERT_TRUE(mode.Enter());
        for (int kind : { CargoPodKind, FuelPodKind, MinePodKind }) {
            ASSERT_NE(mode.AddPod(kind), nullptr);
        }
        ASSERT_NE(mode.AddAsteroid(1), nullptr);
        LogCapture log;
        ASSERT_NE(mode.Net().RemotePlayerJoin("Ann", PodNetObject::HumanCraft, 0, 2), nullptr);
        const auto setups = GameMessages(host, GameMsg::Setup);
        ASSERT_EQ(setups.size(), 1u);
        std::smatch m;
        // The match results point into the searched string, so the log text needs a variable that
        // lives as long as they are read.
        const std::string text = log.Text();
        ASSERT_TRUE(std::regex_search(text, m, hash)) << text;
        EXPECT_EQ(m[2], "3");
        EXPECT_EQ(m[3], "1");
        // Copied out now, because m is used again for the client's line.
        sent = m[5];
        mode.Leave();

        ClientNetwork client;
        ASSERT_TRUE(mode.Enter());
        LogCapture clientLog;
        // The client gets the very bytes the host sent, so equal hashes mean that the world
        // survived both writing and applying.
        Deliver(setups[0].bytes, 2);
        const std::string clientText = clientLog.Text();
        ASSERT_TRUE(std::regex_search(clientText, m, hash)) << clientText;
        EXPECT_EQ(m[1], "Applied");
        applied = m[5];
    }
    unsetenv("TETHERIX_NET_TRACE");
    EXPECT_EQ(sent, applied);
}

TEST_F(NetMatch, TheHostSendsTheResultsAndAClientTakesThemToTheExitPicture)
{
    std::vector<std::uint8_t> sent;
    {
        RecordingNetwork host;
        mode.opponents = 1;
        ASSERT_TRUE(mode.Enter());
        // Puts the robot above the local player, so the first row must be slot 1's. A table left
        // in slot order would fail the last check.
        TheMatch.participants[1]->score = 7.0f;
        host.sent.clear();
        mode.Net().SendResults(GameText::EndTimeExp, 0);
        const auto results = GameMessages(host, GameMsg::Results);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].reliable);
        sent = results[0].bytes;
        ASSERT_EQ(sent.size(), 308u);
        // The offsets follow the layout: final at 6, title at 7, value at 8, winner at 12 to 17,
        // mode at 18, row count at 19, and the rows from 20 on.
        EXPECT_EQ(sent[6], 1);                    // final
        EXPECT_EQ(sent[7], GameText::EndTimeExp); // title
        EXPECT_EQ(sent[19], 2);                   // two rows
        mode.Leave();
    }
    ClientNetwork client;
    ASSERT_TRUE(mode.Enter());
    mode.Net().RecvMessage(sent.data(), int(sent.size()), 2);
    // With final at 1 the client goes by way of the exit picture and reaches the front end after
    // it. With final at 0 it goes to the front end directly.
    EXPECT_EQ(mode.nextState, NextState::ExitPicture);
    EXPECT_EQ(ExitNextState, NextState::FrontEnd);
    EXPECT_STREQ(Results.title, GameMessageTexts[GameText::EndTimeExp]);
    ASSERT_EQ(Results.rowCount, 2);
    // The robot scored highest.
    EXPECT_EQ(Results.rows[0].score, 7.0f);
}

struct NoticeCase {
    const char *name;
    int which; // 0 lost, 1 joined, 2 left
    int text;
};

const NoticeCase Notices[] = {
    { "SessionLost", 0, GameText::UILostConn },
    { "SystemJoined", 1, GameText::PlayerJoin },
    { "SystemLeft", 2, GameText::PlayerLeave },
};

class Notice : public NetMatch, public testing::WithParamInterface<NoticeCase> { };

TEST_P(Notice, ShowsItsTextOnTheViewedCraft)
{
    RecordingNetwork network;
    ASSERT_TRUE(mode.Enter());
    ASSERT_NE(TheMatch.viewedCraft, nullptr);
    NetSystem *system = network.FindSystem(2);
    switch (GetParam().which) {
    case 0:
        mode.Net().SessionLost();
        break;
    case 1:
        mode.Net().SystemJoined(system);
        break;
    default:
        mode.Net().SystemLeft(system);
        break;
    }
    const std::string line = TheMatch.viewedCraft->messages.LineAt(0).text;
    // Position 0 means that the line begins with the text. The loss of the session names nobody,
    // while joining and leaving also show the system's name.
    EXPECT_EQ(line.find(GameMessageTexts[GetParam().text]), 0u) << line;
    if (GetParam().which != 0) {
        EXPECT_NE(line.find("owner"), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(NetMatch, Notice, testing::ValuesIn(Notices),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(NetMatch, TheFinaleTurnsTheShortWayAndRefusesANaNAngle)
{
    ClientNetwork network;
    ASSERT_TRUE(mode.Enter());
    TheMatch.finale = ThePlayerPool.TakeFinale();
    ASSERT_NE(TheMatch.finale, nullptr);
    // The received angle is almost a full turn ahead, or 0.2 behind going the short way. The
    // client moves a fifth of that: 0.1 - 0.2 * 0.2 = 0.06. Without wrapping the difference it
    // would turn forward to about 1.32.
    TheMatch.finale->angle = 0.1f;
    // Zero latency keeps travel time out of the expected numbers.
    network.FindSystem(2)->latency = 0.0f;
    FinalePlacementMessage m;
    m.place = PlacementOf(0.4f, 0.2f);
    m.angle = 2.0f * 3.14159265f - 0.1f; // 0.2 behind, the short way
    std::uint8_t bytes[FinalePlacementMessage::Size];
    m.Encode(bytes, 1.0f);
    mode.Net().RecvMessage(bytes, FinalePlacementMessage::Size, 2);
    EXPECT_NEAR(TheMatch.finale->angle, 0.06f, 1e-4f);
    // The place is taken over at once, while the angle only eases towards the received one.
    EXPECT_EQ(TheMatch.finale->transform.place, m.place);
    LogCapture log;
    m.angle = std::nanf("");
    m.Encode(bytes, 1.0f);
    // This one comes from the host, so it is refused for its angle alone. The next has a good
    // angle but the wrong sender, which gives two refusals and an unchanged finale.
    mode.Net().RecvMessage(bytes, FinalePlacementMessage::Size, 2);
    m.angle = 1.0f;
    m.Encode(bytes, 1.0f);
    mode.Net().RecvMessage(bytes, FinalePlacementMessage::Size, 4); // not the host
    EXPECT_EQ(log.Count("refused message 41"), 2);
    EXPECT_NEAR(TheMatch.finale->angle, 0.06f, 1e-4f);
    // The test took the finale from the pool by hand, so it gives it back and clears the pointer
    // before TearDown leaves the match.
    ThePlayerPool.ReturnFinale(TheMatch.finale);
    TheMatch.finale = nullptr;
}

TEST_F(NetMatch, TheFinalesDestructionIsTakenFromAnyMachineOfTheSession)
{
    ClientNetwork network; // the host is system 2; system 4 is another client
    ASSERT_TRUE(mode.Enter());
    TheMatch.finale = ThePlayerPool.TakeFinale();
    ASSERT_NE(TheMatch.finale, nullptr);
    FinaleExplodeMessage m;
    m.destroyer = ObjectRef {};
    std::uint8_t bytes[FinaleExplodeMessage::Size];
    m.Encode(bytes, 1.0f);
    // refusal is the reason expected in the log line. nullptr means the message is taken and
    // nothing is logged.
    struct Case {
        const char *name;
        std::uint32_t sender;
        int length;
        const char *refusal; // nullptr: taken
    };
    const Case cases[] = {
        { "FromTheHost", 2, FinaleExplodeMessage::Size, nullptr },
        { "FromAnotherClient", 4, FinaleExplodeMessage::Size, nullptr },
        { "FromAStranger", 9, FinaleExplodeMessage::Size, "not from a machine of the session" },
        { "FromNoSystem", 0, FinaleExplodeMessage::Size, "not from a machine of the session" },
        { "TooShort", 4, FinaleExplodeMessage::Size - 1, "length" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A message that is taken leaves the finale exploding, so each case starts again from
        // walking. Otherwise a later refusal could not be told from a success.
        TheMatch.finale->state = Finale::Walking;
        LogCapture log;
        mode.Net().RecvMessage(bytes, c.length, c.sender);
        // Both sides are truth values: the finale explodes exactly when the case expects no
        // refusal.
        EXPECT_EQ(TheMatch.finale->state == Finale::Exploding, c.refusal == nullptr);
        EXPECT_EQ(log.Count("refused message 42"), c.refusal ? 1 : 0);
        if (c.refusal) {
            EXPECT_EQ(log.Count(c.refusal), 1);
        }
    }
    // The castles and the placement stay the host's alone.
    FinalePlacementMessage placement;
    placement.place = PlacementOf(0.4f, 0.2f);
    std::uint8_t place[FinalePlacementMessage::Size];
    placement.Encode(place, 1.0f);
    const FinaleCastlesMessage castles;
    std::uint8_t feet[FinaleCastlesMessage::Size];
    castles.Encode(feet, 1.0f);
    LogCapture log;
    // The same sender whose explosion was accepted above is refused here, so the wider rule holds
    // for message 42 and not for 40 and 41.
    mode.Net().RecvMessage(place, FinalePlacementMessage::Size, 4);
    mode.Net().RecvMessage(feet, FinaleCastlesMessage::Size, 4);
    EXPECT_EQ(log.Count("refused message 41 from 00000004: not from the host"), 1);
    EXPECT_EQ(log.Count("refused message 40 from 00000004: not from the host"), 1);
    ThePlayerPool.ReturnFinale(TheMatch.finale);
    TheMatch.finale = nullptr;
}

TEST_F(NetMatch, TheGameOverScreenKeepsRemoteObjectsInTheMatchsTables)
{
    GameOver screen;
    NetProxy *craft = screen.RemotePlayerJoin("Ann", PodNetObject::HumanCraft, 0, 2);
    ASSERT_NE(craft, nullptr);
    // No match was entered, so slot 0 is empty, yet the remote craft goes into slot 1.
    EXPECT_EQ(dynamic_cast<NetProxy *>(TheMatch.participants[1]), craft);
    EXPECT_EQ(screen.RemotePlayerJoin("Odd", 9, 0, 2), nullptr);
    screen.RemotePlayerLeave(craft);
    EXPECT_EQ(TheMatch.participants[1], nullptr);
}

} // namespace
