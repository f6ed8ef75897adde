// The exit picture screen.
#include "session/exit_picture.h"

#include "core/app.h"
#include "core/log.h"
#include "display/bitmap.h"
#include "display/display.h"

// Shows a picture for a fixed time, then passes ExitNextState on as the next screen. Enter
// restarts the clock; Update advances it unless paused, so a pause lengthens the stay.
bool ExitPicture::Enter()
{
    AppState::Enter();
    elapsed_ = 0.0f;
    Log::Printf("Exit picture entered\n");
    return true;
}

void ExitPicture::Update()
{
    if (paused) {
        return;
    }
    AppState::Update();
    TheDisplay->UpdateEffects();
    elapsed_ += FrameTime;
    if (elapsed_ > Length) {
        // Posted on every frame until the main loop has ended.
        if (ExitNextState == NextState::Stay) {
            QuitApp();
        }
        nextState = ExitNextState;
    }
}

void ExitPicture::Render()
{
    if (paused) {
        return;
    }
    Display &d = *TheDisplay;
    if (!d.BeginScene(loading == nullptr)) {
        // With no scene to draw into, the wait keeps the loop from spinning.
        SleepMs(200);
        return;
    }
    if (loading) {
        d.SetBitmap(loading);
        d.BlitBitmapToScreen();
        d.SetBitmap(nullptr);
    }
    d.EndScene();
}
