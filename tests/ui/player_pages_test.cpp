// The cockpit's player pages on the null graphics backend: the profile list
// with its scroll bar and long names, the device radios with and without
// joysticks, the shared volume and brightness rules with values from the
// settings file, and the resolutions a display offers, as tables.
#include "core/config.h"
#include "core/file.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/pages_fixture.h"
#include "ui/player_pages.h"
#include "ui/settings_sliders.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Drives the player, controls, options and display pages without a user: the tests build a page,
// change it through its setters or its numbered controls, and compare accessors, labels,
// visibility and the page's result. Tables run many inputs through the same checks, on a fresh
// page per row or on one page whose state carries over from row to row. State outside the page,
// such as texts, joysticks and offered modes, has to be in place before the step that reads it.
// The static helpers find controls by id and cast them to their type, and control ids are unique
// only within one page.
class PlayerPages : public PagesTest {
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        // The flag is static, so it outlives each page and each test. It is set again here because
        // a page that finds it false replaces visibleRows on its first HandleInput, which would
        // undo the row counts the tests choose.
        PlayerPage::RowsFitted = true; // the tests set the rows themselves
    }
    static ListBox &List(PlayerPage &page)
    {
        // The lookup names the kind as well as the id, because static_cast checks nothing at run
        // time.
        auto *list = static_cast<ListBox *>(page.FindChildOfType(1054, KindList));
        EXPECT_NE(list, nullptr);
        return *list;
    }
    static ScrollBar &Bar(PlayerPage &page)
    {
        auto *bar = static_cast<ScrollBar *>(page.FindChildOfType(1044, KindScrollBar));
        EXPECT_NE(bar, nullptr);
        return *bar;
    }
    static bool Visible(const Widget &page, int id)
    {
        const Widget *w = page.FindChild(id);
        // A missing widget counts as hidden, so false does not tell "not there" from "there but
        // not shown".
        return w && w->visible;
    }
    static bool On(const Widget &page, int id)
    {
        const Widget *w = page.FindChild(id);
        // Radios and check boxes share the CheckBox type, so this serves both. The id must belong
        // to one of them, since the cast is not checked.
        return w && static_cast<const CheckBox *>(w)->on;
    }
};

// ---- player page ----

TEST_F(PlayerPages, PlayerPageStartsWithItsLimits)
{
    AddText("CockCreate", "Create");
    AddText("CockDelete", "Delete");
    AddText("Spectator", "Watch");
    PlayerPage page;
    // Captions are looked up when this runs, so the texts have to be added before it.
    page.LocaliseTexts();
    EXPECT_EQ(List(page).capacity, 50);
    EXPECT_EQ(List(page).rowWidth, 19);
    EXPECT_EQ(Box(page, 1091).maxLength, 19);
    EXPECT_FALSE(page.FindChild(1092)->enabled);
    EXPECT_EQ(TextOf(page, 1014), "Create");
    EXPECT_EQ(TextOf(page, 1069), "Delete");
    EXPECT_EQ(TextOf(page, 1092), "Watch");
    // With nothing selected both selection accessors return null, while the untouched name box
    // returns an empty string. Callers have to test the first two before using them as strings.
    EXPECT_EQ(page.GetSelectedName(), nullptr);
    EXPECT_EQ(page.GetSelectedFile(), nullptr);
    EXPECT_STREQ(page.GetNameText(), "");
    EXPECT_EQ(page.fillColor.a, 0.0f);
}

