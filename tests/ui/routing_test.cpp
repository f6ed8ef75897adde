// Focus order and routing over a small panel: Tab, Shift+Tab and the hat move
// the focus in child order past hidden and unfocusable controls; Enter, the
// wide bar key, joystick buttons and the mouse press and click; hovering
// focuses. A click is reported on the frame of the release, once. A control
// the mouse pressed keeps the pointer until the release.
#include "input/keycodes.h"
#include "tests/ui/ui_fixture.h"

#include <string>

namespace {

enum : int { IdFirst = 1, IdCheck = 2, IdLabel = 3, IdHidden = 4, IdSlider = 5, IdLast = 6 };

class Routing : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        panel = std::make_unique<DialogPanel>("small");
        panel->visible = 1;
        panel->width = 200;
        panel->height = 120;
        // A column of controls from the top, 20 units apart.
        Add(base.CreateButton(panel.get(), IdFirst, "First"));
        Add(base.CreateCheckBox(panel.get(), IdCheck, "Check"));
        Add(base.CreateLabel(panel.get(), IdLabel, "Label"));
        Add(base.CreateButton(panel.get(), IdHidden, "Hidden"))->visible = 0;
        Add(base.CreateSlider(panel.get(), IdSlider, false));
        Add(base.CreateButton(panel.get(), IdLast, "Last"));
    }
    void TearDown() override
    {
        panel.reset();
        UiTest::TearDown();
    }
    Widget *Add(Widget *w)
    {
        w->placement.Translate(10, 100 - 20 * float(rows++), 0);
        w->width = 100;
        w->height = 16;
        return w;
    }
    Widget *W(int id) { return panel->FindChild(id); }
    // One frame of input: the edges set by the caller, then the panel.
    int Frame(int device = 0)
    {
        int r = panel->HandleFrame(device);
        input.NextFrame();
        pointer.StorePrevious();
        return r;
    }

    std::unique_ptr<DialogPanel> panel;
    int rows = 0;
};

struct FocusCase {
    const char *name;
    int from;
    int key;      // a key that goes down this frame, or 0
    bool shift;   // Shift held
    int hat;      // hat direction 0 up .. 3 left, or -1
    int device;   // the panel's device
    int expected; // the focused id afterwards
};

const FocusCase FocusCases[] = {
    { "tab moves on", IdFirst, KeyCode::Tab, false, -1, 0, IdCheck },
    { "tab skips the label and the hidden button", IdCheck, KeyCode::Tab, false, -1, 0, IdSlider },
    { "tab on the last stays without a wrap target", IdLast, KeyCode::Tab, false, -1, 0, IdLast },
    { "shift tab moves back", IdSlider, KeyCode::Tab, true, -1, 0, IdCheck },
    { "shift tab on the first stays", IdFirst, KeyCode::Tab, true, -1, 0, IdFirst },
    { "hat down is next", IdFirst, 0, false, 2, 0, IdCheck },
    { "hat up is previous", IdLast, 0, false, 0, 0, IdSlider },
    { "hat right steps, focus stays", IdSlider, 0, false, 1, 0, IdSlider },
    { "no hat without a device", IdFirst, 0, false, 2, -1, IdFirst },
    { "tab overrides the hat", IdCheck, KeyCode::Tab, true, 2, 0, IdFirst },
};

TEST_F(Routing, FocusMovesInChildOrder)
{
    for (const FocusCase &c : FocusCases) {
        SCOPED_TRACE(c.name);
        Widget::SetFocus(W(c.from));
        Frame();
        if (c.key) {
            input.keyEdge[c.key] = 1;
        }
        input.keyState[KeyCode::Shift] = c.shift ? 1 : 0;
        if (c.hat >= 0) {
            static const std::uint8_t bits[4] = { 4, 2, 8, 1 };
            input.povEdge[c.device < 0 ? 0 : c.device] = bits[c.hat];
        }
        Frame(c.device);
        input.keyState[KeyCode::Shift] = 0;
        ASSERT_NE(FocusedWidget, nullptr);
        EXPECT_EQ(FocusedWidget->id, c.expected);
    }
}

TEST_F(Routing, WrapTargetsTakeTheFocusAtTheEnds)
{
    Button outside(nullptr, 99, "outside");
    panel->nextWrap = &outside;
    panel->previousWrap = &outside;
    Widget::SetFocus(W(IdLast));
    input.keyEdge[KeyCode::Tab] = 1;
    Frame();
    EXPECT_EQ(FocusedWidget, &outside);
    Widget::SetFocus(W(IdFirst));
    input.keyEdge[KeyCode::Tab] = 1;
    input.keyState[KeyCode::Shift] = 1;
    Frame();
    EXPECT_EQ(FocusedWidget, &outside);
    panel->nextWrap = panel->previousWrap = nullptr;
}

