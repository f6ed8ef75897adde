// The looping engine sounds of a craft: each emitter follows its owner craft
// and ramps its volume so that the engines swell and fade instead of
// switching. The emitters live in the player pool; a craft takes its three
// when it enters the physics world and gives them back when it leaves.
#pragma once

#include "world/effects/positional_sound.h"

class Pod;

// The three engine sounds of a craft, in the order a craft holds them.
enum EngineSoundKind : int { EngineIon, EngineExt, EngineControl, EngineSoundKindCount };

class EngineSoundEmitter : public PositionalSound {
public:
    static constexpr float RampRate = 5.0f; // volume per second

    bool IsEffect() const override { return false; }
    // The owner's position and velocity; the emitter's own with no owner.
    const Vec3 *GetPosition() override;
    const Vec3 *GetDirection() override;
    float GetVolume() override { return volume; }
    float GetPitch() override { return pitch; }

    // The volume moves toward the given one by at most RampRate per second
    // of FrameTime; the pitch is set at once.
    void RampTo(float targetVolume, float targetPitch);
    void Set(float newVolume, float newPitch);

    Pod *owner = nullptr; // the craft, not owned
    float volume = 0.0f;
    float pitch = 1.0f;
};

// Where crafts take their engine sounds from: the player pool implements it
// and installs itself in EngineSounds while it exists. With none installed
// crafts fly silently.
class EngineSoundSource {
public:
    virtual ~EngineSoundSource() = default;
    // A free emitter of that kind bound to its looping sample, or null. The
    // craft sets itself as the owner and starts the loop.
    virtual EngineSoundEmitter *TakeEngineSound(EngineSoundKind kind) = 0;
    // The craft has stopped the emitter and cleared its owner: it is free for
    // the next craft.
    virtual void ReturnEngineSound(EngineSoundKind kind, EngineSoundEmitter *emitter) = 0;
};

extern EngineSoundSource *EngineSounds;
