// The scripted test backend.
#include "platform/input/scripted.h"

#include <algorithm>

namespace platform::input {

namespace {

// Sets bit 32 and puts index + 1 in the low half, so stick 0 is 0x100000001 and stick 1 is
// 0x100000002. CreateDevice finds the stick again by running this over the list, so both must use
// the same formula.
constexpr std::uint64_t StickInstance(std::size_t index)
{
    return (std::uint64_t { 1 } << 32) | static_cast<std::uint32_t>(index + 1);
}

// Gives the word written to the call log. A value without a case falls through to "?", so a new
// property needs a case here before tests can recognise it.
const char *PropertyName(Property p)
{
    switch (p) {
    case Property::BufferSize:
        return "BufferSize";
    case Property::AxisMode:
        return "AxisMode";
    case Property::AutoCenter:
        return "AutoCenter";
    case Property::DeadZone:
        return "DeadZone";
    case Property::Saturation:
        return "Saturation";
    case Property::Granularity:
        return "Granularity";
    }
    return "?";
}

} // namespace

// Sits between the caller and QueuedDevice: an override logs the call or looks up a forced result,
// then hands on to the base, so tests run the shared queue and acquire logic. The owner is used
// until the destructor ends and must outlive the device.
class ScriptedDevice : public QueuedDevice {
public:
    ScriptedDevice(ScriptedInput &owner, std::string name, DeviceCaps caps, Haptic *haptic,
        std::int32_t granularity)
        : QueuedDevice(owner, owner.lock)
        , owner_(owner)
        , name_(std::move(name))
        , caps_(caps)
    {
        haptic_ = haptic;
        granularity_ = granularity;
        // From here on the owner's event methods can find the device by name. The list holds a
        // plain pointer, which the destructor takes out again.
        owner_.Opened(this);
    }
    ~ScriptedDevice() override
    {
        owner_.calls.push_back(name_ + " Release");
        owner_.Closed(this);
    }

    const std::string &Name() const { return name_; }
    void Unplugged()
    {
        // Clears the flag in the stored capabilities as well, since Removed() belongs to the base
        // and cannot reach caps_.
        caps_.flags &= ~CapsAttached;
        Removed();
    }

    Result SetCooperativeLevel(window::Window *window, unsigned flags) override
    {
        // Logged before the forced result is looked up, so a refused attempt shows in the log too,
        // for example as "Mouse Cooperate 5".
        owner_.calls.push_back(name_ + " Cooperate " + std::to_string(flags));
        Result r;
        // Forced writes r only when it returns true, and r is read only then. A forced result
        // skips the base, whose state stays as it was.
        return owner_.Forced("Cooperate", name_, r)
            ? r
            : QueuedDevice::SetCooperativeLevel(window, flags);
    }
    Result SetDataFormat(DataFormat format) override
    {
        owner_.calls.push_back(name_ + " Format " + std::to_string(static_cast<int>(format)));
        Result r;
        return owner_.Forced("Format", name_, r) ? r : QueuedDevice::SetDataFormat(format);
    }
    Result SetProperty(Property property, std::int32_t value) override
    {
        // Only logs and passes on: no forced result is looked up for properties or ranges. A
        // typical entry is "Joystick 0 SetProperty DeadZone 1000".
        owner_.calls.push_back(
            name_ + " SetProperty " + PropertyName(property) + " " + std::to_string(value));
        return QueuedDevice::SetProperty(property, value);
    }
    Result SetRange(std::int32_t low, std::int32_t high) override
    {
        owner_.calls.push_back(
            name_ + " SetRange " + std::to_string(low) + " " + std::to_string(high));
        return QueuedDevice::SetRange(low, high);
    }
    Result GetCapabilities(DeviceCaps &caps) override
    {
        caps = caps_;
        // Worked out on each query from what the haptic device supports now; the flag goes into
        // the caller's copy and not into caps_.
        if (haptic_ && !HapticEffectTypes(haptic_->Supported()).empty()) {
            caps.flags |= CapsForceFeedback;
        }
        return Ok;
    }
    Result GetProductName(std::string &name) override
    {
        Result r;
        if (owner_.Forced("Name", name_, r)) {
            name.clear();
            return r;
        }
        name = product;
        return Ok;
    }
    Result Acquire() override
    {
        Result r;
        return owner_.Forced("Acquire", name_, r) ? r : QueuedDevice::Acquire();
    }
    Result Poll() override
    {
        Result r;
        return owner_.Forced("Poll", name_, r) ? r : QueuedDevice::Poll();
    }
    Result GetDeviceData(DeviceEvent *buffer, std::uint32_t &count, bool peek) override
    {
        Result r;
        // Peek is tested first, so a peek without a buffer still counts as "Peek". Without peek, a
        // null buffer means "Flush" and a real one "Read".
        const char *call = peek ? "Peek" : buffer ? "Read" : "Flush";
        if (owner_.Forced(call, name_, r)) {
            // count is also an input, the buffer's size, so it must be zeroed or the caller would
            // take it for the number of events delivered. The queue is not touched.
            count = 0;
            return r;
        }
        return QueuedDevice::GetDeviceData(buffer, count, peek);
    }
    Result EnumEffects(std::vector<EffectInfo> &effects) override
    {
        Result r;
        if (owner_.Forced("Enumerate", name_, r)) {
            effects.clear();
            return r;
        }
        return QueuedDevice::EnumEffects(effects);
    }

