// The SDL2 input backend. An event watch sees every keyboard, mouse,
// joystick and controller event as SDL queues it (on the main thread, while
// the window layer drains the queue) and hands it to the opened devices in
// their data formats; focus loss takes foreground devices away. Joysticks
// with a controller mapping are laid out as a pad: sticks on X/Y and Rx/Ry,
// both triggers on Z, the pad's buttons in A, B, X, Y, shoulders, Back,
// Start, stick order, and the direction pad as the hat.
#include "platform/input/sdl_input.h"

#include "platform/input/queued_device.h"
#include "platform/input/xkb_layout.h"
#include "platform/system/system.h"
#include "platform/window/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <algorithm>
#include <array>
#include <vector>

namespace platform::input {

namespace {

// Guards Devices and is also passed to QueuedDevice as its lock. It is recursive so that a thread
// already holding it in Watch can take it again further down.
std::recursive_mutex Lock;
// When set, takes the place of SDL's own haptic devices for sticks opened afterwards.
HapticOpener Opener;

// SDL scancodes to the game's scan codes (PC set 1).
struct ScanPair {
    // Several SDL keys may share one scan code: BACKSLASH and NONUSHASH both give 0x2B. The game
    // then sees them as the same key.
    SDL_Scancode sdl;
    std::uint8_t scan;
};
// clang-format off
constexpr ScanPair ScanPairs[] = {
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58}, {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_APPLICATION, 0xDD},
    {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_RGUI, 0xDC},
};
// clang-format on

std::uint8_t ScanCodeFor(SDL_Scancode code)
{
    // Built once, on the first call, so each key event costs one array lookup. Scancodes missing
    // from ScanPairs stay 0, which Handle takes as "no such key".
    static const std::array<std::uint8_t, SDL_NUM_SCANCODES> Table = [] {
        std::array<std::uint8_t, SDL_NUM_SCANCODES> t {};
        for (const ScanPair &p : ScanPairs) {
            t[p.sdl] = p.scan;
        }
        return t;
    }();
    // The bounds check keeps a code outside SDL's range from reading past the table; it counts as
    // unmapped.
    return code >= 0 && code < SDL_NUM_SCANCODES ? Table[code] : 0;
}

// Hundredths of a degree clockwise from north for a hat's direction bits.
std::uint32_t HatAngle(bool up, bool right, bool down, bool left)
{
    // Opposite directions cancel out. Up and right give x = 1, y = 1 and so Angles[2][2] = 4500;
    // left and right together give x = 0, and with nothing else held that is the centre entry,
    // PovCentred.
    int x = (right ? 1 : 0) - (left ? 1 : 0);
    int y = (up ? 1 : 0) - (down ? 1 : 0);
    static const std::uint32_t Angles[3][3] = {
        // y = -1 (down), 0, +1 (up); x = -1, 0, +1
        { 22500, 18000, 13500 },
        { 27000, PovCentred, 9000 },
        { 31500, 0, 4500 },
    };
    return Angles[y + 1][x + 1];
}

// The game's fonts are single-byte: product names arrive as UTF-8 and leave
// as Latin-1, with '?' for what Latin-1 lacks.
std::string Latin1(const char *utf8)
{
    // A null name, which SDL returns when it knows none, becomes an empty string.
    std::string out;
    if (!utf8) {
        return out;
    }
    const auto *p = reinterpret_cast<const unsigned char *>(utf8);
    while (*p) {
        unsigned c = *p;
        // The lead byte tells how many bytes follow: 0xC3 >> 5 is 6, so one; 0xE2 >> 4 is 14, so
        // two; 0xF0 >> 3 is 30, so three. A stray continuation byte or 0xF8 and above gives -1 and
        // becomes a single '?'.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0) {
            out += '?';
            p++;
            continue;
        }
        // Strips the length marker from the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two
        // or three following bytes.
        unsigned cp = extra == 0 ? c : c & (0x3F >> extra);
        int i = 1;
        // The terminating zero is not a continuation byte, so a name cut off in mid-character
        // stops the loop before it reads past the end.
        for (; i <= extra && (p[i] & 0xC0) == 0x80; i++) {
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // The sequence broke off early. One '?' stands for the bytes read so far, and the byte
        // that broke it is decoded afresh as a new start; i is at least 1, so the outer loop
        // always moves on.
        if (i <= extra) {
            out += '?';
            p += i;
            continue;
        }
        // The bytes C3 A9 give 3 << 6 | 0x29 = 0xE9, which fits in one Latin-1 byte. The euro
        // sign, U+20AC, does not and becomes '?'.
        out += cp < 0x100 ? static_cast<char>(cp) : '?';
        p += extra + 1;
    }
    return out;
}

// Used both for listing a stick and for opening it, so that the two report a type in the same way.
// Types without a case here become SubtypeUnknown.
std::uint32_t SubtypeFor(SDL_JoystickType type)
{
    switch (type) {
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER:
        return SubtypeGamepad;
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
        return SubtypeFlightstick;
    case SDL_JOYSTICK_TYPE_WHEEL:
        return SubtypeWheel;
    case SDL_JOYSTICK_TYPE_THROTTLE:
        return SubtypeRudder;
    case SDL_JOYSTICK_TYPE_ARCADE_STICK:
        return SubtypeNormal;
    default:
        return SubtypeUnknown;
    }
}

// Built from SDL's instance id and not from the device index, because indices shift when a stick
// is plugged in or out. Id 0 becomes 0x100000001; SDL's invalid id, -1, leaves the low half 0.
std::uint64_t InstanceFor(SDL_JoystickID id)
{
    return (std::uint64_t { 1 } << 32) | static_cast<std::uint32_t>(id + 1);
}

// Owns an open SDL haptic handle and translates the game side's effects into SDL's structures. The
// handle passed in must be valid, and nobody else may close it.
class SdlHaptic : public Haptic {
public:
    explicit SdlHaptic(SDL_Haptic *h)
        : h_(h)
    {
    }
    ~SdlHaptic() override { SDL_HapticClose(h_); }

