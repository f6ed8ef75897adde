// The screens' shared base: the code table, the capture surfaces, the
// screenshot and the frame-rate figure.
#include "session/app_state.h"

#include "core/app.h"
#include "core/config.h"
#include "core/file.h"
#include "core/log.h"
#include "display/bitmap.h"
#include "input/input.h"
#include "input/keycodes.h"
#include "ui/looks.h"
#include "world/assets/asset_registry.h"
#include "world/effects/shockwave.h"

#include <cstdio>

// Gives the screens their common behaviour and keeps the data they share in ScreenShared. A
// screen's code goes through ScreenForCode to pick its successor, and the base Enter clears that
// code and the input. Update polls the input once and acts on the two shared keys. The two capture
// surfaces are held at the display's size and format: PrepareCaptureSurfaces compares and remakes
// them, and SaveScreenshot and OnRestore go through it first.
std::int32_t ExitNextState = 0;
SharedScreenState ScreenShared;

namespace {

constexpr int FrameRateKey = KeyCode::F1 + 4; // F5
constexpr int ScreenshotLimit = 10000;

void RegisterCaptureSurfaces()
{
    std::uint32_t format = CaptureFormatForDepth(TheDisplay->Depth);
    // Each surface is handed to the display only if its own Create succeeded, so a failure of one
    // does not hold back the other.
    for (SurfaceBitmap *b : { &ScreenShared.screenshot, &ScreenShared.backbuffer }) {
        if (b->Create(format, TheDisplay->Width, TheDisplay->Height)) {
            TheDisplay->LoadBitmap(*b);
        }
    }
}

void UnregisterCaptureSurfaces()
{
    for (SurfaceBitmap *b : { &ScreenShared.screenshot, &ScreenShared.backbuffer }) {
        if (b->handle) {
            TheDisplay->UnloadBitmap(*b);
        }
    }
}

} // namespace

ScreenId ScreenForCode(std::int32_t code)
{
    switch (code) {
    case NextState::IntroMovie:
        return ScreenId::IntroMovie;
    case NextState::LaunchSequence:
        return ScreenId::LaunchSequence;
    case NextState::ArcadeGame:
        return ScreenId::ArcadeGame;
    case NextState::DeathmatchGame:
        return ScreenId::DeathmatchGame;
    case NextState::GameOver:
        return ScreenId::GameOver;
    case NextState::DemoGame:
        return ScreenId::DemoGame;
    case NextState::Credits:
        return ScreenId::Credits;
    case NextState::ExitPicture:
        return ScreenId::ExitPicture;
    // NextState::FrontEnd has no case of its own and arrives here with the unlisted codes. Stay
    // would too, so a caller must test for 0 before asking.
    default:
        return ScreenId::FrontEnd;
    }
}

const char *ScreenName(ScreenId screen)
{
    // Indexed by ScreenId, so the order must follow the enum and change together with it.
    static const char *const names[ScreenCount] = { "IntroMovie", "GameOver", "FrontEnd",
        "LaunchSequence", "ArcadeGame", "DeathmatchGame", "DemoGame", "Credits", "ExitPicture" };
    int i = static_cast<int>(screen);
    return i >= 0 && i < ScreenCount ? names[i] : "";
}

void AppState::OnRestore()
{
    if (TheAssets) {
        TheAssets->RestoreDeviceResources();
    }
    Shockwave::RestoreNukeRing();
    VduSkin::RestoreDeviceResources();
    PrepareCaptureSurfaces();
    RestoreScreen();
}

bool AppState::Enter()
{
    // Screens outlive their visits: a code left from the last one would make the screen leave
    // again at once.
    nextState = NextState::Stay;
    TheInput->Reset();
    return true;
}

void AppState::Update()
{
    TheInput->Update();
    if (TheInput->KeyPressed(KeyCode::PrintScreen)) {
        SaveScreenshot();
    }
    if (TheInput->KeyPressed(FrameRateKey)) {
        ScreenShared.frameRateShown = !ScreenShared.frameRateShown;
    }
}

