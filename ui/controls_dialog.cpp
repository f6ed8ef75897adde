/*
 * Edits a working copy of the player's bindings: showing the dialog copies PlayerBindings into it,
 * captured keys, buttons and radios change it, and FillPage shows the outcome. While a binding
 * field has the focus, HandleInput turns fresh presses into AssignKey or AssignButton calls, hides
 * those presses from the panel's own frame and then puts them back. The mode decides which half of
 * the copy is shown and changed. SetDevice changes the mode and the wheel or hat row but not the
 * fields, so it belongs before OnShow or needs a FillPage after it.
 */
#include "ui/controls_dialog.h"

#include "core/app.h"
#include "input/input.h"
#include "input/keycodes.h"
#include "resources/resource.h"
#include "ui/looks.h"
#include "ui/standard_widgets.h"
#include "world/assets/asset_registry.h"

#include <cstdio>
#include <cstring>
#include <iterator>

// The row number is the index that FocusedField returns and ShowField takes. The ids follow no
// formula: field 1120 has label 1109 but 1121 has 1108, so they must be looked up here.
const ControlsDialog::Field ControlsDialog::Fields[FieldCount] = {
    { 1120, 1109, "CtrlWNext", ControlAction::Weapon },
    { 1121, 1108, "CtrlWFire", ControlAction::Fire },
    { 1122, 1110, "CtrlForward", ControlAction::Forward },
    { 1123, 1111, "CtrlReverse", ControlAction::Reverse },
    { 1124, 1112, "CtrlLeft", ControlAction::Left },
    { 1125, 1113, "CtrlRight", ControlAction::Right },
    { 1126, 1114, "CtrlBrake", ControlAction::Brake },
    { 1127, 1115, "CtrlDockL", ControlAction::Prev },
    { 1128, 1116, "CtrlSelect", ControlAction::Select },
    { 1129, 1117, "CtrlDockR", ControlAction::Next },
    { 1130, 1118, "CtrlRemove", ControlAction::Remove },
    { 1131, 1119, "CtrlHyper", ControlAction::Hyperspace },
    { 1133, 1132, "CtrlCamera", ControlAction::Camera },
    { 1135, 1134, "CtrlHUD", ControlAction::HUD },
};

namespace {

// The special keys a binding can take, in capture order, with the key of
// their shown name; the first twelve are shown in the fixed font.
struct SpecialName {
    int code;
    const char *key;
};
// When two of these go down in one frame the later row wins, since its capture replaces what the
// earlier one put in the focused field.
constexpr SpecialName SpecialNames[] = {
    { KeyCode::Tab, "KeyTab" },
    { KeyCode::Shift, "KeyShift" },
    { KeyCode::Ctrl, "KeyCtrl" },
    { KeyCode::Alt, "KeyAlt" },
    { KeyCode::Backspace, "KeyBack" },
    { KeyCode::Enter, "KeyEnter" },
    { KeyCode::Insert, "KeyInsert" },
    { KeyCode::Delete, "KeyDelete" },
    { KeyCode::Home, "KeyHome" },
    { KeyCode::End, "KeyEnd" },
    { KeyCode::PageDown, "KeyPgDn" },
    { KeyCode::PageUp, "KeyPgUp" },
    { KeyCode::Up, "KeyUp" },
    { KeyCode::Down, "KeyDown" },
    { KeyCode::Left, "KeyLeft" },
    { KeyCode::Right, "KeyRight" },
    { KeyCode::Centre, "KeyCenter" },
    { KeyCode::PadPlus, "KeyAdd" },
    { KeyCode::PadMinus, "KeySub" },
    { KeyCode::PadDivide, "KeyDiv" },
    { KeyCode::PadMultiply, "KeyMul" },
    // The wide bar key: "Key" and its English name.
    { KeyCode::Space, "KeySpace" },
};
// Counts the rows from Tab to PageUp. FixedFontKey compares row numbers with it, so a row added
// among them must raise it.
constexpr int FixedSpecials = 12;
constexpr char Punctuation[] = "-=[]\\;',./";

bool IsPunctuation(int key)
{
    // strchr finds the terminator for 0 and narrows its argument to a char, so both bounds are
    // needed: 301 is 256 + 45 and would otherwise match '-'.
    return key > 0 && key < 128 && std::strchr(Punctuation, key) != nullptr;
}

const SpecialName *FindSpecial(int key, int *index)
{
    for (int i = 0; i < int(std::size(SpecialNames)); i++) {
        if (SpecialNames[i].code == key) {
            if (index) {
                *index = i;
            }
            return &SpecialNames[i];
        }
    }
    return nullptr;
}

Font *FixedFont()
{
    // Null while there are no assets, the same value the callers give a control that does not use
    // the fixed font.
    return TheAssets ? TheAssets->fonts[FontSetLatin][FontHUDMedium] : nullptr;
}

} // namespace

