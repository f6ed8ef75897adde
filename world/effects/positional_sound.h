// Emitters the effect pool hands out: a one-shot sound at a point (the firing
// sounds and the base of the pooled effects), and the looping sound that
// follows a missile or sits at a mine or bomb. Each is free while it holds no
// voice in the sound system's playing list, so on every device, silent or
// not, it is busy exactly as long as its sample plays.
#pragma once

#include "sound/sound_emitter.h"

class Sample;

class PositionalSound : public SoundEmitter {
public:
    // Makes the emitter's voice on the sample through the sound system; false
    // (and silence) without one or without the sample.
    bool Bind(Sample *sample, bool loop = false);
    // Plays at the point with that velocity unless the camera is farther than
    // 400 units away.
    void Trigger(const Vec3 &position, const Vec3 &velocity);
    // Plays with no distance test.
    bool Play();
    void Stop();
    bool IsBusy() const { return IsPlaying(); }

    const Vec3 *GetPosition() override { return &position; }
    const Vec3 *GetDirection() override { return &velocity; }

    Vec3 position;
    Vec3 velocity;

protected:
    bool looping = false;
};

// The sound of ordnance in flight: it follows a missile's origin or stays at
// the point of a mine or bomb.
class OrdnanceSoundEmitter : public PositionalSound {
public:
    bool IsEffect() const override { return false; }
    const Vec3 *GetPosition() override { return follow ? follow : &position; }
    void Follow(const Vec3 *origin) { follow = origin; }
    void Place(const Vec3 &point)
    {
        follow = nullptr;
        position = point;
    }

    const Vec3 *follow = nullptr; // not owned; cleared by Place and when stopped
    void OnStop() override { follow = nullptr; }
};

// The camera's position: the translation of the display's camera matrix, or
// the origin without a display.
Vec3 CameraPosition();
