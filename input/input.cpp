// The per-frame input state, typed characters and auto-repeat, and the
// edge queries.
#include "input/input.h"

#include "core/app.h"
#include "core/log.h"
#include "platform/input/input.h"

#include <cstring>

// Devices feed events into held state, which lasts between frames, and into edges, typed
// characters and mouse movement, which Update clears before each poll. After the poll Update
// passes the characters to the listener, and until the next Update the queries only read what was
// gathered. In the edge bytes 1 means pressed and 2 released; joystick buttons pack such a pair
// for each stick.
Input *TheInput = nullptr;

std::uint8_t Input::KeyCodeTable[256] = {};
std::uint8_t Input::KeyCharTable[256] = {};
std::uint8_t Input::KeyShiftCharTable[256] = {};

namespace {

constexpr int CtrlCode = 220;
constexpr int ShiftCode = 218;
// Returned for an invalid stick number, so callers can read two floats without a null test.
const float NoStick[2] = { 0.0f, 0.0f };

bool ValidStick(int stick)
{
    return stick >= 0 && stick < 4;
}

// Edge bits of one stick, or of all four for a negative stick.
std::uint8_t StickMask(int stick, bool released)
{
    // Stick 2 gives 0x10 for pressed and 0x20 for released; a negative stick gives 0x55 or 0xAA,
    // the same bit of all four sticks.
    std::uint8_t m = stick < 0 ? 0x55 : static_cast<std::uint8_t>(1u << (2 * stick));
    return released ? static_cast<std::uint8_t>(m << 1) : m;
}

} // namespace

Input::Input()
{
    // The newest object takes over TheInput; the destructor clears the pointer only if it is still
    // its own.
    TheInput = this;
}

Input::~Input()
{
    if (TheInput == this) {
        TheInput = nullptr;
    }
}

bool Input::Init(platform::window::Window *w)
{
    Log::Printf("\n==================== INPUT\n");
    ReleaseDevices();
    window = w;
    if (!platform::input::WindowVisible(w)) {
        Log::Printf("Invalid (or invisible) window!\n");
        return false;
    }
    // State and tables are cleared before CreateDevice because DI's version ends by building the
    // key tables; clearing afterwards would wipe them. The window must be set by then too, as the
    // devices are bound to it.
    ClearState();
    ClearKeyTables();
    return CreateDevice();
}

void Input::Shutdown()
{
    ReleaseDevices();
    window = nullptr;
    listener = nullptr;
}

void Input::Update()
{
    // Only per-frame values are cleared. Held keys, buttons and stick positions stay, since
    // devices report changes alone.
    std::memset(povEdge, 0, sizeof povEdge);
    std::memset(stickEdge, 0, sizeof stickEdge);
    std::memset(keyEdge, 0, sizeof keyEdge);
    std::memset(typed, 0, sizeof typed);
    std::memset(mouseEdge, 0, sizeof mouseEdge);
    mouseDY = 0.0f;
    mouseDX = 0.0f;
    mouseWheel = 0.0f;
    wheelFlags = 0;

    PollDevices();

    if (!listener) {
        return;
    }
    bool ctrl = keyState[CtrlCode] != 0;
    // A listener may hand the keyboard to another one (or to none) while it
    // takes a character; that clears the rest of this frame's characters.
    for (std::uint8_t c : typed) {
        // The loop reads the live array, so the clearing done by SetKeyListener during OnChar
        // takes effect at once.
        if (!listener) {
            return;
        }
        if (c) {
            listener->OnChar(c, ctrl);
        }
    }
    if (!listener) {
        return;
    }
    // With a delay of 0.5 and an interval of 0.05, the first repeat comes once the timer passes
    // 0.55. Setting it back to 0.5 makes later ones follow about every 0.05, at most one per
    // frame.
    if (lastChar && repeatTimer > repeatDelay + repeatInterval) {
        listener->OnChar(lastChar, ctrl);
        repeatTimer = repeatDelay;
    }
    repeatTimer += FrameTime;
}

