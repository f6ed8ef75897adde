// The display's text state for one piece of drawing: font, text scale and
// style set for it and put back afterwards.
#pragma once

#include "display/display.h"

// Sets font, text scale and style and puts the display's previous ones back
// when it goes. A null font draws nothing.
class TextScope {
public:
    TextScope(Font *font, float scale, int style)
        : font_(TheDisplay->CurrentFont)
        , scale_(TheDisplay->TextScale)
        , style_(TheDisplay->TextStyle)
    {
        TheDisplay->SetFont(font);
        TheDisplay->SetTextScale(scale);
        TheDisplay->SetTextStyle(style);
    }
    ~TextScope()
    {
        TheDisplay->SetFont(font_);
        TheDisplay->SetTextScale(scale_);
        TheDisplay->SetTextStyle(style_);
    }
    TextScope(const TextScope &) = delete;
    TextScope &operator=(const TextScope &) = delete;

private:
    Font *font_;
    float scale_;
    int style_;
};
