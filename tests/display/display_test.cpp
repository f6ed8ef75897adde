// The device-independent display: the mode table, fade and shake over time,
// brightness, the view cone, the outline shapes and the start checks.
#include "core/app.h"
#include "display_fixture.h"

#include <cmath>

namespace {

// Records what the base class asks of the device.
class Probe : public D3DDisplay {
public:
    void DrawLineStrip(const Vec3 *points, int count) override
    {
        strips.emplace_back(points, points + count);
    }
    void SetFade(float level) override
    {
        fades.push_back(level);
        D3DDisplay::SetFade(level);
    }
    void SetShake(const Quaternion &q) override
    {
        shakes.push_back(q);
        D3DDisplay::SetShake(q);
    }
    void SetCameraMatrix(const Matrix &m) { CameraMatrix = m; }

    std::vector<std::vector<Vec3>> strips;
    std::vector<float> fades;
    std::vector<Quaternion> shakes;
};

class DisplayBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        MathTables::Build();
        FrameTime = 0.25f; // exact in binary, so elapsed times add up exactly
    }
    LogCapture log;
    Probe display;
};

TEST_F(DisplayBase, TheGlobalIsTheDisplay)
{
    EXPECT_EQ(TheDisplay, &display);
}

TEST_F(DisplayBase, ModeTable)
{
    struct {
        int mode, width, height;
    } table[] = { { 0, 0, 0 }, { 1, 512, 384 }, { 2, 640, 480 }, { 3, 800, 600 }, { 4, 1024, 768 },
        { 5, 1152, 864 }, { 6, 1280, 1024 }, { 7, 1600, 1200 }, { 8, 1280, 720 }, { 9, 1920, 1080 },
        { 10, 0, 0 }, { -1, 0, 0 } };
    for (const auto &t : table) {
        SCOPED_TRACE(t.mode);
        EXPECT_EQ(Display::ModeWidth(t.mode), t.width);
        EXPECT_EQ(Display::ModeHeight(t.mode), t.height);
    }
}

TEST_F(DisplayBase, ModeIndexOnlyInFullScreen)
{
    display.Width = 640;
    display.Height = 480;
    display.Fullscreen = false;
    // A window that happens to have a mode's size is still mode 0.
    EXPECT_EQ(display.GetModeIndex(), 0);
    display.Fullscreen = true;
    EXPECT_EQ(display.GetModeIndex(), 2);
    display.Width = 1280;
    display.Height = 720;
    EXPECT_EQ(display.GetModeIndex(), 8);
    display.Width = 700;
    EXPECT_EQ(display.GetModeIndex(), 0);
}

TEST_F(DisplayBase, ModeSizeSetsTheHalves)
{
    display.SetModeSize(8);
    EXPECT_TRUE(display.Fullscreen);
    EXPECT_EQ(display.Width, 1280);
    EXPECT_EQ(display.Height, 720);
    EXPECT_FLOAT_EQ(display.SizeF[0], 1280.0f);
    EXPECT_FLOAT_EQ(display.HalfWidth, 640.0f);
    EXPECT_FLOAT_EQ(display.HalfHeight, 360.0f);
    display.SetModeSize(12);
    EXPECT_TRUE(display.Fullscreen);
    EXPECT_EQ(display.Width, 0);
}

TEST_F(DisplayBase, InitNeedsAVisibleWindow)
{
    EXPECT_FALSE(display.Init(nullptr, 2));
    EXPECT_TRUE(
        log.InOrder({ "\n==================== DISPLAY\n", "Invalid (or invisible) window!\n" }));
}

TEST_F(DisplayBase, CircleSegments)
{
    struct {
        float radius;
        int points;
    } table[] = {
        { 100.0f, 40 },  // 3 + 36 segments, closed by one more point
        { 1000.0f, 65 }, // at most 64 segments
        { 0.0f, 4 },     // a point: three segments still
        { -50.0f, 4 },   // nonsense radius: no fewer than three
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.radius);
        display.strips.clear();
        display.DrawCircle({ 10.0f, 20.0f }, t.radius, 3.0f);
        ASSERT_EQ(display.strips.size(), 1u);
        const auto &s = display.strips[0];
        ASSERT_EQ(static_cast<int>(s.size()), t.points);
        // Point 0 sits straight above the centre (smaller y), the last closes the loop.
        EXPECT_FLOAT_EQ(s[0].x, 10.0f);
        EXPECT_FLOAT_EQ(s[0].y, 20.0f - t.radius);
        EXPECT_NEAR(s.back().x, s[0].x, 1e-3);
        EXPECT_NEAR(s.back().y, s[0].y, 1e-3);
        EXPECT_FLOAT_EQ(s[1].z, 3.0f);
    }
}

