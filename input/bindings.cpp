// The default controls, the held and pressed tests, and the exchange with
// the player's profile.
#include "input/bindings.h"

#include "core/config.h"
#include "input/input.h"

#include <cstddef>

// Ties each control action to a key, a mouse button and a joystick button, and gives the wheel and
// the hat one use each. PlayerBindings starts with the defaults; FromProfile lays stored choices
// over them and ToProfile writes them out. Held, Pressed and WheelWeaponStep read the shared input
// object through these bindings.
static_assert(sizeof(ControlBindings) == 136, "the record keeps its layout");
// Each array takes 42 bytes, so the third, starting at 84, ends at 126 and povUsage is aligned up
// to 128.
static_assert(offsetof(ControlBindings, joystickButtons) == 42
        && offsetof(ControlBindings, mouseButtons) == 84
        && offsetof(ControlBindings, povUsage) == 128
        && offsetof(ControlBindings, wheelUsage) == 132,
    "the record keeps its layout");

namespace {

ControlBindings MakeDefaults()
{
    ControlBindings b {};
    b.SetDefaults();
    return b;
}

} // namespace

ControlBindings PlayerBindings = MakeDefaults();

void ControlBindings::SetDefaultKeys()
{
    for (int i = 0; i < ActionCount; i++) {
        keys[i] = static_cast<std::uint16_t>(DefaultControls[i].key);
    }
}

void ControlBindings::SetDefaultMouse()
{
    for (int i = 0; i < ActionCount; i++) {
        mouseButtons[i] = static_cast<std::uint16_t>(DefaultControls[i].mouse);
    }
    wheelUsage = DefaultWheelUsage;
}

void ControlBindings::SetDefaultJoystick()
{
    for (int i = 0; i < ActionCount; i++) {
        joystickButtons[i] = static_cast<std::uint16_t>(DefaultControls[i].button);
    }
    povUsage = DefaultPovUsage;
}

void ControlBindings::SetDefaults()
{
    SetDefaultKeys();
    SetDefaultMouse();
    SetDefaultJoystick();
}

// The first bound control found down decides; without an input object, or with an action out of
// range, the answer is false.
bool ControlBindings::Held(ControlAction action, int stick) const
{
    const Input *in = TheInput;
    int a = static_cast<int>(action);
    if (!in || a < 0 || a >= ActionCount) {
        return false;
    }
    // The limit keeps the index inside the key table. A stored -1 becomes 65535 here and so
    // matches no key.
    if (keys[a] < 256 && in->keyState[keys[a]]) {
        return true;
    }
    if (mouseButtons[a] < 8 && in->mouseButton[mouseButtons[a]]) {
        return true;
    }
    if (in->JoystickButtonDown(stick, joystickButtons[a])) {
        return true;
    }
    // The stick number indexes stickThird, hence its range check. A hat reading of 0.95 on axis 1
    // holds Forward, -0.95 holds Reverse, and 0.5 holds neither.
    if (povUsage == UsageSteer && stick >= 0 && stick < 4) {
        const float *hat = in->stickThird[stick];
        switch (action) {
        case ControlAction::Forward:
            return hat[1] > 0.9f;
        case ControlAction::Reverse:
            return hat[1] < -0.9f;
        case ControlAction::Right:
            return hat[0] > 0.9f;
        case ControlAction::Left:
            return hat[0] < -0.9f;
        default:
            break;
        }
    }
    return false;
}

// Unlike Held, this passes the codes to the input object without a range check, and a steering hat
// does not count as a press.
bool ControlBindings::Pressed(ControlAction action, int stick) const
{
    const Input *in = TheInput;
    int a = static_cast<int>(action);
    if (!in || a < 0 || a >= ActionCount) {
        return false;
    }
    if (in->KeyPressed(keys[a]) || in->MouseButtonPressed(mouseButtons[a])
        || in->JoystickButtonPressed(stick, joystickButtons[a])) {
        return true;
    }
    if (povUsage == UsageSelect) {
        if ((action == ControlAction::Prev && in->JoystickPovPressed(stick, 3))
            || (action == ControlAction::Next && in->JoystickPovPressed(stick, 1))) {
            return true;
        }
    }
    if (wheelUsage == UsageSelect) {
        if ((action == ControlAction::Prev && in->MouseWheel(0))
            || (action == ControlAction::Next && in->MouseWheel(1))) {
            return true;
        }
    }
    return false;
}

// Wheel direction 0 gives 1 and direction 1 gives -1; direction 0 wins if both are reported.
int ControlBindings::WheelWeaponStep() const
{
    if (!TheInput || wheelUsage != UsageWeapons) {
        return 0;
    }
    if (TheInput->MouseWheel(0)) {
        return 1;
    }
    return TheInput->MouseWheel(1) ? -1 : 0;
}

void ControlBindings::ToProfile(ProfileBindings &profile) const
{
    for (int i = 0; i < ActionCount; i++) {
        // The cast keeps the 16 bits, so 65535 is stored as -1 and FromProfile turns it back into
        // 65535.
        profile.key[i] = static_cast<std::int16_t>(keys[i]);
        profile.mouse[i] = static_cast<std::int16_t>(mouseButtons[i]);
        profile.button[i] = static_cast<std::int16_t>(joystickButtons[i]);
    }
    profile.mouseWheel = static_cast<std::int16_t>(wheelUsage);
    profile.buttonPov = static_cast<std::int16_t>(povUsage);
}

// An entry the profile lacks leaves the present binding alone, so the result depends on what the
// record held before the call.
void ControlBindings::FromProfile(const ProfileBindings &profile)
{
    for (int i = 0; i < ActionCount; i++) {
        if (profile.key[i]) {
            keys[i] = static_cast<std::uint16_t>(*profile.key[i]);
        }
        if (profile.mouse[i]) {
            mouseButtons[i] = static_cast<std::uint16_t>(*profile.mouse[i]);
        }
        if (profile.button[i]) {
            joystickButtons[i] = static_cast<std::uint16_t>(*profile.button[i]);
        }
    }
    if (profile.mouseWheel) {
        wheelUsage = *profile.mouseWheel;
    }
    if (profile.buttonPov) {
        povUsage = *profile.buttonPov;
    }
}
