// The heads-up display drawn through OpenGL from a filled view at 640 x 480
// and 1024 x 768: the globe map's disc, the ship-status panel and its
// gauges, the candidate box, the timer's digits and the scoreboard's names,
// each where its screen edge and the HUD unit put it. Regions are measured
// by ImageMagick on the saved screenshot; texts are read back by matching
// the screen against the font's own glyphs.
#include "display/font.h"
#include "sound/mmv_clip.h"
#include "tests/support/gl_display_fixture.h"
#include "tests/support/glyph_reader.h"
#include "tests/support/golden_image.h"
#include "tests/world/assets/asset_fixture.h"
#include "ui/hud.h"
#include "ui/message_list.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

Color WithAlpha(Color c, float a)
{
    c.a = a;
    return c;
}

struct Size {
    int w, h;
};

class HudGl : public ::testing::TestWithParam<Size> {
protected:
    void SetUp() override
    {
        Size size = GetParam();
        ASSERT_NO_FATAL_FAILURE(OpenGlWindow(window, "hud test", 0, 0, size.w, size.h));
        ASSERT_NO_FATAL_FAILURE(StartGlDisplay(display, window, 0, log));
        ASSERT_EQ(display.Width, size.w);
        ASSERT_EQ(display.Height, size.h);
        TheSoundSystem = &sound;
        TheAssets = &assets;
        auto owned = std::make_unique<Hud>();
        hud = owned.get();
        assets.InstallHud(std::move(owned));

        // Plain colours for every picture, so that each element is told
        // apart by its colour; the bezels and the panel's background are
        // see-through, so that what lies under them shows.
        a.Graphics("image GlobeMapBezel checker 32 32 40FFFFFF 40FFFFFF 8");
        a.Graphics("image RadarBlips checker 32 32 FFFFFFFF FFFFFFFF 8");
        a.Graphics("image PlanetBlue checker 32 32 FF2040F0 FF2040F0 8");
        a.Graphics("material HudPlanet texture PlanetBlue unlit");
        a.Graphics("model HudGlobe sphere 1 24 12 HudPlanet");
        a.Graphics("image ShipStatusBackground checker 32 32 80C00000 80C00000 8");
        a.Graphics("image ShipStatusBezel checker 32 32 00000000 00000000 8");
        for (int i = 0; i < 6; i++) {
            a.Graphics("image ShipStatusWeapon" + std::to_string(i)
                + " checker 16 16 FFFFFFFF FFFFFFFF 4");
        }
        a.Graphics("image CandidateInfo checker 64 64 FFFFFFFF FFFFFFFF 8");
        a.Graphics("image IconPlayer checker 16 16 FFFFFFFF FFFFFFFF 4");
        a.Graphics("font HUDMedium DejaVuSans.ttf 16 latin");
        a.ColorItem("HUDOverlay", { 0.933f, 0.345f, 0.133f, 1.0f });
        a.ColorItem("RadarBlipPlayer", { 1.0f, 1.0f, 0.0f, 1.0f });
        ASSERT_TRUE(a.Open(data));
        ASSERT_TRUE(assets.Load(data)) << log.Text();
        font = assets.currentFonts[FontHUDMedium];
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override
    {
        assets.Free();
        data.Reset();
        TheAssets = nullptr;
        TheSoundSystem = nullptr;
        CloseGlWindow(display, window);
    }

    // A match of three: the viewed local player, a computer opponent and an
    // arcade robot, 10.26 s left; a docking candidate straight ahead.
    HudView FilledView()
    {
        HudView v;
        v.present = true;
        v.viewed = 0;
        const char *names[3] = { "Ann", "Bo", "Robot" };
        for (int i = 0; i < 3; i++) {
            HudView::Participant &p = v.slots[i];
            p.occupied = true;
            std::snprintf(p.name, sizeof p.name, "%s", names[i]);
            p.lives = 3;
            p.score = std::to_string(10 * (i + 1));
            p.position = { 0, 1100, 0 };
        }
        v.slots[0].local = true;
        v.slots[1].computer = true;
        v.slots[2].enemy = true;
        v.timeLimit = true;
        v.secondsLeft = 10.26f;
        v.power = 8.0f; // the energy gauge full
        v.fuel = 0.0f;
        v.health = 1.0f;
        v.weakestHealth = 1.0f;
        v.speed = 42.0f;
        v.jumps = 2;
        v.candidate = { true, &candidateIdentity, { 0, 0, 100 }, "CargoPod" };
        messages.Resize(8, 39, true);
        messages.Add("Welcome", MessageSilent);
        v.messages = &messages;
        return v;
    }

    // Updates for a second, so that the gauges settle and the box grows,
    // then draws one frame over a black scene and saves it.
    std::string Shot(const HudView &view, const std::string &name)
    {
        for (int i = 0; i < 40; i++) {
            hud->Update(view, 0.05f);
        }
        display.SetClearColor({ 0, 0, 0, 1 });
        EXPECT_TRUE(display.BeginScene(true));
        hud->Draw(view);
        EXPECT_TRUE(display.EndScene());
        std::string path = a.Dir() + "/" + name + ".bmp";
        SaveBackBuffer(display, path);
        EXPECT_TRUE(screen.Read(display));
        return path;
    }

    std::string ReadText(const std::string &candidates, float x, float y, float scale,
        const Color &color, std::size_t n)
    {
        return GlyphReader(display, *font, screen).ReadText(candidates, x, y, scale, color, n);
    }

    LogCapture log;
    D3DDisplay display;
    RecordingSound sound;
    GameData data;
    AssetRegistry assets;
    FixtureArchive a;
    Hud *hud = nullptr;
    Font *font = nullptr;
    MessageList messages;
    Screen screen;
    int candidateIdentity = 0;
    platform::window::Window *window = nullptr;
};

TEST_P(HudGl, EachElementWhereItsEdgeAndTheUnitPutIt)
{
    if (!HaveImageMagick()) {
        return;
    }
    const Size size = GetParam();
    const float W = float(size.w), H = float(size.h), u = H / 600.0f;
    std::string shot = Shot(FilledView(), "hud");
    std::string scratch = a.Dir() + "/mean.txt";
    auto mean = [&](float x, float y, int half = 1) {
        return RegionMean(shot, int(x), int(y), half, scratch);
    };

    // Globe map, bottom left, centre (94u, H - 95u): the blue planet's disc
    // of radius 0.859 x 78u inside the bezel, nothing outside the bezel.
    const float gx = 94.0f * u, gy = H - 95.0f * u, gr = 78.0f * u;
    Rgb centre = mean(gx + 0.4f * gr, gy + 0.3f * gr, 2);
    EXPECT_GT(centre.b, 150) << "planet disc";
    EXPECT_LT(centre.r, 80);
    Rgb rim = mean(gx, gy - 0.93f * gr);
    EXPECT_LT(rim.b, 120) << "between the disc and the bezel's edge";
    EXPECT_GT(rim.r, 40) << "the see-through bezel";
    EXPECT_LT(mean(gx + 1.15f * gr, gy).r, 10) << "outside the bezel";
    // The viewed craft's own blip, in the local player's colour, at the
    // centre of its side of the globe.
    Rgb own = mean(gx, gy);
    EXPECT_GT(own.r, 200) << "own blip";
    EXPECT_GT(own.g, 200);
    EXPECT_LT(own.b, 200) << "not the planet's blue";

    // Ship-status panel, bottom right, centre (W - 95u, H - 95u): its red
    // background disc, and the full energy gauge (cyan) in the top band.
    const float sx = W - 95.0f * u, sy = H - 95.0f * u, sr = 78.0f * u;
    Rgb panel = mean(sx, sy - 0.25f * sr, 2);
    EXPECT_GT(panel.r, 60) << "panel background";
    EXPECT_LT(panel.b, 20);
    Rgb energy = mean(sx, sy - 0.87f * sr);
    EXPECT_GT(energy.b, 50) << "energy gauge";
    EXPECT_GT(energy.g, 50);
    Rgb fuel = mean(sx, sy - 0.73f * sr);
    EXPECT_LT(fuel.g, 20) << "the empty fuel gauge";
    EXPECT_LT(mean(sx - 1.2f * sr, sy).r, 10) << "outside the panel";

    // The candidate straight ahead: its 70u box round the screen's centre.
    Rgb box = mean(W / 2 + 25.0f * u, H / 2 + 25.0f * u, 2);
    EXPECT_GT(box.r, 150) << "candidate box in the HUD's ink";
    EXPECT_LT(mean(W / 2 + 45.0f * u, H / 2 + 45.0f * u).r, 10) << "outside the box";

    // Three life icons, top left: 28u squares 34u apart from (16u, 16u).
    for (int i = 0; i < 3; i++) {
        Rgb icon = mean((16.0f + 34.0f * float(i) + 14.0f) * u, 30.0f * u, 2);
        EXPECT_GT(icon.r, 150) << "life icon " << i;
    }
    EXPECT_LT(mean((16.0f + 34.0f * 3 + 14.0f) * u, 30.0f * u, 2).r, 10) << "no fourth icon";

    // The newest message line at (188u, H/2 + 134u), the prompt 10u before it.
    const Color ink { 0.933f, 0.345f, 0.133f, 1.0f };
    EXPECT_EQ(
        ReadText("Welcom >", 188.0f * u, H / 2 + 134.0f * u, 0.7f * u, WithAlpha(ink, 0.75f), 7),
        "Welcome");

    // The timer, top right, 16 pixels in from both edges: " 0:10.2".
    const float scale = 1.1f * u;
    float width = 0;
    for (char c : std::string(" 0:10.2")) {
        width += font->GlyphOf(c).advance * scale;
    }
    std::string timer = ReadText(" 0123456789:.", W - 16.0f - width, 16.0f, scale, ColorWhite, 7);
    EXPECT_EQ(timer, " 0:10.2");

    // The scoreboard, top left: one line per participant that is not an
    // enemy, names padded to the longest plus one, then the score.
    const float lineScale = 0.8f * u;

    const std::string letters = "AnBoRbt 0123456789";
    EXPECT_EQ(ReadText(letters, 16.0f * u, (16.0f + 36.0f) * u, lineScale, WithAlpha(ink, 0.9f), 6),
        "Ann 10");
    EXPECT_EQ(ReadText(letters, 16.0f * u, (16.0f + 56.0f) * u, lineScale, WithAlpha(ink, 0.6f), 6),
        "Bo  20");
    // No line for the robot.
    int inked = 0;
    for (int y = int((16.0f + 76.0f) * u); y < int((16.0f + 92.0f) * u); y++) {
        for (int x = int(16.0f * u); x < int(120.0f * u); x++) {
            inked += screen.Ink(x, y);
        }
    }
    EXPECT_EQ(inked, 0);
}

TEST_P(HudGl, MovieScreenLeftOfTheStatusPanel)
{
    if (!HaveImageMagick()) {
        return;
    }
    // A clip of full shades in pure green, twice as wide as high, long
    // enough to play through the shot.
    std::vector<std::vector<std::uint8_t>> frames(40, std::vector<std::uint8_t>(128 * 128, 15));
    const auto record = MmvClip::Write(128, 128, 2.0f, 0.1f, frames, 11025, {});
    MmvClip clip;
    ASSERT_TRUE(clip.Load(record.data(), record.size()));
    clip.SetColor({ 0.0f, 1.0f, 0.0f, 1.0f });
    HudView view = FilledView();
    view.clip = &clip;
    const Size size = GetParam();
    const float W = float(size.w), H = float(size.h), u = H / 600.0f;
    std::string shot = Shot(view, "movie");
    std::string scratch = a.Dir() + "/mean.txt";
    // Right edge at W - 188u, centred 95u above the bottom, 132.6u high and
    // twice that wide.
    const float right = W - 188.0f * u, cy = H - 95.0f * u, h = 132.6f * u;
    Rgb inside = RegionMean(shot, int(right - 0.25f * h), int(cy), 2, scratch);
    EXPECT_GT(inside.g, 200) << "the clip's picture";
    EXPECT_LT(inside.r, 60);
    Rgb far = RegionMean(shot, int(right - 1.9f * h), int(cy + 0.4f * h), 2, scratch);
    EXPECT_GT(far.g, 200) << "the far end of a wide clip";
    EXPECT_LT(RegionMean(shot, int(right - 2.1f * h), int(cy), 1, scratch).g, 30) << "beyond it";
    EXPECT_LT(RegionMean(shot, int(right - 0.25f * h), int(cy - 0.6f * h), 1, scratch).g, 30)
        << "above it";
}

TEST_P(HudGl, DrawsTheSameAfterItsDisplayListsWereRebuilt)
{
    HudView view = FilledView();
    Shot(view, "before");
    std::vector<std::uint32_t> before = screen.argb;
    hud->Release();
    assets.RestoreDeviceResources();
    Shot(view, "after");
    long differing = 0;
    for (std::size_t i = 0; i < before.size() && i < screen.argb.size(); i++) {
        differing += before[i] != screen.argb[i];
    }
    // Only the blinking prompt may differ.
    EXPECT_LT(differing, long(before.size() / 200));
    // Loaded again and freed: every material given back exactly once.
    ASSERT_TRUE(assets.Load(data));
    assets.Free();
    EXPECT_FALSE(log.Has("Detach unlinked material")) << log.Text();
}

// Name tags stand above their crafts' screen points, and only while the
// camera is at least 1010 from the planet's centre.
TEST_P(HudGl, NameTagsFollowTheirCrafts)
{
    const float W = float(GetParam().w), H = float(GetParam().h), u = H / 600.0f;
    HudView view = FilledView();
    view.candidate.present = false;
    view.timeLimit = false;
    view.messages = nullptr;
    // Bo's craft 200 ahead of the camera and 40 above its line of sight.
    view.slots[1].position = { 0, 1140, 200 };
    view.slots[2].occupied = false;
    auto inkAbove = [&](float cameraHeight) {
        Matrix camera;
        camera.FromTranslation({ 0, -cameraHeight, 0 });
        display.SetCamera(camera);
        Shot(view, "tags");
        Vec3 point;
        EXPECT_GT(display.ProjectPoint(view.slots[1].position, point), 0.0f);
        EXPECT_LT(point.y, H / 2) << "the craft shows above the centre";
        int inked = 0;
        for (int y = int(point.y - 80.0f - 20.0f * u); y < int(point.y); y++) {
            for (int x = int(point.x - 5.0f); x < int(point.x + 60.0f * u); x++) {
                inked += screen.Ink(x, y);
            }
        }
        // Nothing in the lower half: no other tag, no box, no timer.
        int below = 0;
        for (int y = int(H / 2) + 10; y < int(H) - int(200.0f * u); y++) {
            for (int x = int(W / 2) - 50; x < int(W / 2) + 50; x++) {
                below += screen.Ink(x, y);
            }
        }
        EXPECT_EQ(below, 0);
        return inked;
    };
    EXPECT_GT(inkAbove(1100.0f), 10) << "Bo's tag";
    EXPECT_EQ(inkAbove(1005.0f), 0) << "no tags from below 1010";
}

// The cockpit's picture of the panel: every gauge full wherever it is drawn.
TEST_P(HudGl, StaticPanelShowsEveryGaugeFull)
{
    if (!HaveImageMagick()) {
        return;
    }
    display.SetClearColor({ 0, 0, 0, 1 });
    ASSERT_TRUE(display.BeginScene(true));
    display.Set2D(true);
    display.SetZTest(false);
    display.SetCullMode(0);
    display.World.PushScale(100.0f);
    hud->DrawStatic();
    display.World.Pop();
    display.Set2D(false);
    ASSERT_TRUE(display.EndScene());
    std::string shot = a.Dir() + "/static.bmp", scratch = a.Dir() + "/mean.txt";
    SaveBackBuffer(display, shot);
    const int cx = GetParam().w / 2, cy = GetParam().h / 2;
    Rgb energy = RegionMean(shot, cx, cy - 87, 1, scratch);
    Rgb fuel = RegionMean(shot, cx, cy - 73, 1, scratch);
    Rgb health = RegionMean(shot, cx, cy - 59, 1, scratch);
    EXPECT_GT(energy.b, 50) << "energy";
    EXPECT_GT(fuel.g, 50) << "fuel";
    EXPECT_LT(fuel.b, 30);
    EXPECT_GT(health.g, 50) << "health";
    EXPECT_LT(health.b, 30);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, HudGl, ::testing::Values(Size { 640, 480 }, Size { 1024, 768 }), [](const auto &info) {
        return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
    });

} // namespace
