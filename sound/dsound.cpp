// The sound system on the platform's sound buffers: the device, sample
// buffers, voices and their software placement round the listener.
#include "sound/dsound.h"

#include "core/app.h"
#include "core/log.h"
#include "sound/sample.h"
#include "sound/sound_emitter.h"

#include <algorithm>
#include <cmath>

namespace audio = platform::audio;

namespace {

// Plays samples and emitter voices through platform::audio and works out their loudness and pan
// itself. InitDevice opens the device and its primary buffer; LoadSample then gives a sample its
// buffer, and CreateVoice makes a separate one from that for an emitter. PlayVoice and LoopVoice
// place the voice against the listener, start it and attach the emitter, until StopVoice detaches
// it. The methods share the primary buffer, without which nothing is started, the listener's
// matrix and the effects volume. Changing the listener calls UpdateVoices.
std::unique_ptr<DSound> TheDSound;

// The test for above zero comes first, so a NaN also gives 0.
float Clamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

char YesNo(std::uint32_t flags, std::uint32_t bit)
{
    return (flags & bit) ? 'Y' : 'N';
}

} // namespace

// A second call keeps the existing object. No device is open yet after this; that takes
// InitDevice.
void CreateSoundSystem()
{
    if (!TheDSound) {
        TheDSound = std::make_unique<DSound>();
    }
}

void DestroySoundSystem()
{
    TheDSound.reset();
}

// ---------------------------------------------------------------------------
// Buffers

DSoundBuffer::DSoundBuffer(std::unique_ptr<audio::Buffer> b, float rate)
    : buffer(std::move(b))
    , baseRate(rate)
{
}

// The last value is remembered so that an unchanged one costs no call to the buffer. It is stored
// even while there is no buffer.
void DSoundBuffer::SetVolume(float v)
{
    if (v == volume) {
        return;
    }
    volume = v;
    if (buffer) {
        buffer->SetVolume(VolumeToDecibels(v));
    }
}

void DSoundBuffer::SetFrequency(float f)
{
    if (f == factor) {
        return;
    }
    factor = f;
    if (buffer) {
        // The factor scales the sample's own rate: 22050 Hz at 1.5 gives 33075 Hz. The clamp keeps
        // extreme factors within what the buffer interface accepts.
        int hz = std::clamp(
            TruncateToInt(baseRate * f), int(audio::kFrequencyMin), int(audio::kFrequencyMax));
        buffer->SetFrequency(static_cast<std::uint32_t>(hz));
    }
}

void DSoundBuffer::SetPan(float p)
{
    if (p == pan) {
        return;
    }
    pan = p;
    if (buffer) {
        int value;
        if (p <= -1.0f) {
            value = audio::kPanLeft;
        } else if (p >= 1.0f) {
            value = audio::kPanRight;
        } else {
            // Positions between the ends scale by 10000, so 0.25 becomes 2500.
            value = std::clamp(TruncateToInt(p * 10000.0f), audio::kPanLeft, audio::kPanRight);
        }
        buffer->SetPan(value);
    }
}

// A missing buffer or a failed status query counts as not playing.
bool DSoundBuffer::IsPlaying()
{
    std::uint32_t status = 0;
    return buffer && buffer->GetStatus(status) == audio::kOk && (status & audio::kStatusPlaying);
}

DSoundVoice::DSoundVoice()
    : DSoundBuffer(nullptr, 22050.0f)
{
}

// ---------------------------------------------------------------------------
// The system

DSound::DSound()
    : events_(std::make_shared<audio::EventGroup>(MusicEventCount))
{
    TheSoundSystem = this;
}

DSound::~DSound()
{
    // With the device closed first, primary_ is null and StopVoice only detaches. The loop relies
    // on each call taking the head off the list, and StopVoice skips an emitter without an owner,
    // so every listed emitter must have one.
    ShutdownDevice();
    while (playingList_) {
        StopVoice(playingList_);
    }
}

// The master volume lives in the primary buffer, not in a field, so a value set before InitDevice
// is dropped.
void DSound::SetMasterVolume(float v)
{
    if (primary_) {
        primary_->SetVolume(VolumeToDecibels(v));
    }
}

float DSound::GetMasterVolume()
{
    if (!primary_) {
        return 0.0f;
    }
    int level = 0;
    if (primary_->GetVolume(level) != audio::kOk) {
        // A level that cannot be read is reported as silence.
        level = audio::kVolumeSilent;
    }
    return DecibelsToVolume(level);
}

