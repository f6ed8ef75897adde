// The cockpit's network and game pages on the null graphics backend: the
// accessors and value labels of the host, join, high-score and mode pages as
// tables, and the solo page's showcase stepped on a fixed frame time over
// clips written for the test (one of them cut short, one missing).
#include "core/gamedata.h"
#include "display/font.h"
#include "sound/mmv_clip.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/ui_fixture.h"
#include "ui/game_pages.h"
#include "ui/looks.h"
#include "ui/network_pages.h"
#include "world/assets/asset_registry.h"

#include <cstring>
#include <string>
#include <vector>

namespace gfx = platform::gfx;

namespace {

// Pages over the null display, the VDU look current, a string table and a
// font of our own (every printable character 6 units wide, 8 high).
class PagesTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The look has to be current before a test builds its page: tests below cast controls to
        // VduLabel, which holds only for controls made in the VDU look.
        VduFactory.MakeCurrent();
        // Codes 32 to 126 are the printable ASCII range. Codes outside it keep their default
        // glyphs, which the high-score name test relies on. The division cancels the text scale: 6
        // / 0.35 is about 17.14, and 17.14 x 0.35 is 6 again.
        for (int c = 32; c <= 126; c++) {
            font.glyphs[c].advance = 6.0f / 0.35f; // 6 units at the VDU text scale
            font.glyphs[c].height = 8.0f / 0.35f;
        }
        assets.currentFonts[FontHUDMedium] = &font;
        assets.colors[ColorHUDOverlay] = { 0.2f, 0.9f, 0.3f, 1.0f };
        table.AddLanguage("English");
        assets.strings = &table;
        TheAssets = &assets;
    }
    void TearDown() override
    {
        // The registry holds plain pointers to the fixture's own table and font. They are cleared
        // so that its destructor finds nothing it does not own, and the global is reset because
        // the next test gets a new fixture.
        assets.strings = nullptr;
        std::fill(std::begin(assets.currentFonts), std::end(assets.currentFonts), nullptr);
        TheAssets = nullptr;
        base.MakeCurrent();
        UiTest::TearDown();
    }
    // Language 0 is the English added in SetUp. Pages look texts up in LocaliseTexts, so an entry
    // added later shows up after the next call of it.
    void AddText(const char *key, const char *text) { table.SetText(table.AddEntry(key), 0, text); }
    static std::string TextOf(const Widget &page, int id)
    {
        const Widget *w = page.FindChild(id);
        // The marker keeps a missing control apart from one with empty text, which several tests
        // expect as a valid result.
        return w ? w->text : "<none>";
    }
    // The id must belong to a text box of this page. FindChildOfType checks the kind, which is
    // what makes the downcast valid; SliderAt works the same way.
    static TextBox &Box(Widget &page, int id)
    {
        auto *box = static_cast<TextBox *>(page.FindChildOfType(id, KindTextBox));
        EXPECT_NE(box, nullptr) << id;
        return *box;
    }
    static Slider &SliderAt(Widget &page, int id)
    {
        auto *s = static_cast<Slider *>(page.FindChildOfType(id, KindSlider));
        EXPECT_NE(s, nullptr) << id;
        return *s;
    }

    Font font;
    StringTable table;
    AssetRegistry assets;
};

// ---- host page ----

TEST_F(PagesTest, HostPortReadsOnlyNumbersOfThePortRange)
{
    HostPage page;
    const struct {
        const char *text;
        int port;
    } cases[] = {
        { "27940", 27940 },
        { "1024", 27940 }, // below the range
        { "1025", 1025 },  // its lowest port
        { "65535", 65535 },
        { "65536", 27940 },
        { "99999", 27940 },
        { "12a", 27940 }, // not all digits
        { "", 27940 },
        { " 123", 27940 },
        { "08080", 8080 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Writing to the box directly bypasses SetPort, so the checks under test are those of
        // GetPort. Text that is not a whole number from 1025 to 65535 reads as 27940, and a
        // leading zero stays decimal: "08080" is 8080.
        Box(page, 1121).SetText(c.text);
        EXPECT_EQ(page.GetPort(), c.port);
    }
}

TEST_F(PagesTest, HostSetPortWritesTheDefaultOutsideTheRange)
{
    HostPage page;
    const struct {
        int port;
        const char *text;
    } cases[] = { { 70000, "27940" }, { 65535, "65535" }, { 1025, "1025" }, { 1024, "27940" },
        { 0, "27940" }, { -5, "27940" }, { 30000, "30000" } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.port);
        // A port out of range is replaced, not moved to the nearest limit: 1024 becomes 27940 and
        // not 1025.
        page.SetPort(c.port);
        EXPECT_STREQ(Box(page, 1121).Value(), c.text);
    }
}