    unsigned Supported() override
    {
        // Translated bit by bit because the two sets of flags are separate. SDL features without a
        // counterpart here, such as springs, are left out.
        unsigned q = SDL_HapticQuery(h_);
        unsigned out = 0;
        out |= (q & SDL_HAPTIC_CONSTANT) ? HapticConstant : 0;
        out |= (q & SDL_HAPTIC_RAMP) ? HapticRamp : 0;
        out |= (q & SDL_HAPTIC_SINE) ? HapticSine : 0;
        out |= (q & SDL_HAPTIC_TRIANGLE) ? HapticTriangle : 0;
        out |= (q & SDL_HAPTIC_SAWTOOTHUP) ? HapticSawtoothUp : 0;
        out |= (q & SDL_HAPTIC_SAWTOOTHDOWN) ? HapticSawtoothDown : 0;
        out |= (q & SDL_HAPTIC_GAIN) ? HapticGain : 0;
        out |= (q & SDL_HAPTIC_AUTOCENTER) ? HapticAutocenter : 0;
        return out;
    }
    // Returns SDL's id for the effect, or a negative value on failure. The update, run and destroy
    // calls take that id.
    int NewEffect(const HapticEffect &e) override
    {
        SDL_HapticEffect s = ToSdl(e);
        return SDL_HapticNewEffect(h_, &s);
    }
    // SDL cannot change the type of an existing effect, so e must have the type the effect was
    // created with.
    int UpdateEffect(int id, const HapticEffect &e) override
    {
        SDL_HapticEffect s = ToSdl(e);
        return SDL_HapticUpdateEffect(h_, id, &s);
    }
    int RunEffect(int id, std::uint32_t iterations) override
    {
        // The count goes to SDL unchanged, so SDL_HAPTIC_INFINITY, the largest 32-bit value,
        // repeats the effect until it is stopped.
        return SDL_HapticRunEffect(h_, id, iterations);
    }
    void DestroyEffect(int id) override { SDL_HapticDestroyEffect(h_, id); }
    int SetGain(int percent) override { return SDL_HapticSetGain(h_, percent); }
    int SetAutocenter(int percent) override { return SDL_HapticSetAutocenter(h_, percent); }

private:
    static void Direction(SDL_HapticDirection &d, const HapticEffect &e)
    {
        // In Cartesian form only the direction of the vector counts, not its length, so the values
        // need no scaling; strength travels in the level or magnitude.
        d.type = SDL_HAPTIC_CARTESIAN;
        d.dir[0] = e.direction[0];
        d.dir[1] = e.direction[1];
        d.dir[2] = e.direction[2];
    }
    // SDL_HapticEffect is a union: type says which member SDL reads, so each case must fill the
    // member that belongs to the type it sets.
    static SDL_HapticEffect ToSdl(const HapticEffect &e)
    {
        SDL_HapticEffect s;
        // Fields not set below, such as the delay and the attack and fade times, must be zero;
        // otherwise SDL would act on leftover stack contents.
        SDL_zero(s);
        Uint32 length = e.lengthMs;
        switch (e.type) {
        case HapticEffect::Type::Constant:
            s.type = SDL_HAPTIC_CONSTANT;
            Direction(s.constant.direction, e);
            s.constant.length = length;
            s.constant.level = e.level;
            break;
        case HapticEffect::Type::Ramp:
            s.type = SDL_HAPTIC_RAMP;
            Direction(s.ramp.direction, e);
            s.ramp.length = length;
            s.ramp.start = e.start;
            s.ramp.end = e.end;
            break;
        // Takes the periodic types, which share one SDL structure. The last branch of the chain is
        // a catch-all: a type not named here would play as a falling sawtooth, so a new one needs
        // its own case.
        default:
            s.type = e.type == HapticEffect::Type::Sine    ? SDL_HAPTIC_SINE
                : e.type == HapticEffect::Type::Triangle   ? SDL_HAPTIC_TRIANGLE
                : e.type == HapticEffect::Type::SawtoothUp ? SDL_HAPTIC_SAWTOOTHUP
                                                           : SDL_HAPTIC_SAWTOOTHDOWN;
            Direction(s.periodic.direction, e);
            s.periodic.length = length;
            s.periodic.magnitude = e.magnitude;
            s.periodic.offset = e.offset;
            s.periodic.phase = e.phase;
            s.periodic.period = e.periodMs;
            break;
        }
        return s;
    }