TEST_F(PlayerPages, ScrollBarRangeFollowsTheRows)
{
    // The range runs backwards: minimum holds the largest first row and maximum holds 0. It is
    // rows less shown rows, never below 0: 12 players with 4 shown give 8, and 3 with 4 give 0. At
    // 60 players the list stops at its capacity of 50, so 6 shown give 44.
    const struct {
        int players, shown, from, to;
    } cases[] = { { 12, 4, 8, 0 }, { 5, 4, 1, 0 }, { 4, 4, 0, 0 }, { 3, 4, 0, 0 }, { 0, 4, 0, 0 },
        { 50, 6, 44, 0 }, { 60, 6, 44, 0 } }; // a full list takes no more
    for (const auto &c : cases) {
        SCOPED_TRACE(c.players);
        PlayerPage page;
        // The shown rows are set before any player is added, because the range is checked without
        // running a frame: AddPlayer itself has to bring the bar up to date.
        List(page).visibleRows = c.shown;
        for (int i = 0; i < c.players; i++) {
            page.AddPlayer(("Player " + std::to_string(i)).c_str());
        }
        EXPECT_EQ(Bar(page).minimum, c.from);
        EXPECT_EQ(Bar(page).maximum, c.to);
    }
}

TEST_F(PlayerPages, MovingTheScrollBarShowsLaterRows)
{
    PlayerPage page;
    List(page).visibleRows = 4;
    for (int i = 0; i < 12; i++) {
        page.AddPlayer(("Player " + std::to_string(i)).c_str());
    }
    // With 12 rows and 4 shown, the last possible first row is 12 - 4 = 8, so a bar value of 99
    // ends there too and no empty rows appear below the list.
    const struct {
        int value, first;
    } cases[] = { { 8, 8 }, { 3, 3 }, { 0, 0 }, { 99, 8 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // Setting the bar is enough to move the list; no frame runs in between.
        Bar(page).SetValue(c.value);
        EXPECT_EQ(List(page).firstVisible, c.first);
    }
    Bar(page).SetValue(8);
    EXPECT_STREQ(List(page).GetRow(List(page).firstVisible), "Player 8");
    EXPECT_STREQ(List(page).GetRow(List(page).firstVisible + 3), "Player 11");
    // Each frame the bar follows the list, also when rows went.
    page.ClearList();
    page.AddPlayer("Solo");
    // The list was scrolled to row 8 and now has one row. The frame has to bring the first row
    // back to 0, or the only player would lie above the visible part.
    page.HandleInput(-1);
    EXPECT_EQ(Bar(page).minimum, 0);
    EXPECT_EQ(List(page).firstVisible, 0);
}

TEST_F(PlayerPages, SelectPlayerIgnoresCaseAndShowsTheRow)
{
    PlayerPage page;
    List(page).visibleRows = 4;
    const char *names[]
        = { "Ada", "bob", "Carol", "dave", "Eve", "fay", "Gus", "hal", "Ivy", "jo", "Kim", "lou" };
    for (const char *n : names) {
        page.AddPlayer(n);
    }
    // The cases share one page, so each starts from the selection and scroll position the one
    // before left. "kim" is row 10 and scrolls just far enough to be the last of four shown rows:
    // 10 - 3 = 7. "nobody" then changes neither. "Ad" and the empty string match nothing, since
    // only a whole name counts.
    const struct {
        const char *wanted;
        const char *selected; // null: the earlier selection stays
        int first;
    } cases[] = { { "BOB", "bob", 0 }, { "kim", "Kim", 7 }, { "nobody", "Kim", 7 },
        { "ada", "Ada", 0 }, { "", "Ada", 0 }, { "Ad", "Ada", 0 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.wanted);
        page.SelectPlayer(c.wanted);
        ASSERT_NE(page.GetSelectedName(), nullptr);
        EXPECT_STREQ(page.GetSelectedName(), c.selected);
        EXPECT_EQ(List(page).firstVisible, c.first);
        // The bar has to move with the list, or the next use of it would jump from an outdated
        // position.
        EXPECT_EQ(Bar(page).value, c.first);
    }
    // Null is accepted and treated like an unknown name.
    page.SelectPlayer(nullptr);
    EXPECT_STREQ(page.GetSelectedName(), "Ada");
}

TEST_F(PlayerPages, SortingIgnoresCaseAndKeepsEachRowsFile)
{
    PlayerPage page;
    page.AddPlayer("carol", "Player\\carol.plr");
    page.AddPlayer("Ada", "Player\\Ada.plr");
    page.AddPlayer("bob", "Player\\bob.plr");
    page.SortList();
    const char *order[] = { "Ada", "bob", "carol" };
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(List(page).GetRow(i), order[i]);
        // Selecting each sorted row shows whether its file moved with it. If only the names were
        // sorted, row 0 would read "Ada" but still stand for carol.plr, the first file added.
        List(page).Select(i);
        EXPECT_EQ(std::string(page.GetSelectedFile()), std::string("Player\\") + order[i] + ".plr");
    }
}

