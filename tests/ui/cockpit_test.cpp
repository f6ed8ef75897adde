// The cockpit built from the game data the build makes, on the null graphics
// backend: the main screen's controls as a table, the clock, the pages on
// their screens, the action codes of scripted input (platform/input) and of
// every row of the action table, the page switches, and the pressed looks
// that have display lists of their own. A small model of its own shows what
// a missing control or screen leaves.
#include "input/di_input.h"
#include "platform/input/scripted.h"
#include "tests/ui/cockpit_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "tests/world/assets/asset_fixture.h"
#include "ui/cockpit.h"
#include "ui/game_pages.h"
#include "ui/info_screens.h"
#include "ui/network_pages.h"
#include "ui/player_pages.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using P = Cockpit::PageIndex;

// Scripted keys are given as scan codes, and 0x0F is the Tab key.
constexpr std::uint8_t ScanTab = 0x0F;

// Has the signature ClockLabel::LocalClock expects and takes its place there. The three values
// have one digit each, so the text must pad them all: 7, 5, 9 becomes "07:05.09".
void FixedClock(int &hour, int &minute, int &second)
{
    hour = 7, minute = 5, second = 9;
}

// Public: the scripted steps reach into it.
class CockpitTest : public RecordingUiTest {
public:
    // The scripted backend is installed before DI is built and initialised, so DI takes its
    // keyboard and mouse from the script. The base fixture goes first because the window and the
    // recording display come from it.
    void SetUp() override
    {
        RecordingUiTest::SetUp();
        // An ASSERT that fails in the base class returns from the base function only. Without this
        // check the set-up would go on with a window that may not exist.
        if (HasFatalFailure()) {
            return;
        }
        platform::input::SetBackend(&backend);
        di = std::make_unique<DI>();
        ASSERT_TRUE(di->Init(window));
        di->EnableKeyboard(true);
        di->EnableMouse(true);
        CockpitAssets::ViewCockpit(recording);
        // A static of the class outlives each test, so it is cleared here to give every test the
        // same start.
        PlayerPage::RowsFitted = false;
    }
    // Takes things down in the reverse order of use: the cockpit before the assets it was loaded
    // from, and DI before the backend it reads. LocalClock is static, so it is cleared here too,
    // in case a test stopped while FixedClock was still in place.
    void TearDown() override
    {
        ClockLabel::LocalClock = nullptr;
        cockpit.reset();
        assets.Close();
        di.reset();
        platform::input::SetBackend(nullptr);
        RecordingUiTest::TearDown();
    }
    // The assets are opened first because the cockpit loads from assets.data, and the texts are
    // localised last because they are written into widgets that exist only after the load. The log
    // is printed with a failed load to name the reason.
    void Load()
    {
        assets.Open(recording);
        ASSERT_FALSE(HasFatalFailure());
        cockpit = std::make_unique<Cockpit>();
        ASSERT_TRUE(cockpit->Load(assets.data)) << log.Text();
        cockpit->LocaliseTexts();
    }
    // One front-end frame: the input, the pointer moved by the mouse, the
    // cockpit's update.
    int Frame()
    {
        // The order matters. The old pointer position is stored before it moves, DI then collects
        // what the script queued since the last frame, the pointer follows the mouse distance of
        // this frame, and only then does the cockpit look at the input. Scripted events therefore
        // have no effect until the next call of this method.
        pointer.StorePrevious();
        di->Update();
        pointer.Move(di->mouseDX, di->mouseDY);
        return cockpit->Update(-1);
    }
    // The pixel of the widget's centre.
    static Vec2 CentreOnScreen(const Widget &w)
    {
        // The widget's own space starts at a corner, so its centre is at half the width and half
        // the height. Its world transform is pushed on the display's stack for the projection and
        // popped again, as a matrix left there would shift whatever is projected or drawn next.
        Matrix world;
        w.GetWorldTransform(world);
        TheDisplay->World.PushMultiply(world);
        Vec3 out;
        TheDisplay->ProjectPoint({ w.width / 2, w.height / 2, 0 }, out);
        TheDisplay->World.Pop();
        return { out.x, out.y };
    }
    // Scripted mouse motion onto the widget.
    void MoveOnto(const Widget *w)
    {
        // The mouse reports distances, not positions, so the motion is the way from the current
        // pointer to the centre, rounded to whole pixels: from x = 100 to a centre at 250.6 it is
        // 151. The pointer gets there in the next Frame(), and a second call before that would
        // start from the old position.
        ASSERT_NE(w, nullptr);
        const Vec2 to = CentreOnScreen(*w);
        backend.MouseMove(
            int(std::lround(to.x - pointer.current.x)), int(std::lround(to.y - pointer.current.y)));
    }
    Widget *MainControl(int id) const { return cockpit->Main()->FindChild(id); }
    bool Shown(int page) const { return cockpit->Page(page)->visible != 0; }
    // A missing control counts as off. Radios are read through CheckBox, which holds their on
    // state, so the id must be that of a radio or a check box.
    bool RadioOn(int id) const
    {
        const Widget *w = MainControl(id);
        return w && static_cast<const CheckBox *>(w)->on;
    }
    // Exactly one page of each group is shown, the one whose radio is on.
    void ExpectOnePagePerGroup() const
    {
        // The position in a radio list is the page's offset from the first page of its group. The
        // game radios are out of numeric order for this reason: the Demolition page (2003) comes
        // before the King page (2002).
        const struct {
            int first, count;
            std::vector<int> radios; // in page order
        } groups[] = { { P::SoloPageIndex, 3, { 1001, 1002, 1003 } },
            { P::HighScorePageIndex, 4, { 2001, 2003, 2002, 2004 } },
            { P::PlayerPageIndex, 4, { 3001, 3002, 3003, 3004 } } };
        for (const auto &g : groups) {
            SCOPED_TRACE(g.first);
            int shown = 0;
            for (int i = 0; i < g.count; i++) {
                shown += Shown(g.first + i) ? 1 : 0;
                // Page and radio must agree one by one. That alone would also hold with no page
                // shown and no radio on, which is why the shown pages are counted as well.
                EXPECT_EQ(Shown(g.first + i), RadioOn(g.radios[std::size_t(i)])) << i;
            }
            EXPECT_EQ(shown, 1);
        }
    }

