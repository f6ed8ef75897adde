/*
 * Builds panels of controls from binary dialog templates or from the groups of a model, and runs
 * one frame of input for them. Both builders create their controls through CurrentWidgetFactory,
 * which must be set before a panel is constructed, or it ends up without controls. HandleFrame
 * first lets the base widget take its input, then moves the focus by pointer, hat or Tab, and last
 * routes presses and releases, whose outcome becomes the panel's result code for one frame. Focus,
 * pressed control and pointer are shared between panels, so the navigation code checks that the
 * focus lies in this panel.
 */
#include "ui/dialog_panel.h"

#include "core/log.h"
#include "core/text.h"
#include "display/display.h"
#include "display/mesh.h"
#include "display/pointer.h"
#include "input/keycodes.h"
#include "platform/resources/resources.h"
#include "ui/standard_widgets.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Style bits the templates are read with. These are the program's own
// meanings: a trackbar's or scroll bar's bit 0x1 means vertical.
constexpr std::uint32_t StyleSetFont = 0x40;
constexpr std::uint32_t StyleVisible = 0x10000000;
constexpr std::uint32_t StyleGroup = 0x00020000;
constexpr std::uint16_t AtomButton = 0x80, AtomEdit = 0x81, AtomStatic = 0x82, AtomList = 0x83,
                        AtomScrollBar = 0x84;

