/*
 * Holds the widget tree and carries input and drawing through it. A parent owns its children in a
 * linked list, and each widget's placement is pushed on the display's World stack while its
 * subtree is walked. Pointer moves decide the focus, presses go to the focused widget, and
 * releases go to the pressed one, so a move has to come before a press. Handlers may delete
 * widgets in the middle of a walk; the walks detect this through DestroyedCount. The pulse clocks
 * for animated drawing and the replaceable factory for the standard controls are kept here too.
 */
#include "ui/widget.h"

#include "core/app.h"
#include "core/text.h"
#include "display/display.h"
#include "ui/standard_widgets.h"

#include <cmath>
#include <cstring>
#include <new>

// These pointers do not own their widgets; the destructor clears them when their widget goes.
Widget *FocusedWidget = nullptr;
Widget *PressedWidget = nullptr;
// Set by RoutePointerMove after it moves the focus; SetFocus clears it on each change, so other
// focus changes read as false.
bool FocusByPointer = false;

namespace {

// The widget the mouse pressed, while it stays pressed.
Widget *PointerPressed = nullptr;

} // namespace

bool PointerPressHeld()
{
    // A release clears PressedWidget, and the comparison then fails without PointerPressed being
    // reset.
    return PointerPressed && PointerPressed == PressedWidget;
}
WidgetFactory *CurrentWidgetFactory = nullptr;
// Only goes up. A walk compares it before and after calling a handler to learn whether a widget
// has gone.
std::uint32_t Widget::DestroyedCount = 0;

Widget::Widget(Widget *parentWidget, int commandId, const char *creationText)
    : id(commandId)
    , normalTextColor(ColorBlack)
    , pressedTextColor(ColorGreen)
    , focusedTextColor(ColorRed)
    , parent(parentWidget)
{
    SetText(creationText);
    if (parent) {
        // Appends at the end of the parent's list, so children are drawn and visited in creation
        // order. Walking the links rather than the widgets makes an empty list no special case.
        // From here on the parent deletes this widget.
        Widget **link = &parent->firstChild;
        while (*link) {
            link = &(*link)->nextSibling;
        }
        *link = this;
    }
}

Widget::~Widget()
{
    DestroyedCount++;
    if (FocusedWidget == this) {
        FocusedWidget = nullptr;
    }
    if (PressedWidget == this) {
        PressedWidget = nullptr;
    }
    if (PointerPressed == this) {
        PointerPressed = nullptr;
    }
    // Unlinking lets a child be deleted on its own while its parent lives on.
    if (parent) {
        for (Widget **link = &parent->firstChild; *link; link = &(*link)->nextSibling) {
            if (*link == this) {
                *link = nextSibling;
                break;
            }
        }
    }
    // Each deleted child moves firstChild on, which ends the loop. Children must therefore have
    // been created with new.
    while (firstChild) {
        delete firstChild; // unlinks itself
    }
}

void Widget::HandleInput(int device)
{
    if (!visible) {
        return;
    }
    TheDisplay->World.PushMultiply(placement);
    std::uint32_t destroyed = DestroyedCount;
    for (Widget *c = firstChild; c; c = c->nextSibling) {
        c->HandleInput(device);
        // The child may be gone, so not even its nextSibling may be read.
        if (DestroyedCount != destroyed) {
            break; // the tree changed under the walk
        }
    }
    TheDisplay->World.Pop();
}

void Widget::OnPointerDown(const Vec2 &)
{
    SetPressed(this);
}

void Widget::OnKeyDown()
{
    SetPressed(this);
}

void Widget::OnFocus()
{
    if (parent) {
        parent->OnChildFocus();
    }
}

// Passes the news up through the ancestors to the root, unless an override stops it.
void Widget::OnChildFocus()
{
    if (parent) {
        parent->OnChildFocus();
    }
}

// Cuts the text to MaxText bytes; null gives an empty text.
void Widget::SetText(const char *newText)
{
    std::size_t n = 0;
    if (newText) {
        while (n < MaxText && newText[n]) {
            n++;
        }
        std::memcpy(text, newText, n);
    }
    text[n] = 0;
}

Widget *Widget::GetRoot()
{
    Widget *w = this;
    while (w->parent) {
        w = w->parent;
    }
    return w;
}

// Searches direct children, not deeper levels. When ids repeat, the first in list order wins, and
// BringToFront can change which one that is.
Widget *Widget::FindChild(int commandId) const
{
    for (Widget *c = firstChild; c; c = c->nextSibling) {
        if (c->id == commandId) {
            return c;
        }
    }
    return nullptr;
}

Widget *Widget::FindChildOfType(int commandId, int childKind) const
{
    for (Widget *c = firstChild; c; c = c->nextSibling) {
        if (c->id == commandId && c->kind == childKind) {
            return c;
        }
    }
    return nullptr;
}

