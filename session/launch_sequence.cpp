/*
 * Plays the launch cinematic: a rocket of five stacked models climbs through eight timed steps, 0
 * to 7, and the arcade game follows. Load finds models, effects and sounds and must run before
 * Enter, whose first call also prepares them for the display. Each Update moves the rocket,
 * derives stage matrices, exhausts and camera from it, and lets LeaveStage go on to the next step;
 * Render draws from that state without advancing it. Mind the two meanings of stage: stage_ is the
 * step of the film, while models_ holds the parts of the rocket.
 */
#include "session/launch_sequence.h"

#include "core/app.h"
#include "core/gamedata.h"
#include "core/log.h"
#include "display/bitmap.h"
#include "display/particles.h"
#include "display/sky.h"
#include "input/input.h"
#include "input/keycodes.h"
#include "sound/sample.h"
#include "sound/sound_system.h"
#include "world/assets/asset_registry.h"
#include "world/effects/impact_effects.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr float Pi = 3.14159265f;

// From the bottom of the rocket to the top. The stacking, the parts that fall away and the engines
// lit in LeaveStage all go by these indices, so the order must not change.
constexpr const char *ModelNames[LaunchSequence::ModelCount]
    = { "stage01", "stage01a", "stage02", "stage02a", "stage03" };
// The sky layers the cinematic draws.
constexpr int GlobeLayer = 0, OceanLowLayer = 2, CloudLayer = 4;
// Exhaust instances of the composite: four per stage model, forty particles
// each; the smoke has two of a hundred.
constexpr int ExhaustInstances = 4 * LaunchSequence::ModelCount, ExhaustParticles = 40;
constexpr int SmokeInstances = 2, SmokeParticles = 100;

// Rows 0 to 2 are the matrix's axes and row 3 its position. Row 2 of the rocket is the direction
// it climbs in.
Vec3 Row(const Matrix &m, int r)
{
    return { m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2] };
}

// The point of a group (its pivot), hidden so that it is not drawn.
bool TakePoint(Mesh *model, const char *name, Vec3 &out)
{
    // When the model or group is missing, out stays as it was, so callers give it a usable value
    // beforehand.
    Group *g = model ? model->FindGroup(name) : nullptr;
    if (!g) {
        return false;
    }
    out = g->pivot;
    g->hidden = 1;
    return true;
}

void HideGroup(Mesh *model, const char *name)
{
    if (Group *g = model ? model->FindGroup(name) : nullptr) {
        g->hidden = 1;
    }
}

// A missing model is logged and comes back as null. Those who use it test for that, so the film
// plays on without the part.
Mesh *FindModel(GameData &data, const char *name)
{
    Mesh *m = data.Get<Mesh>(NodeType::Model, name);
    if (!m) {
        Log::Printf("Missing Model %s\n", name);
    }
    return m;
}

// The payload's tag is compared before the cast, because a composite of that name might hold some
// other type. Emitters that already have particles or display data keep them, so asking for the
// same effect again does not set those up twice.
ParticleEffect *FindEffect(GameData &data, const char *name, int instances, int particles)
{
    Payload *p = data.GetComposite(name);
    ParticleEffect *effect = p && p->Tag() == &PayloadTag<ParticleEffect>
        ? static_cast<ParticleEffect *>(p->Object())
        : nullptr;
    if (!effect) {
        Log::Printf("Launch: Composite/%s missing\n", name);
        return nullptr;
    }
    effect->AllocInstances(instances);
    for (int i = 0; i < effect->EmitterCount(); i++) {
        ParticleEmitter *e = effect->Emitter(i);
        if (!e) {
            continue;
        }
        if (!e->HasParticles()) {
            e->AllocParticles(particles);
        }
        if (!e->HasData() && TheDisplay) {
            TheDisplay->AttachParticleData(*e);
        }
    }
    return effect;
}

Sample *FindSound(GameData &data, const char *name)
{
    Sample *s = data.Get<Sample>(NodeType::Sound, name);
    if (!s) {
        Log::Printf("Launch: Sound/%s missing\n", name);
    }
    return s;
}

