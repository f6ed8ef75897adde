// Castles and saucers in network play on the generated archive: a local
// castle's config taken by a castle proxy (with the conflicts of pods docked
// elsewhere), the proxies' states, kills and shield reports.
#include "core/app.h"
#include "net/net_pack.h"
#include "tests/support/log_capture.h"
#include "tests/world/castles/castle_fixture.h"
#include "tests/world/pools/net_fixture.h"
#include "world/castles/network_castle.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Resolves pods by id among those it handed out.
class NetCastleMatch : public CastleMatch {
public:
    // Answers for objects of system 0 alone; any other system or an unknown id gives null. This is
    // how a config's pod ids lead back to the pods of the local castle.
    Pod *ResolveObject(std::uint32_t system, std::uint16_t id) override
    {
        for (Pod *p : added) {
            if (system == 0 && p->objectId == id) {
                return p;
            }
        }
        return nullptr;
    }
};

// Puts one castle proxy and one saucer proxy into the world, both belonging to system 2. The
// castle has object id 9 and the saucer 10, and messages must name these.
class NetCastleTest : public CastleWorld {
protected:
    void SetUp() override
    {
        CastleWorld::SetUp();
        // Set after the base has been set up, so that this match, which can resolve pods, is the
        // one in force.
        CurrentMatch = &netMatch;
        // Gives the proxies a clock well away from zero. The tests move it on by hand between
        // states, and it is put back to 0 at the end because it is shared.
        ElapsedTime = 50.0f;
        proxy = std::make_unique<NetworkCastle>();
        ASSERT_TRUE(proxy->Setup());
        proxy->Reset();
        physics.AddCollider(proxy.get());
        network.AddRemoteProxy(proxy.get(), 3, 9, network.FindSystem(2));
        saucer = std::make_unique<NetworkSaucer>();
        ASSERT_TRUE(saucer->Setup());
        saucer->Reset();
        physics.AddCollider(saucer.get());
        network.AddRemoteProxy(saucer.get(), 4, 10, network.FindSystem(2));
    }
    void TearDown() override
    {
        network.RemoveRemoteProxy(proxy.get());
        network.RemoveRemoteProxy(saucer.get());
        proxy->ResetInactive();
        physics.RemoveCollider(proxy.get());
        saucer->ResetInactive();
        physics.RemoveCollider(saucer.get());
        ElapsedTime = 0.0f;
        CastleWorld::TearDown();
    }
    void Deliver(NetProxy &to, const std::vector<std::uint8_t> &m, std::uint32_t sender = 2)
    {
        // Works on a copy, because the upper half of byte 1 is cleared and the callers deliver the
        // same message again. The sender is the owner, system 2, unless a test names another.
        std::vector<std::uint8_t> exact(m);
        exact[1] &= 0x0F;
        to.Receive(exact.data(), static_cast<int>(exact.size()), sender);
    }
    // The config the local castle sends, in the proxy's name.
    std::vector<std::uint8_t> ConfigFrom(LocalCastle &local)
    {
        // Sent messages pile up, so the list is cleared to leave just this config in it.
        network.sent.clear();
        local.SendConfig(2);
        const auto sent = network.Objects(ObjCastleConfig);
        EXPECT_EQ(sent.size(), 1u);
        // A failed EXPECT does not stop the function, so the empty case returns before sent[0] is
        // read. The callers check the size of what they get.
        if (sent.empty()) {
            return {};
        }
        std::vector<std::uint8_t> m = sent[0].bytes;
        // Owner and object id are two bytes each with the low byte first, so 2, 0 and 9, 0 make
        // the message name the proxy in place of the local castle.
        m[6] = 2; // owner
        m[7] = 0;
        m[8] = 9; // object id
        m[9] = 0;
        return m;
    }

    NetCastleMatch netMatch;
    RecordingNetwork network;
    std::unique_ptr<NetworkCastle> proxy;
    std::unique_ptr<NetworkSaucer> saucer;
};

