// The video player's sound through the program's sound system: the track
// becomes a 16-bit stereo sample that is loaded and played once, and
// stopped and freed with the movie.
#pragma once

#include "platform/video/video.h"
#include "sound/sample.h"

class SoundSystem;

class MovieSound : public platform::video::SoundOutput {
public:
    // Plays through the given sound system (none: TheSoundSystem at the time
    // of Play).
    explicit MovieSound(SoundSystem *system = nullptr);
    ~MovieSound() override;
    MovieSound(const MovieSound &) = delete;
    MovieSound &operator=(const MovieSound &) = delete;

    bool Play(const std::vector<std::int16_t> &stereo, int rate) override;
    void Stop() override;

    const Sample &Track() const { return sample; }

private:
    SoundSystem *soundSystem;
    SoundSystem *playingOn = nullptr;
    Sample sample;
};
