// Drawing through OpenGL compared with golden images (golden_image.h): a lit,
// textured sphere from a generated archive, a material with alpha, 2-D text in
// a generated font and a blit, then the same scene after every surface was
// lost.
#include "core/gamedata.h"
#include "display/font.h"
#include "display/material.h"
#include "display/mesh.h"
#include "display/records.h"
#include "tests/display/golden_fixture.h"
#include "tests/display/line_font.h"
#include "tools/gdt/graphics_content.h"

#include <cstdlib>
#include <fstream>
#include <functional>

namespace gfx = platform::gfx;

namespace {

class ModelRestorer : public RestoreListener {
public:
    void OnRestore() override
    {
        for (Mesh *m : meshes) {
            display->RestoreModel(*m);
        }
        restores++;
    }
    Display *display = nullptr;
    std::vector<Mesh *> meshes;
    int restores = 0;
};

class GlDraw : public GoldenDisplay {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GoldenDisplay::SetUp());
        restorer.display = &display;
        display.SetRestoreListener(&restorer);
    }

    // A frame of the font's text that draw puts over a background the
    // blending shows through, read back.
    std::vector<std::uint32_t> TextFrame(Font &font, const std::function<void()> &draw)
    {
        display.SetClearColor({ 0.2f, 0.3f, 0.4f, 1 });
        EXPECT_TRUE(display.BeginScene(true));
        display.SetColor({ 0.9f, 0.2f, 0.1f, 1 });
        display.FillRect2D({ 0, 0 }, { 320, 480 });
        display.SetFont(&font);
        draw();
        display.SetTextStyle(TextPlain);
        EXPECT_TRUE(display.EndScene());
        std::vector<std::uint32_t> argb;
        int w = 0, h = 0;
        EXPECT_TRUE(gfx::ReadSurface(display.BackBuffer(), argb, w, h));
        return argb;
    }

    // How many pixels of two pictures of one size differ.
    static long Differing(const std::vector<std::uint32_t> &a, const std::vector<std::uint32_t> &b)
    {
        EXPECT_EQ(a.size(), b.size());
        long differ = 0;
        for (std::size_t i = 0; i < a.size() && i < b.size(); i++) {
            differ += a[i] != b[i];
        }
        return differ;
    }

    // Frames of text lines drawn glyph by glyph, then from the lines'
    // texture (of the usual size and of one that empties mid-frame), twice
    // each after the frame that asks for them first: every pixel the same.
    void CompareCachedLines(Font &font)
    {
        struct Case {
            int style;
            float x, y;
        };
        const Case cases[] = { { TextPlain, 10, 10 }, { TextDropShadow, 30, 60 },
            { TextEmboss, 50, 110 }, { TextEngrave, 70, 160 }, { TextPlain, 500, 200 },
            { TextDropShadow, -30, 250 }, { TextPlain, 100, -5 }, { TextEmboss, 200, 470 } };
        auto frame = [&] {
            return TextFrame(font, [&] {
                int k = 0;
                for (const Case &c : cases) {
                    display.SetTextStyle(c.style);
                    display.SetColor({ 1, 1, 0.5f, 0.75f });
                    const std::string text
                        = "Tetherix: the quick brown fox 0123! " + std::to_string(k++);
                    display.DrawText2D(text.c_str(), c.x, c.y);
                    display.DrawText2D("Wavy jigs {[|]} ~#@%", c.x, c.y + 20);
                }
            });
        };
        display.SetLineCacheLimit(0);
        const std::vector<std::uint32_t> glyphs = frame();
        for (std::size_t limit : { D3DDisplay::DefaultLineCacheBytes, std::size_t(64 * 1024) }) {
            SCOPED_TRACE(limit);
            display.SetLineCacheLimit(limit);
            // The lines go into the texture in the frame after their first.
            EXPECT_EQ(frame(), glyphs);
            const std::vector<std::uint32_t> first = frame();
            const std::vector<std::uint32_t> again = frame();
            EXPECT_GT(display.CachedLineCount(), 0);
            for (const std::vector<std::uint32_t> *lines : { &first, &again }) {
                EXPECT_EQ(Differing(*lines, glyphs), 0);
            }
        }
        display.SetLineCacheLimit(D3DDisplay::DefaultLineCacheBytes);
    }

    ModelRestorer restorer;
};

