// The device-independent part of the sound system: format codes, the volume
// scale, the playing list and its round-robin placement, and start-up.
#include "sound/sound_system.h"

#include "core/app.h"
#include "core/log.h"
#include "platform/audio/audio.h"
#include "sound/sample.h"
#include "sound/sound_emitter.h"

#include <algorithm>
#include <cstdio>

SoundSystem *TheSoundSystem = nullptr;

int FormatCode(int bits, int channels)
{
    if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2)) {
        return -1;
    }
    // Bit 1 means 16-bit and bit 0 means stereo, which matches the SampleFormat values: 16-bit
    // stereo is 2 + 1 = 3.
    return (bits == 16 ? 2 : 0) + (channels == 2 ? 1 : 0);
}

int FormatBits(int code)
{
    switch (code) {
    case SampleFormat::Mono8:
    case SampleFormat::Stereo8:
        return 8;
    case SampleFormat::Mono16:
    case SampleFormat::Stereo16:
        return 16;
    default:
        return 0;
    }
}

int FormatChannels(int code)
{
    switch (code) {
    case SampleFormat::Mono8:
    case SampleFormat::Mono16:
        return 1;
    case SampleFormat::Stereo8:
    case SampleFormat::Stereo16:
        return 2;
    default:
        return 0;
    }
}

int VolumeToDecibels(float v)
{
    // Written so that NaN counts as silence.
    if (!(v > 0.0f)) {
        return -10000;
    }
    if (v >= 1.0f) {
        return 0;
    }
    // Volumes below 1/3000 come out as -3000, which DecibelsToVolume turns back into 0.
    return TruncateToInt(3000.0f * v) - 3000;
}

float DecibelsToVolume(int d)
{
    if (d < -2999) {
        return 0.0f;
    }
    if (d < 0) {
        return static_cast<float>(d + 3000) / 3000.0f;
    }
    return 1.0f;
}

SoundSystem::SoundSystem() = default;

SoundSystem::~SoundSystem()
{
    // DetachEmitter removes the head each time, so the loop ends. It also clears the owner, so an
    // emitter destroyed later does not call into this system.
    while (playingList_) {
        DetachEmitter(playingList_);
    }
    if (TheSoundSystem == this) {
        TheSoundSystem = nullptr;
    }
}

bool SoundSystem::Init(platform::window::Window *window)
{
    Log::Printf("\n==================== SOUND\n");
    // A repeated Init releases the old device before opening another, and does so even when the
    // window is then refused.
    Shutdown();
    deviceName_[0] = '\0';
    window_ = window;
    if (!window || !platform::audio::WindowVisible(window)) {
        Log::Printf("Invalid (or invisible) window!\n");
        return false;
    }
    return InitDevice();
}

void SoundSystem::Shutdown()
{
    ShutdownDevice();
    deviceName_[0] = '\0';
}

void SoundSystem::AttachEmitter(SoundEmitter *emitter)
{
    if (!emitter || emitter->owner == this) {
        return;
    }
    // Owner and link are set before OnStart, so the emitter already counts as playing there.
    // Joining at the head also makes it the next one UpdateVoices places.
    emitter->owner = this;
    emitter->next = playingList_;
    playingList_ = emitter;
    emitter->OnStart();
}

void SoundSystem::DetachEmitter(SoundEmitter *emitter)
{
    if (!emitter || emitter->owner != this) {
        return;
    }
    // Runs while the emitter is still linked and owned, so IsPlaying is still true inside OnStop.
    emitter->OnStop();
    // The loop walks the pointers that lead to each emitter, so removing the head needs no special
    // case.
    for (SoundEmitter **link = &playingList_; *link; link = &(*link)->next) {
        if (*link == emitter) {
            *link = emitter->next;
            break;
        }
    }
    emitter->owner = nullptr;
    emitter->next = nullptr;
}

void SoundSystem::UpdateVoices()
{
    int n = 0;
    for (SoundEmitter *e = playingList_; e;) {
        // Saved first, because DetachEmitter clears the emitter's own link.
        SoundEmitter *next = e->next;
        if (IsVoiceDone(e)) {
            DetachEmitter(e);
        } else {
            n++;
        }
        e = next;
    }
    if (n == 0 || !playingList_) {
        return;
    }
    if (n == 1) {
        UpdateVoice3D(playingList_);
        return;
    }
    // About ten placements per voice and second, whatever the frame rate.
    int k = std::min(n, 1 + TruncateToInt(10.0f * FrameTime * static_cast<float>(n)));
    // With 20 voices and a frame of 1/32 s, k is 1 + trunc(6.25) = 7. The added 1 keeps at least
    // one placement on very short frames, and the minimum stops a long frame from placing a voice
    // twice.
    for (int i = 0; i < k && playingList_; i++) {
        SoundEmitter *head = playingList_;
        UpdateVoice3D(head);
        if (playingList_ != head || !head->next) {
            continue; // the placement changed the list; leave it as it is
        }
        // The placed head moves to the tail, so the next call goes on with the voices that have
        // waited longest.
        playingList_ = head->next;
        SoundEmitter *tail = playingList_;
        while (tail->next) {
            tail = tail->next;
        }
        tail->next = head;
        head->next = nullptr;
    }
}

void SoundSystem::ConvertSampleForDevice(Sample *sample)
{
    if (!sample) {
        return;
    }
    int code = deviceFormat_;
    // A mono sample stays mono on a stereo device.
    if (sample->channels == 1) {
        if (code == SampleFormat::Stereo8) {
            code = SampleFormat::Mono8;
        } else if (code == SampleFormat::Stereo16) {
            code = SampleFormat::Mono16;
        }
    }
    // The sample's own bit depth is kept.
    int channels = FormatChannels(code);
    // For a 16-bit mono sample on an 8-bit stereo device, the code became Mono8 above and becomes
    // Mono16 here. A depth without a code gives -1, and the device's depth then stands.
    int kept = FormatCode(sample->bits, channels);
    if (kept >= 0) {
        code = kept;
    }
    sample->ConvertFormat(code, deviceRate_);
}

void SoundSystem::SetDeviceName(const char *text)
{
    // A longer name is cut to MaxDeviceName characters and still ends in a zero; null gives an
    // empty name.
    std::snprintf(deviceName_, sizeof deviceName_, "%s", text ? text : "");
}

void SoundSystem::SetDistances(float minDistance, float maxDistance)
{
    minDistance_ = minDistance;
    maxDistance_ = maxDistance;
}