    SDL_Haptic *h_;
};

// Each open device is shown each event; the kind is the first thing Handle tests to pick out its
// own input.
enum class Kind { Keyboard, Mouse, Joystick };

class SdlDevice;
std::vector<SdlDevice *> Devices; // open devices, for the event watch
int SDLCALL Watch(void *, SDL_Event *event);

class SdlDevice : public QueuedDevice {
public:
    // Devices are opened and released on the main thread only. SDL's
    // watch list is changed outside our lock, since SDL holds its own lock
    // while it calls the watch.
    SdlDevice(WindowQuery &query, Kind kind)
        : QueuedDevice(query, Lock)
        , kind_(kind)
    {
        bool first = false;
        {
            std::lock_guard<std::recursive_mutex> hold(Lock);
            first = Devices.empty();
            Devices.push_back(this);
        }
        // One watch serves all devices, so it is installed only when the list goes from empty to
        // one entry, and taken out when the last device leaves.
        if (first) {
            SDL_AddEventWatch(Watch, nullptr);
        }
    }
    ~SdlDevice() override
    {
        bool last = false;
        {
            std::lock_guard<std::recursive_mutex> hold(Lock);
            // Done before the handles below are closed, so Watch cannot pass an event to a device
            // that is being taken apart.
            Devices.erase(std::remove(Devices.begin(), Devices.end(), this), Devices.end());
            last = Devices.empty();
        }
        if (last) {
            SDL_DelEventWatch(Watch, nullptr);
        }
        // The haptic handle was opened from the joystick, so it is closed before the joystick, and
        // the joystick before its subsystem. A haptic device supplied by Opener is not owned and
        // is left alone.
        ownedHaptic_.reset();
        // With a controller open, joystick_ is only borrowed from it. Closing the controller
        // closes both, and closing joystick_ as well would release it twice.
        if (pad_) {
            SDL_GameControllerClose(pad_);
        } else if (joystick_) {
            SDL_JoystickClose(joystick_);
        }
        if (subsystem_) {
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
        }
    }

