// The standard controls panels are built of: push button, check box, radio
// button, label, text box, list, slider and scroll bar. The looks derive from
// them and mostly replace the drawing.
#pragma once

#include "ui/widget.h"

#include <vector>

class Button : public Widget {
public:
    Button(Widget *parent, int id, const char *text);
    bool CanFocus() override { return true; }
    void DrawContent() override;
    // Both report the click to the parent; they may remove this widget.
    void OnPointerUp(const Vec2 &) override;
    void OnKeyUp() override;
};

class CheckBox : public Widget {
public:
    CheckBox(Widget *parent, int id, const char *text);
    bool CanFocus() override { return true; }
    void DrawContent() override;
    void OnPointerUp(const Vec2 &) override;
    void OnKeyUp() override;
    // Stores the state and tells the parent, also when nothing changed.
    virtual void SetChecked(bool on);
    virtual void DrawMark();

    std::uint8_t on = 0;
};

class RadioButton : public CheckBox {
public:
    // Linked after previous (when not null) in its group.
    RadioButton(Widget *parent, int id, const char *text, RadioButton *previous);
    // Leaves the group linked without this radio.
    ~RadioButton() override;
    void SetChecked(bool on) override;
    void DrawMark() override;

    RadioButton *previousRadio = nullptr;
    RadioButton *nextRadio = nullptr;
};

enum TextAlign : int { AlignLeft = 0, AlignCentre = 1, AlignRight = 2 };

class Label : public Widget {
public:
    Label(Widget *parent, int id, const char *text);
    void DrawContent() override;

    int alignment = AlignLeft;
};

class TextBox : public Widget {
public:
    TextBox(Widget *parent, int id);
    bool CanFocus() override { return true; }
    void DrawContent() override;

    void SetMaxLength(int n);
    void SetReadOnly(bool on) { readOnly = on ? 1 : 0; }
    // Up to the maximum length, a carriage return or a line feed.
    void SetText(const char *value);
    void AppendText(const char *value);
    void InsertChar(char c);
    void DeleteChar(bool backward);
    void CopyToClipboard() const;
    void PasteFromClipboard();
    // A typed key or character, from the panel's key listener.
    void OnKey(int code, bool ctrl);
    const char *Value() const { return buffer.data(); }
    // The x at which a text of that width starts for the alignment.
    float LineStart(float textWidth, float inset) const;

    std::vector<char> buffer;
    int length = 0;
    int maxLength = 255;
    int cursor = 0;
    std::uint8_t readOnly = 0;
    int alignment = AlignLeft;
};

class ListBox : public Widget {
public:
    ListBox(Widget *parent, int id);
    bool CanFocus() override { return true; }
    void DrawContent() override;
    void OnPointerDown(const Vec2 &point) override;
    void OnKeyDown() override;
    void OnPointerMove(const Vec2 &point) override;

    void SetCapacity(int rows, int rowChars);
    // The new row's index, or -1 for a null text or a full list.
    int AddRow(const char *rowText, std::uint32_t value);
    void Clear();
    void Select(int index);
    const char *GetRow(int index) const;
    std::uint32_t GetValue(int index) const;
    void SetTop(int first);
    void EnsureVisible(int index);
    void Sort();
    void FitRows();
    // The text line of visible slot i.
    float SlotY(int slot) const;

    int capacity = 0;
    int rowWidth = 0;
    int rowCount = 0;
    int selected = -1;
    float rowGap = 1.0f;
    float rowHeight = 8.0f;
    int firstVisible = 0;
    int visibleRows = 0;
    int hover = -1;
    std::vector<char> rows;

private:
    char *RowAt(int index) { return rows.data() + std::size_t(index) * std::size_t(rowWidth + 5); }
    const char *RowAt(int index) const
    {
        return rows.data() + std::size_t(index) * std::size_t(rowWidth + 5);
    }
};

class Slider : public Widget {
public:
    Slider(Widget *parent, int id, bool vertical);
    bool CanFocus() override { return true; }
    bool IsDraggable() override { return true; }
    void DrawContent() override;
    void OnPointerDown(const Vec2 &point) override;
    void OnPointerMove(const Vec2 &point) override;
    void Step(int direction) override;
    virtual void GetThumb(float &thumbSize, float &trackEnd);
    virtual void OnValueChanged() { }

    void SetValue(int v);
    void SetRange(int minimum, int maximum);
    float GetFraction() const;
    // The track's ends in the widget's frame.
    void Track(Vec3 &p0, Vec3 &p1);
    // The pointer's place along the projected track; false behind the eye.
    bool TrackFraction(const Vec2 &point, float &f);

    int value = 0;
    int minimum = 0;
    int maximum = 100;
    std::uint8_t vertical = 0;
};

class ScrollBar : public Slider {
public:
    ScrollBar(Widget *parent, int id, bool vertical);
    void HandleInput(int device) override;
    void OnPointerMove(const Vec2 &point) override;
    void GetThumb(float &thumbSize, float &trackEnd) override;
    void SetContent(int total, int shown);

    float repeatTimer = 0.0f;
    float thumbFraction = 1.0f;
};
