// The display drawing through OpenGL on the X display (Xvfb with Mesa in the
// test runs): what a frame puts in the back buffer and in the window.
#include "display/bitmap.h"
#include "display_fixture.h"
#include "platform/system/system.h"
#include "tests/support/gl_display_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace gfx = platform::gfx;

namespace {

struct Vertex {
    float x, y, z;
    std::uint32_t argb;
};

class GlDisplay : public GlDisplayTest {
protected:
    void TearDown() override
    {
        gfx::CapturePresented(false);
        GlDisplayTest::TearDown();
    }

    void Start(int mode) { StartDisplay(mode); }

    std::vector<std::uint32_t> Back()
    {
        std::vector<std::uint32_t> pixels;
        int w = 0, h = 0;
        EXPECT_TRUE(gfx::ReadSurface(display.BackBuffer(), pixels, w, h));
        EXPECT_EQ(w, display.Width);
        EXPECT_EQ(h, display.Height);
        return pixels;
    }

    std::vector<std::uint32_t> Presented()
    {
        std::vector<std::uint32_t> pixels;
        int w = 0, h = 0;
        EXPECT_TRUE(gfx::LastPresented(pixels, w, h));
        EXPECT_EQ(w, display.Width);
        EXPECT_EQ(h, display.Height);
        return pixels;
    }