TEST_F(PlayerPages, EnterInTheNameBoxCreatesAlsoWhenEmpty)
{
    const char *names[] = { "", "Zed" };
    for (const char *name : names) {
        SCOPED_TRACE(name);
        PlayerPage page;
        TextBox &box = Box(page, 1091);
        box.SetText(name);
        Widget::SetFocus(&box);
        box.OnKey(10, false);
        // The result is the id of the button captioned by "CockCreate", so Enter in the box
        // reports the same id as that button. An empty name is reported too, which leaves checking
        // it to whoever handles the result.
        EXPECT_EQ(page.result, 1014);
        EXPECT_STREQ(page.GetNameText(), name);
        // The focus is shared by all widgets, so it is dropped while the box still exists; the
        // page and its box end with this pass of the loop.
        Widget::SetFocus(nullptr);
    }
}

TEST_F(PlayerPages, RowsAreFittedOnceInARun)
{
    PlayerPage::RowsFitted = false;
    PlayerPage first, second;
    // Both lists start at 2, a value the fitting would not give, so a changed count shows which
    // page was fitted.
    List(first).visibleRows = 2;
    List(second).visibleRows = 2;
    first.HandleInput(-1);
    // 56 units of rows 8 high (the font at the look's scale) with a gap of 1.
    EXPECT_EQ(List(first).visibleRows, 6);
    second.HandleInput(-1);
    // The first page has set the shared flag, so the second keeps its 2 rows. Each fitted row
    // takes 8 + 1 = 9 units, and 56 / 9 leaves 6 whole rows.
    EXPECT_EQ(List(second).visibleRows, 2);
    EXPECT_TRUE(PlayerPage::RowsFitted);
}

// Profile names longer than a row: each row keeps the file it stands for, so
// that selecting and deleting act on that file and no other.
TEST_F(PlayerPages, LongNamesSelectAndDeleteTheirOwnFile)
{
    const std::string user = "ABCDEFGHIJKLMNOPQRSTUVWXY"; // a 25-character user name
    // Rows hold 19 characters, so the 25-letter name is cut to A through S. Adding "T" gives a
    // 20-letter name that differs from the cut one but is shown as the same row.
    const std::string cut = user.substr(0, 19);
    EXPECT_EQ(PlayerName(user.c_str()), cut);
    EXPECT_EQ(PlayerName(nullptr), "");
    // The user's own profile (created with the cut name) and another
    // player's whose 20-character name reads as the same row text.
    const std::string own = ProfileFileName(cut.c_str());
    const std::string other = ProfileFileName((cut + "T").c_str());
    std::vector<std::string> files = { own, other };
    // Both rows read alike, so a pick of 0 or 1 means the listing order, which sorting must keep
    // for equal names. Selecting by user name must find the user's own file in either order: with
    // the other player listed first, taking the first row with matching text would select the
    // wrong profile.
    const struct {
        const char *order; // the order the files are listed in
        int pick;          // -1: by the user name, else that row
        const std::string *file;
    } cases[] = { { "own first", -1, &own }, { "other first", -1, &own },
        { "other first", 0, &other }, { "own first", 1, &other } };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.order) + " " + std::to_string(c.pick));
        PlayerPage page;
        const bool otherFirst = std::string(c.order) == "other first";
        // The user's row is added under the full 25-letter name but with the file made from the
        // cut name, so name and file differ in length here.
        page.AddPlayer((otherFirst ? cut + "T" : user).c_str(), (otherFirst ? other : own).c_str());
        page.AddPlayer((otherFirst ? user : cut + "T").c_str(), (otherFirst ? own : other).c_str());
        page.SortList();
        EXPECT_STREQ(List(page).GetRow(0), cut.c_str());
        EXPECT_STREQ(List(page).GetRow(1), cut.c_str());
        if (c.pick < 0) {
            page.SelectPlayer(user.c_str());
        } else {
            List(page).Select(c.pick);
        }
        ASSERT_NE(page.GetSelectedFile(), nullptr);
        EXPECT_EQ(page.GetSelectedFile(), *c.file);
        EXPECT_STREQ(page.GetSelectedName(), cut.c_str());
        // Deleting the selected row's profile removes that file only.
        WorkingFolder folder("tetherix_players");
        // The profile paths lie in this folder, so it has to exist before the files are opened for
        // writing.
        MakeDirectory(ProfileFolder);
        for (const std::string &f : files) {
            // Opening for writing is enough to create the file; it stays empty because only its
            // existence is checked.
            File out;
            ASSERT_TRUE(out.OpenWrite(f.c_str())) << f;
        }
        EXPECT_TRUE(RemoveFile(page.GetSelectedFile()));
        for (const std::string &f : files) {
            // Each file must exist exactly when it is not the one picked, so this checks both the
            // removal and that the other profile survived.
            EXPECT_EQ(FileExists(f.c_str()), f != *c.file) << f;
        }
    }
}

