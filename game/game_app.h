// The game's application object: start-up, the frame, activation, the
// background and the ordered shut-down.
#pragma once

#include "core/app.h"
#include "core/gamedata.h"
#include "session/arcade_game.h"
#include "session/deathmatch_game.h"
#include "session/demo_game.h"
#include "session/launch_sequence.h"
#include "session/screen_switch.h"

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
    // The screen start-up enters, from TETHERIX_START; null ends the program.
    AppState *StartScreen();

    GameData data_;
    ScreenSwitch screens_;
    BlankScreen blank_;
    DeathmatchGame deathmatch_;
    DemoGame demo_;
    ArcadeGame arcade_;
    LaunchSequence launch_;
    int framesLeft_ = -1; // frames until the quit message, -1 for never
};

class SurfaceBitmap;

extern GameApp *TheGameApp;
// The "Loading" picture of the game data, shown once at start-up; null when
// the archive has none.
extern SurfaceBitmap *LoadingBitmap;
// 0, 1 or 2: how much the world draws, from the processor's speed class and
// the display's transform and lighting.
extern int DetailLevel;

// The detail level for a processor speed class (0, 1, 2).
int DetailLevelFor(int speedClass, bool hardwareTnL);

// What TETHERIX_START asks start-up to enter: the mode and its level (the
// arcade level or the arena); Invalid for a value that names nothing.
struct StartRequest {
    enum Mode { Default, Demo, Arcade, Deathmatch, Invalid } mode = Default;
    int level = 0;
};
StartRequest ParseStartRequest(const char *value);
