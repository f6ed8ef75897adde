// Fuzzes the networked match itself: game and world-synchronisation
// messages, and the object messages of the remote objects, handed as the
// network hands them on to a match entered on the code-built world, with
// remote crafts, a castle, a saucer and the finale in its tables, so that
// every receiver runs on a live world; one frame of the match follows. The
// first byte chooses this machine's role (bit 2: the host, else a client of
// system 2) and the sender (bits 0-1: system 2, the other client 4, a
// stranger, no system); the rest is messages, each a u16 length
// (little-endian) and that many bytes. The match is left and entered again
// for every input.
#include "core/app.h"
#include "net/wire.h"
#include "session/game_play.h"
#include "tests/world/crafts/craft_fixture.h"
#include "tests/world/pools/net_fixture.h"
#include "ui/ingame_dialogs.h"
#include "world/castles/finale.h"
#include "world/layouts/level_layout.h"
#include "world/pods/asteroid.h"
#include "world/pods/net_objects.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

class FuzzMode : public GamePlay {
public:
    FuzzMode()
        : GamePlay(MatchMode::Deathmatch)
    {
    }
    int GetLives() override { return 3; }
    int GetOpponents() override { return 1; }
    int GetTimeLimit() override { return 3; }
    int GetLevel() override { return 1; }
};

// The craft tests' world, built once for the whole run.
class FuzzWorld : public CraftWorld {
public:
    void TestBody() override { }

    void Open()
    {
        SetUp();
        for (int size = 0; size < AsteroidSizeCount; size++) {
            assets.asteroids[size] = model.get();
            assets.asteroidShapes[size] = std::make_unique<SphereSet>();
            assets.asteroidShapes[size]->MakeSingle(1.0f + float(size));
        }
        CurrentMatch = nullptr;
        ThePlayerPool.Destroy();
        ThePlayerPool.Create(data);
        GamePlay::LoadMessageStrings();
        for (int i = 0; i < 8; i++) {
            layout.starts.push_back({ 0.3f * float(i), 0.1f, 0.0f });
        }
        mode.level = &layout;
        display.SetCamera(Matrix {});
        CreateInGameDialogs();
        FrameTime = 1.0f / 60.0f;
    }

    // The match entered afresh, as this machine's role has it, with the
    // remote objects of systems 2 and 4 joined.
    bool Start(bool host)
    {
        network.SetIds(host ? 1 : 8, host ? 1 : 2);
        network.sent.clear();
        ElapsedTime = 50.0f;
        if (!mode.Enter()) {
            return false;
        }
        const struct {
            std::uint32_t kind, system;
            std::uint16_t id;
        } remotes[] = {
            { PodNetObject::HumanCraft, 2, 5 },
            { PodNetObject::HumanCraft, 4, 5 },
            { PodNetObject::EnemyCraft, 4, 9 },
            { PodNetObject::CastleObject, 2, 6 },
            { PodNetObject::SaucerObject, 2, 7 },
        };
        for (const auto &r : remotes) {
            if (NetProxy *proxy = mode.Net().RemotePlayerJoin("Remote", r.kind, 0, r.system)) {
                network.AddRemoteProxy(proxy, r.kind, r.id, network.FindSystem(r.system));
            }
        }
        TheMatch.finale = ThePlayerPool.TakeFinale();
        return true;
    }

    void Stop()
    {
        if (TheMatch.finale) {
            ThePlayerPool.ReturnFinale(TheMatch.finale);
            TheMatch.finale = nullptr;
        }
        if (CurrentGame) {
            mode.Leave();
        }
        network.sent.clear();
    }

    // As the transport hands a message on: by its family, with the family
    // bits taken off the type word, exactly its bytes (so that ASan sees
    // any read past them). Object messages go to the proxy they name;
    // system messages are the session's, not the match's.
    void Deliver(const std::uint8_t *message, int length, std::uint32_t sender)
    {
        NetMessage m;
        if (!m.Decode(message, length)) {
            return;
        }
        std::vector<std::uint8_t> exact(message, message + length);
        WireWriter(exact.data() + NetMessage::kTypeWordOffset, NetMessage::kTypeWordSize)
            .U16(static_cast<std::uint16_t>(m.typeWord & kTypeMask));
        if (m.typeWord & kFamilySystem) {
            return;
        }
        if (m.typeWord & kFamilyObject) {
            network.RouteObjectMessage(exact.data(), length, sender);
        } else if (m.typeWord & kFamilyGame) {
            network.RecvGameMessage(exact.data(), length, sender);
        }
    }

    void Frame() { mode.Update(); }

    RecordingNetwork network;
    LevelLayout layout;
    FuzzMode mode;
};

FuzzWorld *World = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The match logs every refusal to standard output; the fuzzer reports
    // on standard error. TETHERIX_FUZZ_LOG keeps the log, to see what an
    // input does.
    if (!std::getenv("TETHERIX_FUZZ_LOG") && !std::freopen("/dev/null", "w", stdout)) {
        return 0;
    }
    World = new FuzzWorld;
    World->Open();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!World || size < 1 || size > 65536) {
        return 0;
    }
    static const std::uint32_t senders[] = { 2, 4, 0x40, 0 };
    const bool host = (data[0] & 4) != 0;
    const std::uint32_t sender = senders[data[0] & 3];
    if (!World->Start(host)) {
        return 0;
    }
    std::size_t at = 1;
    while (at + 2 <= size) {
        std::size_t length = std::size_t(data[at] | data[at + 1] << 8);
        at += 2;
        if (length > size - at) {
            length = size - at;
        }
        World->Deliver(data + at, int(length), sender);
        at += length;
    }
    World->Frame();
    World->Stop();
    return 0;
}
