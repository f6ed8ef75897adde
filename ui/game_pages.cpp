/*
 * Keeps the high-score table and the mode settings in the widgets: the labels' text and the
 * sliders' values are the data, and the getters read them back. A score is entered by finding its
 * row with GetRow, copying the lower rows down and writing through SetRow, so a name is stored as
 * its label could show it. A setting goes to its slider, which clamps it, and OnChildValueChanged
 * turns a reported slider value into label text. The level text goes through the virtual
 * ShowLevel, which lets the demolition page show a lock text instead.
 */
#include "ui/game_pages.h"

#include "display/font.h"
#include "ui/looks.h"
#include "ui/page_text.h"
#include "ui/standard_widgets.h"
#include "world/assets/asset_registry.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// High-score rows, row 0 at the top.
constexpr int NameLabels[HighScorePage::Rows] = { 1054, 1077, 1079, 1081, 1083, 1085, 1087, 1089 };
// Paired with NameLabels by index. The ids can't be computed from the row for both tables: name
// ids step by 2 from row 1 on, but row 0 is 1054.
constexpr int ScoreLabels[HighScorePage::Rows] = { 1076, 1078, 1080, 1082, 1084, 1086, 1088, 1090 };

// Game-settings controls: caption, slider and value label of each row.
enum SettingsControl : int {
    // Ids are looked up within one page, so they may repeat on another: 1078 is also the score
    // label of high-score row 1.
    LivesCaption = 1078,
    LivesSlider = 1070,
    LivesValue = 1071,
    OpponentsCaption = 1079,
    OpponentsSlider = 1072,
    OpponentsValue = 1059,
    TimeCaption = 1082,
    TimeSlider = 1075,
    TimeValue = 1062,
    LevelCaption = 1056,
    LevelSlider = 1057,
    LevelValue = 1058,
};

// A byte the label can show: the typable set, and above it what the look's
// font has a glyph for (255 is the text cursor, never a letter).
bool Showable(unsigned char c)
{
    if (c >= 32 && c <= 126) {
        return true;
    }
    if (c < 160 || c == 255) {
        return false;
    }
    // Without assets or a font the high bytes count as not showable, so RowName turns them into
    // '?'.
    const Font *font = TheAssets ? TheAssets->currentFonts[FontHUDMedium] : nullptr;
    return font && font->glyphs[c].advance > 0.0f;
}

// The name as the row's label shows it: '?' for what the font cannot show,
// cut (at a character) to what fits in the label's width.
std::string RowName(const Widget &label, const char *name)
{
    std::string shown = name ? name : "";
    // The cast matters where char is signed: byte 233 would otherwise arrive as -23 and fail the
    // range tests.
    for (char &c : shown) {
        if (!Showable(static_cast<unsigned char>(c))) {
            c = '?';
        }
    }
    if (shown.size() > std::size_t(Widget::MaxText)) {
        shown.resize(std::size_t(Widget::MaxText));
    }
    // Drops one byte at a time from the end; the empty test ends the loop for a label too narrow
    // for any letter.
    while (!shown.empty() && VduSkin::TextWidth(label, shown.c_str()) > label.width - 1.0f) {
        shown.pop_back();
    }
    return shown;
}