    platform::input::ScriptedInput backend;
    std::unique_ptr<DI> di;
    CockpitAssets assets;
    std::unique_ptr<Cockpit> cockpit;
};

// ---- loading ----

TEST_F(CockpitTest, LoadFailsWithoutTheModel)
{
    // The archive itself is valid and opens. It only holds a model of another name, so the failure
    // comes from the search for the cockpit model and not from the data.
    FixtureArchive archive;
    archive.Sphere("NotTheCockpit");
    GameData data;
    ASSERT_TRUE(archive.Open(data));
    Cockpit empty;
    EXPECT_FALSE(empty.Load(data));
    EXPECT_TRUE(log.Has("Cockpit")) << log.Text();
    // After a failed load the object must still accept every call below: there are no pages and no
    // model, an update gives no code, and drawing, switching, localising and resetting do nothing
    // harmful.
    for (int i = 0; i < Cockpit::PageCount; i++) {
        EXPECT_EQ(empty.Page(i), nullptr) << i;
    }
    EXPECT_EQ(empty.Model(), nullptr);
    EXPECT_EQ(empty.Update(-1), 0);
    empty.Draw();
    empty.SetNetworkPage(1);
    empty.LocaliseTexts();
    empty.Reset();
    // The two getters fall back differently when no page exists. The game page gives 4, one past
    // the last valid value 3, while the player page gives 0, the same as its first page.
    EXPECT_EQ(empty.GetGamePage(), 4);
    EXPECT_EQ(empty.GetPlayerPage(), 0);
}

// One expected control of the main screen in its state right after loading. The field on is
// compared only for radios and check boxes, and key is the entry of the string table that gives
// the text.
struct MainControlRow {
    const char *group; // the model group the control stands for
    int kind, id;
    bool enabled, on;
    const char *key;
};

// The first radio of each group starts on, in step with the page shown first. King and Demolition
// start disabled. The string keys don't always follow the group names, as with "Rescue" for
// Demolition and "CockSystem" for Options, so a key can't be derived from a name.
const MainControlRow MainControls[] = {
    { "Radio_N_Solo", KindRadio, 1001, true, true, "CockSolo" },
    { "Radio_N_Host", KindRadio, 1002, true, false, "CockHost" },
    { "Radio_N_Join", KindRadio, 1003, true, false, "CockJoin" },
    { "Radio_G_Arcade", KindRadio, 2001, true, true, "Arcade" },
    { "Radio_G_King", KindRadio, 2002, false, false, "King" },
    { "Radio_G_Demolition", KindRadio, 2003, false, false, "Rescue" },
    { "Radio_G_Deathmatch", KindRadio, 2004, true, false, "Deathmatch" },
    { "Radio_P_Player", KindRadio, 3001, true, true, "CockPlayer" },
    { "Radio_P_Controls", KindRadio, 3002, true, false, "CockControls" },
    { "Radio_P_Settings", KindRadio, 3003, true, false, "CockSettings" },
    { "Radio_P_Options", KindRadio, 3004, true, false, "CockSystem" },
    { "Button_Credits", KindButton, 4002, true, false, "CockCredits" },
    { "Check_Launch", KindCheckBox, 4003, true, false, "CockLaunch" },
    { "Button_Exit", KindButton, 4004, true, false, "CockExit" },
    { "Label_globe", KindLabel, 6001, true, false, "UILglobe" },
    { "Label_shipstatus", KindLabel, 6002, true, false, "UILshipstatus" },
    { "Label_infoscreen", KindLabel, 6003, true, false, "UILinfoscreen" },
    { "Label_controlbtns", KindLabel, 6004, true, false, "UILcontrolbtns" },
};