// Takes the pointer by reference and clears it, so a stopped instance is not touched again.
// StartExhausts reads null as a free place, and stopping twice does no harm.
void Stop(ParticleEffect *effect, ParticleEffectInstance *&instance)
{
    if (effect && instance) {
        effect->Stop(instance);
    }
    instance = nullptr;
}

} // namespace

LaunchSequence::LaunchSequence() = default;

// Frees only what PrepareForDisplay really made, and nothing at all when the display has gone
// first.
LaunchSequence::~LaunchSequence()
{
    if (TheDisplay) {
        if (streakMade_) {
            TheDisplay->FreeDisplayList(streak_, streak_.root);
        }
        if (cloudMade_) {
            TheDisplay->FreeDisplayList(cloud_, cloud_.root);
        }
        if (cloudMaterial_.displaySlot) {
            TheDisplay->UnlinkMaterial(cloudMaterial_);
        }
    }
}

// Returns true even when things are missing; each of them is logged and later left out.
bool LaunchSequence::Load(GameData &data)
{
    ground_ = FindModel(data, "Ground");
    HideGroup(ground_, "towers");
    HideGroup(ground_, "body");
    // Without a "launch" group the pad stays at the origin.
    pad_ = {};
    TakePoint(ground_, "launch", pad_);
    horizon_ = FindModel(data, "Horizon");
    for (int i = 0; i < ModelCount; i++) {
        StageModel &s = models_[i];
        s = StageModel {};
        s.model = FindModel(data, ModelNames[i]);
        TakePoint(s.model, "dock_front", s.front);
        TakePoint(s.model, "dock_back", s.back);
        for (int e = 0; e < MaxEngines; e++) {
            char name[20];
            // The engines found are packed: if engine01 is missing, engine02 takes place 1. Each
            // pass adds at most one, so engineCount cannot go past MaxEngines.
            std::snprintf(name, sizeof name, "engine%02d_back", e);
            if (TakePoint(s.model, name, s.engines[s.engineCount])) {
                s.engineCount++;
            }
        }
    }
    exhaust_ = FindEffect(data, "ExhaustEngine", ExhaustInstances, ExhaustParticles);
    smokeEffect_ = FindEffect(data, "ExhaustSmoke", SmokeInstances, SmokeParticles);
    engine_ = FindSound(data, "LaunchEngine");
    for (int i = 0; i < CueCount; i++) {
        char name[20];
        // The names count from 1 and the array from 0: "Launch1" is cues_[0]. PlayCue takes the
        // number from the name.
        std::snprintf(name, sizeof name, "Launch%d", i + 1);
        cues_[i] = FindSound(data, name);
    }
    cloudMaterial_.SetName("LaunchCloud");
    cloudMaterial_.lit = 0;
    if (Bitmap *b = data.Get<Bitmap>(NodeType::Bitmap, "LaunchCloud")) {
        cloudMaterial_.texture.Copy(*b);
    } else {
        Log::Printf("Missing Bitmap LaunchCloud\n");
    }
    return true;
}

// Makes a square from -1 to 1, so the scale used when drawing is half its final width. It tells
// the cloud from the streaks by the mesh's address, which means it must be given the member itself
// and not a copy.
void LaunchSequence::BuildQuad(Mesh &mesh, Material *material)
{
    // The cloud lies flat (x, z); the streaks face the camera (x, y).
    const bool flat = &mesh == &cloud_;
    const float corners[4][2] = { { -1, -1 }, { -1, 1 }, { 1, 1 }, { 1, -1 } };
    mesh.Create(4, 1, 0, 1, true);
    for (int i = 0; i < 4; i++) {
        const float x = corners[i][0], y = corners[i][1];
        mesh.SetPosition(i, flat ? Vec3 { x, 0, y } : Vec3 { x, y, 0 });
        // Gives (0, 0), (0, 1), (1, 1) and (1, 0) for corners 0 to 3, going round in step with the
        // positions. For corner 3, 3 / 2 is 1 and 4 / 2 % 2 is 0.
        mesh.SetUV(i, float(i / 2), float((i + 1) / 2 % 2));
    }
    mesh.SetQuad(0, 0, 1, 2, 3);
    mesh.SetMaterial(0, material);
    mesh.SetVertexColors(true);
    mesh.SetNormals(false);
    // Without its bitmap the texture's width is 0 and the square is drawn plain.
    mesh.SetTextured(material && material->texture.width > 0);
    mesh.SetAllColors(0xFFFFFFFF);
    mesh.ComputeBounds();
}

