// DI: device creation and enumeration, acquiring, the buffered reads that
// fill the per-frame state, and force-feedback effects.
#include "input/di_input.h"

#include "core/log.h"
#include "core/maths.h"
#include "input/keycodes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace input = platform::input;

namespace {

// The one input object.
DI *DIObject = nullptr;

// Used both as the buffer size given to every device and as the length of the array in ReadDevice,
// so a single read can empty a full device buffer.
constexpr std::uint32_t BufferSize = 32;

// Guards the four-slot joystick arrays: -1, the value for no joystick, is rejected like any other
// index outside 0..3.
bool ValidStick(int stick)
{
    return stick >= 0 && stick < 4;
}

// An overflow counts as success: some events were dropped, but those still in the buffer are
// delivered and have to be processed.
bool Handled(input::Result r)
{
    return r == input::Ok || r == input::BufferOverflow;
}

// One device's part of a frame: poll it (when it is polled), read its buffered events and
// hand each to handle. A device whose input was lost is acquired again for the next frame.
// Not acquired is quiet at the first step (the device waits for the window to be active) and
// a fault after a poll that succeeded; every other failure is logged with its step's name.
template <typename Handle>
void ReadDevice(input::Device &device, bool polled, const std::string &pollStep,
    const std::string &readStep, Handle handle)
{
    // A lost device is only acquired again here, not read a second time, so its events resume at
    // the next PollDevices at the earliest.
    auto failed = [&device](input::Result r, bool quietWhenNotAcquired, const std::string &step) {
        if (r == input::InputLost) {
            device.Acquire();
        } else if (!(quietWhenNotAcquired && r == input::NotAcquired)) {
            Log::Printf("DI::PollDevices %s failed %08X\n", step.c_str(), r);
        }
    };
    if (polled) {
        if (input::Result r = device.Poll(); !Handled(r)) {
            failed(r, true, pollStep);
            return;
        }
    }
    input::DeviceEvent events[BufferSize];
    // n goes in as the capacity of the array and comes back as the number of events filled in,
    // which bounds the loop below.
    std::uint32_t n = BufferSize;
    if (input::Result r = device.GetDeviceData(events, n, false); !Handled(r)) {
        failed(r, !polled, readStep);
        return;
    }
    for (std::uint32_t i = 0; i < n; i++) {
        handle(events[i]);
    }
}

bool IsEmptyId(std::uint64_t id)
{
    // Only the low half decides, so an id with high bits set but a zero low half still counts as a
    // free slot in joystickId.
    return (id & 0xFFFFFFFFu) == 0;
}

// Fills an effect's parameter block with the template every effect is
// created from: 0.1 s at full level along X.
input::EffectParameters Template()
{
    // The ramp fields are left to CreateEffects, which sets them for each effect. PlayForce later
    // replaces the duration, the direction and the type-specific values, while the gain set here
    // stays.
    input::EffectParameters p;
    p.durationUs = 100000;
    p.gain = 10000;
    p.direction[0] = 10000;
    p.direction[1] = 0;
    p.constantMagnitude = 10000;
    p.periodicMagnitude = 10000;
    p.periodicOffset = 0;
    p.periodicPhase = 0;
    p.periodUs = 100000;
    return p;
}

const char *SubtypeText(std::uint32_t subtype)
{
    static const char *const Texts[] = { "\tUnknown subtype", "\tNormal", "\tFlightstick",
        "\tGamepad", "\tRudder", "\tWheel", "\tHeadtracker" };
    // Subtypes count from 1 and the table from 0, so subtype 4 reads Texts[3], the gamepad. Zero
    // and values above 7 get the bogus text instead of an index outside the table.
    return subtype >= 1 && subtype <= 7 ? Texts[subtype - 1] : "\tBogus subtype";
}

} // namespace

// The DI constructor stores the object in DIObject and the Input constructor sets TheInput, so
// both are usable on return. A second call keeps the existing object.
void CreateInputObject()
{
    if (!DIObject) {
        DIObject = new DI;
    }
}