    void ClearedFrame(const Color &c)
    {
        display.SetClearColor(c);
        ASSERT_TRUE(display.BeginScene(true));
        ASSERT_TRUE(display.EndScene());
    }
};

TEST_F(GlDisplay, ReportNamesTheRenderer)
{
    Start(0);
    EXPECT_TRUE(
        log.InOrder({ "EnumDDraw: \"", "  use this device!\n", "DDrawCreate (primary display)\n",
            "libGL.so.1 (", "D3DCreate TnLHal\n", "ZBuffer 16-bit\n" }));
}

TEST_F(GlDisplay, ClearedFrameReachesTheWindow)
{
    Start(0);
    gfx::CapturePresented(true);
    // Each channel times 255, cut to an integer: 0.5 gives 0x7F.
    ClearedFrame({ 0.0f, 0.5f, 1.0f, 1.0f });
    const std::uint32_t want = 0xFF007FFFu;
    for (const auto &pixels : { Back(), Presented() }) {
        ASSERT_EQ(pixels.size(), 640u * 480u);
        for (std::size_t i = 0; i < pixels.size(); i += 997) {
            ASSERT_EQ(pixels[i], want) << "pixel " << i;
        }
        EXPECT_EQ(pixels.back(), want);
    }
}

TEST_F(GlDisplay, TwoDimensionalLineCrossesTheMiddleRow)
{
    Start(0);
    gfx::CapturePresented(true);
    display.SetClearColor(ColorBlack);
    ASSERT_TRUE(display.BeginScene(true));
    ASSERT_TRUE(display.Set2D(true));
    gfx::Device *device = display.Device3D();
    device->SetRenderState(gfx::RenderState::Lighting, 0);
    device->SetTexture(0, nullptr);
    const Vertex line[2]
        = { { -display.HalfWidth, 0, 0, 0xFFFFFFFFu }, { display.HalfWidth, 0, 0, 0xFFFFFFFFu } };
    ASSERT_EQ(
        device->DrawPrimitive(gfx::Primitive::LineList, gfx::FvfXyz | gfx::FvfDiffuse, line, 2),
        gfx::Ok);
    ASSERT_TRUE(display.Set2D(false));
    ASSERT_TRUE(display.EndScene());
    // Pixel centres sit on integers: y = 0 is row Height/2, and the line runs
    // from the left edge to the right one.
    for (const auto &pixels : { Back(), Presented() }) {
        for (int x = 0; x < 640; x++) {
            ASSERT_EQ(pixels[240 * 640 + x], 0xFFFFFFFFu) << "x " << x;
            ASSERT_EQ(pixels[239 * 640 + x], 0xFF000000u) << "x " << x;
            ASSERT_EQ(pixels[241 * 640 + x], 0xFF000000u) << "x " << x;
        }
    }
}

TEST_F(GlDisplay, ScreenVerticesLandOnTheirPixels)
{
    Start(0);
    display.SetClearColor(ColorBlack);
    ASSERT_TRUE(display.BeginScene(true));
    struct Screen {
        float x, y, z, rhw;
        std::uint32_t argb;
    };
    // A quad over pixels 10..19 x 5..8 (corners on pixel edges at .5).
    const Screen quad[4] = { { 9.5f, 4.5f, 0, 1, 0xFFFF0000u }, { 19.5f, 4.5f, 0, 1, 0xFFFF0000u },
        { 9.5f, 8.5f, 0, 1, 0xFFFF0000u }, { 19.5f, 8.5f, 0, 1, 0xFFFF0000u } };
    gfx::Device *device = display.Device3D();
    device->SetRenderState(gfx::RenderState::CullMode, gfx::CullNone);
    device->SetTexture(0, nullptr);
    ASSERT_EQ(device->DrawPrimitive(
                  gfx::Primitive::TriangleStrip, gfx::FvfXyzRhw | gfx::FvfDiffuse, quad, 4),
        gfx::Ok);
    ASSERT_TRUE(display.EndScene());
    const auto pixels = Back();
    EXPECT_EQ(pixels[5 * 640 + 10], 0xFFFF0000u);
    EXPECT_EQ(pixels[8 * 640 + 19], 0xFFFF0000u);
    EXPECT_EQ(pixels[4 * 640 + 10], 0xFF000000u);
    EXPECT_EQ(pixels[5 * 640 + 9], 0xFF000000u);
    EXPECT_EQ(pixels[9 * 640 + 19], 0xFF000000u);
    EXPECT_EQ(pixels[8 * 640 + 20], 0xFF000000u);
}

// A filled rectangle from (x0, y0) to (x1, y1) covers the columns x0..x1-1
// and the rows y0..y1-1, as the corners' pixel centres sit on integers.
TEST_F(GlDisplay, FilledRectangleCoversItsTopRowAndLeftColumnOnly)
{
    struct Case {
        int x0, y0, x1, y1;
    };
    const Case cases[] = { { 10, 20, 18, 24 }, { 0, 0, 3, 1 }, { 630, 470, 640, 480 },
        { 101, 333, 102, 334 }, { 200, 7, 260, 100 } };
    Start(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
            << "(" << c.x0 << ", " << c.y0 << ")-(" << c.x1 << ", " << c.y1 << ")");
        display.SetClearColor(ColorBlack);
        ASSERT_TRUE(display.BeginScene(true));
        display.SetAlphaBlend(false);
        display.SetZTest(false);
        display.SetColor(ColorWhite);
        display.FillRect2D({ float(c.x0), float(c.y0) }, { float(c.x1), float(c.y1) });
        ASSERT_TRUE(display.EndScene());
        const auto back = Back();
        // Every pixel of the rectangle and of a frame of one pixel round it.
        for (int y = std::max(0, c.y0 - 1); y <= std::min(479, c.y1); y++) {
            for (int x = std::max(0, c.x0 - 1); x <= std::min(639, c.x1); x++) {
                const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                ASSERT_EQ(back[std::size_t(y * 640 + x)], inside ? 0xFFFFFFFFu : 0xFF000000u)
                    << "pixel " << x << ", " << y;
            }
        }
    }
}

TEST_F(GlDisplay, DefaultCullingKeepsClockwiseTriangles)
{
    Start(0);
    ASSERT_TRUE(display.SetCamera(Matrix::IdentityMatrix));
    struct {
        const char *name;
        Vertex triangle[3];
        std::uint32_t centre;
    } table[] = {
        // Seen from the camera: top, lower right, lower left is clockwise.
        { "clockwise",
            { { 0, 1, 10, 0xFFFF0000u }, { 1, -1, 10, 0xFFFF0000u }, { -1, -1, 10, 0xFFFF0000u } },
            0xFFFF0000u },
        { "counter-clockwise",
            { { 0, 1, 10, 0xFFFF0000u }, { -1, -1, 10, 0xFFFF0000u }, { 1, -1, 10, 0xFFFF0000u } },
            0xFF000000u },
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.name);
        display.SetClearColor(ColorBlack);
        ASSERT_TRUE(display.BeginScene(true));
        gfx::Device *device = display.Device3D();
        device->SetRenderState(gfx::RenderState::Lighting, 0);
        device->SetTexture(0, nullptr);
        ASSERT_EQ(device->DrawPrimitive(
                      gfx::Primitive::TriangleList, gfx::FvfXyz | gfx::FvfDiffuse, t.triangle, 3),
            gfx::Ok);
        ASSERT_TRUE(display.EndScene());
        // The triangle's middle, (0, -1/3) at distance 10, is 16 pixels below the centre.
        EXPECT_EQ(Back()[256 * 640 + 320], t.centre);
    }
}

