// The game-over summary on the null display with the generated game data and
// the program's dialog template: what Enter shows for a results table of 3
// rows, the slide and the reveal one text every 0.05 s, the first second in
// which keys do nothing, the two-minute end, and Ctrl+C.
#include "platform/resources/resources.h"
#include "session/game_over.h"
#include "session/game_play.h"
#include "session/result_table.h"
#include "tests/session/screen_fixture.h"
#include "ui/dialog_panel.h"
#include "ui/looks.h"
#include "ui/standard_widgets.h"

#include <cmath>

// Declared outside the unnamed namespace, because inside it the names would have internal linkage
// and not refer to the program's data.
extern const unsigned char TetherixResources[];
extern const std::size_t TetherixResourcesSize;

namespace {

// Gives each test a loaded but not yet entered screen and a table of three rows. The tests call
// Enter themselves, so they can change the table first.
class GameOverScreen : public ScreenOnNullDisplay {
protected:
    // Finer than the 0.05 s between two texts, so a test can see each text appear on its own.
    static constexpr float SmallStep = 0.01f;

    void SetUp() override
    {
        ScreenOnNullDisplay::SetUp();
        platform::resources::SetProgramModule(TetherixResources, TetherixResourcesSize);
        VduSkin::Load(data);
        // Must come before the screen is loaded, since the factory decides which widget classes
        // the controls get; a test below expects a VduLabel.
        VduFactory.MakeCurrent();
        screen = std::make_unique<GameOver>();
        ASSERT_TRUE(screen->Load(data));
        GameOver::LoadStrings();
        // The table is a global that other tests may have filled, so it is reset before the rows
        // are set and again in TearDown.
        Results = ResultTable {};
        SetResultTitle("Time is up");
        const char *names[3] = { "Ann", "Bob", "Robot #1" };
        const char *scores[3] = { "120", "80", "5" };
        Results.rowCount = 3;
        for (int i = 0; i < 3; i++) {
            std::snprintf(Results.rows[i].name, sizeof Results.rows[i].name, "%s", names[i]);
            std::snprintf(
                Results.rows[i].scoreText, sizeof Results.rows[i].scoreText, "%s", scores[i]);
        }
    }
    void TearDown() override
    {
        // The screen goes first, while the factory, the skin and the display it was built on still
        // exist.
        screen.reset();
        Results = ResultTable {};
        ClearResultTitle();
        CurrentWidgetFactory = nullptr;
        VduSkin::Free();
        ScreenOnNullDisplay::TearDown();
    }
    // The cast is unchecked, so the id must belong to a text box, as the name and score ids do. An
    // id without a control gives null.
    TextBox *Box(int id) const { return static_cast<TextBox *>(screen->Control(id)); }
    std::unique_ptr<GameOver> screen;
};

TEST_F(GameOverScreen, EnterShowsTheRowsOfTheTableAndHidesTheRest)
{
    // Set before Enter, which decides there whether the line is visible. The second half of the
    // test enters again with false to show this.
    Results.newHighScore = true;
    ASSERT_TRUE(screen->Enter());
    EXPECT_TRUE(screen->Panel()->IsVisible());
    Widget *title = screen->Control(GameOver::TitleId);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title->text, "Game Over");
    EXPECT_FLOAT_EQ(title->textScale, 1.6f);
    EXPECT_STREQ(screen->Control(GameOver::ReasonId)->text, "Time is up");
    Widget *high = screen->Control(GameOver::HighScoreId);
    EXPECT_STREQ(high->text, "New High Score!");
    EXPECT_TRUE(high->visible);
    ASSERT_NE(dynamic_cast<VduLabel *>(high), nullptr);
    EXPECT_TRUE(dynamic_cast<VduLabel *>(high)->pulse) << "it blinks";
    // Rows 0 to 2 are visible and 3 to 7 hidden, yet all 16 boxes are empty: the filled table
    // shows no text before the reveal starts.
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        for (int id : { GameOver::NameIds[i], GameOver::ScoreIds[i] }) {
            ASSERT_NE(Box(id), nullptr);
            EXPECT_EQ(bool(Box(id)->visible), i < 3);
            EXPECT_STREQ(Box(id)->Value(), "") << "emptied until revealed";
        }
    }
    screen->Leave();
    EXPECT_FALSE(screen->Panel()->IsVisible());
    // Without a new high score its line is hidden.
    Results.newHighScore = false;
    ASSERT_TRUE(screen->Enter());
    EXPECT_FALSE(screen->Control(GameOver::HighScoreId)->visible);
}