// Deleting runs ~DI, which releases the devices and clears DIObject. Deleting null does nothing,
// so a call without an object has no effect.
void DestroyInputObject()
{
    delete DIObject;
    DIObject = nullptr;
}

DI::DI()
{
    // A further DI made while one exists leaves DIObject alone; the matching test in the
    // destructor keeps it from clearing a pointer that is not its own.
    if (!DIObject) {
        DIObject = this;
    }
}

DI::~DI()
{
    // The devices have to go here, while the object is still a DI: from the Input destructor a
    // virtual call would no longer reach this class.
    ReleaseDevices();
    if (DIObject == this) {
        DIObject = nullptr;
    }
}

// Keeps the last failure for GetErrorStep and GetErrorCode. Steps: 1 creating the input interface,
// 2 enumeration, 3 keyboard, 4 mouse, 5 a joystick. Success does not clear it, so step 5 can be
// set although CreateDevice returned true.
void DI::Fail(int step, input::Result result)
{
    errorStep = step;
    errorCode = result;
}

// ---- keyboard and mouse ----

bool DI::HasKeyboard()
{
    return keyboard != nullptr;
}

// Switching off reports success whenever the device exists. Switching on accepts NoEffect, the
// answer for a device that is already acquired, so repeated calls succeed. EnableMouse and
// EnableJoystick follow the same pattern.
bool DI::EnableKeyboard(bool enable)
{
    if (!keyboard) {
        return false;
    }
    if (!enable) {
        keyboard->Unacquire();
        return true;
    }
    input::Result r = keyboard->Acquire();
    if (r != input::Ok && r != input::NoEffect) {
        Log::Printf("DI::EnableKeyboard Acquire failed %08X\n", r);
        return false;
    }
    return true;
}

// Asks for zero events with no buffer, so nothing is taken from the queue and the result code
// alone tells whether the device is acquired. MouseAcquired and JoystickAcquired use the same
// test.
bool DI::KeyboardAcquired()
{
    std::uint32_t n = 0;
    return keyboard && keyboard->GetDeviceData(nullptr, n, true) == input::Ok;
}

void DI::SetKeyboardLayout(int layout)
{
    BuildKeyTables(layout);
}

bool DI::HasMouse()
{
    return mouse != nullptr;
}

bool DI::MouseHasWheel()
{
    // X and Y are the first two axes, so a third one is taken to be the wheel.
    return mouse && mouseCaps.axes > 2;
}

int DI::MouseButtonCount()
{
    return mouse ? static_cast<int>(mouseCaps.buttons) : 0;
}

bool DI::EnableMouse(bool enable)
{
    if (!mouse) {
        return false;
    }
    if (!enable) {
        mouse->Unacquire();
        return true;
    }
    input::Result r = mouse->Acquire();
    if (r != input::Ok && r != input::NoEffect) {
        Log::Printf("DI::EnableMouse Acquiring failed %08X\n", r);
        return false;
    }
    return true;
}

bool DI::MouseAcquired()
{
    std::uint32_t n = 0;
    return mouse && mouse->GetDeviceData(nullptr, n, true) == input::Ok;
}

// ---- joysticks ----

bool DI::JoystickPresent(int stick)
{
    return ValidStick(stick) && joystick[stick] != nullptr;
}

bool DI::JoystickHasPov(int stick)
{
    return JoystickPresent(stick) && joystickCaps[stick].povs != 0;
}

int DI::JoystickAxisCount(int stick)
{
    return JoystickPresent(stick) ? static_cast<int>(joystickCaps[stick].axes) : 0;
}

int DI::JoystickButtonCount(int stick)
{
    return JoystickPresent(stick) ? static_cast<int>(joystickCaps[stick].buttons) : 0;
}

bool DI::EnableJoystick(int stick, bool enable)
{
    if (!JoystickPresent(stick)) {
        return false;
    }
    if (!enable) {
        joystick[stick]->Unacquire();
        return true;
    }
    input::Result r = joystick[stick]->Acquire();
    if (r != input::Ok && r != input::NoEffect) {
        Log::Printf("DI::EnableJoystick %d failed %08X\n", stick, r);
        return false;
    }
    return true;
}

