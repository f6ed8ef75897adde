/*
 * Paints the game's controls in two looks: flat quads cut from a texture atlas, and soft glows
 * laid over the controls. Each skin's Load builds a single set of colours, sounds, materials and
 * meshes, and Free drops it; outside that span colours fall back to fixed values and meshes to
 * null. The controls fetch meshes as they draw and set font and scale inside a TextScope, which
 * undoes both. Several controls copy a skin colour in their constructor, so a skin must be loaded
 * before its controls are built. The factories at the end decide which look a control gets.
 */
#include "ui/looks.h"

#include "core/gamedata.h"
#include "display/bitmap.h"
#include "display/display.h"
#include "display/font.h"
#include "display/material.h"
#include "display/mesh.h"
#include "sound/sample.h"
#include "sound/sound_system.h"
#include "ui/dialog_panel.h"
#include "ui/text_scope.h"
#include "world/assets/asset_registry.h"

#include <memory>
#include <new>
#include <string>

VduWidgetFactory VduFactory;
CockpitWidgetFactory CockpitFactory;

namespace {

Font *SetFont(int which)
{
    return TheAssets ? TheAssets->currentFonts[which] : nullptr;
}

// The size holds for the font and scale in force, so this belongs inside the TextScope that the
// text is then drawn with. It needs the display.
Vec3 Measure(const char *s)
{
    Vec3 e { 0, 0, 0 };
    TheDisplay->MeasureText(s, e);
    return e;
}

// A caption wider than its key is drawn smaller, to fit inside it (the
// scope in force puts the scale back).
void FitCaption(const Widget &w)
{
    // A tenth of the width stays free. On a key 100 wide a caption of 120 has room for 90, so the
    // scale is multiplied by 0.75. A key without width leaves the caption as it is.
    const float room = 0.9f * w.width;
    const float wide = Measure(w.text).x;
    if (wide > room && room > 0.0f) {
        TheDisplay->SetTextScale(TheDisplay->TextScale * room / wide);
    }
}

void PlayIfFound(Sample *s)
{
    if (s && TheSoundSystem) {
        TheSoundSystem->PlaySample(s);
    }
}

Sample *PrepareSound(GameData &data, const char *name)
{
    Sample *s = data.Get<Sample>(NodeType::Sound, name);
    // Without a sound system the sample is still returned, just not loaded; PlayIfFound makes the
    // same test and stays silent.
    if (s && TheSoundSystem) {
        TheSoundSystem->LoadSample(s, false, false);
    }
    return s;
}

Color ColorOr(GameData &data, const char *name, const Color &fallback)
{
    const Color *c = data.GetColor(name);
    return c ? *c : fallback;
}

// ---- VDU skin data ----

struct VduData {
    Color look { 0.0f, 0.5f, 0.0f, 1.0f };
    // The meshes hold the addresses of these materials, so the set lives on the heap and is never
    // moved. The quads are declared last and therefore destroyed first, while their materials
    // still exist.
    Material atlas, flags, keyboard;
    Sample *click = nullptr, *select = nullptr, *slider = nullptr;
    std::unique_ptr<Mesh> quads[VduSkin::QuadCount];
};
std::unique_ptr<VduData> Vdu;

enum Orientation { Upright, MirrorX, MirrorY, TurnClockwise };

struct QuadSpec {
    float u0, v0, u1, v1; // texels of the 256 x 256 atlas, or 0..1 when whole
    Orientation orientation;
    int material; // 0 atlas, 2 keyboard
    std::uint8_t alpha;
};

constexpr float Cell(int n, int inset)
{
    // Cells are 64 texels apart, and insets 2 and 58 stay inside one: cell 1 runs from 66 to 122.
    // The margin keeps texture filtering from drawing in the neighbouring cell.
    return float(64 * n + inset);
}

#define VDU_CELL(c, r) Cell(c, 2), Cell(r, 2), Cell(c, 58), Cell(r, 58)
// The position in this table is the quad number that DrawQuad takes, so rows must keep the order
// of VduSkin's quad constants.
const QuadSpec QuadSpecs[VduSkin::QuadCount] = {
    { 66, 66, 186, 122, Upright, 0, 0xFF },       // button body
    { VDU_CELL(1, 0), Upright, 0, 0xFF },         // slider end
    { VDU_CELL(2, 0), Upright, 0, 0xFF },         // slider track
    { VDU_CELL(1, 0), MirrorX, 0, 0xFF },         // slider end, mirrored
    { VDU_CELL(3, 0), Upright, 0, 0xFF },         // slider thumb
    { VDU_CELL(0, 2), Upright, 0, 0xFF },         // check on
    { VDU_CELL(1, 2), Upright, 0, 0xFF },         // check off
    { VDU_CELL(0, 0), Upright, 0, 0xFF },         // radio on
    { VDU_CELL(0, 1), Upright, 0, 0xFF },         // radio off
    { VDU_CELL(2, 2), Upright, 0, 0xFF },         // arrow
    { VDU_CELL(2, 2), MirrorY, 0, 0xFF },         // arrow, flipped
    { 2, 194, 250, 250, TurnClockwise, 0, 0xFF }, // bar, turned
    { 2, 194, 250, 250, Upright, 0, 0xFF },       // field
    { 0, 0, 256, 256, Upright, 2, 0x99 },         // keyboard
    { 192, 64, 256, 192, Upright, 0, 0x4C },      // side panel
};
#undef VDU_CELL

// Corners top-left (0, 1), bottom-left (0, 0), bottom-right (1, 0), top-right
// (1, 1); the texture's corners in the same order for each orientation.
void BuildQuad(Mesh &mesh, const QuadSpec &q, Material *material, std::uint32_t argb)
{
    // Texels become fractions of the texture: the button body's 66 to 186 turns into about 0.258
    // to 0.727. The texture's v runs downwards while the quad's y runs upwards, so the top corners
    // take v0.
    float u0 = q.u0 / 256, v0 = q.v0 / 256, u1 = q.u1 / 256, v1 = q.v1 / 256;
    float uv[4][2] = { { u0, v0 }, { u0, v1 }, { u1, v1 }, { u1, v0 } };
    if (q.orientation == MirrorX) {
        for (auto &t : uv) {
            // The exact comparison works because each entry is an unchanged copy of u0 or u1.
            t[0] = t[0] == u0 ? u1 : u0;
        }
    } else if (q.orientation == MirrorY) {
        for (auto &t : uv) {
            t[1] = t[1] == v0 ? v1 : v0;
        }
    } else if (q.orientation == TurnClockwise) {
        // The texture's top edge lies along the quad's right edge.
        const float turned[4][2] = { { u0, v1 }, { u1, v1 }, { u1, v0 }, { u0, v0 } };
        // Copies all eight numbers as one flat block. The turn lets the atlas's lying strip of 248
        // x 56 texels serve as an upright bar.
        std::copy(&turned[0][0], &turned[0][0] + 8, &uv[0][0]);
    }
    static const Vec3 corners[4] = { { 0, 1, 0 }, { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 } };
    mesh.Create(4, 1, 0, 1, true);
    for (int i = 0; i < 4; i++) {
        mesh.SetPosition(i, corners[i]);
        mesh.SetUV(i, uv[i][0], uv[i][1]);
        mesh.SetVertexColor(i, argb);
    }
    // The corners are named in the reverse of their stored order; this sets the winding, and with
    // it the side the quad faces. The glow quad uses the same order.
    mesh.SetQuad(0, 0, 3, 2, 1);
    mesh.SetMaterial(0, material);
    mesh.SetVertexColors(true);
    mesh.SetNormals(false);
    mesh.SetTextured(true);
    mesh.ComputeBounds();
}

void CopyBitmap(GameData &data, Material &m, const char *name)
{
    m.SetName(name);
    // When the bitmap is not found, the material keeps its name but gets no picture, and loading
    // goes on.
    if (Bitmap *b = data.Get<Bitmap>(NodeType::Bitmap, name)) {
        m.texture.Copy(*b);
    }
}

// ---- glow skin data ----

struct GlowData {
    Color highlight { 1, 1, 1, 0.3f };
    Color checked { 1, 1, 1, 0.3f };
    Color textOut { 0, 0, 0, 1 };
    Color textIn { 0, 1, 0, 1 };
    Color textLabel { 1, 1, 1, 1 };
    Sample *click = nullptr, *select = nullptr;
    Material glow;
    std::unique_ptr<Mesh> quad;
};
std::unique_ptr<GlowData> GlowState;

const GlowData &GlowSkin()
{
    // A fixed set stands in before Load and after Free, so the colour accessors have something to
    // read at any time.
    static const GlowData defaults;
    return GlowState ? *GlowState : defaults;
}

// The VDU focus rectangle: the look colour, pulsing.
} // namespace