struct FadeCase {
    const char *name;
    int mode;
    bool changes;
};

const FadeCase kFades[] = {
    { "FullScreen", 2, true },
    { "Windowed", 0, false },
};

class GlFade : public GlDisplay, public ::testing::WithParamInterface<FadeCase> { };

TEST_P(GlFade, ShowsOnlyInFullScreen)
{
    const FadeCase &c = GetParam();
    Start(c.mode);
    gfx::CapturePresented(true);
    const Color grey { 0.8f, 0.8f, 0.8f, 1.0f };
    ClearedFrame(grey);
    const std::uint32_t before = Presented()[100 * 640 + 100];
    EXPECT_EQ(before, 0xFFCCCCCCu); // 0.8 x 255 = 204
    display.StartFade(FadeOut, 1.0f, ColorBlack);
    display.SetFade(0.5f);
    ClearedFrame(grey);
    const std::uint32_t after = Presented()[100 * 640 + 100];
    if (c.changes) {
        // Half way to black: about 102 in each channel.
        const int red = (after >> 16) & 0xFF;
        EXPECT_NEAR(red, 102, 2);
        EXPECT_EQ(after & 0xFF, static_cast<std::uint32_t>(red)) << std::hex << after;
    } else {
        EXPECT_EQ(after, before);
    }
    // The back buffer never carries the ramp: screenshots apply it themselves.
    EXPECT_EQ(Back()[100 * 640 + 100], 0xFFCCCCCCu);
}

INSTANTIATE_TEST_SUITE_P(Modes, GlFade, ::testing::ValuesIn(kFades),
    [](const auto &info) { return std::string(info.param.name); });

// The X server keeps its mode: the window covers the desktop, the picture
// keeps the mode's size and is scaled into it, and the client area answers
// in the picture's pixels.
TEST_F(GlDisplay, FullScreenCoversTheDesktopWithThePictureOfTheModeSize)
{
    Start(1);
    int x = -1, y = -1, w = 0, h = 0, sw = 0, sh = 0;
    platform::window::WindowRect(window, x, y, w, h);
    ASSERT_TRUE(platform::window::ScreenSize(sw, sh));
    EXPECT_EQ(w, sw);
    EXPECT_EQ(h, sh);
    platform::window::ClientSize(window, w, h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 384);
    EXPECT_TRUE(display.Flipping);
    gfx::CapturePresented(true);
    ClearedFrame(ColorGreen);
    EXPECT_EQ(Presented()[0], 0xFF00FF00u);
}

// A 4 x 2 picture in memory, rows top-down: red, green, blue, white over
// black, grey, yellow, cyan.
const std::uint32_t kPicture[8] = { 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0xFF000000u,
    0xFF808080u, 0xFFFFFF00u, 0xFF00FFFFu };

gfx::Surface *MemorySurface(gfx::Graphics *dd, void *pixels, int w, int h, std::uint32_t caps)
{
    gfx::SurfaceDesc d;
    d.caps = caps | gfx::SurfaceSystemMemory;
    d.width = w;
    d.height = h;
    d.pitch = w * 4;
    d.memory = pixels;
    d.format = gfx::FormatArgb8888();
    gfx::Surface *s = nullptr;
    EXPECT_EQ(dd->CreateSurface(d, &s), gfx::Ok);
    return s;
}

