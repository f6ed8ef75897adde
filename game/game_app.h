// The game's application object: start-up, the frame, activation, the
// background and the ordered shut-down.
#pragma once

#include "core/app.h"
#include "core/gamedata.h"
#include "session/arcade_game.h"
#include "session/credits.h"
#include "session/deathmatch_game.h"
#include "session/demo_game.h"
#include "session/exit_picture.h"
#include "session/front_end.h"
#include "session/game_over.h"
#include "session/intro_movie.h"
#include "session/launch_sequence.h"
#include "session/screen_switch.h"

#include <memory>

class GameApp : public App {
public:
    GameApp();
    ~GameApp() override;

    bool Init() override;
    void Update() override;
    void Render() override;
    void Shutdown() override;
    void Activate(bool active) override;
    void PaintBackground() override;

    GameData &Data() { return data_; }

private:
    // How far start-up got, in the order of its steps: a failing step
    // undoes what the stages before it started.
    enum class Started { Archive, Devices, Display };
    void UndoStartup(Started reached);
    // Acquires the keyboard and the mouse, where there are any.
    void EnableKeyboardAndMouse();
    // The screen a TETHERIX_START test switch enters instead of the front
    // end; null for none (also for a value that names nothing, after its log
    // line: the program then ends at once).
    AppState *TestStartScreen(bool &invalid);

    GameData data_;
    ScreenSwitch screens_;
    // Created by start-up and deleted when its load fails; lives to shut-down.
    std::unique_ptr<FrontEnd> frontEnd_;
    // What the lobby or the test switch chose for the next deathmatch.
    DeathmatchSettings deathmatchSettings_;
    DeathmatchGame deathmatch_ { deathmatchSettings_ };
    DemoGame demo_ { deathmatchSettings_ };
    ArcadeGame arcade_;
    LaunchSequence launch_;
    IntroMovie intro_;
    Credits credits_;
    ExitPicture exitPicture_;
    GameOver gameOver_;
    int framesLeft_ = -1; // frames until the quit message, -1 for never
};

extern GameApp *TheGameApp;

// The detail level, 0, 1 or 2 (how much the world draws), for a processor
// speed class (0, 1, 2) and the display's transform and lighting.
int DetailLevelFor(int speedClass, bool hardwareTnL);

// What TETHERIX_START asks start-up to enter: the mode and its level (the
// arcade level or the arena); Invalid for a value that names nothing.
struct StartRequest {
    enum Mode { Default, Demo, Arcade, Deathmatch, Intro, Credits, GameOver, Exit, Invalid };
    Mode mode = Default;
    int level = 0;
};
StartRequest ParseStartRequest(const char *value);

struct ResultTable;
// TETHERIX_RESULTS, the results the game-over screen shows when start-up
// enters it: the title, then name and score text pairs, all separated by
// '|' ("Time is up|Ann|120|Bob|80"). At most 8 rows; names and score texts
// are cut to what a row holds, the score is the text's number.
void ParseResultsSwitch(const char *value, ResultTable &table, char *title, int titleSize);