    std::string product;

private:
    ScriptedInput &owner_;
    std::string name_;
    DeviceCaps caps_;
};

namespace {

class ScriptedDirectory : public DirectInput {
public:
    explicit ScriptedDirectory(ScriptedInput &owner)
        : owner_(owner)
    {
    }

    // Offers keyboard, mouse, then the sticks in list order. A callback that returns false ends
    // the listing, which still counts as Ok; a forced enumResult returns before the first
    // callback.
    Result EnumDevices(const std::function<bool(const DeviceInstance &)> &callback) override
    {
        if (owner_.enumResult != Ok) {
            return owner_.enumResult;
        }
        if (!callback({ SysKeyboard, MakeDevType(KindKeyboard, 0, false), "Keyboard" })
            || !callback({ SysMouse, MakeDevType(KindMouse, 0, false), "Mouse" })) {
            return Ok;
        }
        for (std::size_t i = 0; i < owner_.sticks.size(); i++) {
            const auto &s = owner_.sticks[i];
            if (!callback(
                    { StickInstance(i), MakeDevType(KindJoystick, s.subtype, true), s.name })) {
                break;
            }
        }
        return Ok;
    }

    // Builds the capabilities from the script's current settings. The device keeps its own copy,
    // so later edits to sticks do not change one that is open, while the haptic pointer is shared.
    Result CreateDevice(std::uint64_t instance, std::unique_ptr<Device> &device) override
    {
        device.reset();
        std::string name;
        DeviceCaps caps;
        caps.flags = CapsAttached;
        Haptic *haptic = nullptr;
        std::string product;
        if (instance == SysKeyboard) {
            name = product = "Keyboard";
            caps.devType = MakeDevType(KindKeyboard, 0, false);
            caps.buttons = 128;
        } else if (instance == SysMouse) {
            name = product = "Mouse";
            caps.devType = MakeDevType(KindMouse, 0, false);
            caps.axes = owner_.mouseAxes;
            caps.buttons = owner_.mouseButtons;
        } else {
            std::size_t i = 0;
            while (i < owner_.sticks.size() && StickInstance(i) != instance) {
                i++;
            }
            if (i == owner_.sticks.size()) {
                return Generic;
            }
            const auto &s = owner_.sticks[i];
            // The index makes the name used for forced results, the log and Find, so two sticks
            // with the same product name stay apart.
            name = "Joystick " + std::to_string(i);
            product = s.name;
            caps.flags = s.attached ? CapsAttached : 0;
            caps.devType = MakeDevType(KindJoystick, s.subtype, true);
            caps.axes = s.axes;
            caps.buttons = s.buttons;
            caps.povs = s.povs;
            haptic = s.haptic;
        }
        Result r;
        // Checked before the device is built, so a forced failure neither adds to the open devices
        // nor logs a Release. An unknown stick has already returned Generic by now.
        if (owner_.Forced("Create", name, r)) {
            return r;
        }
        auto d
            = std::make_unique<ScriptedDevice>(owner_, name, caps, haptic, owner_.wheelGranularity);
        d->product = product;
        device = std::move(d);
        return Ok;
    }

