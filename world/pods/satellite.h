// A heavy free-floating pod that, once armed, shoots at the nearest craft.
#pragma once

#include "world/pods/pod.h"
#include "world/pods/satellite_shot.h"

class Satellite : public Pod {
public:
    static constexpr int ShotCount = 2;
    static constexpr float Range = 200.0f;
    static constexpr float Cooldown = 0.5f;

    Satellite();
    bool Setup() override;
    void Reset() override;
    float Mass() const override { return 30.0f; }
    void OnBlast(
        GrowingSphere *sphere, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    void UpdateBody() override;
    // Fires the first shot not in flight at the target; out is its index.
    bool Fire(int &index) override;
    PodBlast *AllocExplosion() override;
    ChunkSet *GetChunkSet() const override { return RegistryChunkSet(armed != 0); }

    std::uint8_t armed = 0;
    float fireCooldown = Cooldown;
    Pod *target = nullptr;
    SatelliteShot shots[ShotCount];
};
