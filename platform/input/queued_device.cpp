// The shared device behaviour (queue, acquire, properties, effects), the
// haptic translation and recording device, and the choice of backend.
#include "platform/input/queued_device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform::input {

// Holds events between the code that reports input and the reads that collect them, and turns
// force effects into calls on a haptic device. The Push methods shape, merge and queue events
// while the device is acquired; GetDeviceData drains them oldest first. Acquire, FocusLost and
// Removed set the flags that decide whether a read yields data, InputLost or NotAcquired, all
// under one recursive lock. CreateEffect translates an effect's parameters and returns a handle
// that repeats the translation on each change. Directory creation and window visibility go to an
// installed backend, or to the SDL one when none is installed.
Backend &SdlBackend(); // sdl_input.cpp

namespace {

// Not owned: an installed backend has to stay alive until another one, or null, takes its place.
Backend *Installed = nullptr;

// Looked up afresh on each call, so a newly installed backend takes effect from the next call on.
Backend &Current()
{
    return Installed ? *Installed : SdlBackend();
}

// Levels of 0..10000 as the haptic device's signed 16-bit values.
std::int16_t Level16(std::int32_t level)
{
    // The clamp keeps the product within 32 bits (10000 * 32767 = 327670000) and the result within
    // -32767..32767. The division cuts toward zero: 3000 gives 98301000 / 10000 = 9830.
    level = std::clamp(level, -10000, 10000);
    return static_cast<std::int16_t>(level * 32767 / 10000);
}

// Owns one effect id on the haptic device and gives it back when destroyed. It holds the device by
// reference, so the device must outlive the handle.
class HapticEffectHandle : public Effect {
public:
    HapticEffectHandle(
        Haptic &haptic, int id, const EffectInfo &info, const EffectParameters &params)
        : haptic_(haptic)
        , id_(id)
        , info_(info)
        , params_(params)
    {
    }
    ~HapticEffectHandle() override { haptic_.DestroyEffect(id_); }

    // Merges the selected groups into the stored parameters, then sends the whole effect, because
    // UpdateEffect takes a complete one. Groups not named in which keep their earlier values. The
    // gain belongs to no group, and the effect type stays as it was created. When the device
    // refuses the update, the merged values are still kept and go out with the next one.
    Result SetParameters(const EffectParameters &p, unsigned which) override
    {
        if (which & ParamDuration) {
            params_.durationUs = p.durationUs;
        }
        if (which & ParamDirection) {
            params_.direction[0] = p.direction[0];
            params_.direction[1] = p.direction[1];
        }
        if (which & ParamTypeSpecific) {
            params_.constantMagnitude = p.constantMagnitude;
            params_.rampStart = p.rampStart;
            params_.rampEnd = p.rampEnd;
            params_.periodicMagnitude = p.periodicMagnitude;
            params_.periodicOffset = p.periodicOffset;
            params_.periodicPhase = p.periodicPhase;
            params_.periodUs = p.periodUs;
        }
        return haptic_.UpdateEffect(id_, TranslateEffect(info_, params_)) < 0 ? Generic : Ok;
    }

    Result Start(std::uint32_t iterations) override
    {
        return haptic_.RunEffect(id_, iterations) < 0 ? Generic : Ok;
    }

private:
    Haptic &haptic_;
    int id_;
    EffectInfo info_;
    // The parameters as last merged, not necessarily as last accepted by the device.
    EffectParameters params_;
};

} // namespace

Result DirectInputCreate(window::Window *window, std::unique_ptr<DirectInput> &out)
{
    return Current().Create(window, out);
}

void SetBackend(Backend *backend)
{
    Installed = backend;
}

bool WindowVisible(window::Window *window)
{
    // A null window is answered here and does not reach the backend.
    return window && Current().WindowVisible(window);
}

// Works on the size of the deflection in 0..10000, the unit of dead zone and saturation, and puts
// the sign back at the end. With dead zone 1000, saturation 9000 and range -1000..1000, raw 16384
// gives m of about 5000, a fraction of about 0.5 and the result 500.
std::int32_t ShapeAxis(
    int raw, std::int32_t deadZone, std::int32_t saturation, std::int32_t low, std::int32_t high)
{
    raw = std::clamp(raw, -32768, 32767);
    // Each side has its own divisor so that both -32768 and 32767 reach exactly full deflection.
    double n = raw >= 0 ? raw / 32767.0 : raw / 32768.0;
    double m = std::fabs(n) * 10000.0;
    double fraction;
    // Tested before the saturation, so a resting axis stays centred even when the saturation is 0.
    if (m <= deadZone) {
        fraction = 0.0;
    } else if (m >= saturation || saturation <= deadZone) {
        // With the saturation at or below the dead zone there is no linear stretch, and anything
        // past the dead zone counts as full. The division below therefore has a divisor above
        // zero.
        fraction = 1.0;
    } else {
        fraction = (m - deadZone) / (saturation - deadZone);
    }
    double s = n < 0 ? -fraction : fraction;
    // The width is computed in double because high - low can exceed 32 bits for a wide range.
    double v = low + (s + 1.0) / 2.0 * (static_cast<double>(high) - low);
    // Rounds to the nearest whole number, halves upward: the centre of 0..255 is 127.5 and becomes
    // 128.
    return static_cast<std::int32_t>(std::floor(v + 0.5));
}

