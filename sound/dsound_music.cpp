// Music: the looping music buffer, the music thread that refills each half
// after it has played, and the main thread's requests to it.
//
// The main thread asks for a piece (PlayMusic, StopMusic) under the mutex and
// signals an event; the thread follows. The mutex also guards the stream the
// thread plays and every stream's registration, and the thread holds it for
// the whole of a refill, so a stream is never changed, closed or deleted
// while a half is being filled from it.
#include "core/log.h"
#include "sound/dsound.h"
#include "sound/wave_stream.h"

#include <chrono>
#include <cstring>
#include <system_error>

namespace audio = platform::audio;

namespace {

constexpr auto kRequestWait = std::chrono::milliseconds(1000);
constexpr float kFadeSeconds = 3.0f;
constexpr float kQuietMusic = 0.05f; // below this the music pauses where it is
constexpr int kMusicFrameBytes = 4;  // 16-bit stereo

} // namespace

void MusicMutex::lock()
{
    std::unique_lock<std::mutex> lock(mutex_);
    released_.wait(lock, [this] { return !held_; });
    held_ = true;
}

bool MusicMutex::try_lock_for(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!released_.wait_for(lock, limit, [this] { return !held_; })) {
        return false;
    }
    held_ = true;
    return true;
}

void MusicMutex::unlock()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
    }
    released_.notify_one();
}

bool DSound::CreateMusicStream()
{
    if (musicBuffer_) {
        return true;
    }
    if (!device_) {
        return false;
    }
    audio::BufferDesc desc;
    desc.flags
        = audio::kBufferCtrlVolume | audio::kBufferCtrlPositionNotify | audio::kBufferLocSoftware;
    desc.bytes = MusicBufferBytes;
    desc.format = audio::PcmFormat(2, 22050, 16);
    std::unique_ptr<audio::Buffer> buffer;
    std::uint32_t r = device_->CreateBuffer(desc, buffer);
    if (r != audio::kOk) {
        Log::Printf("Error creating music buffer (0x%08X)\n", r);
        return false;
    }
    void *p = nullptr;
    std::uint32_t n = 0;
    r = buffer->Lock(0, 0, &p, &n, nullptr, nullptr, audio::kLockEntireBuffer);
    if (r != audio::kOk) {
        Log::Printf("Error clearing music buffer (0x%08X)\n", r);
        return false;
    }
    std::memset(p, 0, n);
    buffer->Unlock(p, n, nullptr, 0);
    r = buffer->QueryNotify();
    if (r != audio::kOk) {
        Log::Printf("Error creating music notify events (0x%08X)\n", r);
        return false;
    }
    r = buffer->SetNotificationPositions({ { MusicHalfBytes - 1, events_, FirstHalfPlayed },
        { MusicBufferBytes - 1, events_, SecondHalfPlayed } });
    if (r != audio::kOk) {
        Log::Printf("Error Setting music notify events (0x%08X)\n", r);
        return false;
    }
    events_->ResetAll();
    musicBuffer_ = std::move(buffer);
    try {
        musicThread_ = std::thread([this, b = musicBuffer_.get()] { MusicThread(b); });
    } catch (const std::system_error &e) {
        Log::Printf("Error creating music thread %08X\n", static_cast<unsigned>(e.code().value()));
        musicBuffer_.reset();
        return false;
    }
    return true;
}

void DSound::ReleaseMusicStream()
{
    if (musicThread_.joinable()) {
        events_->Set(Quit);
        // No time limit: the thread may be inside a refill, and the buffer it
        // writes must outlive it. Each of its waits ends on the quit event or
        // with a file read.
        musicThread_.join();
    }
    musicBuffer_.reset();
}

bool DSound::CheckMusicFormat(SoundStream *stream)
{
    if (!stream || !stream->Open()) {
        return false;
    }
    if (stream->bits == 16 && stream->rate == 22050 && stream->channels == 2) {
        return true;
    }
    stream->Close();
    Log::Printf(
        "MusicThread: must be %d-bit, %dHz, %s: \"%s\"\n", 16, 22050, "Stereo", stream->fileName);
    return false;
}

bool DSound::OpenStream(SoundStream *stream)
{
    if (!device_ || !stream) {
        return false;
    }
    std::lock_guard<MusicMutex> lock(mutex_);
    if (stream->registered) {
        return true;
    }
    // A stream the thread already plays is open and stays so.
    if (stream != threadStream_) {
        if (!stream->Open()) {
            return false;
        }
        stream->Close();
    }
    stream->registered = true;
    return true;
}