TEST_F(GlDisplay, BlitsKeepTheirRowsTopDown)
{
    Start(0);
    ClearedFrame(ColorBlack);
    std::uint32_t picture[8];
    std::copy(std::begin(kPicture), std::end(kPicture), picture);
    gfx::Surface *src
        = MemorySurface(display.DirectDraw(), picture, 4, 2, gfx::SurfaceOffscreenPlain);
    // Stretched twice over (10, 20)-(18, 24).
    gfx::Rect to { 10, 20, 18, 24 };
    ASSERT_EQ(display.BackBuffer()->Blt(&to, src, nullptr, gfx::BltWait), gfx::Ok);
    const auto back = Back();
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 8; x++) {
            ASSERT_EQ(back[(20 + y) * 640 + 10 + x], kPicture[(y / 2) * 4 + x / 2])
                << x << "," << y;
        }
    }
    EXPECT_EQ(back[19 * 640 + 10], 0xFF000000u);
    // And back into memory: the screen rectangle lands as it was shown.
    std::uint32_t grabbed[8] = {};
    gfx::Surface *dst
        = MemorySurface(display.DirectDraw(), grabbed, 4, 2, gfx::SurfaceOffscreenPlain);
    gfx::Rect from { 10, 20, 18, 24 };
    ASSERT_EQ(dst->Blt(nullptr, display.BackBuffer(), &from, gfx::BltWait), gfx::Ok);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(grabbed[i], kPicture[i]) << i;
    }
    src->Release();
    dst->Release();
}

// A part of a picture in memory blitted to the screen, from each format of
// eight bits a channel: 24-bit and 32-bit pixels go to GL as they are, the
// others through the layer's conversion; all land as the same colours.
TEST_F(GlDisplay, PartOfAMemoryPictureLandsTheSameFromEachFormat)
{
    struct Case {
        const char *name;
        gfx::PixelFormat format;
        int bytes;
    };
    const Case cases[] = { { "R8G8B8", gfx::FormatRgb888(), 3 },
        { "A8R8G8B8", gfx::FormatArgb8888(), 4 }, { "X8R8G8B8", gfx::FormatXrgb8888(), 4 } };
    Start(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClearedFrame(ColorBlack);
        // The 4 x 2 picture in the format, each pixel's bytes little-endian.
        std::vector<std::uint8_t> pixels(std::size_t(8 * c.bytes));
        for (int i = 0; i < 8; i++) {
            for (int b = 0; b < c.bytes; b++) {
                pixels[std::size_t(i * c.bytes + b)] = std::uint8_t(kPicture[i] >> (8 * b));
            }
        }
        gfx::SurfaceDesc d;
        d.caps = gfx::SurfaceOffscreenPlain | gfx::SurfaceSystemMemory;
        d.width = 4;
        d.height = 2;
        d.pitch = 4 * c.bytes;
        d.memory = pixels.data();
        d.format = c.format;
        gfx::Surface *src = nullptr;
        ASSERT_EQ(display.DirectDraw()->CreateSurface(d, &src), gfx::Ok);
        // Columns 1 and 2 of both rows to (10, 20).
        gfx::Rect from { 1, 0, 3, 2 }, to { 10, 20, 12, 22 };
        ASSERT_EQ(display.BackBuffer()->Blt(&to, src, &from, gfx::BltWait), gfx::Ok);
        const auto back = Back();
        for (int y = 0; y < 2; y++) {
            for (int x = 0; x < 2; x++) {
                EXPECT_EQ(back[(20 + y) * 640 + 10 + x], kPicture[y * 4 + 1 + x]) << x << "," << y;
            }
        }
        EXPECT_EQ(back[20 * 640 + 12], 0xFF000000u) << "nothing right of the part";
        src->Release();
    }
}