    // Opens SDL joystick `index`; false when SDL cannot.
    bool OpenJoystick(int index, bool hapticAvailable)
    {
        // Each open stick holds the subsystem, so that it outlives the
        // directory if it must.
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
            return false;
        }
        // Set before anything else can fail, so the destructor gives the subsystem back even if
        // the stick does not open. SDL counts these calls, hence one quit for each successful
        // init.
        subsystem_ = true;
        if (SDL_IsGameController(index)) {
            pad_ = SDL_GameControllerOpen(index);
            joystick_ = pad_ ? SDL_GameControllerGetJoystick(pad_) : nullptr;
        }
        // Covers both a stick without a mapping and a controller that would not open. pad_ stays
        // null, which makes Handle follow the raw joystick events instead of the controller ones.
        if (!joystick_) {
            pad_ = nullptr;
            joystick_ = SDL_JoystickOpen(index);
        }
        if (!joystick_) {
            return false;
        }
        // Events name the stick by this id, which stays the same while it is connected; index is
        // only good for opening it.
        id_ = SDL_JoystickInstanceID(joystick_);
        name_ = Latin1(SDL_JoystickName(joystick_));
        caps_.devType = MakeDevType(KindJoystick, SubtypeFor(SDL_JoystickGetType(joystick_)), true);
        if (pad_) {
            // The mapped layout is the same for every pad, whatever the hardware has. Ten buttons
            // match the Order table in PadButton, whose targets run from 0 to 9, and the direction
            // pad is the one hat.
            caps_.axes = 5; // X, Y, Z (triggers), Rx, Ry
            caps_.buttons = 10;
            caps_.povs = 1;
        } else {
            // The upper limits here, 8 axes, 32 buttons and 4 hats, are the ones Handle applies to
            // incoming events, so change them together. SDL's negative error result becomes 0.
            caps_.axes
                = static_cast<std::uint32_t>(std::clamp(SDL_JoystickNumAxes(joystick_), 0, 8));
            caps_.buttons
                = static_cast<std::uint32_t>(std::clamp(SDL_JoystickNumButtons(joystick_), 0, 32));
            caps_.povs
                = static_cast<std::uint32_t>(std::clamp(SDL_JoystickNumHats(joystick_), 0, 4));
        }
        // An opener that is set decides alone: it is asked even without SDL haptics, and if it
        // returns none, SDL is not tried. The device does not own what it returns.
        if (Opener) {
            haptic_ = Opener(name_);
        } else if (hapticAvailable && SDL_JoystickIsHaptic(joystick_) == 1) {
            // If SDL cannot open the haptic side, haptic_ stays null and the stick still works,
            // only without force effects.
            if (SDL_Haptic *h = SDL_HapticOpenFromJoystick(joystick_)) {
                ownedHaptic_ = std::make_unique<SdlHaptic>(h);
                haptic_ = ownedHaptic_.get();
            }
        }
        return true;
    }

    // For keyboard and mouse, which have no SDL handle to open: their input comes with the
    // window's events, so a name and capabilities are enough.
    void SetSystem(
        const char *name, std::uint32_t devType, std::uint32_t axes, std::uint32_t buttons)
    {
        name_ = name;
        caps_.devType = devType;
        caps_.axes = axes;
        caps_.buttons = buttons;
    }

    Result GetCapabilities(DeviceCaps &caps) override
    {
        // Watch changes gone_ while holding the same lock.
        std::lock_guard<std::recursive_mutex> hold(Lock);
        caps = caps_;
        // The flags are rebuilt on each call, so an unplugged stick stops reporting itself as
        // attached while its other capabilities stay readable.
        caps.flags = gone_ ? 0 : CapsAttached;
        if (haptic_ && !HapticEffectTypes(haptic_->Supported()).empty()) {
            caps.flags |= CapsForceFeedback;
        }
        return Ok;
    }

    Result GetProductName(std::string &name) override
    {
        name = name_;
        return Ok;
    }

    void Handle(const SDL_Event &e);

private:
    void PadButton(int button, bool down);

    Kind kind_;
    // True while this device holds its own count on SDL's joystick subsystem.
    bool subsystem_ = false;
    SDL_Joystick *joystick_ = nullptr;
    // Chooses the event family: with a controller open Handle takes the controller events,
    // otherwise the raw joystick ones.
    SDL_GameController *pad_ = nullptr;
    SDL_JoystickID id_ = -1;
    std::string name_;
    DeviceCaps caps_;
    std::unique_ptr<Haptic> ownedHaptic_;
    bool gone_ = false;
    // SDL reports the direction pad as four separate buttons but the game's hat is a single angle,
    // so the held directions are remembered and combined on each change.
    bool dpad_[4] = {}; // up, down, left, right
    // Last raw value of the left and right trigger. An event carries only one of them, and the
    // shared axis needs both.
    int triggers_[2] = {};
};