TEST_F(CockpitTest, MainScreenControlsFromTheModel)
{
    Load();
    MainScreen &main = *cockpit->Main();
    const StringTable &strings = *assets.assets.strings;
    for (const MainControlRow &c : MainControls) {
        SCOPED_TRACE(c.group);
        Widget *w = main.FindChild(c.id);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->kind, c.kind);
        ASSERT_NE(w->modelNode, nullptr);
        EXPECT_STREQ(w->modelNode->name, c.group);
        EXPECT_EQ(w->IsEnabled(), c.enabled);
        // The on state belongs to CheckBox, so the cast is valid only for these two kinds. Buttons
        // and labels skip it.
        if (c.kind == KindRadio || c.kind == KindCheckBox) {
            EXPECT_EQ(static_cast<CheckBox *>(w)->on != 0, c.on);
        }
        // Checked by itself because two null strings compare as equal: a key missing from the
        // table and a widget without text would otherwise pass.
        ASSERT_NE(strings.Get(c.key), nullptr);
        EXPECT_STREQ(w->text, strings.Get(c.key));
    }
    // The focus order leads the child list; navigation is horizontal.
    Widget *child = main.firstChild;
    // Walks the siblings from the first child, so the focusable controls must stand at the very
    // front of the list in exactly this order. What follows them is not looked at here.
    for (int id : MainScreen::FocusOrder) {
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->id, id);
        child = child->nextSibling;
    }
    EXPECT_EQ(main.vertical, 0);
    // Three radio groups, each in model order.
    const std::vector<std::vector<int>> groups
        = { { 1001, 1002, 1003 }, { 2001, 2002, 2003, 2004 }, { 3001, 3002, 3003, 3004 } };
    // Each group is a chain of its own: the head has no previous radio, the links lead through all
    // members, and the last one ends in null. A chain that ran on into the next group would fail
    // at the final null check. The order is by id here, unlike the page order of the game group.
    for (const auto &g : groups) {
        SCOPED_TRACE(g.front());
        auto *radio = static_cast<RadioButton *>(main.FindChild(g.front()));
        EXPECT_EQ(radio->previousRadio, nullptr);
        for (int id : g) {
            ASSERT_NE(radio, nullptr);
            EXPECT_EQ(radio->id, id);
            radio = radio->nextRadio;
        }
        EXPECT_EQ(radio, nullptr);
    }
    // The glowing buttons: black texts at 1.3 and their glow colours.
    const struct {
        int id;
        Color normal, lit;
    } glows[] = { { 4002, { 0.6f, 0.6f, 1.0f, 0.16f }, { 0.7f, 0.7f, 1.0f, 0.24f } },
        { 4003, { 0.5f, 1.0f, 0.5f, 0.14f }, { 0.7f, 1.0f, 0.7f, 0.21f } },
        { 4004, { 1.0f, 0.3f, 0.3f, 0.2f }, { 1.0f, 0.4f, 0.4f, 0.3f } } };
    for (const auto &g : glows) {
        SCOPED_TRACE(g.id);
        Widget *w = main.FindChild(g.id);
        for (const Color *c : { &w->normalTextColor, &w->pressedTextColor, &w->focusedTextColor }) {
            // Colour parts are not negative, so a sum of zero means that all three are zero.
            EXPECT_EQ(c->r + c->g + c->b, 0.0f);
            EXPECT_EQ(c->a, 1.0f);
        }
        EXPECT_FLOAT_EQ(w->textScale, 1.3f);
        Color normal, lit;
        // The two glowing types share no field for the lit colour: a button has pressedGlow, the
        // launch box has onGlow. Both are brought into the same pair of colours so that one set of
        // checks serves the whole table.
        if (auto *button = dynamic_cast<GlowButton *>(w)) {
            normal = button->normalGlow, lit = button->pressedGlow;
        } else {
            auto *box = dynamic_cast<GlowCheckBox *>(w);
            ASSERT_NE(box, nullptr);
            normal = box->normalGlow, lit = box->onGlow;
        }
        EXPECT_EQ(normal.r, g.normal.r);
        EXPECT_EQ(normal.a, g.normal.a);
        EXPECT_EQ(lit.g, g.lit.g);
        EXPECT_EQ(lit.a, g.lit.a);
    }
    // The screens only mark places.
    for (const char *name : { "Screen_Network", "Screen_Game", "Screen_Player", "Screen_Infoscreen",
             "Screen_Globe", "Screen_Shipstatus" }) {
        SCOPED_TRACE(name);
        Widget *s = main.FindByNameAndType(name, KindPlain);
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->visible);
    }
    // Every id occurs once.
    std::set<int> ids;
    // Widgets with id 0 have no identity of their own and are left out. A set drops repeats, so if
    // 1001 occurred twice it would add one to the set but two to the counter, and the sizes would
    // differ.
    int controls = 0;
    for (Widget *w = main.firstChild; w; w = w->nextSibling) {
        if (w->id != 0) {
            ids.insert(w->id);
            controls++;
        }
    }
    EXPECT_EQ(int(ids.size()), controls);
}

TEST_F(CockpitTest, ClockShowsTheLocalTime)
{
    // A plain panel built from the same mesh keeps the label as the model defines it. On the main
    // screen the clock has taken that label's place, so the original can only be measured here:
    // same size, same placement, and no label named "Clock" left beside it.
    Load();
    // Where the model's label was.
    ModelPanel plain(*assets.data.Get<Mesh>(NodeType::Model, "Cockpit"));
    Widget *label = plain.FindByNameAndType("Clock", KindLabel);
    ASSERT_NE(label, nullptr);
    ClockLabel *clock = cockpit->Main()->Clock();
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(cockpit->Main()->FindByNameAndType("Clock", KindLabel), nullptr);
    EXPECT_EQ(clock->width, label->width);
    EXPECT_EQ(clock->height, label->height);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(clock->placement.m[i], label->placement.m[i]) << i;
    }
    EXPECT_FLOAT_EQ(clock->textScale, 0.009f);
    EXPECT_EQ(clock->alignment, AlignCentre);
    // Set after loading, so the text can only have come from the frame's update, which shows the
    // time without giving an action code.
    ClockLabel::LocalClock = FixedClock;
    EXPECT_EQ(Frame(), 0);
    EXPECT_STREQ(clock->text, "07:05.09");
    const struct {
        int h, m, s;
        const char *text;
    } cases[] = { { 0, 0, 0, "00:00.00" }, { 23, 59, 59, "23:59.59" }, { 12, 7, 30, "12:07.30" } };
    for (const auto &c : cases) {
        clock->Show(c.h, c.m, c.s);
        EXPECT_STREQ(clock->text, c.text);
    }
    // The system's clock: the same form.
    ClockLabel::LocalClock = nullptr;
    clock->ShowNow();
    // The real time can't be known in advance, so only its form is checked: eight characters with
    // the separators at 2 and 5. The length is asserted first because the next lines index into
    // the text.
    ASSERT_EQ(std::string(clock->text).size(), 8u);
    EXPECT_EQ(clock->text[2], ':');
    EXPECT_EQ(clock->text[5], '.');
}

