// The video-file player: plays a video file (the intro movie) straight to
// the screen, each new picture stretched over the whole window by one blit,
// outside any scene. The owner calls Open once, then Update and Draw every
// frame until Update returns false; false from Open or Update is the end of
// the movie.
//
// Pictures are decoded on demand by Update on the caller's thread: it
// decodes up to the picture due at the time played so far (pictures that
// are already late are passed over) and marks it ready; Draw shows a ready
// picture once. Every failure is logged with its result as eight hex
// digits and ends playing.
//
// The sound track, when the file has one and the owner gave a sound
// output, is decoded whole at Open and started with the pictures' clock.
#pragma once

#include "platform/video/video.h"

#include <chrono>
#include <functional>
#include <memory>

namespace platform::gfx {
class Surface;
struct Rect;
} // namespace platform::gfx

class MovieBase {
public:
    virtual ~MovieBase() = default;
    virtual bool Open(const char *path) = 0;
    virtual bool Update() = 0;
    virtual bool Draw() = 0;
    virtual void Stop() { }
};

class Movie : public MovieBase {
public:
    // The rate the sound track is handed to the sound output at.
    static constexpr int SoundRate = 22050;

    Movie() = default;
    ~Movie() override;
    Movie(const Movie &) = delete;
    Movie &operator=(const Movie &) = delete;

    bool Open(const char *path) override;
    bool Update() override;
    bool Draw() override;
    void Stop() override;

    bool IsOpen() const { return decoder != nullptr; }
    // Where the movie's sound goes (none: the movie plays silent); the
    // output must outlive the movie's playing.
    void SetSoundOutput(platform::video::SoundOutput *output) { soundOutput = output; }
    // Seconds since Open by another clock than the steady one (benchmarks
    // and tests); an empty function restores the steady clock.
    void SetClock(std::function<double()> seconds) { clockOverride = std::move(seconds); }
    int VideoWidth() const { return width; }
    int VideoHeight() const { return height; }

    // The part of a video of width x height shown on a screen of another
    // aspect: full width, the rows cropped evenly to the screen's aspect
    // (all rows of a video wider than the screen).
    static platform::gfx::Rect SourceRect(
        int videoWidth, int videoHeight, int screenWidth, int screenHeight);

private:
    double Elapsed() const;
    bool Fail(const char *format, std::uint32_t code);

    std::unique_ptr<platform::video::Decoder> decoder;
    platform::video::Frame pending; // decoded, not yet due
    bool hasPending = false;
    bool ready = false; // a new picture in the video surface, not yet drawn
    platform::gfx::Surface *primarySurface = nullptr;
    platform::gfx::Surface *videoSurface = nullptr;
    int width = 0, height = 0;
    std::chrono::steady_clock::time_point start;
    std::function<double()> clockOverride;
    platform::video::SoundOutput *soundOutput = nullptr;
    bool soundPlaying = false;
};
