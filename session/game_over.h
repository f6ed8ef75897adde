// The game-over summary: the results of the last match on a panel (dialog
// template 118) that slides in over a darkened copy of the last frame and
// fills its rows in, name then score, one text every 0.05 s. Ctrl+C copies
// the results to the clipboard. A release of Enter, Space, Escape or a
// button after the first second, or two minutes without one, lead to the
// front end.
#pragma once

#include "input/input.h"
#include "net/network.h"
#include "session/app_state.h"

#include <memory>

class DialogPanel;
class GameData;
class Widget;

class GameOver : public AppState, public KeyListener, public NetworkContext {
public:
    static constexpr int TitleId = 1055, ReasonId = 1056, HighScoreId = 1057;
    static constexpr int NameIds[8] = { 1054, 1077, 1079, 1081, 1083, 1085, 1087, 1089 };
    static constexpr int ScoreIds[8] = { 1076, 1078, 1080, 1082, 1084, 1086, 1088, 1090 };
    static constexpr int ClipboardSize = 900;

    GameOver();
    ~GameOver() override;

    // Once at start-up, with the look that is current then: the panel. True.
    bool Load(GameData &data);
    // At start-up and after each change of language.
    static void LoadStrings();

    bool Enter() override;
    void Leave() override;
    void Update() override;
    void Render() override;

    // Ctrl+C copies the results.
    void OnChar(int code, bool ctrlDown) override;

    // The network while this screen is current: remote objects come and go
    // in the match's tables as during the match; nothing else is heeded.
    NetProxy *RemotePlayerJoin(
        const char *name, std::uint32_t kind, std::uint32_t info, std::uint32_t system) override;
    void RemotePlayerLeave(NetProxy *proxy) override;
    void SessionLost() override { }
    void SystemJoined(NetSystem *) override { }
    void SystemLeft(NetSystem *) override { }
    void RecvMessage(const void *, int, std::uint32_t) override { }
    void RecvText(const char *, const char *) override { }

    DialogPanel *Panel() const { return panel_.get(); }
    Widget *Control(int id) const;
    float Slide() const { return slide_; }
    float Elapsed() const { return elapsed_; }
    int Revealed() const { return revealCount_; }

private:
    std::unique_ptr<DialogPanel> panel_;
    float fade_ = 0.0f;
    float slide_ = 0.0f;
    float elapsed_ = 0.0f;
    int revealCount_ = 0;
    float revealTimer_ = 0.0f;
};
