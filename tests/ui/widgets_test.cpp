// The widget base, the standard controls, the template reader on damaged and
// hand-made templates, panels built from a model, and what each factory makes.
#include "core/gamedata.h"
#include "display/mesh.h"
#include "input/keycodes.h"
#include "tests/ui/ui_fixture.h"
#include "ui/looks.h"

#include <cmath>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using Widgets = UiTest;

TEST_F(Widgets, TextTreeAndGlobals)
{
    Widget root(nullptr, 0, nullptr);
    // A text of 100 characters is cut to 63 rather than refused.
    Widget *child = new Widget(&root, 5, std::string(100, 'x').c_str());
    new Widget(child, 6, "grandchild");
    EXPECT_EQ(std::strlen(child->text), 63u);
    EXPECT_EQ(root.FindChild(6), nullptr) << "only direct children";
    EXPECT_EQ(root.FindChild(5), child);
    Widget *second = new Widget(&root, 7, "Second");
    // The search by name ignores case: "SECOND" finds the widget whose text is "Second".
    EXPECT_EQ(root.FindByName("SECOND"), second);
    second->BringToFront();
    EXPECT_EQ(root.firstChild, second);
    EXPECT_EQ(second->nextSibling, child);

    // The focus is on the grandchild and the press on the child, so deleting the child has to
    // clear one global through its subtree and the other for itself. A pointer left in either
    // would dangle.
    Widget::SetFocus(child->firstChild);
    Widget::SetPressed(child);
    delete child;
    EXPECT_EQ(FocusedWidget, nullptr);
    EXPECT_EQ(PressedWidget, nullptr);
    EXPECT_EQ(root.firstChild, second);
    EXPECT_EQ(second->nextSibling, nullptr);
}

TEST_F(Widgets, DrawingRestoresTheTextScaleExactly)
{
    // A scale of 0 must not leave NaN behind (dividing it back out would).
    Widget root(nullptr, 0, nullptr);
    root.textScale = 0.0f;
    new Label(&root, 1, "text");
    ASSERT_TRUE(display.BeginScene(true));
    // The final check compares floats exactly, so the old scale has to be saved and put back.
    // Multiplying and then dividing could already miss 0.7 by a rounding step.
    display.TextScale = 0.7f;
    root.DrawTree();
    // The overlay pass is a second walk over the same tree, so it has to leave the scale and the
    // matrix stack as balanced as the first.
    root.DrawOverlayTree();
    EXPECT_EQ(display.TextScale, 0.7f);
    EXPECT_EQ(display.World.Top, 0) << "every push popped";
    display.EndScene();
}

TEST_F(Widgets, PulseWrapsOnlyAboveTwoPi)
{
    UiPulse::Reset();
    // The phase starts exactly at the limit, and an update with a frame time of 0 must leave it
    // there: the comparison is strict.
    UiPulse::SetPhase(0, 6.2831855f);
    FrameTime = 0.0f;
    UiPulse::Update();
    EXPECT_FLOAT_EQ(UiPulse::Phase(0), 6.2831855f);
    // In 0.1 s phase 0 gains 0.5, which takes it from 2 pi to 2 pi + 0.5 and so back to 0.5. Phase
    // 2 stands at 1.5 after the same step.
    FrameTime = 0.1f;
    UiPulse::Update();
    EXPECT_NEAR(UiPulse::Phase(0), 0.5f, 1e-5f);
    EXPECT_NEAR(UiPulse::Phase(2), 1.5f, 1e-5f);
    EXPECT_EQ(UiPulse::Value(3), 0.0f) << "an index outside 0..2";
    // The phases are static and would otherwise carry over into the next test.
    UiPulse::Reset();
}

