/*
 * Implements the standard controls on top of Widget. Pointer and key handlers change a control's
 * own state, and buttons, toggles, sliders and the text box's commit key report to the parent
 * through its OnChild callbacks. Drawing reads that state together with the global PressedWidget
 * and FocusedWidget, and works in the widget's own frame, which the tree walk in Widget has
 * already pushed on the display. The text box and the list keep their contents in flat byte
 * buffers whose lengths and terminators their methods maintain together.
 */
#include "ui/standard_widgets.h"

#include "core/app.h"
#include "core/text.h"
#include "display/display.h"
#include "display/font.h"
#include "display/mesh.h"
#include "platform/window/window.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

Vec3 Measure(const char *s)
{
    Vec3 e { 0, 0, 0 };
    TheDisplay->MeasureText(s, e);
    return e;
}

// While pressed (or on), the text moves with the model look: by the offset of
// the alternate group's centre from the normal group's, turned into the
// widget's frame. Returns whether a translation was pushed.
bool PushGroupOffset(const Widget &w)
{
    // Both groups must be set, which the callers check first. The translation stays on the World
    // stack until the caller pops it.
    Vec3 d = w.alternateGroup->centre - w.normalGroup->centre;
    Vec3 local { 0, 0, 0 };
    w.placement.RotateVectorTransposed(d, local);
    TheDisplay->World.PushTranslate(local);
    return true;
}

// The shared drawing of check boxes and radios.
void DrawToggle(CheckBox &box, bool shownOn)
{
    Display &d = *TheDisplay;
    d.SetColor(box.StateColor());
    Vec3 e = Measure(box.text);
    // With both model groups present exactly one is shown, and the model takes the place of the
    // drawn mark.
    if (box.normalGroup && box.alternateGroup) {
        box.alternateGroup->hidden = shownOn ? 0 : 1;
        box.normalGroup->hidden = shownOn ? 1 : 0;
        bool pushed = shownOn && PushGroupOffset(box);
        d.DrawText(box.text, (box.width - e.x) / 2, (e.y + box.height) / 2);
        if (pushed) {
            d.World.Pop();
        }
        return;
    }
    // Without a model, a square of the widget's height at the left is kept for the mark and the
    // text is centred in the rest. With width 100, height 10 and a text 30 wide, it starts at 10 +
    // (100 - 10 - 30) / 2 = 40.
    float h = box.height;
    d.DrawText(box.text, h + (box.width - h - e.x) / 2, (e.y + h) / 2);
    box.DrawMark();
}

} // namespace

// ---- push button ----

Button::Button(Widget *parent, int commandId, const char *caption)
    : Widget(parent, commandId, caption)
{
    kind = KindButton;
    fillColor = { 0.75f, 0.75f, 0.75f, 1.0f };
}

void Button::DrawContent()
{
    Display &d = *TheDisplay;
    d.SetColor(StateColor());
    bool pressed = PressedWidget == this;
    bool pushed = false;
    // The press swaps the two groups, and the caption follows the shift between their centres so
    // that it stays on the pressed face.
    if (normalGroup && alternateGroup) {
        normalGroup->hidden = pressed ? 1 : 0;
        alternateGroup->hidden = pressed ? 0 : 1;
        pushed = pressed && PushGroupOffset(*this);
    }
    Vec3 e = Measure(text);
    d.DrawText(text, (width - e.x) / 2, (e.y + height) / 2);
    if (pushed) {
        d.World.Pop();
    }
}

// The parent's handler may delete this button, so nothing here may touch a member after the call.
void Button::OnPointerUp(const Vec2 &)
{
    if (parent) {
        parent->OnChildClicked(this);
    }
}

void Button::OnKeyUp()
{
    if (parent) {
        parent->OnChildClicked(this);
    }
}

// ---- check box and radio ----

CheckBox::CheckBox(Widget *parent, int commandId, const char *caption)
    : Widget(parent, commandId, caption)
{
    kind = KindCheckBox;
    fillColor = { 0, 0, 0, 0 };
}

// A press already shows the on look of the model, before the release changes the state. The drawn
// mark depends on the state alone.
void CheckBox::DrawContent()
{
    DrawToggle(*this, on || PressedWidget == this);
}

// SetChecked is virtual, so a radio released here goes through its group's rule instead of a plain
// toggle.
void CheckBox::OnPointerUp(const Vec2 &)
{
    SetChecked(!on);
}