Widget *Widget::FindByName(const char *name) const
{
    for (Widget *c = firstChild; c; c = c->nextSibling) {
        // The name is compared with the child's text, so changing a caption also changes what it
        // is found by. A null name is looked up as an empty one.
        if (SameText(c->text, name ? name : "")) {
            return c;
        }
    }
    return nullptr;
}

Widget *Widget::FindByNameAndType(const char *name, int childKind) const
{
    for (Widget *c = firstChild; c; c = c->nextSibling) {
        if (c->kind == childKind && SameText(c->text, name ? name : "")) {
            return c;
        }
    }
    return nullptr;
}

// Moves the widget to the head of the sibling list. Walks then visit it first, which also means
// DrawTree draws it before its siblings.
void Widget::BringToFront()
{
    if (!parent || parent->firstChild == this) {
        return;
    }
    for (Widget **link = &parent->firstChild; *link; link = &(*link)->nextSibling) {
        if (*link == this) {
            *link = nextSibling;
            break;
        }
    }
    nextSibling = parent->firstChild;
    parent->firstChild = this;
}

// A hidden ancestor hides the whole subtree, whatever the widget's own flag says. IsEnabled works
// the same way.
bool Widget::IsVisible() const
{
    for (const Widget *w = this; w; w = w->parent) {
        if (!w->visible) {
            return false;
        }
    }
    return true;
}

bool Widget::IsEnabled() const
{
    for (const Widget *w = this; w; w = w->parent) {
        if (!w->enabled) {
            return false;
        }
    }
    return true;
}

void Widget::SetVisible(bool on)
{
    visible = on ? 1 : 0;
    // Called even when the flag already had this value.
    OnShow(on);
}

void Widget::SetEnabled(bool on)
{
    enabled = on ? 1 : 0;
    OnEnable(on);
}

void Widget::GetWorldTransform(Matrix &out) const
{
    if (!parent) {
        out = placement;
        return;
    }
    Matrix above;
    parent->GetWorldTransform(above);
    out.Multiply(above, placement); // own placement first, then the ancestors'
}

// Uses the smaller ratio for both axes, which keeps the proportions: 100 x 50 into 200 x 200
// scales by 2. A zero width or height makes the ratio 0 instead of dividing by it.
void Widget::ScaleToFit(float targetWidth, float targetHeight)
{
    float sx = width != 0.0f ? targetWidth / width : 0.0f;
    float sy = height != 0.0f ? targetHeight / height : 0.0f;
    placement.ScaleXYZ(std::fmin(sx, sy), std::fmin(sx, sy), 1.0f);
}

void Widget::SetFocus(Widget *widget)
{
    if (widget == FocusedWidget) {
        return;
    }
    // Stored before OnFocus runs, so the handler sees the new focus and may move it again.
    FocusedWidget = widget;
    FocusByPointer = false;
    if (widget) {
        widget->OnFocus();
    }
}

void Widget::SetPressed(Widget *widget)
{
    if (widget == PressedWidget) {
        return;
    }
    PressedWidget = widget;
    if (widget) {
        widget->OnPressed();
    }
}

// Draws back to front: fill, border, own content, then the children over it. An alpha of 0 skips
// the fill or border.
void Widget::DrawTree()
{
    if (!IsVisible()) {
        return;
    }
    Display &d = *TheDisplay;
    d.World.PushMultiply(placement);
    // The previous scale is restored as it was (dividing would turn a scale
    // of 0 into NaN for every later text, and drifts).
    float savedScale = d.TextScale;
    // Multiplied, so the scales of nested widgets combine: 0.5 inside 0.5 draws text at a quarter.
    d.TextScale *= textScale;
    if (fillColor.a != 0.0f) {
        const Vec3 fan[4]
            = { { 0, 0, 0 }, { 0, height, 0 }, { width, height, 0 }, { width, 0, 0 } };
        d.SetColor(fillColor);
        d.DrawFan(fan, 4);
    }
    if (borderColor.a != 0.0f) {
        d.SetColor(borderColor);
        d.DrawRectOutline({ 0, 0 }, { width, height }, 0.0f);
    }
    DrawContent();
    for (Widget *c = firstChild; c; c = c->nextSibling) {
        c->DrawTree();
    }
    d.TextScale = savedScale;
    d.World.Pop();
}

void Widget::DrawOverlayTree()
{
    if (!IsVisible()) {
        return;
    }
    TheDisplay->World.PushMultiply(placement);
    DrawOverlay();
    for (Widget *c = firstChild; c; c = c->nextSibling) {
        c->DrawOverlayTree();
    }
    TheDisplay->World.Pop();
}

// The World transform must already be this widget's, since the corners are projected with it.
bool Widget::HitSelf(const Vec2 &point) const
{
    return WidgetHitTest({ 0, 0 }, { width, height }, point);
}

