// The walker of the arcade campaign's last level: it carries up to three
// castles on its feet and spins slowly until a bomb goes off next to it;
// then it falls apart in a timed sequence of explosions, drifting debris,
// the castles' deaths and the victory clip.
#pragma once

#include "sound/mmv_clip.h"
#include "world/effects/debris.h"
#include "world/physics/transform.h"

class ExplosionEffect;
class GameCastle;
class GameData;
class Group;
class Mesh;
class Pod;
class Sample;

class Finale {
public:
    enum State : int { Free = 0, Walking = 1, Exploding = 2, Done = 3 };
    static constexpr int MaxCastles = 3;
    static constexpr int MaxDebris = 8;
    static constexpr int MaxExplosions = 12;
    static constexpr int LastStep = 20;
    static constexpr float SpinRate = 0.05f;     // radians per second
    static constexpr float StepRate = 1.369863f; // steps per second (one each 0.73 s)
    static constexpr float Height = 1100.0f;
    // A bomb's blast centred this near, once larger than BlastRadius, sets it off.
    static constexpr float BlastReach = 15.0f;
    static constexpr float BlastRadius = 50.0f;

    Finale() = default;
    Finale(const Finale &) = delete;
    Finale &operator=(const Finale &) = delete;
    ~Finale();

    // The walker model with its parts, feet and debris, its sound and the
    // victory clip from the game data.
    bool Setup(GameData &data);
    // Walking with the first three live castles of the match, placed between
    // them.
    void Start();
    void SetCastles(GameCastle *const castles[MaxCastles]);
    void SetPlacement(const Quaternion &place, float angle);
    void Release();
    void Explode(Pod *killer);
    void Update();
    void Render();

    State state = Free;
    Mesh *model = nullptr;
    Group *body = nullptr, *bodyLod = nullptr;
    Matrix matrix;
    GlobeTransform transform; // the position quaternion at radius 1100
    float angle = 0.0f;
    Vec3 feet[MaxCastles];
    GameCastle *castles[MaxCastles] = {};
    int debrisCount = 0;
    Debris debris[MaxDebris];
    ExplosionEffect *explosions[MaxExplosions] = {};
    Vec3 explosionPoints[MaxExplosions];
    float explosionTime = 0.0f;
    int lastStep = -1;
    MmvClip victoryClip;
    bool hasClip = false;
    Sample *explosionSound = nullptr;

private:
    void BuildMatrix();
    void CarryCastles();
    void CheckBlasts();
    void UpdateExplosion();
    void RunStep(int step);
    void Drift(int piece, bool rises);
    void ExplodeCastle(int i);
};
