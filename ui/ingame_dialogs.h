// The six dialogs the game opens over the scene: the pause menu and the
// settings (the match), the controller configuration, the on-screen
// keyboard and the confirmation (the front end), and the chat line (both).
// Start-up builds each once with the VDU look, hides it and gives it its
// texts; the owners show one with SetVisible(true), call its HandleInput
// once a frame, read its result (1 OK or send, 2 cancel or continue, other
// ids per dialog; each result shows for one frame), draw it and hide it.
// Main thread only.
#pragma once

#include "ui/dialog_panel.h"
#include "ui/settings_sliders.h"

#include <initializer_list>

class ControlsDialog;
class TextBox;

// A control id and the string-table key of its text.
struct DialogText {
    int id;
    const char *key;
};
// The key's text in the current language, or null when the table lacks it.
const char *DialogString(const char *key);
// Gives each control of the list the text of its key, where the key exists.
void LocaliseControls(Widget &panel, std::initializer_list<DialogText> texts);
// The key listener's focus keys of the sliding and controller dialogs: 200
// moves the focus back, 201 forward. False for every other code.
bool MoveFocusByArrow(DialogPanel &panel, int code);
// What every dialog does as it is shown: a running display fade ends.
void CancelDisplayFade();

// The controller, keyboard and confirmation dialogs: centred on their
// origin, black at 0.75 with the look's border, and the scene behind them
// darkens to a quarter within a second of opening.
class FadingDialog : public DialogPanel {
public:
    explicit FadingDialog(int dialogId);
    // The fade advances, then the panel's input.
    void HandleInput(int device) override;
    void DrawContent() override;
    void OnShow(bool on) override;

    float fadeTimer = 0.0f; // seconds, at most 1

protected:
    void AdvanceFade();
};

// The pause and settings dialogs: they slide into place as they open and
// darken the scene as they arrive.
class SlidingDialog : public DialogPanel {
public:
    explicit SlidingDialog(int dialogId);
    // The owner calls it as it opens the dialog: the offset starts at the height.
    void BeginSlide();
    // offset += delta, not below 0; the owner passes -200 x FrameTime a frame.
    void Slide(float delta);
    void DrawContent() override;
    // Button 8 reads "PauseEnd" offline or on the session's host, else
    // "PauseLeave".
    void OnShow(bool on) override;
    void OnChar(int code, bool ctrlDown) override;

    float slideOffset = 0.0f;
};

class PauseDialog : public SlidingDialog {
public:
    // Results: 2 continue, 3 exit the program, 4 settings, 8 end or leave.
    enum Result : int { Continue = 2, ExitProgram = 3, OpenSettings = 4, EndGame = 8 };
    PauseDialog();
    void Localise();
};

class SettingsDialog : public SlidingDialog {
public:
    // Result 2 goes back; a slider's change gives the slider's id.
    enum Result : int { Back = 2 };
    SettingsDialog();
    void Localise();
    void OnChildValueChanged(Widget *child) override;

    float GetMusicVolume() const { return SettingsSliders::GetMusicVolume(*this); }
    void SetMusicVolume(float v) { SettingsSliders::SetMusicVolume(*this, v); }
    float GetEffectsVolume() const { return SettingsSliders::GetEffectsVolume(*this); }
    void SetEffectsVolume(float v) { SettingsSliders::SetEffectsVolume(*this, v); }
    float GetBrightness() const { return SettingsSliders::GetBrightness(*this); }
    void SetBrightness(float f) { SettingsSliders::SetBrightness(*this, f); }
};

class ConfirmDialog : public FadingDialog {
public:
    // Result 1: the owner runs the stored action; 2: cancelled.
    enum Result : int { Yes = 1, No = 2 };
    // The front end's actions.
    enum Action : int { ResetHighScores = 3002, DeletePlayer = 4003 };
    ConfirmDialog();
    void Localise();
    void SetMessage(const char *message);
    void SetAction(int code) { action = code; }
    int GetAction() const { return action; }
    // OK takes the focus.
    void OnShow(bool on) override;

    int action = 0;
};

class KeyboardDialog : public FadingDialog {
public:
    static constexpr int TextId = 1088, TitleId = 1087, MaxChars = 16;
    // Result 1: the owner reads the text box; 2: cancelled.
    enum Result : int { Done = 1, Cancelled = 2 };
    KeyboardDialog();
    // The title label takes the dialog's text; OK takes the focus.
    void OnShow(bool on) override;
    // Character buttons type their character; "SP" a blank, "BK" a backspace.
    void OnChildClicked(Widget *child) override;
    // 8 removes the last character; 32..126 are appended up to 16 characters.
    void OnChar(int code, bool ctrlDown) override;
    // The typed text (empty without the text box).
    const char *GetText() const;
    TextBox *Box() const;
};

class ChatWindow : public DialogPanel {
public:
    static constexpr int MaxChars = 78;
    enum Result : int { Send = 1 };
    ChatWindow();
    void OnShow(bool on) override;
    // The text box takes the focus when it lies elsewhere; then the panel's input.
    void HandleInput(int device) override;
    // Enter gives result 1; other characters go to the text box, which
    // keeps only printable ones (also from a paste).
    void OnChar(int code, bool ctrlDown) override;
    void Clear();
    const char *GetText() const;
    TextBox &Box() const { return *box_; }

private:
    TextBox *box_;
};

// A character the chat line keeps: 32..126, and above 127 those the
// current heads-up font has a glyph for (none without a font); never a
// control byte, since the line goes to the other players.
bool ChatCharacterAllowed(unsigned char c);

// The six in-game dialogs, from CreateInGameDialogs to DeleteInGameDialogs
// (null outside that span).
struct InGameDialogs {
    PauseDialog *pause = nullptr;
    ControlsDialog *controls = nullptr;
    SettingsDialog *settings = nullptr;
    KeyboardDialog *keyboard = nullptr;
    ChatWindow *chat = nullptr;
    ConfirmDialog *confirm = nullptr;
};
extern InGameDialogs TheDialogs;

// Start-up, after the assets and with the VDU look current: the six in the
// order pause, controls, settings, keyboard, chat, confirmation, each hidden
// at once and (but the keyboard and the chat line) given its texts.
void CreateInGameDialogs();
// Shut-down, after the assets are freed: deleted in creation order.
void DeleteInGameDialogs();