// Only stores the value. PlaySample, LoopSample and UpdateVoice3D read it when they next set a
// volume.
void DSound::SetEffectsVolume(float v)
{
    effectsVolume_ = Clamp01(v);
}

float DSound::GetEffectsVolume()
{
    return effectsVolume_;
}

void DSound::SetMusicVolume(float v)
{
    // Stored before the event is set, so that whoever answers the event finds the new value.
    musicVolume_ = Clamp01(v);
    if (musicBuffer_) {
        events_->Set(Volume);
    }
}

float DSound::GetMusicVolume()
{
    return musicVolume_;
}

void DSound::SetListenerMatrix(const Matrix &matrix, const Vec3 &velocity)
{
    listener_ = matrix;
    listenerVelocity_ = velocity;
    UpdateVoices();
}

void DSound::SetListener(
    const Vec3 &position, const Vec3 &up, const Vec3 &forward, const Vec3 &velocity)
{
    // Only right is normalised here; up and forward go into the matrix as given, so the caller
    // should pass unit vectors at right angles.
    Vec3 right = Cross(up, forward);
    right.Normalise();
    const Vec3 *rows[4] = { &right, &up, &forward, &position };
    for (int r = 0; r < 4; r++) {
        // Rows 0 to 3 hold right, up, forward and position, four floats apart. Position therefore
        // lands in m[12] to m[14], where UpdateVoice3D reads it, as it reads right from m[0] to
        // m[2].
        listener_.m[r * 4 + 0] = rows[r]->x;
        listener_.m[r * 4 + 1] = rows[r]->y;
        listener_.m[r * 4 + 2] = rows[r]->z;
    }
    listenerVelocity_ = velocity;
    UpdateVoices();
}

void DSound::PauseAll(bool paused)
{
    if (!primary_) {
        return;
    }
    if (paused) {
        // The music is told to stop before the primary buffer stops, and on resuming it is told to
        // play only once that buffer runs again.
        events_->Set(Stop);
        primary_->Stop();
    } else {
        primary_->Play(audio::kPlayLooping);
        events_->Set(Play);
    }
}

bool DSound::IsHardwareMixed()
{
    return primary_ && (primaryCaps_.flags & audio::kBufferLocHardware);
}

