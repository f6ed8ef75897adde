/*
 * Turns a per-frame HudView into a 2-D overlay on top of the scene. Load builds the shapes,
 * Restore and Release remake or give up their display copies, and Update smooths, projects and
 * times the values that Draw then shows. Draw also reads the view itself for the globe, messages,
 * names and scores, so the two calls belong together on the same view, Update first. Screen
 * positions run from the centre with y up, with layout sizes scaled by the unit u. Elements nest
 * their frames on the display's World matrix stack and must pop exactly what they pushed.
 */
#include "ui/hud.h"

#include "core/gamedata.h"
#include "display/bitmap.h"
#include "display/display.h"
#include "display/font.h"
#include "sound/mmv_clip.h"
#include "sound/sound_system.h"
#include "ui/message_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float Pi = 3.14159265f;
constexpr float Degree = Pi / 180.0f;
constexpr float TagTurn = -0.5236f; // -30 degrees

Color WithAlpha(Color c, float a)
{
    c.a = a;
    return c;
}

// Without an asset registry the fallback is a half-bright opaque green, so callers need no null
// check. The index itself is not checked.
Color Asset(int which)
{
    return TheAssets ? TheAssets->colors[which] : Color { 0.0f, 0.5f, 0.0f, 1.0f };
}

// A bitmap of the game data into the material, or a report that it is missing.
bool LoadTexture(GameData &data, Material &material, const char *name)
{
    // The name is set even when the bitmap is not found. The returned flag becomes the shape's
    // textured setting, so a shape with a missing bitmap is still built and shows its plain vertex
    // colour.
    material.SetName(name);
    material.lit = 0;
    if (Bitmap *bitmap = data.Get<Bitmap>(NodeType::Bitmap, name)) {
        material.texture.Copy(*bitmap);
        return true;
    }
    if (TheAssets) {
        TheAssets->ReportMissing("bitmap", name);
    }
    return false;
}

// Last step of both builders, after positions, UVs and faces are in the mesh. The recorded colour
// must match the vertices, because SetColor skips a colour equal to it.
void FinishShape(HudShape &shape, bool textured, std::uint32_t argb)
{
    Mesh &mesh = shape.mesh;
    mesh.SetMaterial(0, &shape.material);
    mesh.SetVertexColors(true);
    mesh.SetNormals(false);
    mesh.SetTextured(textured);
    mesh.SetAllColors(argb);
    mesh.ComputeBounds();
    shape.color = argb;
    // Without a display the shape stays not ready and Draw skips it. The mesh keeps its vertices,
    // so Rebuild can prepare it later.
    shape.ready = TheDisplay && TheDisplay->PrepareModel(mesh, false);
}

// A quad from (x0, y0) to (x1, y1) showing the texture region (u0, v0)-(u1, v1),
// in the screen's plane, or, for the globe's blips, in the plane tangent to
// the unit sphere at its top (y taken along -z).
void BuildQuad(HudShape &shape, bool textured, float x0, float y0, float x1, float y1,
    std::uint32_t argb, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1,
    bool tangent = false)
{
    Mesh &mesh = shape.mesh;
    mesh.Create(4, 1, 0, 1, true);
    auto at = [tangent](float x, float y) {
        return tangent ? Vec3 { x, 0, -y } : Vec3 { x, y, 0 };
    };
    mesh.SetPosition(0, at(x0, y1));
    mesh.SetPosition(1, at(x1, y1));
    mesh.SetPosition(2, at(x1, y0));
    mesh.SetPosition(3, at(x0, y0));
    // The first two corners are the upper edge (y1) and take v0, so v runs down the picture while
    // y runs up.
    mesh.SetUV(0, u0, v0);
    mesh.SetUV(1, u1, v0);
    mesh.SetUV(2, u1, v1);
    mesh.SetUV(3, u0, v1);
    mesh.SetQuad(0, 0, 1, 2, 3);
    FinishShape(shape, textured, argb);
}

// A disc of the given segments, its texture spread over the unit square.
void BuildDisc(HudShape &shape, bool textured, int segments, float radius, std::uint32_t argb)
{
    Mesh &mesh = shape.mesh;
    // Vertex 0 is the hub and the rim follows from 1, so 12 segments need 13 vertices and 12
    // triangles.
    mesh.Create(segments + 1, 1, segments, 0, true);
    mesh.SetPosition(0, { 0, 0, 0 });
    mesh.SetUV(0, 0.5f, 0.5f);
    for (int i = 0; i < segments; i++) {
        float a = 2.0f * Pi * float(i) / float(segments);
        float x = std::cos(a), y = std::sin(a);
        mesh.SetPosition(i + 1, { radius * x, radius * y, 0 });
        // The UVs follow the unit circle and not the radius, so the disc shows the same part of
        // the texture at any size.
        mesh.SetUV(i + 1, 0.5f + 0.5f * x, 0.5f - 0.5f * y);
    }
    for (int i = 0; i < segments; i++) {
        // The modulo closes the disc: with 12 segments the last triangle, i = 11, joins rim vertex
        // 12 back to rim vertex 1.
        mesh.SetTriangle(i, 0, 1 + (i + 1) % segments, 1 + i);
    }
    FinishShape(shape, textured, argb);
}

// The device copy again: rebuilt when it was kept, made anew when it was
// given up.
void Rebuild(HudShape &shape)
{
    // A vertex count of zero means the shape was not built yet, so there is nothing to send to the
    // display.
    if (!TheDisplay || shape.mesh.VertexCount() == 0) {
        return;
    }
    if (shape.ready) {
        TheDisplay->RestoreModel(shape.mesh);
    } else {
        shape.ready = TheDisplay->PrepareModel(shape.mesh, false);
    }
}