    std::uint16_t KeyboardLanguage() override { return owner_.keyboardLanguage; }

private:
    ScriptedInput &owner_;
};

} // namespace

// The directory keeps a reference to this backend, which must therefore outlive it. On failure the
// caller's pointer is left empty.
Result ScriptedInput::Create(window::Window *window, std::unique_ptr<DirectInput> &out)
{
    (void)window;
    out.reset();
    if (createResult != Ok) {
        return createResult;
    }
    out = std::make_unique<ScriptedDirectory>(*this);
    return Ok;
}

// Looks up the key "<call> <device>", such as "Poll Mouse". Without an entry it returns false and
// leaves result unwritten, so callers must not read it then.
bool ScriptedInput::Forced(const std::string &call, const std::string &device, Result &result) const
{
    auto it = failures.find(call + " " + device);
    if (it == failures.end()) {
        return false;
    }
    result = it->second;
    return true;
}

void ScriptedInput::Closed(ScriptedDevice *device)
{
    open_.erase(std::remove(open_.begin(), open_.end(), device), open_.end());
}

// Searches in order of opening, so if one device is open twice the earlier one gets the events.
// Callers drop the event on nullptr.
ScriptedDevice *ScriptedInput::Find(const std::string &name) const
{
    for (ScriptedDevice *d : open_) {
        if (d->Name() == name) {
            return d;
        }
    }
    return nullptr;
}

void ScriptedInput::Key(std::uint8_t scan, bool down)
{
    if (ScriptedDevice *d = Find("Keyboard")) {
        d->PushButton(scan, down);
    }
}

void ScriptedInput::MouseMove(int dx, int dy)
{
    if (ScriptedDevice *d = Find("Mouse")) {
        d->PushRelative(MouseOffset::X, dx);
        d->PushRelative(MouseOffset::Y, dy);
    }
}

void ScriptedInput::Wheel(int units)
{
    if (ScriptedDevice *d = Find("Mouse")) {
        d->PushWheel(units);
    }
}

// Buttons count from zero, so button 1 goes to Button0 + 1; no range check is made here.
void ScriptedInput::MouseButton(int button, bool down)
{
    if (ScriptedDevice *d = Find("Mouse")) {
        d->PushButton(MouseOffset::Button0 + static_cast<std::uint32_t>(button), down);
    }
}

void ScriptedInput::StickAxis(int stick, std::uint32_t offset, int raw)
{
    if (ScriptedDevice *d = Find("Joystick " + std::to_string(stick))) {
        d->PushAxis(offset, raw);
    }
}

// Drives the first hat only, whatever number of hats the stick claims.
void ScriptedInput::StickPov(int stick, std::uint32_t hundredthsOfDegree)
{
    if (ScriptedDevice *d = Find("Joystick " + std::to_string(stick))) {
        d->PushPov(JoyOffset::Pov0, hundredthsOfDegree);
    }
}

void ScriptedInput::StickButton(int stick, int button, bool down)
{
    if (ScriptedDevice *d = Find("Joystick " + std::to_string(stick))) {
        d->PushButton(JoyOffset::Button0 + static_cast<std::uint32_t>(button), down);
    }
}

void ScriptedInput::LoseFocus()
{
    // Cleared first, so WindowActive already answers false while the devices handle the loss.
    windowActive = false;
    for (ScriptedDevice *d : open_) {
        d->FocusLost();
    }
}

void ScriptedInput::Unplug(int stick)
{
    // The device stays in the open list after this and is still counted by OpenDevices until it is
    // released.
    if (ScriptedDevice *d = Find("Joystick " + std::to_string(stick))) {
        d->Unplugged();
    }
}

} // namespace platform::input
