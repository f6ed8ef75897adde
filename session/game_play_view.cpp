// The match's view: the scenery's upkeep, what the heads-up display is
// given, the cameras and the drawing of the scene.
#include "core/app.h"
#include "core/maths.h"
#include "display/display.h"
#include "display/sky.h"
#include "input/keycodes.h"
#include "net/network.h"
#include "session/cameras.h"
#include "session/game_play.h"
#include "session/menu_screen.h"
#include "sound/sound_system.h"
#include "world/assets/asset_registry.h"
#include "world/castles/castle_shield.h"
#include "world/castles/game_castle.h"
#include "world/castles/saucer.h"
#include "world/crafts/player_craft.h"
#include "world/crafts/rescue_capsule.h"
#include "world/effects/chunk.h"
#include "world/effects/impact_effects.h"
#include "world/effects/positional_sound.h"
#include "world/effects/shockwave.h"
#include "world/pods/asteroid.h"
#include "world/pods/pod.h"
#include "world/pods/projectiles.h"

#include <cmath>
#include <cstdio>

// Static, so every GamePlay shares it. UpdateScenery adds 0.002 per unit of dt without wrapping
// it, and RenderSky uses it as the moon's turn about the Y axis.
float GamePlay::skyPhase = 0.0f;

namespace {

constexpr float Pi = 3.14159265f;
// The planet is centred on the origin, so the length of any position is its height from the
// planet's centre. The horizon sums in DrawScene and the camera targets in UpdateCamera rest on
// this.
constexpr float PlanetRadius = 1000.0f;
constexpr float FlyingRadius = 1100.0f;

// The fog's end, kept from the frame's start for the sky's depth range.
float DrawDistance = 1650.0f;

// Null while the layers are not loaded. The index itself is not checked: this code asks for 0, 2,
// 3 and 4, so the array must hold at least five layers.
OctantModel *SkyLayer(int index)
{
    return TheAssets->skyLayers ? &TheAssets->skyLayers[index] : nullptr;
}

void DrawLayer(int index)
{
    if (OctantModel *layer = SkyLayer(index); layer && layer->mesh) {
        layer->Render();
    }
}

// The detail level the match draws at: the profile's, as the game measured it.
int Detail()
{
    return EffectDetailLevel;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The scenery and the heads-up display's view

void GamePlay::UpdateScenery(float dt)
{
    // One tick of everything around the craft. The display's view is filled before the heads-up
    // display is updated, and DrawScene later draws from the same hudView_, so both work from one
    // snapshot.
    skyPhase += 0.002f * dt;
    Matrix camera = TheDisplay->GetCamera();
    // In the camera's matrix elements 8 to 10 are the viewing direction; elements 4 to 6, passed
    // to the listener below, are its up axis.
    Vec3 eye, direction { camera.m[8], camera.m[9], camera.m[10] };
    camera.GetTranslation(eye);
    // Ground, clouds and one of the two sea layers. The choice of sea must match the one RenderSky
    // draws (3 above detail 0, else 2); otherwise the sea on screen would not have been updated
    // for this eye.
    for (int layer : { 0, 4, Detail() > 0 ? 3 : 2 }) {
        if (OctantModel *m = SkyLayer(layer); m && m->mesh) {
            m->Update(eye, direction);
        }
    }
    if (TheAssets->halo) {
        TheAssets->halo->UpdateColors();
    }
    if (TheAssets->sun) {
        TheAssets->sun->Twinkle();
    }
    contacts.cooldowns.Advance(dt);
    LightPhase::Advance();
    FillHudView();
    if (TheAssets->hud) {
        static_cast<Hud *>(TheAssets->hud.get())->Update(hudView_, dt);
    }
    TheDisplay->UpdateEffects();
    // The listener: at the viewed craft, else at the camera; turned as the camera.
    const Vec3 ear = TheMatch.viewedCraft ? TheMatch.viewedCraft->position : eye;
    TheSoundSystem->SetListener(
        ear, Vec3 { camera.m[4], camera.m[5], camera.m[6] }, direction, Vec3::Zero);
}

// Rebuilds the display's snapshot: participants, then globe blips, then the viewed craft. With no
// craft viewed it returns before the last part and the craft fields keep their old values, so
// present tells whether they are current.
void GamePlay::FillHudView()
{
    HudView &v = hudView_;
    v.present = TheMatch.viewedCraft != nullptr;
    v.viewed = TheMatch.viewedPlayer < 0 ? 0 : TheMatch.viewedPlayer;
    v.countsLives = GetLives() > 0;
    v.timeLimit = GetTimeLimit() != 0;
    v.secondsLeft = TheMatch.timeLeft;
    // Slots are filled without gaps: participants { A, null, B } land in slots 0 and 1. n has no
    // bound of its own, so the participants must not outnumber HudView::Slots.
    int n = 0;
    for (PlayerPod *p : TheMatch.participants) {
        if (!p) {
            continue;
        }
        HudView::Participant &slot = v.slots[n];
        slot.occupied = true;
        slot.state = p->state;
        slot.enemy = p->IsIndigo();
        slot.local = p->IsLocal();
        slot.computer = p->IsComputerControlled();
        std::snprintf(slot.name, sizeof slot.name, "%s", p->name);
        slot.lives = p->lives;
        char score[32];
        FormatScore(p, score, sizeof score);
        slot.score = score;
        slot.position = p->position;
        v.slotPlaces[n] = p->place;
        v.slotFacings[n] = p->orientation;
        v.slotPrisoners[n] = p->prisonerCount > 0;
        n++;
    }
    // Clears slots left over from a participant who has gone. The parallel arrays slotPlaces,
    // slotFacings and slotPrisoners are not cleared, so their entries count only where the slot is
    // occupied.
    for (; n < HudView::Slots; n++) {
        v.slots[n] = HudView::Participant {};
    }
    // The globe's other blips: waiting capsules, live castles with their
    // shields, saucers and the free pods (satellites as saucers, prisoners as
    // prisoners; pods landing or sinking blink).
    v.blipCount = 0;
    // Appends a blip and returns it for further settings, or null once MaxBlips are in use, so a
    // caller that sets more must test the result. When room runs out the order of the loops below
    // decides who is left out: capsules come first, free pods last.
    auto add = [&v](const Vec3 &at, const Quaternion &place, int shape, Color color) {
        if (v.blipCount >= HudView::MaxBlips) {
            // The cast gives both returns the same type; a bare nullptr would stop the lambda's
            // return type from being deduced.
            return static_cast<HudView::Blip *>(nullptr);
        }
        HudView::Blip &b = v.blips[v.blipCount++];
        b = HudView::Blip {};
        b.position = at;
        b.place = place;
        b.shape = shape;
        b.color = color;
        return &b;
    };
    const Color *colors = TheAssets->colors;
    // Works on its own copy of the colour, so the registry's shared table keeps its alpha.
    auto faded = [](Color c, float a) {
        c.a = a;
        return c;
    };
    for (RescueCapsule *capsule : TheMatch.capsules) {
        if (capsule && capsule->state == RescueCapsule::Waiting) {
            add(capsule->position, capsule->placement, BlipPrisoner,
                faded(colors[ColorRadarBlipPrisoner], 0.4f));
        }
    }
    for (GameCastle *castle : TheMatch.castleSlots) {
        if (!castle || castle->health <= 0.0f) {
            continue;
        }
        // A castle can take up to three blips: the shield's ring, the castle and its prisoners.
        // The ring blinks once the shield's strength is down to 0.2 or less.
        if (castle->shield) {
            const float strength = castle->shield->shieldStrength;
            if (HudView::Blip *ring
                = add(castle->position, castle->place, BlipCraft, faded(ColorGreen, 0.35f))) {
                ring->ring = true;
                ring->scale = 1.5f;
                ring->blinks = strength <= 0.2f;
            }
        }
        if (HudView::Blip *b
            = add(castle->position, castle->place, BlipCraft, colors[ColorRadarBlipIndigo])) {
            b->facing = castle->orientation;
        }
        if (castle->prisonerCount > 0) {
            add(castle->position, castle->place, BlipPrisoner, colors[ColorRadarBlipPrisoner]);
        }
    }
    for (GameSaucer *saucer : TheMatch.saucerSlots) {
        if (saucer && saucer->health > 0.0f) {
            add(saucer->position, saucer->place, BlipSaucer, colors[ColorRadarBlipIndigo]);
        }
    }
    // No null test here, unlike the loops above: the pod list must hold only real pods. Dead pods
    // and those docked to something get no blip of their own.
    for (Pod *pod : TheMatch.pods) {
        if (pod->health <= 0.0f || pod->IsDocked()) {
            continue;
        }
        const bool prisoner = pod->kind == PrisonerKind;
        const int shape = prisoner       ? BlipPrisoner
            : pod->kind == SatelliteKind ? BlipSaucer
                                         : BlipPod;
        HudView::Blip *b = add(pod->position, pod->place, shape,
            colors[prisoner ? ColorRadarBlipPrisoner : ColorRadarBlipPod]);
        // The table is full, so no later pod could fit either.
        if (!b) {
            break;
        }
        // One unit under the flying radius of 1100: a pod at length 1095 blinks, one at 1099.5
        // does not. The slack keeps rounding from making a pod at flying height blink.
        b->blinks = pod->position.Length() < 1099.0f;
    }
    // Cleared before the early return below, since the messages, targets and clearClip refer to a
    // craft that may no longer be the viewed one.
    v.messages = nullptr;
    v.candidate = v.lockTarget = v.podSelect = HudView::Target {};
    v.charge = 1.0f;
    v.clip = nullptr;
    v.clearClip = nullptr;
    if (TheAssets && TheAssets->skyLayers) {
        v.planetSpin = TheAssets->skyLayers[0].spinAngle;
    }
    if (!TheMatch.viewedCraft) {
        return;
    }
    PlayerPod &c = *TheMatch.viewedCraft;
    v.craftPosition = c.position;
    v.craftOrientation = c.orientation;
    v.craftPlace = c.place;
    for (int i = 0; i < 6; i++) {
        v.hitFlashes[i] = c.hitFlash[i];
    }
    v.weapon = c.selectedWeapon;
    v.weaponReady = c.IsWeaponReady();
    v.power = c.Power();
    v.fuel = c.FuelLeft();
    v.health = c.meanSquaredHealth;
    v.weakestHealth = c.weakestHealth;
    v.speed = c.speed;
    v.jumps = c.hyperspaceJumps;
    v.messages = &c.messages;
    // The objects the markers point at, by what the craft holds this frame.
    auto target = [](Pod *pod) {
        // A null pod becomes an empty Target, so the craft's three answers can be passed in
        // untested.
        return pod
            ? HudView::Target { true, pod, pod->position, HudRules::ObjectTypeName(pod->kind) }
            : HudView::Target {};
    };
    v.candidate = target(c.dockCandidate);
    v.lockTarget = target(c.GetLockTarget());
    v.podSelect = target(c.GetSelectedPod());
    // The selected ordnance pod's charge while it charges.
    if (Pod *w = c.GetWeaponPod(); w && w != &c) {
        // Only these four kinds show a charge, and only until they are full. In every other case,
        // including a craft that is its own weapon pod, the 1 set above stays.
        const int k = w->kind;
        if ((k == BombPodKind || k == MinePodKind || k == MissilePodKind || k == ClusterPodKind)
            && !w->IsFullyCharged()) {
            v.charge = w->Charge();
        }
    }
    // The craft's queued clip for the movie screen, given back once shown.
    v.clip = c.GetHudClip();
    if (v.clip) {
        // The callback holds a reference to the craft and must not be called after the craft is
        // gone. The next FillHudView replaces it or sets it to null.
        v.clearClip = [&c] { c.SetHudClip(nullptr); };
    }
}

// ---------------------------------------------------------------------------------------------
// Cameras

void GamePlay::UpdateCamera(float dt)
{
    // A player number past the end falls back to 0, and the craft is looked up afresh on every
    // call so that no pointer to a departed player is kept.
    if (TheMatch.viewedPlayer >= PlayerCount()) {
        TheMatch.viewedPlayer = 0;
    }
    TheMatch.viewedCraft = NthPlayer(TheMatch.viewedPlayer);
    const auto held = [](int key) { return TheInput->keyState[key] != 0; };
    // With a craft to follow, one of three chase cameras is run. In free view, or with no craft,
    // the keys steer the orbit camera round the planet instead.
    if (!freeView_ && TheMatch.viewedCraft) {
        PlayerPod &craft = *TheMatch.viewedCraft;
        Vec3 target = craft.position;
        // The planet's centre is the origin, so the craft's own position, normalised, is its local
        // up.
        const Vec3 up = Vec3(target).Normalise();
        const float *m = craft.worldMatrix.m;
        // A launching or flying craft is followed along its own z axis. In the other states the
        // line from the flight camera to the craft is used, so the view does not swing about with
        // the craft's own turning.
        Vec3 forward
            = craft.state == PlayerPod::StateLaunch || craft.state == PlayerPod::StateFlying
            ? Vec3 { m[8], m[9], m[10] }
            : target - TheCameras.flight.position;
        // Takes out the part along up, leaving a level heading. With up (0, 1, 0) a forward of (0,
        // 0.6, 0.8) becomes (0, 0, 0.8), then (0, 0, 1) once normalised.
        forward -= up * Dot(forward, up);
        forward.Normalise();
        ChaseCamera *chosen = &TheCameras.flight;
        if (craft.state == PlayerPod::StateLaunch) {
            chosen = &TheCameras.launch;
            // Looks at the point at flying height straight above or below the craft: one at length
            // 1020 is followed at 1100. The camera therefore does not go down to the ground with
            // it; the down camera does the same.
            target.SetLength(FlyingRadius);
        } else if (craft.state == PlayerPod::StateDying || craft.state == PlayerPod::StateDown) {
            chosen = &TheCameras.down;
            target.SetLength(FlyingRadius);
        } else {
            const bool closer = held(KeyCode::PadPlus), farther = held(KeyCode::PadMinus);
            if (closer) {
                // The player's distance is kept in chase, between 20 and 150, and
                // ApplyChaseDistance carries it over to the camera in use. At 25 with dt 0.5 the
                // step of 10 would give 15, which is held at 20.
                TheCameras.chase.distance
                    = Clamp(TheCameras.chase.distance - 20.0f * dt, 20.0f, 150.0f);
            }
            if (farther) {
                TheCameras.chase.distance
                    = Clamp(TheCameras.chase.distance + 20.0f * dt, 20.0f, 150.0f);
            }
            if (closer || farther) {
                TheCameras.ApplyChaseDistance();
            }
            // Half a turn either way round the craft while a key is held. End wins when both are
            // down, and releasing them sets the target back to 0.
            TheCameras.flight.spinTarget = held(KeyCode::End) ? -Pi
                : held(KeyCode::PageDown)                     ? Pi
                                                              : 0.0f;
        }
        chosen->Update(target, dt, forward, up);
        // The idle cameras are moved to where the chosen one stands, so a change of state carries
        // on from there instead of jumping from a stale position.
        for (ChaseCamera *c : { &TheCameras.launch, &TheCameras.flight, &TheCameras.down }) {
            if (c != chosen) {
                c->SetPosition(chosen->position);
            }
        }
    } else {
        // The step grows with the distance: at 1500 with dt 0.02 it is 0.006, and closer in the
        // same key turns the view less.
        const float r = TheCameras.orbit.distance * dt * 0.0002f;
        if (held(KeyCode::Down)) {
            TheCameras.orbit.SetPitch(TheCameras.orbit.pitch - r);
        }
        if (held(KeyCode::Up)) {
            TheCameras.orbit.SetPitch(TheCameras.orbit.pitch + r);
        }
        if (held(KeyCode::Left)) {
            TheCameras.orbit.SetYaw(TheCameras.orbit.yaw - r);
        }
        if (held(KeyCode::Right)) {
            TheCameras.orbit.SetYaw(TheCameras.orbit.yaw + r);
        }
        float d = TheCameras.orbit.distance;
        if (held(KeyCode::PadPlus)) {
            d -= 100.0f * dt;
        }
        if (held(KeyCode::PadMinus)) {
            d += 100.0f * dt;
        }
        // The lower limit keeps the orbit camera 50 above the flying radius.
        TheCameras.orbit.SetDistance(Clamp(d, 1150.0f, 1760.0f));
        TheCameras.orbit.Update(Vec3::Zero);
    }
    ApplyCamera();
}

// Picks the view by the same states as UpdateCamera. The two must change together, or the screen
// would show a camera that was only moved this frame and not updated.
void GamePlay::ApplyCamera()
{
    const Matrix *view = &TheCameras.orbit.view;
    if (!freeView_ && TheMatch.viewedCraft) {
        switch (TheMatch.viewedCraft->state) {
        case PlayerPod::StateLaunch:
            view = &TheCameras.launch.view;
            break;
        case PlayerPod::StateDying:
        case PlayerPod::StateDown:
            view = &TheCameras.down.view;
            break;
        default:
            view = &TheCameras.flight.view;
            break;
        }
    }
    TheDisplay->SetCamera(*view);
}

// Places the flight camera for a fresh start and ends free view. Without a craft it starts at z
// -2100 and looks at a target 1000 in front of it.
void GamePlay::PlaceCamera()
{
    freeView_ = 0;
    Vec3 p { 0.0f, 0.0f, -2100.0f }, t { 0.0f, 0.0f, -1100.0f };
    Vec3 forward = Vec3::UnitZ, up = Vec3::UnitY;
    if (TheMatch.viewedCraft) {
        const float *m = TheMatch.viewedCraft->worldMatrix.m;
        const Vec3 x { m[0], m[1], m[2] }, y { m[4], m[5], m[6] }, z { m[8], m[9], m[10] };
        t = TheMatch.viewedCraft->position;
        // 400 along the craft's x axis, 400 against its y and 1000 ahead of it, about 1149 away in
        // all. From there the camera moves in to its normal place.
        p = t + x * 400.0f - y * 400.0f + z * 1000.0f;
        forward = z;
        up = y;
    }
    TheCameras.flight.position = p;
    TheCameras.flight.height = 0.0f;
    TheCameras.flight.distance = 200.0f;
    // These lags and the distance of 200 serve the single Update below. Afterwards the chase
    // settings are put back, so the restoring lines must stay after that call.
    TheCameras.flight.distanceLag = 1000.0f;
    TheCameras.flight.swingLag = 1000.0f;
    TheCameras.flight.spinTarget = 0.0f;
    TheCameras.flight.Update(t, FrameTime, forward, up);
    TheCameras.ApplyChaseDistance();
    TheCameras.flight.swingLag = TheCameras.chase.swingLag;
    TheCameras.flight.distanceLag = TheCameras.chase.distanceLag;
}

// Home sets the chase distance back to 50. In free view the key does nothing, since the orbit
// camera keeps its own distance.
void GamePlay::OnChar(int code, bool)
{
    if (code == KeyCode::Home && !freeView_) {
        TheCameras.chase.distance = 50.0f;
        TheCameras.ApplyChaseDistance();
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

void GamePlay::Render()
{
    // Shows either the kept picture or a newly drawn scene, then the dialogs over it. Both ways
    // leave the scene begun, so EndScene below closes it; when BeginScene fails there is nothing
    // to close and the frame is dropped.
    if (paused) {
        return;
    }
    Display &d = *TheDisplay;
    d.SetStages(true, Detail() > 1);
    MovePointer();
    if (HoldsScene()) {
        if (!d.BeginScene(true)) {
            // While the display cannot begin a scene, the wait keeps the program from spinning
            // through failed frames.
            SleepMs(200);
            return;
        }
        MenuScreen::DrawVeiledBackbuffer(0.0f);
    } else if (!DrawScene()) {
        return;
    }
    RenderDialogs();
    DrawFrameRate();
    d.EndScene();
}

// Under the pause menu or the settings of a match played alone nothing moves
// (the settings change volumes and the gamma ramp, not the picture drawn):
// the scene is drawn once, kept, and shown again under the dialog, one copy a
// frame in place of the sky's layers, the objects and the heads-up display.
// Kept only where the copy is exact: eight bits a channel.
bool GamePlay::SceneStandsStill() const
{
    // In an active network match the others play on under the menu, so the scene has to be drawn
    // afresh. Once another state is due the picture is not kept either.
    const Display &d = *TheDisplay;
    return (PauseVisible() || SettingsVisible())
        && !(NetworkInstance && NetworkInstance->IsActive()) && nextState == NextState::Stay
        && d.Depth >= 24;
}

// A zero size marks the kept picture as gone. After the display has been restored HoldsScene then
// answers no, and DrawScene draws the picture and keeps it again.
void GamePlay::RestoreScreen()
{
    heldWidth_ = heldHeight_ = 0;
}

// More than a question: it drops the kept picture when the scene moves again or the screen's size
// changes. A picture kept at 800 by 600 is not used at 1024 by 768. The first frame under a menu
// is still drawn in full, and copies start with the second.
bool GamePlay::HoldsScene()
{
    const Display &d = *TheDisplay;
    if (!SceneStandsStill() || heldWidth_ != d.Width || heldHeight_ != d.Height) {
        heldWidth_ = heldHeight_ = 0;
    }
    return heldWidth_ > 0;
}

// Works out the fog and the drawing distance from the eye's height, then draws sky, objects,
// effects, heads-up display and lens flare in that order. On true the scene is still open for
// Render to add to and end; on false none was begun.
bool GamePlay::DrawScene()
{
    Display &d = *TheDisplay;
    const int detail = Detail();

    const Vec3 eye = CameraPosition();
    const float r = eye.Length();
    const Color fog = TheAssets->colors[ColorFog];
    const Color haloColor = TheAssets->colors[ColorHalo];
    Vec3 fogColor { fog.r, fog.g, fog.b };
    // The limit of 1010 keeps the eye outside the planet, so the square roots below are taken of
    // positive numbers.
    const bool horizon = r > 1010.0f && !freeView_ && TheMatch.viewedCraft;
    float h = 0.0f, fogStart, fogEnd;
    Halo *halo = TheAssets->halo.get();
    if (horizon) {
        // The distance from the eye to the horizon, along a line that just touches the planet.
        // With r 1250 it is the root of 1562500 - 1000000, which is 750.
        h = std::sqrt(r * r - PlanetRadius * PlanetRadius);
        fogStart = h;
        // 458.26 is the root of 1100² - 1000²: how far past the horizon an object at flying height
        // can still show over the edge. With h 750 the drawing distance is about 1208.
        fogEnd = h + 458.2575695f;
        // The horizon seen from the eye is a circle: s is its radius as a part of the planet's, c
        // its centre. With r 1250, s is 0.6 and c lies 800 from the origin, so the circle's radius
        // is 600.
        const float s = std::sqrt(1.0f - PlanetRadius * PlanetRadius / (r * r));
        const Vec3 c = eye * (PlanetRadius * PlanetRadius / (r * r));
        if (halo) {
            halo->SetPosition(c);
            Quaternion turn;
            // Turns the halo from its own -z direction to face out along the line to the eye.
            turn.FromTo(Vec3 { 0.0f, 0.0f, -1.0f }, Vec3(c).Normalise());
            halo->SetOrientation(turn);
            halo->SetScale(1.006f * s);
        }
        Matrix camera = d.GetCamera();
        Vec3 axis { camera.m[8], camera.m[9], camera.m[10] };
        const Vec3 up = Vec3(eye).Normalise();
        axis -= up * Dot(axis, up);
        axis.SetLength(PlanetRadius * s);
        // The point of the horizon straight ahead: the viewing direction, made level and stretched
        // to the circle's radius, added to its centre.
        const float z = (c + axis).z;
        // The fog is brighter the further that point lies towards -z. A z of 0 gives 0.55, and the
        // ends of the formula, z of r and -r, give 0.1 and 1.
        const float bright = (r - z) * 0.9f / (2.0f * r) + 0.1f;
        fogColor *= bright;
        if (halo) {
            halo->SetColors(Color { fogColor.x, fogColor.y, fogColor.z, 1.0f }, haloColor);
        }
    } else {
        if (halo) {
            // RenderSky draws the halo in any case, so a scale of 0 is what makes it vanish.
            halo->SetScale(0.0f);
        }
        // Midway between the eye's distance and the flying radius: 1400 for an eye at 1700. What
        // lies beyond, round the planet's far side, is cut off.
        fogStart = fogEnd = (r + 1100.0f) / 2.0f;
    }
    (void)fogStart;
    // Must be set before RenderSky, which takes its depth range from it.
    DrawDistance = fogEnd;
    drawRange = { DrawDistance, float(detail) * 250.0f };

    if (!d.BeginScene(true)) {
        SleepMs(200);
        return false;
    }
    RenderSky(horizon, h, fogColor);

    // The objects.
    d.SetZTest(true);
    d.SetZWrite(true);
    d.SetAlphaBlend(true);
    d.SetSpecular(true);
    d.SetLighting(true);
    d.SetDither(false);
    if (horizon) {
        d.SetFog(true);
        // Objects fade to black over the outer half of the stretch past the horizon, from 979 to
        // 1208 with h 750, so they are dark by the time the drawing distance cuts them off.
        d.SetFogRange((h + fogEnd) / 2.0f, fogEnd);
        d.SetFogColor(Vec3::Zero);
    } else {
        d.SetFog(false);
    }
    // Every object is a display list: sent together, opaque ones grouped by
    // texture and material.
    d.BeginSortedDraws();
    for (PlayerPod *p : TheMatch.participants) {
        if (p) {
            p->Render();
        }
    }
    for (Asteroid *a : TheMatch.asteroids) {
        if (a->health > 0.0f) {
            a->Render();
        }
    }
    for (Pod *pod : TheMatch.pods) {
        if (pod->health > 0.0f) {
            pod->Render();
        }
    }
    Chunk::RenderAll();
    DrawModeExtras();
    d.EndSortedDraws();

    // The effects.
    d.SetZTest(true);
    // Effects are still hidden by the objects in front of them but leave no depth, so overlapping
    // ones do not cut holes in each other.
    d.SetZWrite(false);
    d.SetAlphaBlend(true);
    d.SetSpecular(false);
    d.SetLighting(false);
    d.SetFog(false);
    for (PlayerPod *p : TheMatch.participants) {
        if (p) {
            p->DrawExtras();
        }
    }
    Shockwave::RenderAll();
    CannonShell::DrawAll();
    TurretShell::DrawAll();
    d.DrawEffects();
    DrawOverlay();

    // The objects leave their own matrices behind.
    d.ResetWorldMatrix();
    if (hudShown && nextState == NextState::Stay && TheAssets->hud) {
        static_cast<Hud *>(TheAssets->hud.get())->Draw(hudView_);
    }
    if (detail > 0 && TheAssets->lensFlare) {
        // The flare needs the sky's wide depth range. The scene's own range is put back for
        // whatever is drawn next.
        d.SetDepthRange(1.0f, 4096.0f);
        TheAssets->lensFlare->Render(d.GetCamera());
        d.SetDepthRange(1.0f, DrawDistance);
    }
    // Grabbed once the scene is complete but before Render adds the dialogs, which would otherwise
    // be stuck in the kept picture. The size noted here is what HoldsScene compares.
    if (SceneStandsStill()) {
        MenuScreen::GrabBackbuffer(true);
        heldWidth_ = d.Width;
        heldHeight_ = d.Height;
    }
    return true;
}

// Draws from the back to the front: stars, sun, moon, sea, halo, ground, clouds. The steps lean on
// the states left by those before them, so the order of the state calls matters too. h and
// fogColor are used only with a horizon.
void GamePlay::RenderSky(bool horizon, float h, const Vec3 &fogColor)
{
    Display &d = *TheDisplay;
    const int detail = Detail();
    const Vec3 eye = CameraPosition();
    d.SetFiltering(true, true);
    d.SetDepthRange(1.0f, 4096.0f);
    d.SetFog(false);
    d.SetLighting(false);
    d.SetSpecular(false);
    d.SetZTest(false);
    d.SetZWrite(false);
    d.SetAlphaBlend(false);
    d.SetDither(false);
    d.SetCullMode(2);
    d.SetTextScale(1.0f);
    if (TheAssets->starfield) {
        // The stars move along with the eye, so no flight brings them nearer.
        d.World.PushTranslate(eye);
        d.DrawModel(*TheAssets->starfield);
        d.World.Pop();
    }
    if (TheAssets->sun) {
        TheAssets->sun->Render();
    }

    // The moon, turning round the planet with the sky phase.
    if (TheAssets->moon) {
        d.SetLighting(true);
        d.SetAlphaBlend(true);
        d.SetZTest(false);
        // Turned by the phase, moved 3000 out, then turned about itself by -135 degrees. The three
        // pushes need the matching Pop(3).
        d.World.PushRotateY(skyPhase);
        d.World.PushMoveZ(3000.0f);
        d.World.PushRotateY(-2.3561945f);
        d.DrawModel(*TheAssets->moon);
        d.World.Pop(3);
    }

    // The fog is full exactly at the horizon: with h 750 it runs from 450 to 750. The halo has the
    // same fogColor, so the planet's edge melts into it. Called again after the halo, so that the
    // ground has these settings whatever the halo did.
    const auto fogOn = [&] {
        if (horizon) {
            d.SetFog(true);
            d.SetFogRange(0.6f * h, h);
            d.SetFogColor(fogColor);
        } else {
            d.SetFog(false);
        }
    };
    d.SetDepthRange(1.0f, DrawDistance);
    fogOn();
    d.SetLighting(true);
    d.SetSpecular(true);
    d.SetZTest(true);
    d.SetZWrite(true);
    d.SetAlphaBlend(false);
    // A ground that lets nothing through hides the whole sea under it: the sea
    // is then not drawn, and the ground leaves the planet's depth instead.
    const OctantModel *ground = SkyLayer(0);
    const bool groundCovers = ground && ground->mesh && ground->opaque;
    if (!groundCovers) {
        DrawLayer(detail < 1 ? 2 : 3);
    }
    if (TheAssets->halo) {
        TheAssets->halo->Render();
    }

    fogOn();
    d.SetLighting(true);
    d.SetSpecular(false);
    // With the depth test off no depth would be written, so it is switched on and ZAlways lets
    // each pixel pass. The ground then leaves the depth that the sea would have left.
    d.SetZTest(groundCovers);
    d.SetZWrite(groundCovers);
    d.SetZAlways(groundCovers);
    d.SetDither(false);
    // A ground that covers what is under it lays every pixel over it whole:
    // blending would give the same pixels at the cost of reading them first.
    d.SetAlphaBlend(!groundCovers);
    DrawLayer(0);
    // The clouds are blended over the ground without a depth test, as they are when the ground
    // does not cover.
    if (groundCovers) {
        d.SetZAlways(false);
        d.SetZTest(false);
        d.SetZWrite(false);
        d.SetAlphaBlend(true);
    }

    d.SetDither(d.Depth == 16);
    OctantModel *clouds = SkyLayer(4);
    if (clouds && clouds->mesh) {
        if (detail > 0 && clouds->shadowed) {
            // The clouds over their shadow on the ground, in one pass.
            d.World.PushScale(1.002f);
            clouds->RenderShadowed();
            d.World.Pop();
        } else if (detail > 0) {
            // The shadow on the ground: the clouds unlit and half seen.
            d.SetLightDiffuse(0, ColorBlack);
            d.SetAmbient(ColorBlack);
            // Changes the mesh's own materials, not a copy, and hands each one to the display
            // again. The alpha must therefore be set back to 1 after the shadow, or the clouds
            // would stay half seen.
            const auto setAlpha = [&](float a) {
                for (Material *m : clouds->mesh->materials) {
                    if (m) {
                        m->diffuse.a = a;
                        d.UpdateMaterial(*m);
                    }
                }
            };
            setAlpha(OctantModel::ShadowAlpha);
            clouds->Render();
            setAlpha(1.0f);
            // The black light and ambient served the shadow alone; the registry's colours are put
            // back before the clouds themselves are drawn.
            d.SetAmbient(TheAssets->ambientColor);
            d.SetLightDiffuse(0, TheAssets->sunColor);
            d.SetFog(horizon);
            // Lifts the clouds by 0.2 percent, just clear of the ground that carries their shadow.
            d.World.PushScale(1.002f);
            clouds->Render();
            d.World.Pop();
        } else {
            // At detail 0 there is no shadow, and so no lift either.
            clouds->Render();
        }
    }
}