// Hands the models to the display and the samples to the sound system. Enter calls it only while
// prepared_ is false, so entering the film again does not repeat the work. The streaks borrow the
// star field's first material; without one there are no streaks.
void LaunchSequence::PrepareForDisplay()
{
    for (StageModel &s : models_) {
        if (s.model) {
            TheDisplay->PrepareModel(*s.model, true);
        }
    }
    for (Mesh *m : { horizon_, ground_ }) {
        if (m) {
            TheDisplay->PrepareModel(*m, true);
        }
    }
    Material *stars = TheAssets && TheAssets->starfield && TheAssets->starfield->MaterialCount() > 0
        ? TheAssets->starfield->materials[0]
        : nullptr;
    if (stars) {
        BuildQuad(streak_, stars);
        streakMade_ = TheDisplay->PrepareModel(streak_, false);
    }
    BuildQuad(cloud_, &cloudMaterial_);
    cloudMade_ = TheDisplay->PrepareModel(cloud_, false);
    if (TheSoundSystem) {
        for (Sample *s : cues_) {
            if (s) {
                TheSoundSystem->LoadSample(s, false, false);
            }
        }
        if (engine_) {
            TheSoundSystem->LoadSample(engine_, false, false);
        }
    }
    prepared_ = true;
}

// Called through the display's restore listener. Before PrepareForDisplay there is nothing to
// restore, and the two squares count only if they were made.
void LaunchSequence::RestoreScreen()
{
    if (!prepared_ || !TheDisplay) {
        return;
    }
    for (StageModel &s : models_) {
        if (s.model) {
            TheDisplay->RestoreModel(*s.model);
        }
    }
    for (Mesh *m : { horizon_, ground_ }) {
        if (m) {
            TheDisplay->RestoreModel(*m);
        }
    }
    if (cloudMade_) {
        TheDisplay->RestoreModel(cloud_);
    }
    if (streakMade_) {
        TheDisplay->RestoreModel(streak_);
    }
}

// Light 0 is the film's only light, since Enter turns 1 and 2 off. LeaveStage calls this again to
// relight the scene for the steps in orbit.
void LaunchSequence::SetLightZero(const Vec3 &direction, const Color &diffuse)
{
    TheDisplay->EnableLight(0, true);
    TheDisplay->SetLightType(0, 2);
    TheDisplay->SetLightDirection(0, direction);
    TheDisplay->SetLightDiffuse(0, diffuse);
    TheDisplay->SetLightSpecular(0, { 1, 1, 1, 1 });
}

// Sets the film back to its first step, so it can be entered more than once. The display's
// preparation is the one part that is kept from the first time.
bool LaunchSequence::Enter()
{
    AppState::Enter();
    if (TheSoundSystem) {
        TheSoundSystem->StopMusic();
    }
    if (!prepared_) {
        PrepareForDisplay();
    }
    TheDisplay->SetRestoreListener(this);
    TheDisplay->SetStages(true, EffectDetailLevel > 1);
    SetLightZero({ 0.493f, -0.174f, 0.853f }, { 0.53f, 0.52f, 0.52f, 1 });
    TheDisplay->EnableLight(1, false);
    TheDisplay->EnableLight(2, false);
    TheDisplay->SetAmbient({ 0.22f, 0.2f, 0.21f, 1 });
    TheDisplay->SetClearColor({ 0.592f, 0.627f, 0.725f, 1 });
    TheDisplay->StartFade(FadeIn, 4.0f, { 0, 0, 0, 1 });

    stage_ = 0;
    stageTime_ = flightTime_ = speed_ = 0.0f;
    displacement_ = {};
    camera_.SetIdentity();
    rocket_.SetIdentity();
    rocket_.Translate(pad_.x, pad_.y, pad_.z);
    // Lays the model's z axis along the world's up, so that moving along row 2 is climbing.
    // UpdateRocket ends with the same turn.
    rocket_.RotateX(-Pi / 2);
    for (StageModel &s : models_) {
        s.matrix = rocket_;
    }
    streakAlpha_ = 1.0f;

    // Only the lowest model burns at lift-off; LeaveStage lights the others as their turn comes.
    StartExhausts(0, MaxEngines);
    if (smokeEffect_) {
        smoke_[0] = smokeEffect_->Start(pad_ - Vec3 { 0, 2, 0 }, { -10, 1.7f, 0 });
        smoke_[1] = smokeEffect_->Start(pad_, { 0, 3, 0 });
    }
    lastCue_ = 0;
    if (engine_ && TheSoundSystem) {
        TheSoundSystem->LoopSample(engine_);
    }
    SetEngine(0.9f, 1.0f);
    PlayCue(1);
    return true;
}

