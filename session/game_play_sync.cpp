// World synchronisation during a networked match: stand-ins until the
// synchronisation lands.
#include "session/game_play.h"

bool GamePlay::RecvWorldSync(int, const std::uint8_t *, int, std::uint32_t)
{
    return false;
}

void GamePlay::ResetWorldSync() { }
