// The cockpit: the front end's menus as a 3-D room. Its main screen is the
// "Cockpit" model, whose buttons, radios and labels are controls of the glow
// look; fourteen pages stand on the model's screens: the three information
// screens, the network pages (solo, host, join), the game pages (high
// scores, demolition, king, deathmatch) and the player pages (player,
// controls, options, display). The menu radios switch the pages of each
// screen; every frame the cockpit runs all fifteen and turns what happened
// into one action code, which the front end carries out. Main thread only.
#pragma once

#include "ui/dialog_panel.h"
#include "ui/looks.h"

#include <memory>

class DeathmatchPage;
class DemolitionPage;
class DisplayPage;
class ControlsPage;
class GameData;
class GlobeScreen;
class HighScorePage;
class HostPage;
class InfoScreen;
class JoinPage;
class KingPage;
class Mesh;
class OptionsPage;
class PlayerPage;
class ShipStatusScreen;
class SoloPage;

// The model's clock: a VDU label at the place and size of the label it
// replaces, showing the local time.
class ClockLabel : public VduLabel {
public:
    static constexpr float Scale = 0.009f;

    ClockLabel(Widget *parent, const Widget &replaced);
    // "%02d:%02d.%02d" of hours, minutes and seconds.
    void Show(int hour, int minute, int second);
    // The time of LocalClock, or the system's local time when it is null.
    void ShowNow();

    using Clock = void (*)(int &hour, int &minute, int &second);
    static Clock LocalClock;
};

// The main screen: the controls of the "Cockpit" model, found by their text
// and kind and given their ids, texts and looks; the screens that mark the
// pages' places hidden; the focus running left to right through the menus.
class MainScreen : public ModelPanel {
public:
    // Menu radios, buttons and labels.
    enum ControlId : int {
        SoloRadio = 1001,
        HostRadio = 1002,
        JoinRadio = 1003,
        ArcadeRadio = 2001,
        KingRadio = 2002,
        DemolitionRadio = 2003,
        DeathmatchRadio = 2004,
        PlayerRadio = 3001,
        ControlsRadio = 3002,
        SettingsRadio = 3003,
        OptionsRadio = 3004,
        CreditsButton = 4002,
        LaunchCheck = 4003,
        ExitButton = 4004,
        GlobeLabel = 6001,
        ShipStatusLabel = 6002,
        InfoScreenLabel = 6003,
        ControlButtonsLabel = 6004,
    };
    static constexpr int FocusCount = 14;
    static constexpr int FocusOrder[FocusCount]
        = { 1001, 1002, 1003, 2001, 2002, 2003, 2004, 4003, 4004, 4002, 3001, 3002, 3003, 3004 };

    explicit MainScreen(Mesh &model);
    // The clock's time, then the panel's input.
    void HandleInput(int device) override;
    // The cockpit draws the model itself.
    void DrawContent() override { }

    void LocaliseTexts();
    void SetLaunchState(bool on);
    bool GetLaunchState() const; // false without the check box
    // Radios 2001 and 2004.
    void EnableGameModes(bool on);
    // Radios 3001 to 3004.
    void EnablePlayerButtons(bool on);
    ClockLabel *Clock() const { return clock_; }

private:
    ClockLabel *clock_ = nullptr;
};

class Cockpit {
public:
    static constexpr int PageCount = 15;
    // The pages in the order they take input, report and draw.
    enum PageIndex : int {
        MainPage,
        InfoPage,
        GlobePage,
        ShipStatusPage,
        SoloPageIndex,
        HostPageIndex,
        JoinPageIndex,
        HighScorePageIndex,
        DemolitionPageIndex,
        KingPageIndex,
        DeathmatchPageIndex,
        PlayerPageIndex,
        ControlsPageIndex,
        OptionsPageIndex,
        DisplayPageIndex,
    };

    Cockpit();
    ~Cockpit();
    Cockpit(const Cockpit &) = delete;
    Cockpit &operator=(const Cockpit &) = delete;

    // Builds the main screen from the "Cockpit" model and every page on its
    // screen. False, with nothing built and a log line, when the game data
    // has no such model. Leaves the VDU factory current.
    bool Load(GameData &data);
    // Every page's input, then this frame's action code (0 for none).
    int Update(int device);
    // The model, then every page and the overlays.
    void Draw();
    // Every page's texts from the string table again.
    void LocaliseTexts();
    // Launch off; the information screens shown.
    void Reset();
    // The display lists of the model and of the solo page's showcase.
    void RestoreDeviceResources();

    // 0 solo, 1 host, 2 join.
    int GetNetworkPage() const;
    void SetNetworkPage(int page);
    // 0 high scores, 3 deathmatch, 4 when neither is shown.
    int GetGamePage() const;
    // Only 0 and 3; other values change nothing.
    void SetGamePage(int page);
    void EnableGamePages(bool on);
    // 0 player, 1 controls, 2 options, 3 display.
    int GetPlayerPage() const;
    void SetPlayerPage(int page);

    // The pages, null until Load.
    DialogPanel *Page(int index) const;
    Mesh *Model() const { return model_; }
    MainScreen *Main() const;
    InfoScreen *Info() const;
    GlobeScreen *Globe() const;
    ShipStatusScreen *ShipStatus() const;
    SoloPage *Solo() const;
    HostPage *Host() const;
    JoinPage *Join() const;
    HighScorePage *HighScores() const;
    DemolitionPage *Demolition() const;
    KingPage *King() const;
    DeathmatchPage *Deathmatch() const;
    PlayerPage *Players() const;
    ControlsPage *Controls() const;
    OptionsPage *Options() const;
    DisplayPage *DisplaySettings() const;

private:
    // Shows the page of the group (first, count) at index and hides the rest.
    void ShowOnly(int first, int count, int index);
    void TurnRadioOn(int id);
    void Free();

    std::unique_ptr<DialogPanel> pages_[PageCount];
    Mesh *model_ = nullptr;
};
