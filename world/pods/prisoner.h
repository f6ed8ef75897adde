// A prisoner: held in a castle, drifting free, or carried by a main pod, and
// rescued for points.
#pragma once

#include "world/pods/pod.h"

struct Particle;

class Prisoner : public Pod {
public:
    enum State : int { InCastle = 0, Free = 1, Carried = 2, Inactive = 3 };

    Prisoner();
    ~Prisoner() override;
    bool Setup() override { return SetupFromRegistry(); }
    void Reset() override;
    void ResetInactive() override;
    float BreakOffHealth() const override { return 0.0f; }
    // Docking is picking up: the index is not used.
    bool Dock(Pod *holder, int) override { return PickUp(holder); }
    void Undock(bool) override { Release(); }
    bool PickUp(Pod *holder);
    void Release();
    void UpdateDocked() override;
    void UpdateBody() override;
    void OnImpact(Collider *other, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    void OnShotHit(
        RaySegment *ray, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    void OnBlast(
        GrowingSphere *sphere, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    void Render() override;
    void Explode(Pod *killer) override;
    PodBlast *AllocExplosion() override;
    ChunkSet *GetChunkSet() const override { return RegistryChunkSet(); }
    void OnRescued(Pod *capsule);
    void Remove();

    State state = Inactive;
    Particle *marker = nullptr; // of the registry's prisoner emitter
    float blinkPhase = 0.0f;

private:
    void FreeMarker();
    void SpawnMarker();
};
