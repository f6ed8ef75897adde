// The input devices as the game's input layer expects them: a device
// directory that lists and opens devices, and devices that deliver buffered
// events in fixed data formats (a scan code per key, axis values shaped by
// dead zone, saturation and range), with acquire rules tied to the window's
// focus, result codes, and force effects. Backed by SDL2 (keyboard, mouse,
// joysticks, haptics) or by a scripted backend for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::window {
struct Window;
}

namespace platform::input {

// Results of every device call; the game logs them as 8 hex digits. Values
// with the top bit clear are successes.
using Result = std::uint32_t;
constexpr Result Ok = 0;
constexpr Result NoEffect = 1;       // e.g. acquiring a device that is acquired
constexpr Result BufferOverflow = 1; // a read after events had to be dropped
constexpr Result NotAcquired = 0x8007000C;
constexpr Result InputLost = 0x8007001E;
constexpr Result OtherAppHasPriority = 0x80070005;
constexpr Result Generic = 0x80004005;
constexpr Result Unsupported = 0x80004001;
constexpr Result InvalidParam = 0x80070057;
inline bool Succeeded(Result r)
{
    return (r & 0x80000000u) == 0;
}

// The device type word: kind in the low byte, subtype in the next, and the
// HID flag.
enum DeviceKind : std::uint32_t {
    KindDevice = 1,
    KindMouse = 2,
    KindKeyboard = 3,
    KindJoystick = 4
};
enum JoystickSubtype : std::uint32_t {
    SubtypeUnknown = 1,
    SubtypeNormal = 2,
    SubtypeFlightstick = 3,
    SubtypeGamepad = 4,
    SubtypeRudder = 5,
    SubtypeWheel = 6,
    SubtypeHeadtracker = 7,
};
constexpr std::uint32_t DevTypeHid = 0x00010000;
constexpr std::uint32_t MakeDevType(std::uint32_t kind, std::uint32_t subtype, bool hid)
{
    return kind | (subtype << 8) | (hid ? DevTypeHid : 0u);
}

// Instance identifiers. Joysticks get ids whose low 32 bits are never zero;
// the system keyboard and mouse have fixed ones.
constexpr std::uint64_t SysKeyboard = 0xFFFFFFF1u;
constexpr std::uint64_t SysMouse = 0xFFFFFFF2u;

struct DeviceInstance {
    std::uint64_t instance = 0;
    std::uint32_t devType = 0;
    std::string productName; // single-byte (Latin-1), '?' for other characters
};

constexpr std::uint32_t CapsAttached = 0x1;
constexpr std::uint32_t CapsForceFeedback = 0x100;
struct DeviceCaps {
    std::uint32_t flags = 0;
    std::uint32_t devType = 0;
    std::uint32_t axes = 0;
    std::uint32_t buttons = 0;
    std::uint32_t povs = 0;
};

// One buffered event: where in the data format it lands and its value.
// Buttons and keys: bit 7 of data set while down. Axes: the shaped value as
// a signed 32-bit number. Point-of-view hats: hundredths of a degree
// clockwise from north, PovCentred when centred.
struct DeviceEvent {
    std::uint32_t offset = 0;
    std::uint32_t data = 0;
};
constexpr std::uint32_t DownBit = 0x80;
constexpr std::uint32_t PovCentred = 0xFFFFFFFFu;
constexpr std::uint32_t ReadAll = 0xFFFFFFFFu; // event count for a flush

enum class DataFormat { None, Keyboard, Mouse, Joystick };
// Keyboard events have the scan code as their offset.
namespace MouseOffset {
constexpr std::uint32_t X = 0, Y = 4, Wheel = 8, Button0 = 12; // buttons 0..7
}
namespace JoyOffset {
constexpr std::uint32_t X = 0, Y = 4, Z = 8, Rx = 12, Ry = 16, Rz = 20;
constexpr std::uint32_t Slider0 = 24, Slider1 = 28;
constexpr std::uint32_t Pov0 = 32;    // hats 0..3 at 32, 36, 40, 44
constexpr std::uint32_t Button0 = 48; // buttons 0..31 at 48..79
} // namespace JoyOffset

// Cooperative levels (bits).
constexpr unsigned CoopExclusive = 1, CoopNonExclusive = 2, CoopForeground = 4, CoopBackground = 8;

enum class Property {
    BufferSize, // events the device keeps between reads (at least 256 are kept)
    AxisMode,   // AxisAbsolute or AxisRelative
    AutoCenter, // 0 off, 1 on
    DeadZone,   // 0..10000 of each axis' half range, for every axis
    Saturation, // 0..10000, for every axis
    Granularity // read only: units per wheel notch (offset MouseOffset::Wheel)
};
constexpr std::int32_t AxisAbsolute = 1, AxisRelative = 0;

// Force effects.
enum class EffectType { Constant, Ramp, Periodic };
enum class Waveform { None, Square, Sine, Triangle, SawtoothUp, SawtoothDown };
struct EffectInfo {
    EffectType type = EffectType::Constant;
    Waveform waveform = Waveform::None;
    std::string name;
};
// Durations and periods in microseconds; levels and gain 0..10000; the
// direction is cartesian over the X and Y axes.
struct EffectParameters {
    std::uint32_t durationUs = 0;
    std::uint32_t gain = 10000;
    std::int32_t direction[2] = { 10000, 0 };
    std::int32_t constantMagnitude = 0;
    std::int32_t rampStart = 0, rampEnd = 0;
    std::uint32_t periodicMagnitude = 0;
    std::int32_t periodicOffset = 0;
    std::uint32_t periodicPhase = 0;
    std::uint32_t periodUs = 0;
};
constexpr unsigned ParamDuration = 1, ParamDirection = 2, ParamTypeSpecific = 4;

class Effect {
public:
    virtual ~Effect() = default; // releases the effect
    virtual Result SetParameters(const EffectParameters &params, unsigned which) = 0;
    virtual Result Start(std::uint32_t iterations) = 0;
};

// One opened device. Destroying it releases it (and unacquires it).
class Device {
public:
    virtual ~Device() = default;
    virtual Result SetCooperativeLevel(window::Window *window, unsigned flags) = 0;
    virtual Result SetDataFormat(DataFormat format) = 0;
    virtual Result SetProperty(Property property, std::int32_t value) = 0;
    // The value range of every axis.
    virtual Result SetRange(std::int32_t low, std::int32_t high) = 0;
    virtual Result GetProperty(Property property, std::uint32_t offset, std::int32_t &value) = 0;
    virtual Result GetCapabilities(DeviceCaps &caps) = 0;
    virtual Result GetProductName(std::string &name) = 0;
    // Data flows only while acquired. A foreground device can be acquired
    // only while the window is active and loses its data when the window
    // loses focus (InputLost once, then NotAcquired).
    virtual Result Acquire() = 0;
    virtual Result Unacquire() = 0;
    virtual Result Poll() = 0;
    // Takes up to count events, oldest first, and sets count to how many.
    // A null buffer discards them; peek leaves them in place.
    virtual Result GetDeviceData(DeviceEvent *buffer, std::uint32_t &count, bool peek) = 0;
    virtual Result EnumEffects(std::vector<EffectInfo> &effects) = 0;
    virtual Result CreateEffect(
        const EffectInfo &info, const EffectParameters &params, std::unique_ptr<Effect> &effect)
        = 0;
};

// The device directory, one per input layer.
class DirectInput {
public:
    virtual ~DirectInput() = default;
    // Calls back once per attached device until the callback returns false.
    virtual Result EnumDevices(const std::function<bool(const DeviceInstance &)> &callback) = 0;
    virtual Result CreateDevice(std::uint64_t instance, std::unique_ptr<Device> &device) = 0;
    // The language identifier of the keyboard layout in use now: primary
    // language in the low 10 bits, sublanguage in the high 6.
    virtual std::uint16_t KeyboardLanguage() = 0;
};

// Where directories come from: the SDL backend unless a test installs its own.
class Backend {
public:
    virtual ~Backend() = default;
    virtual Result Create(window::Window *window, std::unique_ptr<DirectInput> &out) = 0;
    virtual bool WindowVisible(window::Window *window) = 0;
};
Result DirectInputCreate(window::Window *window, std::unique_ptr<DirectInput> &out);
void SetBackend(Backend *backend); // null restores the SDL backend

// False when the window is missing or not shown (a minimised window counts
// as shown), as the current backend sees it.
bool WindowVisible(window::Window *window);

// The dead zone, saturation and range of a device axis applied to a raw
// value of -32768..32767: inside the dead zone the centre of the range, from
// the saturation on the range's end, linear in between.
std::int32_t ShapeAxis(
    int raw, std::int32_t deadZone, std::int32_t saturation, std::int32_t low, std::int32_t high);

// The language identifier for an XKB layout name and variant ("de", "";
// "rs", "latin"); US English for any layout without its own entry.
std::uint16_t LanguageForXkbLayout(const std::string &layout, const std::string &variant);
// The layout and variant of group `group` from XKB's comma-separated lists.
void PickXkbGroup(const std::string &layouts, const std::string &variants, int group,
    std::string &layout, std::string &variant);
// XKBLAYOUT and XKBVARIANT from the text of /etc/default/keyboard (first entries).
bool ParseKeyboardDefaults(const std::string &text, std::string &layout, std::string &variant);

} // namespace platform::input
