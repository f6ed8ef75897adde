// The sound system's interface: every other subsystem plays sound through
// TheSoundSystem. It plays samples directly, gives emitters voices placed
// round the listener in software, and streams music. Without a device every
// operation returns false or does nothing, and the game runs silent.
#pragma once

#include "core/maths.h"

#include <cstdint>

namespace platform::window {
struct Window;
}

class Sample;
class SoundEmitter;
class SoundStream;

// Sample format codes, shared by samples and the device.
namespace SampleFormat {
enum : int { Mono8 = 0, Stereo8 = 1, Mono16 = 2, Stereo16 = 3 };
}
// -1 for a combination that has no code.
int FormatCode(int bits, int channels);
int FormatBits(int code);     // 8 or 16; 0 for any other code
int FormatChannels(int code); // 1 or 2; 0 for any other code

// Volume 0..1 to hundredths of a decibel: -10000 at 0 (or NaN), 0 at 1, else
// trunc(3000 v) - 3000, so 0.5 gives -1500.
int VolumeToDecibels(float v);
// The inverse: 0 below -2999, (d + 3000) / 3000 below 0, else 1.
float DecibelsToVolume(int d);

// A playing sound's buffer, owned by its sample or voice.
class SoundBuffer {
public:
    virtual ~SoundBuffer() = default;
    virtual void SetVolume(float volume) = 0;    // 0..1
    virtual void SetFrequency(float factor) = 0; // on the base rate
    virtual void SetPan(float pan) = 0;          // -1 left .. 1 right
    virtual bool IsPlaying() = 0;
};

class SoundSystem {
public:
    static constexpr int MaxDeviceName = 31;

    SoundSystem();
    SoundSystem(const SoundSystem &) = delete;
    SoundSystem &operator=(const SoundSystem &) = delete;
    // Takes every emitter off the playing list and clears TheSoundSystem.
    virtual ~SoundSystem();

    virtual void SetMasterVolume(float volume) = 0;
    virtual float GetMasterVolume() = 0;
    virtual void SetEffectsVolume(float volume) = 0;
    virtual float GetEffectsVolume() = 0;
    virtual void SetMusicVolume(float volume) = 0;
    virtual float GetMusicVolume() = 0;
    // Rows: right, up, forward, position.
    virtual void SetListenerMatrix(const Matrix &matrix, const Vec3 &velocity) = 0;
    virtual void SetListener(
        const Vec3 &position, const Vec3 &up, const Vec3 &forward, const Vec3 &velocity)
        = 0;
    virtual void PauseAll(bool paused) = 0;
    virtual bool IsHardwareMixed() = 0;
    virtual bool LoadSample(Sample *sample, bool notify, bool hardware) = 0;
    virtual void ReloadSample(Sample *sample) = 0;
    virtual void FreeSample(Sample *sample) = 0;
    virtual bool CreateVoice(SoundEmitter *emitter, Sample *sample, bool notify) = 0;
    virtual void FreeVoice(SoundEmitter *emitter) = 0;
    virtual bool OpenStream(SoundStream *stream) = 0;
    virtual void CloseStream(SoundStream *stream) = 0;
    virtual bool PlayMusic(SoundStream *stream) = 0;
    virtual bool PlayVoice(SoundEmitter *emitter) = 0;
    virtual bool PlaySample(Sample *sample) = 0;
    virtual bool LoopVoice(SoundEmitter *emitter) = 0;
    virtual bool LoopSample(Sample *sample) = 0;
    virtual void StopMusic() = 0;
    virtual void StopVoice(SoundEmitter *emitter) = 0;
    virtual void StopSample(Sample *sample) = 0;
    // Opens the device (called by Init after the window check).
    virtual bool InitDevice() = 0;
    // Releases everything the device holds (called by Shutdown).
    virtual void ShutdownDevice() = 0;
    virtual bool IsVoiceDone(SoundEmitter *emitter) = 0;
    virtual void UpdateVoice3D(SoundEmitter *emitter) = 0;

    // Logs the section header, shuts down, and opens the device for a shown
    // window. False (and silence) without one.
    bool Init(platform::window::Window *window);
    void Shutdown();
    // Joins the playing list and calls OnStart (nothing when the emitter is
    // null or already this system's).
    void AttachEmitter(SoundEmitter *emitter);
    // Calls OnStop and leaves the playing list (nothing for another system's).
    void DetachEmitter(SoundEmitter *emitter);
    // Reaps finished one-shots, then re-places about ten voices per voice and
    // second, round robin. Called with every listener update.
    void UpdateVoices();
    // Brings the sample to the device's rate; its bit depth and a mono
    // layout are kept.
    void ConvertSampleForDevice(Sample *sample);
    void SetDeviceName(const char *text);
    const char *DeviceName() const { return deviceName_; }

    // The distances of the placement: full level up to min, silent from max.
    void SetDistances(float minDistance, float maxDistance);
    float MinDistance() const { return minDistance_; }
    float MaxDistance() const { return maxDistance_; }
    int DeviceFormat() const { return deviceFormat_; }
    int DeviceRate() const { return deviceRate_; }
    SoundEmitter *PlayingList() const { return playingList_; }

protected:
    platform::window::Window *window_ = nullptr;
    int deviceFormat_ = SampleFormat::Stereo8;
    std::uint16_t deviceRate_ = 22050;
    float minDistance_ = 25.0f;
    float maxDistance_ = 500.0f;
    char deviceName_[MaxDeviceName + 1] = {};
    SoundEmitter *playingList_ = nullptr;
};

// The one sound system of the program; null before CreateSoundSystem.
extern SoundSystem *TheSoundSystem;
