/*
 * Translates between slider positions and the volumes and brightness they stand for, on any panel
 * that holds the controls under the shared ids. Setters turn a value into a position and hand it
 * to Slider::SetValue, which notifies the parent panel; a panel that forwards that notification to
 * ShowValue gets the matching label rewritten. No state is kept here: getters recompute the value
 * from the slider's position each time.
 */
#include "ui/settings_sliders.h"

#include "ui/standard_widgets.h"

#include <cmath>
#include <cstdio>

namespace SettingsSliders {

namespace {

// Factors of the brightness positions 0..10, as decimal as a float gets.
constexpr float Factors[BrightnessSteps + 1]
    = { 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f };

// Looks among the panel's direct children. The kind is checked before the cast, so another control
// that carries the id counts as missing; a scroll bar passes because ScrollBar derives from
// Slider.
Slider *SliderOf(const Widget &panel, int id)
{
    Widget *w = panel.FindChild(id);
    return w && (w->kind == KindSlider || w->kind == KindScrollBar) ? static_cast<Slider *>(w)
                                                                    : nullptr;
}

float Volume(const Widget &panel, int id)
{
    const Slider *s = SliderOf(panel, id);
    return s ? 0.05f * float(s->value) : 0.0f;
}

void SetVolume(Widget &panel, int id, float v)
{
    if (Slider *s = SliderOf(panel, id)) {
        s->SetValue(VolumePosition(v));
    }
}

// NaN to the lower end, then into [lo, hi].
float Clamped(float v, float lo, float hi)
{
    if (std::isnan(v) || v < lo) {
        return lo;
    }
    return v > hi ? hi : v;
}

// The integer flag must agree with the format: "%d" needs an int argument and "%.1f" a double,
// since variable arguments are not converted.
void SetLabel(Widget &panel, int id, const char *format, double value, bool integer)
{
    Widget *label = panel.FindChild(id);
    if (!label) {
        return;
    }
    char text[32];
    if (integer) {
        std::snprintf(text, sizeof text, format, int(value));
    } else {
        std::snprintf(text, sizeof text, format, value);
    }
    label->SetText(text);
}

} // namespace

void SetUp(Widget &panel)
{
    const int ids[3] = { MusicSlider, EffectsSlider, BrightnessSlider };
    const int maxima[3] = { VolumeSteps, VolumeSteps, BrightnessSteps };
    const int starts[3] = { 18, 18, 5 };
    for (int i = 0; i < 3; i++) {
        if (Slider *s = SliderOf(panel, ids[i])) {
            // The range goes first because SetValue clamps to the range in force.
            s->SetRange(0, maxima[i]);
            s->SetValue(starts[i]);
        }
    }
}

int VolumePosition(float v)
{
    // In single precision on purpose: 0.7f x 20 rounds to 14.0f, while the
    // same product in double is 13.99999... and truncates to 13.
    const float scaled = Clamped(v, 0.0f, 1.0f) * float(VolumeSteps);
    // The cast drops the fraction: 0.99 gives 19.8 and so position 19.
    return static_cast<int>(scaled);
}

float BrightnessFactor(int position)
{
    if (position < 0) {
        position = 0;
    }
    if (position > BrightnessSteps) {
        position = BrightnessSteps;
    }
    return Factors[position];
}

int BrightnessPosition(float f)
{
    f = Clamped(f, Factors[0], Factors[BrightnessSteps]);
    int best = 0;
    float bestDistance = std::fabs(Factors[0] - f);
    for (int i = 1; i <= BrightnessSteps; i++) {
        const float d = std::fabs(Factors[i] - f);
        // The strict comparison keeps the earlier position on equal distances. For 1.04, position
        // 5 (1.0) is nearer than 6 (1.1).
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

float GetMusicVolume(const Widget &panel)
{
    return Volume(panel, MusicSlider);
}

float GetEffectsVolume(const Widget &panel)
{
    return Volume(panel, EffectsSlider);
}

void SetMusicVolume(Widget &panel, float v)
{
    SetVolume(panel, MusicSlider, v);
}

void SetEffectsVolume(Widget &panel, float v)
{
    SetVolume(panel, EffectsSlider, v);
}

float GetBrightness(const Widget &panel)
{
    const Slider *s = SliderOf(panel, BrightnessSlider);
    return s ? BrightnessFactor(s->value) : 1.0f;
}

void SetBrightness(Widget &panel, float f)
{
    if (Slider *s = SliderOf(panel, BrightnessSlider)) {
        s->SetValue(BrightnessPosition(f));
    }
}

bool ShowValue(Widget &panel, const Widget &slider)
{
    if (slider.parent != &panel) {
        return false;
    }
    // A widget of another kind has no value to read and counts as 0. Position 18 is shown as "90",
    // brightness position 5 as "1.0".
    const int value = slider.kind == KindSlider || slider.kind == KindScrollBar
        ? static_cast<const Slider &>(slider).value
        : 0;
    switch (slider.id) {
    case EffectsSlider:
        SetLabel(panel, EffectsLabel, "%d", value * 5, true);
        return true;
    case MusicSlider:
        SetLabel(panel, MusicLabel, "%d", value * 5, true);
        return true;
    case BrightnessSlider:
        SetLabel(panel, BrightnessLabel, "%.1f", BrightnessFactor(value), false);
        return true;
    default:
        return false;
    }
}

} // namespace SettingsSliders