bool DI::JoystickAcquired(int stick)
{
    std::uint32_t n = 0;
    return JoystickPresent(stick) && joystick[stick]->GetDeviceData(nullptr, n, true) == input::Ok;
}

// Judged by the effects that were really created, not by the capability flag: a stick whose
// effects all failed to create answers false.
bool DI::JoystickHasForceFeedback(int stick)
{
    if (!ValidStick(stick)) {
        return false;
    }
    for (const auto &e : forceEffect[stick]) {
        if (e) {
            return true;
        }
    }
    return false;
}

const char *DI::JoystickName(int stick)
{
    return JoystickPresent(stick) ? joystickName[stick] : nullptr;
}

bool DI::JoystickIsController(int stick)
{
    // Bit 2 of the device type word, which every joystick type sets.
    return JoystickPresent(stick) && (joystickCaps[stick].devType & 4) != 0;
}

bool DI::EnableForceFeedback(int stick, bool on)
{
    if (!ValidStick(stick)) {
        return false;
    }
    // This only gates later PlayForce calls; an effect already started is not stopped.
    // ReleaseDevices turns it back on, so a setting of off has to be applied again after the
    // devices are recreated.
    forceFeedbackEnabled[stick] = on ? 1 : 0;
    return true;
}

bool DI::ForceFeedbackEnabled(int stick)
{
    return ValidStick(stick) && forceFeedbackEnabled[stick] != 0;
}

// Starts one of the effects made by CreateEffects after rewriting its parameters. It returns
// silently when the stick, the effect or a value is unusable, so callers need not ask first
// whether the stick has force feedback. Only x and y of the direction are used.
void DI::PlayForce(
    int stick, int effect, const Vec3 &direction, float magnitude, float seconds, int frequency)
{
    // The comparisons are written negated so that a NaN magnitude or duration is rejected too. A
    // frequency of zero or less is refused for all effects, which also protects the division for
    // the period below.
    if (!ValidStick(stick) || !forceFeedbackEnabled[stick] || effect < 0 || effect >= 8
        || !forceEffect[stick][effect] || !(magnitude > 0.0f) || !(seconds > 0.001f)
        || frequency <= 0) {
        return;
    }
    if (magnitude > 1.0f) {
        magnitude = 1.0f;
    }
    // An hour is far beyond any effect, and keeps the microseconds in range.
    auto duration = static_cast<std::uint32_t>(std::min(seconds, 3600.0f) * 1000000.0f);
    // Levels and directions run to 10000, so a magnitude of 0.5 gives 5000. The clamp above keeps
    // the level within that range.
    auto level = static_cast<std::int32_t>(magnitude * 10000.0f);
    float x = std::isfinite(direction.x) ? direction.x : 0.0f;
    float y = std::isfinite(direction.y) ? direction.y : 0.0f;
    float lengthSquared = x * x + y * y;
    // Squaring large finite components can overflow to infinity. Dividing by the larger one brings
    // both into -1..1, and m cannot be zero here because only huge values reach this branch.
    if (!std::isfinite(lengthSquared)) { // huge components: scale down first
        float m = std::max(std::fabs(x), std::fabs(y));
        x /= m;
        y /= m;
        lengthSquared = x * x + y * y;
    }
    // Only vectors longer than 1 are shortened: (3, 4) becomes (0.6, 0.8) and is sent as 6000 and
    // 8000, while a shorter vector keeps its length.
    if (lengthSquared > 1.0f) {
        float length = std::sqrt(lengthSquared);
        x /= length;
        y /= length;
    }

    // The three parameter blocks are shared by all sticks and effects of a kind, so every value
    // that depends on the call has to be written again before SetParameters.
    input::EffectParameters *params;
    if (effect == ConstantForce) {
        params = &constantForce;
        params->constantMagnitude = level;
    } else if (effect == RampUp || effect == RampDown) {
        params = &rampForce;
        params->rampStart = effect == RampUp ? 0 : level;
        params->rampEnd = effect == RampUp ? level : 0;
    } else {
        params = &periodicForce;
        params->periodicMagnitude = static_cast<std::uint32_t>(level);
        params->periodicOffset = 0;
        params->periodicPhase = 0;
        // The period is in microseconds: a frequency of 20 gives 50000.
        params->periodUs = 1000000u / static_cast<std::uint32_t>(frequency);
    }
    params->durationUs = duration;
    params->direction[0] = static_cast<std::int32_t>(x * 10000.0f);
    params->direction[1] = static_cast<std::int32_t>(y * 10000.0f);

    input::Effect &e = *forceEffect[stick][effect];
    // Only the flagged groups are updated, so the gain keeps the value the effect was created
    // with.
    input::Result r = e.SetParameters(
        *params, input::ParamDuration | input::ParamDirection | input::ParamTypeSpecific);
    if (r != input::Ok) {
        Log::Printf("Error configuring force (%08X)\n", r);
        return;
    }
    // Plays the effect once for the duration just set. A result of 1 is accepted below without a
    // log entry.
    r = e.Start(1);
    if (r != input::Ok && r != 1) {
        Log::Printf("Error playing force (%08X)\n", r);
    }
}

