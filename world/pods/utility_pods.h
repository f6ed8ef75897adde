// The non-weapon pods crafts are built of: cargo (structure), solar panels
// (power), engines (thrust and exhaust) and fuel pods.
#pragma once

#include "world/pods/pod.h"

class CargoPod : public Pod {
public:
    CargoPod();
    // Also fills the shared side offsets on the first cargo pod of the run.
    bool Setup() override;
    PodBlast *AllocExplosion() override;
    ChunkSet *GetChunkSet() const override { return RegistryChunkSet(); }
};

class SolarPanel : public Pod {
public:
    SolarPanel();
    bool Setup() override { return SetupFromRegistry(); }
    float Mass() const override { return 0.1f; }
    bool SpinsOnRandomAxis() const override { return true; }
    float SpinRate() const override { return 4.0f; }
    bool ShowsDockMarker() const override { return false; }
    float Power() const override { return 1.0f; }
    ::CollisionType CollisionType() const override { return ::CollisionType::SolarPanel; }
    // Three cells out to the left or right, or the parent's own cell on top.
    void GetDockCells(Pod *parent, int parentIndex, int &x1, int &y1, int &x2, int &y2) override;
    PodBlast *AllocExplosion() override;
    ChunkSet *GetChunkSet() const override { return RegistryChunkSet(); }
};

class EnginePod : public Pod {
public:
    static constexpr int MaxExhausts = 4;

    EnginePod();
    ~EnginePod() override;
    // Also the exhaust points "engine00_back" to "engine03_back", up to the
    // first missing one.
    bool Setup() override;
    float Mass() const override { return 0.5f; }
    bool SpinsOnRandomAxis() const override { return true; }
    float Thrust() const override { return 1.5f; }
    void SetExhaustState(float level) { exhaustLevel = level; }
    void UpdateBody() override;
    void OnUndocked() override;
    // Its own cell and the one behind it.
    void GetDockCells(Pod *parent, int parentIndex, int &x1, int &y1, int &x2, int &y2) override;
    PodBlast *AllocExplosion() override;
    ChunkSet *GetChunkSet() const override { return RegistryChunkSet(); }
    void StopExhaust();

    float exhaustLevel = 0.0f;
    int exhaustCount = 0;
    Vec3 exhaustPoints[MaxExhausts];
    ParticleEffectInstance *exhausts[MaxExhausts] = {};
};

class FuelPod : public Pod {
public:
    FuelPod();
    bool Setup() override { return SetupFromRegistry(); }
    void Reset() override;
    float Mass() const override { return 1.5f; }
    float Fuel() const override { return fuel; }
    bool IsFullyCharged() const override { return fuel >= 1.0f; }
    void Recharge(float power) override;
    void Consume(float amount);
    PodBlast *AllocExplosion() override;
    ChunkSet *GetChunkSet() const override { return RegistryChunkSet(); }

    float fuel = 1.0f;
};