// ---- controls page ----

// A hand input whose joysticks the test lists.
class StickInput : public HandInput {
public:
    struct Stick {
        bool present, controller, force;
        const char *name;
    };
    // Both sticks start absent, so a test only fills in those it needs.
    Stick sticks[2] = {};
    bool feedback[2] = { true, true };
    // Each request to switch force feedback, as stick and state in order of the calls. An empty
    // list proves that the page left the devices alone.
    std::vector<std::pair<int, bool>> switched;

    // The range check comes before the array access, and the other queries go through this one. An
    // index outside 0 and 1, or an absent stick, therefore has no name, no controller and no
    // feedback.
    bool JoystickPresent(int s) override { return s >= 0 && s < 2 && sticks[s].present; }
    const char *JoystickName(int s) override { return JoystickPresent(s) ? sticks[s].name : ""; }
    bool JoystickIsController(int s) override { return JoystickPresent(s) && sticks[s].controller; }
    bool JoystickHasForceFeedback(int s) override { return JoystickPresent(s) && sticks[s].force; }
    bool ForceFeedbackEnabled(int s) override { return JoystickPresent(s) && feedback[s]; }
    bool EnableForceFeedback(int s, bool on) override
    {
        // The request is only recorded. The feedback array stays as the test set it, so
        // ForceFeedbackEnabled does not follow the switch.
        switched.emplace_back(s, on);
        return true;
    }
};