void VduSkin::DrawFocus(const Widget &w)
{
    // The test is made here, so a control can call this on every draw without asking whether it
    // has the focus.
    if (FocusedWidget != &w) {
        return;
    }
    Color c = VduSkin::LookColor();
    c.a = UiPulse::Value(2) * 0.5f;
    TheDisplay->SetColor(c);
    TheDisplay->DrawRectOutline({ 0, 0 }, { w.width, w.height }, 0.0f);
}

namespace {

// The look colour, its alpha halved for a disabled widget.
Color LookFor(const Widget &w)
{
    Color c = VduSkin::LookColor();
    if (!w.IsEnabled()) {
        c.a *= 0.5f;
    }
    return c;
}

float VduScale(const Widget &w)
{
    // Absolute: the pages are in template units and model labels tiny, so the
    // accumulated scale of the tree would make one of them unreadable.
    return 0.35f * w.textScale;
}

} // namespace

float VduSkin::TextWidth(const Widget &w, const char *text)
{
    if (!TheDisplay || !text) {
        return 0.0f;
    }
    Font *own = nullptr;
    // Labels and text boxes may carry a font of their own. The choice has to match the one in
    // their DrawContent, or the width returned would not be the width drawn.
    if (const auto *label = dynamic_cast<const VduLabel *>(&w)) {
        own = label->font;
    } else if (const auto *box = dynamic_cast<const VduTextBox *>(&w)) {
        own = box->font;
    }
    Font *font = own ? own : SetFont(FontHUDMedium);
    if (!font) {
        return 0.0f;
    }
    TextScope scope(font, VduScale(w), TextPlain);
    return Measure(text).x;
}

