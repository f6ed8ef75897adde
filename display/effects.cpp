// The display's effect operations: the effect lists and the drawing of particles, fragments,
// glows and lazers. The display keeps no data for an effect and draws none: attaching answers
// false (the emitter runs without display data), each draw call draws nothing and answers
// false, and DrawEffects has no lists to draw.
#include "display/d3d_display.h"

// ---- Display ----

void Display::DrawEffects() { }

// ---- effect data ----

bool D3DDisplay::AttachParticleData(ParticleEmitter &)
{
    return false;
}
void D3DDisplay::DetachParticleData(ParticleEmitter &) { }
bool D3DDisplay::AttachFragmentData(FragmentEmitter &)
{
    return false;
}
void D3DDisplay::DetachFragmentData(FragmentEmitter &) { }
bool D3DDisplay::AttachLazerData(Lazer &)
{
    return false;
}
void D3DDisplay::DetachLazerData(Lazer &) { }

// ---- immediate drawing and effects ----

bool D3DDisplay::DrawParticles(ParticleEmitter &)
{
    return false;
}
bool D3DDisplay::DrawFragments(FragmentEmitter &)
{
    return false;
}
bool D3DDisplay::DrawGlows(Glow &)
{
    return false;
}
bool D3DDisplay::DrawLazers(Lazer &)
{
    return false;
}
