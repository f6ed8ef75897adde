// The short-range cutting beam every main pod carries: a probe that enters
// the physics world once every little over 0.1 s of firing, so a target takes
// damage in ticks, drawn as an animated camera-facing strip.
#pragma once

#include "world/physics/ray_segment.h"

class Group;
class Pod;

class Torch : public RaySegment {
public:
    static constexpr float Reach = 22.2f; // what the computer opponents aim within
    static constexpr float BeamLength = 20.0f;
    static constexpr float EdgeOffset = 0.7f;
    static constexpr float EntryInterval = 0.1f;
    static constexpr float FrameInterval = 1.0f / 12.0f;
    static constexpr int FrameCount = 8;

    // The owner is the main pod that carries the torch.
    explicit Torch(Pod *owner);
    ~Torch() override;

    // The animation frames "anim00" to "anim07" of the cutter model, looked
    // up once; a missing group leaves its frame undrawn.
    static void LoadFrames();

    void Reset();
    // Every frame the torch is fired, before the ray pass of the step.
    void Fire(const Matrix &muzzle);
    void Stop();
    void Draw();

    float Radius() const override { return 1.0f; }
    float HitStrength() const override { return 0.667f; }
    ::CollisionType CollisionType() const override { return ::CollisionType::Torch; }
    Pod *Owner() const override;
    bool CanHit(Collider *collider) const override;
    void Update() override;
    void OnHitCollider(
        Collider *collider, const Vec3 &point, const Vec3 &normal, float magnitude) override;
    void OnAttach() override;

    bool IsDrawing() const { return drawing != 0; }
    int FrameIndex() const { return frameIndex; }
    const Vec3 &BeamStart() const { return beamStart; }
    const Vec3 &BeamEnd() const { return beamEnd; }

private:
    void Leave();

    Pod *owner;
    std::uint8_t drawing = 0;
    Vec3 beamStart, beamEnd;
    Vec3 edges[2];
    float entryTimer;
    float frameTimer = FrameInterval;
    int frameIndex = 0;

    static Group *frames[FrameCount];
};
