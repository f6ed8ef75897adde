// Crafts in network play on code-built models: the local craft's reports, the
// proxy of a remote craft applying configs, shots, couplings, kills and
// states, and the refusal of damaged and hostile messages.
#include "core/app.h"
#include "net/net_pack.h"
#include "tests/support/log_capture.h"
#include "tests/world/castles/prisoner_holders.h"
#include "tests/world/crafts/craft_fixture.h"
#include "tests/world/pools/net_fixture.h"
#include "world/castles/castle.h"
#include "world/pods/prisoner.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A match that names its crafts on the wire and resolves references.
class NetMatch : public CraftMatch {
public:
    // System 0 means a pod of the match's table, found by object id alone. Any other system is
    // looked up in `named`, where the system and the id must both agree. No match gives null.
    Pod *ResolveObject(std::uint32_t system, std::uint16_t id) override
    {
        if (system == 0) {
            for (Pod *p : table) {
                if (p->objectId == id) {
                    return p;
                }
            }
            return nullptr;
        }
        for (const Named &n : named) {
            if (n.system == system && n.id == id) {
                return n.pod;
            }
        }
        return nullptr;
    }
    // The way back from a pod to its wire name, for the entries of `named` alone. A pod that is
    // just in `table` gives false and leaves `system` and `id` as they were, so the result has to
    // be checked before either is read.
    bool ObjectNode(const Pod *pod, std::uint32_t &system, std::uint16_t &id) override
    {
        for (const Named &n : named) {
            if (n.pod == pod) {
                system = n.system;
                id = n.id;
                return true;
            }
        }
        return false;
    }
    // A main pod's or castle's passenger list takes the prisoner.
    bool AcceptPrisoner(Pod *holder, Prisoner *prisoner) override
    {
        return BoardPrisoner(holder, prisoner);
    }
    void RemovePrisoner(Pod *holder, Prisoner *prisoner) override
    {
        UnboardPrisoner(holder, prisoner);
    }
    // Accepts the request whatever the number and notes it, so that a test can read afterwards
    // which capsule was asked for. The pod is ignored.
    bool CapsuleTakesPrisoner(int id, Pod *) override
    {
        capsules.push_back(id);
        return true;
    }
    // A pod with the pair that names it on the wire. The pointer is borrowed: the pod belongs to
    // its pool.
    struct Named {
        Pod *pod;
        std::uint32_t system;
        std::uint16_t id;
    };
    std::vector<Named> named;
    std::vector<int> capsules;
};

