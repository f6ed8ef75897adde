// The pages of the cockpit's network screen: the solo page with its pod
// showcase, and the host and join pages of network play. Each is laid out
// from its dialog template with the factory current when it is built (the
// cockpit makes the VDU look current for them); the front end and the
// configuration read and set their values through the accessors below. An
// accessor that finds no control does nothing; a getter then gives its
// fallback.
#pragma once

#include "display/material.h"
#include "display/mesh.h"
#include "sound/mmv_clip.h"
#include "ui/dialog_panel.h"

#include <memory>
#include <string>

class GameData;

// The solo page: ten pods shown in turn, each with a looping clip at the
// page's right edge, its name and values at the top and three lines of text
// typed out beneath.
class SoloPage : public DialogPanel {
public:
    static constexpr int PodCount = 10;
    // Seconds each pod's slot runs before the next (after -0.5 s of lead).
    static constexpr float SlotSeconds = 8.0f;
    static constexpr float LoopFrom = 2.533f; // where an ended clip starts again
    static constexpr float TypeRate = 40.0f;  // characters per second
    static constexpr int MaxTyped = 99;

    SoloPage();
    ~SoloPage() override;

    // The clip players of the pods whose clips the game data holds (read in
    // place: the data must outlive the page), the picture and its material,
    // and the showcase quad ready for the display.
    void LoadShowcase(GameData &data);
    // Each pod's three texts from the string table (missing: empty).
    void LocaliseTexts();
    // After a device loss: the quad's display list again.
    void RestoreDeviceResources();

    // The panel's input, then one step of the showcase (every frame, also
    // while the page is hidden).
    void HandleInput(int device) override;
    void DrawContent() override;
    // One step of the showcase by FrameTime.
    void StepShowcase();

    int CurrentPod() const { return pod_; }
    float SlotTimer() const { return timer_; }
    const MmvClip *Clip(int pod) const;
    const Material &Screen() const { return material_; }
    bool Textured() const { return textured_; }

private:
    struct Pod {
        std::unique_ptr<MmvClip> clip;
        std::string texts[3];
        bool hasText[3] = {};
    };
    void Type(int label, int line, float from);
    void FreeQuad();

    Pod pods_[PodCount];
    Material material_;
    Mesh quad_;
    bool quadReady_ = false;
    bool textured_ = false;
    int pod_ = 9;
    float timer_ = 9.0f;
};

// The host page: the port and player count of a game to open, its status
// line, and the open and close buttons at one place.
class HostPage : public DialogPanel {
public:
    static constexpr int DefaultPort = 27940;
    static constexpr int LowestPort = 1025, HighestPort = 65535;

    HostPage();
    void LocaliseTexts();
    void OnChildValueChanged(Widget *child) override;

    // The port text as a number in 1025..65535, else 27940.
    int GetPort() const;
    // 27940 for a port outside 1025..65535.
    void SetPort(int port);
    int GetPlayers() const; // 1 without the slider
    void SetPlayers(int players);
    // Shown: the game-name controls are enabled; the close button: disabled.
    void ShowOpen(bool shown);
    void ShowClose(bool shown);
    // The status line (label 1051), empty for null.
    void SetStatus(const char *text);
};

// The join page: the address of the host, its status line, and the join and
// leave buttons at one place. Enter in the address box joins.
class JoinPage : public DialogPanel {
public:
    // The session keeps addresses of up to 31 characters: the box takes no
    // more, so that a longer one is never cut into another host's.
    static constexpr int MaxAddress = 31;

    JoinPage();
    void LocaliseTexts();
    void OnChildCommit(Widget *child) override;

    void SetAddress(const char *address);
    // Empty without the box.
    const char *GetAddress() const;
    void ShowJoin(bool shown);
    void ShowLeave(bool shown);
    // The address box and its label.
    void EnableAddress(bool on);
    // The status line (label 1051), empty for null; as the host page's.
    void SetStatus(const char *text);
};