TEST_F(CockpitTest, PagesStandOnTheirScreens)
{
    Load();
    MainScreen &main = *cockpit->Main();
    // An opener of 0 means that no wrap target is checked. The solo page is the exception among
    // the rest: it wraps back to its radio 1001, but that radio has no linked page.
    const struct {
        int page;
        const char *screen;
        bool scaled;
        int opener; // the previous wrap target and the radio linked to it
        bool linked;
    } cases[] = {
        { P::InfoPage, "Screen_Infoscreen", true, 0, false },
        { P::GlobePage, "Screen_Globe", false, 0, false },
        { P::ShipStatusPage, "Screen_Shipstatus", false, 0, false },
        { P::SoloPageIndex, "Screen_Network", true, 1001, false },
        { P::HostPageIndex, "Screen_Network", true, 1002, true },
        { P::JoinPageIndex, "Screen_Network", true, 1003, true },
        { P::HighScorePageIndex, "Screen_Game", true, 2001, true },
        { P::DemolitionPageIndex, "Screen_Game", true, 2003, true },
        { P::KingPageIndex, "Screen_Game", true, 2002, true },
        { P::DeathmatchPageIndex, "Screen_Game", true, 2004, true },
        { P::PlayerPageIndex, "Screen_Player", true, 3001, true },
        { P::ControlsPageIndex, "Screen_Player", true, 3002, true },
        { P::OptionsPageIndex, "Screen_Player", true, 3003, true },
        { P::DisplayPageIndex, "Screen_Player", true, 3004, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        DialogPanel &page = *cockpit->Page(c.page);
        Widget *screen = main.FindByName(c.screen);
        ASSERT_NE(screen, nullptr);
        Matrix at;
        screen->GetWorldTransform(at);
        // The same origin and axes; scaled pages fit inside the screen and
        // fill one of its sides.
        for (int i = 12; i < 15; i++) {
            EXPECT_NEAR(page.placement.m[i], at.m[i], 1e-4f) << i;
        }
        // The length of the first axis is the scale of the page, whatever way the screen is
        // turned.
        const float s = std::sqrt(page.placement.m[0] * page.placement.m[0]
            + page.placement.m[1] * page.placement.m[1]
            + page.placement.m[2] * page.placement.m[2]);
        // Fitting inside while filling one side means that the scale is the smaller of the two
        // size ratios. A page of 200 by 100 on a screen of 100 by 80 gets min(0.5, 0.8) = 0.5 and
        // covers 100 by 50, so the width is filled and the height has room left.
        if (c.scaled) {
            EXPECT_LE(page.width * s, screen->width + 1e-3f);
            EXPECT_LE(page.height * s, screen->height + 1e-3f);
            EXPECT_TRUE(std::fabs(page.width * s - screen->width) < 1e-3f
                || std::fabs(page.height * s - screen->height) < 1e-3f);
        } else {
            // These pages are not scaled but take over the size of the screen itself, so their
            // contents are laid out in the screen's own units.
            EXPECT_NEAR(s, 1.0f, 1e-5f);
            EXPECT_EQ(page.width, screen->width);
            EXPECT_EQ(page.height, screen->height);
        }
        if (c.opener) {
            ASSERT_NE(page.previousWrap, nullptr);
            EXPECT_EQ(page.previousWrap->id, c.opener);
            auto *radio = dynamic_cast<GlowRadio *>(MainControl(c.opener));
            ASSERT_NE(radio, nullptr);
            EXPECT_EQ(radio->linkedPage, c.linked ? &page : nullptr);
        }
    }
    // The information screens are shown; one page of each group.
    for (int i = P::InfoPage; i <= P::ShipStatusPage; i++) {
        EXPECT_TRUE(Shown(i)) << i;
    }
    EXPECT_EQ(cockpit->Info()->Lines().LineCount(), 9);
    ExpectOnePagePerGroup();
    // The getters count within a group, not over all pages: 0 is the solo page, the high scores
    // and the player page.
    EXPECT_EQ(cockpit->GetNetworkPage(), 0);
    EXPECT_EQ(cockpit->GetGamePage(), 0);
    EXPECT_EQ(cockpit->GetPlayerPage(), 0);
    // The factory is a global that decides what widgets are built next, so its value after loading
    // matters to code that builds widgets later.
    EXPECT_EQ(CurrentWidgetFactory, &VduFactory);
}

// A model of its own: a radio and a label named by the prefix alone, the
// solo radio and the launch box, no screens.
TEST_F(CockpitTest, MissingControlsAndScreensAreSkipped)
{
    assets.Open(recording);
    ASSERT_FALSE(HasFatalFailure());
    FixtureArchive archive;
    // "Radio" and "Label" consist of the prefix alone, which is enough to give a kind but leaves
    // the name empty. "Frame" has no control prefix, so it must stay a plain part of the model.
    archive.Boxes("Cockpit",
        { { "Radio", { 0, 0, 0 }, { 20, 10, 1 } }, { "Label", { 0, 20, 0 }, { 20, 30, 1 } },
            { "Radio_N_Solo", { 30, 0, 0 }, { 50, 10, 1 } },
            { "Check_Launch", { 30, 20, 0 }, { 50, 30, 1 } },
            { "Frame", { -10, -10, 2 }, { 60, 40, 3 } } });
    GameData data;
    ASSERT_TRUE(archive.Open(data));
    cockpit = std::make_unique<Cockpit>();
    ASSERT_TRUE(cockpit->Load(data));
    MainScreen &main = *cockpit->Main();
    // The kind is part of the search because two widgets have an empty name. A control whose name
    // matches no known one is kept with id 0.
    Widget *bare = main.FindByNameAndType("", KindRadio);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->id, 0);
    ASSERT_NE(main.FindByNameAndType("", KindLabel), nullptr);
    EXPECT_NE(main.FindChild(1001), nullptr);
    EXPECT_NE(main.FindChild(4003), nullptr);
    for (int id : { 1002, 1003, 2001, 2004, 3001, 4002, 4004, 6001 }) {
        EXPECT_EQ(main.FindChild(id), nullptr) << id;
    }
    EXPECT_EQ(main.Clock(), nullptr);
    // Without screens the pages keep their template places.
    for (int i = P::InfoPage; i < Cockpit::PageCount; i++) {
        SCOPED_TRACE(i);
        // A scale of 1 and an origin at 0 show that no screen's placement or fitting was applied.
        const Matrix &m = cockpit->Page(i)->placement;
        EXPECT_EQ(m.m[0], 1.0f);
        EXPECT_EQ(m.m[12], 0.0f);
        EXPECT_EQ(m.m[13], 0.0f);
    }
    // The frame group stays shown, the controls' groups are hidden.
    EXPECT_FALSE(data.Get<Mesh>(NodeType::Model, "Cockpit")->root->FindChild("Frame")->hidden);
    EXPECT_TRUE(data.Get<Mesh>(NodeType::Model, "Cockpit")->root->FindChild("Radio")->hidden);
    // Page switches still work without their radios; the ids never occur.
    cockpit->SetNetworkPage(1);
    EXPECT_EQ(cockpit->GetNetworkPage(), 1);
    cockpit->SetPlayerPage(2);
    EXPECT_EQ(cockpit->GetPlayerPage(), 2);
    main.SetLaunchState(true);
    EXPECT_TRUE(main.GetLaunchState());
    for (int frame = 0; frame < 3; frame++) {
        EXPECT_EQ(Frame(), 0);
    }
    // The cockpit was loaded from the local data, which is gone before TearDown runs. It is
    // released here, ahead of the data, so that it never outlives what it was built from.
    cockpit.reset();
    data.Reset();
}

