// The matchmaking launcher: opens the matchmaking service's launch page for
// this game with the user's browser and ends.
#include "platform/shell/shell.h"
#include "setup/core/product.h"

int MatchgateMain()
{
    platform::shell::Open(setup::LaunchAddress);
    return 0; // whatever the shell answered
}

int main()
{
    return MatchgateMain();
}
