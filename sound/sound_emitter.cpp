// The base behaviour of sound emitters.
#include "sound/sound_emitter.h"

#include "sound/dsound.h"

SoundEmitter::SoundEmitter() = default;

SoundEmitter::~SoundEmitter()
{
    // The derived part is already gone here, so a virtual call on this emitter from within
    // StopVoice, such as OnStop, reaches the base version.
    if (owner) {
        owner->StopVoice(this);
    }
    voice.reset();
}

bool SoundEmitter::IsEffect() const
{
    return true;
}

const Vec3 *SoundEmitter::GetDirection()
{
    return &Vec3::Zero;
}

float SoundEmitter::GetVolume()
{
    return 1.0f;
}

float SoundEmitter::GetPitch()
{
    return 1.0f;
}

void SoundEmitter::OnStart() { }

void SoundEmitter::OnStop() { }
