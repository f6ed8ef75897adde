// The self-running demonstration: a deathmatch of computer opponents only,
// the camera following the current leader, left by any key or button.
#pragma once

#include "session/deathmatch_game.h"

class DemoGame : public DeathmatchGame {
public:
    static constexpr float LeaderInterval = 10.0f;

    using DeathmatchGame::DeathmatchGame;

    bool Enter() override;
    // The demonstration leaves no results behind.
    void Leave() override;
    void Update() override;
    void DrawOverlay() override;

    int GetLives() override { return 5; }
    int GetOpponents() override { return 4; }
    int GetTimeLimit() override { return 3; }
    int GetLevel() override { return 4; }

    // What makes a craft the leader: its docked pods, cluster pods, cannon
    // pods and solar panels together.
    static int LeaderScore(const PlayerPod &craft);
    // The index (in participant order) of the largest score, the first on a
    // tie; current when every score is 0.
    static int ChooseLeader(const int *scores, int count, int current);
    // Some key, mouse button or joystick button went up this frame.
    static bool AnyReleased();

    float leaderTimer = 0.0f;
};
