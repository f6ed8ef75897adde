// The four pages of the cockpit's player screen: the player's profiles, the
// input device with its force feedback, the volumes, brightness and switches,
// and the display's resolution and detail. Each is laid out from its dialog
// template with the factory current when it is built (the cockpit makes the
// VDU look current for them); the front end and the configuration read and
// set their values through the accessors below. An accessor that finds no
// control does nothing; a getter then gives its fallback.
#pragma once

#include "ui/dialog_panel.h"

#include <string>
#include <vector>

// The longest player name: the list's rows and the name box hold this many
// characters, and a profile is created and read with its name cut to it.
inline constexpr int PlayerNameLength = 19;

// The name as a profile keeps it: at most PlayerNameLength characters; empty
// for null.
std::string PlayerName(const char *name);

// The player page: the profiles in a list with its scroll bar, a name box
// with the create button, delete and the (disabled) spectator switch.
class PlayerPage : public DialogPanel {
public:
    static constexpr int MaxPlayers = 50;

    PlayerPage();
    void LocaliseTexts();

    // The first time any player page takes input in the run, the list's rows
    // are fitted to its height; every frame the scroll bar follows the list.
    void HandleInput(int device) override;
    void OnChildValueChanged(Widget *child) override;
    // Enter in the name box creates, as the create button does.
    void OnChildCommit(Widget *child) override;

    void ClearList();
    // A row of the name (cut to PlayerNameLength) standing for the profile
    // file, which select and delete act on; then the scroll bar's content.
    void AddPlayer(const char *name, const char *file = nullptr);
    // By name, ignoring case; rows keep their files.
    void SortList();
    // The first row equal to the name ignoring case (compared as the row
    // holds it; of rows alike, the one of the name's own profile file), made
    // visible with the scroll bar at the first visible row; nothing when no
    // row matches.
    void SelectPlayer(const char *name);
    // Null without a selection (or without the list).
    const char *GetSelectedName() const;
    // The profile file of the selected row: null without a selection or
    // when the row was added without one.
    const char *GetSelectedFile() const;
    // Empty without the box.
    const char *GetNameText() const;

    // Whether the rows were fitted in this run; a test may clear it.
    static bool RowsFitted;

private:
    std::vector<std::string> files_;
};

// The key-map picture of the controls page: the VDU look's keyboard quad at
// the place and size of the control it replaces.
class KeyboardPicture : public Widget {
public:
    KeyboardPicture(Widget *parent, const Widget &replaced);
    void DrawContent() override;
};

// The controls page: keyboard or one of two joysticks, the configure button
// of the chosen device and the force-feedback switch.
class ControlsPage : public DialogPanel {
public:
    ControlsPage();
    void LocaliseTexts();
    // A device radio turned on: the force-feedback box shows the device's
    // feedback and its configure button shows. The box switches the
    // selected device's feedback.
    void OnChildToggled(Widget *child) override;

    // 0 or 1 for joystick 0 or 1, -1 for the keyboard.
    int GetSelectedDevice() const;
    // 0 or 1 selects that joystick when it is present; any other value the
    // keyboard. Configure button 1107 then shows only for 0, 1108 only for 1.
    void SetSelectedDevice(int device);
    bool GetForceFeedback() const; // true without the box
    void SetForceFeedback(bool on);
    KeyboardPicture *Picture() const { return picture_; }

private:
    void LocaliseStick(int stick);
    KeyboardPicture *picture_ = nullptr;
};

// The options page: music, effects and brightness sliders with their value
// labels (the same controls and rules as the in-game settings dialog), and
// the launch-sequence, attract-mode, future-era and auto-zoom switches.
class OptionsPage : public DialogPanel {
public:
    OptionsPage();
    void LocaliseTexts();
    // A slider's value label, and the slider's id as the result.
    void OnChildValueChanged(Widget *child) override;

    // The volumes are 0.05 x the slider; a value that is not a number or lies
    // outside 0..1 is clamped to the slider's range and logged.
    float GetMusicVolume() const;
    void SetMusicVolume(float v);
    float GetEffectsVolume() const;
    void SetEffectsVolume(float v);
    // 0.5 + 0.1 x the slider, 1.0 without it; set to the nearest factor (the
    // lower on a tie); a value that is not a number is logged and read as 0.5.
    float GetBrightness() const;
    void SetBrightness(float factor);
    bool GetLaunchSequence() const; // each false without its box
    void SetLaunchSequence(bool on);
    bool GetAttractMode() const;
    void SetAttractMode(bool on);
    bool GetAutoZoom() const;
    void SetAutoZoom(bool on);
};

// The display page: a radio for each resolution the display offers and the
// detail slider. It has no language choice.
class DisplayPage : public DialogPanel {
public:
    // The radios in the order GetResolution reads them, with their modes.
    static constexpr int ResolutionCount = 6;
    static constexpr int ResolutionRadios[ResolutionCount] = { 1060, 1061, 1066, 1065, 1068, 1067 };
    static constexpr int ResolutionModes[ResolutionCount] = { 2, 3, 4, 8, 6, 7 };

    DisplayPage();
    void LocaliseTexts();
    void OnChildValueChanged(Widget *child) override;

    // The mode of the first radio that is on; 2 when none is.
    int GetResolution() const;
    int GetDetail() const; // 0 without the slider
    void SetDetail(int detail);
    // The page offers no language: always 0.
    int GetLanguage() const { return 0; }
};