bool DSound::InitDevice()
{
    // Closing whatever is open lets this be called again to start afresh.
    ShutdownDevice();

    bool found = false;
    // Returning true goes on to the next device and false ends the search, so the first device
    // that opens and is not emulated wins. Each candidate is opened briefly, just to read its
    // capabilities, and closed again before the real opening below.
    std::uint32_t r = audio::Enumerate(
        [&](const audio::Guid *guid, const char *description, const char *module) {
            Log::Printf("EnumDSound: \"%s\" (%s)\n", description, module);
            if (!guid) {
                return true; // the default device's entry
            }
            std::unique_ptr<audio::Device> probe;
            if (audio::Device::Create(guid, probe) != audio::kOk) {
                return true;
            }
            audio::DeviceCaps caps;
            probe->GetCaps(caps);
            probe.reset();
            if (caps.flags & audio::kCapsEmulated) {
                Log::Printf("  device is emulated\n");
                return true;
            }
            Log::Printf("  use this device!\n");
            SetDeviceName(description);
            deviceGuid_ = *guid;
            found = true;
            return false;
        });
    if (r != audio::kOk) {
        Log::Printf("Error enumerating DS devices %08X\n", r);
        return false;
    }

    // With no such device, a null Guid asks for the default one.
    if (!found) {
        Log::Printf("DSoundCreate (primary device)\n");
        r = audio::Device::Create(nullptr, device_);
    } else {
        Log::Printf("DSoundCreate (h/w) \"%s\"\n", deviceName_);
        r = audio::Device::Create(&deviceGuid_, device_);
    }
    if (r != audio::kOk) {
        Log::Printf("Error creating DS %08X\n", r);
        device_.reset();
        return false;
    }

    // If this step fails the device is dropped again, so that LoadSample and CreateVoice, which
    // test device_, refuse to work.
    r = device_->SetCooperativeLevel(window_, audio::kCooperativePriority);
    if (r != audio::kOk) {
        device_.reset();
        Log::Printf("Error setting DS priority %08X\n", r);
        return false;
    }

    // The capabilities are read for the log and for later use; failing to get them does not stop
    // the start-up.
    r = device_->GetCaps(deviceCaps_);
    if (r == audio::kOk) {
        const audio::DeviceCaps &c = deviceCaps_;
        Log::Printf("DSoundCaps\n");
        Log::Printf("\tEmulated:    \t%c\n", YesNo(c.flags, audio::kCapsEmulated));
        Log::Printf("\t8-bit out:   \t%c\n", YesNo(c.flags, audio::kCapsPrimary8Bit));
        Log::Printf("\t16-bit out:  \t%c\n", YesNo(c.flags, audio::kCapsPrimary16Bit));
        Log::Printf("\tMono out:    \t%c\n", YesNo(c.flags, audio::kCapsPrimaryMono));
        Log::Printf("\tStereo out:  \t%c\n", YesNo(c.flags, audio::kCapsPrimaryStereo));
        Log::Printf("\th/w mix(all):\t%d\n", int(c.maxHwMixingAll));
        Log::Printf("\th/w static:  \t%d\n", int(c.maxHwMixingStatic));
        Log::Printf("\th/w stream:  \t%d\n", int(c.maxHwMixingStreaming));
        Log::Printf("\th/w 3D(all): \t%d\n", int(c.maxHw3dAll));
        Log::Printf("\th/w 3Dstatic:\t%d\n", int(c.maxHw3dStatic));
        Log::Printf("\th/w 3Dstream:\t%d\n", int(c.maxHw3dStreaming));
        Log::Printf("\th/w mem:     \t%d\n", int(c.totalHwMemory));
    } else {
        Log::Printf("DSound::GetCaps failed %08X\n", r);
    }

    audio::BufferDesc desc;
    desc.flags = audio::kBufferPrimary | audio::kBufferCtrlVolume;
    r = device_->CreateBuffer(desc, primary_);
    if (r != audio::kOk) {
        Log::Printf("Error creating primary sound buffer %08X\n", r);
        primary_.reset();
        return false;
    }

    r = primary_->GetCaps(primaryCaps_);
    if (r == audio::kOk) {
        Log::Printf("Primary Sound Buffer:\n");
        Log::Printf("\tSize:        \t%d\n", int(primaryCaps_.bytes));
        Log::Printf("\t3D sound:    \t%c\n", YesNo(primaryCaps_.flags, audio::kBufferCtrl3D));
        Log::Printf("\th/w mixing:  \t%c\n", YesNo(primaryCaps_.flags, audio::kBufferLocHardware));
        audio::WaveFormat f;
        r = primary_->GetFormat(f);
        if (r == audio::kOk) {
            // A negative code means the format has none, and deviceFormat_ then keeps its earlier
            // value.
            int code = FormatCode(f.bits, f.channels);
            if (code >= 0) {
                deviceFormat_ = code;
            }
            deviceRate_ = static_cast<std::uint16_t>(f.rate);
            Log::Printf("\tFormat:\t  \t%s,%dbit,%dHz\n", f.channels == 1 ? "MONO" : "STEREO",
                int(f.bits), int(f.rate));
        } else {
            Log::Printf("DSound primary::GetFormat failed %08X\n", r);
        }
    } else {
        Log::Printf("DSound primary::GetCaps failed %08X\n", r);
    }

    // The primary buffer loops from here on; PauseAll stops and restarts this same loop. A failure
    // is only logged.
    r = primary_->Play(audio::kPlayLooping);
    if (r != audio::kOk) {
        Log::Printf("Error looping primary buffer %08X\n", r);
    }

    CreateMusicStream();
    return true;
}

// Buffers go before the device that made them: first the music stream, then the primary buffer,
// then the device. Nothing happens to parts already null, so InitDevice can call this on a fresh
// object.
void DSound::ShutdownDevice()
{
    ReleaseMusicStream();
    primary_.reset();
    device_.reset();
    deviceGuid_ = audio::Guid {};
}

// ---------------------------------------------------------------------------
// Samples