TEST_F(PlayerPages, ControlsRadiosFollowTheJoysticks)
{
    AddText("CockController", "Pad");
    AddText("CockJoystick", "Stick");
    AddText("CockKeyboard", "Keys");
    const struct {
        const char *name;
        StickInput::Stick sticks[2];
        bool shown[2];
        // A present stick first shows its device name, and localisation replaces that by the text
        // for its type: "Pad One" becomes "Pad". The radio of an absent stick keeps its key, such
        // as "CockController", even though a text for that key exists.
        const char *named[2];     // texts at creation
        const char *localised[2]; // after localisation
    } cases[] = {
        { "none", {}, { false, false }, { "CockJoystick", "CockController" },
            { "CockJoystick", "CockController" } },
        { "one pad", { { true, true, false, "Pad One" }, {} }, { true, false },
            { "Pad One", "CockController" }, { "Pad", "CockController" } },
        { "two sticks", { { true, false, false, "Left Stick" }, { true, true, true, "Right Pad" } },
            { true, true }, { "Left Stick", "Right Pad" }, { "Stick", "Pad" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StickInput sticks;
        // The sticks are filled in before the page is built, because radios and names are checked
        // right after construction.
        sticks.sticks[0] = c.sticks[0];
        sticks.sticks[1] = c.sticks[1];
        ControlsPage page;
        EXPECT_TRUE(On(page, 1046));
        EXPECT_EQ(page.GetSelectedDevice(), -1);
        for (int s = 0; s < 2; s++) {
            EXPECT_EQ(Visible(page, 1047 + s), c.shown[s]) << s;
            EXPECT_EQ(TextOf(page, 1047 + s), c.named[s]) << s;
        }
        EXPECT_TRUE(Visible(page, 1106));
        EXPECT_FALSE(Visible(page, 1107));
        EXPECT_FALSE(Visible(page, 1108));
        // The box starts switched on although it is hidden, and GetForceFeedback reports that
        // state whether or not the box can be seen.
        EXPECT_TRUE(On(page, 1051));
        EXPECT_FALSE(Visible(page, 1051));
        EXPECT_TRUE(page.GetForceFeedback());
        page.LocaliseTexts();
        EXPECT_EQ(TextOf(page, 1046), "Keys");
        for (int s = 0; s < 2; s++) {
            EXPECT_EQ(TextOf(page, 1047 + s), c.localised[s]) << s;
        }
    }
}

TEST_F(PlayerPages, ControlsPictureReplacesTheStatic)
{
    ControlsPage page;
    KeyboardPicture *picture = page.Picture();
    ASSERT_NE(picture, nullptr);
    // The lookup by id has to return the very object Picture gives, so code that finds the control
    // by number reaches the picture too.
    EXPECT_EQ(page.FindChild(1100), picture);
    EXPECT_EQ(picture->kind, KindPlain);
    EXPECT_EQ(picture->width, 148.0f);
    EXPECT_EQ(picture->height, 36.0f);
    EXPECT_EQ(picture->fillColor.a, 0.0f);
    EXPECT_EQ(picture->borderColor.a, 0.0f);
    // At the template's place: x 12, and its top 4 below the page's 124.
    EXPECT_EQ(picture->placement.m[12], 12.0f);
    // Y grows upward and the placement names the lower edge: 124 less the gap of 4 less the height
    // of 36 gives 84.
    EXPECT_EQ(picture->placement.m[13], 124.0f - 40.0f);
}

TEST_F(PlayerPages, SelectingADeviceShowsItsConfigureButton)
{
    // Selection and configure button follow different rules. A device that is absent falls back to
    // the keyboard, so asking for stick 1 with only stick 0 present selects -1, yet button 1108 is
    // shown for the number asked for. Numbers other than 0 and 1 show neither button.
    const struct {
        const char *name;
        bool present[2];
        int set, selected;
        bool keyboardOn, configure0, configure1;
    } cases[] = {
        { "no joystick, 0", { false, false }, 0, -1, true, true, false },
        { "no joystick, 1", { false, false }, 1, -1, true, false, true },
        { "stick 0", { true, false }, 0, 0, false, true, false },
        { "stick 1 absent", { true, false }, 1, -1, true, false, true },
        { "stick 1", { true, true }, 1, 1, false, false, true },
        { "keyboard", { true, true }, -1, -1, true, false, false },
        { "other", { true, true }, 7, -1, true, false, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StickInput sticks;
        sticks.sticks[0].present = c.present[0];
        sticks.sticks[1].present = c.present[1];
        ControlsPage page;
        page.SetSelectedDevice(c.set);
        EXPECT_EQ(page.GetSelectedDevice(), c.selected);
        EXPECT_EQ(On(page, 1046), c.keyboardOn);
        EXPECT_EQ(Visible(page, 1107), c.configure0);
        EXPECT_EQ(Visible(page, 1108), c.configure1);
    }
}

TEST_F(PlayerPages, ForceFeedbackBoxFollowsTheDevice)
{
    StickInput sticks;
    sticks.sticks[0] = { true, true, true, "Rumble Pad" };
    sticks.sticks[1] = { true, false, false, "Plain Stick" };
    // Feedback is off for stick 0, so the box, which starts on, has to change when that stick is
    // chosen.
    sticks.feedback[0] = false;
    ControlsPage page;
    auto &force = *static_cast<CheckBox *>(page.FindChild(1051));
    const struct {
        int radio;
        bool shown, on, configure0, configure1;
    } cases[] = { { 1047, true, false, true, false }, { 1048, false, false, false, true },
        { 1046, false, false, false, false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.radio);
        static_cast<CheckBox *>(page.FindChild(c.radio))->SetChecked(true);
        EXPECT_EQ(force.visible != 0, c.shown);
        // The box's state is compared only while it is shown; for a device without feedback it has
        // no meaning.
        if (c.shown) {
            EXPECT_EQ(force.on != 0, c.on);
        }
        EXPECT_EQ(Visible(page, 1107), c.configure0);
        EXPECT_EQ(Visible(page, 1108), c.configure1);
    }
    // Choosing devices loads the box from the stick, and that must not be sent back to the stick
    // as a request.
    EXPECT_TRUE(sticks.switched.empty());
    // The box switches the selected stick's feedback; with the keyboard, none.
    static_cast<CheckBox *>(page.FindChild(1047))->SetChecked(true);
    force.SetChecked(true);
    // With the keyboard selected the box has no device behind it, so the change on the next line
    // must add no entry. One entry remains, for stick 0 switched on.
    static_cast<CheckBox *>(page.FindChild(1046))->SetChecked(true);
    force.SetChecked(false);
    ASSERT_EQ(sticks.switched.size(), 1u);
    EXPECT_EQ(sticks.switched[0], std::make_pair(0, true));
    page.SetForceFeedback(false);
    EXPECT_FALSE(page.GetForceFeedback());
    EXPECT_EQ(sticks.switched.size(), 1u); // the setter leaves the device alone
}

// ---- options page ----

TEST_F(PlayerPages, OptionsPageStartsWithItsValues)
{
    OptionsPage page;
    // A volume step is 5 percent, so position 18 of 20 reads "90" and gives 0.9. Brightness starts
    // at 0.5 and rises by 0.1 a step, so position 5 gives 1.0.
    const struct {
        int slider, minimum, maximum, value;
        const char *label;
        int labelId;
    } sliders[] = { { 1063, 0, 20, 18, "90", 1058 }, { 1062, 0, 20, 18, "90", 1059 },
        { 1069, 0, 10, 5, "1.0", 1070 } };
    for (const auto &s : sliders) {
        SCOPED_TRACE(s.slider);
        Slider &slider = SliderAt(page, s.slider);
        EXPECT_EQ(slider.minimum, s.minimum);
        EXPECT_EQ(slider.maximum, s.maximum);
        EXPECT_EQ(slider.value, s.value);
        EXPECT_EQ(TextOf(page, s.labelId), s.label);
    }
    EXPECT_TRUE(page.GetLaunchSequence());
    EXPECT_TRUE(page.GetAttractMode());
    EXPECT_TRUE(page.GetAutoZoom());
    EXPECT_FALSE(On(page, 1068));
    EXPECT_FALSE(page.FindChild(1068)->enabled);
    // Setting the start values must not look like a user's change, so no control is reported yet.
    EXPECT_EQ(page.result, 0);
    EXPECT_FLOAT_EQ(page.GetMusicVolume(), 0.9f);
    EXPECT_FLOAT_EQ(page.GetBrightness(), 1.0f);
}

TEST_F(PlayerPages, OptionsSlidersWriteTheirLabelsAndResults)
{
    OptionsPage page;
    const struct {
        int slider, value, labelId;
        const char *label;
    } cases[] = { { 1063, 14, 1058, "70" }, { 1062, 0, 1059, "0" }, { 1062, 20, 1059, "100" },
        { 1069, 0, 1070, "0.5" }, { 1069, 10, 1070, "1.5" }, { 1069, 7, 1070, "1.2" } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.slider);
        // The result keeps the last reported id. Without the reset, the second case for slider
        // 1062 would pass on the id left by the first.
        page.result = 0;
        SliderAt(page, c.slider).SetValue(c.value);
        EXPECT_EQ(TextOf(page, c.labelId), c.label);
        EXPECT_EQ(page.result, c.slider);
    }
}

TEST_F(PlayerPages, VolumesAndBrightnessFromTheSettingsFile)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Positions are cut down, not rounded: 0.99 is 19.8 steps and gives 19. The float 0.7 lies
    // slightly under 0.7 and must still give 14, not 13. Values outside 0 to 1 go to the nearer
    // end and are logged; NaN goes to 0 and is logged as well.
    const struct {
        const char *name;
        float volume;
        int position;
        bool logged;
    } volumes[]
        = { { "0.99", 0.99f, 19, false }, { "0.7", 0.7f, 14, false }, { "1", 1.0f, 20, false },
              { "0", 0.0f, 0, false }, { "NaN", nan, 0, true }, { "1e30", 1e30f, 20, true },
              { "-1e30", -1e30f, 0, true }, { "inf", inf, 20, true }, { "-0.5", -0.5f, 0, true } };
    for (const auto &c : volumes) {
        SCOPED_TRACE(c.name);
        OptionsPage page;
        // The log keeps growing over the cases, so only the difference counts. Two lines are
        // expected for a bad volume because both setters get it, each writing one.
        const int before = log.Count("clamped");
        page.SetMusicVolume(c.volume);
        page.SetEffectsVolume(c.volume);
        EXPECT_EQ(SliderAt(page, 1063).value, c.position);
        EXPECT_EQ(SliderAt(page, 1062).value, c.position);
        // The getter returns the slider's step and not the number that was set, so 0.99 comes back
        // as 0.95.
        EXPECT_FLOAT_EQ(page.GetMusicVolume(), 0.05f * float(c.position));
        EXPECT_EQ(log.Count("clamped") - before, c.logged ? 2 : 0) << log.Text();
    }
    // 1.04 is 5.4 steps above 0.5 and gives 5. Unlike the volumes, finite factors outside the
    // range, such as 0.3, 9 and 1e30, move to an end without a log line; NaN and minus infinity
    // give 0 and are logged.
    const struct {
        const char *name;
        float factor;
        int position;
        bool logged;
    } factors[] = { { "1.04", 1.04f, 5, false }, { "0.3", 0.3f, 0, false },
        { "1.05", 1.05f, 5, false }, { "1.5", 1.5f, 10, false }, { "9", 9.0f, 10, false },
        { "NaN", nan, 0, true }, { "1e30", 1e30f, 10, false }, { "-inf", -inf, 0, true } };
    for (const auto &c : factors) {
        SCOPED_TRACE(c.name);
        OptionsPage page;
        const int before = log.Count("clamped");
        page.SetBrightness(c.factor);
        EXPECT_EQ(SliderAt(page, 1069).value, c.position);
        EXPECT_FLOAT_EQ(page.GetBrightness(), 0.5f + 0.1f * float(c.position));
        EXPECT_EQ(log.Count("clamped") - before, c.logged ? 1 : 0) << log.Text();
    }
}

TEST_F(PlayerPages, OptionsSwitchesAndCaptions)
{
    AddText("CockMusic", "Tunes");
    AddText("AutoZoom", "Zoom");
    OptionsPage page;
    page.LocaliseTexts();
    EXPECT_EQ(TextOf(page, 1086), "Tunes");
    EXPECT_EQ(TextOf(page, 1104), "Zoom");
    EXPECT_EQ(TextOf(page, 1087), "CockSoundFX"); // no such key: unchanged
    page.SetLaunchSequence(false);
    page.SetAttractMode(false);
    page.SetAutoZoom(false);
    EXPECT_FALSE(page.GetLaunchSequence());
    EXPECT_FALSE(page.GetAttractMode());
    EXPECT_FALSE(page.GetAutoZoom());
    // Switching back on shows that the setter works in both directions.
    page.SetAttractMode(true);
    EXPECT_TRUE(page.GetAttractMode());
}

// Accessors on a panel without the controls do nothing and give fallbacks.
TEST_F(PlayerPages, AccessorsWithoutTheirControlsGiveTheFallbacks)
{
    DialogPanel empty("empty");
    EXPECT_EQ(SettingsSliders::GetMusicVolume(empty), 0.0f);
    // The brightness fallback is 1.0, the value the options page starts with, while a missing
    // volume slider reads as 0.
    EXPECT_EQ(SettingsSliders::GetBrightness(empty), 1.0f);
    SettingsSliders::SetMusicVolume(empty, 0.5f);
    SettingsSliders::SetBrightness(empty, 0.5f);
    // The setters must not create the controls they fail to find.
    EXPECT_EQ(empty.firstChild, nullptr);
}

// ---- display page ----

TEST_F(PlayerPages, DisplayRadiosFollowTheOfferedModes)
{
    // The current mode is preselected; with current 0 the expected choice is 2, the first mode
    // offered. When nothing is offered the resolution still reads 2 although all radios are
    // hidden. The hidden count is six less the modes offered.
    const struct {
        const char *name;
        std::vector<int> offered;
        int current;
        int resolution;
        int hidden;
    } cases[] = {
        { "two modes, none current", { 2, 3 }, 0, 2, 4 },
        { "two modes, 800", { 2, 3 }, 3, 3, 4 },
        { "all", { 2, 3, 4, 6, 7, 8 }, 8, 8, 0 },
        { "1280 x 1024", { 2, 6 }, 6, 6, 4 },
        { "none", {}, 2, 2, 6 },
    };
    const int radios[6] = { 1060, 1061, 1066, 1065, 1068, 1067 };
    // Entry i is the mode of radio i in the array above, so the two must stay in step. The ids do
    // not follow the mode numbers: 1065 stands for mode 8 and 1068 for mode 6.
    const int modes[6] = { 2, 3, 4, 8, 6, 7 };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The display is shared by the cases, so modes offered by the one before are cleared
        // first.
        std::fill(std::begin(display.ModeAvailable), std::end(display.ModeAvailable), 0);
        for (int m : c.offered) {
            display.ModeAvailable[m] = 1;
        }
        // The mode is set before the page is built, since the page's resolution is read right
        // after construction.
        display.SetModeSize(c.current);
        DisplayPage page;
        int hidden = 0;
        for (int i = 0; i < 6; i++) {
            const bool offered = display.ModeAvailable[modes[i]] != 0;
            EXPECT_EQ(Visible(page, radios[i]), offered) << radios[i];
            hidden += offered ? 0 : 1;
        }
        EXPECT_EQ(hidden, c.hidden);
        EXPECT_EQ(page.GetResolution(), c.resolution);
        EXPECT_EQ(page.GetLanguage(), 0);
        EXPECT_EQ(page.FindChild(1099), nullptr);
        EXPECT_EQ(page.result, 0);
    }
}