ControlsDialog::ControlsDialog()
    : FadingDialog(IDD_CONTROLLER)
{
    working.SetDefaultKeys();
    working.SetDefaultMouse();
    working.SetDefaultJoystick();
}

void ControlsDialog::Localise()
{
    for (const Field &f : Fields) {
        LocaliseControls(*this, { { f.label, f.key } });
    }
    // The row label gets its keyboard text here and the second radio its joystick text, whatever
    // the mode is; SetDevice must run afterwards to give both the text of the current mode.
    LocaliseControls(*this,
        { { NoUsageRadio, "CtrlNoFunc" }, { SecondRadio, "CtrlSteerFunc" },
            { ThirdRadio, "CtrlDockFunc" }, { DefaultButton, "CtrlDefault" }, { Accept, "OK" },
            { Cancel, "Cancel" }, { RowLabel, "CtrlWheel" } });
}

void ControlsDialog::SetDevice(int newMode)
{
    mode = newMode == JoystickPage ? JoystickPage : KeyboardPage;
    // The hat row does not depend on what the joystick has; the wheel row needs an input object
    // that reports a wheel.
    const bool row = mode == JoystickPage || (TheInput && TheInput->MouseHasWheel());
    for (int id : { RowLabel, NoUsageRadio, SecondRadio, ThirdRadio }) {
        if (Widget *w = FindChild(id)) {
            w->SetVisible(row);
        }
    }
    // A hidden row keeps its old texts and font; they are set again when a later call shows it.
    if (!row) {
        return;
    }
    const bool joystick = mode == JoystickPage;
    if (Widget *label = FindChild(RowLabel)) {
        if (auto *vdu = dynamic_cast<VduLabel *>(label)) {
            vdu->font = joystick ? FixedFont() : nullptr;
        }
        const char *key = joystick ? "CtrlPOV" : "CtrlWheel";
        const char *text = DialogString(key);
        label->SetText(text ? text : key);
    }
    if (Widget *radio = FindChild(SecondRadio)) {
        const char *key = joystick ? "CtrlSteerFunc" : "CtrlWNext";
        const char *text = DialogString(key);
        radio->SetText(text ? text : key);
    }
}

void ControlsDialog::OnShow(bool on)
{
    FadingDialog::OnShow(on);
    if (!on) {
        return;
    }
    // Edits left from an earlier showing are overwritten here, so they must be taken from the
    // working copy before the dialog is shown again.
    working = PlayerBindings;
    FillPage();
    if (Widget *ok = FindChild(Accept)) {
        Widget::SetFocus(ok);
    }
}

int ControlsDialog::FocusedField() const
{
    const Widget *f = FocusedWidget;
    // The focus is shared between panels, so a text box with a matching id in another panel must
    // not count as a field of this one.
    if (!f || f->parent != this || f->kind != KindTextBox) {
        return -1;
    }
    for (int i = 0; i < FieldCount; i++) {
        if (Fields[i].field == f->id) {
            return i;
        }
    }
    return -1;
}

