// The screens of the game: every screen is an AppState that the application
// keeps from start-up to shut-down, runs once per frame (Update, then Render)
// and leaves for another when it sets a next-state code. The base gives each
// screen the input poll, the screenshot key (Print Screen), the frame-rate
// key (F5) and the device restore; the two capture surfaces, the screenshot
// and the frame-rate figure are shared by every screen.
#pragma once

#include "display/bitmap.h"
#include "display/display.h"

#include <cstdint>

// The codes a screen writes into its next-state code; any other non-zero
// code (5, 6, ...) enters the front end.
namespace NextState {
enum : std::int32_t {
    Stay = 0,
    IntroMovie = 1,
    FrontEnd = 2,
    LaunchSequence = 3,
    ArcadeGame = 4,
    DeathmatchGame = 7,
    GameOver = 8,
    DemoGame = 9,
    Credits = 10,
    ExitPicture = 11,
};
} // namespace NextState

// The nine screens, in the order the application deletes them.
enum class ScreenId {
    IntroMovie,
    GameOver,
    FrontEnd,
    LaunchSequence,
    ArcadeGame,
    DeathmatchGame,
    DemoGame,
    Credits,
    ExitPicture,
};
constexpr int ScreenCount = 9;

// The screen a non-zero next-state code enters.
ScreenId ScreenForCode(std::int32_t code);
const char *ScreenName(ScreenId screen);

class AppState : public RestoreListener {
public:
    ~AppState() override = default;
    // After a device restore: the registry's models are made again, then the
    // capture surfaces, then the screen's own device copies.
    void OnRestore() final;
    // The screen's own display lists after a device restore.
    virtual void RestoreScreen() { }
    // The screen becomes current: clears the next-state code and the input.
    // False refuses, and the application enters the front end instead.
    virtual bool Enter();
    virtual void Leave() { }
    // Polls the input and handles Print Screen and F5; every screen's own
    // Update calls this first.
    virtual void Update();
    // Draws the whole frame between the display's BeginScene and EndScene.
    virtual void Render() { }

    std::int32_t nextState = NextState::Stay;
    bool paused = false; // while the application window is not active
};

// Read by the exit picture when its time is over: 0 quits, any other value
// is the next-state code. Whoever requests ExitPicture sets it first.
extern std::int32_t ExitNextState;
// What every screen shares: the capture surfaces, the screenshots'
// numbering and the frame-rate switch.
struct SharedScreenState {
    // "Screenshot" receives the screen for a saved screenshot; "Backbuffer"
    // the last frame of the previous screen, for screens that draw it behind
    // them.
    SurfaceBitmap screenshot;
    SurfaceBitmap backbuffer;
    // The number the next screenshot tries first; kept between screenshots.
    int screenshotCounter = 0;
    // Toggled by F5; while set, the screens that draw the frame rate show it.
    bool frameRateShown = false;
};
extern SharedScreenState ScreenShared;

// The capture surfaces' pixel format for a display depth: 16 bits 5, 24
// bits 6, 32 bits 7, any other 0.
std::uint32_t CaptureFormatForDepth(int depth);
// Once at start-up: both surfaces at the display's size and format.
void InitCaptureSurfaces();
// At shut-down: both unregistered from the display and emptied.
void ReleaseCaptureSurfaces();
// Before every use and after every restore: makes both again when the
// display's size or format changed or the screenshot surface is empty.
void PrepareCaptureSurfaces();
// Saves the screen, through the brightness ramp, as "Zeph%04d.bmp" in the
// working directory under the first free number from the screenshot counter
// up.
void SaveScreenshot();
// Sets red, the medium heads-up font, scale 1 and plain text, and while the
// frame-rate switch is on draws the smoothed frame rate at the bottom-right
// corner.
void DrawFrameRate();
// The current profile's "Player0/Controller", -1 when absent.
int ProfileControllerType();
