// The arcade campaign: the levels "Arcade01", "Arcade02", ... of the game
// data, each adding its castles, enemy robots, pods, satellites, asteroids
// and rescue capsules to the running world once the level before is
// cleared, and the finale walker on the last level.
#pragma once

#include "session/cameras.h"
#include "session/game_play.h"
#include "world/layouts/level_layout.h"

#include <memory>
#include <vector>

class GameData;
class MmvClip;

// The arcade level being played (1-based; 0 before the first campaign).
extern int CurrentArcadeLevel;

class ArcadeGame : public GamePlay {
public:
    static constexpr int MaxLevels = 32;
    static constexpr float TickInterval = 10.0f;
    static constexpr float AsteroidSurvival = 60.0f;
    static constexpr float ClipDelay = 3.0f;
    static constexpr float FinaleResend = 5.0f;
    static constexpr int SummaryLevel = 17;

    ArcadeGame();
    ~ArcadeGame() override;

    // Reads every level present and its castles and clips; a missing or
    // damaged record is logged and leaves that level empty.
    void Load(GameData &data);

    bool Enter() override;
    void Leave() override;
    void Update() override;
    void SpawnLevelContent() override;

    // A craft relaunching inside a castle's reach moves out of it.
    void AdjustRespawn(Pod *craft, Quaternion &placement, Quaternion &orientation) override;
    void AsteroidDestroyed(Asteroid *asteroid, Pod *destroyer) override;
    void PlayerKilled(PlayerPod *victim, Pod *killer) override;
    void PodDestroyed(Pod *pod, Pod *killer) override;
    void PrisonerRescued(PlayerPod *craft) override;
    int GetLives() override { return 3; }
    int GetOpponents() override { return 0; }
    int GetTimeLimit() override { return 0; }
    int GetLevel() override { return CurrentArcadeLevel; }
    bool RespawnPod(Quaternion &placement, int &kind) override;
    int CheckEnd(int &value) override;
    bool IsArcadeOrRescue() override { return true; }

    // The world's reports of castles, saucers and the finale.
    void OnCastleDestroyed(Pod *castle, Pod *killer) override;
    void OnSaucerDestroyed(Pod *saucer, Pod *killer) override;
    void OnFinaleDestroyed(Pod *killer) override;
    // The campaign's part of those reports.
    void SaucerDestroyed(GameSaucer *saucer, Pod *killer);
    void CastleDestroyed(GameCastle *castle, Pod *killer);
    void FinaleDestroyed(Pod *killer);

    void SetLevel(int n);
    // A client: the host's level (1 to the campaign's last), its counters.
    void StartLevelFromHost(int n);
    // The host's Setup and Level: refused outside the campaign's levels,
    // else that level started here.
    bool AcceptSetup(const WorldPieceView &setup, std::uint32_t sender) override;
    bool AcceptLevel(const WorldPieceView &level, std::uint32_t sender) override;
    void TakeFinaleIntoPlay() override { TakeFinale(); }
    bool LevelComplete() const;
    void NextLevel();
    bool OnLastLevel() const { return CurrentArcadeLevel >= levelCount; }
    // The counters and timers a level starts with.
    void StartCounters(const LevelLayout &layout);

    // ---- the arcade's world content ----
    void SpawnCastles(bool pushAway);
    // The level's enemy crafts at their starts, moved away from the players.
    void SpawnEnemyStarts();
    void SpawnEnemy();
    void SpawnSaucer();
    void RemoveParticipant(int slot);
    void PurgeDownedEnemies();
    void PurgeDeadCastles();
    void PurgeDeadSaucers();
    void TakeFinale();
    void ReturnFinale();
    bool AddCapsule(const Quaternion &placement);
    bool AdjustAwayFromHumans(Quaternion &placement) const;
    int FlyingEnemyCount() const;

    // The level a campaign starts at: 1, unless start-up asks for another.
    int startLevel = 1;
    int castlesRemaining = 0;
    int enemiesRemaining = 0;
    float asteroidTimer = 0.0f;
    int enemyQuota = 0;
    float enemyTick = TickInterval;
    bool enemyTickPurges = true;
    float saucerTick = TickInterval;
    bool saucerTickPurges = true;
    float finaleResend = FinaleResend;
    // Swings round the finale while it explodes.
    GameCamera finaleCamera;
    int levelCount = 0;
    std::vector<LevelLayout> levels;
    std::vector<std::unique_ptr<MmvClip>> clips;
    float clipDelay = 0.0f;

private:
    LevelLayout empty_;
};
