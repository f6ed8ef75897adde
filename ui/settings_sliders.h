// The music, effects and brightness sliders that the in-game settings dialog
// and the cockpit's options page share: the same control ids on both, so
// one set of accessors and one value-label rule serve any panel that has
// them. A missing slider reads as 0 (volumes) or 1.0 (brightness) and takes
// no value.
#pragma once

class Widget;

namespace SettingsSliders {
// The controls' ids.
constexpr int MusicSlider = 1063, EffectsSlider = 1062, BrightnessSlider = 1069;
constexpr int MusicLabel = 1058, EffectsLabel = 1059, BrightnessLabel = 1070;
// The volume sliders run 0..20 (twentieths), brightness 0..10.
constexpr int VolumeSteps = 20, BrightnessSteps = 10;

// Ranges and the starting values: volumes at 18, brightness at 5 (factor 1.0).
void SetUp(Widget &panel);

// 0.05 x the slider position.
float GetMusicVolume(const Widget &panel);
float GetEffectsVolume(const Widget &panel);
// The slider goes to trunc(v x 20), computed in single precision (0.7 gives
// 14); NaN and values outside 0..1 are clamped first (NaN to 0).
void SetMusicVolume(Widget &panel, float v);
void SetEffectsVolume(Widget &panel, float v);
// The factor 0.5 + 0.1 x position of the brightness slider, 1.0 without it.
float GetBrightness(const Widget &panel);
// The position whose factor is nearest to f, the lower one on a tie; NaN
// and values outside 0.5..1.5 are clamped first (NaN to 0.5).
void SetBrightness(Widget &panel, float f);

// The brightness factor of a slider position (clamped into 0..10).
float BrightnessFactor(int position);
// The slider position for a volume (the rule of SetMusicVolume).
int VolumePosition(float v);
// The slider position for a brightness factor (the rule of SetBrightness).
int BrightnessPosition(float f);

// For a panel's OnChildValueChanged: when the widget is one of the three
// sliders, writes its value label ("%d" of value x 5 for the volumes, "%.1f"
// of the factor for brightness) and returns true.
bool ShowValue(Widget &panel, const Widget &slider);
} // namespace SettingsSliders
