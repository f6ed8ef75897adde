// The intro movie: "TetherixIntro.avi" full screen, from the installation
// medium's folder (CDPath) or else the working folder, until it ends, fails
// or a key or button is released; then the front end follows.
#pragma once

#include "display/movie.h"
#include "session/app_state.h"
#include "sound/movie_sound.h"

#include <cstdint>
#include <memory>
#include <vector>

class IntroMovie : public AppState {
public:
    static constexpr const char *FileName = "TetherixIntro.avi";
    static constexpr int MaxPath = 259;

    // The player defaults to the video player with its sound through the
    // sound system; tests give their own.
    explicit IntroMovie(std::unique_ptr<MovieBase> player = nullptr);

    bool Enter() override;
    void Leave() override;
    void Update() override;
    void Render() override;

    // The file Enter opened ("" when none was found).
    const char *OpenedPath() const { return path_; }

private:
    // The movie's sound through the sound system; without a sound device the
    // movie plays silent rather than not at all.
    class Sound : public MovieSound {
    public:
        bool Play(const std::vector<std::int16_t> &stereo, int rate) override
        {
            MovieSound::Play(stereo, rate);
            return true;
        }
    };
    Sound sound_;
    std::unique_ptr<MovieBase> movie_;
    char path_[MaxPath + 1] = {};
};