void CheckBox::OnKeyUp()
{
    SetChecked(!on);
}

void CheckBox::SetChecked(bool state)
{
    on = state ? 1 : 0;
    if (parent) {
        parent->OnChildToggled(this);
    }
}

// Draws a cross in the square at the left, one unit inside its edges.
void CheckBox::DrawMark()
{
    if (!on) {
        return;
    }
    float h = height;
    TheDisplay->SetColor(ColorBlue);
    TheDisplay->DrawLine({ 1, h - 1, 0 }, { h - 1, 1, 0 });
    TheDisplay->DrawLine({ h - 1, h - 1, 0 }, { 1, 1, 0 });
}

RadioButton::RadioButton(Widget *parent, int commandId, const char *caption, RadioButton *previous)
    : CheckBox(parent, commandId, caption)
    , previousRadio(previous)
{
    kind = KindRadio;
    // Inserts the new radio right after previous: A-C with B added after A becomes A-B-C. A null
    // previous starts a group of its own. The links do not own the radios.
    if (previous) {
        // A radio already followed by others keeps them after the new one.
        nextRadio = previous->nextRadio;
        if (nextRadio) {
            nextRadio->previousRadio = this;
        }
        previous->nextRadio = this;
    }
}

// Joins the two neighbours to each other, so that later walks over the group do not reach a
// deleted radio.
RadioButton::~RadioButton()
{
    if (previousRadio) {
        previousRadio->nextRadio = nextRadio;
    }
    if (nextRadio) {
        nextRadio->previousRadio = previousRadio;
    }
}

// Keeps one radio of the group on once one has been chosen. Switching off is refused, without
// telling the parent, unless another radio is on. Switching on turns the others off first and
// reports this radio last: with A, B and C, choosing B reports A, C and then B.
void RadioButton::SetChecked(bool state)
{
    if (!state) {
        bool otherOn = false;
        for (RadioButton *r = previousRadio; r && !otherOn; r = r->previousRadio) {
            otherOn = r->on != 0;
        }
        for (RadioButton *r = nextRadio; r && !otherOn; r = r->nextRadio) {
            otherOn = r->on != 0;
        }
        if (!otherOn) {
            return;
        }
    }
    // Set before the walks, so that a parent handler called for another radio already sees this
    // one on.
    on = state ? 1 : 0;
    if (state) {
        for (RadioButton *r = previousRadio; r; r = r->previousRadio) {
            // The qualified call goes past the group rule in RadioButton::SetChecked. It reports
            // each radio to the parent, including those that were already off, and the link is
            // read after that report, so the handler must leave the group's radios alive.
            r->CheckBox::SetChecked(false);
        }
        for (RadioButton *r = nextRadio; r; r = r->nextRadio) {
            r->CheckBox::SetChecked(false);
        }
    }
    if (parent) {
        parent->OnChildToggled(this);
    }
}

void RadioButton::DrawMark()
{
    if (!on) {
        return;
    }
    float h = height;
    TheDisplay->SetColor(ColorMagenta);
    TheDisplay->DrawCircle({ h / 2 + 1, h / 2 + 1 }, h / 3, 0.0f);
}

// ---- label ----

Label::Label(Widget *parent, int commandId, const char *caption)
    : Widget(parent, commandId, caption)
{
    kind = KindLabel;
    fillColor = { 0, 0, 0, 0 };
}

void Label::DrawContent()
{
    Display &d = *TheDisplay;
    // NormalColor leaves out the pressed and focused colours, which have no meaning for a label.
    d.SetColor(NormalColor());
    Vec3 e = Measure(text);
    // Left and right alignment both keep one unit free at the edge. A text 20 wide in a label 50
    // wide starts at 15 centred, 29 right-aligned and 1 left-aligned.
    float x = alignment == AlignCentre ? (width - e.x) / 2
        : alignment == AlignRight      ? width - e.x - 1
                                       : 1.0f;
    d.DrawText(text, x, (e.y + height) / 2);
}

// ---- text box ----

TextBox::TextBox(Widget *parent, int commandId)
    : Widget(parent, commandId, nullptr)
    , buffer(std::size_t(256), 0)
{
    // The buffer's 256 bytes hold the default maximum of 255 characters and the closing zero.
    kind = KindTextBox;
    fillColor = { 0.75f, 0.75f, 0.75f, 1.0f };
}