std::uint32_t CaptureFormatForDepth(int depth)
{
    switch (depth) {
    case 16:
        return PixelFormat::R5G6B5;
    case 24:
        return PixelFormat::R8G8B8;
    case 32:
        return PixelFormat::A8R8G8B8;
    default:
        return PixelFormat::None;
    }
}

void InitCaptureSurfaces()
{
    ScreenShared.screenshot.SetName("Screenshot");
    ScreenShared.backbuffer.SetName("Backbuffer");
    RegisterCaptureSurfaces();
}

void ReleaseCaptureSurfaces()
{
    UnregisterCaptureSurfaces();
    ScreenShared.screenshot.Clear();
    ScreenShared.backbuffer.Clear();
}

void PrepareCaptureSurfaces()
{
    // Testing one surface is enough, because both are made together with the same format and size.
    const SurfaceBitmap &s = ScreenShared.screenshot;
    if (s.pixels && s.format == CaptureFormatForDepth(TheDisplay->Depth)
        && s.width == TheDisplay->Width && s.height == TheDisplay->Height) {
        return;
    }
    UnregisterCaptureSurfaces();
    RegisterCaptureSurfaces();
}

void SaveScreenshot()
{
    PrepareCaptureSurfaces();
    // The grab goes into whichever bitmap is selected, so the caller's selection is kept and put
    // back afterwards.
    SurfaceBitmap *selected = TheDisplay->CurrentBitmap;
    TheDisplay->SetBitmap(&ScreenShared.screenshot);
    TheDisplay->GrabScreenToBitmap();
    TheDisplay->SetBitmap(selected);
    // The file shows what the player saw: the screen through the ramps.
    const auto &ramp = TheDisplay->GammaTable;
    ScreenShared.screenshot.RemapChannels(ramp[2], ramp[1], ramp[0]);

    char dir[Bitmap::MaxPath + 1] = {};
    if (!GetWorkingDirectory(dir, sizeof dir)) {
        return;
    }
    // The counter stays on the number just used; the next screenshot finds that file and steps
    // past it. With Zeph0000 and Zeph0001 present, the first save is 0002 and the following one
    // 0003. After 9999 nothing is written.
    for (; ScreenShared.screenshotCounter < ScreenshotLimit; ScreenShared.screenshotCounter++) {
        char name[Bitmap::MaxPath + 32];
        int n = std::snprintf(
            name, sizeof name, "%s/Zeph%04d.bmp", dir, ScreenShared.screenshotCounter);
        // snprintf returns the length it wanted, so a result of the buffer's size or more means a
        // cut-off path, which must not be used.
        if (n < 0 || n >= int(sizeof name)) {
            return;
        }
        if (!FileExists(name)) {
            Log::Printf("Saving screenshot: \"%s\"\n", name);
            if (!ScreenShared.screenshot.SaveBmp(name)) {
                Log::Printf("Failed to save image file!\n");
            }
            return;
        }
    }
}

void DrawFrameRate()
{
    // The text state is set before the switch is tested, so whatever is drawn next finds the same
    // state whether or not the figure is shown.
    TheDisplay->SetColor(ColorRed);
    TheDisplay->SetFont(TheAssets ? TheAssets->currentFonts[FontHUDMedium] : nullptr);
    TheDisplay->SetTextScale(1.0f);
    TheDisplay->SetTextStyle(TextPlain);
    if (!ScreenShared.frameRateShown || !TheDisplay->CurrentFont) {
        return;
    }
    char text[32];
    // %.1f rounds to nearest; adding almost 0.05 first turns that into rounding up: 59.92 becomes
    // 59.97 and prints as 60.0.
    std::snprintf(text, sizeof text, "%.1f", double(SmoothedFrameRate + 0.0499999f));
    float width = 0.0f, height = 0.0f;
    TheDisplay->MeasureText2D(text, width, height);
    TheDisplay->DrawText2D(
        text, float(TheDisplay->Width) - 1.0f - width, float(TheDisplay->Height) - 1.0f - height);
}

int ProfileControllerType()
{
    std::int16_t value = -1;
    if (!CurrentProfile || !CurrentProfile->GetShort("Player0/Controller", value)) {
        return -1;
    }
    return value;
}