TEST_F(PagesTest, HostStartsWithFourPlayersThePortAndOpenShown)
{
    HostPage page;
    // Zero alpha in both colours means the page itself contributes no visible background or frame.
    EXPECT_EQ(page.fillColor.a, 0.0f);
    EXPECT_EQ(page.borderColor.a, 0.0f);
    EXPECT_EQ(page.GetPlayers(), 4);
    EXPECT_EQ(TextOf(page, 1066), "4");
    EXPECT_EQ(page.GetPort(), 27940);
    // Five characters are enough for the highest port, 65535.
    EXPECT_EQ(Box(page, 1121).maxLength, 5);
    EXPECT_TRUE(page.FindChild(1067)->visible);
    EXPECT_FALSE(page.FindChild(1068)->visible);
    EXPECT_FALSE(page.FindChild(1089)->visible);
    EXPECT_FALSE(page.FindChild(1090)->visible);
    EXPECT_TRUE(static_cast<VduLabel *>(page.FindChild(1051))->pulse);
}

TEST_F(PagesTest, HostPlayersSliderWritesItsValue)
{
    HostPage page;
    const struct {
        int set, stored;
        const char *shown;
    } cases[] = { { 3, 3, "3" }, { 1, 1, "1" }, { 0, 1, "1" }, { 9, 4, "4" } };
    // The slider holds 1 to 4, so 0 is stored as 1 and 9 as 4. The label is checked as well
    // because it must show the stored value and not the one asked for.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        page.SetPlayers(c.set);
        EXPECT_EQ(page.GetPlayers(), c.stored);
        EXPECT_EQ(TextOf(page, 1066), c.shown);
    }
}

TEST_F(PagesTest, HostOpenAndCloseSwapTheButtonsAndTheNameControls)
{
    HostPage page;
    // The page starts with the open button showing, so the test goes to the other state and back.
    // The name controls are checked by their enabled flag, which is separate from the visible flag
    // tested at the start.
    page.ShowOpen(false);
    page.ShowClose(true);
    EXPECT_FALSE(page.FindChild(1067)->visible);
    EXPECT_TRUE(page.FindChild(1068)->visible);
    EXPECT_FALSE(page.FindChild(1089)->enabled);
    EXPECT_FALSE(page.FindChild(1090)->enabled);
    page.ShowClose(false);
    page.ShowOpen(true);
    EXPECT_TRUE(page.FindChild(1067)->visible);
    EXPECT_FALSE(page.FindChild(1068)->visible);
    EXPECT_TRUE(page.FindChild(1089)->enabled);
    EXPECT_TRUE(page.FindChild(1090)->enabled);
}

TEST_F(PagesTest, StatusLinesTakeTextsAndNullEmpties)
{
    HostPage host;
    JoinPage join;
    host.SetStatus("Waiting");
    join.SetStatus("Joining");
    EXPECT_EQ(TextOf(host, 1051), "Waiting");
    EXPECT_EQ(TextOf(join, 1051), "Joining");
    // A null text clears the line and does not keep the previous status.
    host.SetStatus(nullptr);
    join.SetStatus(nullptr);
    EXPECT_EQ(TextOf(host, 1051), "");
    EXPECT_EQ(TextOf(join, 1051), "");
}

TEST_F(PagesTest, LocalisingKeepsTheTextOfAMissingKey)
{
    AddText("CockPort", "Port");
    AddText("CockOpenGame", "Open");
    HostPage page;
    page.LocaliseTexts();
    EXPECT_EQ(TextOf(page, 1092), "Port");
    EXPECT_EQ(TextOf(page, 1067), "Open");
    // The template texts are the keys themselves, so a label without a table entry shows its key.
    EXPECT_EQ(TextOf(page, 1091), "CockNPlayers"); // the template's text stays
    EXPECT_EQ(TextOf(page, 1068), "CockCloseGame");
}

// ---- join page ----

