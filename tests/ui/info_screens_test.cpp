// The cockpit's information screens on the null graphics backend, with a
// display that records what it is asked to draw: the info screen's nine
// lines, the globe's spin and the ship-status labels and leader lines.
#include "display/font.h"
#include "tests/ui/ui_fixture.h"
#include "ui/hud.h"
#include "ui/info_screens.h"
#include "ui/looks.h"
#include "world/assets/asset_registry.h"

#include <cstring>
#include <memory>

namespace {

class InfoScreens : public RecordingUiTest {
protected:
    void SetUp() override
    {
        RecordingUiTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        for (int c = 32; c <= 126; c++) {
            font.glyphs[c].advance = 10.0f;
            font.glyphs[c].height = 16.0f;
        }
        assets.currentFonts[FontHUDMedium] = &font;
        table.AddLanguage("English");
        assets.strings = &table;
        assets.InstallHud(std::make_unique<Hud>());
        TheAssets = &assets;
    }
    void TearDown() override
    {
        assets.hud.reset();
        assets.strings = nullptr;
        std::fill(std::begin(assets.currentFonts), std::end(assets.currentFonts), nullptr);
        TheAssets = nullptr;
        RecordingUiTest::TearDown();
    }
    void AddText(const char *key, const char *text) { table.SetText(table.AddEntry(key), 0, text); }
    const DrawRecorder::Text *Drawn(const std::string &text) const
    {
        for (const auto &t : recording.texts) {
            if (t.text == text) {
                return &t;
            }
        }
        return nullptr;
    }

    Font font;
    StringTable table;
    AssetRegistry assets;
};

TEST_F(InfoScreens, InfoScreenDrawsAllNineLines)
{
    InfoScreen screen;
    EXPECT_EQ(screen.width, 340.0f);
    EXPECT_EQ(screen.height, 160.0f);
    screen.LoadLines();
    ASSERT_EQ(screen.Lines().LineCount(), 9);
    EXPECT_EQ(screen.Lines().LineWidth(), 32);
    EXPECT_FALSE(screen.Lines().Fading());
    for (int i = 8; i >= 0; i--) {
        screen.Lines().Add(("Line " + std::to_string(i)).c_str(), MessageSilent);
    }
    screen.DrawContent();
    // The prompt beside the newest line, 8 steps of 18 above the base at
    // (12, 17); the ninth and oldest line on the base itself.
    const DrawRecorder::Text *prompt = Drawn(">");
    ASSERT_NE(prompt, nullptr);
    EXPECT_FLOAT_EQ(prompt->x, 2.0f);
    EXPECT_FLOAT_EQ(prompt->y, 17.0f + 18.0f * 8);
    for (int i = 0; i < 9; i++) {
        SCOPED_TRACE(i);
        const DrawRecorder::Text *line = Drawn("Line " + std::to_string(i));
        ASSERT_NE(line, nullptr);
        EXPECT_FLOAT_EQ(line->x, 12.0f);
        EXPECT_FLOAT_EQ(line->y, 17.0f + 18.0f * float(8 - i));
    }
}

TEST_F(InfoScreens, GlobeSpinsAtATenthOfARadianASecond)
{
    GlobeScreen globe;
    GlobeScreen::SpinAngle = 0.0f;
    const struct {
        float start, frame, after;
    } cases[] = {
        { 0.0f, 1.0f, 0.1f }, { 1.0f, 0.5f, 1.05f }, { 6.25f, 0.3f, 6.28f }, // not above 2 pi yet
        { 6.25f, 1.0f, 6.35f - 6.28318531f },                                // above: one turn less
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        GlobeScreen::SpinAngle = c.start;
        FrameTime = c.frame;
        globe.DrawContent();
        EXPECT_NEAR(GlobeScreen::SpinAngle, c.after, 1e-5f);
    }
    // The angle is the program's: a second screen turns the same one.
    GlobeScreen other;
    GlobeScreen::SpinAngle = 0.0f;
    FrameTime = 1.0f;
    globe.DrawContent();
    other.DrawContent();
    EXPECT_NEAR(GlobeScreen::SpinAngle, 0.2f, 1e-6f);
    FrameTime = 1.0f / 60.0f;
}

TEST_F(InfoScreens, ShipStatusLabelsStandAtTheirAnchorsCentred)
{
    AddText("UIDamage", "Damage");
    AddText("UIHealth", "Health");
    AddText("UIPower", "Power");
    AddText("UIWeapon", "Weapon"); // "UIFuel" missing
    ShipStatusScreen screen;
    screen.width = screen.height = 200;
    screen.LocaliseTexts();
    EXPECT_EQ(screen.Text(3), nullptr);
    screen.DrawContent();
    // 6 letters of 10 units at the scale 0.0025: 0.15 wide, so 0.075 left
    // of the anchor (in units of the height, which the world scale applies).
    const struct {
        const char *text;
        float x, y;
    } labels[] = {
        { "Damage", -0.27f, 0.45f },
        { "Health", -0.27f, -0.34f },
        { "Power", 0.27f, 0.45f },
        { "Weapon", 0.0f, -0.42f },
    };
    for (const auto &l : labels) {
        SCOPED_TRACE(l.text);
        const DrawRecorder::Text *t = Drawn(l.text);
        ASSERT_NE(t, nullptr);
        const float width = float(std::strlen(l.text)) * 10.0f * 0.0025f;
        EXPECT_NEAR(t->x, l.x - width / 2, 1e-6f);
        EXPECT_NEAR(t->y, l.y, 1e-6f);
        EXPECT_FLOAT_EQ(t->scale, 0.0025f);
        EXPECT_FLOAT_EQ(t->color.a, 0.6f);
        EXPECT_FLOAT_EQ(t->color.g, VduSkin::LookColor().g);
    }
    // The static panel's speed, and the four labels: the missing one draws
    // nothing.
    EXPECT_NE(Drawn("000"), nullptr);
    EXPECT_EQ(recording.texts.size(), 5u);
    ASSERT_EQ(recording.lines.size(), 1u);
    const std::vector<Vec3> &lines = recording.lines[0];
    ASSERT_EQ(lines.size(), 10u);
    const float expected[10][2] = { { -0.27f, 0.36f }, { -0.17f, 0.23f }, { -0.27f, -0.32f },
        { -0.16f, 0 }, { 0.27f, 0.36f }, { 0.17f, 0.23f }, { 0.27f, -0.32f }, { 0.16f, 0 },
        { 0, -0.4f }, { 0, -0.27f } };
    for (int i = 0; i < 10; i++) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(lines[std::size_t(i)].x, expected[i][0]);
        EXPECT_FLOAT_EQ(lines[std::size_t(i)].y, expected[i][1]);
    }
}

TEST_F(InfoScreens, ScreensWithoutAHudDrawNothingAndStayQuiet)
{
    assets.hud.reset();
    InfoScreen info;
    info.LoadLines();
    GlobeScreen globe;
    info.DrawContent();
    globe.DrawContent();
    EXPECT_TRUE(recording.texts.empty());
    EXPECT_EQ(CurrentHud(), nullptr);
}

} // namespace
