// The game's global objects in their fixed order.
#include "game/singletons.h"

#include "core/config.h"
#include "core/log.h"
#include "core/maths.h"
#include "display/d3d_display.h"
#include "display/records.h"
#include "game/game_app.h"
#include "input/di_input.h"
#include "net/sock_network.h"
#include "sound/dsound.h"
#include "sound/sound_records.h"
#include "world/assets/asset_registry.h"
#include "world/physics/physics_world.h"

// Builds the program's long-lived objects in one fixed order and destroys them in exact reverse,
// so an object can rely on those built before it for its whole life. Some are owned here by
// pointer, the others by create and destroy calls made between them.
GameSingletons::GameSingletons()
{
    assets_ = std::make_unique<AssetRegistry>();
    TheAssets = assets_.get();
    CreateProfileDefaults();
    display_ = std::make_unique<D3DDisplay>();
    CreateInputObject();
    CreateSoundSystem();
    network_ = std::make_unique<SockNetwork>();
    physics_ = std::make_unique<PhysicsWorld>();
    CreateConfigGlobals();
    app_ = std::make_unique<GameApp>();
    MathTables::Build();
    SysInfo::Gather();

    // The archive's record readers, before the archive opens.
    RegisterGraphicsPayloads();
    RegisterSoundRecords();
}

GameSingletons::~GameSingletons()
{
    // Explicit resets are needed: leaving the pointers to member destruction would run them all
    // after the Destroy calls and break the interleaved order.
    app_.reset();
    DestroyConfigGlobals();
    physics_.reset();
    network_.reset();
    DestroySoundSystem();
    DestroyInputObject();
    display_.reset();
    DestroyProfileDefaults();
    assets_.reset();
}
