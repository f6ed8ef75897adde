// The heads-up display drawn over the scene during a match for one viewed
// participant: globe map, ship-status panel, message lines, docking-candidate
// box, lock-target and pod-select markers, name tags, life icons,
// scoreboard, timer and movie screen. Its geometry is built once at load;
// each frame the match fills a HudView for the viewed participant and the
// display draws from it alone.
#pragma once

#include "core/app.h"
#include "core/maths.h"
#include "display/material.h"
#include "display/mesh.h"
#include "sound/sample.h"
#include "world/assets/asset_registry.h"

#include <functional>
#include <memory>
#include <string>

class Font;
class MessageList;
class MmvClip;

// Blip shapes of the radar atlas.
enum HudBlipShape : int { BlipPod, BlipPrisoner, BlipCraft, BlipSaucer, BlipShapeCount };

// What the match knows of the viewed participant and the others this frame.
struct HudView {
    static constexpr int Slots = 8;
    static constexpr int MaxBlips = 160;

    struct Participant {
        bool occupied = false;
        int state = 1; // 0 launch, 1 flying, 2 dying, 3 down
        bool enemy = false, local = false, computer = false;
        char name[21] = {};
        int lives = 0;
        std::string score; // the match's formatted score
        Vec3 position;     // of its craft, world
    };

    // An object on the globe map, beyond the participants' own crafts.
    struct Blip {
        Vec3 position;     // world, for the hemisphere test
        Quaternion place;  // on the planet's sphere
        Quaternion facing; // turn about the local up (identity when none)
        int shape = BlipPod;
        Color color { 1, 1, 1, 1 };
        float scale = 1.0f;
        bool blinks = false;
        bool ring = false; // a castle's shield: a ring, not a shape
    };

    // Whether a participant of the viewed index exists; nothing is drawn
    // without one.
    bool present = false;
    int viewed = 0; // index among the occupied slots
    Participant slots[Slots];
    bool countsLives = true; // the mode counts lives
    bool timeLimit = false;
    float secondsLeft = 0.0f;

    // The viewed craft.
    Vec3 craftPosition { 0, 1100, 0 };
    Quaternion craftOrientation, craftPlace;
    Quaternion slotPlaces[Slots], slotFacings[Slots];
    bool slotPrisoners[Slots] = {};
    float planetSpin = 0.0f;
    float hitFlashes[6] = {};
    Blip blips[MaxBlips];
    int blipCount = 0;

    int weapon = 0; // 0..5
    bool weaponReady = true;
    float power = 0.0f, fuel = 0.0f, health = 1.0f, weakestHealth = 1.0f;
    float speed = 0.0f;
    int jumps = 0;
    float charge = 1.0f; // of the selected ordnance pod; 1 when none charges

    // Objects marked on the screen: the world point, its kind's name.
    struct Target {
        bool present = false;
        const void *identity = nullptr; // a change restarts the candidate box
        Vec3 position;
        const char *typeName = "";
    };
    Target candidate, lockTarget, podSelect;

    // The viewed participant's message list; none shows no lines.
    const MessageList *messages = nullptr;

    // The viewed participant's queued clip for the movie screen, and what
    // clears it once the screen has shown it; none shows no screen.
    MmvClip *clip = nullptr;
    std::function<void()> clearClip;
};

// A textured quad or fan built once, with the colour written into its
// display list when it changes.
struct HudShape {
    Mesh mesh;
    Material material;
    std::uint32_t color = 0xFFFFFFFF;
    bool ready = false;

    void Draw();
    void SetColor(std::uint32_t argb);
};

// Pure rules of the elements, also used by the tests.
namespace HudRules {
// u: the screen's height / 600.
float Unit(float screenHeight);
// The text and alpha of the timer for seconds left; alpha 0 without a limit.
std::string TimerText(float secondsLeft);
float TimerAlpha(bool timeLimit, float secondsLeft);
// Distance fade: m in 0..1 from the distance and the camera's distance from
// the planet's centre (inside the planet the horizon is taken as at 0).
float FadeAmount(float distance, float cameraRadius);
// A globe blip's alpha factor for a craft state and the blink.
float BlipAlpha(int state, bool blinkOn);
// The name the markers show for an object of a pod kind ("" outside 0..14).
const char *ObjectTypeName(int kind);
} // namespace HudRules

