// The last-player-standing match on one of five arenas: the local craft and
// computer opponents until fewer than two have lives left or time runs out.
#pragma once

#include "session/game_play.h"
#include "world/layouts/level_layout.h"

class GameData;

// The deathmatch's limits, owned by the application and set by whoever
// starts one (the lobby, or start-up's test switch); the match reads them as
// it enters and runs.
struct DeathmatchSettings {
    int lives = 0;     // 0 gives 1
    int opponents = 2; // computer opponents
    int minutes = 10;  // 0: no time limit
    int level = 1;     // arena 1 to 5
};

class DeathmatchGame : public GamePlay {
public:
    static constexpr int ArenaCount = 5;

    // The settings outlive the match.
    explicit DeathmatchGame(const DeathmatchSettings &settings);

    // Reads the arenas "Death1" to "Death5"; one that is missing or damaged
    // stays empty.
    void Load(GameData &data);
    bool Enter() override;
    void Leave() override;

    void PlayerKilled(PlayerPod *victim, Pod *killer) override;
    int GetLives() override { return settings_.lives; }
    int GetOpponents() override { return settings_.opponents; }
    int GetTimeLimit() override { return settings_.minutes; }
    int GetLevel() override { return settings_.level; }
    int CheckEnd(int &value) override;

    // The arena a level number plays: levels outside 1 to 5 play the
    // nearest one.
    static int ArenaIndex(int level);

    LevelLayout arenas[ArenaCount];

private:
    const DeathmatchSettings &settings_;
};
