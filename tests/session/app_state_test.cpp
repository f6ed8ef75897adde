// What every screen inherits, with the input on its scripted backend and the
// display on the null backend: Enter clears the code and the input, F5
// toggles the frame-rate figure on its key's edge, and Print Screen saves a
// screenshot at the display's size into the working directory.
#include "display/bitmap.h"
#include "display/d3d_display.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"
#include "session/app_state.h"
#include "tests/input/scripted_fixture.h"
#include "tests/support/log_capture.h"

#include <filesystem>
#include <random>

namespace gfx = platform::gfx;
namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t ScanF5 = 0x3F, ScanPrintScreen = 0xB7, ScanA = 0x1E;

class Screen : public AppState { };

class ScreenBase : public ScriptedInputTest {
protected:
    void SetUp() override
    {
        ScriptedInputTest::SetUp();
        ASSERT_TRUE(Start(false));
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        window = platform::window::Create("TetherixTest", "screen test", 0, 0, 640, 480);
        ASSERT_NE(window, nullptr);
        gfx::UseNullBackend(gfx::DefaultProfile());
        gfx::Faults().Reset();
        ASSERT_TRUE(display.Init(window, 0));
        InitCaptureSurfaces();
        dir = fs::temp_directory_path()
            / ("tetherix_screen_" + std::to_string(std::random_device {}()));
        fs::create_directories(dir);
        previous = fs::current_path();
        fs::current_path(dir);
        ScreenShared.screenshotCounter = 0;
        ScreenShared.frameRateShown = false;
    }
    void TearDown() override
    {
        fs::current_path(previous);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        ReleaseCaptureSurfaces();
        display.Shutdown();
        platform::window::Destroy(window);
        ScriptedInputTest::TearDown();
    }
    // One frame of the screen with the key going down, one with it going up.
    void Tap(std::uint8_t scan)
    {
        backend.Key(scan, true);
        FrameTime = 1.0f / 60.0f;
        screen.Update();
        backend.Key(scan, false);
        screen.Update();
    }

    LogCapture log;
    D3DDisplay display;
    platform::window::Window *window = nullptr;
    Screen screen;
    fs::path dir, previous;
};

TEST_F(ScreenBase, EnterClearsTheCodeAndTheInput)
{
    backend.Key(ScanA, true);
    screen.Update();
    ASSERT_EQ(TheInput->keyState['A'], 1);
    screen.nextState = NextState::Credits;
    EXPECT_TRUE(screen.Enter());
    EXPECT_EQ(screen.nextState, NextState::Stay);
    EXPECT_EQ(TheInput->keyState['A'], 0);
}

TEST_F(ScreenBase, F5TogglesTheFrameRateOnItsEdge)
{
    backend.Key(ScanF5, true);
    screen.Update();
    EXPECT_TRUE(ScreenShared.frameRateShown);
    screen.Update(); // still held: no second edge
    EXPECT_TRUE(ScreenShared.frameRateShown);
    backend.Key(ScanF5, false);
    screen.Update();
    EXPECT_TRUE(ScreenShared.frameRateShown);
    // Another screen sees the same flag, and turns it off.
    Screen other;
    other.Enter();
    backend.Key(ScanF5, true);
    other.Update();
    EXPECT_FALSE(ScreenShared.frameRateShown);
}

TEST_F(ScreenBase, PrintScreenSavesTheNextFreeNumber)
{
    Tap(ScanPrintScreen);
    Tap(ScanPrintScreen);
    for (const char *name : { "Zeph0000.bmp", "Zeph0001.bmp" }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(dir / name)) << log.Text();
        // A 24-bit file of 640 x 480: the header and the rows, 4-byte aligned.
        EXPECT_EQ(fs::file_size(dir / name), 54u + 640u * 3u * 480u);
    }
    EXPECT_FALSE(fs::exists(dir / "Zeph0002.bmp"));
    EXPECT_EQ(log.Count("Saving screenshot: \""), 2);
}

} // namespace
