// The part of a device that both backends share: the event queue, the
// acquire state and its link to the window's focus, the axis properties and
// their shaping, and force effects on a haptic device. A backend derives
// from it, answers the capabilities and name, and pushes events.
#pragma once

#include "platform/input/haptic.h"
#include "platform/input/input.h"

#include <deque>
#include <mutex>

namespace platform::input {

// What a device asks its backend about the window.
class WindowQuery {
public:
    virtual ~WindowQuery() = default;
    virtual bool WindowActive(window::Window *window) = 0;
};

class QueuedDevice : public Device {
public:
    // At least this many events wait between two reads, whatever buffer size
    // the game asks for: a queue as short as the requested 32 would drop
    // events (and key-ups with them) between two frames.
    static constexpr std::size_t MinimumQueue = 256;

    QueuedDevice(WindowQuery &query, std::recursive_mutex &lock)
        : query_(query)
        , lock_(lock)
    {
    }

    Result SetCooperativeLevel(window::Window *window, unsigned flags) override;
    Result SetDataFormat(DataFormat format) override;
    Result SetProperty(Property property, std::int32_t value) override;
    Result SetRange(std::int32_t low, std::int32_t high) override;
    Result GetProperty(Property property, std::uint32_t offset, std::int32_t &value) override;
    Result Acquire() override;
    Result Unacquire() override;
    Result Poll() override;
    Result GetDeviceData(DeviceEvent *buffer, std::uint32_t &count, bool peek) override;
    Result EnumEffects(std::vector<EffectInfo> &effects) override;
    Result CreateEffect(const EffectInfo &info, const EffectParameters &params,
        std::unique_ptr<Effect> &effect) override;

    // Event entry points for the backend, taken only while acquired.
    void PushButton(std::uint32_t offset, bool down);
    void PushRelative(
        std::uint32_t offset, std::int32_t delta); // X or Y, summed with a waiting one
    void PushWheel(std::int32_t delta);
    void PushAxis(std::uint32_t offset, int raw); // raw -32768..32767, shaped here
    void PushPov(std::uint32_t offset, std::uint32_t hundredthsOfDegree);
    // The window lost focus: a foreground device loses its data.
    void FocusLost();
    // The device was unplugged: every call fails from now on.
    void Removed();
    bool IsAcquired() const { return acquired_; }
    window::Window *Window() const { return window_; }

protected:
    // The haptic device behind the force effects, or none.
    Haptic *haptic_ = nullptr;
    std::int32_t granularity_ = 120;

private:
    enum class EntryKind { Release, Motion, Axis, Other };
    struct Entry {
        DeviceEvent event;
        EntryKind kind;
    };
    void Push(const DeviceEvent &event, EntryKind kind);

    WindowQuery &query_;
    std::recursive_mutex &lock_;
    window::Window *window_ = nullptr;
    unsigned coop_ = 0;
    DataFormat format_ = DataFormat::None;
    std::uint32_t bufferSize_ = 0;
    std::int32_t axisMode_ = AxisAbsolute;
    std::int32_t deadZone_ = 0, saturation_ = 10000;
    std::int32_t low_ = -32768, high_ = 32767;
    bool acquired_ = false;
    bool lost_ = false;    // focus was lost while acquired: the next read says so
    bool removed_ = false; // unplugged
    bool overflow_ = false;
    bool gainSet_ = false;
    std::deque<Entry> queue_;
};

} // namespace platform::input