TEST_F(NetCastleTest, AConfigNamingPodsDockedElsewhereUndocksThemThenTheNextDocksThem)
{
    LocalCastle *local = NewCastle();
    local->ApplyLayout(Record("Arcade04Castle"));
    network.RegisterObject(local->GetNetObject());
    EXPECT_EQ(local->GetNetObject()->GetKind(), PodNetObject::CastleObject);
    // Noted before delivery, because the first config takes the pods away from the local castle
    // and its own count no longer tells.
    const int pods = local->assemblyCount;
    ASSERT_GT(pods, 1);
    const std::vector<std::uint8_t> config = ConfigFrom(*local);
    ASSERT_EQ(config.size(),
        static_cast<size_t>(
            CastleConfig::Length(local->siteCount, local->assemblyCount, local->prisonerCount)));
    EXPECT_TRUE(network.Objects(ObjCastleConfig)[0].reliable);

    LogCapture log;
    // The pods named are still docked on the local castle, so this delivery just undocks them and
    // the proxy stays bare. The same config delivered again finds them free and builds the whole
    // tree.
    Deliver(*proxy, config);
    EXPECT_TRUE(log.Has("NetworkCastle::RecvConfig pod conflict\n"));
    EXPECT_EQ(proxy->assemblyCount, 1);
    Deliver(*proxy, config);
    EXPECT_EQ(proxy->assemblyCount, pods);
    EXPECT_EQ(proxy->turning, local->turning);
    EXPECT_FLOAT_EQ(proxy->damageFactor, local->damageFactor);
    EXPECT_EQ(proxy->HasShield(), local->HasShield());
    // Repeated, it changes nothing more.
    Deliver(*proxy, config);
    EXPECT_EQ(proxy->assemblyCount, pods);
    network.UnregisterObject(local->GetNetObject());
}

// Three configs fail for different reasons: a sender that is not the owner, a name without a
// terminator and a missing last byte. Each must be refused before it touches a pod, so no conflict
// is logged and the proxy stays bare.
TEST_F(NetCastleTest, DamagedAndForeignConfigsAreRefused)
{
    LocalCastle *local = NewCastle();
    local->ApplyLayout(Record("Arcade04Castle"));
    network.RegisterObject(local->GetNetObject());
    std::vector<std::uint8_t> config = ConfigFrom(*local);
    ASSERT_FALSE(config.empty());
    LogCapture log;
    Deliver(*proxy, config, 4);
    EXPECT_TRUE(log.Has("sender is not the owner"));
    std::vector<std::uint8_t> unterminated = config;
    // The name takes the sixteen bytes from offset 10; filled to the last one, it has no
    // terminator.
    std::memset(unterminated.data() + 10, 'C', 16);
    Deliver(*proxy, unterminated);
    EXPECT_TRUE(log.Has("unterminated name"));
    std::vector<std::uint8_t> cut(config.begin(), config.end() - 1);
    Deliver(*proxy, cut);
    EXPECT_TRUE(log.Has("bad length"));
    EXPECT_FALSE(log.Has("pod conflict"));
    EXPECT_EQ(proxy->assemblyCount, 1);
    network.UnregisterObject(local->GetNetObject());
}

// A state at rest on the shell at radius 1100, turned by a about the x axis. A larger angle
// therefore shows as a larger x in the proxy's place.
NetObjectState StateAt(float a)
{
    NetObjectState s;
    s.SetMotion(Quaternion::FromAxisAngle(a, Vec3::UnitX), 1100.0f, Quaternion::Identity, {}, 0.0f);
    s.SetUnit8(0.5f);
    s.SetValue24(0.25f);
    return s;
}

TEST_F(NetCastleTest, ACastleProxySnapsToItsFirstStateAndBlendsTheNext)
{
    proxy->ApplyState(StateAt(0.1f), proxy->OwnerNow());
    proxy->UpdateFromPredictors();
    EXPECT_NEAR(proxy->place.x, Quaternion::FromAxisAngle(0.1f, Vec3::UnitX).x, 1e-4f);
    // Health travels as one byte: 0.5 * 255 is cut to 127, which comes back as about 0.498.
    EXPECT_FLOAT_EQ(proxy->health, 127.0f / 255.0f);
    ElapsedTime = 50.1f;
    proxy->ApplyState(StateAt(0.2f), proxy->OwnerNow());
    const float before = proxy->place.x;
    proxy->UpdateFromPredictors();
    const float goal = Quaternion::FromAxisAngle(0.2f, Vec3::UnitX).x;
    // The second state pulls the proxy just a twentieth of the way. From x = 0.0500 towards 0.0998
    // that gives about 0.0525, where a snap would land on the goal.
    EXPECT_NEAR(proxy->place.x, before + (goal - before) * 0.05f, 2e-3f);
}

