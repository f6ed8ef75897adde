// The intro movie screen.
#include "session/intro_movie.h"

#include "core/config.h"
#include "core/file.h"
#include "core/log.h"
#include "display/display.h"
#include "session/menu_screen.h"

#include <cstring>
#include <string>

IntroMovie::IntroMovie(std::unique_ptr<MovieBase> player)
    : movie_(std::move(player))
{
    if (!movie_) {
        auto movie = std::make_unique<Movie>();
        movie->SetSoundOutput(&sound_);
        movie_ = std::move(movie);
    }
}

bool IntroMovie::Enter()
{
    AppState::Enter();
    TheDisplay->SetRestoreListener(this);
    path_[0] = '\0';
    const char *cd = TheConfig ? TheConfig->CDPath : "";
    const std::string onMedium
        = std::string(cd, strnlen(cd, sizeof TheConfig->CDPath)) + "\\" + FileName;
    // A path that does not fit is not tried.
    if (onMedium.size() <= std::size_t(MaxPath) && FileExists(onMedium.c_str())) {
        std::memcpy(path_, onMedium.c_str(), onMedium.size() + 1);
    } else if (FileExists(FileName)) {
        std::memcpy(path_, FileName, std::strlen(FileName) + 1);
    } else {
        Log::Printf("%s not found.\n", FileName);
    }
    // What Open answers does not matter: a movie that did not open ends at
    // its first Update.
    if (path_[0]) {
        movie_->Open(path_);
    }
    return true;
}

void IntroMovie::Leave()
{
    if (TheDisplay->RestoreListener == this) {
        TheDisplay->SetRestoreListener(nullptr);
    }
    movie_->Stop();
}

void IntroMovie::Update()
{
    AppState::Update();
    TheDisplay->UpdateEffects();
    if (MenuScreen::LeaveReleased()) {
        movie_->Stop();
        nextState = NextState::FrontEnd;
        return;
    }
    if (!movie_->Update()) {
        nextState = NextState::FrontEnd;
    }
}

void IntroMovie::Render()
{
    // The movie draws straight to the screen, outside any scene.
    if (!movie_->Draw()) {
        nextState = NextState::FrontEnd;
    }
}
