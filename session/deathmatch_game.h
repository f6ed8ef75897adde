// The last-player-standing match on one of five arenas: the local craft and
// computer opponents until fewer than two have lives left or time runs out.
#pragma once

#include "session/game_play.h"
#include "world/layouts/level_layout.h"

class GameData;

// The deathmatch's limits, set by whoever starts one.
extern int DeathmatchLives;     // 0 gives 1
extern int DeathmatchOpponents; // computer opponents
extern int DeathmatchMinutes;   // 0: no time limit
extern int DeathmatchLevel;     // arena 1 to 5

class DeathmatchGame : public GamePlay {
public:
    static constexpr int ArenaCount = 5;

    DeathmatchGame();

    // Reads the arenas "Death1" to "Death5"; one that is missing or damaged
    // stays empty.
    void Load(GameData &data);
    bool Enter() override;
    void Leave() override;

    void PlayerKilled(PlayerPod *victim, Pod *killer) override;
    int GetLives() override { return DeathmatchLives; }
    int GetOpponents() override { return DeathmatchOpponents; }
    int GetTimeLimit() override { return DeathmatchMinutes; }
    int GetLevel() override { return DeathmatchLevel; }
    int CheckEnd(int &value) override;

    // The arena a level number plays: levels outside 1 to 5 play the
    // nearest one.
    static int ArenaIndex(int level);

    LevelLayout arenas[ArenaCount];
};
