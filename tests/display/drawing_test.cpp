// Immediate drawing on the null graphics backend: batching of lines, the
// 256-character text limit, texts off the screen, text lines kept as
// textures, and blits that stay bounded when the surfaces stay lost.
#include "display/bitmap.h"
#include "display/font.h"
#include "display/pointer.h"
#include "display_fixture.h"
#include "tests/display/line_font.h"

#include <cstdlib>
#include <string>

namespace gfx = platform::gfx;

namespace {

class Drawing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 0); }
    void SetUp() override
    {
        MathTables::Build();
        window = platform::window::Create("TetherixTest", "draw test", 0, 0, 640, 480);
        ASSERT_NE(window, nullptr);
        gfx::UseNullBackend(gfx::DefaultProfile());
        gfx::Faults().Reset();
        ASSERT_TRUE(display.Init(window, 0));
        font.Create(PixelFormat::L8, 16, 16);
        font.SetName("Tiny");
        for (Glyph &g : font.glyphs) {
            g = { 4, 6, 0, 0, 0.25f, 0.25f };
        }
        ASSERT_TRUE(display.LinkFont(font));
        display.SetFont(&font);
        gfx::ClearCalls();
    }
    void TearDown() override
    {
        display.UnlinkFont(font);
        display.Shutdown();
        platform::window::Destroy(window);
    }
    static std::vector<std::string> Draws()
    {
        std::vector<std::string> out;
        for (const std::string &c : gfx::Calls()) {
            if (c.rfind("Device.Draw", 0) == 0) {
                out.push_back(c);
            }
        }
        return out;
    }

    // A 64 x 64 bitmap with its surface, the current bitmap, and the calls
    // recorded from here on.
    bool SelectSplash(SurfaceBitmap &b)
    {
        b.Create(PixelFormat::A8R8G8B8, 64, 64);
        b.SetName("Splash");
        if (!display.LoadBitmap(b)) {
            return false;
        }
        display.SetBitmap(&b);
        gfx::ClearCalls();
        return true;
    }

    LogCapture log;
    D3DDisplay display;
    Font font;
    platform::window::Window *window = nullptr;
};

TEST_F(Drawing, LinesGoInBatchesOfTheArrays)
{
    std::vector<Vec3> points(1500);
    for (int i = 0; i < 1500; i++) {
        points[std::size_t(i)] = { float(i), 0, 10 };
    }
    display.DrawLineStrip(points.data(), 1500);
    // Two separate strips: nothing joins point 1024 to 1025.
    EXPECT_EQ(Draws(),
        (std::vector<std::string> { "Device.DrawPrimitive 4 1024", "Device.DrawPrimitive 4 476" }));
    gfx::ClearCalls();
    display.DrawLines(points.data(), 300);
    EXPECT_EQ(Draws(),
        (std::vector<std::string> { "Device.DrawPrimitive 3 256", "Device.DrawPrimitive 3 256",
            "Device.DrawPrimitive 3 88" }));
}

TEST_F(Drawing, TextStopsAt256CharactersAndOffTheScreen)
{
    std::string text(300, 'x');
    display.DrawText2D(text.c_str(), 10, 10);
    display.FlushDrawing();
    // One indexed draw of 256 quads.
    EXPECT_EQ(Draws(), (std::vector<std::string> { "Device.DrawIndexedPrimitive 0 1536" }));
    float w = 0, h = 0;
    EXPECT_EQ(display.MeasureText2D(text.c_str(), w, h), text.c_str() + 256);
    EXPECT_EQ(w, 256 * 4.0f);
    EXPECT_EQ(h, 6.0f);
    gfx::ClearCalls();
    display.DrawText2D("x", float(display.Width) + 1, 10);
    display.FlushDrawing();
    EXPECT_TRUE(Draws().empty());
    display.DrawText2D("x", -10, 10);
    display.FlushDrawing();
    EXPECT_EQ(Draws().size(), 1u);
    // A drop shadow is one more pass of quads, in the same draw: shadow
    // then text for each of the two characters.
    gfx::ClearCalls();
    display.SetTextStyle(TextDropShadow);
    display.DrawText2D("ab", 0, 0);
    display.FlushDrawing();
    EXPECT_EQ(Draws(), (std::vector<std::string> { "Device.DrawIndexedPrimitive 0 24" }));
}