void DSound::CloseStream(SoundStream *stream)
{
    if (!stream) {
        return;
    }
    // Also forgets the stream as the request and as the thread's piece, so
    // that a stream can be deleted safely after this returns.
    std::lock_guard<MusicMutex> lock(mutex_);
    stream->registered = false;
    if (currentStream_ == stream) {
        currentStream_ = nullptr;
    }
    if (threadStream_ == stream) {
        threadStream_->Close();
        threadStream_ = nullptr;
    }
}

bool DSound::PlayMusic(SoundStream *stream)
{
    if (stream == currentStream_) {
        return true;
    }
    if (!mutex_.try_lock_for(kRequestWait)) {
        return false;
    }
    currentStream_ = stream;
    events_->Set(NewStream);
    mutex_.unlock();
    return true;
}

void DSound::StopMusic()
{
    if (!mutex_.try_lock_for(kRequestWait)) {
        return;
    }
    currentStream_ = nullptr;
    events_->Set(CloseCurrent);
    mutex_.unlock();
}

// ---------------------------------------------------------------------------
// The music thread

void DSound::CloseThreadStream()
{
    std::lock_guard<MusicMutex> lock(mutex_);
    if (threadStream_) {
        threadStream_->Close();
        threadStream_ = nullptr;
    }
}

void DSound::FillFromStream(SoundStream *stream, std::uint8_t *out, std::uint32_t bytes)
{
    std::uint32_t done = 0;
    bool justRewound = false;
    while (done < bytes) {
        int want = static_cast<int>(bytes - done);
        int got = stream->Read(out + done, want);
        // Whole frames only, so that the halves stay in step with the data.
        got -= got % kMusicFrameBytes;
        done += static_cast<std::uint32_t>(got);
        if (got > 0) {
            justRewound = false;
        }
        if (got >= want) {
            continue;
        }
        // The piece ended: loop to its start. A piece that gives nothing even
        // from its start, or cannot rewind, leaves the rest of the half silent.
        if (justRewound || !stream->Rewind()) {
            std::memset(out + done, 0, bytes - done);
            return;
        }
        justRewound = true;
    }
}

void DSound::RefillHalf(audio::Buffer *buffer, int half, float &fade, float &elapsed)
{
    if (fade < 1.0f) {
        elapsed += MusicHalfSeconds;
        fade = std::min(1.0f, elapsed * (1.0f / kFadeSeconds));
        buffer->SetVolume(VolumeToDecibels(fade * musicVolume_));
    }
    std::lock_guard<MusicMutex> lock(mutex_);
    void *p = nullptr;
    std::uint32_t n = 0;
    if (buffer->Lock(half * MusicHalfBytes, MusicHalfBytes, &p, &n, nullptr, nullptr, 0)
        != audio::kOk) {
        return;
    }
    auto *out = static_cast<std::uint8_t *>(p);
    if (threadStream_ && threadStream_->registered && musicVolume_ >= kQuietMusic) {
        FillFromStream(threadStream_, out, n);
    } else {
        // The stream does not move, so quiet music goes on where it stopped.
        std::memset(out, 0, n);
    }
    buffer->Unlock(p, n, nullptr, 0);
    refills_++;
}

void DSound::MusicThread(audio::Buffer *buffer)
{
    if (!buffer) {
        return;
    }
    buffer->SetVolume(VolumeToDecibels(musicVolume_));
    buffer->Play(audio::kPlayLooping);
    float fade = 0.0f;
    float elapsed = 0.0f;
    for (bool running = true; running;) {
        int event = events_->WaitAny(audio::kWaitForever);
        if (event < 0) {
            Log::Printf("MusicThread: Wait failed\n");
            break;
        }
        switch (event) {
        case Quit:
            running = false;
            break;
        case FirstHalfPlayed:
        case SecondHalfPlayed:
            RefillHalf(buffer, event - FirstHalfPlayed, fade, elapsed);
            break;
        case Stop:
            buffer->Stop();
            break;
        case Play:
            buffer->Play(audio::kPlayLooping);
            break;
        case Volume:
            buffer->SetVolume(VolumeToDecibels(fade * musicVolume_));
            break;
        case NewStream: {
            std::lock_guard<MusicMutex> lock(mutex_);
            if (threadStream_) {
                threadStream_->Close();
                threadStream_ = nullptr;
            }
            if (currentStream_ && CheckMusicFormat(currentStream_)) {
                threadStream_ = currentStream_;
            }
            fade = 0.0f;
            elapsed = 0.0f;
            // What the buffer still holds of the last piece plays out at
            // half level until the next refill applies the fade.
            buffer->SetVolume(VolumeToDecibels(0.5f));
            break;
        }
        case CloseCurrent:
            CloseThreadStream();
            break;
        default:
            break;
        }
        eventsServed_++;
    }
    CloseThreadStream();
    buffer->Stop();
}