// ---- the looks ----

TEST_F(CockpitTest, PressedLooksHaveDisplayListsAndShowTheFrameAfter)
{
    Load();
    Mesh &model = *cockpit->Model();
    for (Group *g = model.root->firstChild; g; g = g->nextSibling) {
        SCOPED_TRACE(g->name);
        // A group without triangles or quads has nothing to compile, so it is not required to have
        // a list.
        if (g->TriangleCount() || g->QuadCount()) {
            EXPECT_TRUE(g->displayList != nullptr);
        }
    }
    // The pressed look has the suffix "_Alt" and the normal look a leading underscore. Only one of
    // them is drawn at a time, and the box starts off, so the pressed one starts hidden.
    Group *alt = model.root->FindChild("Check_Launch_Alt");
    Group *normal = model.root->FindChild("_Check_Launch");
    ASSERT_NE(alt, nullptr);
    ASSERT_NE(normal, nullptr);
    EXPECT_TRUE(alt->hidden);
    // The recording display notes each group it is given, so a group counts as drawn when its
    // address is in that list.
    auto drew = [&](const Group *g) {
        return std::find(recording.groups.begin(), recording.groups.end(), g)
            != recording.groups.end();
    };
    // The list is emptied before each scene. Otherwise a look drawn in an earlier frame would
    // still be found after it was hidden.
    auto draw = [&] {
        recording.groups.clear();
        ASSERT_TRUE(recording.BeginScene(true));
        cockpit->Draw();
        ASSERT_TRUE(recording.EndScene());
    };
    draw();
    EXPECT_FALSE(drew(alt));
    EXPECT_TRUE(drew(normal));
    cockpit->Main()->SetLaunchState(true);
    draw(); // the model is drawn before the box updates its looks
    EXPECT_FALSE(drew(alt));
    draw();
    EXPECT_TRUE(drew(alt));
    EXPECT_FALSE(drew(normal));
    // Drawing leaves the display's text state as it was.
    EXPECT_EQ(recording.TextScale, 1.0f);
    EXPECT_EQ(recording.TextStyle, int(TextPlain));
}

// ---- action codes ----

// One frame of scripted input, the code it gives and the pages shown after.
struct ScriptedStep {
    // The lists name only the pages worth checking after the step, and an empty list checks
    // nothing. The input gets the fixture itself, so it can reach the pointer, the widgets and the
    // backend.
    const char *name;
    std::function<void(CockpitTest &)> input;
    int code;
    std::vector<int> shown, hidden;
};

TEST_F(CockpitTest, ScriptedInputGivesOneCodePerFrame)
{
    Load();
    // The target is worked out when the step runs, not when the table is built. It has to be,
    // because the distance depends on where the earlier steps left the pointer.
    auto onto = [](int id) { return [id](CockpitTest &t) { t.MoveOnto(t.MainControl(id)); }; };
    auto ontoPage = [](int page, int id) {
        return [page, id](CockpitTest &t) { t.MoveOnto(t.cockpit->Page(page)->FindChild(id)); };
    };
    auto press = [](CockpitTest &t) { t.backend.MouseButton(0, true); };
    auto release = [](CockpitTest &t) { t.backend.MouseButton(0, false); };
    auto none = [](CockpitTest &) {};
    // The steps build on each other and can't be reordered. Reaching a control gives 5000 once,
    // resting or pressing gives 0, and the action comes with the release. A disabled radio still
    // gives 5000 when the pointer reaches it, but its release gives 0 and leaves the page as it
    // was.
    const ScriptedStep steps[] = {
        { "onto Host", onto(1002), 5000, {}, {} },
        { "still", none, 0, {}, {} },
        { "press Host", press, 0, { P::SoloPageIndex }, { P::HostPageIndex } },
        { "release Host", release, 2000, { P::HostPageIndex },
            { P::SoloPageIndex, P::JoinPageIndex } },
        { "onto the port box", ontoPage(P::HostPageIndex, 1121), 5000, {}, {} },
        { "still on it", none, 0, {}, {} },
        { "Tab to the players slider", [](CockpitTest &t) { t.backend.Key(ScanTab, true); }, 5000,
            {}, {} },
        { "Tab up", [](CockpitTest &t) { t.backend.Key(ScanTab, false); }, 0, {}, {} },
        { "onto Join", onto(1003), 5000, {}, {} },
        { "press Join", press, 0, {}, {} },
        { "release Join", release, 2000, { P::JoinPageIndex },
            { P::SoloPageIndex, P::HostPageIndex } },
        { "onto King", onto(2002), 5000, {}, {} },
        { "press King", press, 0, {}, {} },
        { "release King: disabled", release, 0, { P::HighScorePageIndex }, { P::KingPageIndex } },
        { "onto Demolition", onto(2003), 5000, {}, {} },
        { "press Demolition", press, 0, {}, {} },
        { "release Demolition: disabled", release, 0, { P::HighScorePageIndex },
            { P::DemolitionPageIndex } },
        { "onto Deathmatch", onto(2004), 5000, {}, {} },
        { "press Deathmatch", press, 0, {}, {} },
        { "release Deathmatch", release, 3000, { P::DeathmatchPageIndex },
            { P::HighScorePageIndex, P::KingPageIndex, P::DemolitionPageIndex } },
        { "onto Options", onto(3004), 5000, {}, {} },
        { "press Options", press, 0, {}, {} },
        { "release Options", release, 4000, { P::DisplayPageIndex },
            { P::PlayerPageIndex, P::ControlsPageIndex, P::OptionsPageIndex } },
        { "onto Launch", onto(4003), 5000, {}, {} },
        { "press Launch", press, 0, {}, {} },
        { "release Launch", release, 1001, {}, {} },
        { "onto Credits", onto(4002), 5000, {}, {} },
        { "press Credits", press, 0, {}, {} },
        { "release Credits", release, 1002, {}, {} },
        { "onto Exit", onto(4004), 5000, {}, {} },
        { "press Exit", press, 0, {}, {} },
        { "release Exit", release, 1000, {}, {} },
    };
    for (const ScriptedStep &s : steps) {
        SCOPED_TRACE(s.name);
        s.input(*this);
        // MoveOnto asserts that its widget exists, and that only returns from MoveOnto. Without
        // this check the step would run on with the pointer in the wrong place, and the steps
        // after it would fail for no clear reason.
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(Frame(), s.code);
        for (int p : s.shown) {
            EXPECT_TRUE(Shown(p)) << p;
        }
        for (int p : s.hidden) {
            EXPECT_FALSE(Shown(p)) << p;
        }
        ExpectOnePagePerGroup();
    }
    // The state left by the whole script: Launch is a check box and stays on after its release,
    // and the three getters give Join (2), Deathmatch (3) and the display page (3), each an offset
    // in its group.
    EXPECT_TRUE(cockpit->Main()->GetLaunchState());
    EXPECT_EQ(cockpit->GetNetworkPage(), 2);
    EXPECT_EQ(cockpit->GetGamePage(), 3);
    EXPECT_EQ(cockpit->GetPlayerPage(), 3);
}