TEST_F(Drawing, TextsOfOneFontAndStyleShareADrawAndTheirStates)
{
    auto stateCalls = [](int lines, D3DDisplay &d) {
        gfx::ClearCalls();
        for (int line = 0; line < lines; line++) {
            d.DrawText2D("abc", 0, float(line));
        }
        d.FlushDrawing();
        return gfx::CountCalls("SetRenderState") + gfx::CountCalls("SetTextureStageState");
    };
    // The states are set once a batch, however many lines it holds.
    const std::uint16_t before = display.GetStateMask();
    const int one = stateCalls(1, display);
    EXPECT_GT(one, 0);
    EXPECT_EQ(stateCalls(100, display), one);
    EXPECT_EQ(Draws(), (std::vector<std::string> { "Device.DrawIndexedPrimitive 0 1800" }));

    // While text waits the callers see their own states; another style is
    // another batch, and anything else that reaches the layer (here a line)
    // draws what waits first.
    gfx::ClearCalls();
    display.DrawText2D("abc", 0, 0);
    EXPECT_EQ(display.GetStateMask(), before);
    EXPECT_TRUE(Draws().empty());
    display.SetTextStyle(TextDropShadow);
    display.DrawText2D("abc", 0, 0);
    const Vec3 line[2] = { { 0, 0, 10 }, { 1, 0, 10 } };
    display.DrawLine(line[0], line[1]);
    EXPECT_EQ(Draws(),
        (std::vector<std::string> { "Device.DrawIndexedPrimitive 0 18",
            "Device.DrawIndexedPrimitive 0 36", "Device.DrawPrimitive 3 2" }));
    // And the device has the callers' states back.
    EXPECT_EQ(display.GetStateMask(), before);
    std::uint32_t z = 0, blend = 0;
    display.Device3D()->GetRenderState(gfx::RenderState::ZEnable, z);
    display.Device3D()->GetRenderState(gfx::RenderState::AlphaBlendEnable, blend);
    EXPECT_EQ(z != 0, (before & 0x2) != 0);
    EXPECT_EQ(blend != 0, (before & 0x8) != 0);
}

// A line comes from the lines' texture, one quad a pass, once it is asked
// for again (the first time glyph by glyph), and after a loss of the
// surfaces from that texture made again.
TEST_F(Drawing, TextLinesDrawFromTheLinesTexture)
{
    Font lines;
    MakeLineFont(lines, "Lines");
    ASSERT_TRUE(display.LinkFont(lines));
    display.SetFont(&lines);
    auto draw = [&](int style) {
        gfx::ClearCalls();
        display.SetTextStyle(style);
        display.DrawText2D("abc", 10, 20);
        display.FlushDrawing();
        return Draws();
    };
    using Calls = std::vector<std::string>;
    EXPECT_EQ(draw(TextPlain), (Calls { "Device.DrawIndexedPrimitive 0 18" }));
    EXPECT_EQ(display.CachedLineCount(), 0);
    EXPECT_EQ(draw(TextPlain), (Calls { "Device.DrawIndexedPrimitive 0 6" }));
    EXPECT_EQ(display.CachedLineCount(), 1);
    // The other styles' passes sample the same texture, in the same draw.
    EXPECT_EQ(draw(TextDropShadow), (Calls { "Device.DrawIndexedPrimitive 0 12" }));
    EXPECT_EQ(draw(TextEmboss), (Calls { "Device.DrawIndexedPrimitive 0 18" }));
    EXPECT_EQ(display.CachedLineCount(), 1);
    // Lines of glyphs between lines from the texture: each run of quads
    // draws from its texture.
    display.DrawText2D("xyz", 10, 60);
    display.FlushDrawing();
    gfx::ClearCalls();
    display.SetTextStyle(TextPlain);
    display.DrawText2D("abc", 10, 20);
    display.DrawText2D("xyz", 10.5f, 40);
    display.DrawText2D("xyz", 10, 60);
    display.FlushDrawing();
    EXPECT_EQ(Draws(),
        (Calls { "Device.DrawIndexedPrimitive 0 6", "Device.DrawIndexedPrimitive 0 18",
            "Device.DrawIndexedPrimitive 0 6" }));
    EXPECT_EQ(display.CachedLineCount(), 2);

    // Every surface lost: the texture is made again from the texels kept.
    ASSERT_TRUE(display.BeginScene(true));
    gfx::Faults().LoseAll();
    EXPECT_TRUE(display.EndScene());
    EXPECT_EQ(draw(TextPlain), (Calls { "Device.DrawIndexedPrimitive 0 6" }));
    EXPECT_EQ(display.CachedLineCount(), 2);

    // A change of the font's image forgets the lines made from it.
    display.UpdateTexture(lines);
    EXPECT_EQ(display.CachedLineCount(), 0);
    display.SetLineCacheLimit(0);
    EXPECT_EQ(draw(TextPlain), (Calls { "Device.DrawIndexedPrimitive 0 18" }));
    EXPECT_EQ(display.CachedLineCount(), 0);
    display.SetLineCacheLimit(D3DDisplay::DefaultLineCacheBytes);
    display.UnlinkFont(lines);
}

