// The captured frame, the pointer and the leaving releases of the screens
// drawn over the screen before them.
#include "session/menu_screen.h"

#include "core/app.h"
#include "display/bitmap.h"
#include "display/display.h"
#include "display/pointer.h"
#include "input/input.h"
#include "input/keycodes.h"
#include "net/network.h"
#include "platform/window/window.h"
#include "session/app_state.h"
#include "world/assets/asset_registry.h"

namespace MenuScreen {

namespace {
// Null before the assets exist or when they hold no pointer; the callers then leave the pointer
// alone.
Pointer *RegistryPointer()
{
    return TheAssets ? TheAssets->pointer.get() : nullptr;
}
} // namespace

bool StartUpdate(AppState &screen)
{
    // Pumped before the pause test, so that the connection is still served while the screen is
    // paused.
    if (NetworkInstance) {
        NetworkInstance->Pump();
    }
    if (screen.paused) {
        return false;
    }
    // The qualified name calls the base version directly. A virtual call would land in the
    // screen's own Update, which calls this function, and never end.
    screen.AppState::Update();
    return true;
}

bool BeginVeiledScene(const AppState &screen, float alpha)
{
    if (screen.paused) {
        return false;
    }
    if (!TheDisplay->BeginScene(false)) {
        // The sleep keeps the main loop from spinning while the display cannot draw.
        SleepMs(200);
        return false;
    }
    DrawVeiledBackbuffer(alpha);
    return true;
}

void GrabBackbuffer(bool drawn)
{
    // The capture surfaces must be ready before one of them is bound as the target of the grab.
    // The bitmap is unbound again at the end so that later drawing does not pick it up.
    PrepareCaptureSurfaces();
    TheDisplay->SetBitmap(&ScreenShared.backbuffer);
    if (drawn) {
        TheDisplay->GrabDrawnToBitmap();
    } else {
        TheDisplay->GrabScreenToBitmap();
    }
    TheDisplay->SetBitmap(nullptr);
}

void DrawVeiledBackbuffer(float alpha)
{
    Display &d = *TheDisplay;
    d.SetBitmap(&ScreenShared.backbuffer);
    d.BlitVeiled({ 0.0f, 0.0f }, { float(d.Width), float(d.Height) }, alpha);
    d.SetBitmap(nullptr);
    // What the screens draw next finds the states a veil drawn as a
    // rectangle of its own would leave.
    d.SetAlphaBlend(true);
    d.SetColor(Color { 0.0f, 0.0f, 0.0f, alpha });
}

void ShowPointer()
{
    Pointer *pointer = RegistryPointer();
    if (!pointer) {
        return;
    }
    // The bounds are set even without a mouse; only making the pointer current depends on one.
    pointer->SetBounds({ 0.0f, 0.0f }, { float(TheDisplay->Width), float(TheDisplay->Height) });
    if (TheInput->HasMouse()) {
        pointer->MakeCurrent(true);
    }
}

void HidePointer()
{
    // Acts on whichever pointer is current, which need not be the registry's.
    if (CurrentPointer) {
        CurrentPointer->MakeCurrent(false);
    }
}

void PointerFollowsMouse()
{
    Pointer *pointer = RegistryPointer();
    if (!pointer) {
        return;
    }
    // Stored before Follow moves the pointer, or the previous place would equal the new one.
    pointer->StorePrevious();
    pointer->Follow(TheWindow, TheDisplay->IsFullscreen(), TheInput->mouseDX, TheInput->mouseDY);
}

bool LeaveReleased()
{
    // The -1 asks for any button, here and for each of the four joysticks below.
    if (TheInput->KeyReleased(KeyCode::Enter) || TheInput->KeyReleased(KeyCode::Space)
        || TheInput->KeyReleased(KeyCode::Escape) || TheInput->MouseButtonReleased(-1)) {
        return true;
    }
    for (int stick = 0; stick < 4; stick++) {
        if (TheInput->JoystickButtonReleased(stick, -1)) {
            return true;
        }
    }
    return false;
}

} // namespace MenuScreen