// Stops all that may still be running, whichever step the film was left in. The restore listener
// is cleared only if it is still this one, so that another state's listener is not removed.
void LaunchSequence::Leave()
{
    if (engine_ && TheSoundSystem) {
        TheSoundSystem->StopSample(engine_);
    }
    for (int i = 0; i < ModelCount; i++) {
        StopExhausts(i);
    }
    StopSmoke();
    if (TheDisplay->RestoreListener == this) {
        TheDisplay->SetRestoreListener(nullptr);
    }
}

// Lights at most count engines, and no more than the model has; those already burning are left
// alone. They start at the origin, and UpdateExhausts moves them to their engines.
void LaunchSequence::StartExhausts(int model, int count)
{
    StageModel &s = models_[model];
    for (int e = 0; e < s.engineCount && e < count; e++) {
        if (exhaust_ && !s.exhausts[e]) {
            s.exhausts[e] = exhaust_->Start({ 0, 0, 0 }, { 0, -50, 0 });
        }
    }
}

void LaunchSequence::StopExhausts(int model)
{
    for (ParticleEffectInstance *&e : models_[model].exhausts) {
        Stop(exhaust_, e);
    }
}

void LaunchSequence::StopSmoke()
{
    Stop(smokeEffect_, smoke_[0]);
    Stop(smokeEffect_, smoke_[1]);
}

int LaunchSequence::ExhaustsOn(int model) const
{
    int n = 0;
    for (ParticleEffectInstance *e : models_[model].exhausts) {
        n += e != nullptr;
    }
    return n;
}

// The factor is a share of the effects volume as it stands at this call. Both values are
// remembered even without sound, and UpdateStageEffects reuses the frequency while it fades the
// volume.
void LaunchSequence::SetEngine(float volumeFactor, float frequency)
{
    engineVolume_ = volumeFactor;
    engineFrequency_ = frequency;
    if (engine_ && engine_->buffer && TheSoundSystem) {
        engine_->buffer->SetVolume(volumeFactor * TheSoundSystem->GetEffectsVolume());
        engine_->buffer->SetFrequency(frequency);
    }
}

// The number is noted even when the cue's sound is missing, and a number out of range just plays
// nothing.
void LaunchSequence::PlayCue(int n)
{
    lastCue_ = n;
    if (n >= 1 && n <= CueCount && cues_[n - 1] && TheSoundSystem) {
        TheSoundSystem->PlaySample(cues_[n - 1]);
    }
}

// Goes by releases and not presses, so the key that skips the film is already up when the game
// begins.
bool LaunchSequence::Skipped() const
{
    if (TheInput->KeyReleased(KeyCode::Enter) || TheInput->KeyReleased(KeyCode::Space)
        || TheInput->KeyReleased(KeyCode::Escape) || TheInput->MouseButtonReleased(-1)) {
        return true;
    }
    for (int stick = 0; stick < 4; stick++) {
        if (TheInput->JoystickButtonReleased(stick, -1)) {
            return true;
        }
    }
    return false;
}

// The order matters: the rocket moves first, since the stage matrices come from it, the exhausts
// from those matrices, and the camera from the rocket again. The change of step comes after them,
// so they all work with the same stage_.
void LaunchSequence::Update()
{
    if (paused) {
        return;
    }
    AppState::Update();
    TheDisplay->UpdateEffects();
    if (TheSoundSystem) {
        TheSoundSystem->SetListenerMatrix(TheDisplay->GetCamera(), { 0, 0, 0 });
    }
    if (Skipped()) {
        // Only asks for the change of state; the rest of this Update still runs.
        nextState = NextState::ArcadeGame;
    }
    const float dt = FrameTime;
    UpdateRocket(dt);
    UpdateStageEffects();
    UpdateExhausts();
    stageTime_ += dt;
    UpdateCamera();
    if (stageTime_ >= StageLength[stage_]) {
        LeaveStage();
    }
    // The planet's layers seen from above the clouds.
    if (TheAssets && TheAssets->skyLayers) {
        for (int layer : { CloudLayer, GlobeLayer, OceanLowLayer }) {
            TheAssets->skyLayers[layer].Update({ 0, 0, -1100 }, { 0, 0, 1 });
        }
    }
}