std::unique_ptr<audio::Buffer> DSound::CreateSampleBuffer(
    Sample *sample, bool notify, bool hardware)
{
    audio::BufferDesc desc;
    desc.format = audio::PcmFormat(sample->channels, sample->rate, sample->bits);
    // The buffer must be created with these controls, since DSoundBuffer later sets its frequency,
    // pan and volume.
    desc.flags = audio::kBufferStatic | audio::kBufferCtrlFrequency | audio::kBufferCtrlPan
        | audio::kBufferCtrlVolume;
    if (notify) {
        desc.flags |= audio::kBufferCtrlPositionNotify;
    }
    if (!hardware) {
        desc.flags |= audio::kBufferLocSoftware;
    }
    // Multiplying before dividing keeps the size exact: 22050 mono frames of 16 bits take 44100
    // bytes.
    desc.bytes = sample->frames * sample->channels * sample->bits / 8;
    std::unique_ptr<audio::Buffer> buffer;
    std::uint32_t r = device_->CreateBuffer(desc, buffer);
    if (r != audio::kOk) {
        Log::Printf("Error creating sample buffer %08X\n", r);
        return nullptr;
    }
    void *p = nullptr;
    std::uint32_t n = 0;
    r = buffer->Lock(0, 0, &p, &n, nullptr, nullptr, audio::kLockEntireBuffer);
    if (r != audio::kOk) {
        Log::Printf("Error locking sample buffer %08X\n", r);
        return nullptr;
    }
    // The samples are copied only if the locked region can hold them all; the buffer is unlocked
    // either way.
    if (n >= sample->DataBytes()) {
        Sample::CopyScaled(p, *sample);
    }
    buffer->Unlock(p, n, nullptr, 0);
    return buffer;
}

bool DSound::LoadSample(Sample *sample, bool notify, bool hardware)
{
    if (!device_ || !sample) {
        return false;
    }
    // A sample that already has a buffer keeps it, and notify and hardware are then ignored. Call
    // FreeSample first to have them applied.
    if (sample->buffer) {
        return true;
    }
    // Conversion comes first because the buffer's format, its size and the base rate below are all
    // taken from the sample as it then stands.
    ConvertSampleForDevice(sample);
    std::unique_ptr<audio::Buffer> buffer = CreateSampleBuffer(sample, notify, hardware);
    if (!buffer) {
        return false;
    }
    sample->buffer = std::make_unique<DSoundBuffer>(std::move(buffer), float(sample->rate));
    return true;
}

// Copies the sample's present data into its existing buffer, whose size and format stay as they
// were. Data that has outgrown the buffer is not copied.
void DSound::ReloadSample(Sample *sample)
{
    if (!sample || !sample->buffer) {
        return;
    }
    auto *b = static_cast<DSoundBuffer *>(sample->buffer.get());
    if (!b->buffer) {
        return;
    }
    std::uint32_t status = 0;
    // A lost buffer has to be restored before it can be locked and written.
    if (b->buffer->GetStatus(status) == audio::kOk && (status & audio::kStatusBufferLost)) {
        b->buffer->Restore();
    }
    void *p = nullptr;
    std::uint32_t n = 0;
    std::uint32_t r = b->buffer->Lock(0, 0, &p, &n, nullptr, nullptr, audio::kLockEntireBuffer);
    if (r != audio::kOk) {
        Log::Printf("Error locking sample buffer (update) %08X\n", r);
        return;
    }
    if (n >= sample->DataBytes()) {
        Sample::CopyScaled(p, *sample);
    }
    b->buffer->Unlock(p, n, nullptr, 0);
}

void DSound::FreeSample(Sample *sample)
{
    if (sample) {
        sample->buffer.reset();
    }
}

// Plays the sample's own single buffer at the effects volume, with no placement. It does not
// rewind; StopSample does that. False means that nothing was started.
bool DSound::PlaySample(Sample *sample)
{
    if (!primary_ || !sample || !sample->buffer) {
        return false;
    }
    auto *b = static_cast<DSoundBuffer *>(sample->buffer.get());
    b->SetVolume(effectsVolume_);
    return b->buffer && b->buffer->Play(0) == audio::kOk;
}

bool DSound::LoopSample(Sample *sample)
{
    if (!primary_ || !sample || !sample->buffer) {
        return false;
    }
    auto *b = static_cast<DSoundBuffer *>(sample->buffer.get());
    b->SetVolume(effectsVolume_);
    return b->buffer && b->buffer->Play(audio::kPlayLooping) == audio::kOk;
}

void DSound::StopSample(Sample *sample)
{
    if (!sample || !sample->buffer) {
        return;
    }
    auto *b = static_cast<DSoundBuffer *>(sample->buffer.get());
    if (b->buffer) {
        b->buffer->Stop();
        // Stopping leaves the position where it was, so it is set back for the next PlaySample or
        // LoopSample.
        b->buffer->SetCurrentPosition(0);
    }
}