// More lines than the texture keeps: it empties and fills again, and every
// line is still drawn, one quad each.
TEST_F(Drawing, TextLinesBeyondWhatTheTextureHoldsAreStillDrawn)
{
    Font lines;
    MakeLineFont(lines, "Lines");
    ASSERT_TRUE(display.LinkFont(lines));
    display.SetFont(&lines);
    for (std::size_t limit : { D3DDisplay::DefaultLineCacheBytes, std::size_t(64 * 1024) }) {
        SCOPED_TRACE(limit);
        display.SetLineCacheLimit(limit);
        const int count = 5000;
        // Asked for twice: the second time each line goes into the texture.
        for (int pass = 0; pass < 2; pass++) {
            gfx::ClearCalls();
            for (int line = 0; line < count; line++) {
                display.DrawText2D(("line " + std::to_string(line)).c_str(), 0, float(line % 400));
            }
            display.FlushDrawing();
        }
        long indices = 0;
        for (const std::string &c : Draws()) {
            indices += std::stol(c.substr(c.rfind(' ') + 1));
        }
        EXPECT_EQ(indices, 6L * count);
        EXPECT_GT(display.CachedLineCount(), 0);
        EXPECT_LT(display.CachedLineCount(), count);
    }
    display.SetLineCacheLimit(D3DDisplay::DefaultLineCacheBytes);
    display.UnlinkFont(lines);
}