struct PressCase {
    const char *name;
    int device;
    int keyDown, keyUp;       // keys, or 0
    int buttonDown, buttonUp; // joystick buttons of stick 0, or -1
    bool moveFocusBetween;    // the focus moves away before the release
    int expected;             // the result of the release frame
};

const PressCase PressCases[] = {
    { "enter clicks", 0, KeyCode::Enter, KeyCode::Enter, -1, -1, false, IdFirst },
    { "wide bar clicks", 0, KeyCode::Space, KeyCode::Space, -1, -1, false, IdFirst },
    { "joystick button 1 clicks", 0, 0, 0, 1, 1, false, IdFirst },
    { "any stick's button 0 without a device", -1, 0, 0, 0, 0, false, IdFirst },
    { "focus moved before the release", 0, KeyCode::Enter, KeyCode::Enter, -1, -1, true, 0 },
};

TEST_F(Routing, KeysAndButtonsPressAndClick)
{
    for (const PressCase &c : PressCases) {
        SCOPED_TRACE(c.name);
        Widget::SetFocus(W(IdFirst));
        Frame(c.device); // reports the focus change (10)
        if (c.keyDown) {
            input.keyEdge[c.keyDown] = 1;
        }
        if (c.buttonDown >= 0) {
            input.stickEdge[c.buttonDown] = 1; // stick 0 down
        }
        EXPECT_EQ(Frame(c.device), 0);
        EXPECT_EQ(PressedWidget, W(IdFirst));
        if (c.moveFocusBetween) {
            Widget::SetFocus(W(IdLast));
            Frame(c.device);
        }
        if (c.keyUp) {
            input.keyEdge[c.keyUp] = 2;
        }
        if (c.buttonUp >= 0) {
            input.stickEdge[c.buttonUp] = 2; // stick 0 up
        }
        EXPECT_EQ(Frame(c.device), c.expected);
        EXPECT_EQ(PressedWidget, nullptr);
        EXPECT_EQ(Frame(c.device), 0) << "a result is reported once";
    }
}

TEST_F(Routing, PointerHoverFocusesAndClicksAtTheRectangle)
{
    Widget::SetFocus(nullptr);
    PointAt(CentreOf(*W(IdCheck)));
    EXPECT_EQ(Frame(), 10) << "the focus moved into the panel";
    EXPECT_EQ(FocusedWidget, W(IdCheck));
    PointAt({ CentreOf(*W(IdCheck)).x + 1, CentreOf(*W(IdCheck)).y });
    EXPECT_EQ(Frame(), 0) << "the same control again";

    // Pressed and released inside: the check box toggles and reports its id.
    input.mouseEdge[0] = 1;
    Frame();
    input.mouseEdge[0] = 2;
    EXPECT_EQ(Frame(), IdCheck);
    EXPECT_TRUE(static_cast<CheckBox *>(W(IdCheck))->on);

    // Pressed inside, released outside: no click for a button.
    PointAt(CentreOf(*W(IdFirst)));
    Frame();
    input.mouseEdge[0] = 1;
    Frame();
    EXPECT_EQ(PressedWidget, W(IdFirst));
    PointAt({ 5, 5 });
    Frame();
    input.mouseEdge[0] = 2;
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(PressedWidget, nullptr);
}

TEST_F(Routing, ADraggedSliderFollowsThePointerAndReportsOutside)
{
    auto *slider = static_cast<Slider *>(W(IdSlider));
    slider->SetRange(1, 4);
    PointAt(CentreOf(*slider));
    Frame();
    ASSERT_EQ(FocusedWidget, slider);
    PointAt(ScreenOf(*slider, 0, 8)); // the far left
    Frame();
    input.mouseEdge[0] = 1;
    Frame();
    EXPECT_EQ(slider->value, 1);
    PointAt(ScreenOf(*slider, 100, 8));
    Frame();
    EXPECT_EQ(slider->value, 4);
    PointAt({ 630, 470 }); // far outside
    Frame();
    input.mouseEdge[0] = 2;
    EXPECT_EQ(Frame(), IdSlider) << "a slider is draggable: released anywhere";
}

TEST_F(Routing, HiddenParentsAndMirroredRectanglesAreNeverHit)
{
    Widget::SetFocus(nullptr);
    Widget *first = W(IdFirst);
    Vec2 centre = CentreOf(*first);
    panel->visible = 0;
    PointAt(centre);
    panel->HandleFrame(0);
    EXPECT_EQ(FocusedWidget, nullptr);
    panel->visible = 1;

    // Mirrored in x: the projected corners wind the other way.
    first->placement.m[0] = -1;
    first->placement.m[12] += 100;
    PointAt(CentreOf(*first));
    Matrix world;
    first->GetWorldTransform(world);
    display.World.PushMultiply(world);
    EXPECT_FALSE(first->HitSelf(CentreOf(*first)));
    display.World.Pop();
}

