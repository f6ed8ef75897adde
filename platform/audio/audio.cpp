// The software mixer behind the sound buffers, and its SDL output.
//
// Every buffer's state lives in the mixer under one mutex; the output (the
// SDL audio thread, or a caller of Render) mixes all playing buffers in one
// pass of Mix, which also moves their play positions, ends one-shots and
// signals the notifications they pass.
#include "platform/audio/audio.h"

#include "platform/window/window.h"

#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

namespace platform::audio {

constexpr int kOutputChannels = 2;
constexpr int kDeviceFrames = 512; // about 23 ms at 22050 Hz
// CreateBuffer refuses sizes outside these two limits, both of them inclusive.
constexpr std::uint32_t kMaxBufferBytes = 0x0FFFFFFF;
constexpr std::uint32_t kMinBufferBytes = 4;

// The mixer's view of one secondary buffer. The Buffer handle and the mixer's list share it, and
// once it is in the list its changing fields are accessed under Mixer::mutex.
struct BufferState {
    std::uint32_t flags = 0;
    WaveFormat format;
    // Shared between a buffer and its duplicates, so samples written through one are heard in all
    // of them.
    std::shared_ptr<std::vector<std::uint8_t>> data;
    // Whole frames in data; a trailing partial frame is not counted and so not played.
    std::uint32_t frames = 0;
    bool playing = false;
    bool looping = false;
    // The upper 32 bits are the frame index and the lower 32 the fraction towards the next frame,
    // so 1.5 frames is 0x180000000.
    std::uint64_t position = 0; // frames, 32.32 fixed point
    int volume = kVolumeFull;
    int pan = 0;
    std::uint32_t frequency = 0;
    std::vector<Notification> notes;
};

// Holds what the handles and the output share. Devices, buffers and a running Render use the same
// object; the mutex guards the fields that change, while rate is const and may be read without it.
class Mixer {
public:
    explicit Mixer(std::uint32_t rate)
        : rate(rate)
    {
    }

    void Render(std::int16_t *out, int frames);

