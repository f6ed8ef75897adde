// A short scrolling list of text lines: word wrap at the line width, a colour
// per line, a flash for the newest message, ageing and fading, and a beep per
// message type. Line 0 is the newest; new text pushes the older lines down
// and the oldest falls off the end. The front end keeps one of 9 lines of 32
// characters without fading; every player craft keeps one of 8 lines of 39.
#pragma once

#include "core/app.h"
#include "core/maths.h"
#include "core/strings.h"

#include <string>
#include <vector>

// Message types: which beep an added message plays.
enum MessageType : int { MessageSilent = 0, MessageInfo = 1, MessageAlert = 2, MessageSuccess = 3 };

class MessageList {
public:
    static constexpr int FrontEndLines = 9, FrontEndWidth = 32;
    static constexpr int CraftLines = 8, CraftWidth = 39;

    struct Line {
        std::string text;                       // at most the line width
        float age = 0.0f;                       // seconds
        Color color { 1.0f, 1.0f, 1.0f, 1.0f }; // the alpha is the line's current alpha
    };

    // No lines, a flash of 0.25 s on and 0.15 s off, fading on.
    MessageList();

    // Drops the old lines and makes lineCount empty ones of lineWidth
    // characters (at least 2, so that wrapping always moves on).
    void Resize(int lineCount, int lineWidth, bool fading);
    // The text in the heads-up display's ink.
    void Add(const char *text, int type);
    // prefix followed by text (either may be null; both null adds nothing) in
    // dark green.
    void AddPrefixed(const char *prefix, const char *text, int type);
    void AddPrefixedColored(const char *prefix, const char *text, const Color &color, int type);
    // Empties every line and sets its age to 0.
    void Clear();
    // Once per frame: advances the flash and ages and fades the lines by
    // FrameTime.
    void Update() { Advance(FrameTime); }
    void Advance(float dt);

    int LineCount() const { return int(lines_.size()); }
    int LineWidth() const { return width_; }
    bool Fading() const { return fading_; }
    const Line &LineAt(int i) const { return lines_[std::size_t(i)]; }
    const BlinkTimer &Flash() const { return flash_; }

private:
    void AddText(const std::string &text, const Color &color, int type);
    void Push(std::string piece, const Color &color);

    std::vector<Line> lines_;
    int width_ = 0;
    BlinkTimer flash_;
    bool fading_ = true;
};

// Type 1 plays "UIInfo", 2 "UIAlert", 3 "UISuccess" once, unplaced; other
// types and missing sounds are silent.
void PlayMessageBeep(int type);

// Text from outside the program (a player's name, chat) as a line can show
// it: control characters and the backslash as escapes (core/escaped_text.h).
std::string ShowableText(const char *text);