// A press on the player page's name box gives it the keys: typed letters
// land in it and Return there creates the player, while Launch, where the
// focus starts, stays as it was.
TEST_F(CockpitTest, TheNameBoxTakesTheKeysAfterAPress)
{
    Load();
    Widget *launch = MainControl(4003);
    // Launch gets the focus first so that the test can tell the two apart: if the press did not
    // move the focus, Return would act on Launch.
    Widget::SetFocus(launch);
    Widget *box = cockpit->Players()->FindChild(1091);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->kind, KindTextBox);
    MoveOnto(box);
    Frame();
    backend.MouseButton(0, true);
    Frame();
    backend.MouseButton(0, false);
    Frame();
    EXPECT_EQ(FocusedWidget, box);
    // Scan codes of the keys. They name positions on the keyboard, so the capital letter has to be
    // made with Shift, as on a real one.
    constexpr std::uint8_t ScanShift = 0x2A, ScanA = 0x1E, ScanD = 0x20, ScanReturn = 0x1C;
    // Shift is held only around the first A, which gives "A", and the later D and A give "d" and
    // "a". Each press and release has a frame of its own, and none of them may produce an action
    // code.
    const struct {
        std::uint8_t scan;
        bool down;
    } keys[] = { { ScanShift, true }, { ScanA, true }, { ScanA, false }, { ScanShift, false },
        { ScanD, true }, { ScanD, false }, { ScanA, true }, { ScanA, false } };
    for (const auto &k : keys) {
        backend.Key(k.scan, k.down);
        EXPECT_EQ(Frame(), 0);
    }
    EXPECT_STREQ(static_cast<TextBox *>(box)->Value(), "Ada");
    // The codes of the press, the release and one more frame are collected, so the test does not
    // depend on which of them brings the result. 4002 is the code for the player page's result
    // 1014, and 1001 would be Launch.
    std::vector<int> codes;
    backend.Key(ScanReturn, true);
    codes.push_back(Frame());
    backend.Key(ScanReturn, false);
    codes.push_back(Frame());
    codes.push_back(Frame());
    EXPECT_NE(std::find(codes.begin(), codes.end(), 4002), codes.end()) << "Return created";
    EXPECT_EQ(std::find(codes.begin(), codes.end(), 1001), codes.end()) << "Launch untouched";
    EXPECT_FALSE(cockpit->Main()->GetLaunchState());
}

// Each row of the action table, reached once by its page's result.
struct ActionCase {
    // The page that reports, the result it reports, and the code that Cockpit::Update must return
    // for the two together.
    int page, result, code;
};

// A code depends on the page as well as the result: 1069 gives 4003 on the player page but 4007 on
// the options page. Result 10 is a focus change and gives 5000 on the pages that have a row for
// it. Several results may share a code, as the four that lead to 3001 do.
const ActionCase ActionRows[] = {
    { P::HostPageIndex, 10, 5000 },
    { P::HostPageIndex, 1065, 2001 },
    { P::HostPageIndex, 1067, 2002 },
    { P::HostPageIndex, 1068, 2003 },
    { P::JoinPageIndex, 10, 5000 },
    { P::JoinPageIndex, 1033, 2005 },
    { P::JoinPageIndex, 1034, 2006 },
    { P::HighScorePageIndex, 10, 5000 },
    { P::HighScorePageIndex, 1064, 3002 },
    { P::DemolitionPageIndex, 10, 5000 },
    { P::KingPageIndex, 10, 5000 },
    { P::DeathmatchPageIndex, 10, 5000 },
    { P::DemolitionPageIndex, 1057, 3001 },
    { P::KingPageIndex, 1070, 3001 },
    { P::DeathmatchPageIndex, 1072, 3001 },
    { P::DeathmatchPageIndex, 1075, 3001 },
    { P::PlayerPageIndex, 10, 5000 },
    { P::PlayerPageIndex, 1014, 4002 },
    { P::PlayerPageIndex, 1054, 4001 },
    { P::PlayerPageIndex, 1069, 4003 },
    { P::PlayerPageIndex, 1092, 4004 },
    { P::ControlsPageIndex, 10, 5000 },
    { P::ControlsPageIndex, 1046, 4005 },
    { P::ControlsPageIndex, 1051, 4005 },
    { P::ControlsPageIndex, 1106, 4012 },
    { P::ControlsPageIndex, 1108, 4013 },
    { P::OptionsPageIndex, 10, 5000 },
    { P::OptionsPageIndex, 1063, 4006 },
    { P::OptionsPageIndex, 1069, 4007 },
    { P::OptionsPageIndex, 1104, 4008 },
    { P::DisplayPageIndex, 10, 5000 },
    { P::DisplayPageIndex, 1066, 4009 },
    { P::DisplayPageIndex, 1102, 4010 },
    { P::MainPage, 10, 5000 },
    { P::MainPage, 1002, 2000 },
    { P::MainPage, 2003, 3000 },
    { P::MainPage, 3002, 4000 },
    { P::MainPage, 4002, 1002 },
    { P::MainPage, 4003, 1001 },
    { P::MainPage, 4004, 1000 },
    // Results that map to nothing: the solo page, an information screen, a
    // result of one page that is another's.
    { P::SoloPageIndex, 10, 0 },
    { P::InfoPage, 10, 0 },
    { P::HostPageIndex, 1033, 0 },
    { P::MainPage, 6001, 0 },
};