// Adds up the flight in displacement_ and builds the matrix anew from the pad each time, so tilt
// and roll are set outright and do not pile up.
void LaunchSequence::UpdateRocket(float dt)
{
    // In step 0 the engines burn for 4 units of time before the rocket leaves the pad.
    if (stage_ != 0 || stageTime_ > 4.0f) {
        flightTime_ += dt;
        // The climb follows the axis of the previous frame, as the matrix is not rebuilt until
        // below.
        const Vec3 z = Row(rocket_, 2);
        displacement_ = displacement_ + z * (speed_ * dt);
        if (stage_ < 4) {
            // Half of the acceleration 6 times dt squared, which together with speed_ * dt makes
            // the path exact for any frame length. From rest with dt 0.1 the rocket moves 0.03 and
            // reaches speed 0.6. From step 4 on the speed is steady.
            displacement_ = displacement_ + z * (3.0f * dt * dt);
            speed_ += 6.0f * dt;
        }
    }
    rocket_.SetIdentity();
    rocket_.Translate(pad_.x, pad_.y, pad_.z);
    rocket_.Translate(displacement_.x, displacement_.y, displacement_.z);
    if (stage_ == 4 || stage_ == 5) {
        rocket_.RotateZ(0.3f);
    }
    if (flightTime_ > 7.0f) {
        // Past 7 units of flight the rocket rolls slowly about its long axis: 1 radian by the time
        // flightTime_ is 17.
        rocket_.RotateY((flightTime_ - 7.0f) * 0.1f);
    }
    rocket_.RotateX(-Pi / 2);
}

void LaunchSequence::UpdateStageEffects()
{
    // The stages stack along the rocket: each one's back point on the front
    // point of the one below.
    Vec3 stack { 0, 0, 0 };
    for (StageModel &s : models_) {
        // For example, with a back point at z -10 and a front at 10 the first stage is shifted by
        // 10 and its front lies at 20; a second with its back at -5 is then shifted by 25. A
        // missing model has both points at zero and takes up no room.
        s.offset = stack - s.back;
        stack = s.offset + s.front;
        s.matrix = rocket_;
        s.matrix.Translate(s.offset.x, s.offset.y, s.offset.z);
    }
    if (stage_ == 4 || stage_ == 5) {
        // The streaks of speed scroll, and fade in over stage 4.
        const float a = 0.4f * stageTime_ + (stage_ == 5 ? 1.0f : 0.0f);
        // The fade starts at 0.7 and is complete when a reaches 1, after 2.5 units of the step.
        if (stage_ == 4) {
            streakAlpha_ = std::fmin(0.3f * a + 0.7f, 1.0f);
        }
        if (streakMade_ && TheDisplay->LockDisplayList(*streak_.root)) {
            // Corners in the order BuildQuad made them. The picture is repeated 3 by 2 times over
            // the square, and a slides it along.
            const float uv[4][2] = { { 0.2f * a, 0.4f * a }, { 0.2f * a, 0.4f * a + 2 },
                { 0.2f * a + 3, 0.4f * a + 2 }, { 0.2f * a + 3, 0.4f * a } };
            // Alpha goes in the top byte, rounded to the nearest step, over white: 0.8 gives 204,
            // or 0xCCFFFFFF. It is written in step 4 only; afterwards the vertices keep their last
            // value.
            const std::uint32_t argb
                = std::uint32_t(streakAlpha_ * 255.0f + 0.5f) << 24 | 0x00FFFFFFu;
            for (int i = 0; i < 4; i++) {
                TheDisplay->SetVertexUV0(i, uv[i][0], uv[i][1]);
                if (stage_ == 4) {
                    TheDisplay->SetVertexColor(i, argb);
                }
            }
            TheDisplay->UnlockDisplayList();
        }
    }
    if (stage_ == 5) {
        // The two lowest stages fall away.
        const float a = stageTime_ / 7.0f;
        // The matrices were rebuilt from the rocket just above, so these are whole distances and
        // not steps. Halfway, at a 0.5, the lowest stage is 30 behind and the next 20, which opens
        // a gap between them.
        models_[0].matrix.MoveZ(-60.0f * a);
        models_[0].matrix.RotateY(0.7f * a);
        models_[1].matrix.MoveZ(-40.0f * a);
        models_[1].matrix.RotateX(0.9f * a);
        models_[1].matrix.RotateY(-2.0f * a);
    }
    if (stage_ == 7) {
        // Then the next two, while the engine dies away.
        const float a = stageTime_ / 8.0f;
        models_[2].matrix.MoveZ(-80.0f * a);
        models_[2].matrix.RotateY(-0.7f * a);
        models_[3].matrix.MoveZ(-60.0f * a);
        models_[3].matrix.RotateX(-0.9f * a);
        models_[3].matrix.RotateY(2.0f * a);
        if (a > 0.9f) {
            // Fades over the last tenth: a of 0.9 gives 0.99, close to the full volume set before,
            // 0.95 gives about 0.5, and 1 gives silence. The lower bound holds if the time runs
            // past 8.
            SetEngine(std::fmax((1.0f - a) * 9.9f, 0.0f), engineFrequency_);
        }
    }
}