void SdlDevice::PadButton(int button, bool down)
{
    // Buttons in the order a pad's driver numbers them elsewhere.
    static const int Order[] = {
        0,  // A
        1,  // B
        2,  // X
        3,  // Y
        6,  // Back
        -1, // Guide
        7,  // Start
        8,  // left stick
        9,  // right stick
        4,  // left shoulder
        5,  // right shoulder
    };
    // Relies on SDL numbering the four directions in a row as up, down, left, right, which is also
    // the order of dpad_. With up held, pressing right sends 4500; letting go of up then sends
    // 9000.
    if (button >= SDL_CONTROLLER_BUTTON_DPAD_UP && button <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT) {
        dpad_[button - SDL_CONTROLLER_BUTTON_DPAD_UP] = down;
        PushPov(JoyOffset::Pov0, HatAngle(dpad_[0], dpad_[3], dpad_[1], dpad_[2]));
        return;
    }
    // Drops the guide button, marked -1, and any button past the shoulders. The right shoulder,
    // number 10 in SDL, goes out as Button0 + 5.
    if (button >= 0 && button < static_cast<int>(std::size(Order)) && Order[button] >= 0) {
        PushButton(JoyOffset::Button0 + static_cast<std::uint32_t>(Order[button]), down);
    }
}

// Runs with Lock held, called by Watch for every event SDL queues. It filters by device and
// translates; whether the event is kept depends on the acquire state, which the Push methods
// check.
void SdlDevice::Handle(const SDL_Event &e)
{
    // Raw axes are assigned by number alone, since an unmapped stick does not say what they mean:
    // axis 3 always becomes Rx.
    static const std::uint32_t AxisOffsets[8] = { JoyOffset::X, JoyOffset::Y, JoyOffset::Z,
        JoyOffset::Rx, JoyOffset::Ry, JoyOffset::Rz, JoyOffset::Slider0, JoyOffset::Slider1 };
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // SDL repeats the key-down while a key is held. Those are skipped, so the game sees one
        // press and one release.
        if (kind_ == Kind::Keyboard && !e.key.repeat) {
            if (std::uint8_t scan = ScanCodeFor(e.key.keysym.scancode)) {
                PushButton(scan, e.type == SDL_KEYDOWN);
            }
        }
        break;
    case SDL_MOUSEMOTION:
        // SDL also makes up mouse events from touches; they carry this id and are ignored, as for
        // the wheel and buttons below.
        if (kind_ == Kind::Mouse && e.motion.which != SDL_TOUCH_MOUSEID) {
            PushRelative(MouseOffset::X, e.motion.xrel);
            PushRelative(MouseOffset::Y, e.motion.yrel);
        }
        break;
    case SDL_MOUSEWHEEL:
        if (kind_ == Kind::Mouse && e.wheel.which != SDL_TOUCH_MOUSEID) {
            // With reversed scrolling SDL hands over negated amounts and marks them as flipped;
            // negating again restores the wheel's physical direction.
            int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            // SDL counts notches while the device reports 120 units to a notch, so two notches
            // back become -240.
            PushWheel(y * 120);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (kind_ == Kind::Mouse && e.button.which != SDL_TOUCH_MOUSEID) {
            int b = e.button.button;
            // SDL numbers left, middle, right as 1, 2, 3, but the device wants left, right, middle
            // as 0, 1, 2. Further buttons just move down by one, so SDL's button 4 becomes 3.
            int index = b == SDL_BUTTON_LEFT ? 0
                : b == SDL_BUTTON_RIGHT      ? 1
                : b == SDL_BUTTON_MIDDLE     ? 2
                                             : b - 1;
            if (index >= 0 && index < 8) {
                PushButton(MouseOffset::Button0 + static_cast<std::uint32_t>(index),
                    e.type == SDL_MOUSEBUTTONDOWN);
            }
        }
        break;
    case SDL_JOYAXISMOTION:
        // SDL sends a mapped pad's input both as joystick and as controller events. The pad_ test
        // here and its opposite further down let only one of them through, or each movement would
        // count twice.
        if (kind_ == Kind::Joystick && !pad_ && e.jaxis.which == id_ && e.jaxis.axis < 8) {
            PushAxis(AxisOffsets[e.jaxis.axis], e.jaxis.value);
        }
        break;
    case SDL_JOYHATMOTION:
        if (kind_ == Kind::Joystick && !pad_ && e.jhat.which == id_ && e.jhat.hat < 4) {
            unsigned v = e.jhat.value;
            // Each hat takes four bytes in the data format, so hat 2 is at Pov0 + 8. Buttons take
            // one byte each.
            PushPov(JoyOffset::Pov0 + 4u * e.jhat.hat,
                HatAngle(v & SDL_HAT_UP, v & SDL_HAT_RIGHT, v & SDL_HAT_DOWN, v & SDL_HAT_LEFT));
        }
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (kind_ == Kind::Joystick && !pad_ && e.jbutton.which == id_ && e.jbutton.button < 32) {
            PushButton(JoyOffset::Button0 + e.jbutton.button, e.type == SDL_JOYBUTTONDOWN);
        }
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (kind_ == Kind::Joystick && pad_ && e.caxis.which == id_) {
            switch (e.caxis.axis) {
            case SDL_CONTROLLER_AXIS_LEFTX:
                PushAxis(JoyOffset::X, e.caxis.value);
                break;
            case SDL_CONTROLLER_AXIS_LEFTY:
                PushAxis(JoyOffset::Y, e.caxis.value);
                break;
            case SDL_CONTROLLER_AXIS_RIGHTX:
                PushAxis(JoyOffset::Rx, e.caxis.value);
                break;
            case SDL_CONTROLLER_AXIS_RIGHTY:
                PushAxis(JoyOffset::Ry, e.caxis.value);
                break;
            case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                // Triggers rest at 0 and share one centred axis: the left
                // one pushes it up, the right one down.
                triggers_[e.caxis.axis - SDL_CONTROLLER_AXIS_TRIGGERLEFT] = e.caxis.value;
                // With the left trigger at 20000 and the right at 5000 the axis reads 15000; both
                // fully pressed cancel to 0. The clamp keeps the difference within the range
                // PushAxis takes.
                PushAxis(JoyOffset::Z, std::clamp(triggers_[0] - triggers_[1], -32768, 32767));
                break;
            default:
                break;
            }
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (kind_ == Kind::Joystick && pad_ && e.cbutton.which == id_) {
            PadButton(e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
        }
        break;
    case SDL_JOYDEVICEREMOVED:
        // For a removal, which holds the instance id, so it can be compared with id_ directly.
        if (kind_ == Kind::Joystick && e.jdevice.which == id_) {
            // Only marks the loss. The SDL handles stay open until the device is released, so its
            // owner can still call it.
            gone_ = true;
            Removed();
        }
        break;
    case SDL_WINDOWEVENT:
        // Window() is null until the game has set a cooperative level, and such a device has no
        // focus to lose.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && Window()) {
            auto *sdl = static_cast<SDL_Window *>(window::NativeHandle(Window()));
            // The event must be for this device's window, and the window layer must agree that the
            // window is no longer active; otherwise the device keeps its data.
            if (sdl && SDL_GetWindowID(sdl) == e.window.windowID && !window::IsActive(Window())) {
                FocusLost();
            }
        }
        break;
    default:
        break;
    }
}

// SDL calls this on the thread that adds the event. The lock is held for the whole walk, so the
// list cannot change under the loop from another thread.
int SDLCALL Watch(void *, SDL_Event *event)
{
    std::lock_guard<std::recursive_mutex> hold(Lock);
    for (SdlDevice *d : Devices) {
        d->Handle(*event);
    }
    // SDL ignores the result of an event watch, so this does not filter anything: the event still
    // reaches the normal queue.
    return 1;
}

// Returns nullptr when there is no native window or SDL runs on something other than X11, such as
// Wayland. The display belongs to SDL and must not be closed by the caller.
void *X11DisplayOf(window::Window *window)
{
    auto *sdl = static_cast<SDL_Window *>(window::NativeHandle(window));
    if (!sdl) {
        return nullptr;
    }
    SDL_SysWMinfo info;
    // SDL checks this version to know the structure's layout and refuses the call if it is not
    // filled in.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(sdl, &info) && info.subsystem == SDL_SYSWM_X11) {
        return info.info.x11.display;
    }
    return nullptr;
}