void VduSkin::FitRows(ListBox &list)
{
    Font *font = SetFont(FontHUDMedium);
    if (!TheDisplay || !font) {
        return; // the template's rows stay
    }
    // The rows are fitted under the font and scale that VduList draws with, so their height suits
    // the text they will hold.
    TextScope scope(font, VduScale(list), TextPlain);
    list.FitRows();
}

namespace {

// Check box and radio of the VDU look: the mark quad and the text right of it.
void DrawVduToggle(Widget &w, bool on, int onQuad, int offQuad)
{
    float h = w.height;
    // The sizes follow the height: for a control 20 high the mark is 12 x 12 at (4.8, 3.6), and
    // the text begins at x = 20.
    VduSkin::DrawQuad(on ? onQuad : offQuad, 0.24f * h, 0.18f * h, 0.6f * h, 0.6f * h);
    TextScope scope(SetFont(FontHUDMedium), VduScale(w), TextPlain);
    TheDisplay->SetColor(LookFor(w));
    Vec3 e = Measure(w.text);
    TheDisplay->DrawText(w.text, h, (e.y + h) / 2);
}

// The focus glow of the glow look, over the whole control.
void DrawFocusGlow(const Widget &w, bool lifted)
{
    if (FocusedWidget != &w) {
        return;
    }
    Color c = CockpitSkin::Highlight();
    float k = UiPulse::Value(2) * 0.7f;
    // The pulse dims the colour itself and leaves the alpha alone.
    c.r *= k, c.g *= k, c.b *= k;
    CockpitSkin::DrawGlow({ w.width / 2, w.height / 2 }, { w.width, w.height }, c, lifted);
}

void SetGlowTextColors(Widget &w)
{
    // These are copies, so a skin loaded later does not change the text colours of controls that
    // already exist.
    w.normalTextColor = CockpitSkin::TextOut();
    w.pressedTextColor = CockpitSkin::TextIn();
    w.focusedTextColor = CockpitSkin::TextOut();
}

} // namespace

// ---- VduSkin ----