TEST_F(GameOverScreen, TheSixTextsAppearOneEveryFiftiethOnceThePanelIsIn)
{
    ASSERT_TRUE(screen->Enter());
    const float height = screen->Panel()->height;
    // At 200 units a second this makes the slide last more than half a second, so the reveal can
    // be told apart from it.
    ASSERT_GT(height, 100.0f);
    // When each box first showed its text, and what it showed.
    std::vector<float> shownAt;
    std::vector<std::string> shown;
    // -1 marks a panel that is not fully in yet, so the loop stores just the first moment it is.
    float t = 0.0f, slidIn = -1.0f;
    // Row by row, the name before its score.
    const int order[6] = { GameOver::NameIds[0], GameOver::ScoreIds[0], GameOver::NameIds[1],
        GameOver::ScoreIds[1], GameOver::NameIds[2], GameOver::ScoreIds[2] };
    // The time limit ends the loop if the reveal stalls, and stopping at six texts keeps the index
    // into order within its bounds.
    while (t < 5.0f && shown.size() < 6) {
        Frame(*screen, SmallStep);
        t += SmallStep;
        if (slidIn < 0.0f && screen->Slide() >= height) {
            slidIn = t;
        }
        const int next = order[shown.size()];
        if (Box(next)->Value()[0]) {
            shownAt.push_back(t);
            shown.push_back(Box(next)->Value());
            // One text a step at most, and in this order.
            for (std::size_t k = shown.size(); k < 6; k++) {
                EXPECT_STREQ(Box(order[k])->Value(), "");
            }
        }
    }
    // 200 panel units a second.
    EXPECT_NEAR(slidIn, height / 200.0f, 2.0f * SmallStep);
    // An ASSERT, because the checks below index up to shownAt[5].
    ASSERT_EQ(shown.size(), 6u);
    const std::vector<std::string> want = { "Ann", "120", "Bob", "80", "Robot #1", "5" };
    EXPECT_EQ(shown, want);
    // The first text waits for the panel to be fully in; none appears during the slide.
    EXPECT_GT(shownAt[0], slidIn);
    for (int i = 1; i < 6; i++) {
        // More than 0.05 s after the one before: the next step past it.
        EXPECT_NEAR(shownAt[i] - shownAt[i - 1], 0.05f, SmallStep + 1e-4f) << i;
    }
    // Nothing more to show: the count stays at the six texts.
    for (int i = 0; i < 50; i++) {
        // 50 steps are 0.5 s, time enough for about ten more texts if the reveal ran on into the
        // hidden rows.
        Frame(*screen, SmallStep);
    }
    EXPECT_EQ(screen->Revealed(), 6);
    EXPECT_FALSE(Box(GameOver::NameIds[3])->visible);
}

TEST_F(GameOverScreen, KeysCountOnlyAfterTheFirstSecond)
{
    ASSERT_TRUE(screen->Enter());
    while (screen->Elapsed() < 0.5f) {
        Frame(*screen);
    }
    Tap(ScanEscape, *screen);
    EXPECT_EQ(screen->nextState, NextState::Stay) << "a key at 0.5 s does nothing";
    // The loop runs while the time is at most 1.0, so the next key comes strictly after the first
    // second.
    while (screen->Elapsed() <= 1.0f) {
        Frame(*screen);
    }
    Tap(ScanEnter, *screen);
    EXPECT_EQ(screen->nextState, NextState::FrontEnd);
}

TEST_F(GameOverScreen, TwoMinutesWithoutInputLeadToTheFrontEnd)
{
    ASSERT_TRUE(screen->Enter());
    // The limit of 200 s lies well past the expected 120, so a screen that stays too long fails on
    // the time instead of being cut off near it.
    const float t = RunUntilNextState(*screen, 200.0f);
    EXPECT_EQ(screen->nextState, NextState::FrontEnd);
    EXPECT_NEAR(t, 120.0f, 1.5f * Step);
}

TEST_F(GameOverScreen, CtrlCCopiesTheResultsOtherKeysDoNot)
{
    ASSERT_TRUE(screen->Enter());
    // A known text goes in first, so a key that wrongly copies would be noticed.
    platform::window::SetClipboardText("before");
    // Neither half is enough: this is C without Ctrl, and the next is Ctrl with another letter.
    screen->OnChar('c', false);
    screen->OnChar('x', true);
    std::string text;
    ASSERT_TRUE(platform::window::GetClipboardText(text));
    EXPECT_EQ(text, "before");
    // Both cases of the letter count; the small one is tried further down.
    screen->OnChar('C', true);
    ASSERT_TRUE(platform::window::GetClipboardText(text));
    // No frame has run since Enter, so the boxes are still empty: the copy comes from the results
    // table, not from the texts revealed so far. A tab separates name and score, and each line
    // ends in CR LF.
    EXPECT_EQ(text, "Time is up\r\nAnn\t120\r\nBob\t80\r\nRobot #1\t5\r\n");
    // With no rows: the title and one line end.
    Results.rowCount = 0;
    screen->OnChar('c', true);
    ASSERT_TRUE(platform::window::GetClipboardText(text));
    EXPECT_EQ(text, "Time is up\r\n");
}

TEST_F(GameOverScreen, LeaveHandsBackTheKeysAndTheRestoreListener)
{
    ASSERT_TRUE(screen->Enter());
    // The casts pick the base part of the screen that was registered, since the test compares
    // pointers to two different interfaces of one object.
    EXPECT_EQ(TheInput->listener, static_cast<KeyListener *>(screen.get()));
    EXPECT_EQ(display.RestoreListener, static_cast<RestoreListener *>(screen.get()));
    for (int i = 0; i < 10; i++) {
        Frame(*screen);
    }
    screen->Leave();
    // Both must be null after Leave, because TearDown destroys the screen and a listener still set
    // would point to freed memory.
    EXPECT_EQ(TheInput->listener, nullptr);
    EXPECT_EQ(display.RestoreListener, nullptr);
}

} // namespace
