// Golden images of the cockpit's network and game pages and its three
// information screens, each drawn alone through OpenGL in the VDU look from
// the built game data: its atlas, fonts, colours, texts, the showcase clips
// and the heads-up display's globe and ship-status pieces.
#include "core/app.h"
#include "core/gamedata.h"
#include "display/font.h"
#include "display/records.h"
#include "platform/resources/resources.h"
#include "sound/sound_records.h"
#include "tests/support/gl_display_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/ui/cockpit_fixture.h"
#include "ui/game_pages.h"
#include "ui/hud.h"
#include "ui/info_screens.h"
#include "ui/looks.h"
#include "ui/network_pages.h"
#include "world/assets/asset_registry.h"

#include <functional>
#include <memory>

// Both declarations stay outside the unnamed namespace below. Inside it they would name new
// objects with internal linkage, and the link to the embedded resource data would fail. The size
// comes separately because an array of unknown bound has no sizeof.
extern const unsigned char TetherixResources[];
extern const std::size_t TetherixResourcesSize;

namespace {

const std::string GoldenDir = std::string(TETHERIX_SOURCE_DIR) + "/tests/ui/golden/";

// One page: how it is made and dressed for its picture.
struct PageCase {
    // Serves twice: as the suffix of the test's name, where GoogleTest accepts letters, digits and
    // underscores and wants no duplicates, and in the file names of the shot and its golden image.
    const char *name;
    // Runs in the test body, not when the table is built at program start, because the pages need
    // the open cockpit and the current VDU look that SetUp provides.
    std::function<std::unique_ptr<DialogPanel>(GameData &)> make;
};

const PageCase Cases[] = {
    { "solo",
        [](GameData &data) {
            auto page = std::make_unique<SoloPage>();
            // The solo page is the one case here that reads the game data, for its showcase clips;
            // the other makers leave their parameter unnamed.
            page->LoadShowcase(data);
            page->LocaliseTexts();
            // Pod 0, 3.5 s into its slot: the texts part typed, the clip
            // looping on a picture of its own.
            FrameTime = 1.0f / 64.0f;
            // The frame time of 1/64 s is exact in binary floating point, so the repeated steps
            // add up without rounding and the page stops at the same moment on every run.
            for (int i = 0; i < 1 + 4 * 64; i++) {
                page->HandleInput(-1);
            }
            return std::unique_ptr<DialogPanel>(std::move(page));
        } },
    { "host",
        [](GameData &) {
            auto page = std::make_unique<HostPage>();
            page->LocaliseTexts();
            page->SetPlayers(3);
            page->SetPort(28000);
            page->SetStatus("Waiting for players");
            return std::unique_ptr<DialogPanel>(std::move(page));
        } },
    { "join",
        [](GameData &) {
            auto page = std::make_unique<JoinPage>();
            page->LocaliseTexts();
            page->SetAddress("192.168.10.20");
            page->SetStatus("Looking for the game");
            return std::unique_ptr<DialogPanel>(std::move(page));
        } },
    { "high_scores",
        [](GameData &) {
            auto page = std::make_unique<HighScorePage>();
            page->LocaliseTexts();
            const char *names[8]
                = { "Ada", "Brin", "Cass", "Dov", "Eli", "Fay", "Gus", "A name far too long" };
            // Scores run from 9000 in row 0 down to 2000 in row 7, already in falling order
            // because SetRow writes a row where it is told and sorts nothing.
            for (int r = 0; r < 8; r++) {
                page->SetRow(r, names[r], 9000 - 1000 * r);
            }
            return std::unique_ptr<DialogPanel>(std::move(page));
        } },
    { "king",
        [](GameData &) {
            auto page = std::make_unique<KingPage>();
            page->LocaliseTexts();
            page->SetLives(3);
            page->SetOpponents(2);
            page->SetTimeLimit(10);
            page->SetLevel(4);
            return std::unique_ptr<DialogPanel>(std::move(page));
        } },
    { "demolition",
        [](GameData &) {
            auto page = std::make_unique<DemolitionPage>();
            page->LocaliseTexts();
            page->SetLives(0);
            page->SetOpponents(4);
            page->SetTimeLimit(60);
            page->SetLevel(3);
            page->SetLevelCap(9); // level 3 locked
            return std::unique_ptr<DialogPanel>(std::move(page));
        } },
    { "deathmatch",
        [](GameData &) {
            auto page = std::make_unique<DeathmatchPage>();
            page->LocaliseTexts();
            // Values from the ends of the ranges: 10 is the top of the lives slider, 3 minutes the
            // first time limit after none, and 4 the highest level of this page.
            page->SetLives(10);
            page->SetOpponents(1);
            page->SetTimeLimit(3);
            page->SetLevel(4);
            return std::unique_ptr<DialogPanel>(std::move(page));
        } },
    { "info",
        [](GameData &) {
            auto page = std::make_unique<InfoScreen>();
            page->LoadLines();
            page->Lines().Add("Welcome to the lobby", MessageSilent);
            page->Lines().Add("Ada joined the game", MessageSilent);
            page->Lines().Add("Ready", MessageSilent);
            page->SetVisible(true);
            return std::unique_ptr<DialogPanel>(std::move(page));
        } },
    { "globe",
        [](GameData &) {
            auto page = std::make_unique<GlobeScreen>();
            // The size is set by hand and has to be known before Draw, which centres the page and
            // picks the viewing distance from its width and height.
            page->width = page->height = 160;
            page->SetVisible(true);
            // The angle is static, so it is fixed here for a repeatable picture; with a frame time
            // of zero, nothing that advances by FrameTime moves on from it.
            GlobeScreen::SpinAngle = 1.0f;
            FrameTime = 0.0f;
            return std::unique_ptr<DialogPanel>(std::move(page));
        } },
    { "ship_status",
        [](GameData &) {
            auto page = std::make_unique<ShipStatusScreen>();
            page->width = page->height = 160;
            page->LocaliseTexts();
            page->SetVisible(true);
            return std::unique_ptr<DialogPanel>(std::move(page));
        } },
};

class PagesGl : public GlDisplayTest, public ::testing::WithParamInterface<PageCase> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SetUpWithDisplay(0));
        platform::resources::SetProgramModule(TetherixResources, TetherixResourcesSize);
        cockpit.Open(display);
        // A fatal failure inside Open returns from Open alone, so it is looked for here before
        // going on. GoogleTest then skips the test body but still calls TearDown.
        if (HasFatalFailure()) {
            return;
        }
        VduFactory.MakeCurrent();
        UiPulse::Reset();
        UiPulse::SetPhase(2, 1.5707964f); // the pulsing status lines at full strength
    }
    void TearDown() override
    {
        // The page goes first, while the assets it was built from are still open. FrameTime is a
        // global that some of the makers change, so it is put back for the tests that follow.
        page.reset();
        cockpit.Close();
        FrameTime = 1.0f / 60.0f;
        GlDisplayTest::TearDown();
    }
    // The page head-on, its centre at the window's, seen from far enough
    // that its wider side fills four fifths of the window.
    void Draw()
    {
        display.SetClearColor({ 0.02f, 0.03f, 0.02f, 1 });
        ASSERT_TRUE(display.BeginScene(true));
        // 640 pixels span 2 x distance x tan(half the field of view) units.
        const float fit = std::max(page->width / 0.8f, page->height * 640.0f / 480.0f / 0.8f);
        Matrix view;
        view.FromTranslation({ -page->width / 2, -page->height / 2, fit * 0.87f });
        display.SetCamera(view);
        // Without a depth test, whatever is drawn later covers what came before, so the tree's
        // order decides what lies on top and the overlay pass has to follow the main one.
        display.SetZTest(false);
        display.SetCullMode(0);
        display.SetLighting(false);
        display.SetAlphaBlend(true);
        page->DrawTree();
        page->DrawOverlayTree();
        ASSERT_TRUE(display.EndScene());
    }

    // Declaration order matters: data refers into cockpit and so follows it, and page is last so
    // that it is destroyed before the assets even if TearDown did not release it.
    CockpitAssets cockpit;
    GameData &data = cockpit.data;
    std::unique_ptr<DialogPanel> page;
};

TEST_P(PagesGl, DrawsInTheVduLook)
{
    if (!HaveImageMagick()) {
        return; // failed, with the package to install
    }
    const PageCase &c = GetParam();
    page = c.make(data);
    ASSERT_NE(page, nullptr);
    Draw();
    const std::string name = std::string("page_") + c.name;
    const std::string shot = ShotPath(name);
    SaveBackBuffer(display, shot);
    MatchGoldenImage(shot, GoldenDir + name + ".png", shot + ".ae");
}

// The generator names the tests after their pages, as in Pages/PagesGl.DrawsInTheVduLook/solo,
// instead of by index, so a failure or a filter does not depend on the table's order.
INSTANTIATE_TEST_SUITE_P(Pages, PagesGl, ::testing::ValuesIn(Cases),
    [](const ::testing::TestParamInfo<PageCase> &info) { return std::string(info.param.name); });

} // namespace