// Gives up the display list and the display's hold on the material.
void FreeShape(HudShape &shape)
{
    if (!TheDisplay) {
        return;
    }
    // Clearing ready stops Draw from using the freed list and makes a second call harmless. The
    // mesh data stays, which lets Rebuild prepare the shape again.
    if (shape.ready) {
        TheDisplay->FreeDisplayList(shape.mesh, shape.mesh.root);
        shape.ready = false;
    }
    if (shape.material.displaySlot) {
        TheDisplay->UnlinkMaterial(shape.material);
    }
}

// A ring sector from angle a0 to a1 (radians, counter-clockwise) between the
// radii, drawn in the display's colour.
void DrawBand(float a0, float a1, float inner, float outer)
{
    // The arc is cut into flat pieces of 10 degrees, the last one shortened to end at a1; a 60
    // degree sector takes six. The small tolerance keeps rounding in the summed angle from adding
    // a sliver at the end. If a1 is not beyond a0, as for an empty gauge, nothing is drawn.
    constexpr float Step = 10.0f * Degree;
    for (float a = a0; a < a1 - 1e-4f; a += Step) {
        float b = std::min(a + Step, a1);
        const Vec3 quad[4] = { { inner * std::cos(a), inner * std::sin(a), 0 },
            { outer * std::cos(a), outer * std::sin(a), 0 },
            { outer * std::cos(b), outer * std::sin(b), 0 },
            { inner * std::cos(b), inner * std::sin(b), 0 } };
        TheDisplay->DrawFan(quad, 4);
    }
}

// The slot of the viewed participant: its index counts occupied slots only.
int ViewedSlot(const HudView &view)
{
    for (int i = 0, n = 0; i < HudView::Slots; i++) {
        // The count moves on at occupied slots alone, because && skips n++ for the others. With
        // slots 0, 2 and 5 occupied, viewed = 1 gives slot 2. An index past the last occupied slot
        // ends in -1, which makes Update and Draw do nothing.
        if (view.slots[i].occupied && n++ == view.viewed) {
            return i;
        }
    }
    return -1;
}

// This is the conjugate, which equals the inverse for unit quaternions only, so q must be
// normalized.
Quaternion Inverse(const Quaternion &q)
{
    return { q.w, -q.x, -q.y, -q.z };
}

} // namespace

// ---- HudShape ----

void HudShape::Draw()
{
    if (ready) {
        TheDisplay->DrawModel(mesh);
    }
}

// Does nothing on a shape that is not ready, and the colour is then not remembered either.
// Comparing with the last colour avoids locking and rewriting the display list when nothing
// changed.
void HudShape::SetColor(std::uint32_t argb)
{
    if (!ready || argb == color) {
        return;
    }
    color = argb;
    // The mesh's own vertices change along with the display list, so that a list made from the
    // mesh later starts with the current colour.
    mesh.SetAllColors(argb);
    if (TheDisplay->LockDisplayList(*mesh.root)) {
        for (int i = 0; i < mesh.VertexCount(); i++) {
            TheDisplay->SetVertexColor(i, argb);
        }
        TheDisplay->UnlockDisplayList();
    }
}

// ---- rules ----