TEST_F(PagesTest, JoinAddressTakesThirtyOneCharacters)
{
    JoinPage page;
    TextBox &box = Box(page, 1013);
    Widget::SetFocus(&box);
    // One repeated digit makes any extra character easy to spot: the '8' typed and the '9' set
    // below would appear at the end if the limit of 31 did not hold for both ways in.
    const std::string address(31, '7');
    for (char c : address) {
        box.OnKey(c, false);
    }
    EXPECT_EQ(std::string(page.GetAddress()), address);
    box.OnKey('8', false); // a 32nd is not taken
    EXPECT_EQ(std::string(page.GetAddress()), address);
    page.SetAddress((address + "9").c_str());
    EXPECT_EQ(std::string(page.GetAddress()), address);
    page.SetAddress("host.example");
    EXPECT_STREQ(page.GetAddress(), "host.example");
    // Focus is static and points at a box inside the local page, so it is dropped before that page
    // is destroyed.
    Widget::SetFocus(nullptr);
}

TEST_F(PagesTest, JoinEnterInTheAddressJoins)
{
    JoinPage page;
    TextBox &box = Box(page, 1013);
    Widget::SetFocus(&box);
    // Key code 10, the line feed, stands for Enter here. The page's result becomes 1033, the id of
    // the join button, so Enter and the button lead to the same outcome.
    box.OnKey(10, false);
    EXPECT_EQ(page.result, 1033);
    Widget::SetFocus(nullptr);
}

TEST_F(PagesTest, JoinButtonsAndAddressSwitch)
{
    JoinPage page;
    EXPECT_TRUE(page.FindChild(1033)->visible);
    EXPECT_FALSE(page.FindChild(1034)->visible);
    EXPECT_TRUE(static_cast<VduLabel *>(page.FindChild(1051))->pulse);
    page.ShowJoin(false);
    page.ShowLeave(true);
    // Disabling acts on the address box 1013 and on control 1105 together, so both are checked in
    // either direction.
    page.EnableAddress(false);
    EXPECT_FALSE(page.FindChild(1033)->visible);
    EXPECT_TRUE(page.FindChild(1034)->visible);
    EXPECT_FALSE(page.FindChild(1013)->enabled);
    EXPECT_FALSE(page.FindChild(1105)->enabled);
    page.EnableAddress(true);
    EXPECT_TRUE(page.FindChild(1013)->enabled);
    EXPECT_TRUE(page.FindChild(1105)->enabled);
}

// ---- high-score page ----

class HighScores : public PagesTest {
protected:
    // The page is made here and not as a plain member, because members are constructed before
    // SetUp runs, when neither the VDU look nor the test's assets are in place.
    void SetUp() override
    {
        PagesTest::SetUp();
        if (!HasFatalFailure()) {
            owned = std::make_unique<HighScorePage>();
            page = owned.get();
        }
    }
    void TearDown() override
    {
        // Released before the base class takes away the assets and the look the page was built
        // with.
        owned.reset();
        PagesTest::TearDown();
    }
    // Needs at least eight scores, given in falling order where a test inserts afterwards, since
    // rows are written as they come. Row r gets the name "P" and its number, which lets a test
    // follow a row as it moves.
    void Fill(const std::vector<std::int32_t> &scores)
    {
        for (int r = 0; r < HighScorePage::Rows; r++) {
            page->SetRow(r, ("P" + std::to_string(r)).c_str(), scores[std::size_t(r)]);
        }
    }
    std::vector<std::pair<std::string, std::int32_t>> Rows()
    {
        std::vector<std::pair<std::string, std::int32_t>> rows;
        for (int r = 0; r < HighScorePage::Rows; r++) {
            std::string name;
            // Starts at -1 so that a score GetRow failed to write would not pass for a real 0.
            std::int32_t score = -1;
            EXPECT_TRUE(page->GetRow(r, name, score));
            rows.emplace_back(name, score);
        }
        return rows;
    }
    std::unique_ptr<HighScorePage> owned;
    HighScorePage *page = nullptr;
};

