// An input layer without devices, for tests and benchmarks that drive the widgets by hand:
// the keyboard and a two-button mouse are always there, the caller writes the frame's edges
// directly, and one hand joystick (two axes, two buttons, a hat) is there unless the caller
// says there is none.
#pragma once

#include "input/input.h"

#include <algorithm>
#include <iterator>

class HandInput : public Input {
public:
    explicit HandInput(bool withJoystick = true)
        : joystick_(withJoystick)
    {
    }

    bool HasKeyboard() override { return true; }
    bool EnableKeyboard(bool) override { return true; }
    bool KeyboardAcquired() override { return true; }
    void SetKeyboardLayout(int) override { }
    bool HasMouse() override { return true; }
    bool MouseHasWheel() override { return wheel; }
    int MouseButtonCount() override { return 2; }
    bool EnableMouse(bool) override { return true; }
    bool MouseAcquired() override { return true; }
    bool JoystickPresent(int) override { return joystick_; }
    bool JoystickHasPov(int) override { return joystick_; }
    int JoystickAxisCount(int) override { return joystick_ ? 2 : 0; }
    int JoystickButtonCount(int) override { return joystick_ ? 2 : 0; }
    bool EnableJoystick(int, bool) override { return joystick_; }
    bool JoystickAcquired(int) override { return joystick_; }
    bool JoystickHasForceFeedback(int) override { return false; }
    const char *JoystickName(int) override { return joystick_ ? "hand" : ""; }
    bool JoystickIsController(int) override { return false; }
    bool EnableForceFeedback(int, bool) override { return false; }
    bool ForceFeedbackEnabled(int) override { return false; }
    void PlayForce(int, int, const Vec3 &, float, float, int) override { }
    bool CreateDevice() override { return true; }
    void ReleaseDevices() override { }
    void FlushDevices() override { }
    void PollDevices() override { }

    bool wheel = false; // whether the mouse has a wheel

    // A new frame: no edges.
    void NextFrame()
    {
        std::fill(std::begin(keyEdge), std::end(keyEdge), 0);
        std::fill(std::begin(mouseEdge), std::end(mouseEdge), 0);
        std::fill(std::begin(povEdge), std::end(povEdge), 0);
        std::fill(std::begin(stickEdge), std::end(stickEdge), 0);
    }

private:
    bool joystick_;
};