// Reads a template within its size; any read past the end fails the reader.
class TemplateReader {
public:
    // Null data counts as size 0, so the first read fails instead of touching the pointer.
    TemplateReader(const std::uint8_t *data, std::size_t size)
        : data_(data)
        , size_(data ? size : 0)
    {
    }
    // Once false it stays false and later reads return 0 or an empty string, so a caller can read
    // a run of fields and test once at the end.
    bool ok() const { return ok_; }
    std::uint16_t U16()
    {
        if (!Need(2)) {
            return 0;
        }
        // Low byte first, whatever the machine's order: bytes 34 12 give 0x1234.
        std::uint16_t v = std::uint16_t(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    }
    std::uint32_t U32()
    {
        // The low half is read in a statement of its own, because the two operands of | may be
        // evaluated in either order and each read moves the position.
        std::uint32_t lo = U16();
        return lo | std::uint32_t(U16()) << 16;
    }
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    void Align4()
    {
        // Alignment counts from the start of the template, not from the memory address: position
        // 18 becomes 20.
        std::size_t aligned = (pos_ + 3) & ~std::size_t(3);
        if (aligned > size_) {
            ok_ = false;
        }
        pos_ = aligned;
    }
    void Skip(std::size_t n)
    {
        if (Need(n)) {
            pos_ += n;
        }
    }
    // A zero-terminated UTF-16 string as 8-bit text (units above 255 become
    // '?'), at most max characters kept.
    std::string Text(std::size_t max)
    {
        std::string out;
        // Units beyond max are still consumed up to the terminator, so the next read starts in the
        // right place; Text(0) therefore skips a string.
        while (ok_) {
            std::uint16_t u = U16();
            if (!ok_ || u == 0) {
                break;
            }
            if (out.size() < max) {
                out += u < 256 ? char(u) : '?';
            }
        }
        return out;
    }
    // 0xFFFF + ordinal, or a string. Returns the ordinal (0 for a string).
    std::uint16_t OrdinalOrText(std::string *text, std::size_t max)
    {
        if (!Need(2)) {
            return 0;
        }
        // An absent entry is a single zero unit and comes out of the string branch as empty text
        // with ordinal 0.
        if (data_[pos_] == 0xFF && data_[pos_ + 1] == 0xFF) {
            pos_ += 2;
            return U16();
        }
        std::string s = Text(max);
        if (text) {
            *text = s;
        }
        return 0;
    }

private:
    bool Need(std::size_t n)
    {
        // The failed state is tested first because Align4 can leave the position beyond the size,
        // where the unsigned subtraction would wrap to a huge number.
        if (!ok_ || n > size_ - pos_) {
            ok_ = false;
        }
        return ok_;
    }
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// The resource compiler writes class names in upper case, and the standard
// classes by name as often as by atom: names are compared ignoring case and
// the standard ones turned into their atoms.
std::uint16_t AtomOf(std::uint16_t atom, const std::string &name)
{
    static const struct {
        const char *name;
        std::uint16_t atom;
    } Standard[] = { { "Button", AtomButton }, { "Edit", AtomEdit }, { "Static", AtomStatic },
        { "ListBox", AtomList }, { "ScrollBar", AtomScrollBar }, { "ComboBox", 0x85 } };
    if (atom != 0) {
        return atom;
    }
    for (const auto &s : Standard) {
        if (SameText(name.c_str(), s.name)) {
            return s.atom;
        }
    }
    // Other classes give 0, and LoadTemplate then compares their names itself.
    return 0;
}

int AlignmentOf(std::uint32_t style)
{
    // Centre wins when both bits are set.
    return style & 0x1 ? AlignCentre : style & 0x2 ? AlignRight : AlignLeft;
}

} // namespace

DialogPanel::DialogPanel()
    : Widget(nullptr, 0, nullptr)
{
    kind = KindPanel;
    fillColor = { 0.25f, 0.25f, 0.25f, 0.75f };
}

DialogPanel::DialogPanel(int dialogId)
    : DialogPanel()
{
    using namespace platform::resources;
    // The range is checked before the cast, which would otherwise wrap: 65541 would load dialog 5.
    Blob blob = dialogId >= 0 && dialogId <= 0xFFFF
        ? FindDialog(Program(), static_cast<std::uint16_t>(dialogId))
        : Blob {};
    if (!blob) {
        Log::Printf("Missing dialog template %d\n", dialogId);
        return;
    }
    // A damaged template still leaves a usable object, holding whatever controls were read before
    // the damage.
    if (!LoadTemplate(blob.data, blob.size)) {
        Log::Printf("Damaged dialog template %d\n", dialogId);
    }
}

DialogPanel::DialogPanel(const std::uint8_t *data, std::size_t size)
    : DialogPanel()
{
    LoadTemplate(data, size);
}

DialogPanel::DialogPanel(const char *name)
    : DialogPanel()
{
    SetText(name);
    fillColor = { 0.0f, 0.75f, 0.75f, 0.5f };
    width = height = 100.0f;
    // A panel made by name starts hidden and without controls; its owner has to add them and show
    // it.
    visible = 0;
}

DialogPanel::~DialogPanel()
{
    // HandleFrame registers the panel as key listener, and the input object would keep a dangling
    // pointer after the panel is gone.
    if (TheInput && TheInput->listener == this) {
        TheInput->SetKeyListener(nullptr);
    }
}

bool DialogPanel::LoadTemplate(const std::uint8_t *data, std::size_t size)
{
    TemplateReader r(data, size);
    std::uint32_t style = r.U32();
    // The extended style here and the position below are read just to move past them; the size is
    // kept, and the panel's place is left to its owner.
    r.U32();
    int count = r.U16();
    r.I16();
    r.I16();
    float cx = r.I16(), cy = r.I16();
    // The plain template only: the extended one starts with version 1 and
    // signature 0xFFFF, and would be misread.
    if (!r.ok()
        || (size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0xFF && data[3] == 0xFF)) {
        return false;
    }
    width = cx;
    height = cy;
    // Menu and window class, which must be stepped over to reach the title.
    r.OrdinalOrText(nullptr, 0);
    r.OrdinalOrText(nullptr, 0);
    std::string title = r.Text(MaxText);
    // Point size and font name are present only with this style bit. Reading them without it would
    // eat into the first control.
    if (style & StyleSetFont) {
        r.U16();
        r.Text(0);
    }
    if (!r.ok()) {
        return false;
    }
    SetText(title.c_str());
    // The first radio of this template must not join a group left by an earlier load.
    lastRadio_ = nullptr;
    WidgetFactory *factory = CurrentWidgetFactory;
    for (int i = 0; i < count; i++) {
        // Control records start on four-byte boundaries, while the strings before them can end on
        // any even offset.
        r.Align4();
        std::uint32_t itemStyle = r.U32();
        r.U32();
        float x = r.I16(), y = r.I16(), w = r.I16(), h = r.I16();
        int commandId = r.U16();
        std::string className;
        std::uint16_t atom = r.OrdinalOrText(&className, 255);
        atom = AtomOf(atom, className);
        std::string caption;
        r.OrdinalOrText(&caption, 255);
        // Creation data is a byte count followed by that many bytes, and is not used.
        r.Skip(r.U16());
        if (!r.ok()) {
            return false; // the controls read so far stay
        }
        // Without a factory the records are still read, so a damaged template is reported either
        // way.
        if (!factory) {
            continue;
        }
        const char *t = caption.c_str();
        Widget *made = nullptr;
        if (atom == AtomButton) {
            // The low style bits are tested in this order: value 3 contains 0x2 and makes a check
            // box, 9 has just 0x8 of the two and makes a radio, 1 has neither and makes a push
            // button.
            if (itemStyle & 0x2) {
                made = factory->CreateCheckBox(this, commandId, t);
            } else if (itemStyle & 0x8) {
                // The group bit marks the first radio of a new group; the following radios without
                // it are chained to the one before them.
                if (itemStyle & StyleGroup) {
                    lastRadio_ = nullptr;
                }
                made = factory->CreateRadio(this, commandId, t, lastRadio_);
                lastRadio_ = static_cast<RadioButton *>(made);
            } else {
                made = factory->CreateButton(this, commandId, t);
            }
        } else if (atom == AtomEdit) {
            if (auto *box = static_cast<TextBox *>(factory->CreateTextBox(this, commandId))) {
                box->alignment = AlignmentOf(itemStyle);
                box->SetReadOnly(itemStyle & 0x800);
                made = box;
            }
        } else if (atom == AtomStatic) {
            // A static with bit 0x4 becomes a plain widget without text instead of a label.
            if (itemStyle & 0x4) {
                made = factory->CreateWidget(this, commandId, nullptr);
            } else if (auto *label
                = static_cast<Label *>(factory->CreateLabel(this, commandId, t))) {
                label->alignment = AlignmentOf(itemStyle);
                made = label;
            }
        } else if (atom == AtomList
            || (atom == 0 && SameText(className.c_str(), "SysListView32"))) {
            made = factory->CreateList(this, commandId);
        } else if (atom == AtomScrollBar) {
            made = factory->CreateScrollBar(this, commandId, itemStyle & 0x1);
        } else if (atom == 0 && SameText(className.c_str(), "msctls_trackbar32")) {
            made = factory->CreateSlider(this, commandId, itemStyle & 0x1);
        }
        // A class without a case above makes no widget, but its record has been read in full and
        // the next one is found correctly.
        if (made) {
            made->placement.Identity();
            // Templates measure y downwards from the top, panels upwards from the bottom: with cy
            // 200, y 10 and h 14 the lower edge lands at 176.
            made->placement.Translate(x, cy - (y + h), 0.0f);
            made->width = w;
            made->height = h;
            made->visible = itemStyle & StyleVisible ? 1 : 0;
            if (made->kind == KindList) {
                auto *list = static_cast<ListBox *>(made);
                // A row takes 9 units after one unit is set aside, rounded down: a height of 100
                // gives 11 rows.
                list->visibleRows = int((h - 1) / 9);
            }
        }
    }
    return true;
}

Widget *DialogPanel::FirstFocusable() const
{
    for (Widget *c = firstChild; c; c = c->nextSibling) {
        if (c->IsVisible() && c->CanFocus()) {
            return c;
        }
    }
    return nullptr;
}

Widget *DialogPanel::NextFocusable() const
{
    Widget *f = FocusedWidget;
    // Siblings are searched, so the focus must be on a direct child; one nested deeper gives null
    // and HandleFrame leaves the focus where it is.
    if (!f || f->parent != this) {
        return nullptr;
    }
    for (Widget *c = f->nextSibling; c; c = c->nextSibling) {
        if (c->IsVisible() && c->CanFocus()) {
            return c;
        }
    }
    // Past the last control the owner's wrap target decides; null keeps the focus in place.
    return nextWrap;
}

Widget *DialogPanel::PrevFocusable() const
{
    Widget *f = FocusedWidget;
    if (!f || f->parent != this) {
        return nullptr;
    }
    Widget *found = nullptr;
    // The walk goes forward from the first child and remembers the latest match, so what is left
    // at the focused control is its nearest predecessor.
    for (Widget *c = firstChild; c && c != f; c = c->nextSibling) {
        if (c->IsVisible() && c->CanFocus()) {
            found = c;
        }
    }
    return found ? found : previousWrap;
}

void DialogPanel::OnChar(int code, bool ctrlDown)
{
    if (FocusedWidget && FocusedWidget->kind == KindTextBox) {
        static_cast<TextBox *>(FocusedWidget)->OnKey(code, ctrlDown);
    }
}

int DialogPanel::HandleFrame(int device)
{
    Input *in = TheInput;
    // A result lasts one frame: the call that returns it sets reported, and the next call clears
    // both. A result set between frames has reported still 0 and survives to be returned. Hiding
    // the panel drops it.
    if (reported || !IsVisible()) {
        result = 0;
        reported = 0;
    }
    // The base version is named explicitly because HandleInput overrides, such as the one of
    // ControlsDialog, call HandleFrame; a virtual call would recurse.
    Widget::HandleInput(device);
    if (!in) {
        return 0;
    }
    Display &d = *TheDisplay;
    // The pointer tests below run under the panel's placement. The matching Pop must be reached on
    // each path, so no return may be added in between.
    d.World.PushMultiply(placement);
    Pointer *pointer = CurrentPointer;
    // The control under the pointer takes the focus.
    auto hover = [&] {
        // A control may delete widgets while handling the move. The loop then stops at once, since
        // the next sibling might be gone.
        std::uint32_t destroyed = DestroyedCount;
        for (Widget *c = firstChild; c; c = c->nextSibling) {
            if (c->RoutePointerMove(pointer->current) || DestroyedCount != destroyed) {
                break;
            }
        }
    };
    // A resting pointer does not hover, so it cannot take back a focus that keys or the hat have
    // just moved.
    const bool moved = pointer
        && (pointer->current.x != pointer->previous.x || pointer->current.y != pointer->previous.y);
    if (moved) {
        Widget *f = FocusedWidget;
        // A control being dragged keeps receiving the moves even when the pointer has left it, and
        // nothing else is hovered meanwhile.
        if (f && f == PressedWidget && f->IsDraggable()) {
            if (f->GetRoot() == this) {
                f->RoutePointerMove(pointer->current);
            }
        } else if (!PointerPressHeld()) {
            // A control the mouse pressed keeps the pointer until the
            // release: passing over others does not move the focus.
            hover();
        }
    } else if (pointer && in->MouseButtonPressed(0) && !PointerPressHeld()) {
        // A press where the pointer rests: the view may have turned another
        // control under it since it last moved.
        hover();
    }
    // Read again, since hovering may have changed the focus.
    Widget *focus = FocusedWidget;
    if (focus && focus->GetRoot() == this) {
        // The first direction of the hat found, by the panel's axis.
        static constexpr int VerticalOrder[4] = { 0, 2, 1, 3 };   // up, down, right, left
        static constexpr int HorizontalOrder[4] = { 1, 3, 0, 2 }; // right, left, up, down
        const int *order = vertical ? VerticalOrder : HorizontalOrder;
        int direction = -1;
        for (int i = 0; i < 4 && device >= 0 && direction < 0; i++) {
            if (in->JoystickPovPressed(device, order[i])) {
                direction = order[i];
            }
        }
        Widget *target = nullptr;
        // Towards the previous control, the next one, or a step of the value.
        enum { None, Previous, Next, StepUp, StepDown } move = None;
        if (direction >= 0) {
            // In a vertical panel hat down (2) lies along the axis and goes to the next control,
            // while right (1) lies across it and steps the value up. In a horizontal panel right
            // goes to the next control and up (0) steps up.
            bool along = vertical ? (direction == 0 || direction == 2)
                                  : (direction == 1 || direction == 3);
            bool forward = vertical ? (direction == 2 || direction == 1)
                                    : (direction == 1 || direction == 0);
            move = along ? (forward ? Next : Previous) : (forward ? StepUp : StepDown);
        }
        // Tab overrides a hat direction found in the same frame.
        if (in->KeyPressed(KeyCode::Tab)) {
            move = in->KeyPressedShifted(KeyCode::Tab) ? Previous : Next;
        }
        if (move == StepUp || move == StepDown) {
            focus->Step(move == StepUp ? 1 : -1);
        } else if (move != None) {
            target = move == Next ? NextFocusable() : PrevFocusable();
            if (target) {
                SetFocus(target);
            }
        }
        // Tested afresh because a wrap target may lie outside this panel, and typed characters
        // should then not come here.
        if (FocusedWidget && FocusedWidget->GetRoot() == this) {
            in->SetKeyListener(this);
        }
    }
    d.World.Pop();

    auto keyOrButton = [&](bool down) {
        bool keys = down ? in->KeyPressed(KeyCode::Space) || in->KeyPressed(KeyCode::Enter)
                         : in->KeyReleased(KeyCode::Space) || in->KeyReleased(KeyCode::Enter);
        int stick = device < 0 ? -1 : device;
        for (int b = 0; b < 2 && !keys; b++) {
            keys
                = down ? in->JoystickButtonPressed(stick, b) : in->JoystickButtonReleased(stick, b);
        }
        return keys;
    };
    // A key or stick press takes precedence, so a mouse press in the same frame is not routed.
    if (keyOrButton(true)) {
        RouteKeyDown();
    } else if (pointer && in->MouseButtonPressed(0)) {
        RoutePointerDown(pointer->current);
    }
    // Releases are handled after presses, so a control pressed and let go within one frame sees
    // both in the right order.
    if (keyOrButton(false)) {
        // A key pressed and let go within one frame (a slow one) has
        // already given its result through the panel's characters.
        const int up = RouteKeyUp();
        result = up != 0 ? up : result;
    } else if (pointer && in->MouseButtonReleased(0)) {
        result = RoutePointerUp(pointer->current);
    }
    if (result != 0) {
        reported = 1;
    }
    return result;
}

// ---- panels from models ----

ModelPanel::ModelPanel(Mesh &mesh)
{
    fillColor = ColorTransparent;
    borderColor = ColorTransparent;
    Build(mesh);
}

namespace {

// The text of a model group's name from character n (1-based); empty when the
// name is shorter.
const char *NameFrom(const Group &g, std::size_t n)
{
    // The separator is skipped by counting: character 7 of "Label_OK" starts "OK", and character 9
    // of "Radio_A_Solo" starts "Solo".
    return std::strlen(g.name) >= n ? g.name + n - 1 : "";
}

// Places w on the first face of the group, centred on its bounds.
void PlaceOnFirstFace(Widget &w, const Mesh &mesh, const Group &g)
{
    Vec3 a, b, c;
    auto at = [&](int i) { return mesh.vertices[std::size_t(i)].position; };
    // Three corners are enough for the extents of a rectangular face; a quad gives a, b and d.
    if (g.QuadCount() > 0 && g.quadIndices[0] < mesh.quads.size()) {
        const Quad &q = mesh.quads[g.quadIndices[0]];
        a = at(q.a), b = at(q.b), c = at(q.d);
    } else if (g.TriangleCount() > 0 && g.triangleIndices[0] < mesh.triangles.size()) {
        const Triangle &t = mesh.triangles[g.triangleIndices[0]];
        a = at(t.a), b = at(t.b), c = at(t.c);
    } else {
        // A group without a face leaves the widget's size and placement as they were created.
        return;
    }
    Vec3 e1 = b - a, e2 = c - b, e3 = a - c;
    Vec3 u1 = e1, u2 = e2, u3 = e3;
    u1.Normalise();
    u2.Normalise();
    u3.Normalise();
    Vec3 n = Cross(e2, e1);
    n.Normalise();
    // The two edges with the smallest cosine between them are nearest to a right angle and serve
    // as the sides; the remaining one is the diagonal. For corners (0,0,0), (4,0,0) and (0,2,0)
    // the third and first edges give 0 and are chosen.
    float d31 = std::fabs(Dot(u3, u1)), d23 = std::fabs(Dot(u2, u3)), d12 = std::fabs(Dot(u1, u2));
    Vec3 first, second;
    if (d31 <= d23 && d31 <= d12) {
        first = u3, second = u1;
    } else if (d23 <= d12) {
        first = u2, second = u3;
    } else {
        first = u1, second = u2;
    }
    // The more level of the two sides becomes the widget's x axis, so text runs across rather than
    // up.
    Vec3 x = std::fabs(second.y) > std::fabs(first.y) ? first : second;
    Vec3 y = Cross(n, x);
    y.Normalise();
    // Both axes are turned together to make y point up. Turning one alone would mirror the widget.
    if (y.y < 0.0f) {
        x = x * -1.0f;
        y = y * -1.0f;
    }
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
    for (const Vec3 &p : { a, b, c }) {
        // Projecting the corners on the axes gives the size in the face's own plane: 4 by 2 for
        // the corners above, however the face is tilted.
        float px = Dot(p, x), py = Dot(p, y);
        minX = std::fmin(minX, px), maxX = std::fmax(maxX, px);
        minY = std::fmin(minY, py), maxY = std::fmax(maxY, py);
    }
    w.width = maxX - minX;
    w.height = maxY - minY;
    Matrix &m = w.placement;
    const Vec3 axes[3] = { x, y, n };
    // Each row holds one axis, and the fourth row the position.
    for (int r = 0; r < 3; r++) {
        m.m[r * 4 + 0] = axes[r].x;
        m.m[r * 4 + 1] = axes[r].y;
        m.m[r * 4 + 2] = axes[r].z;
        m.m[r * 4 + 3] = 0.0f;
    }
    m.m[12] = g.centre.x, m.m[13] = g.centre.y, m.m[14] = g.centre.z, m.m[15] = 1.0f;
    // The matrix is at the group's centre but a widget's origin is its lower left corner, so it
    // moves back by half its size along its own axes.
    m.Translate(-w.width / 2, -w.height / 2, 0.0f);
}

} // namespace

void ModelPanel::Build(Mesh &mesh)
{
    groupCount_ = 0;
    if (!mesh.root) {
        return;
    }
    for (Group *g = mesh.root->firstChild; g; g = g->nextSibling) {
        std::string name = g->name;
        // The pressed and selected looks of another group carry its prefix
        // too, but are not controls of their own.
        if (name.size() > 4) {
            std::string suffix = name.substr(name.size() - 4);
            std::string base = name.substr(0, name.size() - 4);
            // "Button_Go_Alt" is passed over when "Button_Go" exists; without such a base the
            // group is treated as a control with that full name.
            if ((SameText(suffix.c_str(), "_Alt") || SameText(suffix.c_str(), "_Sel"))
                && mesh.root->FindChild(base.c_str())) {
                continue;
            }
        }
        // The leading underscore also keeps this group from matching a control prefix when the
        // loop reaches it.
        Group *normal = mesh.root->FindChild(("_" + name).c_str());
        Group *alternate = mesh.root->FindChild((name + "_Alt").c_str());
        Group *chosen = mesh.root->FindChild((name + "_Sel").c_str());
        // The selected look starts hidden even when no widget is made for the group.
        if (chosen) {
            chosen->hidden = 1;
        }
        Widget *w = CreateNodeWidget(*g);
        if (!w) {
            continue;
        }
        w->modelNode = g;
        w->normalGroup = normal;
        w->alternateGroup = alternate;
        w->selectedGroup = chosen;
        // With a separate normal look the named group is not drawn, but it still supplies the text
        // and the place.
        if (normal) {
            g->hidden = 1;
        }
        PlaceOnFirstFace(*w, mesh, *g);
    }
}

Widget *ModelPanel::CreateNodeWidget(Group &node)
{
    WidgetFactory *factory = CurrentWidgetFactory;
    if (!factory) {
        return nullptr;
    }
    const char *name = node.name;
    auto starts = [name](const char *prefix) {
        // Prefixes are case-sensitive, unlike the suffixes tested in Build.
        return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
    };
    Widget *w = nullptr;
    if (starts("Label")) {
        if (auto *label = static_cast<Label *>(factory->CreateLabel(this, 0, NameFrom(node, 7)))) {
            label->alignment = AlignCentre;
            node.hidden = 1;
            w = label;
        }
    } else if (starts("Button")) {
        w = factory->CreateButton(this, 0, NameFrom(node, 8));
    } else if (starts("Radio")) {
        // The seventh character names the radio group, so "Radio_A_Solo" belongs to A; shorter
        // names share key 0.
        char key = std::strlen(name) >= 7 ? name[6] : 0;
        RadioGroup *group = nullptr;
        for (int i = 0; i < groupCount_; i++) {
            if (groups_[i].key == key) {
                group = &groups_[i];
            }
        }
        auto *radio = static_cast<RadioButton *>(
            factory->CreateRadio(this, 0, NameFrom(node, 9), group ? group->last : nullptr));
        if (radio) {
            if (group) {
                group->last = radio;
            } else if (groupCount_ < 16) {
                // Sixteen groups are remembered. A radio with a further key is still created, but
                // is not linked to later ones with that key.
                groups_[groupCount_++] = { key, radio };
            }
        }
        w = radio;
    } else if (starts("Check")) {
        w = factory->CreateCheckBox(this, 0, NameFrom(node, 7));
    } else if (starts("Edit")) {
        w = factory->CreateTextBox(this, 0);
        node.hidden = 1;
        // Text boxes and sliders return before the colours are cleared and keep those of the
        // factory, since their model group is hidden and they must show themselves.
        return w;
    } else if (starts("Slider")) {
        w = factory->CreateSlider(this, 0, false);
        node.hidden = 1;
        return w;
    } else if (starts("Screen")) {
        // A screen keeps the whole group name as its text, prefix included, so that is the text to
        // search for.
        w = factory->CreateWidget(this, 0, name);
    }
    if (w) {
        w->fillColor = ColorTransparent;
        w->borderColor = ColorTransparent;
    }
    return w;
}