// ---- creation and release ----

bool DI::CreateDevice()
{
    // Starts from nothing, so the function can be called again to pick up devices afresh. A
    // keyboard or mouse failure makes it return false; a joystick failure only leaves that stick's
    // slot empty.
    ReleaseDevices();

    input::Result r = input::DirectInputCreate(window, directInput);
    if (r != input::Ok) {
        Fail(1, r);
        Log::Printf("DI::CreateDevice DirectInputCreate failed %08X\n", r);
        return false;
    }

    // The ids outlive ReleaseDevices, so they are cleared here; otherwise sticks from an earlier
    // enumeration would keep their slots.
    for (auto &id : joystickId) {
        id = 0;
    }
    r = directInput->EnumDevices([this](const input::DeviceInstance &d) {
        const char *name = d.productName.c_str();
        // The low byte of the type word is the kind of device, the next byte its subtype, and the
        // HID mark is a separate flag.
        switch (d.devType & 0xFF) {
        case input::KindDevice:
            Log::Printf(
                (d.devType & input::DevTypeHid) ? "HID Device (%s)\n" : "Unknown Device Type(%s)\n",
                name);
            break;
        case input::KindMouse:
            Log::Printf("Mouse (%s)\n", name);
            break;
        case input::KindKeyboard:
            Log::Printf("Keyboard (%s)\n", name);
            break;
        case input::KindJoystick:
            Log::Printf("Joystick (%s)\n", name);
            Log::Printf("%s", SubtypeText((d.devType >> 8) & 0xFF));
            Log::Printf((d.devType & input::DevTypeHid) ? " (HID)\n" : "\n");
            // Each joystick takes the first free slot in enumeration order, and that slot is its
            // stick number from then on. A fifth joystick is logged but finds no slot and is not
            // opened.
            for (auto &id : joystickId) {
                if (IsEmptyId(id)) {
                    id = d.instance;
                    break;
                }
            }
            break;
        default:
            break;
        }
        return true;
    });
    if (r != input::Ok) {
        directInput.reset();
        Fail(2, r);
        Log::Printf("DI::CreateDevice EnumDevices failed %08X\n", r);
        return false;
    }

    r = directInput->CreateDevice(input::SysKeyboard, keyboard);
    if (r != input::Ok) {
        Fail(3, r);
        Log::Printf("DI::CreateDevice CreateDevice[Keyboard] failed %08X\n", r);
        return false;
    }
    keyboard->SetCooperativeLevel(window, input::CoopNonExclusive | input::CoopForeground);
    keyboard->SetDataFormat(input::DataFormat::Keyboard);
    // Without a buffer size DirectInput queues no events, and PollDevices reads nothing but queued
    // events. The size has to be set before the device is acquired.
    keyboard->SetProperty(input::Property::BufferSize, BufferSize);
    Log::Printf("Keyboard OK\n");

    r = directInput->CreateDevice(input::SysMouse, mouse);
    if (r != input::Ok) {
        Fail(4, r);
        Log::Printf("DI::CreateDevice CreateDevice[Mouse] failed %08X\n", r);
        return false;
    }
    mouse->SetCooperativeLevel(window, input::CoopNonExclusive | input::CoopForeground);
    mouse->GetCapabilities(mouseCaps);
    mouse->SetDataFormat(input::DataFormat::Mouse);
    mouse->SetProperty(input::Property::BufferSize, BufferSize);
    // Relative axes make each event a movement since the previous one, which is what MouseEvent
    // adds up.
    mouse->SetProperty(input::Property::AxisMode, input::AxisRelative);
    std::int32_t granularity = 0;
    // Only a positive granularity replaces the default of 1, because MouseEvent divides by it.
    if (mouse->GetProperty(input::Property::Granularity, input::MouseOffset::Wheel, granularity)
            == input::Ok
        && granularity > 0) {
        wheelGranularity = granularity;
    }
    Log::Printf("Mouse OK\n");

    for (int i = 0; i < 4; i++) {
        if (!IsEmptyId(joystickId[i])) {
            OpenJoystick(i);
        }
    }

    SetKeyboardLayout(KeyboardLayoutForLanguage(directInput->KeyboardLanguage()));
    return true;
}

