// Panels: roots of widget trees that take the per-frame input and report the
// id of the control that was activated. A DialogPanel is laid out from one of
// the program's dialog templates (resources/dialogs.rc), a ModelPanel from
// the top-level groups of a model. Controls come from CurrentWidgetFactory.
#pragma once

#include "input/input.h"
#include "ui/widget.h"

#include <cstddef>
#include <cstdint>

class Mesh;

class DialogPanel : public Widget, public KeyListener {
public:
    // From the program's dialog template of that id; a missing or damaged
    // template leaves an empty panel (64 x 64 when nothing was read).
    explicit DialogPanel(int dialogId);
    // From template bytes (the program's resources or a test's).
    DialogPanel(const std::uint8_t *data, std::size_t size);
    // An empty, hidden panel of that name, 100 x 100.
    explicit DialogPanel(const char *name);
    // Stops being the input's key listener.
    ~DialogPanel() override;

    // The per-frame input of the joystick device (0..3; negative: no hat,
    // buttons of any stick). Returns the result once, else 0. HandleInput
    // (the tree's per-frame operation) runs the same and keeps the result.
    int HandleFrame(int device);
    void HandleInput(int device) override { HandleFrame(device); }
    void OnChildFocus() override { result = 10; }
    void OnChar(int code, bool ctrlDown) override;

    void SetResult(int id) { result = id; }
    Widget *FirstFocusable() const;
    Widget *NextFocusable() const;
    Widget *PrevFocusable() const;
    // False when the template is damaged: the controls read before the damage
    // stay.
    bool LoadTemplate(const std::uint8_t *data, std::size_t size);

    std::uint8_t vertical = 1;
    Widget *previousWrap = nullptr;
    Widget *nextWrap = nullptr;
    int result = 0;
    std::uint8_t reported = 0;

protected:
    DialogPanel();

private:
    RadioButton *lastRadio_ = nullptr;
};

class ModelPanel : public DialogPanel {
public:
    explicit ModelPanel(Mesh &mesh);
    void Build(Mesh &mesh);

private:
    Widget *CreateNodeWidget(Group &node);
    struct RadioGroup {
        char key;
        RadioButton *last;
    };
    RadioGroup groups_[16] = {};
    int groupCount_ = 0;
};