class Hud : public HudAssets {
public:
    Hud();
    ~Hud() override;

    bool Load(GameData &data) override;
    void Restore() override;
    // Gives up the display lists (device lost).
    void Release();
    // Element state back to rest when a match screen is left.
    void Reset();
    // The elements' updates and drawing for the viewed participant.
    void Update(const HudView &view, float dt);
    void Draw(const HudView &view);

    // Pieces the cockpit's pages draw at their own place (the current world
    // matrix, in 2-D drawing): the message lines with the prompt at (x - 10,
    // y + 18 (lines - 1)) and line 0 beside it; the globe's planet alone,
    // flattened, turned by angle, with the bezel; the ship-status panel as a
    // picture, all gauges full, the torch's icon and speed "000". The lines
    // are drawn at the text scale given (the match's own at 0.7).
    void DrawTextLinesAt(const MessageList *list, float x, float y, int lines, float scale = 0.7f);
    void DrawPlanet(float angle);
    void DrawStatic();

    // State the tests read.
    struct Gauges {
        float energy = 0, fuel = 0, health = 1, weakest = 1;
    };
    const Gauges &GaugeValues() const { return gauges_; }
    const std::string &TimerString() const { return timerText_; }
    float TimerAlphaValue() const { return timerAlpha_; }
    float CandidateSize() const { return candidateSize_.value; }
    const MmvClip *MovieClip() const { return movieClip_; }
    float MovieAlpha() const { return movieAlpha_; }
    // Whether the life icons show this frame: a last life in a mode that
    // counts lives blinks.
    bool LifeIconsShown() const { return !(lives_ == 1 && countsLives_ && !lifeBlink_.on); }

private:
    struct ScreenMark {
        bool shown = false;
        Vec2 point;
        float distance = 0.0f;
        std::string name;
    };

    void LoadShapes(GameData &data);
    void DrawGlobe(const HudView &view, float u);
    void DrawShipStatus(float u);
    void DrawPanel(const Gauges &values, int weapon, bool icon, int speed, bool numbers);
    void DrawTextLines(const HudView &view, float u);
    void DrawCandidate(float u);
    void DrawMarkers(float u);
    void DrawNameTags(const HudView &view, float u);
    void DrawLifeIcons(float u);
    void DrawScoreboard(const HudView &view, float u);
    void DrawTimer(float u);
    void UpdateMovie(const HudView &view, float dt);
    void StopMovie();
    void DrawMovie(float u);
    ScreenMark Project(const HudView::Target &target, float lift) const;
    void Text(const char *text, float x, float y, float scale, const Color &color);

    Font *font_ = nullptr;
    Mesh *planet_ = nullptr; // the game data's
    HudShape globeBezel_, blips_[BlipShapeCount], statusDisc_, statusBezel_, weaponIcons_[6],
        candidateBox_, markerA_, markerB_, lifeIcon_, movieScreen_;

    BlinkTimer globeBlink_, warningBlink_, weaponBlink_, lifeBlink_;
    Gauges gauges_;
    int speed_ = 0, jumps_ = 0, chargePercent_ = 0, weapon_ = 0;
    bool weaponReady_ = true;
    float phase_ = 0.0f;
    RateIntegrator candidateSize_;
    const void *candidateIdentity_ = nullptr;
    ScreenMark candidate_, markA_, markB_;
    ScreenMark tags_[HudView::Slots];
    int lives_ = 0;
    bool countsLives_ = true;
    std::string timerText_;
    float timerAlpha_ = 0.0f;
    float cameraRadius_ = 0.0f;
    // The movie screen: the clip it plays, its sound and its fade.
    MmvClip *movieClip_ = nullptr;
    std::function<void()> movieClear_;
    Sample movieSound_;
    bool movieSoundLoaded_ = false;
    float movieAlpha_ = 0.0f;
};