    std::mutex mutex;
    std::vector<std::shared_ptr<BufferState>> buffers;
    int masterVolume = kVolumeFull;
    bool primaryPlaying = false; // the output is silent (but still mixed) while stopped
    const std::uint32_t rate;
    // Float accumulator kept between calls so that its memory is reused; Render touches it with
    // the mutex held.
    std::vector<float> scratch;
};

namespace {

// Turns a level in hundredths of a decibel into a linear factor: 0 gives 1.0, -2000 (-20 dB) gives
// 0.1. At or below the silent level the result is exactly zero, where the formula would leave a
// small remainder.
float Gain(int level)
{
    if (level <= kVolumeSilent) {
        return 0.0f;
    }
    return std::pow(10.0f, static_cast<float>(level) / 2000.0f);
}

// Reads one sample scaled to the 16-bit range. The channel is ignored for mono data, so both
// output sides get the same value.
int SampleValue(const BufferState &b, std::uint32_t frame, int channel)
{
    const std::uint8_t *p = b.data->data() + std::size_t(frame) * b.format.blockAlign;
    if (b.format.channels > 1) {
        p += channel * (b.format.bits / 8);
    }
    if (b.format.bits == 8) {
        // 8-bit samples are unsigned with 128 as the middle: 0 becomes -32768, 128 becomes 0 and
        // 255 becomes 32512.
        return (int(p[0]) - 128) * 256;
    }
    // Assembled from bytes, low byte first, so the result does not depend on the machine's byte
    // order or on alignment.
    return static_cast<std::int16_t>(std::uint16_t(p[0] | (p[1] << 8)));
}

// Signals the notes whose frame lies in [from, to). The end is excluded so that adjoining ranges
// do not signal a note twice; an empty range, as when a slow buffer stays within one frame,
// signals nothing.
void Fire(const BufferState &b, std::uint32_t from, std::uint32_t to)
{
    for (const Notification &n : b.notes) {
        if (n.offset == kOffsetStop || !n.events) {
            continue;
        }
        // Offsets are in bytes and round down to a frame: offset 10 with 4-byte frames belongs to
        // frame 2.
        std::uint32_t frame = n.offset / b.format.blockAlign;
        if (frame >= from && frame < to) {
            n.events->Set(n.index);
        }
    }
}

// Signals the notes that wait for the end of playback, whether by Stop or by a one-shot running
// out.
void FireStop(const BufferState &b)
{
    for (const Notification &n : b.notes) {
        if (n.offset == kOffsetStop && n.events) {
            n.events->Set(n.index);
        }
    }
}

// Adds one buffer's next frames to the float mix, moving its position.
void MixOne(BufferState &b, float master, std::uint32_t rate, float *acc, int frames)
{
    // Source frames per output frame in 32.32 fixed point. A buffer at 11025 Hz on a 22050 Hz
    // output steps by 0x80000000, half a frame. The shift is done in 64 bits, as it would overflow
    // 32.
    const std::uint64_t step = (std::uint64_t(b.frequency) << 32) / rate;
    const std::uint64_t length = std::uint64_t(b.frames) << 32;
    const float gain = Gain(b.volume) * master;
    // Pan only attenuates the far side: pan 1000 leaves the right at full gain and multiplies the
    // left by Gain(-1000), about 0.316.
    const float left = gain * Gain(std::min(0, -b.pan));
    const float right = gain * Gain(std::min(0, b.pan));
    for (int f = 0; f < frames && b.playing; f++) {
        std::uint32_t i = std::uint32_t(b.position >> 32);
        float frac = float(b.position & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
        // The last frame of a looping buffer blends into frame 0, which keeps the seam smooth; j
        // is 0 there in either case but is read only when looping.
        bool haveNext = i + 1 < b.frames || b.looping;
        std::uint32_t j = i + 1 < b.frames ? i + 1 : 0;
        float v[2];
        for (int c = 0; c < 2; c++) {
            float v0 = float(SampleValue(b, i, c));
            float v1 = haveNext ? float(SampleValue(b, j, c)) : 0.0f; // a one-shot ends in silence
            // Linear interpolation: halfway between samples 100 and 200 gives 150. At an exact
            // frame the sample passes through unchanged.
            v[c] = frac == 0.0f ? v0 : v0 + (v1 - v0) * frac;
        }
        acc[2 * f] += v[0] * left;
        acc[2 * f + 1] += v[1] * right;

        // Three cases follow: still inside the buffer, past the end of a one-shot, or round the
        // end of a loop. Each signals the frames it has left behind before moving the position.
        std::uint64_t next = b.position + step;
        std::uint64_t consumed = (next >> 32) - i; // frames passed by this output frame
        if (next < length) {
            Fire(b, i, std::uint32_t(next >> 32));
            b.position = next;
            continue;
        }
        if (!b.looping) {
            Fire(b, i, b.frames);
            b.playing = false;
            // Rewound so that the next Play starts from the beginning. Notes in the last frames
            // are signalled before the stop notes.
            b.position = 0;
            FireStop(b);
            break;
        }
        // A step at least as long as the buffer passes every frame, so each note is signalled
        // once, even if several laps fit into the step.
        if (consumed >= b.frames) {
            Fire(b, 0, b.frames);
        } else {
            // The step wraps, so the passed range is in two parts. With 100 frames, position 99
            // and a step of 3, next is 102: frames 99 and then 0 to 1 are signalled, and playback
            // goes on at frame 2.
            Fire(b, i, b.frames);
            Fire(b, 0, std::uint32_t((next >> 32) - b.frames));
        }
        // The remainder keeps the fraction, so a loop does not drift in pitch or timing.
        b.position = next % length;
    }
}

// The mix: every playing buffer at its volume, pan and frequency, summed,
// scaled by the master volume and clipped to 16 bits.
void Mix(const std::vector<std::shared_ptr<BufferState>> &buffers, int masterVolume, bool audible,
    std::uint32_t rate, std::vector<float> &scratch, std::int16_t *out, int frames)
{
    // Resizes and zeroes the accumulator, since the buffers are added into it.
    scratch.assign(std::size_t(frames) * kOutputChannels, 0.0f);
    const float master = Gain(masterVolume);
    for (const auto &b : buffers) {
        if (b->playing && b->frames > 0) {
            MixOne(*b, master, rate, scratch.data(), frames);
        }
    }
    for (int i = 0; i < frames * kOutputChannels; i++) {
        // Clipping comes after the sum, so loud buffers that cancel each other are not distorted.
        // When not audible, zeros go out although the positions have already moved.
        float v = audible ? std::clamp(scratch[i], -32768.0f, 32767.0f) : 0.0f;
        out[i] = static_cast<std::int16_t>(std::lrint(v));
    }
}

} // namespace

void Mixer::Render(std::int16_t *out, int frames)
{
    // Held for the whole pass, so buffer calls from other threads wait until it ends.
    // Notifications are set meanwhile, which fixes the lock order: the mixer's mutex first, then
    // the event group's.
    std::lock_guard<std::mutex> lock(mutex);
    Mix(buffers, masterVolume, primaryPlaying, rate, scratch, out, frames);
}

// Derives the dependent fields: 2 channels of 16 bits at 22050 Hz give 4 bytes a frame and 88200
// bytes a second.
WaveFormat PcmFormat(int channels, std::uint32_t rate, int bits)
{
    WaveFormat f;
    f.tag = kFormatPcm;
    f.channels = static_cast<std::uint16_t>(channels);
    f.rate = rate;
    f.bits = static_cast<std::uint16_t>(bits);
    f.blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f.bytesPerSecond = rate * f.blockAlign;
    return f;
}

bool Guid::IsZero() const
{
    for (std::uint8_t b : bytes) {
        if (b != 0) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Events

EventGroup::EventGroup(int count)
    : count_(std::clamp(count, 1, 32))
{
}

// Sets the bit and wakes the waiters; an index outside the group is ignored. The bit stays set
// until it is reset or consumed, so an event set before anyone waits is not lost.
void EventGroup::Set(int index)
{
    if (index < 0 || index >= count_) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bits_ |= 1u << index;
    }
    // Notified after the lock is released, so a woken thread need not block at once on the mutex.
    changed_.notify_all();
}

void EventGroup::Reset(int index)
{
    if (index < 0 || index >= count_) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    bits_ &= ~(1u << index);
}

void EventGroup::ResetAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    bits_ = 0;
}

bool EventGroup::IsSet(int index) const
{
    if (index < 0 || index >= count_) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return (bits_ >> index) & 1u;
}

// Tests and clears under one lock, so of several threads polling the same event just one sees it
// set.
bool EventGroup::TryConsume(int index)
{
    if (index < 0 || index >= count_) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    bool set = (bits_ >> index) & 1u;
    bits_ &= ~(1u << index);
    return set;
}

// Waits until some bit is set, then takes the lowest one and leaves the rest. With bits 1 and 2
// set it returns 1, and the next call returns 2 without waiting.
int EventGroup::WaitAny(unsigned milliseconds)
{
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [this] { return bits_ != 0; };
    // The predicate is tested before sleeping and after every wake-up, which covers events already
    // set, spurious wake-ups and bits another waiter has taken.
    if (milliseconds == kWaitForever) {
        changed_.wait(lock, ready);
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
        return kWaitTimeout;
    }
    int index = 0;
    // Ends because a bit is known to be set here and the lock is still held.
    while (!((bits_ >> index) & 1u)) {
        index++;
    }
    bits_ &= ~(1u << index);
    return index;
}

// ---------------------------------------------------------------------------
// Buffers

Buffer::Buffer(std::shared_ptr<Mixer> mixer, std::shared_ptr<BufferState> state, bool primary)
    : mixer_(std::move(mixer))
    , state_(std::move(state))
    , primary_(primary)
{
}

// Takes the state out of the mixer's list under the mutex, so no mix is using it meanwhile. A
// buffer still playing is cut off without its stop notes. A primary buffer has no state and
// nothing to remove.
Buffer::~Buffer()
{
    if (!state_) {
        return;
    }
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    auto &list = mixer_->buffers;
    list.erase(std::remove(list.begin(), list.end(), state_), list.end());
}

std::uint32_t Buffer::GetCaps(BufferCaps &caps) const
{
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    if (primary_) {
        caps.flags = kBufferPrimary | kBufferCtrlVolume | kBufferLocSoftware;
        // 512 frames of two 16-bit channels, 2048 bytes.
        caps.bytes = kDeviceFrames * kOutputChannels * 2;
    } else {
        // Mixing is done in software, so a request for hardware placement is reported back as
        // software.
        caps.flags = (state_->flags & ~kBufferLocHardware) | kBufferLocSoftware;
        caps.bytes = std::uint32_t(state_->data->size());
    }
    return kOk;
}

std::uint32_t Buffer::GetFormat(WaveFormat &format) const
{
    // Needs no lock: the mixer's rate is const, and a buffer's format is set before the mixer sees
    // it.
    format = primary_ ? PcmFormat(kOutputChannels, mixer_->rate, 16) : state_->format;
    return kOk;
}

std::uint32_t Buffer::GetStatus(std::uint32_t &status) const
{
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    if (primary_) {
        // Reported as looping too, since Play accepts the primary buffer only with the looping
        // flag.
        status = mixer_->primaryPlaying ? std::uint32_t(kStatusPlaying | kStatusLooping) : 0u;
    } else {
        status = 0;
        if (state_->playing) {
            status = state_->looping ? (kStatusPlaying | kStatusLooping) : kStatusPlaying;
        }
    }
    return kOk;
}

// On the primary buffer this sets the master volume, which scales every buffer in the mix. Other
// buffers must have been created with volume control.
std::uint32_t Buffer::SetVolume(int level)
{
    if (level < kVolumeSilent || level > kVolumeFull) {
        return kErrInvalidParam;
    }
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    if (primary_) {
        mixer_->masterVolume = level;
        return kOk;
    }
    if (!(state_->flags & kBufferCtrlVolume)) {
        return kErrControlUnavailable;
    }
    state_->volume = level;
    return kOk;
}

std::uint32_t Buffer::GetVolume(int &level) const
{
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    if (primary_) {
        level = mixer_->masterVolume;
        return kOk;
    }
    if (!(state_->flags & kBufferCtrlVolume)) {
        return kErrControlUnavailable;
    }
    level = state_->volume;
    return kOk;
}

std::uint32_t Buffer::SetPan(int pan)
{
    if (pan < kPanLeft || pan > kPanRight) {
        return kErrInvalidParam;
    }
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    // The primary test comes first because a primary buffer's state_ is null.
    if (primary_ || !(state_->flags & kBufferCtrlPan)) {
        return kErrControlUnavailable;
    }
    state_->pan = pan;
    return kOk;
}

std::uint32_t Buffer::GetPan(int &pan) const
{
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    if (primary_ || !(state_->flags & kBufferCtrlPan)) {
        return kErrControlUnavailable;
    }
    pan = state_->pan;
    return kOk;
}

std::uint32_t Buffer::SetFrequency(std::uint32_t hz)
{
    if (hz != kFrequencyOriginal && (hz < kFrequencyMin || hz > kFrequencyMax)) {
        return kErrInvalidParam;
    }
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    if (primary_ || !(state_->flags & kBufferCtrlFrequency)) {
        return kErrControlUnavailable;
    }
    // The original-rate value is resolved here, so GetFrequency reports the real rate and MixOne
    // does not have to know about it.
    state_->frequency = hz == kFrequencyOriginal ? state_->format.rate : hz;
    return kOk;
}

std::uint32_t Buffer::GetFrequency(std::uint32_t &hz) const
{
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    if (primary_ || !(state_->flags & kBufferCtrlFrequency)) {
        return kErrControlUnavailable;
    }
    hz = state_->frequency;
    return kOk;
}

// Starts from the current position, so playing after Stop resumes. On a buffer already playing
// only the looping flag can change. For the primary buffer it makes the output audible.
std::uint32_t Buffer::Play(std::uint32_t flags)
{
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    if (primary_) {
        if (!(flags & kPlayLooping)) {
            return kErrInvalidParam;
        }
        mixer_->primaryPlaying = true;
        return kOk;
    }
    state_->looping = (flags & kPlayLooping) != 0;
    state_->playing = true;
    return kOk;
}

std::uint32_t Buffer::Stop()
{
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    if (primary_) {
        mixer_->primaryPlaying = false;
        return kOk;
    }
    // Only a playing buffer signals its stop notes, so a second Stop, or one after a one-shot has
    // ended, does not signal them again. The position is kept.
    if (state_->playing) {
        state_->playing = false;
        FireStop(*state_);
    }
    return kOk;
}

std::uint32_t Buffer::SetCurrentPosition(std::uint32_t byte)
{
    if (primary_) {
        return kErrInvalidCall;
    }
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    if (byte >= state_->data->size()) {
        return kErrInvalidParam;
    }
    // Rounds down to a whole frame and clears the fraction: byte 10 with 4-byte frames becomes
    // frame 2.
    state_->position = std::uint64_t(byte / state_->format.blockAlign) << 32;
    return kOk;
}

std::uint32_t Buffer::GetCurrentPosition(std::uint32_t &play, std::uint32_t &write) const
{
    if (primary_) {
        return kErrInvalidCall;
    }
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    play = std::uint32_t(state_->position >> 32) * state_->format.blockAlign;
    // The mixer reads the samples at the moment it renders, so no region ahead of the play
    // position is reserved and both cursors are equal.
    write = play;
    return kOk;
}

// Hands out a copy of the region and not the live samples, so the mix goes on with the old data
// until Unlock writes the copy back. One lock at a time is allowed per buffer.
std::uint32_t Buffer::Lock(std::uint32_t offset, std::uint32_t bytes, void **first,
    std::uint32_t *firstBytes, void **second, std::uint32_t *secondBytes, std::uint32_t flags)
{
    if (primary_ || locked_ || !first || !firstBytes) {
        return kErrInvalidCall;
    }
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    const auto &data = *state_->data;
    const std::uint32_t size = std::uint32_t(data.size());
    if (flags & kLockEntireBuffer) {
        offset = 0;
        bytes = size;
    }
    if (offset >= size || bytes == 0 || bytes > size) {
        return kErrInvalidParam;
    }
    // A region past the end wraps to the start. With 1000 bytes, offset 900 and 300 bytes asked
    // for, the first part is 100 bytes and the second 200.
    std::uint32_t n1 = std::min(bytes, size - offset);
    std::uint32_t n2 = bytes - n1;
    // A wrapping region needs both second arguments; this is checked before anything is changed,
    // so a refused call leaves the buffer unlocked.
    if (n2 > 0 && (!second || !secondBytes)) {
        return kErrInvalidParam;
    }
    // Both parts lie back to back in the staging copy. It starts with the present samples, so
    // bytes the caller leaves alone are written back unchanged.
    staging_.resize(bytes);
    std::memcpy(staging_.data(), data.data() + offset, n1);
    std::memcpy(staging_.data() + n1, data.data(), n2);
    *first = staging_.data();
    *firstBytes = n1;
    if (second) {
        *second = n2 ? staging_.data() + n1 : nullptr;
    }
    if (secondBytes) {
        *secondBytes = n2;
    }
    lockOffset_ = offset;
    locked_ = true;
    return kOk;
}

std::uint32_t Buffer::Unlock(
    void *first, std::uint32_t firstBytes, void *second, std::uint32_t secondBytes)
{
    // The first pointer must be the one Lock returned; otherwise the lock stays in place.
    if (!locked_ || first != staging_.data()) {
        return kErrInvalidCall;
    }
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    auto &data = *state_->data;
    // Finds the same split as Lock did, from the stored offset and the staging size, so the
    // caller's sizes need not be relied on.
    std::uint32_t n1 = std::min<std::uint32_t>(
        std::uint32_t(data.size()) - lockOffset_, std::uint32_t(staging_.size()));
    std::uint32_t n2 = std::uint32_t(staging_.size()) - n1;
    // The sizes say how much was written and may be smaller than what was locked; larger ones are
    // cut down. A second pointer that does not match writes nothing.
    firstBytes = std::min(firstBytes, n1);
    secondBytes = second == staging_.data() + n1 ? std::min(secondBytes, n2) : 0;
    std::memcpy(data.data() + lockOffset_, staging_.data(), firstBytes);
    std::memcpy(data.data(), staging_.data() + n1, secondBytes);
    locked_ = false;
    return kOk;
}

// The samples are in ordinary memory and do not get lost, so there is nothing to restore.
std::uint32_t Buffer::Restore()
{
    return kOk;
}

std::uint32_t Buffer::QueryNotify() const
{
    return !primary_ && (state_->flags & kBufferCtrlPositionNotify) ? kOk : kErrNoInterface;
}

// Replaces the whole list; an empty one removes all notes. Refused while the buffer plays.
std::uint32_t Buffer::SetNotificationPositions(const std::vector<Notification> &positions)
{
    if (QueryNotify() != kOk) {
        return kErrNoInterface;
    }
    std::lock_guard<std::mutex> lock(mixer_->mutex);
    if (state_->playing) {
        return kErrInvalidCall;
    }
    // Every entry is checked before the list is stored, so a bad one leaves the old notes in
    // force. Offsets must lie inside the buffer unless they mark the stop.
    for (const Notification &n : positions) {
        if (!n.events || (n.offset != kOffsetStop && n.offset >= state_->data->size())) {
            return kErrInvalidParam;
        }
    }
    state_->notes = positions;
    return kOk;
}

// ---------------------------------------------------------------------------
// Devices and their outputs

namespace {

// Guards the two variables below. It is held only for short copies, not during a mix or a
// callback.
std::mutex OutputMutex;
Output ChosenOutput = Output::Sdl;
// Weak, so it does not keep a mixer alive after its device and buffers are gone. A later manual
// device created through Create takes its place.
std::weak_ptr<Mixer> ManualMixer;

// A stable GUID per device name, never all zero.
Guid GuidForName(const char *name)
{
    Guid g;
    // Two running hashes over the same bytes, with different start values and multipliers, fill
    // the two halves of the GUID.
    std::uint64_t h1 = 1469598103934665603ull, h2 = 1099511628211ull * 31;
    for (const char *p = name; *p; p++) {
        h1 = (h1 ^ std::uint8_t(*p)) * 1099511628211ull;
        h2 = (h2 ^ std::uint8_t(*p)) * 1469598103934665603ull;
    }
    std::memcpy(g.bytes, &h1, 8);
    std::memcpy(g.bytes + 8, &h2, 8);
    // Create takes an all-zero GUID as a request for the default device, so a name must not map to
    // it.
    if (g.IsZero()) {
        g.bytes[0] = 1;
    }
    return g;
}

void SdlCallback(void *user, Uint8 *stream, int len)
{
    // SDL gives the length in bytes: 2048 bytes at 4 per stereo frame are 512 frames.
    static_cast<Mixer *>(user)->Render(
        reinterpret_cast<std::int16_t *>(stream), len / (kOutputChannels * 2));
}

} // namespace

// Owns the open SDL device and one reference to the audio subsystem; a zero id means there is
// nothing to release.
struct Device::Sink {
    SDL_AudioDeviceID id = 0;
    ~Sink()
    {
        if (id) {
            // The device is closed before the subsystem reference is dropped. After this returns
            // no callback uses the mixer any more.
            SDL_CloseAudioDevice(id); // waits for a callback in progress
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
};

Device::Device(std::shared_ptr<Mixer> mixer, std::unique_ptr<Sink> sink)
    : mixer_(std::move(mixer))
    , sink_(std::move(sink))
{
}

// Defined here because deleting the Sink needs its full type.
Device::~Device() = default;

// Makes a device without a sink. It does not become the target of RenderOutput by itself; only
// Create registers it for that.
std::unique_ptr<Device> Device::CreateManual(std::uint32_t rate)
{
    return std::unique_ptr<Device>(new Device(std::make_shared<Mixer>(rate), nullptr));
}

std::uint32_t Device::Create(const Guid *guid, std::unique_ptr<Device> &device)
{
    Output chosen;
    {
        std::lock_guard<std::mutex> lock(OutputMutex);
        // Copied in a scope of its own, as the manual branch takes the same non-recursive mutex
        // again.
        chosen = ChosenOutput;
    }
    if (chosen == Output::Manual) {
        device = CreateManual();
        std::lock_guard<std::mutex> lock(OutputMutex);
        ManualMixer = device->mixer_;
        return kOk;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return kErrNoDriver;
    }
    // Stays empty for the default device, which is asked for by a null or zero GUID.
    std::string name;
    if (guid && !guid->IsZero()) {
        int n = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < n; i++) {
            const char *d = SDL_GetAudioDeviceName(i, 0);
            // The GUID cannot be turned back into a name, so every current device name is hashed
            // and compared; the first match wins.
            if (d && GuidForName(d) == *guid) {
                name = d;
                break;
            }
        }
        if (name.empty()) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return kErrNoDriver;
        }
    }
    auto mixer = std::make_shared<Mixer>(22050);
    SDL_AudioSpec want {};
    SDL_AudioSpec have {};
    want.freq = 22050;
    want.format = AUDIO_S16SYS;
    want.channels = kOutputChannels;
    want.samples = kDeviceFrames;
    want.callback = SdlCallback;
    // SDL keeps a bare pointer, so the mixer has to live until the device is closed.
    want.userdata = mixer.get();
    // No changes allowed: SDL converts to what the hardware takes, and the
    // mix stays at 22050 Hz 16-bit stereo.
    SDL_AudioDeviceID id
        = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 0, &want, &have, 0);
    if (id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return kErrNoDriver;
    }
    auto sink = std::make_unique<Sink>();
    sink->id = id;
    device.reset(new Device(std::move(mixer), std::move(sink)));
    // SDL opens devices paused. Callbacks start here, once everything is in place, but the output
    // stays silent until a primary buffer is played.
    SDL_PauseAudioDevice(id, 0);
    return kOk;
}

std::uint32_t Device::GetCaps(DeviceCaps &caps) const
{
    caps = DeviceCaps {};
    caps.flags = kCapsPrimaryMono | kCapsPrimaryStereo | kCapsPrimary8Bit | kCapsPrimary16Bit
        | kCapsEmulated;
    return kOk;
}

// Accepted without effect: the mixer has no sharing levels.
std::uint32_t Device::SetCooperativeLevel(platform::window::Window *, std::uint32_t)
{
    return kOk;
}

std::uint32_t Device::CreateBuffer(const BufferDesc &desc, std::unique_ptr<Buffer> &buffer)
{
    // A primary buffer is only a handle on the mixer's master volume and output switch, so the
    // format and size are not looked at and several handles act on the same values.
    if (desc.flags & kBufferPrimary) {
        buffer.reset(new Buffer(mixer_, nullptr, true));
        return kOk;
    }
    const WaveFormat &f = desc.format;
    // Only mono or stereo PCM of 8 or 16 bits passes. The blockAlign test also ensures that later
    // divisions by it do not meet zero, and the last test that there is at least one frame.
    if (f.tag != kFormatPcm || (f.channels != 1 && f.channels != 2) || (f.bits != 8 && f.bits != 16)
        || f.rate < kFrequencyMin || f.rate > kFrequencyMax
        || f.blockAlign != f.channels * f.bits / 8 || desc.bytes < kMinBufferBytes
        || desc.bytes > kMaxBufferBytes || desc.bytes < f.blockAlign) {
        return kErrInvalidParam;
    }
    auto state = std::make_shared<BufferState>();
    state->flags = desc.flags;
    state->format = f;
    try {
        state->data = std::make_shared<std::vector<std::uint8_t>>(desc.bytes, 0);
    } catch (const std::bad_alloc &) {
        return kErrOutOfMemory;
    }
    // Rounds down: 10 bytes of 4-byte frames make 2 frames.
    state->frames = desc.bytes / f.blockAlign;
    state->frequency = f.rate;
    {
        std::lock_guard<std::mutex> lock(mixer_->mutex);
        // From here the output thread can see the state, so its fields are filled in beforehand.
        mixer_->buffers.push_back(state);
    }
    buffer.reset(new Buffer(mixer_, std::move(state), false));
    return kOk;
}

std::uint32_t Device::DuplicateBuffer(const Buffer &source, std::unique_ptr<Buffer> &buffer)
{
    // Both buffers must belong to this device's mixer, because its mutex is the one that guards
    // the source being copied.
    if (source.primary_ || source.mixer_ != mixer_) {
        return kErrInvalidCall;
    }
    // The copy shares the samples but has its own settings and position. It starts stopped at
    // frame 0, without the source's notes.
    auto state = std::make_shared<BufferState>();
    {
        std::lock_guard<std::mutex> lock(mixer_->mutex);
        const BufferState &s = *source.state_;
        state->flags = s.flags;
        state->format = s.format;
        state->data = s.data;
        state->frames = s.frames;
        state->volume = s.volume;
        state->pan = s.pan;
        state->frequency = s.frequency;
        mixer_->buffers.push_back(state);
    }
    buffer.reset(new Buffer(mixer_, std::move(state), false));
    return kOk;
}

// Meant for a device without a sink. On an SDL device it would move the same positions as the
// callback and so take frames away from the output.
void Device::Render(std::int16_t *out, int frames)
{
    mixer_->Render(out, frames);
}

std::uint32_t Device::Rate() const
{
    return mixer_->rate;
}

// Offers the default device first, with a null GUID, then each named one until the callback
// returns false; stopping early is still a success. With manual output only the default is
// offered.
std::uint32_t Enumerate(const EnumCallback &callback)
{
    Output chosen;
    {
        std::lock_guard<std::mutex> lock(OutputMutex);
        chosen = ChosenOutput;
    }
    if (!callback(nullptr, "Primary Sound Driver", "") || chosen == Output::Manual) {
        return kOk;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return kErrNoDriver;
    }
    const char *driver = SDL_GetCurrentAudioDriver();
    std::string module = driver ? driver : "";
    int n = SDL_GetNumAudioDevices(0);
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) {
        const char *d = SDL_GetAudioDeviceName(i, 0);
        if (d) {
            names.emplace_back(d);
        }
    }
    // The listing is copied first: the callback opens devices, which may
    // change SDL's list.
    for (const std::string &d : names) {
        // The same hash as in Create, so a GUID given out here finds its device there as long as
        // the name is unchanged.
        Guid g = GuidForName(d.c_str());
        if (!callback(&g, d.c_str(), module.c_str())) {
            break;
        }
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return kOk;
}

// Affects later calls of Create and Enumerate; devices that already exist keep their output.
void SetOutput(Output output)
{
    std::lock_guard<std::mutex> lock(OutputMutex);
    ChosenOutput = output;
}

bool RenderOutput(std::int16_t *out, int frames)
{
    std::shared_ptr<Mixer> mixer;
    {
        std::lock_guard<std::mutex> lock(OutputMutex);
        // The shared pointer keeps the mixer alive during the render even if its device is
        // destroyed meanwhile, and the lock need not be held for the mix.
        mixer = ManualMixer.lock();
    }
    if (!mixer) {
        // Without a manual device the caller's samples are left untouched.
        return false;
    }
    mixer->Render(out, frames);
    return true;
}

// A null window, or one without a native handle, counts as not visible. Only SDL's shown and
// hidden flags are looked at, not whether other windows cover it.
bool WindowVisible(platform::window::Window *window)
{
    auto *w = window ? static_cast<SDL_Window *>(platform::window::NativeHandle(window)) : nullptr;
    if (!w) {
        return false;
    }
    Uint32 flags = SDL_GetWindowFlags(w);
    return (flags & SDL_WINDOW_SHOWN) && !(flags & SDL_WINDOW_HIDDEN);
}

} // namespace platform::audio