// Unlike a config, a kill report is taken from a machine that does not own the object: system 4
// for the castle and 1 for the saucer. A repeated report leaves the castle dying.
TEST_F(NetCastleTest, KillAndShieldReportsComeFromAnyMachine)
{
    std::uint8_t out[MaxObjectMessage];
    ObjectHeader h;
    h.owner = 2;
    h.objectId = 9;
    const int n = BuildKilledBy(out, sizeof out, h, KilledByMessage {});
    Deliver(*proxy, { out, out + n }, 4);
    EXPECT_EQ(proxy->state, GameCastle::Dying);
    // No echo: the machine that saw it reported it.
    EXPECT_TRUE(network.Objects(ObjKilledBy).empty());
    Deliver(*proxy, { out, out + n }, 4);
    EXPECT_EQ(proxy->state, GameCastle::Dying);

    h.objectId = 10;
    const int k = BuildKilledBy(out, sizeof out, h, KilledByMessage {});
    Deliver(*saucer, { out, out + k }, 1);
    EXPECT_EQ(saucer->state, GameSaucer::Dying);
}

TEST_F(NetCastleTest, ADeadSaucerProxyIsNotCorrected)
{
    saucer->ApplyState(StateAt(0.1f), saucer->OwnerNow());
    saucer->UpdateFromPredictors();
    const float x = Quaternion::FromAxisAngle(0.1f, Vec3::UnitX).x;
    EXPECT_NEAR(saucer->place.x, x, 1e-4f);
    // Names the GameSaucer version outright, so the saucer dies by the plain game rules whatever
    // the proxy class adds.
    saucer->GameSaucer::Explode(nullptr);
    ASSERT_NE(saucer->state, GameSaucer::Alive);
    ElapsedTime = 50.1f;
    saucer->ApplyState(StateAt(0.3f), saucer->OwnerNow());
    // The state for 0.3 has arrived but has not been used yet. Blended in by a twentieth it would
    // move x by about 0.005, well over the 0.001 allowed.
    const Quaternion kept = saucer->place;
    saucer->UpdateFromPredictors();
    EXPECT_LT(std::fabs(saucer->place.x - kept.x), 1e-3f);
    // A saucer feeds place, heading and radius only.
    EXPECT_EQ(saucer->motion.Channel(ProxyMotion::VelocityX).SampleCount(), 0);
}

TEST_F(NetCastleTest, CastlesAndSaucersPackTheirStates)
{
    LocalCastle *local = NewCastle();
    local->ApplyLayout(Record("Arcade04Castle"));
    local->health = 0.5f;
    NetObjectState s;
    local->PackState(s);
    EXPECT_EQ(s.flags, 0);
    EXPECT_EQ(s.health, 127);
    // The shield's strength travels in the 24-bit value, to a hundredth.
    EXPECT_NEAR(s.GetValue24(), local->HasShield() ? local->shield->shieldStrength : 0.0f, 0.011f);
    EXPECT_EQ(s.GetPosition(), local->place);

    // Both inputs are set before the explosion, so the zeros packed below show that dying cleared
    // them.
    saucer->thrustInput = 1.0f;
    saucer->turnInput = 1.0f;
    saucer->GameSaucer::Explode(nullptr);
    // The state still holds the castle's values, so the saucer must write its own over them.
    saucer->PackState(s);
    EXPECT_EQ(s.value24, 0u);
    EXPECT_EQ(s.GetField(NetObjectState::StateShift, 2), GameSaucer::Dying);
    // A dying saucer has let go of its inputs.
    EXPECT_EQ(s.GetSign(NetObjectState::ThrustShift), 0.0f);
    EXPECT_EQ(s.GetThirds(NetObjectState::TurnShift), 0.0f);
}

} // namespace
