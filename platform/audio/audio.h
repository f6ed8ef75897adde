// Sound output: devices, sound buffers with volume and pan in hundredths of a
// decibel, frequency, play, loop, stop, position notifications and the
// events they signal. Every playing buffer is mixed in software into one
// 16-bit stereo stream, played on an SDL audio device or, for tests, pulled
// by the caller (Device::Render).
//
// Buffers behave as the game expects of them:
//   - Play on a playing buffer only changes its loop flag; it never restarts.
//   - A one-shot buffer that reaches its end stops, returns to position 0 and
//     signals its stop notification.
//   - Stop keeps the position and signals the stop notification before it
//     returns.
//   - Duplicates share the sample bytes but play on their own.
// Every call may come from any thread; results are the codes below.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::window {
struct Window;
}

namespace platform::audio {

// Results, logged by callers as eight hex digits.
constexpr std::uint32_t kOk = 0;
constexpr std::uint32_t kErrInvalidCall = 0x88780032;
constexpr std::uint32_t kErrInvalidParam = 0x80070057;
constexpr std::uint32_t kErrNoDriver = 0x88780078;
constexpr std::uint32_t kErrOutOfMemory = 0x8007000E;
constexpr std::uint32_t kErrControlUnavailable = 0x8878001E;
constexpr std::uint32_t kErrNoInterface = 0x80004002;
constexpr std::uint32_t kErrGeneric = 0x80004005;

// Device capability flags.
enum : std::uint32_t {
    kCapsPrimaryMono = 0x1,
    kCapsPrimaryStereo = 0x2,
    kCapsPrimary8Bit = 0x4,
    kCapsPrimary16Bit = 0x8,
    kCapsEmulated = 0x20, // mixed in software: every device here is
};

struct DeviceCaps {
    std::uint32_t flags = 0;
    std::uint32_t maxHwMixingAll = 0;
    std::uint32_t maxHwMixingStatic = 0;
    std::uint32_t maxHwMixingStreaming = 0;
    std::uint32_t maxHw3dAll = 0;
    std::uint32_t maxHw3dStatic = 0;
    std::uint32_t maxHw3dStreaming = 0;
    std::uint32_t totalHwMemory = 0;
};

// Buffer flags (creation and caps).
enum : std::uint32_t {
    kBufferPrimary = 0x1,
    kBufferStatic = 0x2,
    kBufferLocHardware = 0x4,
    kBufferLocSoftware = 0x8,
    kBufferCtrl3D = 0x10,
    kBufferCtrlFrequency = 0x20,
    kBufferCtrlPan = 0x40,
    kBufferCtrlVolume = 0x80,
    kBufferCtrlPositionNotify = 0x100,
};
constexpr std::uint32_t kPlayLooping = 0x1;
constexpr std::uint32_t kLockEntireBuffer = 0x2;
enum : std::uint32_t { kStatusPlaying = 0x1, kStatusBufferLost = 0x2, kStatusLooping = 0x4 };
constexpr std::uint32_t kCooperativePriority = 2;

// Value ranges of the buffer controls.
constexpr int kVolumeSilent = -10000; // hundredths of a decibel; 0 is full level
constexpr int kVolumeFull = 0;
constexpr int kPanLeft = -10000; // the right channel down by 100 dB
constexpr int kPanRight = 10000;
constexpr std::uint32_t kFrequencyMin = 100;
constexpr std::uint32_t kFrequencyMax = 100000;
constexpr std::uint32_t kFrequencyOriginal = 0; // the format's own rate

// The notification offset that fires when a buffer stops (by Stop or at the
// end of a one-shot).
constexpr std::uint32_t kOffsetStop = 0xFFFFFFFF;

constexpr std::uint16_t kFormatPcm = 1;

struct WaveFormat {
    std::uint16_t tag = kFormatPcm;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t bytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bits = 0;
};
// A PCM format with its derived fields filled in.
WaveFormat PcmFormat(int channels, std::uint32_t rate, int bits);

struct BufferDesc {
    std::uint32_t flags = 0;
    std::uint32_t bytes = 0; // 0 for the primary buffer
    WaveFormat format;       // unused for the primary buffer
};

struct BufferCaps {
    std::uint32_t flags = 0;
    std::uint32_t bytes = 0;
};

struct Guid {
    std::uint8_t bytes[16] = {};
    bool IsZero() const;
    bool operator==(const Guid &) const = default;
};

// Results of EventGroup::WaitAny besides an event's index.
constexpr int kWaitTimeout = -1;
constexpr unsigned kWaitForever = 0xFFFFFFFFu;

// Up to 32 auto-reset events that one thread can wait for together; the
// targets of position notifications. Setting a set event changes nothing.
class EventGroup {
public:
    explicit EventGroup(int count);
    EventGroup(const EventGroup &) = delete;
    EventGroup &operator=(const EventGroup &) = delete;