// Needs the matrices UpdateStageEffects has just made, as each engine point lies in its own
// stage's space. The exhaust streams backwards at 50, and from step 4 on at the rocket's speed
// more: 130 at speed 80.
void LaunchSequence::UpdateExhausts()
{
    const Vec3 z = Row(rocket_, 2);
    const Vec3 velocity = z * (stage_ >= 4 ? -(speed_ + 50.0f) : -50.0f);
    for (StageModel &s : models_) {
        for (int e = 0; e < s.engineCount; e++) {
            if (ParticleEffectInstance *instance = s.exhausts[e]) {
                s.matrix.TransformPoint(s.engines[e], instance->position);
                instance->velocity = velocity;
            }
        }
    }
}

// Builds the view matrix, from world to eye, for the current step. The operations are written from
// the eye's side, so the move that brings the rocket or pad to the centre stands last.
void LaunchSequence::UpdateCamera()
{
    const float t = stageTime_;
    const Vec3 at { rocket_.m[12], rocket_.m[13], rocket_.m[14] };
    Matrix m;
    m.SetIdentity();
    auto aroundPad = [&](float turn) {
        m.Translate(0, -10, 200);
        m.Translate(pad_.x, 0, pad_.z);
        m.RotateY(turn);
        m.Translate(-pad_.x, 0, -pad_.z);
    };
    // Riding with the rocket: the steps, then the rocket's inverse first.
    auto riding = [&] {
        // Goes from the world into the rocket's space first, so the camera stays fixed to the
        // rocket however it turns. The rigid inverse is enough because rocket_ holds only moves
        // and turns.
        Matrix inverse = rocket_;
        inverse.InvertRigid();
        camera_.Multiply(m, inverse);
    };
    switch (stage_) {
    case 0:
        m.RotateX(0.2f);
        // Swings from -30 degrees at the start to 30 at time 7. Step 2 stands at that same 30
        // degrees.
        aroundPad(t / 7.0f * Pi / 3.0f - Pi / 6.0f);
        camera_ = m;
        break;
    case 1:
        m.RotateX(-Pi / 2);
        m.Translate(-5, -150, 5);
        m.Translate(pad_.x, 0, pad_.z);
        camera_ = m;
        break;
    case 2:
        // The pitch follows the climb as seen from 200 away: at a height of 210 it is 45 degrees,
        // less 0.1 radian.
        m.RotateX(std::atan2(at.y - 10.0f, 200.0f) - 0.1f);
        aroundPad(0.5235988f);
        camera_ = m;
        break;
    case 3:
        m.Translate(0, -4, 50);
        m.RotateZ(Pi / 2);
        m.RotateX(Pi);
        riding();
        break;
    case 4:
    case 5:
        m.MoveZ(60.0f);
        m.RotateX(1.1780972f);
        m.Translate(-at.x, -at.y - 10.0f, 0);
        camera_ = m;
        break;
    default:
        m.RotateX(0.3f);
        // In the last step the camera closes in from 100 to 60 over 8 units; at time 4 it is 80
        // away.
        m.Translate(0, 12, stage_ == 7 ? 100.0f - 40.0f * (t / 8.0f) : 100.0f);
        m.RotateZ(Pi / 2);
        m.RotateX(Pi);
        riding();
        break;
    }
}