namespace HudRules {

float Unit(float screenHeight)
{
    return screenHeight * 0.0016666667f;
}

std::string TimerText(float secondsLeft)
{
    // The time is cut to whole tenths first and split after that, so no part can round up to 60
    // seconds. For 75.39 seconds that is 753 tenths: 753 / 600 = 1 minute, 75 % 60 = 15 seconds
    // and 3 tenths, giving " 1:15.3". Zero and negative times give " 0:00.0".
    int tenths = secondsLeft > 0.0f ? TruncateToInt(secondsLeft * 10.0f) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%2d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

// Faint while there is plenty of time, then rising to full as it runs out. The slope meets both
// ends without a jump: 60 seconds gives 1 - 40 * 0.0175 = 0.3, 40 seconds gives 0.65 and 20
// seconds gives 1.
float TimerAlpha(bool timeLimit, float t)
{
    if (!timeLimit) {
        return 0.0f;
    }
    if (t > 60.0f) {
        return 0.3f;
    }
    if (t >= 20.0f) {
        return 1.0f - (t - 20.0f) * 0.0175f;
    }
    return 1.0f;
}

float FadeAmount(float distance, float cameraRadius)
{
    // The root is the length of the tangent from the camera to a sphere of radius 1000, the
    // distance to the horizon; max keeps it real for a camera inside. The constant added carries
    // the range beyond the horizon. At camera radius 1100 the reach is about 916.5, so a distance
    // of 508.3 fades by one half. DrawNameTags repeats this formula, so change both together.
    float reach = std::sqrt(std::max(cameraRadius * cameraRadius - 1000000.0f, 0.0f)) + 458.25757f;
    if (distance <= 100.0f || reach <= 100.0f) {
        return distance <= 100.0f ? 0.0f : 1.0f;
    }
    return std::clamp((distance - 100.0f) / (reach - 100.0f), 0.0f, 1.0f);
}

// State 1 is steady and the other states show in the on phase of the blink alone: 2 at half
// strength, 3 at a quarter and 0 at full. DrawGlobe multiplies the blip colour's alpha by this,
// and a result of zero skips the blip.
float BlipAlpha(int state, bool blinkOn)
{
    if (state == 1) {
        return 1.0f;
    }
    if (!blinkOn) {
        return 0.0f;
    }
    return state == 2 ? 0.5f : state == 3 ? 0.25f : 1.0f;
}

const char *ObjectTypeName(int kind)
{
    // The position in the table is the kind's number, so the order must not change, and the bound
    // below must follow the table's length.
    static const char *const names[15] = { "MainPod", "CargoPod", "SolarPanel", "EnginePod",
        "FuelPod", "CannonPod", "BombPod", "MinePod", "MissilePod", "TurretPod", "CASTLE",
        "Satellite", "SAUCER", "ClusterPod", "Prisoner" };
    return kind >= 0 && kind < 15 ? names[kind] : "";
}

} // namespace HudRules

// ---- Hud ----

Hud::Hud()
{
    globeBlink_.SetPeriods(0.2f, 0.1f);
    warningBlink_.SetPeriods(0.125f, 0.125f);
    weaponBlink_.SetPeriods(0.1f, 0.1f);
    lifeBlink_.SetPeriods(0.2f, 0.1f);
    candidateSize_.rate = 7.0f;
    candidateSize_.minimum = 0.0f;
    // Full size is 1. DrawCandidate waits for a value above 0.9999 before it writes the text, so a
    // lower maximum would hide the name and distance for good.
    candidateSize_.maximum = 1.0f;
    // Ten seconds of silence that a clip's sound is converted into.
    movieSound_.CreateSilentSeconds(FormatCode(8, 1), 22050, 10.0f);
    movieSound_.SetVolume(1.0f);
}

// The movie is stopped before its sample is freed, so the sound system is not left playing it.
// Release passes over the movie screen, which is why that shape is freed separately at the end.
Hud::~Hud()
{
    StopMovie();
    if (movieSoundLoaded_ && TheSoundSystem) {
        TheSoundSystem->FreeSample(&movieSound_);
    }
    Release();
    FreeShape(movieScreen_);
}

// Missing assets are reported but do not fail the load, and the result is always true. The font
// kept here is a fallback for Draw, which looks up the current one each frame. The sound sample is
// loaded once and kept through later loads.
bool Hud::Load(GameData &data)
{
    font_ = TheAssets ? TheAssets->currentFonts[FontHUDMedium] : nullptr;
    planet_ = data.Get<Mesh>(NodeType::Model, "HudGlobe");
    if (planet_ && TheDisplay) {
        TheDisplay->PrepareModel(*planet_, true);
    } else if (!planet_ && TheAssets) {
        TheAssets->ReportMissing("model", "HudGlobe");
    }
    LoadShapes(data);
    if (!movieSoundLoaded_ && TheSoundSystem) {
        movieSoundLoaded_ = TheSoundSystem->LoadSample(&movieSound_, false, false);
    }
    return true;
}

void Hud::LoadShapes(GameData &data)
{
    Release(); // a second load builds everything again
    // The overlay colour is written into the box, markers and life icon with alpha 1. These shapes
    // are not recoloured afterwards, so a change of the registry's colour reaches them at the next
    // load.
    const std::uint32_t ink = PackArgb(WithAlpha(Asset(ColorHUDOverlay), 1.0f));
    // Globe map: the bezel and the blip atlas, 2 x 2 shapes.
    bool t = LoadTexture(data, globeBezel_.material, "GlobeMapBezel");
    BuildQuad(globeBezel_, t, -1, -1, 1, 1, 0xFFFFFFFF);
    for (int s = 0; s < BlipShapeCount; s++) {
        t = LoadTexture(data, blips_[s].material, "RadarBlips");
        // Picks the atlas cell, column from the remainder and row from the quotient: shape 2
        // starts at (0, 0.5) and shape 3 at (0.5, 0.5).
        float u0 = float(s % 2) * 0.5f, v0 = float(s / 2) * 0.5f;
        BuildQuad(blips_[s], t, -0.06f, -0.06f, 0.06f, 0.06f, 0xFFFFFFFF, u0, v0, u0 + 0.5f,
            v0 + 0.5f, true);
    }
    // Ship status: the background disc, the bezel and the weapon icons.
    t = LoadTexture(data, statusDisc_.material, "ShipStatusBackground");
    BuildDisc(statusDisc_, t, 12, 0.96875f, 0xFFFFFFFF);
    t = LoadTexture(data, statusBezel_.material, "ShipStatusBezel");
    BuildQuad(statusBezel_, t, -1, -1, 1, 1, 0xFFFFFFFF);
    for (int w = 0; w < 6; w++) {
        char name[32];
        std::snprintf(name, sizeof name, "ShipStatusWeapon%d", w);
        t = LoadTexture(data, weaponIcons_[w].material, name);
        // The icon is centred on (-0.25, -0.84) in panel units, where the bezel spans -1 to 1, so
        // it needs no frame of its own in DrawPanel.
        BuildQuad(weaponIcons_[w], t, -0.25f - 0.16f, -0.84f - 0.16f, -0.25f + 0.16f,
            -0.84f + 0.16f, 0xFFFFFFFF);
    }
    // Candidate box and the two markers share "CandidateInfo".
    t = LoadTexture(data, candidateBox_.material, "CandidateInfo");
    BuildQuad(candidateBox_, t, -35, -35, 35, 35, ink);
    t = LoadTexture(data, markerA_.material, "CandidateInfo");
    BuildQuad(markerA_, t, -4, -4, 4, 4, ink, 0.8072f, 0.0884f, 0.9272f, 0.2084f);
    t = LoadTexture(data, markerB_.material, "CandidateInfo");
    BuildQuad(markerB_, t, -4, -4, 4, 4, ink, 0.8072f, 0.0884f, 0.9272f, 0.2084f);
    t = LoadTexture(data, lifeIcon_.material, "IconPlayer");
    BuildQuad(lifeIcon_, t, 0, 0, 1, 1, ink);
    // The movie screen: made in code, empty until clips play on it.
    if (!movieScreen_.ready) {
        movieScreen_.material.SetName("HUDMovieScreen");
        movieScreen_.material.lit = 0;
        movieScreen_.material.texture.Create(PixelFormat::A4R4G4B4, 128, 128);
        // The quad runs from x = -1 to 0, so its origin is the right edge and a wider clip grows
        // to the left. Its colour starts with alpha 0.
        BuildQuad(movieScreen_, true, -1, -0.5f, 0, 0.5f, 0x00FFFFFF);
    }
}

void Hud::Restore()
{
    if (planet_ && TheDisplay) {
        TheDisplay->RestoreModel(*planet_);
    }
    // Shapes are listed by hand here and in Release; a new HudShape member must be added to both,
    // or it will not come back after the display lists are given up.
    for (HudShape *s : { &globeBezel_, &statusDisc_, &statusBezel_, &candidateBox_, &markerA_,
             &markerB_, &lifeIcon_, &movieScreen_ }) {
        Rebuild(*s);
    }
    for (HudShape &s : blips_) {
        Rebuild(s);
    }
    for (HudShape &s : weaponIcons_) {
        Rebuild(s);
    }
}

// The movie screen is not included: LoadShapes reuses it and the destructor frees it.
void Hud::Release()
{
    for (HudShape *s : { &globeBezel_, &statusDisc_, &statusBezel_, &candidateBox_, &markerA_,
             &markerB_, &lifeIcon_ }) {
        FreeShape(*s);
    }
    for (HudShape &s : blips_) {
        FreeShape(s);
    }
    for (HudShape &s : weaponIcons_) {
        FreeShape(s);
    }
}

void Hud::Reset()
{
    for (BlinkTimer *b : { &globeBlink_, &warningBlink_, &weaponBlink_, &lifeBlink_ }) {
        b->Reset(false);
    }
    // Energy and fuel go back to 0 and both health gauges to 1, so in the next match the first two
    // climb from empty at the smoothing rate of Update.
    gauges_ = Gauges {};
    candidateSize_.value = 0.0f;
    candidateIdentity_ = nullptr;
    timerText_.clear();
    timerAlpha_ = 0.0f;
    StopMovie();
}

// Turns a world point into a mark in centred screen coordinates. An absent target, no display or a
// projection of zero or less gives a default mark, which the drawing methods skip.
Hud::ScreenMark Hud::Project(const HudView::Target &target, float lift) const
{
    ScreenMark mark;
    if (!target.present || !TheDisplay) {
        return mark;
    }
    Vec3 p = target.position;
    if (lift != 0.0f) {
        Vec3 up = p;
        // Lengthening the vector from the planet's centre raises the point straight up from the
        // surface: a lift of 4 at radius 1100 gives 1104.
        up.SetLength(p.Length() + lift);
        p = up;
    }
    Vec3 screen;
    if (TheDisplay->ProjectPoint(p, screen) <= 0.0f) {
        return mark;
    }
    Matrix camera = TheDisplay->GetCamera();
    Vec3 eye;
    camera.GetTranslation(eye);
    mark.shown = true;
    // Moves the origin from the top left corner to the centre and turns y upward. On an 800 x 600
    // screen, (0, 0) becomes (-400, 300).
    mark.point = { screen.x - TheDisplay->HalfWidth, TheDisplay->HalfHeight - screen.y };
    // Measured to the target itself and not to the lifted point, so the lift does not alter the
    // distance fade.
    mark.distance = eye.Distance(target.position);
    mark.name = target.typeName ? target.typeName : "";
    return mark;
}

// Advances the state that Draw shows. Without a viewed participant it returns before touching
// anything, so timers and gauges hold their last values.
void Hud::Update(const HudView &view, float dt)
{
    const int viewedSlot = ViewedSlot(view);
    if (!view.present || viewedSlot < 0) {
        return;
    }
    globeBlink_.Advance(dt);
    // Ship status: the selected weapon's icon blinks while it is not ready.
    weapon_ = std::clamp(view.weapon, 0, 5);
    weaponReady_ = view.weaponReady;
    weaponBlink_.Advance(dt);
    warningBlink_.Advance(dt);
    // Exponential smoothing with a time constant of 0.25 seconds: a step of that length closes
    // about 63 percent of the gap. Taking k from dt makes the speed of the gauges independent of
    // the frame rate.
    float k = 1.0f - std::exp(-dt / 0.25f);
    // The factors bring the inputs to the gauge's 0 to 1 range: power 8 or fuel 2 is a full gauge.
    gauges_.energy = Lerp(gauges_.energy, view.power * 0.125f, k);
    gauges_.fuel = Lerp(gauges_.fuel, view.fuel * 0.5f, k);
    gauges_.health = Lerp(gauges_.health, view.health, k);
    gauges_.weakest = Lerp(gauges_.weakest, view.weakestHealth, k);
    speed_ = TruncateToInt(view.speed);
    jumps_ = view.jumps;
    // Zero means no number: DrawPanel prints the percentage only above 0. A charge of 0.456 shows
    // as 45, and a finished one disappears.
    chargePercent_ = view.charge < 1.0f ? TruncateToInt(view.charge * 100.0f) : 0;
    // Candidate box: a new candidate grows from nothing.
    if (view.candidate.identity != candidateIdentity_) {
        candidateIdentity_ = view.candidate.identity;
        candidateSize_.value = 0.0f;
    }
    candidate_ = Project(view.candidate, 0.0f);
    candidateSize_.Advance(dt);
    markB_ = Project(view.podSelect, 0.0f);
    markA_ = Project(view.lockTarget, 4.0f);
    // Name tags: every other occupied slot's craft.
    int firstLocal = -1;
    for (int i = 0; i < HudView::Slots; i++) {
        const HudView::Participant &p = view.slots[i];
        if (p.occupied && p.local && !p.computer && firstLocal < 0) {
            firstLocal = i;
        }
    }
    for (int i = 0; i < HudView::Slots; i++) {
        const HudView::Participant &p = view.slots[i];
        tags_[i] = {};
        // The viewed craft loses its tag only when it is also the first local human's. When some
        // other slot is viewed, that craft is tagged too. The tag was cleared just above, so a
        // slot that empties does not keep an old mark.
        if (!p.occupied || (i == viewedSlot && i == firstLocal)) {
            continue;
        }
        HudView::Target t { true, nullptr, p.position, p.name };
        tags_[i] = Project(t, 0.0f);
    }
    if (TheDisplay) {
        Vec3 eye;
        TheDisplay->GetCamera().GetTranslation(eye);
        // Used by the distance fades and to decide whether name tags show at all. Without a
        // display the previous value stays.
        cameraRadius_ = eye.Length();
    }
    // Life icons and timer.
    const HudView::Participant &me = view.slots[viewedSlot];
    lives_ = me.enemy ? 0 : std::max(me.lives, 0);
    countsLives_ = view.countsLives;
    lifeBlink_.Advance(dt);
    timerAlpha_ = HudRules::TimerAlpha(view.timeLimit, view.secondsLeft);
    timerText_ = view.timeLimit ? HudRules::TimerText(view.secondsLeft) : "";
    // Phase of the blinking message prompt, at 10 radians a second or about 0.63 seconds a cycle.
    // Wrapping at a full turn keeps the float from growing and losing precision.
    phase_ = std::fmod(phase_ + 10.0f * dt, 2.0f * Pi);
    UpdateMovie(view, dt);
}

// Can be called with no clip playing. The clear function is dropped without being called; that is
// left to UpdateMovie at the end of a fade.
void Hud::StopMovie()
{
    if (movieClip_) {
        movieClip_->Stop();
        if (movieSoundLoaded_ && TheSoundSystem) {
            TheSoundSystem->StopSample(&movieSound_);
        }
    }
    movieClip_ = nullptr;
    movieClear_ = nullptr;
    movieAlpha_ = 0.0f;
}

void Hud::UpdateMovie(const HudView &view, float dt)
{
    Bitmap &picture = movieScreen_.material.texture;
    // A view without a clip does not interrupt the current one, which plays on and fades by
    // itself.
    if (view.clip != movieClip_ && view.clip) {
        // A new clip replaces the playing one and starts with its sound.
        StopMovie();
        movieClip_ = view.clip;
        movieClear_ = view.clearClip;
        movieClip_->Start(picture, movieSound_);
        if (movieSoundLoaded_ && TheSoundSystem) {
            // Start is handed the sample, so the reload has to come after it and before the play
            // call.
            TheSoundSystem->ReloadSample(&movieSound_);
            TheSoundSystem->PlaySample(&movieSound_);
        }
        if (TheDisplay) {
            TheDisplay->UpdateTexture0(movieScreen_.material);
        }
        // The alpha is still 0 here from StopMovie. The fade in begins with the next update and
        // takes 0.2 seconds; the fade out below takes 0.5.
        return;
    }
    if (!movieClip_) {
        return;
    }
    if (movieClip_->IsPlaying()) {
        if (movieClip_->AdvanceBy(PictureOf(picture), dt) && TheDisplay) {
            TheDisplay->UpdateTexture0(movieScreen_.material);
        }
        movieAlpha_ = std::min(movieAlpha_ + 5.0f * dt, 1.0f);
        return;
    }
    // Ended: fade out, then give the clip back.
    movieAlpha_ -= 2.0f * dt;
    if (movieAlpha_ < 0.0f) {
        // The function is moved out first because StopMovie empties the member, and called last so
        // that it finds the movie state already cleared. If the view kept offering the same clip
        // after this, the next update would start it again.
        std::function<void()> clear = std::move(movieClear_);
        StopMovie();
        if (clear) {
            clear();
        }
    }
}

void Hud::DrawMovie(float u)
{
    if (!movieClip_ || !movieScreen_.ready) {
        return;
    }
    const float alpha = std::clamp(movieAlpha_, 0.0f, 1.0f);
    // Rounds alpha to a byte and puts it above white: 0.5 gives 128, so the colour is 0x80FFFFFF.
    movieScreen_.SetColor(std::uint32_t(alpha * 255.0f + 0.5f) << 24 | 0x00FFFFFFu);
    MatrixStack &world = TheDisplay->World;
    const float height = 132.6f * u;
    world.PushTranslate(
        { TheDisplay->HalfWidth - 188.0f * u, 95.0f * u - TheDisplay->HalfHeight, 0 });
    world.PushScaleXYZ({ height * movieClip_->Aspect(), height, 1.0f });
    movieScreen_.Draw();
    world.Pop(2);
}

void Hud::Text(const char *text, float x, float y, float scale, const Color &color)
{
    TheDisplay->SetTextScale(scale);
    TheDisplay->SetColor(color);
    TheDisplay->DrawText(text, x, y);
}

// Elements are drawn without a depth test, so their order decides what covers what: name tags lie
// lowest and the movie on top. An element drawn elsewhere in the list changes the overlap.
void Hud::Draw(const HudView &view)
{
    if (!view.present || ViewedSlot(view) < 0 || !TheDisplay) {
        return;
    }
    const float u = HudRules::Unit(float(TheDisplay->Height));
    TheDisplay->SetFog(false);
    TheDisplay->Set2D(true);
    TheDisplay->SetZTest(false);
    TheDisplay->SetZWrite(false);
    TheDisplay->SetLighting(false);
    TheDisplay->SetAlphaBlend(true);
    TheDisplay->SetCullMode(0);
    TheDisplay->SetFont(TheAssets && TheAssets->currentFonts[FontHUDMedium]
            ? TheAssets->currentFonts[FontHUDMedium]
            : font_);
    TheDisplay->SetTextStyle(TextPlain);
    DrawNameTags(view, u);
    DrawCandidate(u);
    DrawMarkers(u);
    DrawGlobe(view, u);
    DrawShipStatus(u);
    DrawTextLines(view, u);
    DrawLifeIcons(u);
    DrawScoreboard(view, u);
    DrawTimer(u);
    DrawMovie(u);
    // Puts back 2-D mode, depth and culling. Fog, lighting and blending stay as set above.
    TheDisplay->Set2D(false);
    TheDisplay->SetZTest(true);
    TheDisplay->SetZWrite(true);
    TheDisplay->SetCullMode(2);
}

void Hud::DrawGlobe(const HudView &view, float u)
{
    MatrixStack &world = TheDisplay->World;
    const float w2 = TheDisplay->HalfWidth, h2 = TheDisplay->HalfHeight;
    // This outer frame, with the bezel as the unit square's extent, lasts to the end of the method
    // because the hit sectors use it too. The map's four further frames sit inside it and are
    // popped before those.
    world.PushTranslate({ 94.0f * u - w2, 95.0f * u - h2, 0.0f });
    world.PushScale(78.0f * u);
    globeBezel_.Draw();
    // The map frame: the viewed craft's side of the planet faces the screen.
    Matrix turn;
    turn.RotateX(-90.0f * Degree);
    world.PushMultiply(turn);
    world.PushScale(0.859375f);
    // The rotation pushed last acts first on a point: the craft's place is undone, then its
    // orientation, which brings its own spot to the middle of the map.
    world.PushRotate(Inverse(view.craftOrientation));
    world.PushRotate(Inverse(view.craftPlace));
    // The horizon ring.
    world.PushRotateY(Pi - std::atan2(view.craftPosition.x, view.craftPosition.z));
    // Nineteen points 10 degrees apart run from 0 to 180 degrees, half a great circle.
    Vec3 horizon[19];
    for (int i = 0; i < 19; i++) {
        float a = float(i) * 10.0f * Degree;
        horizon[i] = { std::cos(a), 0.0f, std::sin(a) };
    }
    TheDisplay->SetColor(WithAlpha(Asset(ColorHUDOverlay), 0.2f));
    TheDisplay->DrawLineStrip(horizon, 19);
    world.Pop();
    if (planet_) {
        world.PushRotateY(view.planetSpin);
        TheDisplay->DrawModel(*planet_);
        world.Pop();
        // Switched off again so that the blips and rings are unlit whatever the planet's model
        // left set.
        TheDisplay->SetLighting(false);
    }
    auto blip
        = [&](const Quaternion &place, const Quaternion &facing, int shape, Color c, float scale) {
              if (c.a <= 0.0f) {
                  return;
              }
              world.PushPlaceOnSphere(place, 1.0f);
              world.PushRotate(facing);
              world.PushScale(scale);
              HudShape &s = blips_[std::clamp(shape, 0, BlipShapeCount - 1)];
              // Blips of one kind share a single shape, so its colour has to be set right before
              // the draw.
              s.SetColor(PackArgb(c));
              s.Draw();
              world.Pop(3);
          };
    // A castle's shield: a ring round its place on the sphere.
    auto shieldRing = [&](const Quaternion &place, Color c, float scale) {
        Vec3 points[13];
        // The thirteenth point, at 360 degrees, repeats the first and closes the ring. Its radius
        // equals the half width of a blip.
        for (int i = 0; i < 13; i++) {
            float a = float(i) * 30.0f * Degree;
            points[i] = { 0.06f * scale * std::cos(a), 0.0f, 0.06f * scale * std::sin(a) };
        }
        world.PushPlaceOnSphere(place, 1.0f);
        TheDisplay->SetColor(c);
        TheDisplay->DrawLineStrip(points, 13);
        world.Pop();
    };
    auto facing = [&](const Vec3 &p) {
        // A positive dot product means both points lie on the same half of the planet, whose
        // centre is the origin. Only the sign counts, so neither vector is normalized; a point
        // exactly on the dividing plane is left out.
        return p.x * view.craftPosition.x + p.y * view.craftPosition.y + p.z * view.craftPosition.z
            > 0.0f;
    };
    for (int i = 0; i < view.blipCount && i < HudView::MaxBlips; i++) {
        const HudView::Blip &b = view.blips[i];
        if (!facing(b.position) || (b.blinks && !globeBlink_.on)) {
            continue;
        }
        if (b.ring) {
            shieldRing(b.place, b.color, b.scale);
        } else {
            blip(b.place, b.facing, b.shape, b.color, b.scale);
        }
    }
    for (int i = 0; i < HudView::Slots; i++) {
        const HudView::Participant &p = view.slots[i];
        if (!p.occupied || !facing(p.position)) {
            continue;
        }
        // The order of the tests matters: enemy wins over computer, and computer over local. A
        // remote human gets the opponent's colour.
        int which = p.enemy ? ColorRadarBlipIndigo
            : p.computer    ? ColorRadarBlipOpponent
            : p.local       ? ColorRadarBlipPlayer
                            : ColorRadarBlipOpponent;
        Color c = Asset(which);
        c.a *= HudRules::BlipAlpha(p.state, globeBlink_.on);
        blip(view.slotPlaces[i], view.slotFacings[i], BlipCraft, c, 1.0f);
        if (view.slotPrisoners[i]) {
            // Takes the craft blip's final alpha, so the prisoner's mark blinks and vanishes with
            // it, and is drawn afterwards to lie on top.
            blip(view.slotPlaces[i], view.slotFacings[i], BlipPrisoner,
                WithAlpha(Asset(ColorRadarBlipPrisoner), c.a), 0.6f);
        }
    }
    world.Pop(4);
    // The hit sectors on the bezel, one per 60 degrees.
    for (int s = 0; s < 6; s++) {
        float f = view.hitFlashes[s];
        if (f > 0.0f) {
            // A flash of 0.5 or more is fully opaque and then fades: 0.25 gives alpha 0.5. Sector
            // 0 covers 60 to 120 degrees, the top of the bezel, and the rest follow
            // counter-clockwise.
            TheDisplay->SetColor(WithAlpha(ColorYellow, std::min(1.0f, 2.0f * f)));
            float a = float(s) * 60.0f * Degree + 60.0f * Degree;
            DrawBand(a, a + 60.0f * Degree, 0.88f, 1.0f);
        }
    }
    world.Pop(2);
}

void Hud::DrawShipStatus(float u)
{
    MatrixStack &world = TheDisplay->World;
    const float w2 = TheDisplay->HalfWidth, h2 = TheDisplay->HalfHeight;
    world.PushTranslate({ w2 - 95.0f * u, 95.0f * u - h2, 0.0f });
    world.PushScale(78.0f * u);
    // The icon stays on when the weapon is ready; otherwise the blink timer decides.
    DrawPanel(gauges_, weapon_, weaponReady_ || weaponBlink_.on, speed_, true);
    world.Pop(2);
}

// Sets no display state and makes no check for a display, so the caller must have one in 2-D mode.
// Full gauges keep the red warning from showing.
void Hud::DrawStatic()
{
    DrawPanel(Gauges { 1, 1, 1, 1 }, 0, true, 0, false);
}

void Hud::DrawPanel(const Gauges &values, int weapon, bool icon, int speed, bool numbers)
{
    // Four gauges of up to 120 degrees, nested, from the upper left clockwise.
    struct Gauge {
        float value;
        Color color;
        float inner, outer;
        bool warns;
    };
    const Gauge gauges[4] = {
        { values.energy, { 0, 1, 1, 127.0f / 255.0f }, 0.80f, 0.94f, false },
        { values.fuel, { 1, 1, 0, 127.0f / 255.0f }, 0.66f, 0.80f, false },
        { values.health, { 0, 1, 0, 127.0f / 255.0f }, 0.52f, 0.66f, true },
        { values.weakest, { 0, 1, 0, 127.0f / 255.0f }, 0.38f, 0.52f, true },
    };
    const float start = 150.0f * Degree;
    for (const Gauge &g : gauges) {
        // The fill starts at 150 degrees and goes clockwise towards 30: a value of 0.5 covers 150
        // down to 90. The red warning then takes the unfilled rest, 90 down to 30.
        float sweep = std::clamp(g.value, 0.0f, 1.0f) * 120.0f * Degree;
        TheDisplay->SetColor(g.color);
        DrawBand(start - sweep, start, g.inner, g.outer);
        if (g.warns && g.value < 0.5f && warningBlink_.on) {
            TheDisplay->SetColor({ 1, 0, 0, 127.0f / 255.0f });
            DrawBand(start - 120.0f * Degree, start - sweep, g.inner, g.outer);
        }
    }
    if (icon) {
        weaponIcons_[std::clamp(weapon, 0, 5)].Draw();
    }
    statusDisc_.Draw();
    statusBezel_.Draw();
    char text[16];
    // The limits keep the speed at three characters, from "-99" to "999"; 7 prints as "007".
    std::snprintf(text, sizeof text, "%03d", std::clamp(speed, -99, 999));
    // The width is needed to end the number at x = 0.22, and measuring depends on the current text
    // scale, so this must come first. The scale is this small because the panel's frame is already
    // enlarged by 78 u.
    TheDisplay->SetTextScale(0.011f);
    float tw = 0, th = 0;
    TheDisplay->MeasureText2D(text, tw, th);
    Text(text, 0.22f - tw, th * 0.5f - 0.01f, 0.011f, ColorWhite);
    if (!numbers) {
        return;
    }
    const Color ink = Asset(ColorHUDOverlay);
    std::snprintf(text, sizeof text, "%d", jumps_);
    Text(text, -0.62f, -0.45f, 0.008f, ink);
    if (chargePercent_ > 0) {
        std::snprintf(text, sizeof text, "%3d%%", chargePercent_);
        Text(text, 0.28f, -0.45f, 0.008f, ink);
    }
}

void Hud::DrawTextLines(const HudView &view, float u)
{
    MatrixStack &world = TheDisplay->World;
    world.PushTranslate({ -TheDisplay->HalfWidth, 0.0f, 0.0f });
    world.PushScale(u);
    DrawTextLinesAt(view.messages, 188.0f, -260.0f, 8);
    world.Pop(2);
}

void Hud::DrawTextLinesAt(const MessageList *list, float x, float y, int n, float scale)
{
    // State is set here as well because the cockpit's pages call this without going through Draw.
    TheDisplay->SetTextStyle(TextPlain);
    TheDisplay->SetLighting(false);
    TheDisplay->SetAlphaBlend(true);
    const Color ink = Asset(ColorHUDOverlay);
    Text(">", x - 10.0f, y + 18.0f * float(n - 1), scale,
        WithAlpha(ink, 0.75f * (std::cos(phase_) + 1.0f) * 0.5f));
    if (!list) {
        return;
    }
    for (int i = 0; i < n && i < list->LineCount(); i++) {
        const MessageList::Line &line = list->LineAt(i);
        if (!line.text.empty()) {
            Text(line.text.c_str(), x, y + 18.0f * float(n - 1 - i), scale, line.color);
        }
    }
}

void Hud::DrawPlanet(float angle)
{
    MatrixStack &world = TheDisplay->World;
    if (planet_) {
        // The same factor as in DrawGlobe, so the planet fits the bezel alike.
        world.PushScaleXYZ({ 0.859375f, 0.859375f, 0.0f });
        world.PushRotateY(angle);
        TheDisplay->DrawModel(*planet_);
        world.Pop(2);
    }
    globeBezel_.Draw();
}

void Hud::DrawCandidate(float u)
{
    if (!candidate_.shown) {
        return;
    }
    MatrixStack &world = TheDisplay->World;
    world.PushTranslate({ candidate_.point.x, candidate_.point.y, 0.0f });
    // The lower limit keeps the matrix from collapsing to zero scale on the first frame of a new
    // candidate.
    world.PushScale(std::max(candidateSize_.value, 1e-4f) * u);
    candidateBox_.Draw();
    if (candidateSize_.value > 0.9999f) {
        const Color c = WithAlpha(Asset(ColorHUDOverlay), 0.65f);
        char distance[24];
        std::snprintf(distance, sizeof distance, "%dm", TruncateToInt(candidate_.distance));
        Text(candidate_.name.c_str(), 30.625f, 30.95f, 0.65f, c);
        Text(distance, 30.625f, 18.95f, 0.65f, c);
    }
    world.Pop(2);
}

void Hud::DrawMarkers(float u)
{
    MatrixStack &world = TheDisplay->World;
    const Color ink = Asset(ColorHUDOverlay);
    if (markB_.shown) {
        world.PushTranslate({ markB_.point.x, markB_.point.y, 0.0f });
        world.PushScale(u);
        world.PushRotateZ(TagTurn);
        markerB_.Draw();
        Text(markB_.name.c_str(), 4.4f, 5.6f, 0.65f, WithAlpha(ink, 0.65f));
        world.Pop(3);
    }
    if (markA_.shown) {
        // Text shrinks and fades with distance: size 0.7 and alpha 0.6 up close, 0.5 and 0.5
        // halfway, 0.3 and 0.4 at full fade.
        float m = HudRules::FadeAmount(markA_.distance, cameraRadius_);
        world.PushTranslate({ markA_.point.x, markA_.point.y, 0.0f });
        world.PushScale(u);
        markerA_.Draw();
        Text(markA_.name.c_str(), 4.4f, 5.6f, Lerp(0.7f, 0.3f, m),
            WithAlpha(ink, Lerp(0.6f, 0.4f, m)));
        world.Pop(2);
    }
}

void Hud::DrawNameTags(const HudView &view, float u)
{
    // Besides hiding the tags near or below the surface, this keeps the root below from getting a
    // negative number.
    if (cameraRadius_ < 1010.0f) {
        return;
    }
    MatrixStack &world = TheDisplay->World;
    const Color ink = Asset(ColorHUDOverlay);
    float reach = std::sqrt(cameraRadius_ * cameraRadius_ - 1000000.0f) + 458.25757f;
    for (int i = 0; i < HudView::Slots; i++) {
        const ScreenMark &tag = tags_[i];
        if (!tag.shown || tag.distance >= reach) {
            continue;
        }
        float m = HudRules::FadeAmount(tag.distance, cameraRadius_);
        // The offset is added outside the scale by u. It drops from 75 for a near craft to 1 at
        // the far end of the fade.
        world.PushTranslate({ tag.point.x, tag.point.y + Lerp(75.0f, 1.0f, m), 0.0f });
        world.PushScale(u);
        world.PushRotateZ(TagTurn);
        // The name comes from the view while the mark comes from Update, matched by slot index, so
        // both must describe the same slots.
        Text(ShowableText(view.slots[i].name).c_str(), 0.0f, 0.0f, Lerp(0.7f, 0.3f, m),
            WithAlpha(ink, Lerp(0.6f, 0.4f, m)));
        world.Pop(3);
    }
}

void Hud::DrawLifeIcons(float u)
{
    if (!LifeIconsShown()) {
        return;
    }
    MatrixStack &world = TheDisplay->World;
    world.PushTranslate(
        { 16.0f * u - TheDisplay->HalfWidth, TheDisplay->HalfHeight - 44.0f * u, 0 });
    world.PushScale(u);
    // At most 20 icons, 28 wide and 34 apart; zero lives draws none.
    for (int i = 0; i < std::min(lives_, 20); i++) {
        world.PushTranslate({ 34.0f * float(i), 0.0f, 0.0f });
        world.PushScale(28.0f);
        lifeIcon_.Draw();
        world.Pop(2);
    }
    world.Pop(2);
}

void Hud::DrawScoreboard(const HudView &view, float u)
{
    MatrixStack &world = TheDisplay->World;
    world.PushTranslate(
        { 16.0f * u - TheDisplay->HalfWidth, TheDisplay->HalfHeight - 16.0f * u, 0 });
    world.PushScale(u);
    std::size_t longest = 0;
    for (const HudView::Participant &p : view.slots) {
        if (p.occupied && !p.enemy) {
            longest = std::max(longest, std::strlen(p.name));
        }
    }
    const Color ink = Asset(ColorHUDOverlay);
    float y = -36.0f;
    int line = 0;
    for (const HudView::Participant &p : view.slots) {
        if (!p.occupied || p.enemy) {
            continue;
        }
        std::string text = ShowableText(p.name);
        // Padding to one more than the longest name starts the scores at the same character: with
        // a longest name of 8, "Bob" is filled to 9.
        text.resize(longest + 1, ' ');
        text += p.score;
        Text(text.c_str(), 0.0f, y, 0.8f, WithAlpha(ink, line == view.viewed ? 0.9f : 0.6f));
        y -= 20.0f;
        line++;
    }
    world.Pop(2);
}

void Hud::DrawTimer(float u)
{
    if (timerAlpha_ == 0.0f || timerText_.empty()) {
        return;
    }
    // Set before measuring, since the text's width places its right end 16 from the screen's edge.
    TheDisplay->SetTextScale(1.1f * u);
    float w = 0, h = 0;
    TheDisplay->MeasureText2D(timerText_.c_str(), w, h);
    Text(timerText_.c_str(), TheDisplay->HalfWidth - 16.0f - w, TheDisplay->HalfHeight - 16.0f,
        1.1f * u, WithAlpha(ColorWhite, timerAlpha_));
}