// Sets up the stick in slot i. On a failure that makes it unusable the slot goes back to null and
// the other sticks keep their numbers, so present sticks need not be consecutive. Callers have to
// test JoystickPresent for each number.
void DI::OpenJoystick(int i)
{
    std::unique_ptr<input::Device> &stick = joystick[i];
    input::Result r = directInput->CreateDevice(joystickId[i], stick);
    if (r != input::Ok) {
        stick.reset();
        Fail(5, r);
        Log::Printf("DI::CreateDevice CreateDevice[Joystick %d] failed %08X\n", i, r);
        return;
    }
    stick->GetCapabilities(joystickCaps[i]);
    // A missing attached flag is only logged; setup goes on.
    if (!(joystickCaps[i].flags & input::CapsAttached)) {
        Log::Printf("DI::CreateDevice Joystick %d not attached?\n", i);
    }
    // DirectInput plays force feedback only on a device held exclusively, hence the difference
    // from the keyboard and mouse.
    r = stick->SetCooperativeLevel(window, input::CoopExclusive | input::CoopForeground);
    if (r != input::Ok) {
        Log::Printf("DI::CreateDevice SetCoopLevel[Joystick %d] failed %08X\n", i, r);
        stick.reset();
        joystickCaps[i] = {};
        return;
    }
    r = stick->SetDataFormat(input::DataFormat::Joystick);
    if (r != input::Ok) {
        Log::Printf("DI::CreateDevice SetDataFormat[Joystick %d] failed %08X\n", i, r);
        stick.reset();
        joystickCaps[i] = {};
        return;
    }
    stick->SetProperty(input::Property::AutoCenter, 0);
    stick->SetProperty(input::Property::BufferSize, BufferSize);
    stick->SetProperty(input::Property::AxisMode, input::AxisAbsolute);
    // DirectInput counts both in ten-thousandths of the axis travel: the inner 10% reads as centre
    // and full deflection is reached at 70%. The dead zone in JoystickEvent is applied on top of
    // this.
    stick->SetProperty(input::Property::DeadZone, 1000);
    stick->SetProperty(input::Property::Saturation, 7000);
    // JoystickEvent multiplies axis values by 0.01, so this range becomes -1..1. Change the two
    // together.
    stick->SetRange(-100, 100);

    std::snprintf(joystickName[i], sizeof joystickName[i], "Joystick %d", i);
    std::string product;
    // Names longer than the buffer are cut to its 39 characters.
    if (stick->GetProductName(product) == input::Ok) {
        std::snprintf(joystickName[i], sizeof joystickName[i], "%s", product.c_str());
    } else {
        // JoystickName then returns an empty string, not null, for a stick that is present.
        joystickName[i][0] = '\0';
    }
    Log::Printf("%s OK\n", joystickName[i]);

    if (joystickCaps[i].flags & input::CapsForceFeedback) {
        CreateEffects(i);
    }
}