TEST_F(CockpitTest, EveryRowOfTheActionTable)
{
    Load();
    for (const ActionCase &c : ActionRows) {
        SCOPED_TRACE(std::to_string(c.page) + " " + std::to_string(c.result));
        DialogPanel &page = *cockpit->Page(c.page);
        page.SetVisible(true); // the hidden pages report nothing
        // Writing the result and clearing reported imitates a control's report without any input,
        // so results of hidden pages and disabled controls can be tried too. The first update
        // takes the report and the second must find nothing new.
        page.result = c.result;
        page.reported = 0;
        EXPECT_EQ(cockpit->Update(-1), c.code);
        EXPECT_EQ(cockpit->Update(-1), 0); // reported once
    }
    // The main screen's page switches, in the frame of the result.
    const struct {
        int result;
        int shown;
        std::vector<int> hidden;
    } switches[] = {
        { 1001, P::SoloPageIndex, { P::HostPageIndex, P::JoinPageIndex } },
        { 2002, P::KingPageIndex,
            { P::HighScorePageIndex, P::DemolitionPageIndex, P::DeathmatchPageIndex } },
        { 2003, P::DemolitionPageIndex,
            { P::HighScorePageIndex, P::KingPageIndex, P::DeathmatchPageIndex } },
        { 2001, P::HighScorePageIndex,
            { P::DemolitionPageIndex, P::KingPageIndex, P::DeathmatchPageIndex } },
        { 3003, P::OptionsPageIndex,
            { P::PlayerPageIndex, P::ControlsPageIndex, P::DisplayPageIndex } },
    };
    // The loop above made all these pages visible, so the hidden ones can't pass by chance: the
    // switch itself must have hidden them. The result 2002 belongs to a disabled radio, and
    // writing it directly still shows the King page.
    for (const auto &s : switches) {
        SCOPED_TRACE(s.result);
        cockpit->Main()->result = s.result;
        cockpit->Main()->reported = 0;
        cockpit->Update(-1);
        EXPECT_TRUE(Shown(s.shown));
        for (int p : s.hidden) {
            EXPECT_FALSE(Shown(p)) << p;
        }
    }
}