TEST_F(Widgets, RadioGroupTurnsTheOthersOff)
{
    // The owner writes down the id of each radio that reports a change, so the test sees the order
    // of the reports as well as the final states.
    struct Counting : Widget {
        Counting()
            : Widget(nullptr, 0, nullptr)
        {
        }
        void OnChildToggled(Widget *w) override { order.push_back(w->id); }
        std::vector<int> order;
    } owner;
    // Each radio is handed the one before it, which links the group as a - b - c in both
    // directions.
    auto *a = new RadioButton(&owner, 1, "a", nullptr);
    auto *b = new RadioButton(&owner, 2, "b", a);
    auto *c = new RadioButton(&owner, 3, "c", b);
    a->SetChecked(true);
    // Switching a on has reported too; clearing the list leaves just what the refused switch-off
    // would add.
    owner.order.clear();
    a->SetChecked(false);
    EXPECT_TRUE(a->on) << "the only radio on cannot turn off";
    EXPECT_TRUE(owner.order.empty());
    // Only a was on here, yet the expected order holds b's id 2 as well: a member that is already
    // off is still told.
    c->SetChecked(true);
    EXPECT_FALSE(a->on);
    EXPECT_FALSE(b->on);
    // The others are told first, walking back from the new radio.
    EXPECT_EQ(owner.order, (std::vector<int> { 2, 1, 3 }));
    delete b; // the group stays linked without it
    EXPECT_EQ(a->nextRadio, c);
    EXPECT_EQ(c->previousRadio, a);
    // Switching a on can reach c only through the links that were joined when b was deleted.
    a->SetChecked(true);
    EXPECT_FALSE(c->on);
}

// One run of a text box: it starts with the given text, cursor and length limit, then takes the
// keys in order, all with the same ctrl state.
struct KeyCase {
    const char *name;
    const char *start;
    int cursor;
    int maxLength;
    std::vector<int> keys;
    bool ctrl;
    const char *expected;
    int expectedCursor;
};

// Key 8 is backspace. In the third row Left moves the cursor from 3 to 2 and backspace removes the
// b before it, leaving "ac" with the cursor at 1. In the last row Right stays at 2, Home goes to 0
// and Left stays there.
const KeyCase KeyCases[] = {
    { "typing inserts at the cursor", "ac", 1, 255, { 'b' }, false, "abc", 2 },
    { "full box ignores printable keys", "abc", 3, 3, { 'd' }, false, "abc", 3 },
    { "full box still moves and deletes", "abc", 3, 3, { KeyCode::Left, 8 }, false, "ac", 1 },
    { "backspace at 0 and delete at the end do nothing", "ab", 0, 255,
        { 8, KeyCode::End, KeyCode::Delete }, false, "ab", 2 },
    { "ctrl with another letter inserts it", "", 0, 255, { 'q' }, true, "q", 1 },
    { "cursor stays within the text", "ab", 2, 255,
        { KeyCode::Right, KeyCode::Home, KeyCode::Left }, false, "ab", 0 },
};

TEST_F(Widgets, TextBoxKeys)
{
    for (const KeyCase &c : KeyCases) {
        SCOPED_TRACE(c.name);
        TextBox box(nullptr, 1);
        box.SetMaxLength(c.maxLength);
        box.SetText(c.start);
        // The cursor is set after the text, so the row's position counts whatever SetText did with
        // it.
        box.cursor = c.cursor;
        Widget::SetFocus(&box);
        for (int k : c.keys) {
            box.OnKey(k, c.ctrl);
        }
        EXPECT_STREQ(box.Value(), c.expected);
        EXPECT_EQ(box.cursor, c.expectedCursor);
    }
    TextBox box(nullptr, 1);
    // The box holds a single line: a text set from code ends at its first line break.
    box.SetText("ab\ncd");
    EXPECT_STREQ(box.Value(), "ab");
    box.SetReadOnly(true);
    Widget::SetFocus(&box);
    box.OnKey('x', false);
    EXPECT_STREQ(box.Value(), "ab");
    // Read-only stops typing but not the limit: lowering it to 1 cuts "ab" to "a" and pulls the
    // cursor back inside the text.
    box.SetMaxLength(1);
    EXPECT_STREQ(box.Value(), "a");
    EXPECT_EQ(box.cursor, 1);
}