namespace VduSkin {

void Load(GameData &data)
{
    // A second Load replaces the whole set, and with it every mesh and material pointer handed out
    // before.
    Vdu = std::make_unique<VduData>();
    if (const Color *c = data.GetColor("HUDOverlay")) {
        Vdu->look = *c;
        // The look colour is kept opaque; transparency comes from each quad's table entry or from
        // the control that draws.
        Vdu->look.a = 1.0f;
    }
    // The materials are filled before the loop below, because preparing a quad needs its texture
    // in place.
    CopyBitmap(data, Vdu->atlas, "VDUUIParts");
    CopyBitmap(data, Vdu->flags, "FlagComposite");
    CopyBitmap(data, Vdu->keyboard, "KeyboardLayout");
    Vdu->click = PrepareSound(data, "UIVDUClick");
    Vdu->select = PrepareSound(data, "UIVDUSelect");
    Vdu->slider = PrepareSound(data, "UIVDUSlider");
    Color look = Vdu->look;
    int savedFormat = TheDisplay ? TheDisplay->AlphaTextureFormat : 0;
    if (TheDisplay) {
        // The 4444 format applies only while the quads are prepared. The earlier setting is put
        // back afterwards, so textures made later are not affected.
        TheDisplay->AlphaTextureFormat = Texture4444;
    }
    for (int i = 0; i < QuadCount; i++) {
        const QuadSpec &q = QuadSpecs[i];
        Color c = look;
        c.a = float(q.alpha) / 255.0f;
        // The top byte is taken straight from the table, so a round trip through float cannot
        // shift it: 0x99 stays 0x99. Only the red, green and blue come from the packed look
        // colour.
        std::uint32_t argb = (PackArgb(c) & 0x00FFFFFF) | std::uint32_t(q.alpha) << 24;
        Vdu->quads[i] = std::make_unique<Mesh>();
        BuildQuad(*Vdu->quads[i], q, q.material == 2 ? &Vdu->keyboard : &Vdu->atlas, argb);
        if (TheDisplay) {
            TheDisplay->PrepareModel(*Vdu->quads[i], true);
        }
    }
    if (TheDisplay) {
        TheDisplay->AlphaTextureFormat = savedFormat;
    }
}

void Free()
{
    Vdu.reset();
}

void RestoreDeviceResources()
{
    if (!Vdu || !TheDisplay) {
        return;
    }
    // Load fills every slot of the array, so no entry needs a null test here.
    for (auto &q : Vdu->quads) {
        TheDisplay->RestoreModel(*q);
    }
    // The screens' restore calls this one only: the glows come back with it.
    CockpitSkin::RestoreDeviceResources();
}

void PlaySliderSound()
{
    PlayIfFound(Vdu ? Vdu->slider : nullptr);
}

void PlayClick()
{
    PlayIfFound(Vdu ? Vdu->click : nullptr);
}

void PlaySelect()
{
    PlayIfFound(Vdu ? Vdu->select : nullptr);
}

Color LookColor()
{
    return Vdu ? Vdu->look : Color { 0.0f, 0.5f, 0.0f, 1.0f };
}

Mesh *QuadMesh(int quad)
{
    // A number outside the table, or a skin not loaded, gives null, and DrawQuad then draws
    // nothing.
    return Vdu && quad >= 0 && quad < QuadCount ? Vdu->quads[quad].get() : nullptr;
}

Material *AtlasMaterial()
{
    return Vdu ? &Vdu->atlas : nullptr;
}

void DrawQuad(int quad, float x, float y, float w, float h)
{
    Mesh *m = QuadMesh(quad);
    if (!m || !TheDisplay) {
        return;
    }
    Display &d = *TheDisplay;
    // The mesh is a unit square from (0, 0) to (1, 1). Scaling inside the translation makes it w
    // by h with its lower left corner at (x, y).
    d.World.PushTranslate({ x, y, 0 });
    d.World.PushScaleXYZ({ w, h, 1 });
    d.DrawModel(*m);
    d.World.Pop(2);
}

} // namespace VduSkin

// ---- CockpitSkin ----

