// The widget toolkit: every menu, page and dialog is a tree of Widget objects
// drawn inside the 3-D scene through TheDisplay and its matrix stack. A
// widget's rectangle runs from (0, 0) to (width, height) in its own frame, y
// up; its placement puts that frame into the parent's. Children keep creation
// order, which is both the focus order and the drawing order.
//
// One focused and one pressed widget exist for the whole program. A press
// only marks the pressed widget; the release that follows is a click when the
// pressed widget still has the focus. Main thread only.
#pragma once

#include "core/maths.h"
#include "core/strings.h"

#include <cstdint>

class Group;
class RadioButton;

enum WidgetKind : int {
    KindPlain = 0,
    KindPanel = 1,
    KindLabel = 2,
    KindButton = 3,
    KindTextBox = 4,
    KindCheckBox = 5,
    KindRadio = 6,
    KindList = 7,
    KindSlider = 8,
    KindScrollBar = 9,
};

class Widget {
public:
    static constexpr int MaxText = 63;

    // A widget with the defaults, appended to the parent's children.
    Widget(Widget *parent, int id, const char *text);
    Widget(const Widget &) = delete;
    Widget &operator=(const Widget &) = delete;

    // ---- the virtual operations, in their fixed order ----
    // Clears the focused and pressed widget when they are this one, unlinks it
    // from its parent and destroys its children.
    virtual ~Widget();
    // The per-frame input: the children's, in list order, while visible.
    virtual void HandleInput(int device);
    virtual bool CanFocus() { return false; }
    virtual bool IsDraggable() { return false; }
    virtual void OnChildClicked(Widget *) { }
    virtual void OnChildToggled(Widget *) { }
    virtual void OnChildValueChanged(Widget *) { }
    virtual void OnChildCommit(Widget *) { }
    virtual void OnChildNotify(Widget *) { }
    virtual void OnShow(bool) { }
    virtual void OnEnable(bool) { }
    virtual void DrawContent() { }
    virtual void DrawOverlay() { }
    virtual void OnPointerDown(const Vec2 &point);
    virtual void OnKeyDown();
    virtual void OnPointerUp(const Vec2 &) { }
    virtual void OnKeyUp() { }
    virtual void OnPointerMove(const Vec2 &) { }
    virtual void Step(int) { }
    // Both bubble to the parent's OnChildFocus.
    virtual void OnFocus();
    virtual void OnChildFocus();
    virtual void OnPressed() { }

    // ---- the tree ----
    // At most MaxText characters; null empties the text.
    void SetText(const char *newText);
    Widget *GetRoot();
    // Direct children only.
    Widget *FindChild(int commandId) const;
    Widget *FindChildOfType(int commandId, int childKind) const;
    Widget *FindByName(const char *name) const; // ignoring case
    Widget *FindByNameAndType(const char *name, int childKind) const;
    // Moves the widget to the head of its parent's children.
    void BringToFront();
    // True when this widget and every ancestor have the flag set.
    bool IsVisible() const;
    bool IsEnabled() const;
    void SetVisible(bool on);
    void SetEnabled(bool on);
    // The placements composed from the root down to this widget.
    void GetWorldTransform(Matrix &out) const;
    void ScaleToFit(float targetWidth, float targetHeight);

    // Change the global and tell the new widget (not when it is the same).
    static void SetFocus(Widget *widget);
    static void SetPressed(Widget *widget);

    // The two drawing passes: every caller draws its trees with DrawTree and
    // then DrawOverlayTree, so that overlays lie on top.
    void DrawTree();
    void DrawOverlayTree();

    // Routing, called on a panel with its own tree (the focused or pressed
    // widget must have the same root). The release routines return the id of
    // the clicked widget, or 0.
    bool RoutePointerMove(const Vec2 &point);
    void RouteKeyDown();
    void RoutePointerDown(const Vec2 &point);
    int RouteKeyUp();
    int RoutePointerUp(const Vec2 &point);

    // The text colour by state: pressed, focused or normal; alpha halved
    // while disabled. NormalColor: the normal colour with the same halving.
    Color StateColor() const;
    Color NormalColor() const;
    // Whether this widget is in the subtree of root (or is it).
    bool InTreeOf(const Widget *root) const;
    // The rectangle hit test under the placement already pushed.
    bool HitSelf(const Vec2 &point) const;

    // Counts every widget ever destroyed: a walk over children that calls
    // out stops when it changed, since the call may have removed any widget.
    static std::uint32_t DestroyedCount;

    Matrix placement;
    char text[MaxText + 1] = {};
    int kind = KindPlain;
    int id = 0;
    std::uint8_t visible = 1;
    std::uint8_t enabled = 1;
    float width = 64.0f, height = 64.0f;
    Color fillColor { 1.0f, 1.0f, 1.0f, 1.0f };
    Color borderColor { 0.0f, 0.0f, 0.0f, 1.0f };
    Color normalTextColor;
    Color pressedTextColor;
    Color focusedTextColor;
    float textScale = 1.0f;
    Group *modelNode = nullptr;
    Group *normalGroup = nullptr;
    Group *alternateGroup = nullptr;
    Group *selectedGroup = nullptr;
    Widget *parent = nullptr;
    Widget *firstChild = nullptr;
    Widget *nextSibling = nullptr;
};

extern Widget *FocusedWidget;
extern Widget *PressedWidget;
// True while the focus is where the pointer put it (by hovering or pressing);
// false once keys, a stick or code moved it.
extern bool FocusByPointer;
// True while the mouse holds a press on a control: that control keeps the
// pointer until the release, and the views keep still under it.
bool PointerPressHeld();

// True when the point (screen pixels, y down) lies in the projected rectangle
// of corners a and b under the display's current matrix top.
bool WidgetHitTest(const Vec2 &a, const Vec2 &b, const Vec2 &point);

// Three phases that drive every blinking highlight: 0 the demonstration's
// prompt, 1 the text cursor, 2 the focus highlights.
namespace UiPulse {
void Reset();
// Once per frame, by every screen that shows widgets.
void Update();
// (sin(phase) + 1) / 2, in 0..1; 0 for an index outside 0..2.
float Value(int index);
float Phase(int index);
void SetPhase(int index, float phase);
} // namespace UiPulse

// Creates the controls panels are built of; the current factory decides the
// look. Each creator returns the new control under the parent, or null.
class WidgetFactory {
public:
    // Clears CurrentWidgetFactory when it is this factory.
    virtual ~WidgetFactory();
    virtual Widget *CreateWidget(Widget *parent, int id, const char *text);
    virtual Widget *CreateButton(Widget *parent, int id, const char *text);
    virtual Widget *CreateCheckBox(Widget *parent, int id, const char *text);
    virtual Widget *CreateRadio(Widget *parent, int id, const char *text, RadioButton *previous);
    virtual Widget *CreateTextBox(Widget *parent, int id);
    virtual Widget *CreateLabel(Widget *parent, int id, const char *text);
    virtual Widget *CreateList(Widget *parent, int id);
    virtual Widget *CreateScrollBar(Widget *parent, int id, bool vertical);
    virtual Widget *CreateSlider(Widget *parent, int id, bool vertical);

    void MakeCurrent();
};

extern WidgetFactory *CurrentWidgetFactory;
