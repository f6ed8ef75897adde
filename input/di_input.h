// DI, the input layer on the platform's input devices: the keyboard, the
// mouse and up to four joysticks, read as buffered events once per frame,
// and force-feedback effects on the joysticks that have them.
#pragma once

#include "input/input.h"
#include "platform/input/input.h"

#include <memory>

class DI : public Input {
public:
    // Force effects by number (the effect argument of PlayForce).
    enum ForceEffect {
        ConstantForce = 0,
        RampUp = 1,
        RampDown = 2,
        SquareWave = 3,
        SineWave = 4,
        TriangleWave = 5,
        SawtoothUp = 6,
        SawtoothDown = 7,
    };

    DI();
    ~DI() override;

    bool HasKeyboard() override;
    bool EnableKeyboard(bool enable) override;
    bool KeyboardAcquired() override;
    void SetKeyboardLayout(int layout) override;
    bool HasMouse() override;
    bool MouseHasWheel() override;
    int MouseButtonCount() override;
    bool EnableMouse(bool enable) override;
    bool MouseAcquired() override;
    bool JoystickPresent(int stick) override;
    bool JoystickHasPov(int stick) override;
    int JoystickAxisCount(int stick) override;
    int JoystickButtonCount(int stick) override;
    bool EnableJoystick(int stick, bool enable) override;
    bool JoystickAcquired(int stick) override;
    bool JoystickHasForceFeedback(int stick) override;
    const char *JoystickName(int stick) override;
    bool JoystickIsController(int stick) override;
    bool EnableForceFeedback(int stick, bool on) override;
    bool ForceFeedbackEnabled(int stick) override;
    void PlayForce(int stick, int effect, const Vec3 &direction, float magnitude, float seconds,
        int frequency) override;
    int GetErrorStep() override { return errorStep; }
    std::uint32_t GetErrorCode() override { return errorCode; }
    bool CreateDevice() override;
    void ReleaseDevices() override;
    void FlushDevices() override;
    void PollDevices() override;

    std::unique_ptr<platform::input::DirectInput> directInput;
    std::unique_ptr<platform::input::Device> keyboard;
    std::unique_ptr<platform::input::Device> mouse;
    platform::input::DeviceCaps mouseCaps;
    int wheelGranularity = 1;
    std::unique_ptr<platform::input::Device> joystick[4];
    char joystickName[4][40] = {};
    platform::input::DeviceCaps joystickCaps[4];
    std::unique_ptr<platform::input::Effect> forceEffect[4][8];
    std::uint8_t forceFeedbackEnabled[4] = { 1, 1, 1, 1 };
    int errorStep = 0;
    std::uint32_t errorCode = 0;
    // The parameters changed before an effect starts, by kind.
    platform::input::EffectParameters constantForce, rampForce, periodicForce;
    bool effectCaps[8] = {};          // of the stick being set up
    std::uint64_t joystickId[4] = {}; // from enumeration; empty when the low 32 bits are 0

private:
    void Fail(int step, platform::input::Result result);
    void OpenJoystick(int stick);
    void CreateEffects(int stick);
    // One buffered event of the mouse or of a joystick, into the frame state.
    void MouseEvent(const platform::input::DeviceEvent &event);
    void JoystickEvent(int stick, const platform::input::DeviceEvent &event);
    void SetHat(int stick, float first, float second);
};

// The one input object (also TheInput while it exists), built and destroyed
// by the program's start-up and exit.
void CreateInputObject();
void DestroyInputObject();