namespace CockpitSkin {

void Load(GameData &data)
{
    GlowState = std::make_unique<GlowData>();
    GlowData &g = *GlowState;
    // The default already in the set serves as the fallback, so a missing colour simply leaves it
    // unchanged.
    g.highlight = ColorOr(data, "UIGlowHighlight", g.highlight);
    g.checked = ColorOr(data, "UIGlowChecked", g.checked);
    g.textOut = ColorOr(data, "UITextOut", g.textOut);
    g.textIn = ColorOr(data, "UITextIn", g.textIn);
    g.textLabel = ColorOr(data, "UITextLabel", g.textLabel);
    g.click = PrepareSound(data, "UIClick");
    g.select = PrepareSound(data, "UISelect");
    g.glow.SetName("CockpitButtonGlow");
    if (Bitmap *b = data.Get<Bitmap>(NodeType::Bitmap, "ButtonGlow")) {
        g.glow.texture.Copy(*b);
    }
    g.glow.texture.SetBlendMode(1);
    g.quad = std::make_unique<Mesh>();
    Mesh &m = *g.quad;
    // Unlike the atlas quads, this one runs from -1 to 1, so that DrawGlow can place it by its
    // centre and scale it evenly outwards.
    static const Vec3 corners[4] = { { -1, 1, 0 }, { -1, -1, 0 }, { 1, -1, 0 }, { 1, 1, 0 } };
    static const float uv[4][2] = { { 0, 1 }, { 0, 0 }, { 1, 0 }, { 1, 1 } };
    m.Create(4, 1, 0, 1, true);
    for (int i = 0; i < 4; i++) {
        m.SetPosition(i, corners[i]);
        m.SetUV(i, uv[i][0], uv[i][1]);
    }
    m.SetQuad(0, 0, 3, 2, 1);
    // The mesh keeps this address, so the material has to live as long as the quad; both belong to
    // the same heap object.
    m.SetMaterial(0, &g.glow);
    m.SetVertexColors(true);
    m.SetNormals(false);
    m.SetTextured(true);
    m.ComputeBounds();
    // A system-memory list: its colours are rewritten for every glow drawn.
    if (TheDisplay) {
        TheDisplay->PrepareModel(m, false);
    }
}

void Free()
{
    GlowState.reset();
}

// Kept with the VDU skin's, so that the glows survive a device loss too.
void RestoreDeviceResources()
{
    if (GlowState && TheDisplay) {
        TheDisplay->RestoreModel(*GlowState->quad);
    }
}

void PlayClick()
{
    PlayIfFound(GlowState ? GlowState->click : nullptr);
}

void PlaySelect()
{
    PlayIfFound(GlowState ? GlowState->select : nullptr);
}

Color Highlight()
{
    return GlowSkin().highlight;
}
Color Checked()
{
    return GlowSkin().checked;
}
Color TextOut()
{
    return GlowSkin().textOut;
}
Color TextIn()
{
    return GlowSkin().textIn;
}
Color TextLabel()
{
    return GlowSkin().textLabel;
}

Mesh *GlowMesh()
{
    return GlowState ? GlowState->quad.get() : nullptr;
}

void DrawGlow(const Vec2 &c, const Vec2 &s, const Color &color, bool lifted)
{
    Mesh *m = GlowMesh();
    if (!m || !TheDisplay) {
        return;
    }
    Display &d = *TheDisplay;
    // These states are not put back at the end, so whatever is drawn next has to set those it
    // depends on.
    d.SetZTest(false);
    d.SetZWrite(false);
    d.SetAlphaBlend(true);
    d.SetLighting(false);
    d.SetSpecular(false);
    // One mesh serves every glow, so its four corners are recoloured before each draw.
    if (m->root && d.LockDisplayList(*m->root)) {
        for (int i = 0; i < 4; i++) {
            d.SetVertexColor(i, PackArgb(color));
        }
        d.UnlockDisplayList();
    }
    // A lifted glow lies 0.05 in front of the control's plane, an unlifted one in it.
    d.World.PushTranslate({ c.x, c.y, lifted ? 0.05f : 0.0f });
    // The quad is 2 units across, so the glow reaches three times the control's width and 4.5
    // times its height: a key of 40 x 20 gets a glow of 120 x 90. That leaves room for the soft
    // edge outside the key.
    d.World.PushScaleXYZ({ 1.5f * s.x, 2.25f * s.y, 0.0f });
    d.DrawModel(*m);
    d.World.Pop(2);
}

} // namespace CockpitSkin

// ---- VDU controls ----

VduButton::VduButton(Widget *parent, int commandId, const char *caption)
    : VduPress<Button>(parent, commandId, caption)
{
    Color c = VduSkin::LookColor();
    // Fill and border keep the look's colour but are fully transparent, since the quad drawn in
    // DrawContent is the visible body.
    c.a = 0;
    fillColor = borderColor = c;
}

