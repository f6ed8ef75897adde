// Pooled emitters: bound once to their sample, played at a point.
#include "world/effects/positional_sound.h"

#include "display/display.h"
#include "sound/sound_system.h"

// Ties pooled emitters to a voice and starts or stops it through the sound system. Bind comes
// first, since Play fails without a voice; Trigger adds a distance test from the camera position
// found here.
Vec3 CameraPosition()
{
    Vec3 p;
    if (TheDisplay) {
        TheDisplay->GetCamera().GetTranslation(p);
    }
    return p;
}

bool PositionalSound::Bind(Sample *sample, bool loop)
{
    looping = loop;
    return TheSoundSystem && sample && TheSoundSystem->CreateVoice(this, sample, !loop);
}

void PositionalSound::Trigger(const Vec3 &at, const Vec3 &v)
{
    const Vec3 d = CameraPosition() - at;
    // Squared distances are compared, 160000 being 400 * 400. A sound 500 units away gives 250000
    // and is dropped before position and velocity change.
    if (Dot(d, d) > 160000.0f) {
        return;
    }
    position = at;
    velocity = v;
    Play();
}

bool PositionalSound::Play()
{
    if (!TheSoundSystem || !voice) {
        return false;
    }
    return looping ? TheSoundSystem->LoopVoice(this) : TheSoundSystem->PlayVoice(this);
}

void PositionalSound::Stop()
{
    if (TheSoundSystem && IsPlaying()) {
        TheSoundSystem->StopVoice(this);
    }
}
