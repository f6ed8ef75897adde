// The game program's entry: builds the global objects in their fixed order,
// runs the application, and tears them down in reverse.
#include "core/app.h"
#include "core/config.h"
#include "core/log.h"
#include "core/maths.h"
#include "display/d3d_display.h"
#include "display/records.h"
#include "game/game_app.h"
#include "input/di_input.h"
#include "net/sock_network.h"
#include "platform/resources/resources.h"
#include "sound/dsound.h"
#include "sound/sound_records.h"
#include "world/assets/asset_registry.h"
#include "world/physics/physics_world.h"

#include <cstddef>
#include <memory>

extern const unsigned char TetherixResources[];
extern const std::size_t TetherixResourcesSize;

int main(int argc, char **argv)
{
    platform::resources::SetProgramModule(TetherixResources, TetherixResourcesSize);

    // The singletons, in the order start-up needs them; the application
    // object opens the log, so what follows it may log.
    auto assets = std::make_unique<AssetRegistry>();
    TheAssets = assets.get();
    CreateProfileDefaults();
    auto display = std::make_unique<D3DDisplay>();
    CreateInputObject();
    CreateSoundSystem();
    auto network = std::make_unique<SockNetwork>();
    auto physics = std::make_unique<PhysicsWorld>();
    CreateConfigGlobals();
    auto app = std::make_unique<GameApp>();
    MathTables::Build();
    SysInfo::Gather();

    // The archive's record readers, before the archive opens.
    RegisterGraphicsPayloads();
    RegisterSoundRecords();

    int result = WinMain(argc, argv);

    app.reset();
    DestroyConfigGlobals();
    physics.reset();
    network.reset();
    DestroySoundSystem();
    DestroyInputObject();
    display.reset();
    DestroyProfileDefaults();
    assets.reset();
    return result;
}