void VduButton::DrawContent()
{
    VduSkin::DrawQuad(VduSkin::QuadButton, 0, 0, width, height);
    TextScope scope(SetFont(FontHUDMedium), VduScale(*this), TextPlain);
    // While held down the caption is black; otherwise it takes the look colour, at half alpha when
    // the button is disabled.
    TheDisplay->SetColor(PressedWidget == this ? ColorBlack : LookFor(*this));
    Vec3 e = Measure(text);
    // Centred both ways: a caption 40 wide on a button 100 wide starts at x = 30.
    TheDisplay->DrawText(text, (width - e.x) / 2, (e.y + height) / 2);
}

VduCheckBox::VduCheckBox(Widget *parent, int commandId, const char *caption)
    : VduPress<CheckBox>(parent, commandId, caption)
{
    fillColor = borderColor = { 0, 0, 0, 0 };
}

void VduCheckBox::DrawContent()
{
    DrawVduToggle(*this, on, VduSkin::QuadCheckOn, VduSkin::QuadCheckOff);
}

VduRadio::VduRadio(Widget *parent, int commandId, const char *caption, RadioButton *previous)
    : VduPress<RadioButton>(parent, commandId, caption, previous)
{
    fillColor = borderColor = { 0, 0, 0, 0 };
}

void VduRadio::DrawContent()
{
    DrawVduToggle(*this, on, VduSkin::QuadRadioOn, VduSkin::QuadRadioOff);
}

VduTextBox::VduTextBox(Widget *parent, int commandId)
    : VduFocus<TextBox>(parent, commandId)
{
    Color c = VduSkin::LookColor();
    c.a = 0;
    fillColor = borderColor = c;
}

void VduTextBox::DrawContent()
{
    VduSkin::DrawQuad(VduSkin::QuadField, 0, 0, width, height);
    // The box's own font wins over the common one, as in VduSkin::TextWidth.
    TextScope scope(font ? font : SetFont(FontHUDMedium), VduScale(*this), TextPlain);
    Display &d = *TheDisplay;
    d.SetColor(LookFor(*this));
    Vec3 e = Measure(Value());
    float x = LineStart(e.x, 2.5f);
    float y = height - 1.5f;
    d.DrawText(Value(), x, y);
    // The caret shows only where typing would have an effect: with the focus, enabled and not
    // read-only.
    if (FocusedWidget == this && IsEnabled() && !readOnly) {
        // The text up to the cursor is copied out and measured to find the caret's place, so the
        // cursor must lie between 0 and the text's length.
        std::string before(Value(), std::size_t(cursor));
        const char glyph[2] = { static_cast<char>(255), 0 };
        Color c = VduSkin::LookColor();
        c.a = UiPulse::Value(2);
        d.SetColor(c);
        // Byte 255 is drawn as the caret. Half its width is taken off so that it stands centred on
        // the gap between two characters.
        d.DrawText(glyph, x + Measure(before.c_str()).x - Measure(glyph).x / 2, y);
    }
}

VduLabel::VduLabel(Widget *parent, int commandId, const char *caption)
    : Label(parent, commandId, caption)
{
    fillColor = borderColor = ColorTransparent;
    normalTextColor = VduSkin::LookColor();
}

void VduLabel::DrawContent()
{
    TextScope scope(font ? font : SetFont(FontHUDMedium), VduScale(*this), TextPlain);
    if (!pulse) {
        Label::DrawContent();
        return;
    }
    // The base class draws with this member, so it is dimmed for one call and then put back.
    // Without that the factor would apply again on every frame and the label would fade away.
    Color saved = normalTextColor;
    normalTextColor.a *= UiPulse::Value(2);
    Label::DrawContent();
    normalTextColor = saved;
}

VduList::VduList(Widget *parent, int commandId)
    : VduFocus<ListBox>(parent, commandId)
{
    fillColor = borderColor = { 0, 0, 0, 0 };
}

void VduList::DrawContent()
{
    TextScope scope(SetFont(FontHUDMedium), VduScale(*this), TextPlain);
    Display &d = *TheDisplay;
    // Stops at the last slot or the last row, whichever comes first: with 6 rows, 5 slots and row
    // 3 on top, rows 3 to 5 fill slots 0 to 2.
    for (int i = 0; i < visibleRows && firstVisible + i < rowCount; i++) {
        int row = firstVisible + i;
        float y = SlotY(i);
        VduSkin::DrawQuad(VduSkin::QuadField, 0, y, width, rowHeight);
        Color c = VduSkin::LookColor();
        // The selected row has full alpha and the others half; a disabled list halves both, to 0.5
        // and 0.25.
        c.a = row == selected ? 1.0f : 0.5f;
        if (!IsEnabled()) {
            c.a *= 0.5f;
        }
        d.SetColor(c);
        d.DrawText(GetRow(row), 1, y + rowHeight);
    }
}