// ---- QueuedDevice ----

Result QueuedDevice::SetCooperativeLevel(window::Window *window, unsigned flags)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Exactly one bit of each pair must be set: exclusive with foreground (1 | 4) passes,
    // foreground alone does not. A refused call leaves the earlier window and level in force.
    bool oneMode = ((flags & CoopExclusive) != 0) != ((flags & CoopNonExclusive) != 0);
    bool oneScope = ((flags & CoopForeground) != 0) != ((flags & CoopBackground) != 0);
    if (!window || !oneMode || !oneScope) {
        return InvalidParam;
    }
    window_ = window;
    coop_ = flags;
    return Ok;
}

Result QueuedDevice::SetDataFormat(DataFormat format)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (format == DataFormat::None) {
        return InvalidParam;
    }
    format_ = format;
    return Ok;
}

Result QueuedDevice::SetProperty(Property property, std::int32_t value)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    switch (property) {
    case Property::BufferSize:
        if (value < 0) {
            return InvalidParam;
        }
        // A size of 0 is accepted and makes Push discard every event.
        bufferSize_ = static_cast<std::uint32_t>(value);
        return Ok;
    case Property::AxisMode:
        if (value != AxisAbsolute && value != AxisRelative) {
            return InvalidParam;
        }
        axisMode_ = value;
        return Ok;
    case Property::AutoCenter:
        if (!haptic_ || !(haptic_->Supported() & HapticAutocenter)) {
            return Unsupported;
        }
        // The property is a switch while the haptic call takes a percentage, so any non-zero value
        // means full strength.
        return haptic_->SetAutocenter(value ? 100 : 0) < 0 ? Generic : Ok;
    case Property::DeadZone:
    case Property::Saturation:
        if (value < 0 || value > 10000) {
            return InvalidParam;
        }
        (property == Property::DeadZone ? deadZone_ : saturation_) = value;
        return Ok;
    case Property::Granularity:
        return InvalidParam; // read only
    }
    return InvalidParam;
}

Result QueuedDevice::SetRange(std::int32_t low, std::int32_t high)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // An empty or reversed range is refused, so low_ stays below high_ once a range has been set
    // here.
    if (low >= high) {
        return InvalidParam;
    }
    low_ = low;
    high_ = high;
    return Ok;
}

Result QueuedDevice::GetProperty(Property property, std::uint32_t offset, std::int32_t &value)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    switch (property) {
    case Property::BufferSize:
        value = static_cast<std::int32_t>(bufferSize_);
        return Ok;
    case Property::AxisMode:
        value = axisMode_;
        return Ok;
    case Property::DeadZone:
        value = deadZone_;
        return Ok;
    case Property::Saturation:
        value = saturation_;
        return Ok;
    case Property::Granularity:
        // The granularity exists for the wheel alone, so both the mouse format and the wheel's
        // offset are required.
        if (format_ == DataFormat::Mouse && offset == MouseOffset::Wheel) {
            value = granularity_;
            return Ok;
        }
        return Unsupported;
    case Property::AutoCenter:
        return Unsupported;
    }
    return InvalidParam;
}

// The order of the checks decides the answer: removal comes first, then a missing data format,
// then an acquire that is already in force, which leaves waiting events alone. NoEffect has its
// top bit clear and so counts as a success.
Result QueuedDevice::Acquire()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (removed_) {
        return InputLost;
    }
    if (format_ == DataFormat::None) {
        return InvalidParam;
    }
    if (acquired_) {
        return NoEffect;
    }
    // Focus matters to foreground devices only; a background device is acquired whatever window is
    // active.
    if ((coop_ & CoopForeground) && !query_.WindowActive(window_)) {
        return OtherAppHasPriority;
    }
    acquired_ = true;
    // A fresh acquire starts clean: a loss or overflow not yet reported is forgotten, and no event
    // from before it can be read.
    lost_ = false;
    overflow_ = false;
    queue_.clear();
    return Ok;
}