bool Widget::InTreeOf(const Widget *root) const
{
    for (const Widget *w = this; w; w = w->parent) {
        if (w == root) {
            return true;
        }
    }
    return false;
}

// Offers the move to the children first and takes it itself when none of them did. Returns whether
// the move was handled in this subtree.
bool Widget::RoutePointerMove(const Vec2 &point)
{
    if (!IsVisible()) {
        return false;
    }
    TheDisplay->World.PushMultiply(placement);
    bool handled = false;
    // A pressed draggable widget keeps getting moves after the pointer leaves its rectangle, so a
    // slider can be dragged past its ends. Its ancestors must still be hit for the walk to get
    // here.
    if (PressedWidget == this && IsDraggable()) {
        OnPointerMove(point);
        handled = true;
    } else if (HitSelf(point)) {
        bool childHandled = false;
        std::uint32_t destroyed = DestroyedCount;
        for (Widget *c = firstChild; c; c = c->nextSibling) {
            // The call stands left of the || so that each child is asked, even after one has
            // handled the move. Among overlapping siblings the last one therefore ends up with the
            // focus.
            childHandled = c->RoutePointerMove(point) || childHandled;
            if (DestroyedCount != destroyed) {
                // The push must be undone on each way out, or all later drawing and hit tests
                // would be shifted.
                TheDisplay->World.Pop();
                return true; // the tree changed under the walk; this may be gone
            }
        }
        if (childHandled) {
            TheDisplay->World.Pop();
            return true;
        }
        if (CanFocus()) {
            SetFocus(this);
            // Compared instead of set to true, because OnFocus may have passed the focus to
            // another widget.
            FocusByPointer = FocusedWidget == this;
            if (DestroyedCount != destroyed) {
                TheDisplay->World.Pop();
                return true;
            }
        }
        OnPointerMove(point);
        handled = true;
    }
    TheDisplay->World.Pop();
    return handled;
}

namespace {

// The focused widget when it may take input routed through root.
Widget *ActiveFocus(Widget *root)
{
    Widget *f = FocusedWidget;
    // Comparing roots accepts a focus anywhere in the same tree, not just below the given widget.
    return f && f->IsEnabled() && f->IsVisible() && f->GetRoot() == root->GetRoot() ? f : nullptr;
}

} // namespace

void Widget::RouteKeyDown()
{
    if (Widget *f = ActiveFocus(this)) {
        f->OnKeyDown();
    }
}

// Does not search for the widget under the pointer: the press goes to the focus that an earlier
// move chose, and a press outside it does nothing.
void Widget::RoutePointerDown(const Vec2 &point)
{
    Widget *f = ActiveFocus(this);
    if (!f) {
        return;
    }
    Matrix world;
    // There is no walk from the root here, so the whole transform is built at once for the hit
    // test and the handler.
    f->GetWorldTransform(world);
    TheDisplay->World.PushMultiply(world);
    if (f->HitSelf(point)) {
        f->OnPointerDown(point);
        // The handler may have deleted f, but then the destructor has cleared PressedWidget and
        // the comparison fails without touching f.
        if (PressedWidget == f) {
            PointerPressed = f;
        }
    }
    TheDisplay->World.Pop();
}

// Returns the id of the released widget, or 0 when nothing was released.
int Widget::RouteKeyUp()
{
    Widget *p = PressedWidget;
    if (!p || !p->IsEnabled() || !p->IsVisible() || p->GetRoot() != GetRoot()) {
        return 0;
    }
    // The focus moved away during the press, which cancels it.
    if (p != FocusedWidget) {
        PressedWidget = nullptr;
        return 0;
    }
    // The id is read first: the release may remove the widget.
    int result = p->id;
    p->OnKeyUp();
    // Cleared after the handler, which can still see what was pressed; p itself may be gone by
    // now.
    PressedWidget = nullptr;
    return result;
}

int Widget::RoutePointerUp(const Vec2 &point)
{
    Widget *p = PressedWidget;
    if (!p || !p->IsEnabled() || !p->IsVisible() || p->GetRoot() != GetRoot()) {
        return 0;
    }
    int result = 0;
    if (p == FocusedWidget) {
        Matrix world;
        p->GetWorldTransform(world);
        TheDisplay->World.PushMultiply(world);
        // A draggable widget gets its release anywhere. Another one must still be under the
        // pointer, so moving off it before letting go cancels the click.
        if (p->IsDraggable() || p->HitSelf(point)) {
            result = p->id; // read first: the release may remove the widget
            p->OnPointerUp(point);
        }
        TheDisplay->World.Pop();
    }
    PressedWidget = nullptr;
    return result;
}