VduSlider::VduSlider(Widget *parent, int commandId, bool isVertical)
    : VduFocus<Slider>(parent, commandId, isVertical)
{
    fillColor = borderColor = { 0, 0, 0, 0 };
}

void VduSlider::DrawContent()
{
    // Always laid out along x.
    float t = 4.0f, end = width - 4.0f, h = height;
    // The end pieces are squares as wide as the control is high, centred on the two ends of the
    // track.
    VduSkin::DrawQuad(VduSkin::QuadSliderEnd, t - h / 2, 0, h, h);
    VduSkin::DrawQuad(VduSkin::QuadSliderEndMirrored, end - h / 2, 0, h, h);
    VduSkin::DrawQuad(VduSkin::QuadSliderTrack, t, 0, end - t, h);
    // The thumb's centre travels from one end of the track to the other: at width 108 and fraction
    // 0.5 it is 4 + 0.5 x 100 = 54.
    float x = t + GetFraction() * (end - t);
    VduSkin::DrawQuad(VduSkin::QuadSliderThumb, x - h / 2, 0, h, h);
}

void VduSlider::OnValueChanged()
{
    VduSkin::PlaySliderSound();
}

VduScrollBar::VduScrollBar(Widget *parent, int commandId, bool isVertical)
    : VduFocus<ScrollBar>(parent, commandId, isVertical)
{
    fillColor = borderColor = { 0, 0, 0, 0 };
}

void VduScrollBar::DrawContent()
{
    // Always laid out along y.
    float w = width, h = height;
    VduSkin::DrawQuad(VduSkin::QuadArrowFlipped, 0, 0, w, w);
    VduSkin::DrawQuad(VduSkin::QuadArrow, 0, h - w, w, w);
    // Arrow squares take up both ends, and the thumb is a share of what is left. At 10 x 120 with
    // a share of 0.25 the thumb is 25 long; at fraction 0.5 it starts at 10 + 0.5 x 75 = 47.5 and
    // so sits in the middle.
    float thumb = (h - 2 * w) * thumbFraction;
    float y = w + GetFraction() * (h - 2 * w - thumb);
    VduSkin::DrawQuad(VduSkin::QuadBarTurned, 0.1f * w, y, 0.8f * w, thumb);
}

void VduScrollBar::OnValueChanged()
{
    VduSkin::PlaySliderSound();
}

// ---- glow controls ----

GlowButton::GlowButton(Widget *parent, int commandId, const char *caption)
    : GlowPress<Button>(parent, commandId, caption)
{
    SetGlowTextColors(*this);
}

void GlowButton::DrawContent()
{
    // The scale is passed through unchanged, so only the font differs. The scope is still what
    // undoes FitCaption's shrinking, and FitCaption must come after it, since it measures with the
    // scope's font.
    TextScope scope(SetFont(FontUIButton), TheDisplay->TextScale, TextPlain);
    FitCaption(*this);
    Button::DrawContent();
}

void GlowButton::DrawOverlay()
{
    bool pressed = PressedWidget == this;
    CockpitSkin::DrawGlow(
        { width / 2, height / 2 }, { width, height }, pressed ? pressedGlow : normalGlow, true);
    // The focus glow comes on top of the state glow, and is lifted to the same height only while
    // the button is held.
    DrawFocusGlow(*this, pressed);
}

GlowCheckBox::GlowCheckBox(Widget *parent, int commandId, const char *caption)
    : GlowPress<CheckBox>(parent, commandId, caption)
{
    SetGlowTextColors(*this);
}

void GlowCheckBox::DrawContent()
{
    TextScope scope(SetFont(FontUIButton), TheDisplay->TextScale, TextPlain);
    FitCaption(*this);
    CheckBox::DrawContent();
}

void GlowCheckBox::DrawOverlay()
{
    // Holding the box down lights it at once, before the press has changed its state.
    bool lit = on || PressedWidget == this;
    CockpitSkin::DrawGlow(
        { width / 2, height / 2 }, { width, height }, lit ? onGlow : normalGlow, true);
    DrawFocusGlow(*this, lit);
}

