// The application's screens and the switch between them, which happens only
// at the end of a frame, after the current screen's Render.
#pragma once

#include "session/app_state.h"

class ScreenSwitch {
public:
    // How the frame waits while the current screen is paused; tests record it.
    using SleepFunction = void (*)(unsigned milliseconds);
    explicit ScreenSwitch(SleepFunction sleep = nullptr);

    // The screen object of a slot; every slot is filled at start-up.
    void Set(ScreenId id, AppState *screen);
    AppState *Get(ScreenId id) const;
    AppState *Current() const { return current_; }

    // Start-up: the screen becomes current, paused when the window is not
    // active, and is entered (its result is ignored).
    void Start(AppState *screen, bool windowActive);
    // Every frame: a paused screen's frame first waits 50 ms, so that a game
    // in the background does not spin; then the current screen's Update.
    void Update();
    // After the current screen's Render. When it set a next-state code: its
    // Leave, the screen of the code becomes current and is entered (the
    // front end when that Enter refuses, even when the refusing screen was
    // the front end), paused when the window is not active; the code stays
    // on the screen that asked.
    void AfterRender(bool windowActive);
    // A window activation: the current screen's paused flag follows it. False
    // when nothing changed (no screen, or already in that state), so that the
    // caller leaves the devices and the cursor alone.
    bool Activate(bool active);
    // Shut-down: the current screen's Leave, and no current screen.
    void Stop();

    static constexpr unsigned PausedSleepMs = 50;

private:
    AppState *screens_[ScreenCount] = {};
    AppState *current_ = nullptr;
    SleepFunction sleep_;
};