// ---------------------------------------------------------------------------
// Voices

bool DSound::CreateVoice(SoundEmitter *emitter, Sample *sample, bool notify)
{
    // The sample must have been loaded, because the voice's buffer is made from the sample's.
    // Having its own buffer lets each emitter play the same sample at its own volume, pan and
    // pitch.
    if (!device_ || !emitter || !sample || !sample->buffer) {
        return false;
    }
    auto *source = static_cast<DSoundBuffer *>(sample->buffer.get());
    if (!source->buffer) {
        return false;
    }
    std::unique_ptr<audio::Buffer> buffer;
    std::uint32_t r = device_->DuplicateBuffer(*source->buffer, buffer);
    if (r != audio::kOk) {
        Log::Printf("Error duplicating buffer %08X\n", r);
        // If duplicating fails, a full copy is filled from the sample's data instead. It is
        // created with notification allowed, whatever was asked for, and in software.
        buffer = CreateSampleBuffer(sample, true, false);
        if (!buffer) {
            return false;
        }
        Log::Printf("\tCreated copy buffer OK\n");
    }
    std::shared_ptr<audio::EventGroup> event;
    if (notify) {
        r = buffer->QueryNotify();
        if (r != audio::kOk) {
            Log::Printf("Error getting sound notification %08X\n", r);
            return false;
        }
        // The event fires whenever the buffer stops: at the end of a one-shot
        // or on Stop.
        event = std::make_shared<audio::EventGroup>(1);
        buffer->SetNotificationPositions({ { audio::kOffsetStop, event, 0 } });
    }
    // The emitter is first changed here, after every step that can fail, so a failed call leaves
    // its earlier voice as it was. An existing voice object is reused with the new buffer.
    if (!emitter->voice) {
        emitter->voice = std::make_unique<DSoundVoice>();
    }
    DSoundVoice &voice = *emitter->voice;
    voice.buffer = std::move(buffer);
    voice.baseRate = source->baseRate;
    // The cache must describe the new buffer, which plays at its own rate
    // and centred.
    voice.factor = 1.0f;
    voice.pan = 0.0f;
    voice.volume = source->volume;
    voice.hasNotify = notify;
    voice.endEvent = std::move(event);
    // 11025 frames at 22050 Hz last 0.5 seconds, which makes a short sample; UpdateVoice3D places
    // those only when they start. A rate of 0 gives a length of 0 instead of a division by zero.
    voice.seconds = sample->rate == 0 ? 0.0f : float(sample->frames) / float(sample->rate);
    voice.secondsLeft = 0.0f;
    voice.shortSample = voice.seconds < 1.0f;
    return true;
}

// Does not detach the emitter. IsVoiceDone reports an emitter without a voice as done.
void DSound::FreeVoice(SoundEmitter *emitter)
{
    if (emitter) {
        emitter->voice.reset();
    }
}

bool DSound::PlayVoice(SoundEmitter *emitter)
{
    if (!primary_) {
        return false;
    }
    // An emitter with an owner counts as already playing and is left alone. That, like having no
    // voice, still returns true; false means there is no primary buffer.
    if (!emitter || emitter->owner || !emitter->voice) {
        return true;
    }
    DSoundVoice &voice = *emitter->voice;
    // The flag gets short samples past the early return in UpdateVoice3D, so that they are placed
    // this once. Placing before Play keeps the first moments from sounding with the old volume and
    // pan.
    voice.starting = true;
    UpdateVoice3D(emitter);
    voice.starting = false;
    // Clears an end signalled by an earlier run.
    if (voice.endEvent) {
        voice.endEvent->Reset(0);
    }
    // IsVoiceDone counts secondsLeft down for a voice that does not loop. A 2-second sample at
    // pitch 2 gets 1 second, and the floor of 0.01 keeps a zero or negative pitch out of the
    // division.
    voice.looping = false;
    // A pitch above 1 plays the sample faster, so it ends sooner.
    voice.secondsLeft = voice.seconds / std::max(emitter->GetPitch(), 0.01f);
    if (voice.buffer) {
        // From its start, even if the mixer has not played the last one out.
        voice.buffer->SetCurrentPosition(0);
        voice.buffer->Play(0);
    }
    AttachEmitter(emitter);
    return true;
}