TEST_F(GlDisplay, TexturedQuadShowsThePictureUpright)
{
    Start(0);
    std::uint32_t picture[8];
    std::copy(std::begin(kPicture), std::end(kPicture), picture);
    gfx::Surface *system = MemorySurface(display.DirectDraw(), picture, 4, 2, gfx::SurfaceTexture);
    gfx::SurfaceDesc d;
    d.caps = gfx::SurfaceTexture | gfx::SurfaceVideoMemory;
    d.width = 4;
    d.height = 2;
    d.format = gfx::FormatArgb8888();
    gfx::Surface *video = nullptr;
    ASSERT_EQ(display.DirectDraw()->CreateSurface(d, &video), gfx::Ok);
    gfx::Device *device = display.Device3D();
    ASSERT_EQ(device->Load(video, system), gfx::Ok);
    display.SetClearColor(ColorBlack);
    ASSERT_TRUE(display.BeginScene(true));
    struct Screen {
        float x, y, z, rhw;
        std::uint32_t argb;
        float u, v;
    };
    // Screen vertices over pixels 0..7 x 0..3; v = 0 is the picture's top row.
    const Screen quad[4]
        = { { -0.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 0 }, { 7.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 1, 0 },
              { -0.5f, 3.5f, 0, 1, 0xFFFFFFFFu, 0, 1 }, { 7.5f, 3.5f, 0, 1, 0xFFFFFFFFu, 1, 1 } };
    device->SetRenderState(gfx::RenderState::CullMode, gfx::CullNone);
    device->SetRenderState(gfx::RenderState::AlphaBlendEnable, 0);
    device->SetTextureStageState(0, gfx::StageState::MagFilter, gfx::FilterPoint);
    device->SetTextureStageState(0, gfx::StageState::MinFilter, gfx::FilterPoint);
    for (gfx::Surface *texture : { video, system }) {
        SCOPED_TRACE(texture == video ? "video" : "system");
        ASSERT_EQ(device->SetTexture(0, texture), gfx::Ok);
        ASSERT_EQ(device->DrawPrimitive(gfx::Primitive::TriangleStrip,
                      gfx::FvfXyzRhw | gfx::FvfDiffuse | gfx::FvfTex1, quad, 4),
            gfx::Ok);
        const auto back = Back();
        for (int y = 0; y < 4; y++) {
            for (int x = 0; x < 8; x++) {
                ASSERT_EQ(back[y * 640 + x], kPicture[(y / 2) * 4 + x / 2]) << x << "," << y;
            }
        }
    }
    device->SetTexture(0, nullptr);
    ASSERT_TRUE(display.EndScene());
    video->Release();
    system->Release();
}

TEST_F(GlDisplay, DepthIsClearedAgainAfterADrawWroteIt)
{
    Start(0);
    ASSERT_TRUE(display.SetCamera(Matrix::IdentityMatrix));
    // A near triangle writes the depth buffer in the first frame; the far
    // one of the second frame shows only if the depth was cleared between.
    const struct {
        float z;
        std::uint32_t argb;
    } frames[] = { { 5, 0xFFFF0000u }, { 50, 0xFF00FF00u } };
    for (const auto &f : frames) {
        display.SetClearColor(ColorBlack);
        ASSERT_TRUE(display.BeginScene(true));
        gfx::Device *device = display.Device3D();
        device->SetRenderState(gfx::RenderState::Lighting, 0);
        device->SetTexture(0, nullptr);
        const float s = f.z; // the same size on the screen at either distance
        const Vertex triangle[3]
            = { { 0, s, f.z, f.argb }, { s, -s, f.z, f.argb }, { -s, -s, f.z, f.argb } };
        ASSERT_EQ(device->DrawPrimitive(
                      gfx::Primitive::TriangleList, gfx::FvfXyz | gfx::FvfDiffuse, triangle, 3),
            gfx::Ok);
        ASSERT_TRUE(display.EndScene());
        EXPECT_EQ(Back()[256 * 640 + 320], f.argb) << "z " << f.z;
    }
}

TEST_F(GlDisplay, PictureShownOnTheScreenLeavesTheBackBuffer)
{
    // The movie player's way: a picture straight to the primary surface,
    // outside any frame; the back buffer keeps the last frame.
    for (int mode : { 0, 2 }) {
        SCOPED_TRACE(mode);
        Start(mode);
        gfx::CapturePresented(true);
        ClearedFrame(ColorBlue);
        std::uint32_t picture[8];
        std::copy(std::begin(kPicture), std::end(kPicture), picture);
        gfx::Surface *src
            = MemorySurface(display.DirectDraw(), picture, 4, 2, gfx::SurfaceOffscreenPlain);
        gfx::Rect screen = gfx::ClientRectOnScreen(window);
        screen.right = screen.left + 8;
        screen.bottom = screen.top + 4;
        ASSERT_EQ(display.PrimarySurface()->Blt(&screen, src, nullptr, gfx::BltWait), gfx::Ok);
        EXPECT_EQ(Presented()[0], kPicture[0]);
        EXPECT_EQ(Presented()[3 * 640 + 7], kPicture[7]);
        EXPECT_EQ(Back()[0], 0xFF0000FFu);
        EXPECT_EQ(Back()[3 * 640 + 7], 0xFF0000FFu);
        src->Release();
        display.Shutdown();
    }
}