// Finds which effect kinds the stick offers, then creates one effect object for each. PlayForce
// indexes the result by the ForceEffect numbers, and an entry that stays null marks an effect the
// stick cannot play.
void DI::CreateEffects(int stick)
{
    for (auto &e : forceEffect[stick]) {
        e.reset();
    }
    // effectCaps is shared by all sticks and describes only the one being set up, so leftovers
    // from the previous stick must go.
    for (bool &c : effectCaps) {
        c = false;
    }
    // An entry is filled only where effectCaps has the same index set; the creation loop relies on
    // that.
    input::EffectInfo kinds[8];
    std::vector<input::EffectInfo> found;
    input::Result r = joystick[stick]->EnumEffects(found);
    if (r != input::Ok) {
        Log::Printf("Error enumerating FF effects (%08X)\n", r);
        return;
    }
    // When several effects of one kind are listed, the last one found is used.
    for (const input::EffectInfo &info : found) {
        const char *name = info.name.c_str();
        switch (info.type) {
        case input::EffectType::Constant:
            effectCaps[ConstantForce] = true;
            kinds[ConstantForce] = info;
            Log::Printf("FF - constant force \"%s\"\n", name);
            break;
        case input::EffectType::Ramp:
            // A single ramp kind serves both directions; the start and end levels chosen at
            // creation tell them apart.
            effectCaps[RampUp] = effectCaps[RampDown] = true;
            kinds[RampUp] = kinds[RampDown] = info;
            Log::Printf("FF - ramp force \"%s\"\n", name);
            break;
        case input::EffectType::Periodic: {
            int n = info.waveform == input::Waveform::Square     ? SquareWave
                : info.waveform == input::Waveform::Sine         ? SineWave
                : info.waveform == input::Waveform::Triangle     ? TriangleWave
                : info.waveform == input::Waveform::SawtoothUp   ? SawtoothUp
                : info.waveform == input::Waveform::SawtoothDown ? SawtoothDown
                                                                 : -1;
            // A periodic effect with another waveform has no ForceEffect number and is skipped.
            if (n >= 0) {
                effectCaps[n] = true;
                kinds[n] = info;
                Log::Printf("FF - periodic force \"%s\"\n", name);
            }
            break;
        }
        }
    }

    // Indexed by ForceEffect number and used as format strings, so the order must match the enum
    // and each text needs exactly one place for the result code.
    static const char *const Errors[8] = {
        "Error creating constant force effect (%08X)\n",
        "Error creating rampup force effect (%08X)\n",
        "Error creating rampdown force effect (%08X)\n",
        "Error creating square vibration (%08X)\n",
        "Error creating sine vibration (%08X)\n",
        "Error creating triangle vibration (%08X)\n",
        "Error creating sawup vibration (%08X)\n",
        "Error creating sawdown vibration (%08X)\n",
    };
    for (int n = 0; n < 8; n++) {
        if (!effectCaps[n]) {
            continue;
        }
        input::EffectParameters p = Template();
        // RampDown runs from 10000 to 0 and RampUp from 0 to 10000. The other kinds get the rising
        // values too, but PlayForce never sets ramp levels for them.
        p.rampStart = n == RampDown ? 10000 : 0;
        p.rampEnd = n == RampDown ? 0 : 10000;
        r = joystick[stick]->CreateEffect(kinds[n], p, forceEffect[stick][n]);
        if (r != input::Ok) {
            forceEffect[stick][n].reset();
            Log::Printf(Errors[n], r);
        }
    }
}

