// The exit picture: the "Loading" picture for three seconds between a match
// and the front end, between the front end and the demonstration, and
// before the program ends. Then ExitNextState decides: 0 ends the program,
// any other code is the next screen.
#pragma once

#include "session/app_state.h"

class ExitPicture : public AppState {
public:
    static constexpr float Length = 3.0f; // seconds

    bool Enter() override;
    void Update() override;
    void Render() override;

    float Elapsed() const { return elapsed_; }

    // The "Loading" picture of the game data, null when the archive has
    // none: set by the application, which shows it itself at start-up.
    SurfaceBitmap *loading = nullptr;

private:
    float elapsed_ = 0.0f;
};