TEST_F(Widgets, TextBoxCopiesAndPastesThroughTheClipboard)
{
    TextBox from(nullptr, 1), to(nullptr, 2);
    // The byte E9 followed by a space is not valid UTF-8, so this text survives only if it is
    // converted on the way to the clipboard and back.
    from.SetText("Caf\xe9 one");
    Widget::SetFocus(&from);
    from.OnKey('c', true);
    std::string held;
    ASSERT_TRUE(platform::window::GetClipboardText(held));
    EXPECT_EQ(held, "Caf\xe9 one") << "8-bit text survives the clipboard's UTF-8";
    Widget::SetFocus(&to);
    // Copying used a small c and this paste a capital V: the shortcut works with either case.
    to.OnKey('V', true);
    EXPECT_STREQ(to.Value(), "Caf\xe9 one");
    // A pasted text ends at its first line break.
    ASSERT_TRUE(platform::window::SetClipboardText("two\r\nlines"));
    // The box still held the first pasted text, so the result "two" shows that pasting replaces
    // the whole content instead of inserting at the cursor.
    to.OnKey('v', true);
    EXPECT_STREQ(to.Value(), "two");
}

TEST_F(Widgets, ListRowsTopAndIndices)
{
    ListBox list(nullptr, 1);
    // Room for 20 rows of up to 8 characters, with 5 of them visible at a time.
    list.SetCapacity(20, 8);
    list.visibleRows = 5;
    for (int i = 0; i < 3; i++) {
        list.AddRow("row", std::uint32_t(i));
    }
    list.SetTop(2);
    EXPECT_EQ(list.firstVisible, 0) << "3 rows with 5 visible show from row 0";
    for (int i = 3; i < 20; i++) {
        list.AddRow(i % 2 ? "Beta" : "alpha", std::uint32_t(i));
    }
    EXPECT_EQ(list.AddRow("full", 0), -1);
    EXPECT_EQ(list.AddRow(nullptr, 0), -1);
    list.SetTop(10);
    EXPECT_EQ(list.firstVisible, 10);
    // The top row is limited to rows minus visible rows, 20 - 5 = 15, so that the last page stays
    // full.
    list.SetTop(18);
    EXPECT_EQ(list.firstVisible, 15);
    // Row 2 lies above the visible rows 15 to 19, so the list scrolls up just until it is the top
    // row.
    list.EnsureVisible(2);
    EXPECT_EQ(list.firstVisible, 2);
    // Rows run from 0 to 19; selecting one past the end leaves no selection.
    list.Select(20);
    EXPECT_EQ(list.selected, -1);
    EXPECT_EQ(list.GetRow(-1), nullptr);
    EXPECT_EQ(list.GetRow(20), nullptr);
    list.hover = 19;
    list.Clear();
    list.OnKeyDown(); // a hover row from before the clear selects nothing
    EXPECT_EQ(list.selected, -1);
    // A new capacity can be set on a used list: now 2 rows of 3 characters, which cuts "longer" to
    // "lon".
    list.SetCapacity(2, 3);
    EXPECT_EQ(list.AddRow("longer", 42), 0);
    EXPECT_STREQ(list.GetRow(0), "lon");
    EXPECT_EQ(list.GetValue(0), 42u);
    list.AddRow("Abc", 1);
    // Sorting moves each value along with its text: "Abc" comes first, and 42 follows "lon" to row
    // 1.
    list.Sort();
    EXPECT_STREQ(list.GetRow(0), "Abc");
    EXPECT_EQ(list.GetValue(1), 42u);
}

