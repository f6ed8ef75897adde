// The game's application object: start-up, the frame, activation, the
// background and the ordered shut-down.
#pragma once

#include "core/app.h"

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

private:
    int framesLeft_ = -1; // frames until the quit message, -1 for never
};

extern GameApp *TheGameApp;