// Keeps as much of the text as fits; a negative n counts as 0. The other methods rely on what is
// set up here: the buffer has maxLength + 1 bytes, the text ends with a zero at length, and 0 <=
// cursor <= length <= maxLength. Cutting "hello" to 3 leaves "hel" with the cursor at most 3.
void TextBox::SetMaxLength(int n)
{
    n = std::max(n, 0);
    // Zero-filled, so the byte after the copied text already ends it.
    std::vector<char> fresh(std::size_t(n) + 1, 0);
    length = std::min(length, n);
    std::memcpy(fresh.data(), buffer.data(), std::size_t(length));
    buffer.swap(fresh);
    maxLength = n;
    cursor = std::clamp(cursor, 0, length);
}

void TextBox::SetText(const char *value)
{
    length = 0;
    for (const char *p = value ? value : ""; *p && *p != '\r' && *p != '\n' && length < maxLength;
         p++) {
        buffer[std::size_t(length++)] = *p;
    }
    buffer[std::size_t(length)] = 0;
    cursor = length;
}

// Unlike SetText, this does not stop at line breaks; they are stored like other characters.
void TextBox::AppendText(const char *value)
{
    for (const char *p = value ? value : ""; *p && length < maxLength; p++) {
        buffer[std::size_t(length++)] = *p;
    }
    buffer[std::size_t(length)] = 0;
    cursor = length;
}

void TextBox::InsertChar(char c)
{
    if (length >= maxLength) {
        return;
    }
    char *b = buffer.data();
    // Moves the tail without its closing zero, which is written again below. For "ac" with the
    // cursor at 1, c moves to index 2, the new character takes index 1 and the zero goes to index
    // 3.
    std::memmove(b + cursor + 1, b + cursor, std::size_t(length - cursor));
    b[cursor++] = c;
    b[++length] = 0;
}

void TextBox::DeleteChar(bool backward)
{
    char *b = buffer.data();
    if (backward) {
        if (cursor <= 0) {
            return;
        }
        // Stepping back first turns a backward delete into a forward one at the new cursor.
        cursor--;
    } else if (cursor >= length) {
        return;
    }
    // The count takes the closing zero along: in "abc" with the cursor at 1, two bytes move, c and
    // the zero, which gives "ac".
    std::memmove(b + cursor, b + cursor + 1, std::size_t(length - cursor));
    length--;
}

void TextBox::CopyToClipboard() const
{
    platform::window::SetClipboardText(buffer.data());
}

void TextBox::PasteFromClipboard()
{
    std::string pasted;
    if (platform::window::GetClipboardText(pasted)) {
        // The pasted text replaces the whole content instead of going in at the cursor, and it
        // ends at its first line break.
        SetText(pasted.c_str());
    }
}

void TextBox::OnKey(int code, bool ctrl)
{
    // A read-only box ignores all keys here, copying included.
    if (FocusedWidget != this || !IsEnabled() || !IsVisible() || readOnly) {
        return;
    }
    if (ctrl && (code == 'C' || code == 'c')) {
        CopyToClipboard();
        return;
    }
    if (ctrl && (code == 'V' || code == 'v')) {
        PasteFromClipboard();
        return;
    }
    switch (code) {
    case 8:
        DeleteChar(true);
        return;
    case 10:
        if (parent) {
            parent->OnChildCommit(this);
        }
        return;
    case 202:
        cursor = std::max(cursor - 1, 0);
        return;
    case 203:
        cursor = std::min(cursor + 1, length);
        return;
    case 205:
        cursor = 0;
        return;
    case 206:
        cursor = length;
        return;
    case 210:
        DeleteChar(false);
        return;
    default:
        // Printable ASCII is inserted; other codes that have no case above are ignored.
        if (code >= 32 && code <= 126) {
            InsertChar(static_cast<char>(code));
        }
    }
}

// Centring ignores the inset; the other two alignments keep it free at their edge.
float TextBox::LineStart(float textWidth, float inset) const
{
    return alignment == AlignCentre ? (width - textWidth) / 2
        : alignment == AlignRight   ? width - textWidth - inset
                                    : inset;
}

