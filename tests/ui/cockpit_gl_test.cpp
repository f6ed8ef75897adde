// Golden images of the whole cockpit through OpenGL at 640 x 480 from the
// built game data: the model with its glowing controls and every page on
// its screen, once with each player page shown, and the frame after the
// Launch box is switched on, which shows its pressed-in look.
#include "core/app.h"
#include "platform/resources/resources.h"
#include "tests/support/gl_display_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/ui/cockpit_fixture.h"
#include "ui/cockpit.h"
#include "ui/info_screens.h"
#include "ui/player_pages.h"

#include <cmath>
#include <functional>
#include <memory>

extern const unsigned char TetherixResources[];
extern const std::size_t TetherixResourcesSize;

namespace {

const std::string GoldenDir = std::string(TETHERIX_SOURCE_DIR) + "/tests/ui/golden/";

void NoonClock(int &hour, int &minute, int &second)
{
    hour = 12, minute = 34, second = 56;
}

struct CockpitCase {
    const char *name;
    std::function<void(Cockpit &)> dress;
};

const CockpitCase Cases[] = {
    { "player",
        [](Cockpit &c) {
            PlayerPage &page = *c.Players();
            for (const char *n : { "Ada", "Brin", "Cass", "Dov", "Eli", "Fay", "Gus" }) {
                page.AddPlayer(n);
            }
            page.SortList();
            page.SelectPlayer("cass");
            c.SetPlayerPage(0);
        } },
    { "controls", [](Cockpit &c) { c.SetPlayerPage(1); } },
    { "options",
        [](Cockpit &c) {
            c.Options()->SetMusicVolume(0.7f);
            c.Options()->SetBrightness(1.2f);
            c.Options()->SetAttractMode(false);
            c.SetPlayerPage(2);
        } },
    { "display",
        [](Cockpit &c) {
            c.DisplaySettings()->SetDetail(1);
            c.SetPlayerPage(3);
        } },
    { "launch_on", [](Cockpit &c) { c.Main()->SetLaunchState(true); } },
};

class CockpitGl : public GlDisplayTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SetUpWithDisplay(0));
        platform::resources::SetProgramModule(TetherixResources, TetherixResourcesSize);
        assets.Open(display);
        if (HasFatalFailure()) {
            return;
        }
        ClockLabel::LocalClock = NoonClock;
        PlayerPage::RowsFitted = false;
        FrameTime = 0.0f; // the showcase and the globe hold still
        GlobeScreen::SpinAngle = 1.0f;
        cockpit = std::make_unique<Cockpit>();
        ASSERT_TRUE(cockpit->Load(assets.data)) << log.Text();
        cockpit->LocaliseTexts();
    }
    void TearDown() override
    {
        cockpit.reset();
        assets.Close();
        ClockLabel::LocalClock = nullptr;
        FrameTime = 1.0f / 60.0f;
        GlDisplayTest::TearDown();
    }
    // One front-end frame: the cockpit's input and its drawing.
    void Frame()
    {
        UiPulse::Reset();
        UiPulse::SetPhase(2, 1.5707964f);
        cockpit->Update(-1);
        display.SetClearColor({ 0.0f, 0.0f, 0.0f, 1 });
        ASSERT_TRUE(display.BeginScene(true));
        CockpitAssets::ViewCockpit(display);
        display.SetCullMode(0);
        cockpit->Draw();
        ASSERT_TRUE(display.EndScene());
    }
    std::string Shot(const std::string &name)
    {
        const std::string path = ShotPath(name);
        SaveBackBuffer(display, path);
        return path;
    }
    // The pixel of a main-screen control's centre.
    Vec2 CentreOf(int id)
    {
        const Widget *w = cockpit->Main()->FindChild(id);
        EXPECT_NE(w, nullptr);
        if (!w) {
            return { 0, 0 };
        }
        CockpitAssets::ViewCockpit(display);
        Matrix world;
        w->GetWorldTransform(world);
        display.World.PushMultiply(world);
        Vec3 out;
        display.ProjectPoint({ w->width / 2, w->height / 2, 0 }, out);
        display.World.Pop();
        return { out.x, out.y };
    }

    CockpitAssets assets;
    std::unique_ptr<Cockpit> cockpit;
};

class CockpitPictures : public CockpitGl, public ::testing::WithParamInterface<CockpitCase> { };

TEST_P(CockpitPictures, DrawsTheModelAndItsPages)
{
    if (!HaveImageMagick()) {
        return; // failed, with the package to install
    }
    GetParam().dress(*cockpit);
    // The first frame updates the looks of what changed; the second shows them.
    Frame();
    Frame();
    const std::string name = std::string("cockpit_") + GetParam().name;
    const std::string shot = Shot(name);
    MatchGoldenImage(shot, GoldenDir + name + ".png", shot + ".ae");
}

INSTANTIATE_TEST_SUITE_P(Cockpit, CockpitPictures, ::testing::ValuesIn(Cases),
    [](const ::testing::TestParamInfo<CockpitCase> &info) { return std::string(info.param.name); });

// The Launch box's looks: raised while off, the lit pressed-in look from the
// frame after it is switched on.
TEST_F(CockpitGl, LaunchShowsItsPressedLookTheFrameAfter)
{
    if (!HaveImageMagick()) {
        return; // failed, with the package to install
    }
    Frame();
    const Vec2 at = CentreOf(4003);
    // Left of the text: the look's face, not the letters.
    const int x = int(at.x) - 22, y = int(at.y);
    const std::string off = Shot("cockpit_launch_off");
    cockpit->Main()->SetLaunchState(true);
    Frame();
    const std::string changed = Shot("cockpit_launch_changed");
    Frame();
    const std::string on = Shot("cockpit_launch_lit");
    const Rgb before = RegionMean(off, x, y, 2, off + ".txt");
    const Rgb during = RegionMean(changed, x, y, 2, changed + ".txt");
    const Rgb after = RegionMean(on, x, y, 2, on + ".txt");
    ASSERT_GE(before.r, 0);
    ASSERT_GE(after.r, 0);
    // The lit look is yellow: red and green well above blue; the raised look
    // is grey.
    EXPECT_GT(after.r - after.b, 60) << after.r << " " << after.g << " " << after.b;
    EXPECT_LT(std::fabs(before.r - before.b), 30) << before.r << " " << before.g << " " << before.b;
    // The frame of the change still shows the raised look (only its glow
    // takes the on colour at once).
    EXPECT_LT(during.r - during.b, 30) << during.r << " " << during.g << " " << during.b;
}

} // namespace
