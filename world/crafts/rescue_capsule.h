// Two small match objects of the player pool. A rescue capsule waits on the
// surface for a local craft that brings it a prisoner, takes the prisoner,
// folds its legs and sinks into the planet. A pickup item is a collectable
// that the nearest eligible craft flying through it collects.
#pragma once

#include "core/maths.h"

class ParticleEffect;
struct ParticleEffectInstance;
class Pod;

class RescueCapsule {
public:
    enum State : int { Free = 0, Waiting = 1, Loading = 2, Sinking = 3, Gone = 4 };
    static constexpr float WaitTime = 30.0f;
    static constexpr float LoadTime = 2.0f;
    static constexpr float Reach = 20.0f;
    static constexpr float Floor = 1040.0f;
    static constexpr float StandHeight = 1094.0f;
    static constexpr float PickupHeight = 1100.0f;
    static constexpr float LegsOut = 0.7853982f; // pi / 4
    static constexpr float SinkGain = 2.5f;      // per second
    static constexpr float MaxSinkSpeed = 7.0f;
    static constexpr float SpinGain = 0.4f; // radians per second per second

    void Reset();
    // Waiting at the placement for 30 s.
    void Activate(const Quaternion &placement);
    // The craft's prisoner comes aboard.
    void TakePrisoner(Pod *craft);
    void Update();
    void Render();
    bool InUse() const { return state != Free; }

    int index = 0;
    State state = Free;
    Pod *prisoner = nullptr;
    float timer = 0.0f;
    Quaternion placement;
    Vec3 position;
    Vec3 pickupPoint;
    float height = Floor;
    float sinkSpeed = 0.0f;
    float spin = 0.0f;
    float legAngle = LegsOut;

private:
    void Place();
};

class PickupItem {
public:
    static constexpr float Reach = 10.0f;
    enum Kind : int { Repair = 0 };

    void Init(int kind);
    // In play at the point, marked by the effect when there is one.
    void Place(const Vec3 &at, ParticleEffect *effect);
    // Out of play; its marker stops.
    void Release();
    void Update();

    int kind = Repair;
    Vec3 position;
    ParticleEffect *effect = nullptr;
    ParticleEffectInstance *marker = nullptr;
    bool active = false;
};
