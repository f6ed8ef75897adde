// Engine sounds that follow their craft and ramp their volume.
#include "world/crafts/engine_sound_emitter.h"

#include "core/app.h"
#include "world/pods/pod.h"

#include <algorithm>

EngineSoundSource *EngineSounds = nullptr;

// The returned pointer leads into the owner itself, so a caller sees the craft's present position
// without the emitter copying it.
const Vec3 *EngineSoundEmitter::GetPosition()
{
    return owner ? &owner->position : &position;
}

const Vec3 *EngineSoundEmitter::GetDirection()
{
    return owner ? &owner->worldVelocity : &velocity;
}

void EngineSoundEmitter::RampTo(float targetVolume, float targetPitch)
{
    // The step is held at the target on either side, so the volume cannot overshoot: with a
    // FrameTime of 0.1 the step is 0.5, and 0.8 rising toward 1.0 lands on 1.0.
    const float step = RampRate * FrameTime;
    if (volume < targetVolume) {
        volume = std::min(targetVolume, volume + step);
    } else {
        volume = std::max(targetVolume, volume - step);
    }
    pitch = targetPitch;
}

void EngineSoundEmitter::Set(float newVolume, float newPitch)
{
    volume = newVolume;
    pitch = newPitch;
}