void ControlsDialog::HandleInput(int device)
{
    AdvanceFade();
    Input *in = TheInput;
    // What is captured this frame does no navigation or pressing in the
    // panel's input (Tab would otherwise bind and move on at once): its
    // edges are held back for that call.
    std::uint8_t heldBack[256] = {};
    std::uint8_t stickHeld[16] = {};
    if (in && FocusedField() >= 0) {
        if (mode == KeyboardPage) {
            auto capture = [&](int key) {
                if (in->KeyPressed(key)) {
                    AssignKey(key);
                    heldBack[key] = in->keyEdge[key];
                    in->keyEdge[key] = 0;
                }
            };
            // Several keys in one frame are assigned one after another: with A and B both down, A
            // is bound first and B then replaces it in the focused field.
            for (int k = 'A'; k <= 'Z'; k++) {
                capture(k);
            }
            for (int k = '0'; k <= '9'; k++) {
                capture(k);
            }
            for (int k = KeyCode::F1; k <= KeyCode::F12; k++) {
                capture(k);
            }
            for (const char *p = Punctuation; *p; p++) {
                capture(static_cast<unsigned char>(*p));
            }
            for (const SpecialName &s : SpecialNames) {
                capture(s.code);
            }
        } else {
            for (int b = 0; b < 16; b++) {
                if (in->JoystickButtonPressed(device, b)) {
                    AssignButton(b);
                    stickHeld[b] = in->stickEdge[b];
                    in->stickEdge[b] = 0;
                }
            }
        }
    }
    // The return value can be dropped because HandleFrame also leaves it in result.
    HandleFrame(device);
    if (in) {
        for (int k = 0; k < 256; k++) {
            // Or-ing puts the hidden edges back for later readers of this frame and leaves other
            // entries as they are, since their held value is 0.
            in->keyEdge[k] |= heldBack[k];
        }
        for (int b = 0; b < 16; b++) {
            in->stickEdge[b] |= stickHeld[b];
        }
    }
}

void ControlsDialog::OnChar(int code, bool ctrlDown)
{
    if (FocusedField() >= 0) {
        // Up and down are bindings here, taken by the capture.
        if (code == KeyCode::Up || code == KeyCode::Down) {
            return;
        }
    } else if (MoveFocusByArrow(*this, code)) {
        return;
    }
    DialogPanel::OnChar(code, ctrlDown);
}

void ControlsDialog::AssignKey(int key)
{
    const int focused = FocusedField();
    // One pass keeps a key on at most one of the listed actions. If Fire has F and the Forward
    // field takes F, Fire becomes 0; pressing F again in Forward clears that too. Without a
    // focused field no row equals -1, so the key would just be removed from its holder.
    for (int i = 0; i < FieldCount; i++) {
        std::uint16_t &k = working.keys[int(Fields[i].action)];
        if (i == focused) {
            k = k == key ? 0 : static_cast<std::uint16_t>(key);
        } else if (k == key) {
            k = 0;
        }
    }
    FillPage();
}

void ControlsDialog::AssignButton(int button)
{
    const int focused = FocusedField();
    for (int i = 0; i < FieldCount; i++) {
        std::uint16_t &b = working.joystickButtons[int(Fields[i].action)];
        if (i == focused) {
            // Button 0 is a real button, so an empty binding needs its own marker here, where the
            // keys can use 0.
            b = b == button ? ControlBindings::NoJoystickButton
                            : static_cast<std::uint16_t>(button);
        } else if (b == button) {
            b = ControlBindings::NoJoystickButton;
        }
    }
    FillPage();
}

void ControlsDialog::OnChildClicked(Widget *child)
{
    if (!child || child->id != DefaultButton) {
        return;
    }
    // The wheel usage is shown on the keyboard page, so the mouse defaults go with the keyboard's;
    // FillPage then shows fields and radios from the copy.
    if (mode == KeyboardPage) {
        working.SetDefaultKeys();
        working.SetDefaultMouse();
    } else {
        working.SetDefaultJoystick();
    }
    FillPage();
}