TEST_F(PlayerPages, DisplayDetailSlider)
{
    AddText("CockDetail", "Detail");
    DisplayPage page;
    page.LocaliseTexts();
    EXPECT_EQ(TextOf(page, 1101), "Detail");
    EXPECT_EQ(TextOf(page, 1088), "CockDisplay");
    EXPECT_EQ(SliderAt(page, 1102).minimum, 0);
    EXPECT_EQ(SliderAt(page, 1102).maximum, 2);
    EXPECT_EQ(page.GetDetail(), 0);
    EXPECT_EQ(TextOf(page, 1103), "0");
    // Values outside 0 to 2 are moved to the nearer end, and the label shows the stored value: 5
    // is kept and shown as 2, -3 as 0. Starting from 0, each case changes the stored value.
    const struct {
        int set, stored;
        const char *shown;
    } cases[] = { { 2, 2, "2" }, { 1, 1, "1" }, { 5, 2, "2" }, { -3, 0, "0" } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        page.result = 0;
        page.SetDetail(c.set);
        EXPECT_EQ(page.GetDetail(), c.stored);
        EXPECT_EQ(TextOf(page, 1103), c.shown);
        // Setting the detail from code reports the slider's id just as moving the slider would, so
        // a caller that only loads a value has to expect a result.
        EXPECT_EQ(page.result, 1102);
    }
}

} // namespace