// Sets up one remote craft, the proxy of object 5 on system 2, and hands it messages directly
// through its Receive instead of through a transport. What this machine would send collects in
// `network`. Fixture members are made anew for each test, so neither the recorded messages nor the
// match's tables carry over.
class NetCraftTest : public CraftWorld {
protected:
    // The base set-up runs first because the proxy is taken from the player pool it prepares. The
    // proxy is then known in two places under the same pair, 2 and 5: to the network as a remote
    // object and to the match for resolving references. Both have to agree with the defaults of
    // Header.
    void SetUp() override
    {
        CraftWorld::SetUp();
        CurrentMatch = &netMatch;
        ElapsedTime = 100.0f;
        proxy = ThePlayerPool.TakeNetworkPlayer("Remote");
        ASSERT_NE(proxy, nullptr);
        network.AddRemoteProxy(proxy, 0, 5, network.FindSystem(2));
        Place(*proxy, 0.0f, 0.0f);
        proxy->state = PlayerPod::StateFlying;
        netMatch.named.push_back({ proxy, 2, 5 });
    }
    // The proxy leaves the network before the base takes down the pool that holds it. CurrentMatch
    // is cleared because it points at a member of this fixture, which goes away after the test.
    void TearDown() override
    {
        network.RemoveRemoteProxy(proxy);
        CurrentMatch = nullptr;
        ElapsedTime = 0.0f;
        CraftWorld::TearDown();
    }
    // A loose pod of the world pool in the match's table.
    Pod *LoosePod(int kind)
    {
        Pod *pod = TheWorldPool.AllocPod(kind);
        // AllocPod gives null when a row has run out. The table then gets no entry, since
        // ResolveObject reads every pod in it, and the null goes to the caller to check.
        if (pod) {
            Place(*pod, 0.3f, 0.2f);
            netMatch.table.push_back(pod);
        }
        return pod;
    }
    // The defaults name the proxy. The clock of 99 lies one second before the ElapsedTime of 100
    // that SetUp chooses.
    ObjectHeader Header(std::uint16_t owner = 2, std::uint16_t id = 5) const
    {
        ObjectHeader h;
        h.clock = 99.0f;
        h.owner = owner;
        h.objectId = id;
        return h;
    }
    // `sender` is the system the message comes from, apart from the owner written in its header,
    // so a test can make the two disagree. A length of zero or less ends this helper with a
    // failure before anything is delivered, but the calling test runs on.
    void Deliver(const std::uint8_t *m, int length, std::uint32_t sender = 2)
    {
        ASSERT_GT(length, 0);
        // Exactly the message's bytes, so that ASan sees any read past them.
        std::vector<std::uint8_t> exact(m, m + length);
        // Keeps the low four bits: a type byte of 0x35 would arrive as 0x05.
        exact[1] &= 0x0F; // the transport hands on the type without its family
        proxy->Receive(exact.data(), length, sender);
    }
    // The header names system 2 as owner whatever `sender` is, which is how a config from the
    // wrong system is made.
    void DeliverConfig(const CraftConfig &c, std::uint32_t sender = 2)
    {
        std::uint8_t out[MaxObjectMessage];
        Deliver(out, BuildCraftConfig(out, sizeof out, Header(), c), sender);
    }
    // The links of a local craft that docks the pods as DockBest does: the
    // same models give the proxy the same sites.
    CraftConfig ConfigOf(const std::vector<Pod *> &pods, Pod *prisoner)
    {
        PlayerCraft *local = ThePlayerPool.TakeHuman("Builder");
        Place(*local, 0.5f, 0.5f);
        for (Pod *p : pods) {
            // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this
            // function has to return a config.
            EXPECT_TRUE(DockBest(*local, p));
        }
        CraftConfig c;
        c.state = PlayerPod::StateFlying;
        c.lives = 3;
        const AssemblyView a = local->Assembly();
        // The count includes the craft itself while the list does not: two docked pods give two
        // links and a podCount of 3. For the same reason the list may take one entry less than
        // MaxConfigPods.
        c.podCount = 1 + AssemblyLinks(a, c.pods, MaxConfigPods - 1);
        // The prisoner is named by id without boarding the builder, so it is still loose when the
        // config reaches the proxy.
        if (prisoner) {
            c.prisoners[c.prisonerCount++] = prisoner->objectId;
        }
        // Undocks from the end because the assembly shrinks as pods leave it. Index 0 is the craft
        // and stays. Afterwards the pods are loose again, so the proxy can dock them or a second
        // config can be built from them.
        for (int i = local->assemblyCount - 1; i > 0; --i) {
            local->assembly[i]->Undock(false);
        }
        // Frees the slot for the next call. There are just two human crafts, and a test may call
        // this more than once.
        ThePlayerPool.ReturnPlayer(local);
        return c;
    }

    RecordingNetwork network;
    NetMatch netMatch;
    NetworkPlayer *proxy = nullptr;
};