TEST_F(Widgets, SliderAndScrollBarRanges)
{
    struct Owner : Widget {
        Owner()
            : Widget(nullptr, 0, nullptr)
        {
        }
        void OnChildValueChanged(Widget *) override { changes++; }
        int changes = 0;
    } owner;
    auto *s = new Slider(&owner, 1, false);
    // The new range pushes the value up to 1, and that counts as a change the owner is told about.
    s->SetRange(1, 4);
    EXPECT_EQ(s->value, 1);
    EXPECT_EQ(owner.changes, 1);
    s->SetRange(0, 10);
    EXPECT_EQ(owner.changes, 1) << "the value stayed inside";
    // Three more reports bring the count from 1 to 4: the value set to 10, its clamping to 4 by
    // the narrower range, and the step, which reports although the value cannot go above 4.
    s->SetValue(10);
    s->SetRange(1, 4);
    s->Step(+1);
    EXPECT_EQ(s->value, 4);
    EXPECT_EQ(owner.changes, 4);
    // A range without width has no span to divide by; the fraction is then 1.
    s->SetRange(5, 5);
    EXPECT_EQ(s->GetFraction(), 1.0f);
    // A range may run backwards. From 10 down to 0, the value 0 is the far end: (0 - 10) / (0 -
    // 10) = 1.
    s->SetRange(10, 0);
    s->SetValue(0);
    EXPECT_EQ(s->GetFraction(), 1.0f);
    auto *bar = new ScrollBar(&owner, 2, true);
    // With 50 rows and 10 visible the first visible row can be 0 to 40, and the range is set
    // backwards, from 40 to 0. The thumb covers 10 / 50 = 0.2 of the bar.
    bar->SetContent(50, 10);
    EXPECT_EQ(bar->minimum, 40);
    EXPECT_EQ(bar->maximum, 0);
    EXPECT_FLOAT_EQ(bar->thumbFraction, 0.2f);
    // Content shorter than the view gives 5 - 10 = -5, which is held at 0, so there is nothing to
    // scroll.
    bar->SetContent(5, 10);
    EXPECT_EQ(bar->minimum, 0);
    EXPECT_EQ(bar->maximum, 0);
}

// A plain dialog template written byte by byte.
class TemplateBytes {
public:
    // Writes the header of a Win32 DLGTEMPLATE: styles, item count, place and size, empty menu and
    // class, title. Style bit 0x40 (DS_SETFONT) says that a point size and a typeface name follow;
    // a reader that missed it would look for the first item at the wrong offset.
    explicit TemplateBytes(int count, bool font = true)
    {
        U32(font ? 0x40 : 0);
        U32(0);
        U16(std::uint16_t(count));
        U16(0), U16(0), U16(100), U16(80);
        U16(0), U16(0);
        Text("Title");
        if (font) {
            U16(8);
            Text("Sans");
        }
    }
    // Adds one control at (1, 2) of size 30 x 10. Its class is given either by name or, when
    // className is null, by a predefined class number.
    void Item(std::uint32_t style, std::uint16_t id, std::uint16_t atom, const char *className,
        const char *caption)
    {
        // Items start on a 4-byte boundary. The padding goes before an item and never after the
        // last one, so the buffer ends in real data and every shorter cut loses part of an item or
        // of the header.
        while (bytes.size() % 4) {
            bytes.push_back(0);
        }
        // 0x10000000 is WS_VISIBLE; without it the control would be a hidden one.
        U32(style | 0x10000000);
        U32(0);
        U16(1), U16(2), U16(30), U16(10), U16(id);
        if (className) {
            Text(className);
        } else {
            // The word 0xFFFF in place of a name announces a class number, such as 0x80 for
            // buttons or 0x85 for combo boxes.
            U16(0xFFFF), U16(atom);
        }
        Text(caption);
        // The item ends with the size of its creation data, here none.
        U16(0);
    }
    std::vector<std::uint8_t> bytes;

private:
    void U16(std::uint16_t v)
    {
        // Words are stored low byte first, as the format has them.
        bytes.push_back(std::uint8_t(v));
        bytes.push_back(std::uint8_t(v >> 8));
    }
    void U32(std::uint32_t v) { U16(std::uint16_t(v)), U16(std::uint16_t(v >> 16)); }
    void Text(const char *s)
    {
        for (; *s; s++) {
            // Each character becomes one 16-bit unit. The cast to an unsigned byte keeps
            // characters above 127 from being sign-extended to 0xFFxx.
            U16(std::uint8_t(*s));
        }
        U16(0);
    }
};

