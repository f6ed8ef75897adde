/*
 * Plays a video by decoding each picture into a system-memory surface and blitting that surface to
 * the display's primary surface. Open acquires the decoder, both surfaces and the optional sound,
 * and starts the clock last. Update pulls pictures from the decoder until one lies in the future
 * and copies the newest due one into the video surface; the ready flag then tells Draw that there
 * is something to blit. Every error path goes through Fail, which calls Stop, so a half-finished
 * Open is torn down the same way as a finished movie.
 */
#include "display/movie.h"

#include "core/log.h"
#include "display/d3d_display.h"
#include "platform/gfx/gfx.h"

#include <cstring>
#include <utility>

namespace gfx = platform::gfx;
namespace video = platform::video;

Movie::~Movie()
{
    // A virtual call in a destructor resolves to this class's own Stop, so a derived override
    // would not run here.
    Stop();
}

// Returns false in every case so that callers can log, tear down and report failure in one return
// statement.
bool Movie::Fail(const char *format, std::uint32_t code)
{
    Log::Printf(format, code);
    Stop();
    return false;
}

double Movie::Elapsed() const
{
    if (clockOverride) {
        return clockOverride();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

gfx::Rect Movie::SourceRect(int videoWidth, int videoHeight, int screenWidth, int screenHeight)
{
    gfx::Rect r { 0, 0, videoWidth, videoHeight };
    if (screenWidth <= 0 || screenHeight <= 0) {
        return r;
    }
    // Rows of the video that fill the screen's aspect at full width. A 640x480 video on a
    // 1920x1080 screen gives 640 * 1080 / 1920 = 360, so rows 60 to 420 are shown. The product is
    // taken in 64 bits so that large sizes do not overflow.
    const long long shown = static_cast<long long>(videoWidth) * screenHeight / screenWidth;
    if (shown < videoHeight) {
        r.top = static_cast<int>((videoHeight - shown) / 2);
        r.bottom = r.top + static_cast<int>(shown);
    }
    return r;
}

bool Movie::Open(const char *path)
{
    Stop();
    auto *display = dynamic_cast<D3DDisplay *>(TheDisplay);
    gfx::Graphics *dd = display ? display->DirectDraw() : nullptr;
    if (!dd) {
        return Fail("MOVIE: Error creating video stream (%08X)\n", gfx::ErrGeneric);
    }
    video::Result r = video::Ok;
    decoder = video::OpenFile(path ? path : "", r);
    if (!decoder) {
        // A missing decoder with a zero result is logged as the generic error, so the log never
        // shows a success code for a failure.
        return Fail("MOVIE: Error opening file (%08X)\n", r ? r : video::ErrGeneric);
    }
    width = decoder->Width();
    height = decoder->Height();
    gfx::SurfaceDesc desc;
    desc.caps = gfx::SurfaceOffscreenPlain | gfx::SurfaceSystemMemory;
    desc.width = width;
    desc.height = height;
    desc.format = gfx::FormatXrgb8888();
    gfx::Result g = dd->CreateSurface(desc, &videoSurface);
    if (gfx::Failed(g)) {
        // Cleared so that Stop, called by Fail, does not release a surface that was never created.
        videoSurface = nullptr;
        return Fail("MOVIE: Error creating surface (%08X)\n", g);
    }
    primarySurface = display->PrimarySurface();
    if (!primarySurface) {
        return Fail("MOVIE: Error querying DisplayManager surface (%08X)\n", gfx::ErrGeneric);
    }
    // The display keeps its own reference; this one is paired with the Release in Stop.
    primarySurface->AddRef();
    if (soundOutput) {
        std::vector<std::int16_t> track;
        r = video::DecodeSound(path ? path : "", SoundRate, track);
        if (r != video::Ok) {
            return Fail("MOVIE: Error creating audio stream (%08X)\n", r);
        }
        // An empty track is not an error: the movie plays on without sound, and soundPlaying stays
        // false so Stop leaves the output alone.
        if (!track.empty()) {
            if (!soundOutput->Play(track, SoundRate)) {
                return Fail("MOVIE: Error creating audio stream (%08X)\n", video::ErrGeneric);
            }
            soundPlaying = true;
        }
    }
    // Taken after the sound decoding, which may be slow; an earlier start would make the first
    // pictures count as late.
    start = std::chrono::steady_clock::now();
    return true;
}

bool Movie::Update()
{
    if (!decoder) {
        return false;
    }
    const double now = Elapsed();
    bool took = false;
    video::Frame newest;
    for (;;) {
        if (!hasPending) {
            video::Result r = decoder->Next(pending);
            if (r == video::EndOfStream) {
                if (took) {
                    break; // show the last picture; the end comes with the next call
                }
                Stop();
                return false;
            }
            if (r != video::Ok) {
                return Fail("MOVIE: Error updating video sample (%08X)\n", r);
            }
            hasPending = true;
        }
        // The picture stays in pending with hasPending set, so the next call tests it again
        // instead of decoding past it.
        if (pending.time > now) {
            break;
        }
        // Due (or late): it replaces a picture taken in this call that was
        // never shown.
        std::swap(newest, pending);
        hasPending = false;
        took = true;
    }
    if (!took) {
        return true;
    }
    void *pixels = nullptr;
    int pitch = 0;
    gfx::Result g = videoSurface->Lock(&pixels, pitch);
    if (gfx::Failed(g)) {
        return Fail("MOVIE: Error updating video sample (%08X)\n", g);
    }
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; y++) {
        // Copied row by row because the surface's pitch may be larger than the picture's row,
        // while the decoded pixels are packed at exactly width per row.
        std::memcpy(static_cast<std::uint8_t *>(pixels) + static_cast<std::size_t>(y) * pitch,
            newest.argb.data() + static_cast<std::size_t>(y) * width, row);
    }
    videoSurface->Unlock();
    ready = true;
    return true;
}

bool Movie::Draw()
{
    if (!primarySurface || !videoSurface) {
        return false;
    }
    if (!ready) {
        return true; // no new picture
    }
    // Cleared before the blit, so each decoded picture is blitted at most once.
    ready = false;
    // The window's client area on the screen (the whole screen when full
    // screen), the picture cropped to its aspect.
    gfx::Rect dst = gfx::ClientRectOnScreen(TheDisplay->Window);
    dst.right = dst.left + TheDisplay->Width;
    dst.bottom = dst.top + TheDisplay->Height;
    gfx::Rect src = SourceRect(width, height, TheDisplay->Width, TheDisplay->Height);
    gfx::Result g = primarySurface->Blt(&dst, videoSurface, &src, gfx::BltWait);
    if (gfx::Failed(g)) {
        return Fail("MOVIE: Error blitting video surface (%08X)\n", g);
    }
    return true;
}

// Safe to repeat: each resource is tested and then cleared. The size, the clock override and the
// sound output survive, so the same object can be opened again.
void Movie::Stop()
{
    if (soundPlaying) {
        soundPlaying = false;
        soundOutput->Stop();
    }
    ready = false;
    hasPending = false;
    if (videoSurface) {
        videoSurface->Release();
        videoSurface = nullptr;
    }
    if (primarySurface) {
        primarySurface->Release();
        primarySurface = nullptr;
    }
    decoder.reset();
}