// The craft is registered with the network before it docks, because the config is expected to go
// out from the docking itself, with no call to SendConfig.
TEST_F(NetCraftTest, ALocalCraftReportsItsAssemblyAndItsKillOnlyWhileOnline)
{
    PlayerCraft *craft = ThePlayerPool.TakeHuman("Player");
    ASSERT_NE(craft, nullptr);
    Place(*craft, 0.5f, 0.5f);
    craft->state = PlayerPod::StateFlying;
    network.RegisterObject(craft->GetNetObject());
    EXPECT_EQ(craft->GetNetObject()->GetKind(), PodNetObject::HumanCraft);
    ASSERT_TRUE(DockBest(*craft, LoosePod(CargoPodKind)));
    const auto configs = network.Objects(ObjCraftConfig);
    ASSERT_EQ(configs.size(), 1u);
    // Fourteen bytes for a lone craft and four for the one docked pod.
    EXPECT_EQ(configs[0].bytes.size(), 18u); // one pod, no prisoner
    EXPECT_TRUE(configs[0].reliable);
    CraftConfig back;
    ASSERT_EQ(ParseCraftConfig(configs[0].bytes.data(), 18, back), ObjectFault::None);
    // podCount counts the craft, so 2 means one link. That link is pods[0], and its parent is
    // SelfParentId because the pod sits directly on the craft.
    EXPECT_EQ(back.podCount, 2);
    EXPECT_EQ(back.pods[0].pod, craft->assembly[1]->objectId);
    EXPECT_EQ(back.pods[0].parent, SelfParentId);
    // A lone craft's config is fourteen bytes.
    craft->assembly[1]->Undock(false);
    craft->SendConfig(0);
    // Reads the newest config, so it does not matter whether the undocking sent one of its own
    // before it.
    EXPECT_EQ(network.Objects(ObjCraftConfig).back().bytes.size(), 14u);

    craft->KilledBy(nullptr);
    EXPECT_EQ(network.Objects(ObjKilledBy).size(), 1u);

    // Offline nothing goes out.
    network.active = false;
    // Counts messages of every type, so nothing else may slip out in place of the two asked for.
    const size_t before = network.sent.size();
    craft->SendConfig(0);
    craft->SendKilledBy(nullptr);
    EXPECT_EQ(network.sent.size(), before);
    network.active = true;
    network.UnregisterObject(craft->GetNetObject());
    ThePlayerPool.ReturnPlayer(craft);
}

// A config describes the whole assembly, and the proxy works out for itself what to dock, undock,
// board and unboard. All configs here carry the same header clock, so the one that arrives last is
// the one that stands.
TEST_F(NetCraftTest, ConfigsApplyAsDifferencesAndConverge)
{
    Pod *a = LoosePod(CargoPodKind);
    Pod *b = LoosePod(CargoPodKind);
    Pod *p = LoosePod(PrisonerKind);
    ASSERT_TRUE(a && b && p);
    const CraftConfig full = ConfigOf({ a, b }, p);
    ASSERT_EQ(full.podCount, 3);
    // Built from the same pod once the first builder has let it go: podCount 2 and no prisoner,
    // against 3 and one prisoner in `full`.
    const CraftConfig older = ConfigOf({ a }, nullptr);

    DeliverConfig(full);
    ASSERT_EQ(proxy->assemblyCount, 3);
    EXPECT_EQ(a->rootCraft, proxy);
    EXPECT_EQ(b->rootCraft, proxy);
    ASSERT_EQ(proxy->prisonerCount, 1);
    EXPECT_EQ(proxy->prisoners[0], p);
    EXPECT_EQ(proxy->lives, 3);

    // Repeated: nothing changes.
    DeliverConfig(full);
    EXPECT_EQ(proxy->assemblyCount, 3);
    EXPECT_EQ(proxy->prisonerCount, 1);

    // A late, older config takes the assembly back to it; the newest again
    // brings it forward.
    DeliverConfig(older);
    // The craft and `a` are left. What the older config does not name is let go, both the pod and
    // the prisoner.
    EXPECT_EQ(proxy->assemblyCount, 2);
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_EQ(proxy->prisonerCount, 0);
    DeliverConfig(full);
    EXPECT_EQ(proxy->assemblyCount, 3);
    EXPECT_EQ(proxy->prisonerCount, 1);
    // Not a message was sent back about any of it.
    EXPECT_TRUE(network.Objects(ObjCraftConfig).empty());
}