// Goes from the inside out: each stick's effects before the stick, and the interface last, after
// all devices made from it. Null tests let it run on a partly built or already released object,
// which Init, CreateDevice and the destructor depend on.
void DI::ReleaseDevices()
{
    for (int i = 0; i < 4; i++) {
        if (joystick[i]) {
            joystick[i]->Unacquire();
        }
        for (auto &e : forceEffect[i]) {
            e.reset();
        }
        joystick[i].reset();
        forceFeedbackEnabled[i] = 1;
        joystickCaps[i] = {};
    }
    if (mouse) {
        mouse->Unacquire();
        mouse.reset();
    }
    // Back to the default, so a new mouse that reports no granularity does not inherit the old
    // one's value.
    wheelGranularity = 1;
    if (keyboard) {
        keyboard->Unacquire();
        keyboard.reset();
    }
    directInput.reset();
}

// ---- per frame ----

void DI::FlushDevices()
{
    auto flush = [](input::Device &d) {
        // A null buffer with the count ReadAll makes DirectInput discard everything queued.
        std::uint32_t n = input::ReadAll;
        input::Result r = d.GetDeviceData(nullptr, n, false);
        // A device that is not acquired has nothing to flush, so it is not reported. Ok has to be
        // zero for the callers' plain tests of r to work.
        return r == input::Ok || r == input::BufferOverflow || r == input::NotAcquired ? input::Ok
                                                                                       : r;
    };
    if (keyboard) {
        if (input::Result r = flush(*keyboard)) {
            Log::Printf("DI::FlushDevices GetDeviceData[keyboard] failed %08X\n", r);
        }
    }
    if (mouse) {
        if (input::Result r = flush(*mouse)) {
            Log::Printf("DI::FlushDevices GetDeviceData[mouse] failed %08X\n", r);
        }
    }
    for (int i = 0; i < 4; i++) {
        if (joystick[i]) {
            if (input::Result r = flush(*joystick[i])) {
                Log::Printf("DI::FlushDevices GetDeviceData[Joystick %d] failed %08X\n", i, r);
            }
        }
    }
}

// Called by Input::Update after it has cleared the per-frame edges and mouse movement; the
// handlers only add to them, so several events in one frame accumulate.
void DI::PollDevices()
{
    if (keyboard) {
        // The keyboard is read without a poll; its read reports as its poll.
        ReadDevice(*keyboard, false, "", "Poll[Keyboard]", [this](const input::DeviceEvent &e) {
            if (e.data & input::DownBit) {
                OnKeyDown(static_cast<int>(e.offset));
            } else {
                OnKeyUp(static_cast<int>(e.offset));
            }
        });
    }
    if (mouse) {
        ReadDevice(*mouse, true, "Poll[Mouse]", "GetDeviceData[mouse]",
            [this](const input::DeviceEvent &e) { MouseEvent(e); });
    }
    for (int s = 0; s < 4; s++) {
        if (joystick[s]) {
            const std::string name = "Joystick " + std::to_string(s);
            ReadDevice(*joystick[s], true, "Poll[" + name + "]", "GetDeviceData[" + name + "]",
                [this, s](const input::DeviceEvent &e) { JoystickEvent(s, e); });
        }
    }
}

void DI::MouseEvent(const input::DeviceEvent &e)
{
    auto value = static_cast<std::int32_t>(e.data);
    if (e.offset == input::MouseOffset::X) {
        mouseDX += static_cast<float>(value);
    } else if (e.offset == input::MouseOffset::Y) {
        mouseDY += static_cast<float>(value);
    } else if (e.offset == input::MouseOffset::Wheel) {
        // Whole notches only: with a granularity of 120, -240 adds -2 and 60 adds 0. The flags
        // below follow the sign of the raw value, so they are set even when no full notch was
        // added.
        mouseWheel += static_cast<float>(value / wheelGranularity);
        if (value < 0) {
            wheelFlags |= 2;
        } else if (value > 0) {
            wheelFlags |= 1;
        }
    } else if (e.offset >= input::MouseOffset::Button0
        && e.offset < input::MouseOffset::Button0 + 8) {
        int b = static_cast<int>(e.offset - input::MouseOffset::Button0);
        if (e.data & input::DownBit) {
            // An edge is recorded only on a change of state. A press and release within one frame
            // leave both bits (1 and 2) set with the button up, so a quick click is still seen.
            if (!mouseButton[b]) {
                mouseEdge[b] |= 1;
            }
            mouseButton[b] = 1;
        } else {
            if (mouseButton[b]) {
                mouseEdge[b] |= 2;
            }
            mouseButton[b] = 0;
        }
    }
}