TEST_F(DisplayBase, RectOutlineIsAClosedStrip)
{
    display.DrawRectOutline({ 1, 2 }, { 5, 7 }, 0.5f);
    ASSERT_EQ(display.strips.size(), 1u);
    const std::vector<Vec3> want
        = { { 1, 2, 0.5f }, { 5, 2, 0.5f }, { 5, 7, 0.5f }, { 1, 7, 0.5f }, { 1, 2, 0.5f } };
    EXPECT_EQ(display.strips[0], want);
}

struct FadeStep {
    int kind;
    std::vector<float> levels; // SetFade calls over five frames of 0.25 s
    int kindAfter;
};

TEST_F(DisplayBase, FadesRunOutAndHold)
{
    const FadeStep table[] = {
        // Fading in goes from the fade colour (1) to the picture (0).
        { FadeIn, { 0.75f, 0.5f, 0.25f, 0.0f, 0.0f }, FadeNone },
        // Fading out ends fully faded, and stays there: no more calls.
        { FadeOut, { 0.25f, 0.5f, 0.75f, 1.0f, 1.0f }, FadeNone },
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.kind);
        display.StartFade(t.kind, 1.0f, ColorBlack);
        display.fades.clear();
        for (int i = 0; i < 7; i++) {
            display.UpdateEffects();
        }
        EXPECT_EQ(display.fades, t.levels);
        EXPECT_EQ(display.FadeKind, t.kindAfter);
    }
    EXPECT_EQ(display.FadeColor.r, 0.0f);
}

TEST_F(DisplayBase, FadeStartAndBrightness)
{
    display.StartFade(FadeNone, -3.0f, ColorRed);
    EXPECT_EQ(display.fades, std::vector<float> { 0.0f });
    EXPECT_EQ(display.FadeDuration, 0.0f);
    display.StartFade(FadeIn, 1.0f, ColorWhite);
    display.UpdateEffects();
    display.fades.clear();
    // A new brightness re-sends the level of the running fade at once.
    display.SetBrightness(1.5f);
    EXPECT_EQ(display.fades, std::vector<float> { 0.75f });
    EXPECT_EQ(display.Brightness, 1.5f);
    display.StartFade(FadeOut, 0.0f, ColorWhite);
    display.fades.clear();
    display.SetBrightness(1.0f);
    EXPECT_EQ(display.fades, std::vector<float> { 1.0f }); // no duration: already faded out
}

TEST_F(DisplayBase, ShakeDiesDownToNone)
{
    display.StartShake(0.1f, 1.0f);
    for (int i = 0; i < 4; i++) {
        display.UpdateEffects();
    }
    ASSERT_EQ(display.shakes.size(), 4u);
    for (const Quaternion &q : display.shakes) {
        // A turn of at most the amplitude: cos(0.05) <= w.
        EXPECT_GE(std::fabs(q.w), std::cos(0.05f) - 1e-6f);
    }
    display.UpdateEffects();
    ASSERT_EQ(display.shakes.size(), 5u);
    EXPECT_EQ(display.shakes.back(), Quaternion::Identity);
    EXPECT_EQ(display.ShakeAmplitude, 0.0f);
    display.UpdateEffects();
    EXPECT_EQ(display.shakes.size(), 5u);
}

TEST_F(DisplayBase, ViewCone)
{
    // The identity camera: at the origin, looking along +z.
    struct {
        Vec3 centre;
        float radius, result;
    } table[] = {
        { { 0, 0, -2 }, 1.0f, -1.0f },    // behind the camera
        { { 0, 0, -0.5f }, 1.0f, -0.5f }, // around the eye
        { { 0, 0, 10 }, 1.0f, 10.0f },    // straight ahead: the distance along the axis
        { { 9.6f, 0, 10 }, 1.0f, 10.0f }, // (1 + 8.66)^2 = 93.3 >= 92.16
        { { 9.7f, 0, 10 }, 1.0f, -1.0f }, // 94.09 is outside
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.centre.x);
        EXPECT_FLOAT_EQ(display.InViewCone(t.centre, t.radius), t.result);
    }
    Matrix camera;
    camera.m[12] = 100.0f;
    display.SetCameraMatrix(camera);
    EXPECT_FLOAT_EQ(display.InViewCone({ 100, 0, 5 }, 1.0f), 5.0f);
}

TEST_F(DisplayBase, DeviceNameKeeps31Characters)
{
    display.SetDeviceName("0123456789012345678901234567890123456789");
    EXPECT_STREQ(display.DeviceName, "0123456789012345678901234567890");
}

} // namespace