TEST_F(Widgets, TemplateReaderSkipsUnknownClassesAndJoinsRadioGroups)
{
    TemplateBytes t(5);
    // Button style 9 is an automatic radio button and 3 an automatic check box; 0x20000 is
    // WS_GROUP. The check box and the combo box carry no group bit, so they do not end the group
    // between the two radios.
    t.Item(0x9 | 0x20000, 10, 0x80, nullptr, "r1"); // radio, starts a group
    t.Item(0x3, 11, 0x80, nullptr, "check");
    t.Item(0, 12, 0x85, nullptr, "combo"); // a combo box: nothing
    t.Item(0x9, 13, 0x80, nullptr, "r2");  // joins r1's group
    t.Item(0, 14, 0, "Unknown", "x");
    DialogPanel panel(t.bytes.data(), t.bytes.size());
    EXPECT_STREQ(panel.text, "Title");
    std::vector<int> ids;
    for (Widget *w = panel.firstChild; w; w = w->nextSibling) {
        ids.push_back(w->id);
    }
    EXPECT_EQ(ids, (std::vector<int> { 10, 11, 13 }));
    auto *r2 = static_cast<RadioButton *>(panel.FindChild(13));
    ASSERT_NE(r2->previousRadio, nullptr);
    EXPECT_EQ(r2->previousRadio->id, 10);
    Vec3 at;
    r2->placement.GetTranslation(at);
    // Templates measure y down from the top and widgets up from the bottom: the item at y 2 with
    // height 10 in a panel 80 high lands at 80 - 12 = 68.
    EXPECT_EQ(at.y, 80 - (2 + 10));
}