Result QueuedDevice::Unacquire()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Cleared even when the device is not acquired, so after a focus loss and this call the next
    // read says NotAcquired instead of InputLost.
    lost_ = false;
    if (!acquired_) {
        return NoEffect;
    }
    acquired_ = false;
    queue_.clear();
    return Ok;
}

Result QueuedDevice::Poll()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (removed_) {
        return InputLost;
    }
    // Reports the loss once; the next call falls through to NotAcquired unless the device was
    // acquired again. Poll and GetDeviceData share the flag, so whichever comes first uses up the
    // report.
    if (lost_) {
        lost_ = false;
        return InputLost;
    }
    return acquired_ ? Ok : NotAcquired;
}

Result QueuedDevice::GetDeviceData(DeviceEvent *buffer, std::uint32_t &count, bool peek)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    std::uint32_t wanted = count;
    // Zeroed before any early return, so a caller that ignores the result finds no events.
    count = 0;
    if (removed_) {
        return InputLost;
    }
    if (lost_) {
        // A peek leaves the report in place for the next Poll or real read.
        if (!peek) {
            lost_ = false;
        }
        return InputLost;
    }
    if (!acquired_) {
        return NotAcquired;
    }
    // Limits the request to what is waiting: ReadAll with three events queued gives 3.
    std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(wanted, queue_.size()));
    if (buffer) {
        for (std::uint32_t i = 0; i < n; i++) {
            buffer[i] = queue_[i].event;
        }
    }
    count = n;
    if (peek) {
        return Ok;
    }
    queue_.erase(queue_.begin(), queue_.begin() + n);
    // The overflow is told by the first read that is not a peek, even one that takes no events,
    // and then cleared. BufferOverflow counts as a success, and the events delivered with it are
    // valid.
    Result r = overflow_ ? BufferOverflow : Ok;
    overflow_ = false;
    return r;
}

Result QueuedDevice::EnumEffects(std::vector<EffectInfo> &effects)
{
    effects.clear();
    if (!haptic_) {
        return Unsupported;
    }
    effects = HapticEffectTypes(haptic_->Supported());
    return Ok;
}

Result QueuedDevice::CreateEffect(
    const EffectInfo &info, const EffectParameters &params, std::unique_ptr<Effect> &effect)
{
    // Releases any effect the caller's pointer still holds before asking for a new one, so its
    // slot on the device can be reused.
    effect.reset();
    if (!haptic_ || (info.type == EffectType::Periodic && info.waveform == Waveform::Square)) {
        return Unsupported;
    }
    // The gain is set for the device as a whole and once only, from the first effect created: 7550
    // becomes 75 percent. The gain of later effects is not applied, and the result of SetGain does
    // not stop the effect.
    if (!gainSet_ && (haptic_->Supported() & HapticGain)) {
        haptic_->SetGain(static_cast<int>(std::min<std::uint32_t>(params.gain, 10000) / 100));
        gainSet_ = true;
    }
    int id = haptic_->NewEffect(TranslateEffect(info, params));
    if (id < 0) {
        return Generic;
    }
    effect = std::make_unique<HapticEffectHandle>(*haptic_, id, info, params);
    return Ok;
}

// The single way into the queue; callers hold lock_. Events that arrive while the device is not
// acquired are dropped without counting as an overflow.
void QueuedDevice::Push(const DeviceEvent &event, EntryKind kind)
{
    if (!acquired_ || bufferSize_ == 0) {
        return;
    }
    // A requested size below MinimumQueue is raised to it.
    std::size_t capacity = std::max<std::size_t>(MinimumQueue, bufferSize_);
    if (queue_.size() >= capacity) {
        // A dropped release would leave a key or button held for good, so
        // when the queue is full the oldest other event goes; with nothing
        // but releases waiting, a new press is dropped, and a new release
        // takes the place of a repeated release of one key (or is kept
        // beyond the limit, which the number of keys bounds).
        overflow_ = true;
        auto other = std::find_if(queue_.begin(), queue_.end(),
            [](const Entry &e) { return e.kind != EntryKind::Release; });
        if (other != queue_.end()) {
            queue_.erase(other);
        } else if (kind != EntryKind::Release) {
            return;
        } else {
            // Only releases are waiting here, so an equal offset means the same key. With releases
            // of 30, 31 and 30, the first 30 goes and the later one still tells the reader that
            // the key is up.
            for (auto it = queue_.begin(); it != queue_.end(); ++it) {
                auto later = std::find_if(it + 1, queue_.end(),
                    [&](const Entry &e) { return e.event.offset == it->event.offset; });
                if (later != queue_.end()) {
                    queue_.erase(it);
                    // The erase invalidates the iterators, so the loop has to end here.
                    break;
                }
            }
        }
    }
    queue_.push_back({ event, kind });
}

