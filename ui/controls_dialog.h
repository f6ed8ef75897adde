// The controller configuration: fourteen binding fields that show the keys
// (keyboard page) or joystick buttons (joystick page) of a working copy of
// the player's bindings, captured from whatever goes down while a field has
// the focus, and the wheel or hat usage. The owner copies the working copy
// into the active bindings on OK (result 1); Cancel (2) leaves them alone.
#pragma once

#include "input/bindings.h"
#include "ui/ingame_dialogs.h"

#include <string>

class ControlsDialog : public FadingDialog {
public:
    enum Page : int { KeyboardPage = 0, JoystickPage = 1 };
    enum Result : int { Accept = 1, Cancel = 2 };
    static constexpr int DefaultButton = 1107, RowLabel = 1139;
    static constexpr int NoUsageRadio = 1136, SecondRadio = 1137, ThirdRadio = 1138;
    static constexpr int FieldCount = 14;
    // A binding field, its caption label and the action it shows.
    struct Field {
        int field;
        int label;
        const char *key;
        ControlAction action;
    };
    static const Field Fields[FieldCount];

    ControlsDialog();
    void Localise();
    // 0 keyboard (the wheel row only with a mouse wheel), 1 joystick (the
    // hat row).
    void SetDevice(int mode);
    // Capture while a binding field has the focus, then the panel's input.
    void HandleInput(int device) override;
    // The working copy := the active bindings; the page filled; OK focused.
    void OnShow(bool on) override;
    // Default: the keyboard and mouse defaults, or the joystick's.
    void OnChildClicked(Widget *child) override;
    // A radio turned on sets the wheel (keyboard) or hat (joystick) usage.
    void OnChildToggled(Widget *child) override;
    // Up and down move the focus, but not while a binding field has it.
    void OnChar(int code, bool ctrlDown) override;

    // The focused field takes the key (or clears when it had it); every other
    // field with the key gives it up. Joystick: the same with buttons.
    void AssignKey(int key);
    void AssignButton(int button);
    // Shows the working copy on the page of the current mode.
    void FillPage();
    // The name a key shows ("" for none, "?" for what has no name), and
    // whether it is shown in the fixed Latin font.
    static std::string KeyName(int key);
    static bool FixedFontKey(int key);

    int mode = KeyboardPage;
    ControlBindings working;

private:
    // The focused binding field's index in Fields, or -1.
    int FocusedField() const;
    void ShowField(int index, const std::string &text, bool fixedFont);
};

static_assert(sizeof(ControlBindings) == 136, "the bindings record of the player profile");
