// The screen switch.
#include "session/screen_switch.h"

#include "core/app.h"

// A null function falls back to SleepMs, so Update can call sleep_ without a test.
ScreenSwitch::ScreenSwitch(SleepFunction sleep)
    : sleep_(sleep ? sleep : &SleepMs)
{
}

void ScreenSwitch::Set(ScreenId id, AppState *screen)
{
    screens_[static_cast<int>(id)] = screen;
}

AppState *ScreenSwitch::Get(ScreenId id) const
{
    return screens_[static_cast<int>(id)];
}

void ScreenSwitch::Start(AppState *screen, bool windowActive)
{
    current_ = screen;
    if (current_) {
        // Set before Enter, so the screen already knows its pause state when it starts.
        current_->paused = !windowActive;
        current_->Enter();
    }
}

void ScreenSwitch::Update()
{
    if (!current_) {
        return;
    }
    // A paused screen sleeps first but is still updated, which lets it go on serving the network.
    if (current_->paused) {
        sleep_(PausedSleepMs);
    }
    current_->Update();
}

void ScreenSwitch::AfterRender(bool windowActive)
{
    if (!current_ || current_->nextState == NextState::Stay) {
        return;
    }
    AppState *frontEnd = Get(ScreenId::FrontEnd);
    AppState *next = Get(ScreenForCode(current_->nextState));
    if (!next) {
        next = frontEnd;
    }
    // With neither the wanted screen nor a front end the current screen stays, and its request is
    // looked at again after the next frame.
    if (!next) {
        return;
    }
    current_->Leave();
    current_ = next;
    // A screen that fails to enter is replaced by the front end without a call to its Leave.
    if (!current_->Enter() && frontEnd) {
        current_ = frontEnd;
        current_->Enter();
    }
    if (!windowActive) {
        current_->paused = true;
    }
}

bool ScreenSwitch::Activate(bool active)
{
    // Nothing to do when the pause state already fits; true is returned only for a real change.
    if (!current_ || current_->paused == !active) {
        return false;
    }
    current_->paused = !active;
    return true;
}

void ScreenSwitch::Stop()
{
    if (current_) {
        current_->Leave();
    }
    // With no current screen Update, AfterRender and a second Stop do nothing.
    current_ = nullptr;
}