// Lists and opens devices. The two flags say which SDL subsystems were started for this directory;
// they decide both what it offers and what its destructor has to give back.
class SdlDirectory : public DirectInput {
public:
    SdlDirectory(window::Window *window, WindowQuery &query, bool joysticks, bool haptic)
        : window_(window)
        , query_(query)
        , joysticks_(joysticks)
        , haptic_(haptic)
    {
    }
    ~SdlDirectory() override
    {
        // Gives back just what Create managed to start, in reverse order. Sticks still open hold
        // their own count on the joystick subsystem and keep working.
        if (haptic_) {
            SDL_QuitSubSystem(SDL_INIT_HAPTIC);
        }
        if (joysticks_) {
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
        }
    }

    Result EnumDevices(const std::function<bool(const DeviceInstance &)> &callback) override
    {
        int count = joysticks_ ? SDL_NumJoysticks() : 0;
        // Checked before the first callback, so a caller never gets half a list together with an
        // error.
        if (count < 0) {
            return Generic;
        }
        if (!callback({ SysKeyboard, MakeDevType(KindKeyboard, 0, false), "Keyboard" })) {
            return Ok;
        }
        if (!callback({ SysMouse, MakeDevType(KindMouse, 0, false), "Mouse" })) {
            return Ok;
        }
        for (int i = 0; i < count; i++) {
            DeviceInstance d;
            // Id, type and name are all read by index without opening the stick, so listing does
            // not take hold of any device.
            d.instance = InstanceFor(SDL_JoystickGetDeviceInstanceID(i));
            d.devType = MakeDevType(KindJoystick, SubtypeFor(SDL_JoystickGetDeviceType(i)), true);
            d.productName = Latin1(SDL_JoystickNameForIndex(i));
            if (!callback(d)) {
                break;
            }
        }
        return Ok;
    }