TEST_F(GlDraw, SceneMatchesItsGoldenImageBeforeAndAfterLoss)
{
    if (!HaveImageMagick()) {
        return;
    }
    // The archive: a textured sphere, a translucent panel material and a font.
    std::ofstream(PathOf("graphics.txt")) << "image Rock checker 64 64 FFC08040 FF4080C0 8\n"
                                             "material RockMat texture Rock\n"
                                             "model Ball sphere 100 24 12 RockMat\n"
                                             "font Label DejaVuSans.ttf 18 latin\n";
    std::vector<PayloadFactory> saved;
    for (int t : { NodeType::Bitmap, NodeType::Material, NodeType::Model, NodeType::Font }) {
        saved.push_back(GameData::PayloadFactoryFor(t));
    }
    {
        GameData data;
        ASSERT_TRUE(AddGraphics(data, folder.Path().string()));
        ASSERT_TRUE(data.Write(PathOf("scene.gdt").c_str()));
    }
    GameData data;
    ASSERT_TRUE(data.Open(PathOf("scene.gdt").c_str()));
    Mesh *ball = data.Get<Mesh>(NodeType::Model, "Ball");
    Font *font = data.Get<Font>(NodeType::Font, "Label");
    ASSERT_TRUE(ball && font);
    ASSERT_TRUE(display.PrepareModel(*ball, true));
    ASSERT_TRUE(display.LinkFont(*font));
    restorer.meshes.push_back(ball);

    // A translucent red panel in front of the sphere's right side.
    Material glass;
    glass.SetName("Glass");
    glass.diffuse = { 1, 0.1f, 0.1f, 0.5f };
    glass.ambient = { 1, 0.1f, 0.1f, 1 };
    Mesh panel;
    panel.Create(4, 1, 0, 1, true);
    panel.SetTextured(false);
    const Vec3 corners[4]
        = { { 40, -60, -120 }, { 40, 60, -120 }, { 160, 60, -120 }, { 160, -60, -120 } };
    for (int i = 0; i < 4; i++) {
        panel.SetPosition(i, corners[i]);
        panel.SetNormal(i, { 0, 0, -1 });
    }
    panel.SetQuad(0, 0, 1, 2, 3);
    panel.SetMaterial(0, &glass);
    ASSERT_TRUE(display.PrepareModel(panel, true));
    restorer.meshes.push_back(&panel);

    SurfaceBitmap stamp;
    stamp.Create(PixelFormat::A8R8G8B8, 32, 32);
    stamp.SetName("Stamp");
    for (int i = 0; i < 32 * 32; i++) {
        stamp.SetPixel(i, ((i % 32) / 8 + (i / 32) / 8) % 2 ? 0xFFFFFF00 : 0xFF008000);
    }
    ASSERT_TRUE(display.LoadBitmap(stamp));

    auto frame = [&] {
        display.SetClearColor({ 0.1f, 0.1f, 0.2f, 1 });
        ASSERT_TRUE(display.BeginScene(true));
        Matrix view;
        view.FromTranslation({ 0, 0, 400 });
        display.SetCamera(view);
        display.SetAmbient({ 0.25f, 0.25f, 0.25f, 1 });
        display.SetLightType(0, 2);
        display.SetLightDirection(0, Vec3 { 1, -1, 1 }.Normalise());
        display.SetLightDiffuse(0, { 1, 1, 1, 1 });
        display.EnableLight(0, true);
        display.SetCullMode(0);
        display.DrawModel(*ball);
        display.DrawModel(panel);
        display.SetFont(font);
        display.SetColor({ 1, 1, 1, 1 });
        display.SetTextStyle(TextDropShadow);
        display.DrawText2D("Tetherix 0123", 20, 20);
        display.SetBitmap(&stamp);
        display.Blit({ 600, 440 }, { 632, 472 });
        ASSERT_TRUE(display.EndScene());
    };
    frame();
    std::string before = SaveBack("before.bmp");
    MatchGolden(before, "scene.png");

    // Everything in video memory is lost in the middle of a frame: its end
    // restores the surfaces and has the listener rebuild the display lists.
    display.SetClearColor({ 0.1f, 0.1f, 0.2f, 1 });
    ASSERT_TRUE(display.BeginScene(true));
    gfx::Faults().LoseAll();
    display.EndScene();
    frame();
    std::string after = SaveBack("after.bmp");
    EXPECT_GT(restorer.restores, 0);
    EXPECT_EQ(Differences(after, before), 0) << "the scene changed after the surfaces were lost";
    display.UnloadBitmap(stamp);
    display.UnlinkFont(*font);
    int k = 0;
    for (int t : { NodeType::Bitmap, NodeType::Material, NodeType::Model, NodeType::Font }) {
        GameData::RegisterPayload(t, saved[std::size_t(k++)]);
    }
}

