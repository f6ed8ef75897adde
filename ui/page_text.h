// Small helpers the cockpit's pages share: texts looked up by key, control
// texts set by id, and the see-through panel every page is.
#pragma once

#include "core/strings.h"
#include "display/display.h"
#include "ui/standard_widgets.h"
#include "ui/widget.h"
#include "world/assets/asset_registry.h"

#include <cstdio>
#include <initializer_list>

namespace PageText {

// The key's text in the selected language, or null (the table logs the miss).
inline const char *Find(const char *key)
{
    return TheAssets && TheAssets->strings ? TheAssets->strings->Get(key) : nullptr;
}

// The child's text; nothing when the panel has no such control.
inline void Set(Widget &panel, int id, const char *text)
{
    if (Widget *w = panel.FindChild(id)) {
        w->SetText(text);
    }
}

// The child's text from the key; a missing key or control changes nothing.
inline void Localise(Widget &panel, int id, const char *key)
{
    Widget *w = panel.FindChild(id);
    if (!w) {
        return;
    }
    if (const char *text = Find(key)) {
        w->SetText(text);
    }
}

// A control and the key of its text.
struct KeyedText {
    int id;
    const char *key;
};

inline void Localise(Widget &panel, std::initializer_list<KeyedText> texts)
{
    for (const KeyedText &t : texts) {
        Localise(panel, t.id, t.key);
    }
}

// The page's slider or text box of that id, or null.
inline Slider *SliderOf(const Widget &panel, int id)
{
    return static_cast<Slider *>(panel.FindChildOfType(id, KindSlider));
}

inline TextBox *BoxOf(const Widget &panel, int id)
{
    return static_cast<TextBox *>(panel.FindChildOfType(id, KindTextBox));
}

// The child's text from a printf format and one number.
inline void SetNumber(Widget &panel, int id, const char *format, int value)
{
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, format, value);
    Set(panel, id, buffer);
}

// Pages draw over the cockpit's screens: no fill and no border of their own.
inline void MakeSeeThrough(Widget &panel)
{
    panel.fillColor = ColorTransparent;
    panel.borderColor = ColorTransparent;
}

} // namespace PageText
