// The credits: the lines of the "Credits" text rise over a darkened copy of
// the last frame of the screen before, 30 units a second on a 600-unit
// screen, until the last has left the top or a key or button is released;
// then the front end follows.
//
// The text is split into lines at LF once at start-up (a CR before the LF is
// dropped; text after the last LF is not shown). A leading TAB indents a
// line; a leading '#' after it draws the line in the "HUDOverlay" colour. A
// line that starts with "Cred" or "Teth" is a string-table key, looked up
// whole at each Enter so that the credits follow the language.
#pragma once

#include "session/app_state.h"

#include <cstdint>
#include <vector>

class GameData;

class Credits : public AppState {
public:
    struct Line {
        const char *text = nullptr;     // into the screen's own copy of the blob
        const char *lookedUp = nullptr; // the string table's text, or null
        bool colour = false;
        bool indent = false;
    };

    // Once at start-up: splits the "Credits" blob, when there is one. True.
    bool Load(GameData &data);
    // The same from bytes (the blob's, or a test's); replaces any lines.
    void LoadText(const std::uint8_t *bytes, std::size_t size);

    bool Enter() override;
    void Leave() override;
    void Update() override;
    void Render() override;

    int LineCount() const { return static_cast<int>(lines_.size()); }
    const Line &LineAt(int i) const { return lines_[std::size_t(i)]; }
    float Fade() const { return fade_; }
    float Scroll() const { return scroll_; }
    // Lines drawn by the last Render.
    int LinesDrawn() const { return drawn_; }

private:
    std::vector<char> text_;
    std::vector<Line> lines_;
    float fade_ = 0.0f;
    float scroll_ = 0.0f;
    int drawn_ = 0;
};