    Result CreateDevice(std::uint64_t instance, std::unique_ptr<Device> &device) override
    {
        device.reset();
        if (instance == SysKeyboard) {
            auto d = std::make_unique<SdlDevice>(query_, Kind::Keyboard);
            d->SetSystem("Keyboard", MakeDevType(KindKeyboard, 0, false), 0, 128);
            device = std::move(d);
            return Ok;
        }
        if (instance == SysMouse) {
            // SDL cannot tell how many buttons a mouse has; X11 passes five
            // (and a wheel) to every client.
            auto d = std::make_unique<SdlDevice>(query_, Kind::Mouse);
            d->SetSystem("Mouse", MakeDevType(KindMouse, 0, false), 3, 5);
            device = std::move(d);
            return Ok;
        }
        // Searches again by instance id, because indices may have moved since the listing. A stick
        // unplugged in the meantime is not found and ends in Generic.
        int count = joysticks_ ? SDL_NumJoysticks() : 0;
        for (int i = 0; i < count; i++) {
            if (InstanceFor(SDL_JoystickGetDeviceInstanceID(i)) != instance) {
                continue;
            }
            auto d = std::make_unique<SdlDevice>(query_, Kind::Joystick);
            // On failure d is destroyed here, which takes it off the event list and gives back the
            // subsystem if it had got that far.
            if (!d->OpenJoystick(i, haptic_)) {
                return Generic;
            }
            device = std::move(d);
            return Ok;
        }
        return Generic;
    }

    std::uint16_t KeyboardLanguage() override
    {
        return SessionKeyboardLanguage(X11DisplayOf(window_));
    }

private:
    window::Window *window_;
    WindowQuery &query_;
    bool joysticks_;
    bool haptic_;
};

// Is its own WindowQuery: directories and devices keep a reference to this object, so it has to
// outlive them all.
class SdlBackendImpl : public Backend, public WindowQuery {
public:
    Result Create(window::Window *window, std::unique_ptr<DirectInput> &out) override
    {
        out.reset();
        // Whether a joystick may deliver is decided by acquiring, which
        // follows the window's focus; SDL must not filter on its own.
        // Keyboard and mouse come with the window's events, so a machine
        // where SDL cannot look for joysticks (or force feedback) still has
        // them.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // These subsystem calls return 0 on success. A failure is logged and turns into a flag, so
        // Create itself still returns Ok.
        bool joysticks = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
        if (!joysticks) {
            LogLine("Input: no joysticks (%s)\n", SDL_GetError());
        }
        // Tried only with joysticks present, because force effects are opened through a joystick.
        bool haptic = joysticks && SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
        if (joysticks && !haptic) {
            LogLine("Input: no force feedback (%s)\n", SDL_GetError());
        }
        out = std::make_unique<SdlDirectory>(window, *this, joysticks, haptic);
        return Ok;
    }

