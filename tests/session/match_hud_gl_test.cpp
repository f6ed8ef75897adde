// The heads-up display of a running deathmatch through OpenGL at 640 x 480
// and 1024 x 768, from the generated archive: the globe map's disc and the
// ship-status panel where the screen's corners and the HUD unit put them
// (measured by ImageMagick against the same frame drawn without the HUD),
// the timer's digits and the scoreboard's names read back glyph by glyph.
#include "display/records.h"
#include "platform/window/window.h"
#include "sound/sound_records.h"
#include "tests/session/match_world.h"
#include "tests/support/gl_display_fixture.h"
#include "tests/support/glyph_reader.h"
#include "tests/support/golden_image.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace {

struct Size {
    int w, h;
};

class MatchHudGl : public ::testing::TestWithParam<Size> {
protected:
    void SetUp() override
    {
        RegisterGraphicsPayloads();
        RegisterSoundRecords();
        const Size size = GetParam();
        ASSERT_NO_FATAL_FAILURE(OpenGlWindow(window, "match hud test", 0, 0, size.w, size.h));
        ASSERT_NO_FATAL_FAILURE(StartGlDisplay(display, window, 0, log));
        ASSERT_EQ(display.Width, size.w);
        ASSERT_EQ(display.Height, size.h);
        run = std::make_unique<MatchWorld>();
        ASSERT_TRUE(run->Open(window, TETHERIX_GDT_FILE)) << log.Text();
        run->settings = { .lives = 3, .opponents = 2, .minutes = 1, .level = 1 };
        GamePlay::hudShown = true;
        ASSERT_TRUE(run->Enter()) << log.Text();
        font = run->assets.currentFonts[FontHUDMedium];
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override
    {
        run.reset();
        CloseGlWindow(display, window);
    }

    // The match's own frame, saved; the screen read back.
    std::string Shot(const std::string &name)
    {
        run->match.Render();
        std::string path = folder.PathOf(name + ".bmp");
        SaveBackBuffer(display, path);
        EXPECT_TRUE(screen.Read(display));
        return path;
    }

    LogCapture log;
    TempFolder folder { "tetherix_match_hud" };
    D3DDisplay display;
    std::unique_ptr<MatchWorld> run;
    Font *font = nullptr;
    Screen screen;
    platform::window::Window *window = nullptr;
};

TEST_P(MatchHudGl, ShowsTheRunningMatch)
{
    if (!HaveImageMagick()) {
        return;
    }
    // On a fixed step to 18 s left, where the timer shows at full strength.
    for (int i = 0; i < 60 * 60 && TheMatch.timeLeft > 18.0f; i++) {
        run->match.Update();
    }
    ASSERT_LE(TheMatch.timeLeft, 18.0f);
    ASSERT_GT(TheMatch.timeLeft, 17.9f);

    const Size size = GetParam();
    const float W = float(size.w), H = float(size.h), u = H / 600.0f;
    GamePlay::hudShown = false;
    const std::string scene = Shot("scene");
    GamePlay::hudShown = true;
    const std::string shot = Shot("hud");
    const std::string scratch = folder.PathOf("mean.txt");
    // How far the HUD moved a small square's mean colour from the scene's.
    auto change = [&](float x, float y) {
        Rgb a = RegionMean(shot, int(x), int(y), 2, scratch);
        Rgb b = RegionMean(scene, int(x), int(y), 2, scratch);
        EXPECT_GE(a.r, 0) << "ImageMagick read the shots";
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    };

    // Globe map, bottom left, centre (94u, H - 95u): the planet inside the
    // bezel, the scene untouched beyond it.
    const float gx = 94.0f * u, gy = H - 95.0f * u, gr = 78.0f * u;
    EXPECT_GT(change(gx + 0.4f * gr, gy + 0.3f * gr), 30.0) << "planet disc";
    EXPECT_GT(change(gx - 0.4f * gr, gy - 0.3f * gr), 30.0) << "planet disc";
    EXPECT_LT(change(gx + 1.2f * gr, gy), 3.0) << "right of the bezel";
    EXPECT_LT(change(gx, gy - 1.2f * gr), 3.0) << "above the bezel";

    // Ship-status panel, bottom right, centre (W - 95u, H - 95u): its dark
    // background over the planet.
    const float sx = W - 95.0f * u, sy = H - 95.0f * u, sr = 78.0f * u;
    EXPECT_GT(change(sx, sy - 0.25f * sr), 15.0) << "panel";
    EXPECT_LT(change(sx - 1.2f * sr, sy), 3.0) << "left of the panel";
    EXPECT_LT(change(sx, sy - 1.2f * sr), 3.0) << "above the panel";

    // The timer, top right, 16 pixels in from both edges, reads the
    // match's time left.
    const std::string timerText = HudRules::TimerText(TheMatch.timeLeft);
    const float timerScale = 1.1f * u;
    float width = 0;
    for (char c : timerText) {
        width += font->GlyphOf(c).advance * timerScale;
    }
    GlyphReader reader(display, *font, screen);
    EXPECT_EQ(reader.ReadText(" 0123456789:.", W - 16.0f - width, 16.0f, timerScale, ColorWhite,
                  timerText.size()),
        timerText);

    // The scoreboard, top left: a line per participant, the name padded to
    // the longest plus one, then the score.
    std::vector<std::string> lines;
    std::size_t longest = 0;
    for (PlayerPod *p : TheMatch.participants) {
        if (p) {
            ASSERT_GT(std::strlen(p->name), 0u);
            longest = std::max(longest, std::strlen(p->name));
        }
    }
    std::set<char> letters(std::begin("0123456789 "), std::end("0123456789 ") - 1);
    for (PlayerPod *p : TheMatch.participants) {
        if (p) {
            std::string line = p->name;
            line.resize(longest + 1, ' ');
            char score[32];
            run->match.FormatScore(p, score, sizeof score);
            line += score;
            letters.insert(line.begin(), line.end());
            lines.push_back(line);
        }
    }
    ASSERT_EQ(lines.size(), 3u) << "the player and two opponents";
    const std::string candidates(letters.begin(), letters.end());
    const Color ink = run->assets.colors[ColorHUDOverlay];
    for (std::size_t i = 0; i < lines.size(); i++) {
        SCOPED_TRACE(lines[i]);
        Color c = ink;
        c.a = int(i) == TheMatch.viewedPlayer ? 0.9f : 0.6f;
        EXPECT_EQ(reader.ReadText(candidates, 16.0f * u, (16.0f + 36.0f + 20.0f * float(i)) * u,
                      0.8f * u, c, lines[i].size()),
            lines[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, MatchHudGl,
    ::testing::Values(Size { 640, 480 }, Size { 1024, 768 }), [](const auto &info) {
        return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
    });

} // namespace