TEST_F(GlDraw, ThickLineFadesToItsEdgesAndRoundsItsEnds)
{
    display.SetClearColor({ 0, 0, 0, 1 });
    ASSERT_TRUE(display.BeginScene(true));
    display.SetColor({ 1, 1, 1, 1 });
    const Vec2 line[3] = { { 100, 200 }, { 300, 200 }, { 500, 200 } };
    display.DrawThickLine2D(line, 3, 10.0f, true);
    ASSERT_TRUE(display.EndScene());
    std::vector<std::uint32_t> argb;
    int w = 0, h = 0;
    ASSERT_TRUE(gfx::ReadSurface(display.BackBuffer(), argb, w, h));
    auto red = [&](int x, int y) { return int((argb[std::size_t(y * w + x)] >> 16) & 0xFF); };
    // Full colour on the line, about half way out at half the width, none
    // beyond it; the round caps reach past the ends along the line.
    EXPECT_GE(red(300, 200), 250);
    EXPECT_GT(red(300, 205), 80);
    EXPECT_LT(red(300, 205), 180);
    EXPECT_EQ(red(300, 212), 0);
    EXPECT_GT(red(95, 200), 80);
    EXPECT_GT(red(505, 200), 80);
    EXPECT_EQ(red(520, 200), 0);
}

// Lines drawn from the lines' texture give the very pixels their glyphs
// give: in every style, at the screen's edges, over a background that the
// blending shows through, in a font whose glyphs' last columns and the
// columns left of them hold texels (so that runs split), and with a texture
// so small that it empties in the middle of a frame; for a font of four bits
// a channel (what a font without alpha becomes) and one of eight.
TEST_F(GlDraw, CachedTextLinesDrawTheGlyphsPixels)
{
    for (const bool eightBits : { false, true }) {
        SCOPED_TRACE(eightBits ? "A8R8G8B8" : "A4R4G4B4");
        Font font;
        MakeLineFont(font, "LineFont");
        for (int c = 32; c < 256; c += 3) {
            const int column = (c % 16) * 12 + (c % 2 ? 11 : 0);
            for (int y = 0; y < 16; y++) {
                font.pixels[((c / 16) * 16 + y) * 256 + column]
                    = static_cast<std::uint8_t>(c + y * 9);
            }
        }
        if (eightBits) {
            // Coverage in alpha, and colours that differ from texel to texel.
            font.Convert(PixelFormat::A8R8G8B8);
            font.AlphaFromBlue();
            for (int i = 0; i < font.PixelCount(); i++) {
                font.pixels[4 * i] = static_cast<std::uint8_t>(i * 7);
                font.pixels[4 * i + 1] = static_cast<std::uint8_t>(255 - i * 3);
            }
        }
        ASSERT_TRUE(display.LinkFont(font));
        ASSERT_EQ(font.format, eightBits ? PixelFormat::A8R8G8B8 : PixelFormat::A4R4G4B4);
        CompareCachedLines(font);
        display.UnlinkFont(font);
    }
}

// Lines that change every frame in a word or two are drawn from the pieces
// of the words they keep, with the pixels their glyphs give: frames drawn
// glyph by glyph first, then the same frames with the lines' texture.
TEST_F(GlDraw, ChangingTextLinesDrawTheGlyphsPixels)
{
    Font font;
    MakeLineFont(font, "WordFont");
    ASSERT_TRUE(display.LinkFont(font));
    auto frame = [&](int n) {
        return TextFrame(font, [&] {
            const int styles[] = { TextPlain, TextDropShadow, TextEmboss, TextEngrave };
            for (int line = 0; line < 12; line++) {
                display.SetTextStyle(styles[line % 4]);
                display.SetColor({ 1, 1, 0.5f, 0.75f });
                // Every line new in every frame, each of its numbers in three
                // or four lines of the frame.
                const std::string text = "Score  " + std::to_string(n * 37 + line % 3)
                    + " of the quick brown fox {[|]} " + std::to_string(n * 5 + line / 3);
                display.DrawText2D(text.c_str(), float(line * 23 - 40), float(line * 38 + 5));
            }
        });
    };
    const int frames = 4;
    display.SetLineCacheLimit(0);
    std::vector<std::vector<std::uint32_t>> glyphs;
    for (int n = 0; n < frames; n++) {
        glyphs.push_back(frame(n));
    }
    // The usual texture, and one that empties while a line gathers its words.
    for (std::size_t limit : { D3DDisplay::DefaultLineCacheBytes, std::size_t(64 * 1024) }) {
        SCOPED_TRACE(limit);
        display.SetLineCacheLimit(limit);
        for (int n = 0; n < frames; n++) {
            SCOPED_TRACE(n);
            EXPECT_EQ(Differing(frame(n), glyphs[n]), 0);
        }
        // In went the seven words that stay and each frame's seven numbers,
        // all asked for again in their frame; the lines, new every frame, did
        // not. The small texture holds fewer at a time.
        if (limit == D3DDisplay::DefaultLineCacheBytes) {
            EXPECT_EQ(display.CachedLineCount(), 7 + 7 * frames);
        } else {
            EXPECT_LT(display.CachedLineCount(), 7 + 7 * frames);
        }
    }
    display.SetLineCacheLimit(D3DDisplay::DefaultLineCacheBytes);
    display.UnlinkFont(font);
}
} // namespace

