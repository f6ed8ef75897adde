// The game program's entry: builds the global objects in their fixed order,
// runs the application, and tears them down in reverse.
#include "core/app.h"
#include "game/singletons.h"
#include "platform/resources/resources.h"

#include <cstddef>

extern const unsigned char TetherixResources[];
extern const std::size_t TetherixResourcesSize;

int main(int argc, char **argv)
{
    platform::resources::SetProgramModule(TetherixResources, TetherixResourcesSize);
    GameSingletons singletons;
    return WinMain(argc, argv);
}