void QueuedDevice::PushButton(std::uint32_t offset, bool down)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // The kind decides what an overflow may discard: releases are protected, presses are not.
    Push({ offset, down ? DownBit : 0u }, down ? EntryKind::Other : EntryKind::Release);
}

void QueuedDevice::PushRelative(std::uint32_t offset, std::int32_t delta)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!acquired_ || delta == 0) {
        return;
    }
    // Fast mice report far more often than the game reads: a movement that
    // follows waiting movements is added to the one of its axis.
    for (auto it = queue_.rbegin(); it != queue_.rend() && it->kind == EntryKind::Motion; ++it) {
        if (it->event.offset == offset) {
            // The sum is taken as signed and may come to 0, as with +3 and -3; the entry then
            // stays with a value of 0.
            it->event.data
                = static_cast<std::uint32_t>(static_cast<std::int32_t>(it->event.data) + delta);
            return;
        }
    }
    Push({ offset, static_cast<std::uint32_t>(delta) }, EntryKind::Motion);
}

void QueuedDevice::PushWheel(std::int32_t delta)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (delta != 0) {
        // Queued as Other, so wheel steps are not merged and movement after one starts a new
        // entry.
        Push({ MouseOffset::Wheel, static_cast<std::uint32_t>(delta) }, EntryKind::Other);
    }
}

void QueuedDevice::PushAxis(std::uint32_t offset, int raw)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!acquired_) {
        return;
    }
    // Shaped on arrival with the settings of that moment; the queue holds finished values, not raw
    // ones.
    std::int32_t v = ShapeAxis(raw, deadZone_, saturation_, low_, high_);
    // Only an axis' latest position matters, so a value replaces a waiting
    // one of its axis unless a button or hat event lies between them.
    for (auto it = queue_.rbegin(); it != queue_.rend() && it->kind == EntryKind::Axis; ++it) {
        if (it->event.offset == offset) {
            it->event.data = static_cast<std::uint32_t>(v);
            return;
        }
    }
    Push({ offset, static_cast<std::uint32_t>(v) }, EntryKind::Axis);
}

void QueuedDevice::PushPov(std::uint32_t offset, std::uint32_t hundredthsOfDegree)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    Push({ offset, hundredthsOfDegree }, EntryKind::Other);
}

void QueuedDevice::FocusLost()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // A background device is left acquired with its queue. Requiring acquired_ means that a
    // repeated focus loss does not raise a second InputLost.
    if (acquired_ && (coop_ & CoopForeground)) {
        acquired_ = false;
        lost_ = true;
        queue_.clear();
    }
}

void QueuedDevice::Removed()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Unlike lost_, this flag is not cleared by reading it: Acquire, Poll and GetDeviceData check
    // it first and answer InputLost each time.
    removed_ = true;
    acquired_ = false;
    queue_.clear();
}

// ---- haptics ----

HapticEffect TranslateEffect(const EffectInfo &info, const EffectParameters &params)
{
    HapticEffect h;
    switch (info.type) {
    case EffectType::Constant:
        h.type = HapticEffect::Type::Constant;
        h.level = Level16(params.constantMagnitude);
        break;
    case EffectType::Ramp:
        h.type = HapticEffect::Type::Ramp;
        h.start = Level16(params.rampStart);
        h.end = Level16(params.rampEnd);
        break;
    case EffectType::Periodic:
        switch (info.waveform) {
        case Waveform::Triangle:
            h.type = HapticEffect::Type::Triangle;
            break;
        case Waveform::SawtoothUp:
            h.type = HapticEffect::Type::SawtoothUp;
            break;
        case Waveform::SawtoothDown:
            h.type = HapticEffect::Type::SawtoothDown;
            break;
        default: // sine; the haptic devices here have no square wave
            h.type = HapticEffect::Type::Sine;
            break;
        }
        // Limited while still unsigned: a huge value cast first would turn negative and reverse
        // the wave.
        h.magnitude = Level16(
            static_cast<std::int32_t>(std::min<std::uint32_t>(params.periodicMagnitude, 10000)));
        h.offset = Level16(params.periodicOffset);
        // Capped, not wrapped: 36000 becomes 35999, not 0.
        h.phase = static_cast<std::uint16_t>(std::min<std::uint32_t>(params.periodicPhase, 35999));
        // 16667 microseconds become 16 ms, and anything under 1000 becomes 0. The cap keeps long
        // periods from wrapping in 16 bits.
        h.periodMs
            = static_cast<std::uint16_t>(std::min<std::uint32_t>(params.periodUs / 1000, 65535));
        break;
    }
    h.direction[0] = params.direction[0];
    h.direction[1] = params.direction[1];
    h.direction[2] = 0;
    h.lengthMs = params.durationUs / 1000;
    return h;
}

