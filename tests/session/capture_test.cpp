// The capture surfaces on the null display: made at the display's size and
// depth, registered with it, made again after a change of mode (by the
// restore every screen shares) and given back at shut-down; and where the
// frame-rate figure goes.
#include "core/app.h"
#include "core/maths.h"
#include "display/bitmap.h"
#include "display/d3d_display.h"
#include "display/font.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"
#include "session/app_state.h"
#include "tests/support/log_capture.h"
#include "world/assets/asset_registry.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gfx = platform::gfx;

namespace {

// Text measures 10 pixels a character and 16 high; what is drawn is kept.
class TextRecordingDisplay : public D3DDisplay {
public:
    struct Drawn {
        std::string text;
        float x, y;
    };
    const char *MeasureText2D(const char *text, float &width, float &height) override
    {
        width = 10.0f * float(std::string(text).size());
        height = 16.0f;
        return text + std::string(text).size();
    }
    void DrawText2D(const char *text, float x, float y) override
    {
        drawn.push_back({ text, x, y });
    }
    std::vector<Drawn> drawn;
};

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
        for (const SurfaceBitmap *b : { &ScreenShared.screenshot, &ScreenShared.backbuffer }) {
            SCOPED_TRACE(b->Name());
            EXPECT_EQ(b->width, width);
            EXPECT_EQ(b->height, height);
            EXPECT_EQ(b->format, format);
            EXPECT_NE(b->pixels, nullptr);
            EXPECT_NE(b->handle, nullptr);
        }
    }

    LogCapture log;
    TextRecordingDisplay display;
    platform::window::Window *window = nullptr;
};

class Screen : public AppState { };

TEST_F(CaptureOnNullDisplay, SurfacesFollowTheModeAndAreGivenBack)
{
    ASSERT_TRUE(display.Init(window, 0));
    InitCaptureSurfaces();
    EXPECT_STREQ(ScreenShared.screenshot.Name(), "Screenshot");
    EXPECT_STREQ(ScreenShared.backbuffer.Name(), "Backbuffer");
    ExpectBoth(640, 480, CaptureFormatForDepth(display.Depth));
    EXPECT_NE(ScreenShared.screenshot.handle->slot, ScreenShared.backbuffer.handle->slot);

    // Nothing changed: the same surfaces stay.
    const std::uint8_t *pixels = ScreenShared.screenshot.pixels;
    PrepareCaptureSurfaces();
    EXPECT_EQ(ScreenShared.screenshot.pixels, pixels);

    // A new mode: the restore every screen shares makes both again.
    ASSERT_TRUE(display.ChangeMode(3));
    Screen screen;
    screen.OnRestore();
    ExpectBoth(800, 600, CaptureFormatForDepth(display.Depth));

    ReleaseCaptureSurfaces();
    for (const SurfaceBitmap *b : { &ScreenShared.screenshot, &ScreenShared.backbuffer }) {
        EXPECT_EQ(b->handle, nullptr);
        EXPECT_EQ(b->pixels, nullptr);
    }
}

TEST_F(CaptureOnNullDisplay, FrameRateSitsInTheBottomRightCorner)
{
    ASSERT_TRUE(display.Init(window, 0));
    AssetRegistry assets;
    Font hudMedium;
    assets.currentFonts[FontHUDMedium] = &hudMedium;
    TheAssets = &assets;
    display.SetColor(ColorBlue);
    display.SetTextScale(0.5f);
    display.SetTextStyle(TextEmboss);

    // Off: the text state is set all the same, and nothing is drawn.
    ScreenShared.frameRateShown = false;
    DrawFrameRate();
    EXPECT_TRUE(display.drawn.empty());
    EXPECT_EQ(display.Color.r, 1.0f);
    EXPECT_EQ(display.Color.b, 0.0f);
    EXPECT_EQ(display.CurrentFont, &hudMedium);
    EXPECT_EQ(display.TextScale, 1.0f);
    EXPECT_EQ(display.TextStyle, TextPlain);

    const struct {
        float rate;
        const char *text;
    } rates[] = { { 59.96f, "60.0" }, { 59.84f, "59.9" }, { 7.0f, "7.0" } };
    ScreenShared.frameRateShown = true;
    for (const auto &r : rates) {
        SCOPED_TRACE(r.text);
        display.drawn.clear();
        SmoothedFrameRate = r.rate;
        DrawFrameRate();
        ASSERT_EQ(display.drawn.size(), 1u);
        EXPECT_EQ(display.drawn[0].text, r.text);
        // The text's bottom-right corner one pixel inside the screen's.
        float width = 10.0f * float(std::string(r.text).size());
        EXPECT_EQ(display.drawn[0].x + width, 639.0f);
        EXPECT_EQ(display.drawn[0].y + 16.0f, 479.0f);
    }
    ScreenShared.frameRateShown = false;
    TheAssets = nullptr;
}

} // namespace
