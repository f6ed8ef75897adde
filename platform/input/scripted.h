// A scripted input backend for tests: the devices it lists and how they
// answer are set by the test, events are pushed by the test (and reach only
// acquired devices, as on the real backend), chosen calls can be made to
// fail, and the calls that set a device up are recorded.
#pragma once

#include "platform/input/queued_device.h"

#include <map>
#include <string>
#include <vector>

namespace platform::input {

class ScriptedDevice;

class ScriptedInput : public Backend, public WindowQuery {
public:
    struct Stick {
        std::string name = "Scripted Stick";
        std::uint32_t subtype = SubtypeGamepad;
        std::uint32_t axes = 6, buttons = 16, povs = 1;
        bool attached = true;
        Haptic *haptic = nullptr; // kept by the test
    };

    // Devices must be released before the backend that routes their events.
    ScriptedInput() = default;

    // Set-up, read when the directory and the devices are created.
    Result createResult = Ok;
    Result enumResult = Ok;
    std::vector<Stick> sticks;
    std::uint32_t mouseAxes = 3, mouseButtons = 5;
    std::int32_t wheelGranularity = 120;
    std::uint16_t keyboardLanguage = 0x0409;
    bool windowVisible = true;
    bool windowActive = true;
    // Results forced on single calls, by "<call> <device>": calls Create,
    // Cooperate, Format, Acquire, Poll, Read, Flush, Peek, Name, Enumerate
    // (effects); devices "Keyboard", "Mouse", "Joystick <n>" (n as in sticks).
    std::map<std::string, Result> failures;
    // "<device> <call> <arguments>" for every set-up call of a device.
    std::vector<std::string> calls;

    // Events for the open devices.
    void Key(std::uint8_t scan, bool down);
    void MouseMove(int dx, int dy);
    void Wheel(int units); // 120 to a notch
    void MouseButton(int button, bool down);
    void StickAxis(int stick, std::uint32_t offset, int raw); // raw -32768..32767
    void StickPov(int stick, std::uint32_t hundredthsOfDegree);
    void StickButton(int stick, int button, bool down);
    // The window loses focus: foreground devices lose their data; acquiring
    // fails until RegainFocus.
    void LoseFocus();
    void RegainFocus() { windowActive = true; }
    void Unplug(int stick);
    int OpenDevices() const { return static_cast<int>(open_.size()); }

    // Backend and WindowQuery.
    Result Create(window::Window *window, std::unique_ptr<DirectInput> &out) override;
    bool WindowVisible(window::Window *window) override { return window && windowVisible; }
    bool WindowActive(window::Window *window) override { return window && windowActive; }

    // Used by the devices.
    bool Forced(const std::string &call, const std::string &device, Result &result) const;
    void Opened(ScriptedDevice *device) { open_.push_back(device); }
    void Closed(ScriptedDevice *device);
    std::recursive_mutex lock;

private:
    ScriptedDevice *Find(const std::string &name) const;
    std::vector<ScriptedDevice *> open_;
};

} // namespace platform::input