TEST_F(CockpitTest, OfTwoResultsInAFrameOnlyTheFirstCounts)
{
    Load();
    cockpit->SetNetworkPage(1);
    // First and second are only the order in which the results are written, not the order in which
    // they win. In the second case the high score page wins with 3002 although the player page was
    // set before it. The main screen loses to a page in both cases it takes part in.
    const struct {
        int first, firstResult, second, secondResult, code;
    } cases[] = {
        { P::HostPageIndex, 1067, P::MainPage, 4004, 2002 },
        { P::PlayerPageIndex, 1069, P::HighScorePageIndex, 1064, 3002 },
        { P::MainPage, 4003, P::DisplayPageIndex, 1102, 4010 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        for (auto [page, result] :
            { std::pair { c.first, c.firstResult }, { c.second, c.secondResult } }) {
            cockpit->Page(page)->SetVisible(true);
            cockpit->Page(page)->result = result;
            cockpit->Page(page)->reported = 0;
        }
        EXPECT_EQ(cockpit->Update(-1), c.code);
        EXPECT_EQ(cockpit->Update(-1), 0); // the other result is lost
    }
}

TEST_F(CockpitTest, ASoloPageFocusChangeGivesNothing)
{
    Load();
    // The solo page records a focus change as 10 like the other pages, but the action table has no
    // row for it, so no code comes out.
    cockpit->Solo()->OnChildFocus();
    EXPECT_EQ(cockpit->Solo()->result, 10);
    EXPECT_EQ(cockpit->Update(-1), 0);
}

// ---- page operations ----

TEST_F(CockpitTest, PageSwitchesAcceptOnlyTheirValues)
{
    Load();
    // Each case starts from the state the one before it left, so a refused value must keep the old
    // page: after "network 1", both 3 and -1 leave it at 1. Game pages accept only 0 and 3, so 1
    // and 2 change nothing although pages exist at those offsets.
    const struct {
        const char *name;
        std::function<void(Cockpit &)> set;
        int network, game, player;
    } cases[] = {
        { "network 1", [](Cockpit &c) { c.SetNetworkPage(1); }, 1, 0, 0 },
        { "network 3", [](Cockpit &c) { c.SetNetworkPage(3); }, 1, 0, 0 },
        { "network -1", [](Cockpit &c) { c.SetNetworkPage(-1); }, 1, 0, 0 },
        { "network 2", [](Cockpit &c) { c.SetNetworkPage(2); }, 2, 0, 0 },
        { "game 1", [](Cockpit &c) { c.SetGamePage(1); }, 2, 0, 0 },
        { "game 2", [](Cockpit &c) { c.SetGamePage(2); }, 2, 0, 0 },
        { "game 3", [](Cockpit &c) { c.SetGamePage(3); }, 2, 3, 0 },
        { "game 4", [](Cockpit &c) { c.SetGamePage(4); }, 2, 3, 0 },
        { "game 0", [](Cockpit &c) { c.SetGamePage(0); }, 2, 0, 0 },
        { "player 3", [](Cockpit &c) { c.SetPlayerPage(3); }, 2, 0, 3 },
        { "player 4", [](Cockpit &c) { c.SetPlayerPage(4); }, 2, 0, 3 },
        { "player 1", [](Cockpit &c) { c.SetPlayerPage(1); }, 2, 0, 1 },
        { "network 0", [](Cockpit &c) { c.SetNetworkPage(0); }, 0, 0, 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.set(*cockpit);
        EXPECT_EQ(cockpit->GetNetworkPage(), c.network);
        EXPECT_EQ(cockpit->GetGamePage(), c.game);
        EXPECT_EQ(cockpit->GetPlayerPage(), c.player);
        ExpectOnePagePerGroup();
    }
    // Deathmatch hides the high scores even when they were shown; with the
    // king page (shown only through its radio) neither counts.
    EXPECT_TRUE(Shown(P::HighScorePageIndex));
    cockpit->SetGamePage(3);
    EXPECT_FALSE(Shown(P::HighScorePageIndex));
    // The radio is disabled, so its result is written directly. The switch gives the usual 3000,
    // but with neither the high scores nor deathmatch shown the getter returns 4, which
    // SetGamePage does not accept back.
    cockpit->Main()->result = 2002;
    cockpit->Main()->reported = 0;
    EXPECT_EQ(cockpit->Update(-1), 3000);
    EXPECT_EQ(cockpit->GetGamePage(), 4);
}

TEST_F(CockpitTest, EnablingAndResetting)
{
    Load();
    MainScreen &main = *cockpit->Main();
    // Switching the game modes on again must not enable the two radios that start disabled. Saving
    // a state and restoring it is not what happens here: only 2001 and 2004 come back.
    main.EnableGameModes(false);
    EXPECT_FALSE(MainControl(2001)->enabled);
    EXPECT_FALSE(MainControl(2004)->enabled);
    EXPECT_FALSE(MainControl(2002)->enabled);
    main.EnableGameModes(true);
    EXPECT_TRUE(MainControl(2001)->enabled);
    EXPECT_TRUE(MainControl(2004)->enabled);
    EXPECT_FALSE(MainControl(2002)->enabled); // King stays disabled
    EXPECT_FALSE(MainControl(2003)->enabled);
    main.EnablePlayerButtons(false);
    for (int id = 3001; id <= 3004; id++) {
        EXPECT_FALSE(MainControl(id)->enabled) << id;
    }
    main.EnablePlayerButtons(true);
    EXPECT_TRUE(MainControl(3003)->enabled);
    // This acts on the pages themselves, while EnableGameModes acts on their radios on the main
    // screen. The player page is checked to show that the range ends with the game pages.
    cockpit->EnableGamePages(false);
    for (int i = P::HighScorePageIndex; i <= P::DeathmatchPageIndex; i++) {
        EXPECT_FALSE(cockpit->Page(i)->enabled) << i;
    }
    EXPECT_TRUE(cockpit->Page(P::PlayerPageIndex)->enabled);
    cockpit->EnableGamePages(true);
    EXPECT_TRUE(cockpit->Page(P::KingPageIndex)->enabled);

    // Launch is switched on and the information screens are hidden first, so that each check after
    // Reset() sees a real change and not the state after loading.
    main.SetLaunchState(true);
    for (int i = P::InfoPage; i <= P::ShipStatusPage; i++) {
        cockpit->Page(i)->SetVisible(false);
    }
    cockpit->Reset();
    EXPECT_FALSE(main.GetLaunchState());
    for (int i = P::InfoPage; i <= P::ShipStatusPage; i++) {
        EXPECT_TRUE(Shown(i)) << i;
    }
}

TEST_F(CockpitTest, LocalisingKeepsTheTextOfAMissingKey)
{
    Load();
    Widget *exit = MainControl(4004);
    // A text that differs from the localised one, so it shows whether localising has written to
    // the widget.
    exit->SetText("Leave");
    StringTable empty;
    empty.AddLanguage("English");
    // The table has a language but no keys, so every lookup misses. It is a local of this test, so
    // the shared pointer has to be set back to the real table before the test ends.
    assets.assets.strings = &empty;
    cockpit->LocaliseTexts();
    EXPECT_STREQ(exit->text, "Leave");
    assets.assets.strings = assets.data.GetStringTable("Strings");
    cockpit->LocaliseTexts();
    EXPECT_STREQ(exit->text, assets.assets.strings->Get("CockExit"));
    // A button on the player page, to show that localising reaches the pages and not just the main
    // screen.
    EXPECT_STREQ(
        cockpit->Players()->FindChild(1014)->text, assets.assets.strings->Get("CockCreate"));
}

TEST_F(CockpitTest, RestoringRebuildsTheModelsLists)
{
    Load();
    // The lists already exist from loading, so this is a second build over a live model. The exit
    // button's pressed look is the one checked because it is not shown at this point, and hidden
    // groups need their lists as well.
    cockpit->RestoreDeviceResources();
    Group *alt = cockpit->Model()->root->FindChild("Button_Exit_Alt");
    ASSERT_NE(alt, nullptr);
    EXPECT_TRUE(alt->displayList != nullptr);
    // Drawing needs an open scene. The rebuilt model has to go through one whole frame without the
    // display reporting a failure.
    ASSERT_TRUE(recording.BeginScene(true));
    cockpit->Draw();
    ASSERT_TRUE(recording.EndScene());
}

} // namespace
