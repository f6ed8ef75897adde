// The game's input layer: the per-frame state of keyboard, mouse and four
// joysticks that screens, widgets and the player's craft read, the typed
// characters with auto-repeat for the current key listener, and the edge
// queries. The device side (filling the state once per frame) is DI.
#pragma once

#include "core/maths.h"

#include <cstdint>

namespace platform::window {
struct Window;
}

// Receives typed characters: 8 Backspace, 9 Tab, 10 Enter, 27 Escape,
// printable characters, and the navigation codes 200..210 (see keycodes.h).
// One listener is current at a time.
class KeyListener {
public:
    virtual ~KeyListener() = default;
    virtual void OnChar(int code, bool ctrlDown) = 0;
};

class Input {
public:
    Input();
    virtual ~Input();
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    // ---- device operations (DI) ----
    virtual bool HasKeyboard() = 0;
    virtual bool EnableKeyboard(bool enable) = 0;
    virtual bool KeyboardAcquired() = 0;
    virtual void SetKeyboardLayout(int layout) = 0;
    virtual bool HasMouse() = 0;
    virtual bool MouseHasWheel() = 0;
    virtual int MouseButtonCount() = 0;
    virtual bool EnableMouse(bool enable) = 0;
    virtual bool MouseAcquired() = 0;
    virtual bool JoystickPresent(int stick) = 0;
    virtual bool JoystickHasPov(int stick) = 0;
    virtual int JoystickAxisCount(int stick) = 0;
    virtual int JoystickButtonCount(int stick) = 0;
    virtual bool EnableJoystick(int stick, bool enable) = 0;
    virtual bool JoystickAcquired(int stick) = 0;
    virtual bool JoystickHasForceFeedback(int stick) = 0;
    virtual const char *JoystickName(int stick) = 0;
    virtual bool JoystickIsController(int stick) = 0;
    virtual bool EnableForceFeedback(int stick, bool on) = 0;
    virtual bool ForceFeedbackEnabled(int stick) = 0;
    // Of the direction only x and y count; magnitude 0..1; frequency in Hz.
    virtual void PlayForce(
        int stick, int effect, const Vec3 &direction, float magnitude, float seconds, int frequency)
        = 0;
    virtual int GetErrorStep() { return 0; }
    virtual std::uint32_t GetErrorCode() { return 0; }
    virtual bool CreateDevice() = 0;
    virtual void ReleaseDevices() = 0;
    virtual void FlushDevices() = 0;
    virtual void PollDevices() = 0;

    // ---- the layer ----
    // Once at start-up. False when the window is missing or hidden, or the
    // devices cannot be created (GetErrorStep and GetErrorCode say why).
    bool Init(platform::window::Window *window);
    void Shutdown();
    // Once per frame, by the current screen.
    void Update();
    // At every screen change and (de)activation of the window: no state,
    // no buffered event and no auto-repeat carries over.
    void Reset();
    void ClearState();
    void SetKeyListener(KeyListener *listener);
    // Types a key as if pressed this frame (the on-screen keyboard).
    void InjectKey(int code);

    // Edges of this frame. A negative code or button asks for any.
    bool KeyPressed(int code) const;
    bool KeyReleased(int code) const;
    // Pressed this frame with Shift held as it went down or held now: Shift
    // and the key may both come and go within one slow frame.
    bool KeyPressedShifted(int code) const;
    bool MouseButtonPressed(int button) const;
    bool MouseButtonReleased(int button) const;
    bool MouseWheel(int which) const; // 0 forward, 1 backward, other either
    // The stick's pair; a shared (0, 0) pair for a stick outside 0..3.
    const float *JoystickXY(int stick) const;
    const float *JoystickTwistThrottle(int stick) const;
    const float *JoystickSliders(int stick) const;
    bool JoystickPovPressed(int stick, int dir) const; // 0 up, 1 right, 2 down, 3 left, other any
    bool JoystickButtonDown(int stick, int button) const;
    bool JoystickButtonPressed(int stick, int button) const;
    bool JoystickButtonReleased(int stick, int button) const;

    // ---- events from the devices, and the key tables (keycodes.h) ----
    void OnKeyDown(int scanCode);
    void OnKeyUp(int scanCode);
    static void ClearKeyTables();
    static void SetKeyTranslation(int scanCode, int code, int unshifted, int shifted);
    static void SetKeyCode(int scanCode, int code);
    int CharForScanCode(int scanCode) const;
    static int CharForKeyCode(int code);

    // Indexed by scan code: internal key code, unshifted and shifted character.
    static std::uint8_t KeyCodeTable[256];
    static std::uint8_t KeyCharTable[256];
    static std::uint8_t KeyShiftCharTable[256];

    // ---- the per-frame state, read directly ----
    platform::window::Window *window = nullptr;
    KeyListener *listener = nullptr;
    std::uint8_t keyState[256] = {}; // by internal key code: 1 while held
    std::uint8_t keyEdge[256] = {};  // 1 went down, 2 went up this frame, 4 down under Shift
    float repeatDelay = 0.25f;
    float repeatInterval = 0.1f;
    std::uint8_t typed[16] = {}; // characters of this frame, 0 = empty
    std::uint8_t lastChar = 0;   // auto-repeat source, 0 = none
    float repeatTimer = 0.0f;
    float mouseDX = 0.0f, mouseDY = 0.0f;
    float mouseWheel = 0.0f;          // notches this frame
    std::uint8_t wheelFlags = 0;      // 1 forward, 2 backward this frame
    std::uint8_t mouseButton[8] = {}; // 0 left, 1 right, 2 middle, 3..7 extra
    std::uint8_t mouseEdge[8] = {};
    float stickXY[4][2] = {};            // X, Y in -1..1
    float stickTwistThrottle[4][2] = {}; // Rz, Z in -1..1
    float deadZone[4] = {};              // an axis not above this is 0
    float stickThird[4][2] = {};         // the hat: (sine, cosine) of its angle, (0, 0) centred
    std::uint8_t povEdge[4] = {};        // 1 left, 2 right, 4 up, 8 down crossed this frame
    std::uint8_t stickButton[16] = {};   // per button: bit 2s while stick s holds it
    std::uint8_t stickEdge[16] = {};     // bit 2s went down, 2s+1 went up on stick s
    // The two sliders in -1..1. They have a pair of their own so that a
    // throttle slider never moves the hat or fires its edges.
    float stickSliders[4][2] = {};
};

extern Input *TheInput;
