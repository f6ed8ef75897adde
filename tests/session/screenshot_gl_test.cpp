// Screenshots through OpenGL on the X display: the file ImageMagick reads at
// the display's size with the frame's colours passed through the brightness
// ramp, the numbering from the counter past the files already there, and
// nothing saved once every number is taken.
#include "core/maths.h"
#include "display/bitmap.h"
#include "display/d3d_display.h"
#include "platform/window/window.h"
#include "session/app_state.h"
#include "tests/support/gl_display_fixture.h"
#include "tests/support/log_capture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

// What ImageMagick says of a file, in its -format language.
std::string Identify(const fs::path &file, const char *format)
{
    std::string command
        = "identify -format '" + std::string(format) + "' '" + file.string() + "' 2>/dev/null";
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char b[256];
        while (std::fgets(b, sizeof b, p)) {
            out += b;
        }
        pclose(p);
    }
    return out;
}

class Screenshots : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need an X display (xvfb-run)";
        dir = fs::temp_directory_path()
            / ("tetherix_shots_" + std::to_string(std::random_device {}()));
        fs::create_directories(dir);
        previous = fs::current_path();
        fs::current_path(dir);
        ASSERT_NO_FATAL_FAILURE(OpenGlWindow(window, "screenshot test"));
        ASSERT_NO_FATAL_FAILURE(StartGlDisplay(display, window, 0, log));
        InitCaptureSurfaces();
        ScreenShared.screenshotCounter = 0;
    }
    void TearDown() override
    {
        ReleaseCaptureSurfaces();
        CloseGlWindow(display, window);
        fs::current_path(previous);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    void Frame(const Color &c)
    {
        display.SetClearColor(c);
        ASSERT_TRUE(display.BeginScene(true));
        ASSERT_TRUE(display.EndScene());
    }
    std::string Saved(int n) const
    {
        char b[32];
        std::snprintf(b, sizeof b, "Zeph%04d.bmp", n);
        return b;
    }

    LogCapture log;
    D3DDisplay display;
    platform::window::Window *window = nullptr;
    fs::path dir, previous;
};

TEST_F(Screenshots, TheFileShowsTheFrameThroughTheRamp)
{
    Frame({ 0.25f, 0.5f, 0.75f, 1.0f });
    for (int i = 0; i < 256; i++) {
        display.GammaTable[0][i] = std::uint8_t(255 - i);
        display.GammaTable[2][i] = std::uint8_t(i / 2);
    }
    SaveScreenshot();
    fs::path file = dir / Saved(0);
    ASSERT_TRUE(fs::exists(file)) << log.Text();
    EXPECT_EQ(Identify(file, "%w %h"), "640 480");
    // The clear colour packs to (63, 127, 191); the ramp inverts red and
    // halves blue.
    EXPECT_EQ(Identify(file, "%[pixel:p{320,240}]"), "srgb(192,127,95)");
    EXPECT_EQ(log.Count("Saving screenshot: \"" + file.string() + "\"\n"), 1) << log.Text();
}

TEST_F(Screenshots, NumbersSkipTheFilesThereAndStopAtTheLast)
{
    Frame({ 0.0f, 1.0f, 0.0f, 1.0f });
    std::ofstream(dir / Saved(0)) << "taken";
    SaveScreenshot();
    SaveScreenshot();
    EXPECT_TRUE(fs::exists(dir / Saved(1)));
    EXPECT_TRUE(fs::exists(dir / Saved(2)));
    EXPECT_EQ(fs::file_size(dir / Saved(0)), 5u);
    EXPECT_EQ(ScreenShared.screenshotCounter, 2);
    EXPECT_EQ(Identify(dir / Saved(2), "%[pixel:p{1,1}]"), "srgb(0,255,0)");

    // With 9999 taken, the counter runs out: nothing saved, nothing logged.
    std::ofstream(dir / Saved(9999)) << "taken";
    ScreenShared.screenshotCounter = 9999;
    int lines = log.Count("Saving screenshot");
    SaveScreenshot();
    EXPECT_EQ(log.Count("Saving screenshot"), lines);
    EXPECT_EQ(ScreenShared.screenshotCounter, 10000);
    EXPECT_EQ(fs::file_size(dir / Saved(9999)), 5u);
}

} // namespace
