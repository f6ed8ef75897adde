// The capture surfaces on the null display: made at the display's size and
// depth, registered with it, made again after a change of mode (by the
// restore every screen shares) and given back at shut-down.
#include "../net/log_capture.h"
#include "core/maths.h"
#include "display/bitmap.h"
#include "display/d3d_display.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"
#include "session/app_state.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace gfx = platform::gfx;

namespace {

class CaptureOnNullDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 0); }
    void SetUp() override
    {
        MathTables::Build();
        window = platform::window::Create("TetherixTest", "capture test", 0, 0, 640, 480);
        ASSERT_NE(window, nullptr);
        gfx::UseNullBackend(gfx::DefaultProfile());
        gfx::Faults().Reset();
    }
    void TearDown() override
    {
        ReleaseCaptureSurfaces();
        display.Shutdown();
        platform::window::Destroy(window);
    }
    static void ExpectBoth(int width, int height, std::uint32_t format)
    {
        for (const SurfaceBitmap *b : { &ScreenshotBitmap, &BackbufferBitmap }) {
            SCOPED_TRACE(b->Name());
            EXPECT_EQ(b->width, width);
            EXPECT_EQ(b->height, height);
            EXPECT_EQ(b->format, format);
            EXPECT_NE(b->pixels, nullptr);
            EXPECT_NE(b->handle, nullptr);
        }
    }

    LogCapture log;
    D3DDisplay display;
    platform::window::Window *window = nullptr;
};

class Screen : public AppState { };

TEST_F(CaptureOnNullDisplay, SurfacesFollowTheModeAndAreGivenBack)
{
    ASSERT_TRUE(display.Init(window, 0));
    InitCaptureSurfaces();
    EXPECT_STREQ(ScreenshotBitmap.Name(), "Screenshot");
    EXPECT_STREQ(BackbufferBitmap.Name(), "Backbuffer");
    ExpectBoth(640, 480, CaptureFormatForDepth(display.Depth));
    EXPECT_NE(ScreenshotBitmap.handle->slot, BackbufferBitmap.handle->slot);

    // Nothing changed: the same surfaces stay.
    const std::uint8_t *pixels = ScreenshotBitmap.pixels;
    PrepareCaptureSurfaces();
    EXPECT_EQ(ScreenshotBitmap.pixels, pixels);

    // A new mode: the restore every screen shares makes both again.
    ASSERT_TRUE(display.ChangeMode(3));
    Screen screen;
    screen.OnRestore();
    ExpectBoth(800, 600, CaptureFormatForDepth(display.Depth));

    ReleaseCaptureSurfaces();
    for (const SurfaceBitmap *b : { &ScreenshotBitmap, &BackbufferBitmap }) {
        EXPECT_EQ(b->handle, nullptr);
        EXPECT_EQ(b->pixels, nullptr);
    }
}

} // namespace
