// The two looks of the controls. The VDU look imitates a green monitor: flat
// quads cut from one texture atlas, tinted with one colour, with a pulsing
// focus rectangle (every cockpit page and in-game dialog). The glow look is
// the cockpit's main screen: controls that are parts of the cockpit model,
// lit from behind by additive glow quads. Each look is a widget factory; the
// factory current when a panel is built decides the look of its controls.
// The skins are loaded once from the game data and kept until Free.
#pragma once

#include "ui/standard_widgets.h"

class GameData;
class Material;
class Mesh;
class Sample;

// The VDU look's shared data.
namespace VduSkin {
enum QuadId : int {
    QuadButton,
    QuadSliderEnd,
    QuadSliderTrack,
    QuadSliderEndMirrored,
    QuadSliderThumb,
    QuadCheckOn,
    QuadCheckOff,
    QuadRadioOn,
    QuadRadioOff,
    QuadArrow,
    QuadArrowFlipped,
    QuadBarTurned,
    QuadField,
    QuadKeyboard,
    QuadSidePanel,
    QuadCount
};
// Fills the look colour, materials, sounds and quads; missing items fall back
// to defaults or are skipped.
void Load(GameData &data);
void Free();
// Rebuilds the quads' display lists after a device loss, and the glow
// look's (CockpitSkin::RestoreDeviceResources).
void RestoreDeviceResources();
void PlaySliderSound();
void PlayClick();
void PlaySelect();
// "HUDOverlay" with alpha 1, or (0, 0.5, 0, 1).
Color LookColor();
// Draws the quad over the rectangle from (x, y), w x h, in the widget frame.
void DrawQuad(int quad, float x, float y, float w, float h);
Mesh *QuadMesh(int quad);
Material *AtlasMaterial();
// The pulsing focus rectangle, when the widget has the focus.
void DrawFocus(const Widget &w);
// The width of a text as the widget's VDU control draws it (its font and
// text scale), in the widget's frame; 0 without a display or font.
float TextWidth(const Widget &w, const char *text);
// Fits the list's rows to its height in the font and scale its VDU look
// draws them with; without that font the rows stay as they are.
void FitRows(ListBox &list);
} // namespace VduSkin

// The glow look's shared data.
namespace CockpitSkin {
void Load(GameData &data);
void Free();
void RestoreDeviceResources();
void PlayClick();
void PlaySelect();
Color Highlight();
Color Checked();
Color TextOut();
Color TextIn();
Color TextLabel();
// One glow centred at c of size s, lifted slightly off the control.
void DrawGlow(const Vec2 &c, const Vec2 &s, const Color &color, bool lifted);
Mesh *GlowMesh();
} // namespace CockpitSkin

// ---- the VDU controls ----

// Every VDU control but the label: the focus sound and the focus rectangle.
template <class Base> class VduFocus : public Base {
public:
    using Base::Base;
    void DrawOverlay() override { VduSkin::DrawFocus(*this); }
    void OnFocus() override
    {
        Widget::OnFocus();
        VduSkin::PlaySelect();
    }
};

// Buttons, check boxes and radios: also the click sound of a press.
template <class Base> class VduPress : public VduFocus<Base> {
public:
    using VduFocus<Base>::VduFocus;
    void OnPointerDown(const Vec2 &) override { OnKeyDown(); }
    void OnKeyDown() override
    {
        Widget::SetPressed(this);
        VduSkin::PlayClick();
    }
};

class VduButton : public VduPress<Button> {
public:
    VduButton(Widget *parent, int id, const char *text);
    void DrawContent() override;
};

class VduCheckBox : public VduPress<CheckBox> {
public:
    VduCheckBox(Widget *parent, int id, const char *text);
    void DrawContent() override;
};

class VduRadio : public VduPress<RadioButton> {
public:
    VduRadio(Widget *parent, int id, const char *text, RadioButton *previous);
    void DrawContent() override;
};

class VduTextBox : public VduFocus<TextBox> {
public:
    VduTextBox(Widget *parent, int id);
    void DrawContent() override;

    class Font *font = nullptr; // own font, or the look's
};