TEST_F(Widgets, DamagedTemplatesNeverReadPastTheirEnd)
{
    TemplateBytes t(3);
    t.Item(0, 1, 0x80, nullptr, "one");
    t.Item(0, 2, 0x80, nullptr, "two");
    t.Item(0, 3, 0x80, nullptr, "three");
    // Every cut of the bytes: the controls read before the cut stay, and the
    // reader stops (AddressSanitizer sees any read past the copy's end).
    for (std::size_t n = 0; n <= t.bytes.size(); n++) {
        SCOPED_TRACE(n);
        // Each cut is a vector of its own, not a shorter length passed over the full bytes, so
        // that a read past n leaves the allocation. The first one is empty, and its data pointer
        // may be null.
        std::vector<std::uint8_t> cut(t.bytes.begin(), t.bytes.begin() + std::ptrdiff_t(n));
        DialogPanel panel(cut.data(), cut.size());
        int count = 0;
        for (Widget *w = panel.firstChild; w; w = w->nextSibling) {
            count++;
        }
        EXPECT_LE(count, 3);
        // This loads the same bytes again into the built panel to get the return value, so the
        // controls are counted before it.
        EXPECT_EQ(panel.LoadTemplate(cut.data(), cut.size()), n == t.bytes.size() ? true : false)
            << "only the whole template reads";
    }
    // An item count larger than the items there.
    TemplateBytes many(200);
    // The header promises 200 items and one is there: that one is kept.
    many.Item(0, 1, 0x80, nullptr, "one");
    DialogPanel panel(many.bytes.data(), many.bytes.size());
    EXPECT_NE(panel.FindChild(1), nullptr);
    // The extended form is refused.
    std::vector<std::uint8_t> extended = { 1, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    // The extended form begins with the words 1 and 0xFFFF. The refused panel keeps its default
    // size of 64 and gets no controls.
    DialogPanel ex(extended.data(), extended.size());
    EXPECT_EQ(ex.firstChild, nullptr);
    EXPECT_EQ(ex.width, 64.0f);
}

TEST_F(Widgets, ModelPanelMakesWidgetsFromGroups)
{
    Mesh mesh;
    const char *names[] = { "Button_Exit", "_Button_Exit", "Button_Exit_Alt", "Radio_N_Solo",
        "Radio_N_Host", "Label_globe", "Check_Launch", "Screen_Game", "Button", "Other" };
    int n = int(std::size(names));
    mesh.Create(4 * n, 1, 0, n, false);
    // The root gives up its own indices, so that the quads are held by the named child groups.
    mesh.root->FreeIndices();
    for (int i = 0; i < n; i++) {
        Group *g = mesh.root->AddChild(names[i]);
        g->AllocIndices(0, 1);
        g->SetQuadIndex(0, std::uint16_t(i));
        // A 20 x 10 quad standing in the plane z = i, corners counter-clockwise.
        float z = float(i);
        // Group i owns the vertices 4i to 4i + 3, so the quad of group 3 uses 12 to 15.
        mesh.SetPosition(4 * i + 0, { 0, 10, z });
        mesh.SetPosition(4 * i + 1, { 0, 0, z });
        mesh.SetPosition(4 * i + 2, { 20, 0, z });
        mesh.SetPosition(4 * i + 3, { 20, 10, z });
        mesh.SetQuad(i, 4 * i, 4 * i + 1, 4 * i + 2, 4 * i + 3);
    }
    // Bounds come from the vertices, so they are computed once all positions are set and before
    // the panel is built from the groups.
    mesh.ComputeBounds();
    for (Group *g = mesh.root->firstChild; g; g = g->nextSibling) {
        g->ComputeBounds(mesh);
    }
    ModelPanel panel(mesh);
    Widget *exit = panel.FindByNameAndType("Exit", KindButton);
    ASSERT_NE(exit, nullptr);
    // The button carries the id 0, so it is looked up by its name and kind instead.
    EXPECT_EQ(exit->id, 0);
    EXPECT_NE(exit->normalGroup, nullptr);
    EXPECT_NE(exit->alternateGroup, nullptr);
    EXPECT_TRUE(exit->modelNode->hidden) << "the normal group shows in its place";
    EXPECT_NEAR(exit->width, 20.0f, 1e-4f);
    EXPECT_NEAR(exit->height, 10.0f, 1e-4f);
    auto *solo = static_cast<RadioButton *>(panel.FindByNameAndType("Solo", KindRadio));
    auto *host = static_cast<RadioButton *>(panel.FindByNameAndType("Host", KindRadio));
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->previousRadio, solo);
    Widget *globe = panel.FindByNameAndType("globe", KindLabel);
    ASSERT_NE(globe, nullptr);
    EXPECT_TRUE(globe->modelNode->hidden);
    EXPECT_NE(panel.FindByNameAndType("Launch", KindCheckBox), nullptr);
    // The other kinds drop their prefix from the name, but a screen stays a plain widget under its
    // full name.
    EXPECT_NE(panel.FindByNameAndType("Screen_Game", KindPlain), nullptr);
    // A bare "Button" has no text to read: an empty caption, no overread.
    EXPECT_NE(panel.FindByNameAndType("", KindButton), nullptr);
    EXPECT_EQ(panel.FindByName("Other"), nullptr);
    EXPECT_EQ(panel.FindByName("Exit_Alt"), nullptr) << "a pressed look is no control";
    int count = 0;
    for (Widget *w = panel.firstChild; w; w = w->nextSibling) {
        count++;
    }
    // Ten groups give seven widgets: the two further Exit groups serve as looks of the one button,
    // and "Other" matches no kind.
    EXPECT_EQ(count, 7);
}