TEST_F(HighScores, InsertMovesTheRowsBelowDown)
{
    const std::vector<std::int32_t> start = { 900, 500, 100, 0, 0, 0, 0, 0 };
    const struct {
        const char *name;
        std::int32_t score;
        std::vector<std::pair<std::string, std::int32_t>> rows;
    } cases[] = {
        // Equal goes above: the old 500 moves to third, the last 0 drops off.
        { "New", 500,
            { { "P0", 900 }, { "New", 500 }, { "P1", 500 }, { "P2", 100 }, { "P3", 0 }, { "P4", 0 },
                { "P5", 0 }, { "P6", 0 } } },
        { "Top", 1000,
            { { "Top", 1000 }, { "P0", 900 }, { "P1", 500 }, { "P2", 100 }, { "P3", 0 },
                { "P4", 0 }, { "P5", 0 }, { "P6", 0 } } },
        // Equal to the last row's 0: it still enters, above it.
        { "Last", 0,
            { { "P0", 900 }, { "P1", 500 }, { "P2", 100 }, { "Last", 0 }, { "P3", 0 }, { "P4", 0 },
                { "P5", 0 }, { "P6", 0 } } },
        // Below all eight: nothing changes.
        { "Low", -1,
            { { "P0", 900 }, { "P1", 500 }, { "P2", 100 }, { "P3", 0 }, { "P4", 0 }, { "P5", 0 },
                { "P6", 0 }, { "P7", 0 } } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Inserting changes the page, so the table is written afresh for each case. The new score
        // takes the first row whose score is not greater: a 0 lands in row 3, above P3, and P7
        // drops off.
        Fill(start);
        page->InsertScore(c.name, c.score);
        EXPECT_EQ(Rows(), c.rows);
    }
}

TEST_F(HighScores, AFullTableRefusesALowerScore)
{
    Fill({ 80, 70, 60, 50, 40, 30, 20, 10 });
    page->InsertScore("Low", 5);
    EXPECT_EQ(Rows().back(), std::make_pair(std::string("P7"), 10));
    // Equal to the last score is enough to enter: Ten takes row 7 and pushes P7 out, while the 5
    // before it left the table as it was.
    page->InsertScore("Ten", 10);
    EXPECT_EQ(Rows().back(), std::make_pair(std::string("Ten"), 10));
}

TEST_F(HighScores, EmptyScoreLabelsReadZeroAndRowsOutsideAreRefused)
{
    // The labels alternate name and score: row r has its name at 1075 + 2r and its score at 1076 +
    // 2r, so 1076 is the score of row 0 and 1080 that of row 2. GetRow reads the score back from
    // the label's text, where empty counts as 0.
    page->FindChild(1076)->SetText("");
    std::string name;
    std::int32_t score = -1;
    EXPECT_TRUE(page->GetRow(0, name, score));
    EXPECT_EQ(score, 0);
    EXPECT_FALSE(page->GetRow(8, name, score));
    EXPECT_FALSE(page->GetRow(-1, name, score));
    page->SetRow(8, "X", 1); // nothing
    page->SetRow(2, "Neg", -42);
    EXPECT_EQ(TextOf(*page, 1080), "-42");
}

TEST_F(HighScores, RowsAreMissingInAPageWithoutThem)
{
    // Changing the id hides the label from lookup by id, so GetRow reports failure for row 1. B
    // still beats A's 10 and takes row 0, although A's move down into row 1 has nowhere to go.
    page->FindChild(1077)->id = 9999; // row 1's name label gone
    std::string name;
    std::int32_t score = 0;
    EXPECT_FALSE(page->GetRow(1, name, score));
    page->SetRow(0, "A", 10);
    page->InsertScore("B", 20); // row 1 is skipped; nothing breaks
    EXPECT_TRUE(page->GetRow(0, name, score));
    EXPECT_EQ(name, "B");
}

TEST_F(HighScores, NamesShowWhatTheFontCanAndFitTheRow)
{
    // The name labels are 90 units wide; 6 units a character: 14 characters
    // fit in what the label draws (its width less its 1-unit inset).
    const struct {
        const char *name, *shown;
    } cases[] = {
        { "Ann", "Ann" },
        { "Bad\x01\x1b[2J", "Bad??[2J" },
        { "Tab\tDel\x7f", "Tab?Del?" },
        { "\xff\xe9t\xe9", "??t?" }, // the test font has no glyphs above 126
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMN" },
        { "", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        page->SetRow(3, c.name, 7);
        std::string name;
        std::int32_t score = 0;
        ASSERT_TRUE(page->GetRow(3, name, score));
        EXPECT_EQ(name, c.shown);
        EXPECT_EQ(score, 7);
    }
    // A null name is written as an empty one.
    page->SetRow(3, nullptr, 1);
    EXPECT_EQ(TextOf(*page, 1081), "");
}

TEST_F(HighScores, UnlockLevelOnlyRaises)
{
    const struct {
        int level, unlocked;
    } steps[] = { { 3, 3 }, { 2, 3 }, { 12, 12 }, { -4, 12 }, { 12, 12 } };
    // The steps share one page and build on each other: after 3, a 2 leaves 3 in place, and after
    // 12, so does -4 leave 12.
    for (const auto &s : steps) {
        SCOPED_TRACE(s.level);
        page->UnlockLevel(s.level);
        EXPECT_EQ(page->UnlockedLevel(), s.unlocked);
    }
}

// ---- game-settings pages ----

TEST_F(PagesTest, SettingsPagesStartAtTheirMinimums)
{
    KingPage king;
    DemolitionPage demolition;
    DeathmatchPage deathmatch;
    // The casts are needed because a braced list in a range-based for must hold elements of one
    // type.
    for (GameSettingsPage *p :
        { static_cast<GameSettingsPage *>(&king), static_cast<GameSettingsPage *>(&demolition),
            static_cast<GameSettingsPage *>(&deathmatch) }) {
        SCOPED_TRACE(p->FindChild(1070) ? "page" : "no slider");
        EXPECT_EQ(p->GetLives(), 0);
        EXPECT_EQ(p->GetOpponents(), 0);
        EXPECT_EQ(p->GetTimeLimit(), 0);
        EXPECT_EQ(p->GetLevel(), 1);
        EXPECT_EQ(TextOf(*p, 1071), " --");
        EXPECT_EQ(TextOf(*p, 1059), "  0");
        EXPECT_EQ(TextOf(*p, 1062), " --");
        EXPECT_EQ(TextOf(*p, 1058), "  1");
        EXPECT_EQ(SliderAt(*p, 1070).maximum, 10);
        EXPECT_EQ(SliderAt(*p, 1072).maximum, 4);
        // The time slider counts positions in a table, not minutes: its values 0 to 8 stand for
        // nine entries, the last of them 60 minutes.
        EXPECT_EQ(SliderAt(*p, 1075).maximum, 8);
    }
    EXPECT_EQ(SliderAt(king, 1057).maximum, 5);
    EXPECT_EQ(SliderAt(demolition, 1057).maximum, 5);
    EXPECT_EQ(SliderAt(deathmatch, 1057).maximum, 4);
}

TEST_F(PagesTest, SettingsValueLabelsFollowTheSliders)
{
    KingPage page;
    const struct {
        int slider, value, label;
        const char *shown;
    } cases[] = {
        { 1070, 0, 1071, " --" },
        { 1070, 7, 1071, "  7" },
        { 1070, 10, 1071, " 10" },
        { 1072, 3, 1059, "  3" },
        { 1075, 0, 1062, " --" },
        { 1075, 1, 1062, " 3:00" },
        { 1075, 3, 1062, "10:00" },
        { 1075, 8, 1062, "60:00" },
        { 1057, 4, 1058, "  4" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.slider) + " at " + std::to_string(c.value));
        // The value goes to the slider itself and not through the page's setters, so this shows
        // that the label follows the slider. Numbers are padded to three characters and times to
        // five, as in " 3:00".
        SliderAt(page, c.slider).SetValue(c.value);
        EXPECT_EQ(TextOf(page, c.label), c.shown);
    }
}

TEST_F(PagesTest, SettingsSettersStoreWithinTheSliders)
{
    // The limits come from the page's own sliders: this page has four levels, so 5 is stored as 4,
    // whereas the king and demolition sliders go up to 5.
    DeathmatchPage page;
    const struct {
        const char *what;
        void (GameSettingsPage::*set)(int);
        int (GameSettingsPage::*get)() const;
        int value, stored;
    } cases[] = {
        { "lives 99", &GameSettingsPage::SetLives, &GameSettingsPage::GetLives, 99, 10 },
        { "lives -3", &GameSettingsPage::SetLives, &GameSettingsPage::GetLives, -3, 0 },
        { "lives 4", &GameSettingsPage::SetLives, &GameSettingsPage::GetLives, 4, 4 },
        { "opponents 9", &GameSettingsPage::SetOpponents, &GameSettingsPage::GetOpponents, 9, 4 },
        { "level 5 of 4", &GameSettingsPage::SetLevel, &GameSettingsPage::GetLevel, 5, 4 },
        { "level 0", &GameSettingsPage::SetLevel, &GameSettingsPage::GetLevel, 0, 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        (page.*c.set)(c.value);
        EXPECT_EQ((page.*c.get)(), c.stored);
    }
}

TEST_F(PagesTest, SetTimeLimitTakesTheNearestEntry)
{
    KingPage page;
    const struct {
        int minutes, position, limit;
    } cases[] = {
        { 0, 0, 0 },                         // no limit
        { 1, 0, 0 },                         // nearer 0 than 3
        { 2, 1, 3 },                         // nearer 3
        { 4, 1, 3 },                         // a tie of 3 and 5: the lower
        { 12, 3, 10 },                       // nearer 10
        { 13, 4, 15 },                       // nearer 15
        { 45, 7, 45 },                       // exact
        { 100, 8, 60 },                      // beyond the table: the last
        { -7, 0, 0 }, { 2000000000, 8, 60 }, // the square needs more than 32 bits
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.minutes);
        // The entry with the smallest squared distance wins, and the earlier one on a tie. For 13
        // minutes, 10 is 9 away squared and 15 is 4, so 15 is taken; for 4 minutes, 3 and 5 are
        // both 1 away and 3 stays. Squaring 2000000000 gives 4 x 10^18, which fits in 64 bits.
        page.SetTimeLimit(c.minutes);
        EXPECT_EQ(SliderAt(page, 1075).value, c.position);
        EXPECT_EQ(page.GetTimeLimit(), c.limit);
    }
}

TEST_F(PagesTest, DemolitionLevelCapLocksHigherLevels)
{
    DemolitionPage page;
    const struct {
        int count, cap;
    } caps[] = { { 16, 4 }, { 17, 5 }, { 9, 2 }, { 10, 4 }, { 0, 2 }, { 99, 5 } };
    // The cap moves in steps, and the counts sit on both sides of each: 9 gives 2, 10 and 16 give
    // 4, and 17 gives 5. Counts beyond either end keep the outer caps.
    for (const auto &c : caps) {
        SCOPED_TRACE(c.count);
        page.SetLevelCap(c.count);
        EXPECT_EQ(page.LevelCap(), c.cap);
    }
    page.SetLevel(3);
    page.SetLevelCap(9); // cap 2: level 3 is locked
    EXPECT_EQ(TextOf(page, 1058), "X");
    AddText("CockLock", "Locked");
    // Localising also rewrites the value label, so the lock text replaces the "X" without a change
    // of level or cap.
    page.LocaliseTexts();
    EXPECT_EQ(TextOf(page, 1058), "Locked");
    page.SetLevel(2);
    EXPECT_EQ(TextOf(page, 1058), "  2");
    // Level 5 is set while the cap is still 2. The slider keeps it, and raising the cap to 5
    // rewrites the label with that level, so the cap governs what is shown and not what is stored.
    page.SetLevel(5);
    page.SetLevelCap(17);
    EXPECT_EQ(TextOf(page, 1058), "  5");
}

TEST_F(PagesTest, AReleasedSliderIsThePagesResult)
{
    KingPage king;
    HostPage host;
    const struct {
        DialogPanel *page;
        int slider;
    } cases[]
        = { { &king, 1057 }, { &king, 1070 }, { &king, 1072 }, { &king, 1075 }, { &host, 1065 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.slider);
        Widget *s = c.page->FindChild(c.slider);
        ASSERT_NE(s, nullptr);
        // Focus and press are set by hand to imitate a slider being held; RouteKeyUp then plays
        // the release and returns the slider's id as the page's result.
        Widget::SetFocus(s);
        Widget::SetPressed(s);
        EXPECT_EQ(c.page->RouteKeyUp(), c.slider);
    }
    // Clears the static focus before the pages holding the last slider go out of scope.
    Widget::SetFocus(nullptr);
}

TEST_F(PagesTest, SettingsCaptionsAreLocalised)
{
    AddText("CockLives", "Lives");
    AddText("CockOpponents", "Opponents");
    AddText("CockTimelimit", "Time");
    AddText("CockLevel", "Level");
    DeathmatchPage page;
    page.LocaliseTexts();
    // These are the captions beside the sliders, separate from the value labels 1071, 1059, 1062
    // and 1058 that show the settings.
    EXPECT_EQ(TextOf(page, 1078), "Lives");
    EXPECT_EQ(TextOf(page, 1079), "Opponents");
    EXPECT_EQ(TextOf(page, 1082), "Time");
    EXPECT_EQ(TextOf(page, 1056), "Level");
}

} // namespace