TEST_F(Routing, AWidgetRemovedByItsOwnClickIsSafe)
{
    // The owner deletes the clicked button in its notification.
    struct Owner : DialogPanel {
        Owner()
            : DialogPanel("owner")
        {
        }
        void OnChildClicked(Widget *child) override { delete child; }
    } owner;
    owner.visible = 1;
    owner.width = owner.height = 100;
    Widget *button = base.CreateButton(&owner, 7, "Go");
    button->width = button->height = 50;
    Widget::SetFocus(button);
    input.keyEdge[KeyCode::Enter] = 1;
    owner.HandleFrame(0);
    input.NextFrame();
    input.keyEdge[KeyCode::Enter] = 2;
    EXPECT_EQ(owner.HandleFrame(0), 7);
    EXPECT_EQ(owner.firstChild, nullptr);
    EXPECT_EQ(FocusedWidget, nullptr);
    EXPECT_EQ(PressedWidget, nullptr);
}

TEST_F(Routing, TypedCharactersReachTheFocusedTextBox)
{
    auto *box = static_cast<TextBox *>(base.CreateTextBox(panel.get(), 8));
    Widget::SetFocus(box);
    Frame();
    EXPECT_EQ(input.listener, panel.get());
    for (int c : { int('a'), int('b'), 8, int('c'), KeyCode::Home, int('x') }) {
        input.listener->OnChar(c, false);
    }
    EXPECT_STREQ(box->Value(), "xac");
    panel.reset();
    EXPECT_EQ(input.listener, nullptr) << "a destroyed panel stops being the listener";
}

TEST_F(Routing, APressedControlKeepsThePointerUntilTheRelease)
{
    // Pressed on the first button, dragged over the check box and back.
    PointAt(CentreOf(*W(IdFirst)));
    Frame();
    EXPECT_TRUE(FocusByPointer);
    input.mouseEdge[0] = 1;
    Frame();
    ASSERT_TRUE(PointerPressHeld());
    PointAt(CentreOf(*W(IdCheck)));
    Frame();
    EXPECT_EQ(FocusedWidget, W(IdFirst)) << "passing over another control keeps the focus";
    PointAt(CentreOf(*W(IdFirst)));
    Frame();
    input.mouseEdge[0] = 2;
    EXPECT_EQ(Frame(), IdFirst) << "released on the pressed control: a click";
    EXPECT_FALSE(PointerPressHeld());
    EXPECT_FALSE(static_cast<CheckBox *>(W(IdCheck))->on);

    // Released over the other control: no click for either.
    input.mouseEdge[0] = 1;
    Frame();
    PointAt(CentreOf(*W(IdCheck)));
    Frame();
    input.mouseEdge[0] = 2;
    EXPECT_EQ(Frame(), 0);
    EXPECT_FALSE(static_cast<CheckBox *>(W(IdCheck))->on);
    PointAt({ CentreOf(*W(IdCheck)).x + 1, CentreOf(*W(IdCheck)).y });
    Frame();
    EXPECT_EQ(FocusedWidget, W(IdCheck)) << "after the release hovering focuses again";
}

TEST_F(Routing, APressWhereThePointerRestsTakesTheControlUnderIt)
{
    // The pointer rests on the check box while keys moved the focus away,
    // as when the view turned another control under a still pointer.
    PointAt(CentreOf(*W(IdCheck)));
    Frame();
    Widget::SetFocus(W(IdLast));
    EXPECT_FALSE(FocusByPointer);
    Frame();
    input.mouseEdge[0] = 1;
    Frame();
    EXPECT_EQ(FocusedWidget, W(IdCheck));
    EXPECT_EQ(PressedWidget, W(IdCheck));
    input.mouseEdge[0] = 2;
    EXPECT_EQ(Frame(), IdCheck);
    EXPECT_TRUE(static_cast<CheckBox *>(W(IdCheck))->on);
}

TEST_F(Routing, ASliderDragStaysWithItsSlider)
{
    auto *slider = static_cast<Slider *>(W(IdSlider));
    auto *neighbour = static_cast<Slider *>(Add(base.CreateSlider(panel.get(), 9, false)));
    slider->SetRange(0, 10);
    neighbour->SetRange(0, 10);
    neighbour->SetValue(5);
    PointAt(ScreenOf(*slider, 0, 8));
    Frame();
    input.mouseEdge[0] = 1;
    Frame();
    ASSERT_EQ(PressedWidget, slider);
    // Down across the neighbour and along it to its right end.
    PointAt(ScreenOf(*neighbour, 50, 8));
    Frame();
    PointAt(ScreenOf(*neighbour, 100, 8));
    Frame();
    EXPECT_EQ(FocusedWidget, slider);
    EXPECT_EQ(neighbour->value, 5) << "the neighbour never moved";
    EXPECT_EQ(slider->value, 10) << "the dragged slider follows across";
    input.mouseEdge[0] = 2;
    EXPECT_EQ(Frame(), IdSlider);
    EXPECT_EQ(neighbour->value, 5);
}

} // namespace
