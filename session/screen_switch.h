// The application's screens and the switch between them, which happens only
// at the end of a frame, after the current screen's Render.
#pragma once

#include "session/app_state.h"

class ScreenSwitch {
public:
    // The screen object of a slot; null when the program has no such screen.
    void Set(ScreenId id, AppState *screen);
    AppState *Get(ScreenId id) const;
    AppState *Current() const { return current_; }

    // Start-up: the screen becomes current, paused when the window is not
    // active, and is entered (its result is ignored).
    void Start(AppState *screen, bool windowActive);
    // After the current screen's Render. When it set a next-state code: its
    // Leave, the screen of the code becomes current and is entered (the
    // front end when that Enter refuses), paused when the window is not
    // active; the code stays on the screen that asked. False when the program
    // has no screen for the code: the program then ends (once logged).
    bool AfterRender(bool windowActive);
    // Shut-down: the current screen's Leave, and no current screen.
    void Stop();

private:
    bool Missing(ScreenId id, std::int32_t code);

    AppState *screens_[ScreenCount] = {};
    AppState *current_ = nullptr;
    bool ended_ = false;
};

// What start-up enters when it has no start screen, on its way to ending the
// program: an empty frame with the caption and the frame rate, and the keys
// every screen has.
class BlankScreen : public AppState {
public:
    void Update() override;
    void Render() override;
};