// A dock index out of range costs its own entry alone. The entry before it, the prisoner and the
// lives of the same message are still taken, and the message does not count as refused.
TEST_F(NetCraftTest, AnEntryWithABadDockIndexIsSkippedAndTheRestApplied)
{
    Pod *a = LoosePod(CargoPodKind);
    Pod *b = LoosePod(CargoPodKind);
    Pod *p = LoosePod(PrisonerKind);
    ASSERT_TRUE(a && b && p);
    CraftConfig c = ConfigOf({ a, b }, p);
    ASSERT_EQ(c.podCount, 3);
    // The next step damages entry 1, so the test first makes sure that this entry is `b`.
    // Otherwise the checks on `a` and `b` below would look at the wrong pods.
    ASSERT_EQ(c.pods[1].pod, b->objectId);
    c.pods[1].dock = 63; // a site no parent has
    LogCapture log;
    DeliverConfig(c);
    EXPECT_FALSE(log.Has("refused"));
    EXPECT_EQ(proxy->assemblyCount, 2);
    EXPECT_EQ(a->rootCraft, proxy);
    EXPECT_EQ(b->parent, nullptr);
    ASSERT_EQ(proxy->prisonerCount, 1);
    EXPECT_EQ(proxy->prisoners[0], p);
    EXPECT_EQ(proxy->lives, 3);
}

// Damaged messages arrive one after another at a proxy with nothing docked, so an assemblyCount
// above 1 would show that one of them had an effect. The undamaged config at the end shows that
// the proxy still listens.
TEST_F(NetCraftTest, HostileMessagesChangeNothing)
{
    Pod *a = LoosePod(CargoPodKind);
    ASSERT_NE(a, nullptr);
    CraftConfig c = ConfigOf({ a }, nullptr);
    LogCapture log;

    CraftConfig dock = c;
    dock.pods[0].dock = 63;
    DeliverConfig(dock);
    EXPECT_EQ(proxy->assemblyCount, 1);

    // The header still names system 2 as owner, but the message comes from system 4. For a config
    // the two must agree.
    DeliverConfig(c, 4); // a third system speaking for system 2's craft
    EXPECT_EQ(proxy->assemblyCount, 1);
    EXPECT_TRUE(log.Has("sender is not the owner"));

    std::uint8_t out[MaxObjectMessage];
    int n = BuildCraftConfig(out, sizeof out, Header(), c);
    // The message was built for one docked pod. Just the count byte changes, so the length no
    // longer fits it. Either log line will do, as the order of the two checks is not what matters
    // here.
    out[11] = 3; // n disagrees with the length
    Deliver(out, n);
    EXPECT_EQ(proxy->assemblyCount, 1);
    EXPECT_TRUE(log.Has("bad length") || log.Has("bad count"));

    // The same impossible dock index, this time in a single coupling instead of a whole config.
    // The pod has to stay loose.
    CoupleMessage couple;
    couple.link = { a->objectId, 63, SelfParentId };
    n = BuildCouple(out, sizeof out, Header(), couple);
    Deliver(out, n);
    EXPECT_EQ(a->parent, nullptr);

    FireMessage fire;
    fire.pod = SelfPodId;
    fire.shot = 0xFFFF;
    fire.muzzle = proxy->position;
    fire.direction = { 0, 0, 1 };
    Deliver(out, BuildFire(out, sizeof out, Header(), fire));
    // The direction is still a unit vector, so the zero vector reported in the log is the muzzle.
    fire.muzzle = {};
    Deliver(out, BuildFire(out, sizeof out, Header(), fire));
    EXPECT_TRUE(log.Has("zero vector"));

    // The good config still applies afterwards.
    DeliverConfig(c);
    EXPECT_EQ(proxy->assemblyCount, 2);
}