void DI::JoystickEvent(int s, const input::DeviceEvent &e)
{
    // Turns -100..100 into -1..1 and drops values inside the stick's dead zone. Values beyond it
    // are not rescaled, so the output jumps from 0 to just over the dead zone.
    auto axis = [this, s](std::int32_t data) {
        float v = static_cast<float>(data) * 0.01f;
        return std::fabs(v) > deadZone[s] ? v : 0.0f;
    };
    auto data = static_cast<std::int32_t>(e.data);
    switch (e.offset) {
    case input::JoyOffset::X:
        stickXY[s][0] = axis(data);
        break;
    case input::JoyOffset::Y:
        stickXY[s][1] = axis(data);
        break;
    case input::JoyOffset::Rz:
        stickTwistThrottle[s][0] = axis(data);
        break;
    case input::JoyOffset::Z:
        stickTwistThrottle[s][1] = axis(data);
        break;
    case input::JoyOffset::Slider0:
        // The sliders skip the dead zone, unlike the axes above.
        stickSliders[s][0] = static_cast<float>(data) * 0.01f;
        break;
    case input::JoyOffset::Slider1:
        stickSliders[s][1] = static_cast<float>(data) * 0.01f;
        break;
    case input::JoyOffset::Pov0:
        // The hat reports 0xFFFF in the low word when centred. Otherwise the value is an angle in
        // hundredths of a degree clockwise from up: 9000 becomes about 1.571 radians, giving sine
        // 1 and cosine 0, which is right.
        if ((e.data & 0xFFFF) == 0xFFFF) {
            SetHat(s, 0.0f, 0.0f);
        } else {
            float sine = 0.0f, cosine = 0.0f;
            SinCosFast(sine, cosine, static_cast<float>(e.data) * 0.00017453294f);
            SetHat(s, sine, cosine);
        }
        break;
    default:
        if (e.offset >= input::JoyOffset::Button0 && e.offset < input::JoyOffset::Button0 + 16) {
            int b = static_cast<int>(e.offset - input::JoyOffset::Button0);
            // Each button byte holds two bits per stick, the lower for down and the upper for
            // released: stick 1 uses 4 and 8, stick 3 uses 64 and 128. Input's StickMask reads the
            // same layout.
            auto down = static_cast<std::uint8_t>(1u << (2 * s));
            if (e.data & input::DownBit) {
                if (!(stickButton[b] & down)) {
                    stickEdge[b] |= down;
                }
                stickButton[b] |= down;
            } else {
                if (stickButton[b] & down) {
                    stickEdge[b] |= static_cast<std::uint8_t>(down << 1);
                }
                stickButton[b] &= static_cast<std::uint8_t>(~down);
            }
        }
        break;
    }
}

// Sets a direction's edge bit when the hat crosses half deflection: 1 left, 2 right, 4 up, 8 down.
// A diagonal such as 4500 gives about 0.707 on both axes and so sets two bits. Comparing with the
// old position keeps a held hat from firing again.
void DI::SetHat(int s, float first, float second)
{
    float oldFirst = stickThird[s][0], oldSecond = stickThird[s][1];
    if (oldFirst > -0.5f && first <= -0.5f) {
        povEdge[s] |= 1;
    }
    if (oldFirst < 0.5f && first >= 0.5f) {
        povEdge[s] |= 2;
    }
    if (oldSecond < 0.5f && second >= 0.5f) {
        povEdge[s] |= 4;
    }
    if (oldSecond > -0.5f && second <= -0.5f) {
        povEdge[s] |= 8;
    }
    stickThird[s][0] = first;
    stickThird[s][1] = second;
}
