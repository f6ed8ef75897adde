// The launch cinematic shown before an offline arcade game: a rocket of
// five stages lifts off its pad, climbs through the clouds, sheds its stages
// and reaches orbit in eight timed stages, each with its camera, sounds and
// effects, letterboxed to 16:9. At its end, or when a key or button is
// released, it asks for the arcade game.
#pragma once

#include "core/maths.h"
#include "display/material.h"
#include "display/mesh.h"
#include "session/app_state.h"

class GameData;
class ParticleEffect;
struct ParticleEffectInstance;
class Sample;

class LaunchSequence : public AppState {
public:
    static constexpr int StageCount = 8;
    static constexpr int ModelCount = 5;
    static constexpr int MaxEngines = 4;
    static constexpr int CueCount = 8;
    // Seconds each stage lasts; 41.5 in all.
    static constexpr float StageLength[StageCount]
        = { 7.0f, 3.5f, 3.5f, 7.0f, 2.5f, 7.0f, 3.0f, 8.0f };

    LaunchSequence();
    ~LaunchSequence() override;

    // Once at start-up: the models, composites and samples. What is missing
    // is logged and left out. Always true.
    bool Load(GameData &data);
    bool Enter() override;
    void Leave() override;
    void Update() override;
    void Render() override;
    void RestoreScreen() override;

    // The rows of black at the top and at the bottom that bring the screen
    // to 16:9; 0 when the screen is not taller than that.
    static float LetterboxRows(int width, int height);

    // State the tests read.
    int Stage() const { return stage_; }
    float StageTime() const { return stageTime_; }
    float FlightTime() const { return flightTime_; }
    float Speed() const { return speed_; }
    const Matrix &RocketMatrix() const { return rocket_; }
    const Matrix &CameraMatrix() const { return camera_; }
    // The engine's volume factor on the effects volume and its frequency.
    float EngineVolume() const { return engineVolume_; }
    float EngineFrequency() const { return engineFrequency_; }
    // The cue sample played last (1..8), 0 before the first.
    int LastCue() const { return lastCue_; }
    // Exhaust instances running on a stage model.
    int ExhaustsOn(int model) const;
    bool SmokeOn() const { return smoke_[0] || smoke_[1]; }

private:
    // A stage of the rocket: its model, the points it stacks by, its engines
    // and their exhausts, and its own matrix once it falls away.
    struct StageModel {
        Mesh *model = nullptr;
        Vec3 front, back;
        Vec3 engines[MaxEngines];
        int engineCount = 0;
        ParticleEffectInstance *exhausts[MaxEngines] = {};
        Matrix matrix;
        Vec3 offset; // along the rocket, from its matrix
    };

    void PrepareForDisplay();
    void BuildQuad(Mesh &mesh, Material *material);
    void UpdateRocket(float dt);
    void UpdateExhausts();
    void UpdateCamera();
    void LeaveStage();
    void UpdateStageEffects();
    void StartExhausts(int model, int count);
    void StopExhausts(int model);
    void StopSmoke();
    void SetEngine(float volumeFactor, float frequency);
    void PlayCue(int n);
    void SetLightZero(const Vec3 &direction, const Color &diffuse);
    bool Skipped() const;
    void DrawRocket();
    void DrawLetterbox();

    Mesh *ground_ = nullptr, *horizon_ = nullptr;
    StageModel models_[ModelCount];
    ParticleEffect *exhaust_ = nullptr, *smokeEffect_ = nullptr;
    ParticleEffectInstance *smoke_[2] = {};
    Sample *engine_ = nullptr;
    Sample *cues_[CueCount] = {};
    Mesh streak_, cloud_;
    Material cloudMaterial_;
    bool streakMade_ = false, cloudMade_ = false;

    int stage_ = 0;
    float stageTime_ = 0.0f, flightTime_ = 0.0f, speed_ = 0.0f;
    Vec3 displacement_, pad_;
    Matrix rocket_, camera_;
    float engineVolume_ = 0.0f, engineFrequency_ = 1.0f;
    int lastCue_ = 0;
    float streakAlpha_ = 1.0f;
    bool prepared_ = false;
};