// The bad index goes first, while the shell has not yet been fired, so a shell out of the world
// proves that nothing was launched. The second message differs in the index alone, which shows
// that the index was the reason.
TEST_F(NetCraftTest, AShotOnAnArmedPodIsReplayedAndABadIndexRefused)
{
    // Cannons go on a frame of cargo pods.
    std::vector<Pod *> pods;
    for (int i = 0; i < 3; ++i) {
        pods.push_back(LoosePod(CargoPodKind));
    }
    Pod *cannon = LoosePod(CannonPodKind);
    ASSERT_NE(cannon, nullptr);
    // The cannon comes last in the list, so the three cargo pods are docked before it looks for a
    // site.
    pods.push_back(cannon);
    DeliverConfig(ConfigOf(pods, nullptr));
    // Without the cannon on the proxy the shot would have no armed pod to come from, and the check
    // that no shell flies would pass for the wrong reason.
    ASSERT_EQ(cannon->rootCraft, proxy);
    FireMessage fire;
    fire.pod = cannon->objectId;
    fire.shot = 0;
    fire.muzzle = cannon->position;
    fire.direction = { 0.0f, 0.0f, 1.0f };
    std::uint8_t out[MaxObjectMessage];
    LogCapture log;
    fire.shot = 0xFFFF;
    Deliver(out, BuildFire(out, sizeof out, Header(), fire));
    // The cast holds because this pod was asked for as CannonPodKind.
    auto *c = static_cast<CannonPod *>(cannon);
    EXPECT_FALSE(c->shell.InWorld());
    fire.shot = 0;
    Deliver(out, BuildFire(out, sizeof out, Header(), fire));
    EXPECT_TRUE(c->shell.InWorld());
}

// A kill has two ways in. One that arrives as a message is applied without being sent on, or the
// machines would keep passing it around; one that happens here is reported exactly once.
TEST_F(NetCraftTest, AKillIsTakenOnceAndNeverEchoed)
{
    std::uint8_t out[MaxObjectMessage];
    KilledByMessage kill;
    const int n = BuildKilledBy(out, sizeof out, Header(), kill);
    // From a third machine: kills come from whoever saw them.
    Deliver(out, n, 4);
    // Sender 4 is not the owner, yet the kill is taken, unlike the config that the same system
    // sends in HostileMessagesChangeNothing.
    EXPECT_EQ(proxy->state, PlayerPod::StateDying);
    EXPECT_TRUE(network.Objects(ObjKilledBy).empty());
    // About a craft already down: nothing changes.
    proxy->state = PlayerPod::StateDown;
    // The same bytes again, now from the owner. StateDown must not fall back to StateDying.
    Deliver(out, n);
    EXPECT_EQ(proxy->state, PlayerPod::StateDown);

    // Killed here, the proxy reports it in its owner's name.
    proxy->Reset();
    Place(*proxy, 0.0f, 0.0f);
    proxy->state = PlayerPod::StateFlying;
    proxy->Explode(nullptr);
    const auto sent = network.Objects(ObjKilledBy);
    // A single message in all, so the two kills delivered above added none.
    ASSERT_EQ(sent.size(), 1u);
    ObjectHeader h;
    ASSERT_TRUE(h.Decode(sent[0].bytes.data(), 16));
    // The owner's id, 2, and not 1, the id of this machine, which is the sender.
    EXPECT_EQ(h.owner, 2);
    EXPECT_EQ(h.objectId, 5);
}