TEST_F(Widgets, EachFactoryMakesItsLook)
{
    struct Row {
        const char *creator;
        const std::type_info &vdu, &glow;
        int kind;
    };
    Widget root(nullptr, 0, nullptr);
    // Makes the control for row i of the table below, so the cases have to stay in the order of
    // the rows. All of them share the id 1, which does no harm as none is looked up by it.
    auto make = [&](WidgetFactory &f, int i) -> Widget * {
        switch (i) {
        case 0:
            return f.CreateButton(&root, 1, "b");
        case 1:
            return f.CreateCheckBox(&root, 1, "c");
        case 2:
            return f.CreateRadio(&root, 1, "r", nullptr);
        case 3:
            return f.CreateTextBox(&root, 1);
        case 4:
            return f.CreateLabel(&root, 1, "l");
        case 5:
            return f.CreateList(&root, 1);
        case 6:
            return f.CreateScrollBar(&root, 1, true);
        case 7:
            return f.CreateSlider(&root, 1, false);
        default:
            return f.CreateWidget(&root, 1, "w");
        }
    };
    const Row rows[] = {
        { "button", typeid(VduButton), typeid(GlowButton), KindButton },
        { "check box", typeid(VduCheckBox), typeid(GlowCheckBox), KindCheckBox },
        { "radio", typeid(VduRadio), typeid(GlowRadio), KindRadio },
        { "text box", typeid(VduTextBox), typeid(GlowTextBox), KindTextBox },
        { "label", typeid(VduLabel), typeid(GlowLabel), KindLabel },
        { "list", typeid(VduList), typeid(ListBox), KindList },
        { "scroll bar", typeid(VduScrollBar), typeid(ScrollBar), KindScrollBar },
        { "slider", typeid(VduSlider), typeid(Slider), KindSlider },
        { "plain", typeid(Widget), typeid(Widget), KindPlain },
    };
    for (int i = 0; i < int(std::size(rows)); i++) {
        SCOPED_TRACE(rows[i].creator);
        Widget *v = make(VduFactory, i);
        Widget *g = make(CockpitFactory, i);
        // typeid of a dereferenced widget gives its real class, and the match is exact, so a class
        // derived from the expected one fails too. For lists, scroll bars and sliders the cockpit
        // factory is expected to make the standard classes.
        EXPECT_EQ(typeid(*v), rows[i].vdu);
        EXPECT_EQ(typeid(*g), rows[i].glow);
        EXPECT_EQ(v->kind, rows[i].kind);
        EXPECT_EQ(g->kind, rows[i].kind);
    }
    // The glow push button takes no key press; the glow check box does.
    GlowButton button(nullptr, 1, "b");
    button.OnKeyDown();
    EXPECT_EQ(PressedWidget, nullptr);
    GlowCheckBox box(nullptr, 2, "c");
    box.OnKeyDown();
    EXPECT_EQ(PressedWidget, &box);
    // Destroying the current factory clears it.
    {
        VduWidgetFactory temporary;
        temporary.MakeCurrent();
    }
    EXPECT_EQ(CurrentWidgetFactory, nullptr);
}

TEST_F(Widgets, WithoutHudOverlayTheVduLookIsGreen)
{
    // The game data is empty, so there is no overlay colour to read and the look falls back to
    // half green.
    GameData data;
    VduSkin::Load(data);
    Color c = VduSkin::LookColor();
    EXPECT_EQ(c.r, 0.0f);
    EXPECT_EQ(c.g, 0.5f);
    EXPECT_EQ(c.b, 0.0f);
    Mesh *q = VduSkin::QuadMesh(VduSkin::QuadButton);
    ASSERT_NE(q, nullptr);
    // The colour is packed as ARGB and truncated: 0.5 x 255 = 127.5 becomes 0x7F. The keyboard
    // quad's alpha 0x99 is 153, or 0.6 x 255.
    EXPECT_EQ(q->vertices[0].color, 0xFF007F00u);
    EXPECT_EQ(VduSkin::QuadMesh(VduSkin::QuadKeyboard)->vertices[0].color >> 24, 0x99u);
    // The skin is static, so it is freed here and does not reach into later tests.
    VduSkin::Free();
}

} // namespace