// Works like PlayVoice but neither rewinds nor sets a remaining time, since IsVoiceDone returns
// before using it for a loop.
bool DSound::LoopVoice(SoundEmitter *emitter)
{
    if (!primary_) {
        return false;
    }
    if (!emitter || emitter->owner || !emitter->voice) {
        return true;
    }
    DSoundVoice &voice = *emitter->voice;
    voice.starting = true;
    UpdateVoice3D(emitter);
    voice.starting = false;
    voice.looping = true;
    if (voice.buffer) {
        voice.buffer->Play(audio::kPlayLooping);
    }
    AttachEmitter(emitter);
    return true;
}

void DSound::StopVoice(SoundEmitter *emitter)
{
    if (!emitter || !emitter->owner) {
        return;
    }
    // Detaching comes before the device is considered, so the playing list is kept right even
    // after ShutdownDevice, when the buffer is left untouched.
    DetachEmitter(emitter);
    if (primary_ && emitter->voice && emitter->voice->buffer) {
        DSoundVoice &voice = *emitter->voice;
        voice.buffer->Stop();
        // Stopping the buffer fires this event itself, so it is cleared after Stop and not before.
        if (voice.endEvent) {
            voice.endEvent->Reset(0);
        }
        voice.buffer->SetCurrentPosition(0);
    }
}

// Not a plain query: each call takes a frame's time off the voice. Calling it twice a frame would
// end a one-shot in about half its time.
bool DSound::IsVoiceDone(SoundEmitter *emitter)
{
    if (!emitter || !emitter->voice) {
        return true;
    }
    DSoundVoice &voice = *emitter->voice;
    if (voice.looping) {
        return false; // a loop plays until it is stopped
    }
    // Called once a frame for each voice in the playing list.
    voice.secondsLeft -= FrameTime;
    // The event is only cleared here. Its result is ignored, and the remaining time alone decides.
    if (voice.endEvent) {
        voice.endEvent->TryConsume(0);
    }
    return voice.secondsLeft <= 0.0f;
}

void DSound::UpdateVoice3D(SoundEmitter *emitter)
{
    if (!emitter || !emitter->voice) {
        return;
    }
    DSoundVoice &voice = *emitter->voice;
    // A sample under a second keeps the volume, pan and pitch it started with, even if the emitter
    // or listener moves.
    if (voice.shortSample && !voice.starting) {
        return;
    }
    const Vec3 listener { listener_.m[12], listener_.m[13], listener_.m[14] };
    const Vec3 right { listener_.m[0], listener_.m[1], listener_.m[2] };
    const Vec3 *position = emitter->GetPosition();
    // An emitter without a position is treated as being at the listener: distance 0, full volume
    // and centred.
    const Vec3 rel = (position ? *position : listener) - listener;
    const float d = rel.Length();

    float g;
    // Full volume up to the minimum distance, silence from the maximum on, and a fall with
    // distance in between. With limits of 2 and 50, a distance of 8 gives 2 / 8 = 0.25.
    if (d <= minDistance_) {
        g = 1.0f;
    } else if (d >= maxDistance_) {
        g = 0.0f;
    } else {
        g = minDistance_ / d;
    }
    // The pan is the sideways part of the direction, scaled by the gain, so it narrows with
    // distance: 8 units straight to the right in that example gives 0.25. Within one unit the
    // sound stays centred, since there a small movement would swing the direction widely.
    float pan = d < 1.0f ? 0.0f : Dot(rel, right) / std::max(d, minDistance_) * g;
    voice.SetPan(pan);
    voice.SetFrequency(emitter->GetPitch());

    int level = VolumeToDecibels(emitter->GetVolume() * effectsVolume_);
    // Levels are in hundredths of a decibel. A gain of 0.25 takes off 1204, about 12 dB; a gain of
    // 0 has no logarithm and takes off a flat 10000.
    if (g <= 0.0f) {
        level -= 10000;
    } else if (g < 1.0f) {
        level += TruncateToInt(2000.0f * std::log10(g));
    }
    // The sum can fall below the lowest level the buffer takes, so it is held there.
    if (level < audio::kVolumeSilent) {
        level = audio::kVolumeSilent;
    }
    if (voice.buffer) {
        // The level goes straight to the buffer, past DSoundBuffer::SetVolume, so voice.volume
        // does not follow it.
        voice.buffer->SetVolume(level);
    }
}