// kPicture as a bitmap with a surface for blits.
bool LoadPicture(D3DDisplay &display, SurfaceBitmap &picture)
{
    if (!picture.Create(PixelFormat::A8R8G8B8, 4, 2)) {
        return false;
    }
    picture.SetName("Picture");
    for (int i = 0; i < 8; i++) {
        picture.SetPixel(i, kPicture[i]);
    }
    return display.LoadBitmap(picture);
}

// A bitmap blitted to the screen keeps a copy in video memory; when that
// copy is lost (alone, or with every surface in the middle of a frame) it is
// made again from the bitmap's own pixels, and a grab of the screen into the
// bitmap reaches the copy and survives its loss.
TEST_F(GlDisplay, LostBitmapCopyIsBlittedAgainWithItsPicture)
{
    Start(0);
    SurfaceBitmap picture;
    ASSERT_TRUE(LoadPicture(display, picture));
    const int slot = picture.handle->slot;
    // A frame with the picture blitted to (10, 20); the 4 x 2 pixels there.
    auto blitted = [&] {
        display.SetClearColor(ColorBlack);
        EXPECT_TRUE(display.BeginScene(true));
        display.SetBitmap(&picture);
        display.Blit({ 10, 20 }, { 14, 22 });
        display.SetBitmap(nullptr);
        EXPECT_TRUE(display.EndScene());
        const auto back = Back();
        std::vector<std::uint32_t> seen;
        for (int y = 0; y < 2; y++) {
            for (int x = 0; x < 4; x++) {
                seen.push_back(back[std::size_t((20 + y) * 640 + 10 + x)]);
            }
        }
        return seen;
    };
    const std::vector<std::uint32_t> shown(std::begin(kPicture), std::end(kPicture));
    EXPECT_EQ(blitted(), shown);
    ASSERT_NE(display.TextureSlot(slot).Video, nullptr) << "no copy in video memory";

    struct Loss {
        const char *name;
        bool all;
    };
    for (const Loss &loss : { Loss { "the copy alone", false }, Loss { "everything", true } }) {
        SCOPED_TRACE(loss.name);
        if (loss.all) {
            ASSERT_TRUE(display.BeginScene(true));
            gfx::Faults().LoseAll();
            display.EndScene();
        } else {
            gfx::Faults().Lose(display.TextureSlot(slot).Video);
        }
        EXPECT_EQ(blitted(), shown);
    }

    // The screen grabbed into the picture: a green frame.
    ClearedFrame(ColorGreen);
    display.SetBitmap(&picture);
    display.Blat({ 0, 0 }, { 4, 2 });
    display.SetBitmap(nullptr);
    const std::vector<std::uint32_t> green(8, 0xFF00FF00u);
    EXPECT_EQ(blitted(), green);
    gfx::Faults().Lose(display.TextureSlot(slot).Video);
    EXPECT_EQ(blitted(), green);
    display.UnloadBitmap(picture);
}

// A grab of the frame being drawn takes it in full screen as in a window:
// the still scene under a match's pause menu is grabbed so, before the menu
// is drawn over it, whatever the screen shows.
TEST_F(GlDisplay, GrabOfTheFrameBeingDrawnTakesItInFullScreen)
{
    Start(1);
    SurfaceBitmap picture;
    ASSERT_TRUE(LoadPicture(display, picture));
    ClearedFrame(ColorGreen);
    display.SetClearColor(ColorBlue);
    ASSERT_TRUE(display.BeginScene(true));
    display.SetBitmap(&picture);
    display.BlatDrawn({ 0, 0 }, { 4, 2 });
    display.Blit({ 10, 20 }, { 14, 22 });
    display.SetBitmap(nullptr);
    const auto back = Back();
    for (int y = 20; y < 22; y++) {
        for (int x = 10; x < 14; x++) {
            EXPECT_EQ(back[std::size_t(y * display.Width + x)], 0xFF0000FFu) << x << "," << y;
        }
    }
    EXPECT_TRUE(display.EndScene());
    display.UnloadBitmap(picture);
}