void Input::Reset()
{
    ClearState();
    // A key held while the window lost focus never reports its release, so
    // its repeat stops here rather than running on.
    lastChar = 0;
    repeatTimer = 0.0f;
    // Events queued before the reset would otherwise be applied to the cleared state by the next
    // poll.
    FlushDevices();
}

void Input::ClearState()
{
    std::memset(stickXY, 0, sizeof stickXY);
    std::memset(stickTwistThrottle, 0, sizeof stickTwistThrottle);
    std::memset(stickThird, 0, sizeof stickThird);
    std::memset(stickSliders, 0, sizeof stickSliders);
    std::memset(povEdge, 0, sizeof povEdge);
    std::memset(stickButton, 0, sizeof stickButton);
    std::memset(stickEdge, 0, sizeof stickEdge);
    mouseDX = mouseDY = 0.0f;
    mouseWheel = 0.0f;
    wheelFlags = 0;
    std::memset(mouseButton, 0, sizeof mouseButton);
    std::memset(mouseEdge, 0, sizeof mouseEdge);
    std::memset(keyState, 0, sizeof keyState);
    std::memset(keyEdge, 0, sizeof keyEdge);
}

// The listener is borrowed and never deleted here. Pending characters and the repeating one are
// dropped, so a new listener does not receive what was typed for the old one.
void Input::SetKeyListener(KeyListener *l)
{
    if (l == listener) {
        return;
    }
    listener = l;
    std::memset(typed, 0, sizeof typed);
    lastChar = 0;
}

// Acts as a key press without a device: it sets the pressed edge but not the held state, and calls
// the listener at once. The next Update clears the edge, so it has to be queried before that.
void Input::InjectKey(int code)
{
    keyEdge[code & 255] = 1;
    if (listener) {
        listener->OnChar(code, false);
    }
}

namespace {

// An edge bit (1 pressed, 2 released) of one entry, or of any entry when
// the index is negative; indexes past the table have none.
bool EdgeOf(const std::uint8_t *edges, int count, int index, std::uint8_t bit)
{
    if (index >= count) {
        return false;
    }
    if (index < 0) {
        for (int i = 0; i < count; i++) {
            if (edges[i] & bit) {
                return true;
            }
        }
        return false;
    }
    return (edges[index] & bit) != 0;
}

} // namespace

bool Input::KeyPressed(int code) const
{
    return EdgeOf(keyEdge, 256, code, 1);
}

bool Input::KeyReleased(int code) const
{
    return EdgeOf(keyEdge, 256, code, 2);
}

bool Input::KeyPressedShifted(int code) const
{
    // Bit 4 records that Shift was down at the moment of the press, so the answer holds even if
    // Shift was released later in the same frame.
    return KeyPressed(code) && ((keyEdge[code & 255] & 4) || keyState[ShiftCode]);
}

bool Input::MouseButtonPressed(int button) const
{
    return EdgeOf(mouseEdge, 8, button, 1);
}

bool Input::MouseButtonReleased(int button) const
{
    return EdgeOf(mouseEdge, 8, button, 2);
}

bool Input::MouseWheel(int which) const
{
    if (which == 0) {
        return (wheelFlags & 1) != 0;
    }
    if (which == 1) {
        return (wheelFlags & 2) != 0;
    }
    return wheelFlags != 0;
}

const float *Input::JoystickXY(int stick) const
{
    return ValidStick(stick) ? stickXY[stick] : NoStick;
}

const float *Input::JoystickTwistThrottle(int stick) const
{
    return ValidStick(stick) ? stickTwistThrottle[stick] : NoStick;
}

const float *Input::JoystickSliders(int stick) const
{
    return ValidStick(stick) ? stickSliders[stick] : NoStick;
}