TEST_F(NetCraftTest, PrisonersBoardByCouplingAndLeaveForACapsule)
{
    Pod *p = LoosePod(PrisonerKind);
    Pod *missing = nullptr;
    ASSERT_NE(p, nullptr);
    LogCapture log;
    std::uint8_t out[MaxObjectMessage];
    CoupleMessage couple;
    // PassengerDock in place of a site index sends the prisoner to the passenger list instead of
    // docking it as a pod.
    couple.link = { p->objectId, PassengerDock, SelfParentId };
    Deliver(out, BuildCouple(out, sizeof out, Header(), couple));
    ASSERT_EQ(proxy->prisonerCount, 1);
    // No pod has this id: the world pool numbers its pods from 1 to 263.
    couple.link.pod = 999;
    Deliver(out, BuildCouple(out, sizeof out, Header(), couple));
    EXPECT_TRUE(log.Has("NetworkPlayer::RecvCouple - can't find pod\n"));
    (void)missing;

    PrisonerToCapsuleMessage m;
    m.prisoner = p->objectId;
    m.capsule = 3;
    Deliver(out, BuildPrisonerToCapsule(out, sizeof out, Header(), m));
    // The proxy passes the capsule number to the match, where CapsuleTakesPrisoner notes it.
    ASSERT_EQ(netMatch.capsules.size(), 1u);
    EXPECT_EQ(netMatch.capsules[0], 3);
}

// A state of a craft at rest: turned by `a` about the X axis from the pole, at the given radius,
// with the fields that ApplyState reads filled in. Lives are fixed at 2 and the score at 321.
NetObjectState StateAt(float a, float radius, int craftState)
{
    NetObjectState s;
    s.SetMotion(Quaternion::FromAxisAngle(a, Vec3::UnitX), radius, Quaternion::Identity, {}, 0.0f);
    // Stored in one byte: half of 255 is 127.5 and the fraction is dropped, so the receiver gets
    // 127/255 and not 0.5.
    s.SetUnit8(0.5f);
    s.SetField(craftState, NetObjectState::StateShift, 2);
    s.SetField(2, NetObjectState::LivesShift, 4);
    s.SetValue24(321.0f);
    return s;
}

// ElapsedTime moves on by a tenth of a second before each further state, so that each comes later
// than the one before. OwnerNow gives the time stamp in the owner's clock, as ApplyState expects
// it.
TEST_F(NetCraftTest, StatesSnapFirstThenBlendAndADyingProxyIgnoresFlying)
{
    const float owner = proxy->OwnerNow();
    proxy->ApplyState(StateAt(0.05f, 1100.0f, PlayerPod::StateFlying), owner);
    EXPECT_FLOAT_EQ(proxy->health, 127.0f / 255.0f);
    EXPECT_EQ(proxy->lives, 2);
    EXPECT_FLOAT_EQ(proxy->score, 321.0f);
    proxy->UpdateFromPredictors();
    EXPECT_NEAR(proxy->place.x, Quaternion::FromAxisAngle(0.05f, Vec3::UnitX).x, 1e-4f);
    EXPECT_GE(proxy->radius, 1040.0f);
    EXPECT_LE(proxy->radius, 1100.1f);

    // Health only goes down from states.
    NetObjectState healthy = StateAt(0.05f, 1100.0f, PlayerPod::StateFlying);
    healthy.SetUnit8(1.0f);
    ElapsedTime = 100.1f;
    proxy->ApplyState(healthy, proxy->OwnerNow());
    // The state said full health, but the lower value stays. Otherwise a state packed before a hit
    // could heal the proxy again.
    EXPECT_FLOAT_EQ(proxy->health, 127.0f / 255.0f);

    // The proxy dies here before its owner's states show it. A state that still says flying must
    // not revive it, while one that says down carries the death forward and is taken.
    proxy->Kill(nullptr);
    ASSERT_EQ(proxy->state, PlayerPod::StateDying);
    ElapsedTime = 100.2f;
    proxy->ApplyState(StateAt(0.05f, 1100.0f, PlayerPod::StateFlying), proxy->OwnerNow());
    EXPECT_EQ(proxy->state, PlayerPod::StateDying);
    ElapsedTime = 100.3f;
    proxy->ApplyState(StateAt(0.05f, 1100.0f, PlayerPod::StateDown), proxy->OwnerNow());
    EXPECT_EQ(proxy->state, PlayerPod::StateDown);
}

