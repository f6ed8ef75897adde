// Test hooks of the SDL input backend: joysticks that SDL shows like real
// ones, and a haptic device to use in place of SDL's for a joystick.
#pragma once

#include "platform/input/haptic.h"

#include <functional>
#include <string>

namespace platform::input {

// A joystick attached to SDL for as long as the object lives. Axis values
// are -32768..32767. SDL turns changes into events the next time the window
// layer drains the message queue.
class VirtualJoystick {
public:
    // A gamepad follows SDL's controller layout (axes: left X, left Y,
    // right X, right Y, left trigger, right trigger; buttons: A, B, X, Y,
    // Back, Guide, Start, left stick, right stick, left shoulder, right
    // shoulder, pad up, down, left, right); any other is a flight stick.
    VirtualJoystick(const char *name, int axes, int buttons, int hats, bool gamepad = false);
    ~VirtualJoystick();
    VirtualJoystick(const VirtualJoystick &) = delete;
    VirtualJoystick &operator=(const VirtualJoystick &) = delete;

    bool Attached() const { return joystick_ != nullptr; }
    void SetAxis(int axis, int value);
    void SetButton(int button, bool down);
    enum Hat : unsigned { HatCentred = 0, HatUp = 1, HatRight = 2, HatDown = 4, HatLeft = 8 };
    void SetHat(int hat, unsigned directions);
    // Unplugs it now (the object stays).
    void Detach();

private:
    std::string name_;
    void *joystick_ = nullptr;
    bool initialised_ = false;
};

// Chooses the haptic device of each joystick the backend opens, by the
// joystick's name: the answer is used instead of SDL's (null: none). The
// caller keeps ownership and keeps it alive while the device is open.
using HapticOpener = std::function<Haptic *(const std::string &joystickName)>;
void SetHapticOpener(HapticOpener opener); // empty restores SDL's devices

} // namespace platform::input