    bool WindowVisible(window::Window *window) override
    {
        auto *sdl = static_cast<SDL_Window *>(window::NativeHandle(window));
        return sdl && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN) != 0;
    }

    bool WindowActive(window::Window *window) override
    {
        return window && window::IsActive(window);
    }
};

} // namespace

Backend &SdlBackend()
{
    // Created on first use, and the same object on every call, so the references kept by
    // directories and devices stay valid after Create returns.
    static SdlBackendImpl backend;
    return backend;
}

void SetHapticOpener(HapticOpener opener)
{
    std::lock_guard<std::recursive_mutex> hold(Lock);
    // Affects sticks opened from now on; those already open keep the haptic device they have. An
    // empty function brings back SDL's own.
    Opener = std::move(opener);
}

// ---- VirtualJoystick ----

VirtualJoystick::VirtualJoystick(const char *name, int axes, int buttons, int hats, bool gamepad)
    : name_(name)
{
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
        return;
    }
    // Tells the destructor that there is a subsystem count to give back, even if attaching the
    // stick fails below.
    initialised_ = true;
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = static_cast<Uint16>(
        gamepad ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_FLIGHT_STICK);
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    desc.nhats = static_cast<Uint16>(hats);
    if (gamepad) {
        // Marks the first buttons as present: 11 buttons give 0x7FF. Shifting a 32-bit value by 32
        // is undefined in C++, so 32 and more take the full mask directly.
        desc.button_mask = buttons >= 32 ? 0xFFFFFFFFu : (1u << buttons) - 1;
        desc.axis_mask = axes >= 32 ? 0xFFFFFFFFu : (1u << axes) - 1;
    }
    // Points into the member and not at the constructor's argument, so the text lives as long as
    // this object.
    desc.name = name_.c_str();
    int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) {
        // Failure is not reported. The setters and Detach test joystick_ before they use it.
        return;
    }
    joystick_ = SDL_JoystickOpen(index);
}

VirtualJoystick::~VirtualJoystick()
{
    // The stick must be closed and detached while the subsystem is still running.
    Detach();
    if (initialised_) {
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }
}

// Acts as unplugging the stick. It can be called more than once: joystick_ is null after the first
// time, and the destructor's call then does nothing.
void VirtualJoystick::Detach()
{
    auto *j = static_cast<SDL_Joystick *>(joystick_);
    if (!j) {
        return;
    }
    // Read before the handle is closed, since the id is the only way to find the stick's current
    // index afterwards.
    SDL_JoystickID id = SDL_JoystickInstanceID(j);
    SDL_JoystickClose(j);
    joystick_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); i++) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            SDL_JoystickDetachVirtual(i);
            // Detaching shifts the indices behind it, so the loop must not go on.
            break;
        }
    }
}

void VirtualJoystick::SetAxis(int axis, int value)
{
    if (joystick_) {
        // Without the clamp the cast would wrap: 40000 would arrive as -25536, a push the other
        // way. The new value becomes an event when SDL next updates its joysticks.
        SDL_JoystickSetVirtualAxis(static_cast<SDL_Joystick *>(joystick_), axis,
            static_cast<Sint16>(std::clamp(value, -32768, 32767)));
    }
}

void VirtualJoystick::SetButton(int button, bool down)
{
    if (joystick_) {
        SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick *>(joystick_), button, down ? 1 : 0);
    }
}

void VirtualJoystick::SetHat(int hat, unsigned directions)
{
    Uint8 v = 0;
    // Translates flag by flag, so the Hat constants need not match SDL's bits. HatUp with HatRight
    // sets both SDL bits, which Handle turns into 4500 on an unmapped stick.
    v |= (directions & HatUp) ? SDL_HAT_UP : 0;
    v |= (directions & HatRight) ? SDL_HAT_RIGHT : 0;
    v |= (directions & HatDown) ? SDL_HAT_DOWN : 0;
    v |= (directions & HatLeft) ? SDL_HAT_LEFT : 0;
    if (joystick_) {
        SDL_JoystickSetVirtualHat(static_cast<SDL_Joystick *>(joystick_), hat, v);
    }
}

} // namespace platform::input
