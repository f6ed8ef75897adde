// The sound system on the platform's sound buffers: sample buffers, the
// voices of emitters placed in software round the listener, and the music
// thread that streams the current piece into a looping buffer.
#pragma once

#include "platform/audio/audio.h"
#include "sound/sound_system.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// A sample's buffer. The setters remember the last value and reach the
// buffer only when it changes.
class DSoundBuffer : public SoundBuffer {
public:
    DSoundBuffer(std::unique_ptr<platform::audio::Buffer> buffer, float baseRate);
    void SetVolume(float volume) override;
    void SetFrequency(float factor) override; // trunc(base x factor), 100..100000 Hz
    void SetPan(float pan) override;
    bool IsPlaying() override;

    std::unique_ptr<platform::audio::Buffer> buffer;
    float baseRate;
    float factor = 1.0f;
    float volume = 1.0f;
    float pan = 0.0f;
};

// The voice of one emitter: a duplicate of its sample's buffer.
class DSoundVoice : public DSoundBuffer {
public:
    DSoundVoice();

    std::shared_ptr<platform::audio::EventGroup> endEvent; // set when the buffer stops
    bool hasNotify = false;
    bool shortSample = false; // under one second: placed only when it starts
    bool starting = false;
    // A one-shot's length in seconds at its own rate, and what is left of it
    // in simulated time: the voice is done when the frames' times have used
    // it up, whatever the mixer thread has played by then, so that which
    // emitter is free never depends on the machine's load or the driver.
    float seconds = 0.0f;
    float secondsLeft = 0.0f;
    bool looping = false; // played by LoopVoice: done only when stopped
};

// The mutex of the music hand-over: a plain lock for the music thread, a
// lock with a time limit for the main thread. Built on a mutex and a
// condition so that thread checkers follow every hand-over.
class MusicMutex {
public:
    void lock();
    bool try_lock_for(std::chrono::milliseconds limit);
    void unlock();

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
};

class DSound : public SoundSystem {
public:
    // The music buffer: two halves, each refilled after it has played.
    static constexpr std::uint32_t MusicBufferBytes = 65536;
    static constexpr std::uint32_t MusicHalfBytes = 32768;
    static constexpr float MusicHalfSeconds = 0.37151927f;
    // The music thread's events; the lowest set one is served first.
    enum MusicEvent : int {
        Quit = 0,
        FirstHalfPlayed = 1,
        SecondHalfPlayed = 2,
        Stop = 3,
        Play = 4,
        Volume = 5,
        NewStream = 6,
        CloseCurrent = 7,
        MusicEventCount = 8,
    };

    DSound();
    ~DSound() override;

    void SetMasterVolume(float volume) override;
    float GetMasterVolume() override;
    void SetEffectsVolume(float volume) override;
    float GetEffectsVolume() override;
    void SetMusicVolume(float volume) override;
    float GetMusicVolume() override;
    void SetListenerMatrix(const Matrix &matrix, const Vec3 &velocity) override;
    void SetListener(
        const Vec3 &position, const Vec3 &up, const Vec3 &forward, const Vec3 &velocity) override;
    void PauseAll(bool paused) override;
    bool IsHardwareMixed() override;
    bool LoadSample(Sample *sample, bool notify, bool hardware) override;
    void ReloadSample(Sample *sample) override;
    void FreeSample(Sample *sample) override;
    bool CreateVoice(SoundEmitter *emitter, Sample *sample, bool notify) override;
    void FreeVoice(SoundEmitter *emitter) override;
    bool OpenStream(SoundStream *stream) override;
    void CloseStream(SoundStream *stream) override;
    bool PlayMusic(SoundStream *stream) override;
    bool PlayVoice(SoundEmitter *emitter) override;
    bool PlaySample(Sample *sample) override;
    bool LoopVoice(SoundEmitter *emitter) override;
    bool LoopSample(Sample *sample) override;
    void StopMusic() override;
    void StopVoice(SoundEmitter *emitter) override;
    void StopSample(Sample *sample) override;
    bool InitDevice() override;
    void ShutdownDevice() override;
    bool IsVoiceDone(SoundEmitter *emitter) override;
    void UpdateVoice3D(SoundEmitter *emitter) override;

    bool CreateMusicStream();
    void ReleaseMusicStream();
    // Opens the stream when it is 16-bit 22050 Hz stereo; logs the refusal.
    bool CheckMusicFormat(SoundStream *stream);

    const Matrix &ListenerMatrix() const { return listener_; }
    // Events the music thread has served and halves it has refilled, so
    // that tests can follow it.
    int MusicEventsServed() const { return eventsServed_.load(); }
    int MusicRefills() const { return refills_.load(); }

private:
    std::unique_ptr<platform::audio::Buffer> CreateSampleBuffer(
        Sample *sample, bool notify, bool hardware);
    void MusicThread(platform::audio::Buffer *buffer);
    void RefillHalf(platform::audio::Buffer *buffer, int half, float &fade, float &elapsed);
    void FillFromStream(SoundStream *stream, std::uint8_t *out, std::uint32_t bytes);
    void CloseThreadStream();

    std::unique_ptr<platform::audio::Device> device_;
    std::unique_ptr<platform::audio::Buffer> primary_;
    Matrix listener_;
    Vec3 listenerVelocity_;
    platform::audio::DeviceCaps deviceCaps_;
    platform::audio::BufferCaps primaryCaps_;
    float effectsVolume_ = 1.0f;
    std::atomic<float> musicVolume_ { 1.0f }; // read by the music thread without the mutex
    std::unique_ptr<platform::audio::Buffer> musicBuffer_;
    std::shared_ptr<platform::audio::EventGroup> events_;
    // Guards the requested stream, the thread's stream and the streams'
    // registration. The music thread holds it through each refill.
    MusicMutex mutex_;
    std::thread musicThread_;
    SoundStream *currentStream_ = nullptr; // requested by PlayMusic
    SoundStream *threadStream_ = nullptr;  // the one the music thread plays
    platform::audio::Guid deviceGuid_;
    std::atomic<int> eventsServed_ { 0 };
    std::atomic<int> refills_ { 0 };
};

// Builds the program's sound system and makes it TheSoundSystem; the
// destroy call tears it down. Called once each, in the start-up order.
void CreateSoundSystem();
void DestroySoundSystem();