GlowRadio::GlowRadio(Widget *parent, int commandId, const char *caption, RadioButton *previous)
    : GlowPress<RadioButton>(parent, commandId, caption, previous)
{
    SetGlowTextColors(*this);
}

void GlowRadio::DrawContent()
{
    TextScope scope(SetFont(FontUIButton), TheDisplay->TextScale, TextEngrave);
    FitCaption(*this);
    // A radio button draws its content as a check box does; only the engraved text style set above
    // differs.
    CheckBox::DrawContent();
}

void GlowRadio::DrawOverlay()
{
    bool lit = on || PressedWidget == this;
    Color c = CockpitSkin::Checked();
    if (!lit) {
        // An unlit radio keeps a faint glow at 0.3 of the checked alpha, so the same colour marks
        // both states.
        c.a *= 0.3f;
    }
    CockpitSkin::DrawGlow({ width / 2, height / 2 }, { width, height }, c, true);
    DrawFocusGlow(*this, lit);
}

void GlowRadio::Step(int direction)
{
    // Only a step in the negative direction leaves the radio, for the first control of its linked
    // page. Without a page, or without a focusable control on it, the focus stays.
    if (direction < 0 && linkedPage) {
        if (Widget *first = linkedPage->FirstFocusable()) {
            SetFocus(first);
        }
    }
}

GlowTextBox::GlowTextBox(Widget *parent, int commandId)
    : GlowPress<TextBox>(parent, commandId)
{
}

GlowLabel::GlowLabel(Widget *parent, int commandId, const char *caption)
    : Label(parent, commandId, caption)
{
    normalTextColor = CockpitSkin::TextLabel();
    textScale = 1.5f;
}

void GlowLabel::DrawContent()
{
    TextScope scope(SetFont(FontUILabel), TheDisplay->TextScale, TextPlain);
    Label::DrawContent();
}

// ---- factories ----

Widget *VduWidgetFactory::CreateButton(Widget *parent, int id, const char *text)
{
    // The non-throwing new gives null when memory runs out, so whoever calls a factory method has
    // to test the result. The same holds for the other create methods below.
    return new (std::nothrow) VduButton(parent, id, text);
}
Widget *VduWidgetFactory::CreateCheckBox(Widget *parent, int id, const char *text)
{
    return new (std::nothrow) VduCheckBox(parent, id, text);
}
Widget *VduWidgetFactory::CreateRadio(
    Widget *parent, int id, const char *text, RadioButton *previous)
{
    return new (std::nothrow) VduRadio(parent, id, text, previous);
}
Widget *VduWidgetFactory::CreateTextBox(Widget *parent, int id)
{
    return new (std::nothrow) VduTextBox(parent, id);
}
Widget *VduWidgetFactory::CreateLabel(Widget *parent, int id, const char *text)
{
    return new (std::nothrow) VduLabel(parent, id, text);
}
Widget *VduWidgetFactory::CreateList(Widget *parent, int id)
{
    return new (std::nothrow) VduList(parent, id);
}
Widget *VduWidgetFactory::CreateScrollBar(Widget *parent, int id, bool vertical)
{
    return new (std::nothrow) VduScrollBar(parent, id, vertical);
}
Widget *VduWidgetFactory::CreateSlider(Widget *parent, int id, bool vertical)
{
    return new (std::nothrow) VduSlider(parent, id, vertical);
}

Widget *CockpitWidgetFactory::CreateButton(Widget *parent, int id, const char *text)
{
    return new (std::nothrow) GlowButton(parent, id, text);
}
Widget *CockpitWidgetFactory::CreateCheckBox(Widget *parent, int id, const char *text)
{
    return new (std::nothrow) GlowCheckBox(parent, id, text);
}
Widget *CockpitWidgetFactory::CreateRadio(
    Widget *parent, int id, const char *text, RadioButton *previous)
{
    return new (std::nothrow) GlowRadio(parent, id, text, previous);
}
Widget *CockpitWidgetFactory::CreateTextBox(Widget *parent, int id)
{
    return new (std::nothrow) GlowTextBox(parent, id);
}
Widget *CockpitWidgetFactory::CreateLabel(Widget *parent, int id, const char *text)
{
    return new (std::nothrow) GlowLabel(parent, id, text);
}