// Each case is the step that ends, and sets up the one that follows. The last one ends the film
// instead.
void LaunchSequence::LeaveStage()
{
    switch (stage_) {
    case 0:
        SetEngine(1.0f, 1.15f);
        TheDisplay->StartShake(0.01f, 100.0f);
        break;
    case 1:
        SetEngine(0.9f, 0.8f);
        StopSmoke();
        // Ends the shaking begun after step 0, and clears the turn it may have left in the view.
        TheDisplay->StartShake(0.0f, 0.0f);
        TheDisplay->SetShake(Quaternion::Identity);
        break;
    case 2:
        SetEngine(1.0f, 1.5f);
        break;
    case 3:
        SetEngine(0.9f, 1.0f);
        // Set outright, whatever the climb had reached: from here on UpdateRocket adds no more
        // speed.
        speed_ = 80.0f;
        StopSmoke();
        break;
    case 4:
        // The first stage burns out; the second stage's engine lights.
        SetEngine(0.8f, 1.0f);
        StopExhausts(0);
        StartExhausts(2, 1);
        TheDisplay->StartShake(0.01f, 0.25f);
        break;
    case 5:
        SetEngine(0.9f, 1.25f);
        SetLightZero({ 0.5f, -0.866f, 0.0f }, { 0.7f, 0.7f, 0.7f, 1 });
        break;
    case 6:
        // The second stage goes too; the top stage's engine takes over.
        SetEngine(1.0f, 1.5f);
        StopExhausts(2);
        StartExhausts(4, 1);
        TheDisplay->StartShake(0.01f, 0.25f);
        break;
    default:
        // Holds the time at the end and leaves stage_ as it is, so further Updates before the
        // change of state do not run past the last step.
        stageTime_ = StageLength[stage_];
        nextState = NextState::ArcadeGame;
        return;
    }
    // Carries the overshoot into the next step, so late frames do not add up: ending a step of 7
    // at 7.02 starts the next at 0.02.
    stageTime_ -= StageLength[stage_];
    stage_++;
    PlayCue(stage_ + 1);
}

// The height of each black bar that leaves a 16:9 picture. At 1024 by 768 the picture is 576 high
// and each bar 96. Screens of that shape or wider, and bars of one row or less, give 0.
float LaunchSequence::LetterboxRows(int width, int height)
{
    const float b = (float(height) - float(width) * 0.5625f) / 2.0f;
    return b > 1.0f ? b : 0.0f;
}

// The two lowest models fall away in step 5 and are left out from step 6. The ground has no matrix
// of its own here, so the world matrix must be reset before it is drawn.
void LaunchSequence::DrawRocket()
{
    for (int i = 0; i < ModelCount; i++) {
        const StageModel &s = models_[i];
        if (!s.model || (stage_ >= 6 && i < 2)) {
            continue;
        }
        TheDisplay->World.Load(s.matrix);
        TheDisplay->DrawModel(*s.model);
    }
    TheDisplay->ResetWorldMatrix();
    if (stage_ <= 3 && ground_) {
        TheDisplay->DrawModel(*ground_);
    }
}

// Covers the top and bottom once the scene and effects are drawn, so it has to come after them;
// only the frame rate is drawn later.
void LaunchSequence::DrawLetterbox()
{
    const float b = LetterboxRows(TheDisplay->Width, TheDisplay->Height);
    if (b <= 0.0f) {
        return;
    }
    // In screen pixels, from the top left.
    const float w = float(TheDisplay->Width), h = float(TheDisplay->Height);
    TheDisplay->SetZTest(false);
    TheDisplay->SetAlphaBlend(false);
    TheDisplay->SetLighting(false);
    TheDisplay->SetFog(false);
    TheDisplay->SetColor({ 0, 0, 0, 1 });
    TheDisplay->FillRect2D({ 0, 0 }, { w, b });
    TheDisplay->FillRect2D({ 0, h - b }, { w, h });
}