void TextBox::DrawContent()
{
    Display &d = *TheDisplay;
    d.SetColor(NormalColor());
    Vec3 e = Measure(buffer.data());
    float x = LineStart(e.x, 1.0f);
    d.DrawText(buffer.data(), x, height - 1);
    if (FocusedWidget == this && IsEnabled() && !readOnly) {
        std::string before(buffer.data(), std::size_t(cursor));
        // The caret is a glyph of the font, centred on the end of the text before the cursor. Its
        // opacity follows the second UI pulse, so it fades in and out.
        const char glyph[2] = { static_cast<char>(255), 0 };
        Color c = normalTextColor;
        c.a = UiPulse::Value(1);
        d.SetColor(c);
        d.DrawText(glyph, x + Measure(before.c_str()).x - Measure(glyph).x / 2, height - 1);
    }
}

// ---- list ----

ListBox::ListBox(Widget *parent, int commandId)
    : Widget(parent, commandId, nullptr)
{
    kind = KindList;
    // 9 is the default row height of 8 plus the gap of 1. FitRows must run again once the height,
    // gap or font differs.
    visibleRows = int((height - 1) / 9);
}

// Empties the list and lays it out anew. Each row takes rowWidth + 5 bytes: the text, a closing
// zero and the 4-byte value. Ten rows of 20 characters take 250 bytes.
void ListBox::SetCapacity(int rowsWanted, int rowChars)
{
    capacity = std::max(rowsWanted, 0);
    rowWidth = std::max(rowChars, 0);
    rows.assign(std::size_t(capacity) * std::size_t(rowWidth + 5), 0);
    rowCount = 0;
    selected = -1;
    hover = -1;
}

int ListBox::AddRow(const char *rowText, std::uint32_t value)
{
    if (!rowText || rowCount >= capacity) {
        return -1;
    }
    char *row = RowAt(rowCount);
    // Clearing the row first leaves a zero after the text, even when the text is cut to rowWidth.
    std::memset(row, 0, std::size_t(rowWidth + 5));
    std::size_t n = std::min(std::strlen(rowText), std::size_t(rowWidth));
    std::memcpy(row, rowText, n);
    // Copied bytewise because the value's place in the row need not be aligned for a 32-bit read.
    std::memcpy(row + rowWidth + 1, &value, 4);
    return rowCount++;
}

void ListBox::Clear()
{
    std::fill(rows.begin(), rows.end(), 0);
    rowCount = 0;
    selected = -1;
    hover = -1;
}

void ListBox::Select(int index)
{
    selected = index >= 0 && index < rowCount ? index : -1;
}

// The pointer leads into the row storage, so SetCapacity invalidates it and Sort or Clear changes
// what it shows.
const char *ListBox::GetRow(int index) const
{
    return index >= 0 && index < rowCount ? RowAt(index) : nullptr;
}

// Returns 0 for an index out of range, which looks the same as a stored 0.
std::uint32_t ListBox::GetValue(int index) const
{
    std::uint32_t v = 0;
    if (index >= 0 && index < rowCount) {
        std::memcpy(&v, RowAt(index) + rowWidth + 1, 4);
    }
    return v;
}

// Keeps the last page full: with 20 rows and 5 visible, the top row goes no further than 15.
void ListBox::SetTop(int first)
{
    firstVisible
        = rowCount < visibleRows || first <= 0 ? 0 : std::min(first, rowCount - visibleRows);
}

// Scrolls just as far as needed. With rows 0 to 4 visible, asking for row 7 makes row 3 the top.
void ListBox::EnsureVisible(int index)
{
    if (index < firstVisible) {
        SetTop(index);
    } else if (index >= firstVisible + visibleRows) {
        SetTop(index + 1 - visibleRows);
    }
}

void ListBox::Sort()
{
    std::size_t stride = std::size_t(rowWidth + 5);
    std::vector<std::vector<char>> copies;
    for (int i = 0; i < rowCount; i++) {
        // Whole rows are copied, so each value travels with its text. The sort is stable, so rows
        // that differ just in case keep their order.
        copies.emplace_back(RowAt(i), RowAt(i) + stride);
    }
    std::stable_sort(copies.begin(), copies.end(),
        [](const auto &a, const auto &b) { return CompareNoCase(a.data(), b.data()) < 0; });
    for (int i = 0; i < rowCount; i++) {
        std::memcpy(RowAt(i), copies[std::size_t(i)].data(), stride);
    }
}

void ListBox::FitRows()
{
    rowHeight = Measure("M").y;
    float per = rowGap + rowHeight;
    // One gap is taken off first because there is one above the first row and one below each row.
    // A height of 46 with rows of 8 and gaps of 1 gives 45 / 9 = 5.
    visibleRows = per > 0 ? int((height - rowGap) / per) : 0;
}