// The list order is fixed by these checks, not by the device. Gain and autocenter bits add no
// entry, and no square wave is listed, in line with CreateEffect refusing it.
std::vector<EffectInfo> HapticEffectTypes(unsigned supported)
{
    std::vector<EffectInfo> out;
    if (supported & HapticConstant) {
        out.push_back({ EffectType::Constant, Waveform::None, "Constant Force" });
    }
    if (supported & HapticRamp) {
        out.push_back({ EffectType::Ramp, Waveform::None, "Ramp Force" });
    }
    if (supported & HapticSine) {
        out.push_back({ EffectType::Periodic, Waveform::Sine, "Sine" });
    }
    if (supported & HapticTriangle) {
        out.push_back({ EffectType::Periodic, Waveform::Triangle, "Triangle" });
    }
    if (supported & HapticSawtoothUp) {
        out.push_back({ EffectType::Periodic, Waveform::SawtoothUp, "Sawtooth Up" });
    }
    if (supported & HapticSawtoothDown) {
        out.push_back({ EffectType::Periodic, Waveform::SawtoothDown, "Sawtooth Down" });
    }
    return out;
}

std::string RecordingHaptic::Describe(const HapticEffect &e)
{
    // Indexed by HapticEffect::Type, so the order must match that enum.
    static const char *const Names[]
        = { "Constant", "Ramp", "Sine", "Triangle", "SawtoothUp", "SawtoothDown" };
    char text[160];
    // n is the length written so far and the place where the type's own values are appended. Even
    // with the longest numbers the whole text fits in 160 characters.
    int n = std::snprintf(text, sizeof text, "%s dir=%d,%d,%d len=%u",
        Names[static_cast<int>(e.type)], static_cast<int>(e.direction[0]),
        static_cast<int>(e.direction[1]), static_cast<int>(e.direction[2]),
        static_cast<unsigned>(e.lengthMs));
    switch (e.type) {
    case HapticEffect::Type::Constant:
        std::snprintf(text + n, sizeof text - n, " level=%d", e.level);
        break;
    case HapticEffect::Type::Ramp:
        std::snprintf(text + n, sizeof text - n, " start=%d end=%d", e.start, e.end);
        break;
    default:
        std::snprintf(text + n, sizeof text - n, " magnitude=%d offset=%d phase=%u period=%u",
            e.magnitude, e.offset, e.phase, e.periodMs);
        break;
    }
    return text;
}

int RecordingHaptic::NewEffect(const HapticEffect &effect)
{
    // Sizes the table on first use; later calls ask for the same size and leave the flags as they
    // are. A negative slot count acts as zero.
    used_.resize(static_cast<std::size_t>(std::max(slots_, 0)), false);
    int id = -1;
    // Takes the lowest free slot: two slots give ids 0 and 1, then -1 until one is destroyed. The
    // failed request is recorded too.
    for (std::size_t i = 0; i < used_.size(); i++) {
        if (!used_[i]) {
            used_[i] = true;
            id = static_cast<int>(i);
            break;
        }
    }
    calls.push_back("new " + Describe(effect) + " -> " + std::to_string(id));
    return id;
}

int RecordingHaptic::UpdateEffect(int id, const HapticEffect &effect)
{
    calls.push_back("update " + std::to_string(id) + " " + Describe(effect));
    updates.push_back(effect);
    // The call and effect are recorded before the outcome is chosen, so a test also sees updates
    // that were made to fail.
    return failUpdate ? -1 : 0;
}

int RecordingHaptic::RunEffect(int id, std::uint32_t iterations)
{
    calls.push_back("run " + std::to_string(id) + " x" + std::to_string(iterations));
    return failRun ? -1 : 0;
}

void RecordingHaptic::DestroyEffect(int id)
{
    calls.push_back("destroy " + std::to_string(id));
    // An id without a slot, such as -1, is recorded but frees nothing.
    if (id >= 0 && static_cast<std::size_t>(id) < used_.size()) {
        used_[static_cast<std::size_t>(id)] = false;
    }
}

int RecordingHaptic::SetGain(int percent)
{
    calls.push_back("gain " + std::to_string(percent));
    return 0;
}

int RecordingHaptic::SetAutocenter(int percent)
{
    calls.push_back("autocenter " + std::to_string(percent));
    return 0;
}

} // namespace platform::input