void LaunchSequence::Render()
{
    if (paused) {
        return;
    }
    if (!TheDisplay->BeginScene(true)) {
        SleepMs(200);
        return;
    }
    Display &d = *TheDisplay;
    const bool dither = d.Depth == 16;
    d.SetAlphaBlend(true);
    d.SetLighting(true);
    d.SetSpecular(true);
    d.SetSolid(true);
    d.SetFiltering(true, true);
    d.SetDepthRange(1.0f, 2400.0f);
    d.SetCullMode(2);
    d.SetFogColor({ 0.4f, 0.4f, 0.4f });
    d.SetFogRange(100.0f, 1100.0f);
    d.SetFog(true);
    d.SetAmbient({ 0.22f, 0.2f, 0.21f, 1 });
    d.SetCamera(camera_);
    d.SetDither(dither);
    d.SetZTest(false);
    d.SetZWrite(false);

    OctantModel *layers = TheAssets ? TheAssets->skyLayers.get() : nullptr;
    // Read after SetCamera above, so it is this frame's eye. Its last row places the dome round
    // the viewer, and the whole matrix places the streaks.
    Matrix eye = d.GetCamera();
    const Vec3 eyeAt { eye.m[12], eye.m[13], eye.m[14] };
    if (stage_ <= 2) {
        // The cloud layer as a dome overhead, lit from above, and the far
        // ground.
        if (layers) {
            d.World.PushTranslate(eyeAt);
            d.World.PushScaleXYZ({ 2.0f, 0.1f, 2.0f });
            d.World.PushRotateXFast(Pi / 2);
            d.SetCullMode(0);
            d.SetLightDirection(0, { 0, -1, 0 });
            layers[CloudLayer].Render();
            // Back to the direction Enter set, for the ground and rocket. The two must stay the
            // same.
            d.SetLightDirection(0, { 0.493f, -0.174f, 0.853f });
            d.SetCullMode(2);
            d.World.Pop(3);
        }
        if (horizon_) {
            d.SetLighting(false);
            d.DrawModel(*horizon_);
            d.SetLighting(true);
        }
    }
    if (stage_ >= 6 && layers) {
        // The planet below, from orbit.
        d.SetFog(false);
        // Two pushes here and one for the clouds, which lie a fifth further out, are undone
        // together by Pop(3).
        d.World.PushScaleXYZ({ 4.0f, 1.0f, 4.0f });
        d.World.PushRotateXFast(Pi / 2);
        layers[OceanLowLayer].Render();
        layers[GlobeLayer].Render();
        d.World.PushScale(1.2f);
        layers[CloudLayer].Render();
        d.World.Pop(3);
        d.SetFog(true);
    }
    d.SetFog(true);
    d.SetLighting(true);
    d.SetSpecular(true);
    d.SetZTest(true);
    d.SetZWrite(true);
    DrawRocket();
    if (stage_ == 3 && cloudMade_) {
        // The cloud bank the rocket climbs through.
        d.SetLighting(false);
        // The bank is blended and leaves no depth, so the exhaust drawn later is not cut off by
        // it.
        d.SetZWrite(false);
        d.World.PushTranslate({ 0, 400, 0 });
        d.World.PushScaleXYZ({ 400.0f, 0.0f, 400.0f });
        d.DrawModel(cloud_);
        d.World.Pop(2);
        d.SetZWrite(true);
        d.SetLighting(true);
    }
    if ((stage_ == 4 || stage_ == 5) && streakMade_) {
        // Streaks of speed across the view.
        d.SetLighting(false);
        d.SetFog(false);
        d.SetDither(false);
        // Starting from the eye's own matrix keeps the square facing the viewer, 140 ahead and 150
        // wide.
        Matrix at = eye;
        at.MoveZ(140.0f);
        at.Scale(75.0f);
        d.World.Load(at);
        d.DrawModel(streak_);
        d.ResetWorldMatrix();
        d.SetDither(dither);
        d.SetLighting(true);
    }
    d.DrawEffects();
    DrawLetterbox();
    DrawFrameRate();
    d.EndScene();
}
