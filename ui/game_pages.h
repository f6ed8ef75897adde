// The pages of the cockpit's game screen: the high-score table of the arcade
// mode and the settings pages (lives, opponents, time limit, level) of the
// king, demolition (rescue) and deathmatch modes. Laid out from their dialog
// templates with the factory current when they are built; an accessor that
// finds no control does nothing, a getter then gives its fallback.
#pragma once

#include "ui/dialog_panel.h"

#include <cstdint>
#include <string>

class HighScorePage : public DialogPanel {
public:
    static constexpr int Rows = 8;

    HighScorePage();
    void LocaliseTexts();

    // The row's name (shown as the row's labels can: cut to the label's
    // width, bytes the font cannot show as '?') and the score in decimal.
    // Nothing for a row outside 0..7.
    void SetRow(int row, const char *name, std::int32_t score);
    // False when the row's labels are missing; an empty score reads 0.
    bool GetRow(int row, std::string &name, std::int32_t &score) const;
    // Above the first row whose score is no higher; the rows below move
    // down and the last drops off. A score below all eight is not entered.
    void InsertScore(const char *name, std::int32_t score);
    // Raises the unlocked level; a lower one changes nothing.
    void UnlockLevel(int level);
    std::int16_t UnlockedLevel() const { return unlockedLevel_; }
    void SetUnlockedLevel(std::int16_t level) { unlockedLevel_ = level; }

private:
    std::int16_t unlockedLevel_ = 0;
};

// The three mode pages share the template layout and behaviour; values are
// stored clamped to their sliders' ranges, as they arrive from the settings
// file and the network.
class GameSettingsPage : public DialogPanel {
public:
    // Minutes of the time-limit slider's positions 1..8 (0: no limit).
    static constexpr int TimeLimits[8] = { 3, 5, 10, 15, 20, 30, 45, 60 };

    // The template of that id, sliders at their minimums.
    explicit GameSettingsPage(int dialogId);
    virtual void LocaliseTexts();
    // The slider's value label; the result comes from its release.
    void OnChildValueChanged(Widget *child) override;

    int GetLives() const; // each 0 without the slider
    int GetOpponents() const;
    int GetLevel() const;
    int GetTimeLimit() const; // minutes, 0 for none
    void SetLives(int lives);
    void SetOpponents(int opponents);
    void SetLevel(int level);
    // The nearest table entry (the lower on a tie); 0 and 1 give no limit.
    void SetTimeLimit(int minutes);
    // The time-limit slider's position for the minutes.
    static int TimeLimitPosition(int minutes);

protected:
    // The level label's text; the demolition page marks locked levels.
    virtual void ShowLevel();
    int SliderValue(int id) const;
    void SetSlider(int id, int value);
};

class DeathmatchPage : public GameSettingsPage {
public:
    DeathmatchPage(); // levels 1..4
};

class KingPage : public GameSettingsPage {
public:
    KingPage();
};

class DemolitionPage : public GameSettingsPage {
public:
    DemolitionPage();
    void LocaliseTexts() override;
    // From the unlocked level: 5 above 16, 2 below 10, else 4; the level
    // label is shown again.
    void SetLevelCap(int count);
    int LevelCap() const { return levelCap_; }

protected:
    void ShowLevel() override;

private:
    int levelCap_ = 5;
    std::string lockText_ = "X";
};