    int Count() const { return count_; }
    void Set(int index);
    void Reset(int index);
    void ResetAll();
    bool IsSet(int index) const;
    // A wait that takes no time: true when the event was set (it is then
    // clear again).
    bool TryConsume(int index);
    // Waits until any event is set and returns the lowest set one, consumed
    // (the others stay set), or kWaitTimeout.
    int WaitAny(unsigned milliseconds);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint32_t bits_ = 0;
    int count_;
};

struct Notification {
    std::uint32_t offset = 0; // a byte of the buffer, or kOffsetStop
    std::shared_ptr<EventGroup> events;
    int index = 0;
};

class Mixer;
struct BufferState;

// A sound buffer. Destroying it removes it from the mix at once.
class Buffer {
public:
    ~Buffer();
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;

    std::uint32_t GetCaps(BufferCaps &caps) const;
    std::uint32_t GetFormat(WaveFormat &format) const;
    std::uint32_t GetStatus(std::uint32_t &status) const;
    std::uint32_t SetVolume(int level);
    std::uint32_t GetVolume(int &level) const;
    std::uint32_t SetPan(int pan);
    std::uint32_t GetPan(int &pan) const;
    std::uint32_t SetFrequency(std::uint32_t hz);
    std::uint32_t GetFrequency(std::uint32_t &hz) const;
    // Plays from the current position; the primary buffer must loop.
    std::uint32_t Play(std::uint32_t flags);
    std::uint32_t Stop();
    std::uint32_t SetCurrentPosition(std::uint32_t byte);
    std::uint32_t GetCurrentPosition(std::uint32_t &play, std::uint32_t &write) const;
    // One region at a time. The pointers lead to a copy of the bytes, which
    // Unlock writes back in one step, so the mixer never sees half a write.
    // The second region is the part that wraps round to the start.
    std::uint32_t Lock(std::uint32_t offset, std::uint32_t bytes, void **first,
        std::uint32_t *firstBytes, void **second, std::uint32_t *secondBytes, std::uint32_t flags);
    std::uint32_t Unlock(
        void *first, std::uint32_t firstBytes, void *second, std::uint32_t secondBytes);
    std::uint32_t Restore();
    // Needs kBufferCtrlPositionNotify and a stopped buffer; replaces the
    // buffer's notifications.
    std::uint32_t SetNotificationPositions(const std::vector<Notification> &positions);
    // The notification interface exists only on buffers made with
    // kBufferCtrlPositionNotify.
    std::uint32_t QueryNotify() const;

private:
    friend class Device;
    Buffer(std::shared_ptr<Mixer> mixer, std::shared_ptr<BufferState> state, bool primary);

    std::shared_ptr<Mixer> mixer_;
    std::shared_ptr<BufferState> state_; // null for the primary buffer
    bool primary_;
    std::vector<std::uint8_t> staging_;
    std::uint32_t lockOffset_ = 0;
    bool locked_ = false;
};

// One output device. The mix runs for as long as the device exists; buffers
// that outlive it stay valid and silent.
class Device {
public:
    ~Device();
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    // Opens the device of an enumerated GUID, or the default one for null.
    // The output is the one chosen with SetOutput.
    static std::uint32_t Create(const Guid *guid, std::unique_ptr<Device> &device);
    // A device whose output is pulled with Render and goes nowhere else.
    static std::unique_ptr<Device> CreateManual(std::uint32_t rate = 22050);

    std::uint32_t GetCaps(DeviceCaps &caps) const;
    std::uint32_t SetCooperativeLevel(platform::window::Window *window, std::uint32_t level);
    std::uint32_t CreateBuffer(const BufferDesc &desc, std::unique_ptr<Buffer> &buffer);
    std::uint32_t DuplicateBuffer(const Buffer &source, std::unique_ptr<Buffer> &buffer);

    // Mixes the next frames of output (16-bit stereo, left first, at the
    // device's rate), advancing every playing buffer. On an SDL device the
    // audio thread does this by itself.
    void Render(std::int16_t *out, int frames);
    std::uint32_t Rate() const;

private:
    struct Sink;
    Device(std::shared_ptr<Mixer> mixer, std::unique_ptr<Sink> sink);

    std::shared_ptr<Mixer> mixer_;
    std::unique_ptr<Sink> sink_;
};

// Lists the output devices: first the default device (null GUID), then each
// device by name. The callback returns false to stop the listing.
using EnumCallback
    = std::function<bool(const Guid *guid, const char *description, const char *module)>;
std::uint32_t Enumerate(const EnumCallback &callback);

// Where Device::Create sends its mix: the SDL audio device (the default), or
// nowhere until the caller pulls it with RenderOutput (tests).
enum class Output { Sdl, Manual };
void SetOutput(Output output);
// Renders the most recent manual device from Device::Create; false when
// there is none.
bool RenderOutput(std::int16_t *out, int frames);

// True when the window exists and is shown.
bool WindowVisible(platform::window::Window *window);

} // namespace platform::audio