// A label's text as a decimal number; empty (or not a number) is 0.
std::int32_t ScoreOf(const Widget &label)
{
    // strtol sets errno on overflow but never clears it, so a stale ERANGE would make a good score
    // read as 0.
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(label.text, &end, 10);
    if (end == label.text || errno == ERANGE) {
        return 0;
    }
    // Matters where long has 64 bits: 3000000000 parses without ERANGE and becomes 2147483647
    // instead of wrapping.
    return std::int32_t(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

} // namespace

// ---- the high-score page ----

HighScorePage::HighScorePage()
    : DialogPanel(111)
{
    PageText::MakeSeeThrough(*this);
}

void HighScorePage::LocaliseTexts()
{
    PageText::Localise(*this, { { 1052, "CockHighscores" }, { 1064, "CockReset" } });
}

void HighScorePage::SetRow(int row, const char *name, std::int32_t score)
{
    if (row < 0 || row >= Rows) {
        return;
    }
    if (Widget *label = FindChild(NameLabels[row])) {
        label->SetText(RowName(*label, name).c_str());
    }
    PageText::SetNumber(*this, ScoreLabels[row], "%d", score);
}

// Both labels must exist; on false the caller's name and score are left untouched.
bool HighScorePage::GetRow(int row, std::string &name, std::int32_t &score) const
{
    if (row < 0 || row >= Rows) {
        return false;
    }
    const Widget *nameLabel = FindChild(NameLabels[row]);
    const Widget *scoreLabel = FindChild(ScoreLabels[row]);
    if (!nameLabel || !scoreLabel) {
        return false;
    }
    name = nameLabel->text;
    score = ScoreOf(*scoreLabel);
    return true;
}

void HighScorePage::InsertScore(const char *name, std::int32_t score)
{
    for (int row = 0; row < Rows; row++) {
        std::string old;
        std::int32_t oldScore = 0;
        // An equal score doesn't stop the search from ending here, so the newcomer goes above it:
        // 700 entered into 900, 700, 500 takes row 1 and the old 700 moves to row 2.
        if (!GetRow(row, old, oldScore) || oldScore > score) {
            continue;
        }
        // Runs from the bottom up so that each row is copied before it is overwritten. For the
        // last row the loop does nothing and the row is simply replaced.
        for (int r = Rows - 2; r >= row; r--) {
            std::string moved;
            std::int32_t movedScore = 0;
            if (GetRow(r, moved, movedScore)) {
                SetRow(r + 1, moved.c_str(), movedScore);
            }
        }
        SetRow(row, name, score);
        return;
    }
}

void HighScorePage::UnlockLevel(int level)
{
    if (level > unlockedLevel_) {
        // Limited before the cast: 40000 is stored as 32767, where a bare cast would give a
        // negative level.
        unlockedLevel_ = std::int16_t(std::min(level, int(INT16_MAX)));
    }
}

// ---- the game-settings pages ----

GameSettingsPage::GameSettingsPage(int dialogId)
    : DialogPanel(dialogId)
{
    PageText::MakeSeeThrough(*this);
    const struct {
        int id, low, high;
    } ranges[4] = { { LivesSlider, 0, 10 }, { OpponentsSlider, 0, 4 }, { TimeSlider, 0, 8 },
        { LevelSlider, 1, 5 } };
    for (const auto &r : ranges) {
        // The range is set before the value, since SetValue clamps to it. Virtual calls made
        // during this constructor reach GameSettingsPage's own versions, not those of a derived
        // page.
        if (auto *s = PageText::SliderOf(*this, r.id)) {
            s->SetRange(r.low, r.high);
            s->SetValue(r.low);
        }
    }
}

void GameSettingsPage::LocaliseTexts()
{
    PageText::Localise(*this,
        { { LivesCaption, "CockLives" }, { OpponentsCaption, "CockOpponents" },
            { TimeCaption, "CockTimelimit" }, { LevelCaption, "CockLevel" } });
}

void GameSettingsPage::OnChildValueChanged(Widget *child)
{
    // The kind test must come before the cast to Slider; the parent test limits this to the page's
    // direct children.
    if (!child || child->kind != KindSlider || child->parent != this) {
        return;
    }
    const int v = static_cast<Slider *>(child)->value;
    switch (child->id) {
    case LevelSlider:
        ShowLevel();
        break;
    case LivesSlider:
        if (v == 0) {
            PageText::Set(*this, LivesValue, " --");
        } else {
            PageText::SetNumber(*this, LivesValue, "%3d", v);
        }
        break;
    case OpponentsSlider:
        PageText::SetNumber(*this, OpponentsValue, "%3d", v);
        break;
    case TimeSlider:
        // Position 0 means no limit, and the test also keeps v - 1 inside TimeLimits.
        if (v <= 0 || v > 8) {
            PageText::Set(*this, TimeValue, " --");
        } else {
            PageText::SetNumber(*this, TimeValue, "%2d:00", TimeLimits[v - 1]);
        }
        break;
    default:
        break;
    }
}

void GameSettingsPage::ShowLevel()
{
    PageText::SetNumber(*this, LevelValue, "%3d", SliderValue(LevelSlider));
}

int GameSettingsPage::SliderValue(int id) const
{
    const auto *s = PageText::SliderOf(*this, id);
    return s ? s->value : 0;
}

void GameSettingsPage::SetSlider(int id, int value)
{
    if (auto *s = PageText::SliderOf(*this, id)) {
        s->SetValue(value); // clamped to the slider's range
    }
}

int GameSettingsPage::GetLives() const
{
    return SliderValue(LivesSlider);
}

int GameSettingsPage::GetOpponents() const
{
    return SliderValue(OpponentsSlider);
}

int GameSettingsPage::GetLevel() const
{
    return SliderValue(LevelSlider);
}

int GameSettingsPage::GetTimeLimit() const
{
    const int v = SliderValue(TimeSlider);
    return v >= 1 && v <= 8 ? TimeLimits[v - 1] : 0;
}

void GameSettingsPage::SetLives(int lives)
{
    SetSlider(LivesSlider, lives);
}

void GameSettingsPage::SetOpponents(int opponents)
{
    SetSlider(OpponentsSlider, opponents);
}

void GameSettingsPage::SetLevel(int level)
{
    SetSlider(LevelSlider, level);
}

int GameSettingsPage::TimeLimitPosition(int minutes)
{
    // In 64 bits: the minutes may be any value the settings file holds.
    auto square = [](long long d) { return d * d; };
    int position = 0;
    // Starts with the distance to 0, so "no limit" competes as position 0. For 4 minutes the
    // squares are 16 for none, 1 for 3 and 1 for 5; the strict comparison keeps 3, position 1. For
    // 1 minute, none (1) beats 3 (4). Above 60 the result is position 8.
    long long best = square(minutes);
    for (int i = 0; i < 8; i++) {
        long long d = square(static_cast<long long>(TimeLimits[i]) - minutes);
        if (d < best) {
            best = d;
            position = i + 1;
        }
    }
    return position;
}

void GameSettingsPage::SetTimeLimit(int minutes)
{
    SetSlider(TimeSlider, TimeLimitPosition(minutes));
}

DeathmatchPage::DeathmatchPage()
    : GameSettingsPage(117)
{
    // The base constructor has already set 1..5 with value 1, which stays valid in the narrower
    // range.
    if (auto *s = PageText::SliderOf(*this, LevelSlider)) {
        s->SetRange(1, 4);
    }
}

KingPage::KingPage()
    : GameSettingsPage(113)
{
}

DemolitionPage::DemolitionPage()
    : GameSettingsPage(114)
{
}

void DemolitionPage::LocaliseTexts()
{
    GameSettingsPage::LocaliseTexts();
    // When the text isn't found, the previous lock text stays, at first "X".
    if (const char *lock = PageText::Find("CockLock")) {
        lockText_ = lock;
    }
    // Comes after the lock text is updated, so a level shown as locked appears in the new
    // language.
    ShowLevel();
}

void DemolitionPage::SetLevelCap(int count)
{
    // 17 gives 5, 16 and 10 give 4, 9 gives 2.
    levelCap_ = count > 16 ? 5 : count < 10 ? 2 : 4;
    ShowLevel();
}

void DemolitionPage::ShowLevel()
{
    // Only the label depends on the cap: with a cap of 4 and the slider at 5 the lock text is
    // shown, while GetLevel still returns 5.
    if (SliderValue(LevelSlider) > levelCap_) {
        PageText::Set(*this, LevelValue, lockText_.c_str());
    } else {
        GameSettingsPage::ShowLevel();
    }
}