bool Input::JoystickPovPressed(int stick, int dir) const
{
    if (!ValidStick(stick)) {
        return false;
    }
    // Directions go clockwise from up: 0 up, 1 right, 2 down, 3 left. Any other value asks for an
    // edge in any direction.
    switch (dir) {
    case 0:
        return (povEdge[stick] & 4) != 0;
    case 1:
        return (povEdge[stick] & 2) != 0;
    case 2:
        return (povEdge[stick] & 8) != 0;
    case 3:
        return (povEdge[stick] & 1) != 0;
    default:
        return povEdge[stick] != 0;
    }
}

bool Input::JoystickButtonDown(int stick, int button) const
{
    // Unlike the edge queries below, negative numbers do not mean any stick or any button here.
    if (!ValidStick(stick) || button < 0 || button >= 16) {
        return false;
    }
    return (stickButton[button] & StickMask(stick, false)) != 0;
}

bool Input::JoystickButtonPressed(int stick, int button) const
{
    if (stick >= 4 || button >= 16) {
        return false;
    }
    std::uint8_t mask = StickMask(stick, false);
    if (button < 0) {
        for (std::uint8_t e : stickEdge) {
            if (e & mask) {
                return true;
            }
        }
        return false;
    }
    return (stickEdge[button] & mask) != 0;
}

bool Input::JoystickButtonReleased(int stick, int button) const
{
    if (stick >= 4 || button >= 16) {
        return false;
    }
    std::uint8_t mask = StickMask(stick, true);
    if (button < 0) {
        for (std::uint8_t e : stickEdge) {
            if (e & mask) {
                return true;
            }
        }
        return false;
    }
    return (stickEdge[button] & mask) != 0;
}

void Input::OnKeyDown(int scanCode)
{
    // Scan codes without a translation all map to code 0 and share its state.
    int code = KeyCodeTable[scanCode & 255];
    // Repeated down events for a held key set no new edge, though they still add a character
    // below.
    if (!keyState[code]) {
        keyEdge[code] |= keyState[ShiftCode] ? 1 | 4 : 1;
    }
    keyState[code] = 1;
    int c = CharForScanCode(scanCode);
    if (c) {
        // Takes the first free slot; when all are used the character is dropped for this frame.
        for (std::uint8_t &slot : typed) {
            if (!slot) {
                slot = static_cast<std::uint8_t>(c);
                break;
            }
        }
    }
    // The latest key decides the repeat: one without a character stores 0 and stops it.
    lastChar = static_cast<std::uint8_t>(c);
    repeatTimer = 0.0f;
}

void Input::OnKeyUp(int scanCode)
{
    int code = KeyCodeTable[scanCode & 255];
    if (keyState[code]) {
        keyEdge[code] |= 2;
    }
    keyState[code] = 0;
    // Releasing any key ends the repeat, even if it is not the one repeating.
    lastChar = 0;
}

void Input::ClearKeyTables()
{
    std::memset(KeyCodeTable, 0, sizeof KeyCodeTable);
    std::memset(KeyCharTable, 0, sizeof KeyCharTable);
    std::memset(KeyShiftCharTable, 0, sizeof KeyShiftCharTable);
}

void Input::SetKeyTranslation(int scanCode, int code, int unshifted, int shifted)
{
    int s = scanCode & 255;
    KeyCodeTable[s] = static_cast<std::uint8_t>(code);
    KeyCharTable[s] = static_cast<std::uint8_t>(unshifted);
    KeyShiftCharTable[s] = static_cast<std::uint8_t>(shifted);
}

void Input::SetKeyCode(int scanCode, int code)
{
    // With no characters the key can be held and pressed but never types.
    SetKeyTranslation(scanCode, code, 0, 0);
}

int Input::CharForScanCode(int scanCode) const
{
    int s = scanCode & 255;
    return keyState[ShiftCode] ? KeyShiftCharTable[s] : KeyCharTable[s];
}

// Searches backwards from code to scan code; the lowest matching scan code wins and gives its
// unshifted character, or 0 when none matches.
int Input::CharForKeyCode(int code)
{
    int c = code & 255;
    for (int s = 0; s < 256; s++) {
        if (KeyCodeTable[s] == c) {
            return KeyCharTable[s];
        }
    }
    return 0;
}