// The picture behind a menu: the bitmap with black over it at the veil's
// alpha, drawn from its copy in video memory as one quad or, where no copy
// can be made, as a blit and a rectangle; both within a step of each
// channel's value times 1 - veil, and nothing outside the rectangle.
TEST_F(GlDisplay, VeiledBlitDarkensThePictureByTheVeil)
{
    struct Case {
        const char *name;
        std::uint32_t budget; // video texture bytes (0: the profile's)
        float veil;
    };
    const Case cases[] = { { "copy, none", 0, 0.0f }, { "copy, half", 0, 0.5f },
        { "copy, 0.8", 0, 0.8f }, { "copy, black", 0, 1.0f }, { "no copy, half", 16, 0.5f },
        { "no copy, black", 16, 1.0f } };
    Start(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gfx::Faults().SetTextureBudget(c.budget);
        SurfaceBitmap picture;
        ASSERT_TRUE(LoadPicture(display, picture));
        display.SetClearColor(ColorBlue);
        ASSERT_TRUE(display.BeginScene(true));
        display.SetBitmap(&picture);
        display.BlitVeiled({ 10, 20 }, { 14, 22 }, c.veil);
        display.SetBitmap(nullptr);
        ASSERT_TRUE(display.EndScene());
        EXPECT_EQ(display.TextureSlot(picture.handle->slot).Video != nullptr, c.budget == 0);
        const auto back = Back();
        for (int y = 19; y <= 22; y++) {
            for (int x = 9; x <= 14; x++) {
                const std::uint32_t seen = back[std::size_t(y * 640 + x)];
                if (x < 10 || x > 13 || y < 20 || y > 21) {
                    ASSERT_EQ(seen, 0xFF0000FFu) << "outside at " << x << ", " << y;
                    continue;
                }
                const std::uint32_t want = kPicture[(y - 20) * 4 + x - 10];
                for (int shift : { 0, 8, 16 }) {
                    const double expected = double((want >> shift) & 0xFF) * (1.0 - c.veil);
                    EXPECT_NEAR(double((seen >> shift) & 0xFF), expected, 1.0)
                        << "pixel " << x << ", " << y << " channel at bit " << shift;
                }
            }
        }
        display.UnloadBitmap(picture);
        gfx::Faults().SetTextureBudget(0);
    }
}

TEST_F(GlDisplay, RestoredSurfacesShowTheMarker)
{
    Start(0);
    ClearedFrame(ColorBlue);
    gfx::Faults().Reset();
    gfx::Faults().LoseAll();
    ASSERT_TRUE(display.Refresh()); // restores the surfaces and shows the back buffer again
    // What a lost surface held is gone; the restored one shows magenta until drawn.
    EXPECT_EQ(Back()[0], 0xFFFF00FFu);
    ClearedFrame(ColorBlue);
    EXPECT_EQ(Back()[0], 0xFF0000FFu);
}

// The whole X screen as a PNG file, by ImageMagick.
bool ScreenShot(const std::string &path)
{
    return std::system(("import -window root -depth 8 " + path + " > /dev/null 2>&1").c_str()) == 0;
}

// How many pixels of two pictures differ, by ImageMagick; -1 when it fails.
long DifferingPixels(const std::string &a, const std::string &b)
{
    const std::string command = "compare -metric AE " + a + " " + b + " null: 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return -1;
    }
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    return read ? std::strtol(line, nullptr, 10) : -1;
}