// One NaN is enough to refuse the whole state. It must not become a sample, because the predictors
// would carry it on into every later placement.
TEST_F(NetCraftTest, ADamagedStateIsRefused)
{
    NetObjectState s = StateAt(0.05f, 1100.0f, PlayerPod::StateFlying);
    s.position[0] = std::numeric_limits<float>::quiet_NaN();
    LogCapture log;
    const Quaternion before = proxy->place;
    proxy->ApplyState(s, proxy->OwnerNow());
    // Run with no sample at all, which has to leave the place finite.
    proxy->UpdateFromPredictors();
    EXPECT_TRUE(log.Has("NetworkPlayer::ApplyState refused"));
    EXPECT_EQ(proxy->motion.Channel(0).SampleCount(), 0);
    EXPECT_TRUE(std::isfinite(proxy->place.w));
    (void)before;
}

} // namespace

namespace {

// The state goes through its bytes and back before it is checked, so the checks cover packing,
// encoding and decoding together.
TEST_F(NetCraftTest, ACraftPacksItsStateForTheOthers)
{
    PlayerCraft *craft = ThePlayerPool.TakeHuman("Player");
    ASSERT_NE(craft, nullptr);
    Place(*craft, 0.2f, 0.1f);
    craft->state = PlayerPod::StateFlying;
    craft->score = 1234.56f;
    craft->lives = 20; // more than the four bits hold
    craft->health = 0.5f;
    craft->thrustInput = 1.0f;
    craft->turnInput = -1.0f;
    craft->selectedWeapon = PlayerPod::WeaponTorch;
    // With the torch selected, the fire flag travels as TorchBit and comes out as the proxy's
    // fireFlag below.
    craft->fireFlag = 1;
    craft->brake = 1;
    NetObjectState s;
    craft->PackState(s);
    std::uint8_t bytes[NetObjectState::Size];
    s.Encode(bytes);
    NetObjectState back;
    back.Decode(bytes);
    EXPECT_FLOAT_EQ(back.GetValue24(), 1234.56f);
    EXPECT_EQ(back.health, 127);
    EXPECT_EQ(back.GetSign(NetObjectState::ThrustShift), 1.0f);
    EXPECT_EQ(back.GetThirds(NetObjectState::TurnShift), -1.0f);
    EXPECT_EQ(back.GetField(NetObjectState::WeaponShift, 3), PlayerPod::WeaponTorch);
    EXPECT_TRUE(back.flags & NetObjectState::TorchBit);
    EXPECT_TRUE(back.flags & NetObjectState::BrakeBit);
    EXPECT_EQ(back.GetField(NetObjectState::StateShift, 2), PlayerPod::StateFlying);
    // 20 is held at the largest four-bit value. Cutting off the upper bits would have given 4
    // instead.
    EXPECT_EQ(back.GetField(NetObjectState::LivesShift, 4), 15);
    EXPECT_EQ(back.GetPosition(), craft->place);
    // The position comes back exactly, the radius only to within a rounding step.
    EXPECT_NEAR(back.GetRadius(), craft->radius, 0.04f);

    // The proxy that takes it ends where the craft is.
    proxy->state = PlayerPod::StateFlying;
    proxy->ApplyState(back, proxy->OwnerNow());
    // One update is enough, because the first state a proxy gets is taken over directly and not
    // blended.
    proxy->UpdateFromPredictors();
    EXPECT_NEAR(proxy->place.x, craft->place.x, 1e-5f);
    EXPECT_EQ(proxy->fireFlag, 1);
    EXPECT_EQ(proxy->lives, 15);
    ThePlayerPool.ReturnPlayer(craft);
}

} // namespace