void ControlsDialog::OnChildToggled(Widget *child)
{
    // A radio that was just turned off is ignored; the one turned on supplies the new usage.
    if (!child || child->parent != this || child->kind != KindRadio
        || !static_cast<CheckBox *>(child)->on) {
        return;
    }
    // The three radio ids are consecutive and their offset is the stored value: 1137 - 1136 gives
    // usage 1.
    const int usage = child->id - NoUsageRadio;
    if (usage < 0 || usage > 2) {
        return;
    }
    (mode == KeyboardPage ? working.wheelUsage : working.povUsage) = usage;
}

std::string ControlsDialog::KeyName(int key)
{
    if (key == 0) {
        return "";
    }
    // Letters and punctuation show the character the input layer gives for the code, which need
    // not be the code itself; digits below are shown directly.
    if ((key >= 'A' && key <= 'Z') || IsPunctuation(key)) {
        const int c = Input::CharForKeyCode(key);
        return c > 0 ? std::string(1, static_cast<char>(c)) : std::string("?");
    }
    if (key >= '0' && key <= '9') {
        return std::string(1, static_cast<char>(key));
    }
    if (key >= KeyCode::F1 && key <= KeyCode::F12) {
        const char *prefix = DialogString("KeyFPrefix");
        // The number counts from F1, so F5 gives 5 after the localised prefix, or after a plain F
        // when the string is missing.
        return std::string(prefix ? prefix : "F") + std::to_string(key - KeyCode::F1 + 1);
    }
    if (const SpecialName *s = FindSpecial(key, nullptr)) {
        const char *name = DialogString(s->key);
        return name ? name : "?";
    }
    return "?";
}

bool ControlsDialog::FixedFontKey(int key)
{
    int index = -1;
    // FindSpecial writes the index only when it finds the key, and the order of the test keeps a
    // stale -1 from counting as below the limit. PageUp, row 11, is fixed; Up, row 12, is not.
    return (key >= KeyCode::F1 && key <= KeyCode::F12)
        || (FindSpecial(key, &index) && index < FixedSpecials);
}

void ControlsDialog::ShowField(int index, const std::string &name, bool fixedFont)
{
    Widget *w = FindChild(Fields[index].field);
    if (!w || w->kind != KindTextBox) {
        return;
    }
    auto *box = static_cast<TextBox *>(w);
    box->SetText(name.c_str());
    // The font is set on each refill, because the same field may go from a fixed-font name to a
    // letter and must then lose the fixed font.
    if (auto *vdu = dynamic_cast<VduTextBox *>(box)) {
        vdu->font = fixedFont ? FixedFont() : nullptr;
    }
}

void ControlsDialog::FillPage()
{
    for (int i = 0; i < FieldCount; i++) {
        const int a = int(Fields[i].action);
        if (mode == KeyboardPage) {
            const int key = working.keys[a];
            ShowField(i, KeyName(key), FixedFontKey(key));
        } else {
            const int b = working.joystickButtons[a];
            // Buttons are stored from 0 and shown from 1, so 0 appears as 1. The empty marker
            // shows nothing, and a value above it keeps the question mark.
            char text[8] = "?";
            if (b == ControlBindings::NoJoystickButton) {
                text[0] = 0;
            } else if (b < ControlBindings::NoJoystickButton) {
                std::snprintf(text, sizeof text, "%d", b + 1);
            }
            ShowField(i, text, false);
        }
    }
    // The radios show the usage; one outside 0..2 shows none of them.
    const int usage = mode == KeyboardPage ? working.wheelUsage : working.povUsage;
    RadioButton *chosen = nullptr;
    for (int id : { NoUsageRadio, SecondRadio, ThirdRadio }) {
        Widget *w = FindChild(id);
        if (w && w->kind == KindRadio) {
            auto *radio = static_cast<RadioButton *>(w);
            radio->on = 0;
            if (id - NoUsageRadio == usage) {
                chosen = radio;
            }
        }
    }
    // Turning the chosen radio on waits until the loop has cleared the others, so no later pass
    // can switch it off again.
    if (chosen) {
        chosen->SetChecked(true);
    }
}
