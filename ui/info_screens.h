// The cockpit's three information screens: the info screen with the lobby's
// text lines, the globe turning slowly, and the ship-status diagram with its
// labels and leader lines. Each is a named, empty panel the cockpit places
// on its screen; they draw with the heads-up display's pieces.
#pragma once

#include "ui/dialog_panel.h"
#include "ui/message_list.h"

class Hud;

// The heads-up display installed in the asset registry, or null.
Hud *CurrentHud();

class InfoScreen : public DialogPanel {
public:
    InfoScreen(); // 340 x 160
    // The text lines: 9 of 32 characters, kept without fading.
    void LoadLines();
    MessageList &Lines() { return lines_; }
    // The lines at (12, 17) of the screen's frame, every line the list has.
    void DrawContent() override;

private:
    MessageList lines_;
};

class GlobeScreen : public DialogPanel {
public:
    GlobeScreen();
    // Turns the one spin angle of the program and draws the planet by it at
    // the centre, 0.35 of the height across.
    void DrawContent() override;

    // Radians; shared by every globe screen.
    static float SpinAngle;
};

class ShipStatusScreen : public DialogPanel {
public:
    static constexpr int TextCount = 5;
    static constexpr float TextScale = 0.0025f;

    ShipStatusScreen();
    // The five labels from the string table (null when missing).
    void LocaliseTexts();
    void DrawContent() override;
    const char *Text(int i) const { return i >= 0 && i < TextCount ? texts_[i] : nullptr; }

private:
    const char *texts_[TextCount] = {};
};
