// The screen switch and the blank start screen.
#include "session/screen_switch.h"

#include "core/log.h"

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
    ended_ = false;
    if (current_) {
        current_->paused = !windowActive;
        current_->Enter();
    }
}

bool ScreenSwitch::Missing(ScreenId id, std::int32_t code)
{
    if (!ended_) {
        Log::Printf(
            "No %s screen for next-state code %d: ending the program\n", ScreenName(id), int(code));
        ended_ = true;
    }
    return false;
}

bool ScreenSwitch::AfterRender(bool windowActive)
{
    if (!current_ || current_->nextState == NextState::Stay) {
        return !ended_;
    }
    const std::int32_t code = current_->nextState;
    const ScreenId id = ScreenForCode(code);
    AppState *next = Get(id);
    if (!next) {
        return Missing(id, code);
    }
    current_->Leave();
    current_ = next;
    if (!current_->Enter()) {
        AppState *frontEnd = Get(ScreenId::FrontEnd);
        if (!frontEnd) {
            return Missing(ScreenId::FrontEnd, NextState::FrontEnd);
        }
        current_ = frontEnd;
        current_->Enter();
    }
    if (!windowActive) {
        current_->paused = true;
    }
    return true;
}

void ScreenSwitch::Stop()
{
    if (current_) {
        current_->Leave();
    }
    current_ = nullptr;
}

void BlankScreen::Update()
{
    if (paused) {
        return;
    }
    AppState::Update();
}

void BlankScreen::Render()
{
    if (paused) {
        return;
    }
    if (TheDisplay->BeginScene(true)) {
        DrawFrameRate();
        TheDisplay->EndScene();
    }
}
