// What a match needs to run in process, for the tests and benchmarks that
// drive one: sound, scripted input, a 60 Hz step, the physics world of an
// arena, the generated archive's assets with the heads-up display installed,
// the pools and the deathmatch's arenas. The display is the caller's, and
// outlives this.
#pragma once

#include "core/app.h"
#include "core/gamedata.h"
#include "input/di_input.h"
#include "platform/input/scripted.h"
#include "platform/window/window.h"
#include "session/cameras.h"
#include "session/deathmatch_game.h"
#include "sound/dsound.h"
#include "ui/hud.h"
#include "world/assets/asset_registry.h"
#include "world/brains/brain.h"
#include "world/physics/physics_world.h"
#include "world/pools/player_pool.h"
#include "world/pools/world_pool.h"

#include <memory>

class MatchWorld {
public:
    // Starts everything but the match; false when the archive or the pools
    // did not load.
    bool Open(platform::window::Window *window, const char *archive)
    {
        CreateSoundSystem();
        platform::input::SetBackend(&keys);
        input.Init(window);
        FrameTime = 1.0f / 60.0f;
        FrameRate = 60.0f;
        Random::Seed(0);
        world.SetGrid({ -1110.0f, 0.0f, -1110.0f }, { 2220.0f, 0.0f, 2220.0f }, 75.0f);
        world.airDensity = 0.001f;
        world.gravity = 0.0f;
        assets.InstallHud(std::make_unique<Hud>());
        TheAssets = &assets;
        if (!data.Open(archive) || !assets.Load(data) || !TheWorldPool.Create(data)) {
            return false;
        }
        BrainPool::Create();
        ThePlayerPool.Create(data);
        TheCameras.Init();
        GamePlay::LoadMessageStrings();
        match.Load(data);
        return true;
    }
    // Enters the deathmatch on the limits its globals hold.
    bool Enter() { return entered_ = match.Enter(); }

    ~MatchWorld()
    {
        if (entered_) {
            match.Leave();
        }
        ThePlayerPool.Destroy();
        BrainPool::Destroy();
        TheWorldPool.Destroy();
        assets.Free();
        TheAssets = nullptr;
        data.Reset();
        input.Shutdown();
        platform::input::SetBackend(nullptr);
        DestroySoundSystem();
    }

    platform::input::ScriptedInput keys;
    DI input;
    PhysicsWorld world;
    GameData data;
    AssetRegistry assets;
    DeathmatchSettings settings;
    DeathmatchGame match { settings };

private:
    bool entered_ = false;
};