// Slot 0 has the highest y and later slots go down from it: at height 46 with the default sizes,
// slot 0 is at 37 and slot 4 at 1.
float ListBox::SlotY(int slot) const
{
    return height - rowHeight - rowGap - float(slot) * (rowHeight + rowGap);
}

void ListBox::OnPointerMove(const Vec2 &point)
{
    hover = -1;
    for (int i = 0; i < visibleRows && firstVisible + i < rowCount; i++) {
        float y = SlotY(i);
        // Each row also covers half the gap on either side, so no pointer position between rows is
        // lost. The slight overlap from 0.501 goes to the later slot, since the loop runs on.
        if (WidgetHitTest(
                { 0, y - 0.501f * rowGap }, { width, y + 0.5f * rowGap + rowHeight }, point)) {
            hover = firstVisible + i;
        }
    }
}

void ListBox::OnPointerDown(const Vec2 &)
{
    OnKeyDown();
}

void ListBox::OnKeyDown()
{
    SetPressed(this);
    // The row comes from the last OnPointerMove, so that must precede the press. With no row
    // hovered the selection stays.
    if (hover >= 0 && hover < rowCount) {
        selected = hover;
    }
}

void ListBox::DrawContent()
{
    Display &d = *TheDisplay;
    for (int i = 0; i < visibleRows && firstVisible + i < rowCount; i++) {
        int row = firstVisible + i;
        Color c = row == selected ? ColorRed : normalTextColor;
        if (!IsEnabled()) {
            c.a *= 0.5f;
        }
        d.SetColor(c);
        d.DrawText(RowAt(row), 1, SlotY(i) + rowHeight);
    }
}

// ---- slider ----

Slider::Slider(Widget *parent, int commandId, bool isVertical)
    : Widget(parent, commandId, nullptr)
    , vertical(isVertical ? 1 : 0)
{
    kind = KindSlider;
    fillColor = { 0, 0, 0, 0 };
}

// Track builds on these two numbers, and a subclass changes the track by overriding this. A width
// of 100 gives a track from 4 to 96.
void Slider::GetThumb(float &thumbSize, float &trackEnd)
{
    thumbSize = 4.0f;
    trackEnd = (vertical ? height : width) - 4.0f;
}

void Slider::Track(Vec3 &p0, Vec3 &p1)
{
    float t = 0, end = 0;
    GetThumb(t, end);
    if (vertical) {
        p0 = { width / 2, t, 0 };
        p1 = { width / 2, end, 0 };
    } else {
        p0 = { t, height / 2, 0 };
        p1 = { end, height / 2, 0 };
    }
}

// Projects both track ends to the screen and drops the pointer perpendicularly onto the line
// between them. With ends at (100, 50) and (300, 50), the point (150, 70) gives 0.25. The result
// is not clamped: values below 0 or above 1 mean a pointer beyond an end. The World transform must
// be the widget's own.
bool Slider::TrackFraction(const Vec2 &point, float &f)
{
    Vec3 p0, p1, s0, s1;
    Track(p0, p1);
    if (TheDisplay->ProjectPoint(p0, s0) <= 0.0f || TheDisplay->ProjectPoint(p1, s1) <= 0.0f) {
        return false;
    }
    float dx = s1.x - s0.x, dy = s1.y - s0.y;
    float len2 = dx * dx + dy * dy;
    if (len2 <= 0.0f) {
        return false;
    }
    f = ((point.x - s0.x) * dx + (point.y - s0.y) * dy) / len2;
    return true;
}

// The parent is told even when the value stays the same. OnValueChanged is not called here; Step
// does that itself.
void Slider::SetValue(int v)
{
    // The minimum may be larger than the maximum, as ScrollBar::SetContent sets it, and std::clamp
    // needs its bounds in order.
    value = std::clamp(v, std::min(minimum, maximum), std::max(minimum, maximum));
    if (parent) {
        parent->OnChildValueChanged(this);
    }
}

void Slider::SetRange(int low, int high)
{
    minimum = low;
    maximum = high;
    int old = value;
    value = std::clamp(value, std::min(minimum, maximum), std::max(minimum, maximum));
    // Unlike SetValue, a range that leaves the value alone causes no report.
    if (value != old && parent) {
        parent->OnChildValueChanged(this);
    }
}