class VduLabel : public Label {
public:
    VduLabel(Widget *parent, int id, const char *text);
    void DrawContent() override;

    class Font *font = nullptr;
    std::uint8_t pulse = 0;
};

class VduList : public VduFocus<ListBox> {
public:
    VduList(Widget *parent, int id);
    void DrawContent() override;
};

class VduSlider : public VduFocus<Slider> {
public:
    VduSlider(Widget *parent, int id, bool vertical);
    void DrawContent() override;
    void OnValueChanged() override;
};

class VduScrollBar : public VduFocus<ScrollBar> {
public:
    VduScrollBar(Widget *parent, int id, bool vertical);
    void DrawContent() override;
    void OnValueChanged() override;
};

// ---- the glow controls ----

// The glow controls that take presses: the focus and click sounds.
template <class Base> class GlowPress : public Base {
public:
    using Base::Base;
    void OnPointerDown(const Vec2 &) override
    {
        Widget::SetPressed(this);
        CockpitSkin::PlayClick();
    }
    void OnKeyDown() override
    {
        Widget::SetPressed(this);
        CockpitSkin::PlayClick();
    }
    void OnFocus() override
    {
        Widget::OnFocus();
        CockpitSkin::PlaySelect();
    }
};

class GlowButton : public GlowPress<Button> {
public:
    GlowButton(Widget *parent, int id, const char *text);
    void DrawContent() override;
    void DrawOverlay() override;
    // Keys and joystick buttons do not press it: only the pointer does.
    void OnKeyDown() override { }

    Color normalGlow { 1, 1, 1, 0.25f };
    Color pressedGlow { 1, 0, 0, 0.25f };
};

class GlowCheckBox : public GlowPress<CheckBox> {
public:
    GlowCheckBox(Widget *parent, int id, const char *text);
    void DrawContent() override;
    void DrawOverlay() override;

    Color normalGlow { 1, 1, 1, 0.25f };
    Color onGlow { 1, 0, 0, 0.25f };
};

class GlowRadio : public GlowPress<RadioButton> {
public:
    GlowRadio(Widget *parent, int id, const char *text, RadioButton *previous);
    void DrawContent() override;
    void DrawOverlay() override;
    // Back (negative) moves the focus into the linked page.
    void Step(int direction) override;

    class DialogPanel *linkedPage = nullptr;
};

class GlowTextBox : public GlowPress<TextBox> {
public:
    GlowTextBox(Widget *parent, int id);
    // A text box is not pressed with a sound.
    void OnPointerDown(const Vec2 &p) override { TextBox::OnPointerDown(p); }
    void OnKeyDown() override { TextBox::OnKeyDown(); }
};

class GlowLabel : public Label {
public:
    GlowLabel(Widget *parent, int id, const char *text);
    void DrawContent() override;
};

// ---- the factories ----

class VduWidgetFactory : public WidgetFactory {
public:
    Widget *CreateButton(Widget *parent, int id, const char *text) override;
    Widget *CreateCheckBox(Widget *parent, int id, const char *text) override;
    Widget *CreateRadio(Widget *parent, int id, const char *text, RadioButton *previous) override;
    Widget *CreateTextBox(Widget *parent, int id) override;
    Widget *CreateLabel(Widget *parent, int id, const char *text) override;
    Widget *CreateList(Widget *parent, int id) override;
    Widget *CreateScrollBar(Widget *parent, int id, bool vertical) override;
    Widget *CreateSlider(Widget *parent, int id, bool vertical) override;
};

class CockpitWidgetFactory : public WidgetFactory {
public:
    Widget *CreateButton(Widget *parent, int id, const char *text) override;
    Widget *CreateCheckBox(Widget *parent, int id, const char *text) override;
    Widget *CreateRadio(Widget *parent, int id, const char *text, RadioButton *previous) override;
    Widget *CreateTextBox(Widget *parent, int id) override;
    Widget *CreateLabel(Widget *parent, int id, const char *text) override;
};

// The two factories of the run.
extern VduWidgetFactory VduFactory;
extern CockpitWidgetFactory CockpitFactory;