// Where a line's glyphs cannot come from the texture it is drawn glyph by
// glyph, and where one glyph's last column differs from the column left of
// the next their run splits in two quads.
TEST_F(Drawing, TextLinesSplitWhereTheirGlyphsCannotShareAQuad)
{
    Font lines;
    MakeLineFont(lines, "Lines");
    // 'z': a texel in its rectangle's last column, whose right half its glyph
    // quad leaves out.
    lines.pixels[(7 * 16 + 5) * 256 + 10 * 12 + 10] = 255;
    // 'j': one in the column left of its rectangle.
    lines.pixels[(6 * 16 + 4) * 256 + 10 * 12 - 1] = 255;
    ASSERT_TRUE(display.LinkFont(lines));
    struct Case {
        const char *name;
        Font *font;
        const char *text;
        float x, y, scale;
        const char *draws;
    };
    const Case cases[] = {
        { "between pixels", &lines, "abc", 10.5f, 20, 1, "Device.DrawIndexedPrimitive 0 18" },
        { "scaled", &lines, "abc", 10, 20, 2, "Device.DrawIndexedPrimitive 0 18" },
        { "glyphs not one texel a pixel", &font, "abc", 10, 20, 1,
            "Device.DrawIndexedPrimitive 0 18" },
        { "texels in a glyph's last column", &lines, "zjz", 10, 20, 1,
            "Device.DrawIndexedPrimitive 0 12" },
        { "texels in the column left of a glyph", &lines, "aja", 10, 20, 1,
            "Device.DrawIndexedPrimitive 0 12" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        display.SetFont(c.font);
        display.SetTextScale(c.scale);
        // The first time every line is drawn glyph by glyph.
        for (int round = 0; round < 3; round++) {
            gfx::ClearCalls();
            display.DrawText2D(c.text, c.x, c.y);
            display.FlushDrawing();
            EXPECT_EQ(Draws(),
                (std::vector<std::string> {
                    round == 0 ? "Device.DrawIndexedPrimitive 0 18" : c.draws }));
        }
    }
    display.SetTextScale(1);
    display.SetFont(&font);
    display.UnlinkFont(lines);
}

// A line goes into the texture when it is asked for again in the same frame
// or the next; text that changes every frame never does, though a word of it
// that stays does.
TEST_F(Drawing, TextLinesEnterTheTextureWhenAskedForAgain)
{
    Font lines;
    MakeLineFont(lines, "Lines");
    ASSERT_TRUE(display.LinkFont(lines));
    display.SetFont(&lines);
    auto frame = [&](const std::vector<std::string> &texts) {
        EXPECT_TRUE(display.BeginScene(true));
        for (const std::string &t : texts) {
            display.DrawText2D(t.c_str(), 10, 20);
        }
        EXPECT_TRUE(display.EndScene());
        return display.CachedLineCount();
    };
    // "clock " enters in the second frame; no number, nor line, ever does.
    for (int n = 0; n < 5; n++) {
        EXPECT_EQ(frame({ "clock " + std::to_string(n) }), n == 0 ? 0 : 1) << n;
    }
    EXPECT_EQ(frame({ "title", "menu" }), 1);
    EXPECT_EQ(frame({ "title" }), 2); // the frame before had it
    EXPECT_EQ(frame({ "twice", "twice" }), 3);
    EXPECT_EQ(frame({}), 3);
    EXPECT_EQ(frame({ "menu" }), 3); // three frames before: seen no longer
    EXPECT_EQ(frame({ "menu" }), 4);
    display.UnlinkFont(lines);
}

TEST_F(Drawing, BlitGivesUpWhileTheSurfacesStayLost)
{
    SurfaceBitmap b;
    ASSERT_TRUE(SelectSplash(b));
    gfx::Faults().FailCall("Blt", 1, gfx::ErrSurfaceLost, 1000);
    display.Blit({ -16, 0 }, { 48, 64 });
    EXPECT_LE(gfx::CountCalls("Blt"), 10);
    EXPECT_GE(gfx::CountCalls("Blt"), 2);
    gfx::Faults().Reset();
    gfx::ClearCalls();
    // Wholly outside the screen: nothing.
    display.Blit({ 700, 0 }, { 764, 64 });
    EXPECT_EQ(gfx::CountCalls("Blt"), 0);
    display.UnloadBitmap(b);
}

// A bitmap blitted every frame is sent to video memory once, and its copy is
// what later blits copy from, and the veiled picture one draw from it with no
// blit; where no copy can be made the system surface serves (the veil a blit
// and a rectangle), and the failure is logged once.
TEST_F(Drawing, BlitsCopyFromAVideoCopyMadeOnce)
{
    struct Case {
        const char *name;
        std::uint32_t budget; // video texture bytes (0: the profile's)
        int copies;
        const char *from;
    };
    const Case cases[] = { { "with room", 0, 1, "Blt offscreen<-texture" },
        { "without", 1024, 0, "Blt offscreen<-system" } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gfx::Faults().SetTextureBudget(c.budget);
        SurfaceBitmap b;
        ASSERT_TRUE(SelectSplash(b));
        for (int frame = 0; frame < 3; frame++) {
            display.Blit({ 0, 0 }, { 64, 64 });
        }
        EXPECT_EQ(gfx::CountCalls("CreateSurface texture"), c.budget ? 1 : c.copies);
        EXPECT_EQ(gfx::CountCalls("Device.Load"), c.copies);
        EXPECT_EQ(gfx::CountCalls(c.from), 3);
        EXPECT_EQ(log.Count("Blit: Can't release tex memory\n"), c.budget ? 1 : 0);
        gfx::ClearCalls();
        display.BlitVeiled({ 0, 0 }, { 640, 480 }, 0.5f);
        EXPECT_EQ(gfx::CountCalls("Blt"), 1 - c.copies);
        EXPECT_EQ(Draws().size(), 1u);
        display.SetBitmap(nullptr);
        display.UnloadBitmap(b);
        gfx::Faults().SetTextureBudget(0);
    }
}

TEST_F(Drawing, PointBehindTheCameraProjectsToNothing)
{
    Vec3 out { 1, 2, 3 };
    EXPECT_EQ(display.ProjectPoint({ 0, 0, -50 }, out), 0.0f);
    EXPECT_EQ(out, Vec3::Zero);
    EXPECT_GT(display.ProjectPoint({ 0, 0, 50 }, out), 0.0f);
    EXPECT_NEAR(out.x, display.Width / 2.0f, 1.0f);
}

// In a full-screen mode of the picture's own size the pointer moves by the
// mouse's motion; in a window, and in a full screen scaled onto the desktop
// (whose motion is in the desktop's pixels), it goes to the cursor.
TEST_F(Drawing, ThePointerFollowsTheCursorUnlessTheModeIsThePicturesOwn)
{
    int cx = 0, cy = 0;
    struct Case {
        const char *name;
        bool fullscreen;
        int pictureWidth, pictureHeight;
        bool byMotion;
    };
    const Case cases[] = {
        { "full screen in its own mode", true, 0, 0, true },
        { "full screen scaled onto the desktop", true, 320, 240, false },
        { "window", false, 0, 0, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::window::SetPresentationSize(window, c.pictureWidth, c.pictureHeight);
        ASSERT_TRUE(platform::window::CursorClientPos(window, cx, cy));
        Pointer pointer;
        pointer.SetPosition(100, 100);
        pointer.Follow(window, c.fullscreen, 50, 25);
        const Vec2 want = c.byMotion ? Vec2 { 150, 125 } : Vec2 { float(cx), float(cy) };
        EXPECT_EQ(pointer.current, want);
    }
    platform::window::SetPresentationSize(window, 0, 0);
    Pointer pointer;
    pointer.SetPosition(10, 10);
    pointer.Follow(nullptr, false, 5, 5);
    EXPECT_EQ(pointer.current, (Vec2 { 10, 10 })) << "without a window nothing moves it";
}

} // namespace