// A scaled full screen stretches again only the part of the picture that
// changed since the last present: after a small change the screen shows,
// pixel for pixel, what a stretch of the whole picture gives. 640 x 480 on
// the 1024 x 768 screen: blocks of 5 pixels onto 8, and a noisy picture, so
// that every pixel the filter blends in shows.
TEST_F(GlDisplay, ScaledScreenAfterASmallChangeIsTheWholePictureStretched)
{
    ASSERT_EQ(std::system("command -v import > /dev/null && command -v compare > /dev/null"), 0)
        << "ImageMagick is missing";
    Start(2);
    ASSERT_TRUE(platform::window::PictureScaled(window));
    SurfaceBitmap noise;
    ASSERT_TRUE(noise.Create(PixelFormat::A8R8G8B8, 640, 480));
    std::uint32_t seed = 12345;
    for (int i = 0; i < 640 * 480; i++) {
        seed = seed * 1664525u + 1013904223u;
        noise.SetPixel(i, 0xFF000000u | seed >> 8);
    }
    ASSERT_TRUE(display.LoadBitmap(noise));
    // The noise, with a 3 x 5 mark at (300, 200) when asked (its edges on
    // those of the blocks, where the filter reads across), or white all over.
    const auto frame = [&](bool mark, bool white = false) {
        display.SetClearColor(ColorWhite);
        ASSERT_TRUE(display.BeginScene(true));
        if (!white) {
            display.SetBitmap(&noise);
            display.Blit({ 0, 0 }, { 640, 480 });
            display.SetBitmap(nullptr);
        }
        if (mark) {
            display.SetColor(ColorYellow);
            display.FillRect2D({ 300, 200 }, { 303, 205 });
        }
        ASSERT_TRUE(display.EndScene());
    };
    const std::string before = ShotPath("noise") + ".png", part = ShotPath("part") + ".png",
                      whole = ShotPath("whole") + ".png";
    // The window reaches the screen's size in its own time: the noise is
    // shown until the screen's last corner has it.
    const std::string corner
        = "convert " + before + " -crop 8x8+1016+760 -format '%[fx:maxima]' info:";
    for (int tries = 0;; tries++) {
        ASSERT_NO_FATAL_FAILURE(frame(false));
        ASSERT_TRUE(ScreenShot(before));
        FILE *pipe = popen(corner.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[64] = {};
        const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
        pclose(pipe);
        if (read && std::strtod(line, nullptr) > 0.0) {
            break;
        }
        ASSERT_LT(tries, 600) << "the picture never reached the screen's corner";
        platform::system::SleepMs(100);
    }
    ASSERT_NO_FATAL_FAILURE(frame(true)); // the mark alone changed
    ASSERT_TRUE(ScreenShot(part));
    ASSERT_NO_FATAL_FAILURE(frame(false, true)); // every pixel changed
    ASSERT_NO_FATAL_FAILURE(frame(true));        // and again
    ASSERT_TRUE(ScreenShot(whole));
    const long marked = DifferingPixels(before, part);
    EXPECT_GE(marked, 32) << "the mark did not show"; // 3 x 5 pixels cover 4 x 8 at least
    EXPECT_LT(marked, 200) << "more than the mark's place changed";
    EXPECT_EQ(DifferingPixels(part, whole), 0);
    display.UnloadBitmap(noise);
}

} // namespace

// The splash of start-up is drawn by the window system before the display
// exists: a 2 x 2 picture stretched over the window, read back from the X
// server with ImageMagick, shows each of its four colours in its quarter.
TEST_F(GlDisplayTest, PictureShownBeforeTheDisplayStartsFillsTheWindow)
{
    Bitmap picture;
    ASSERT_TRUE(picture.Create(PixelFormat::A8R8G8B8, 2, 2));
    const std::uint32_t colours[4] = { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF };
    for (int i = 0; i < 4; ++i) {
        picture.SetPixel(i, colours[i]);
    }
    ASSERT_TRUE(picture.ShowInWindow(window));

    const gfx::Rect r = gfx::ClientRectOnScreen(window);
    // One pixel from the middle of each quarter, as "r,g,b" per line.
    const std::string command = "import -window root -depth 8 -format "
                                "'%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]\\n' ";
    std::string seen;
    for (auto [x, y] : { std::pair { 160, 120 }, { 480, 120 }, { 160, 360 }, { 480, 360 } }) {
        const std::string one = command + "-crop 1x1+" + std::to_string(r.left + x) + "+"
            + std::to_string(r.top + y) + " info:";
        FILE *pipe = popen(one.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[64] = {};
        if (!std::fgets(line, sizeof line, pipe)) {
            line[0] = 0;
        }
        pclose(pipe);
        seen += line;
    }
    EXPECT_EQ(seen, "255,0,0\n0,255,0\n0,0,255\n255,255,255\n");
}