// Pressed takes precedence over focused, and focused over normal. Being disabled halves the
// opacity of whichever applies.
Color Widget::StateColor() const
{
    Color c = PressedWidget == this ? pressedTextColor
        : FocusedWidget == this     ? focusedTextColor
                                    : normalTextColor;
    if (!IsEnabled()) {
        c.a *= 0.5f;
    }
    return c;
}

Color Widget::NormalColor() const
{
    Color c = normalTextColor;
    if (!IsEnabled()) {
        c.a *= 0.5f;
    }
    return c;
}

// Tests on the screen, so it also works for tilted panels in perspective. The point must lie on
// the same side of all four projected edges; points on an edge count as inside. With corners at
// (0, 10), (0, 0), (10, 0) and (10, 10), the point (5, 5) gives 50 for each edge, while (-1, 5)
// gives -10 for the first and misses. A rectangle seen from behind has the opposite winding and is
// not hit.
bool WidgetHitTest(const Vec2 &a, const Vec2 &b, const Vec2 &point)
{
    const Vec3 corners[4] = { { a.x, a.y, 0 }, { a.x, b.y, 0 }, { b.x, b.y, 0 }, { b.x, a.y, 0 } };
    Vec3 p[4];
    for (int i = 0; i < 4; i++) {
        if (TheDisplay->ProjectPoint(corners[i], p[i]) <= 0.0f) {
            return false;
        }
    }
    for (int i = 0; i < 4; i++) {
        const Vec3 &pi = p[i];
        const Vec3 &pj = p[(i + 1) % 4];
        if ((pj.x - pi.x) * (point.y - pi.y) - (pj.y - pi.y) * (point.x - pi.x) < 0.0f) {
            return false;
        }
    }
    return true;
}

namespace UiPulse {
namespace {
float Phases[3] = { 0.0f, 0.0f, 0.0f };
// Radians per unit of FrameTime, one rate for each phase.
constexpr float Rates[3] = { 5.0f, 10.0f, 15.0f };
constexpr float TwoPi = 6.2831855f;
} // namespace

void Reset()
{
    Phases[0] = Phases[1] = Phases[2] = 0.0f;
}

void Update()
{
    for (int i = 0; i < 3; i++) {
        Phases[i] += Rates[i] * FrameTime;
        // Keeps the phases small so that they lose no precision over a long run. 6.25 plus a step
        // of 0.2 wraps to about 0.167.
        if (Phases[i] > TwoPi) {
            Phases[i] -= TwoPi;
        }
    }
}

float Value(int index)
{
    // Maps the sine from -1..1 to 0..1, so a fresh phase of 0 starts at 0.5.
    return index >= 0 && index < 3 ? (std::sin(Phases[index]) + 1.0f) * 0.5f : 0.0f;
}

float Phase(int index)
{
    return index >= 0 && index < 3 ? Phases[index] : 0.0f;
}

void SetPhase(int index, float phase)
{
    if (index >= 0 && index < 3) {
        Phases[index] = phase;
    }
}
} // namespace UiPulse

WidgetFactory::~WidgetFactory()
{
    // Another factory may have become current since, and that one must stay.
    if (CurrentWidgetFactory == this) {
        CurrentWidgetFactory = nullptr;
    }
}

void WidgetFactory::MakeCurrent()
{
    CurrentWidgetFactory = this;
}

// The constructor links the new widget into the parent's list, so the parent owns it and the
// result is for access. Without a parent the caller owns it. The result is null when the memory
// cannot be had.
Widget *WidgetFactory::CreateWidget(Widget *parent, int id, const char *text)
{
    return new (std::nothrow) Widget(parent, id, text);
}

Widget *WidgetFactory::CreateButton(Widget *parent, int id, const char *text)
{
    return new (std::nothrow) Button(parent, id, text);
}

Widget *WidgetFactory::CreateCheckBox(Widget *parent, int id, const char *text)
{
    return new (std::nothrow) CheckBox(parent, id, text);
}

Widget *WidgetFactory::CreateRadio(Widget *parent, int id, const char *text, RadioButton *previous)
{
    return new (std::nothrow) RadioButton(parent, id, text, previous);
}

Widget *WidgetFactory::CreateTextBox(Widget *parent, int id)
{
    return new (std::nothrow) TextBox(parent, id);
}

Widget *WidgetFactory::CreateLabel(Widget *parent, int id, const char *text)
{
    return new (std::nothrow) Label(parent, id, text);
}

Widget *WidgetFactory::CreateList(Widget *parent, int id)
{
    return new (std::nothrow) ListBox(parent, id);
}

Widget *WidgetFactory::CreateScrollBar(Widget *parent, int id, bool vertical)
{
    return new (std::nothrow) ScrollBar(parent, id, vertical);
}

Widget *WidgetFactory::CreateSlider(Widget *parent, int id, bool vertical)
{
    return new (std::nothrow) Slider(parent, id, vertical);
}