float Slider::GetFraction() const
{
    // A range of a single value would divide by zero below. Reversed ranges need no special case:
    // in 15..0, value 15 gives 0 and value 0 gives 1.
    if (minimum == maximum) {
        return value < minimum ? 0.0f : 1.0f;
    }
    float f = float(value - minimum) / float(maximum - minimum);
    return std::clamp(f, 0.0f, 1.0f);
}

void Slider::OnPointerDown(const Vec2 &point)
{
    // Must come first, because OnPointerMove ignores a slider that is not pressed.
    SetPressed(this);
    OnPointerMove(point);
}

void Slider::OnPointerMove(const Vec2 &point)
{
    float f = 0;
    if (PressedWidget != this || !TrackFraction(point, f)) {
        return;
    }
    // Adding 0.5 rounds to the nearest position: in 0..20, a fraction of 0.33 gives 6.6 and so 7.
    int v = f <= 0.0f ? minimum
        : f >= 1.0f   ? maximum
                      : minimum + int(f * float(maximum - minimum) + 0.5f);
    if (v != value) {
        value = v;
        OnValueChanged();
        if (parent) {
            parent->OnChildValueChanged(this);
        }
    }
}

void Slider::Step(int direction)
{
    SetValue(value + direction);
    OnValueChanged();
}

void Slider::DrawContent()
{
    Display &d = *TheDisplay;
    Vec3 p0, p1;
    Track(p0, p1);
    d.SetColor(normalTextColor);
    d.DrawLine(p0, p1);
    d.SetColor(PressedWidget == this ? ColorGreen
            : FocusedWidget == this  ? ColorRed
                                     : normalTextColor);
    float f = GetFraction();
    Vec2 c { p0.x + f * (p1.x - p0.x), p0.y + f * (p1.y - p0.y) };
    d.DrawCircle(c, vertical ? width / 2 : height / 2, 0.0f);
}

// ---- scroll bar ----

ScrollBar::ScrollBar(Widget *parent, int commandId, bool isVertical)
    : Slider(parent, commandId, isVertical)
{
    kind = KindScrollBar;
}

void ScrollBar::HandleInput(int device)
{
    Widget::HandleInput(device);
    // Counts down on each input pass and runs on below zero, which OnPointerMove takes as leave
    // for the next repeated step.
    repeatTimer -= FrameTime;
}

// The thumb is as long as the bar is thick, and the track is shortened by that much at both ends.
void ScrollBar::GetThumb(float &thumbSize, float &trackEnd)
{
    thumbSize = vertical ? width : height;
    trackEnd = (vertical ? height : width) - thumbSize;
}

// On the track the value follows the pointer. Beyond an end it moves one step at a time towards
// that end, paced by repeatTimer.
void ScrollBar::OnPointerMove(const Vec2 &point)
{
    float f = 0;
    if (PressedWidget != this || !TrackFraction(point, f)) {
        return;
    }
    int v = value;
    int towardsMax = maximum >= minimum ? 1 : -1;
    if (f == 0.0f) {
        v = minimum;
    } else if (f == 1.0f) {
        v = maximum;
    } else if (f > 0.0f && f < 1.0f) {
        float span = f * float(maximum - minimum);
        // The cast cuts towards zero, so a reversed range needs -0.5 to round. In 15..0 at
        // fraction 0.5, the span -7.5 becomes -8 and the value 7.
        v = minimum + int(maximum < minimum ? span - 0.5f : span + 0.5f);
    } else if (repeatTimer < 0.0f) {
        repeatTimer = 0.2f;
        if (f > 1.0f) {
            v = towardsMax > 0 ? std::min(value + 1, maximum) : std::max(value - 1, maximum);
        } else {
            v = towardsMax > 0 ? std::max(value - 1, minimum) : std::min(value + 1, minimum);
        }
    }
    if (v != value) {
        value = v;
        OnValueChanged();
        if (parent) {
            parent->OnChildValueChanged(this);
        }
    }
}

// The range is reversed, so the track's start stands for the last scroll position and its end for
// 0. With 20 rows and 5 shown it is 15..0 and thumbFraction is 0.25. When everything fits, 0
// remains as the one position.
void ScrollBar::SetContent(int total, int shown)
{
    if (shown < total) {
        SetRange(total - shown, 0);
        thumbFraction = float(shown) / float(total);
    } else {
        SetRange(0, 0);
        thumbFraction = 1.0f;
    }
}
