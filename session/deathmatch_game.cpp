// The deathmatch: its arenas, its limits and its end.
#include "session/deathmatch_game.h"

#include "core/gamedata.h"
#include "core/log.h"
#include "core/strings.h"
#include "world/crafts/player_pod.h"

#include <cstdio>

// Plays one of five arenas under limits that are read through a reference to the caller's
// settings. Load fills the arenas beforehand; Enter picks one for the base class to run, and Leave
// drops it once the base has finished. CheckEnd answers -1 while the match goes on.
DeathmatchGame::DeathmatchGame(const DeathmatchSettings &settings)
    : GamePlay(MatchMode::Deathmatch)
    , settings_(settings)
{
}

void DeathmatchGame::Load(GameData &data)
{
    for (int n = 1; n <= ArenaCount; n++) {
        char name[16];
        std::snprintf(name, sizeof name, "Death%d", n);
        LevelLayout layout;
        BinaryBlob *blob = data.GetBinary(name);
        if (!blob || !layout.Read(blob->Data(), blob->Size())) {
            Log::Printf("*** Level %s failed to load\n", name);
            layout = LevelLayout {};
        }
        arenas[n - 1] = std::move(layout);
    }
}

int DeathmatchGame::ArenaIndex(int levelNumber)
{
    if (levelNumber < 1) {
        return 0;
    }
    // Level 3 gives index 2 and level 9 gives 4.
    return levelNumber > ArenaCount ? ArenaCount - 1 : levelNumber - 1;
}

bool DeathmatchGame::Enter()
{
    level = &arenas[ArenaIndex(settings_.level)];
    return GamePlay::Enter();
}

void DeathmatchGame::Leave()
{
    GamePlay::Leave();
    level = nullptr;
}

void DeathmatchGame::PlayerKilled(PlayerPod *victim, Pod *killer)
{
    PlayerPod *scorer = LocalScorer(killer);
    if (scorer && scorer != victim) {
        scorer->score += 1.0f;
        Net().SendAward(scorer, victim, GameText::HasKilledPlayer);
    }
}

int DeathmatchGame::CheckEnd(int &value)
{
    value = 0;
    // With a single participant the match lasts until nobody is living.
    if (NonEnemyCount() < 2) {
        return LivingCount() == 0 ? GameText::EndOppDead : -1;
    }
    if (LivingCount() >= 2) {
        return -1;
    }
    for (PlayerPod *p : TheMatch.participants) {
        if (p && p->lives > 0) {
            // The survivor's bonus is added again by a repeated call, so the caller must stop
            // asking once an end is returned.
            p->score += 1.0f;
        }
    }
    return GameText::EndOppDead;
}