// Unlit 3-D draws in a row that differ only in their world matrix (the
// heads-up display's quads, outlines and text) go to OpenGL as one draw, with
// the pixels they give one by one: each kind drawn once with a state switched
// back and forth between the draws (which keeps them apart) and once without.
TEST_F(GlDraw, UnlitDrawsInARowGoOutAsOneWithTheirOwnPixels)
{
    Font font;
    MakeLineFont(font, "JoinFont");
    ASSERT_TRUE(display.LinkFont(font));
    enum class Kind { Fans, LineStrips, Text };
    const struct {
        const char *name;
        Kind kind;
    } cases[]
        = { { "fans", Kind::Fans }, { "line strips", Kind::LineStrips }, { "text", Kind::Text } };
    constexpr int Count = 12;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = [&](bool apart, std::vector<std::uint32_t> &argb) {
            display.SetClearColor({ 0.1f, 0.2f, 0.3f, 1 });
            EXPECT_TRUE(display.BeginScene(true));
            display.Set2D(true);
            display.SetZTest(false);
            display.SetZWrite(false);
            display.SetLighting(false);
            display.SetSpecular(false); // as the match's effects leave it for the display
            display.SetAlphaBlend(true);
            display.SetCullMode(0);
            display.SetFont(&font);
            display.SetTextScale(1.0f);
            const std::uint64_t before = gfx::DrawCount();
            for (int i = 0; i < Count; i++) {
                display.World.PushTranslate({ -280.0f + 47.3f * i, 150.0f - 23.7f * i, 0.0f });
                display.World.PushRotateZ(0.3f * i);
                display.World.PushScale(1.0f + 0.1f * i);
                display.SetColor({ 1.0f - 0.07f * i, 0.5f, 0.08f * i, 0.75f });
                const Vec3 quad[4]
                    = { { -20, -10, 0 }, { 20, -10, 0 }, { 20, 10, 0 }, { -20, 10, 0 } };
                switch (c.kind) {
                case Kind::Fans:
                    display.DrawFan(quad, 4);
                    break;
                case Kind::LineStrips:
                    display.DrawLineStrip(quad, 4);
                    break;
                case Kind::Text:
                    display.DrawText("Text 42", -20, 10);
                    break;
                }
                display.World.Pop(3);
                if (apart) {
                    display.SetDither(true);
                    display.SetDither(false);
                }
            }
            display.Set2D(false);
            EXPECT_TRUE(display.EndScene());
            const std::uint64_t sent = gfx::DrawCount() - before;
            int w = 0, h = 0;
            EXPECT_TRUE(gfx::ReadSurface(display.BackBuffer(), argb, w, h));
            return sent;
        };
        std::vector<std::uint32_t> one, joined;
        const std::uint64_t apart = frame(true, one);
        const std::uint64_t together = frame(false, joined);
        // Every draw on its own, then all of them in one.
        EXPECT_GE(apart, std::uint64_t(Count));
        EXPECT_EQ(together, apart - (Count - 1));
        ASSERT_EQ(one.size(), joined.size());
        int differ = 0;
        for (std::size_t i = 0; i < one.size(); i++) {
            for (int shift : { 0, 8, 16 }) {
                if (std::abs(int((one[i] >> shift) & 0xFF) - int((joined[i] >> shift) & 0xFF))
                    > 8) {
                    differ++;
                    break;
                }
            }
        }
        // Positions taken to view space before OpenGL sees them may round an
        // edge pixel the other way, no more.
        EXPECT_LE(differ, 4);
    }
    display.UnlinkFont(font);
}
