// The display's operations for immediate drawing and text and the effect
// lists. Each one here does nothing yet and answers failure where it returns
// a value, so that callers run unchanged until the drawing arrives.
#include "display/d3d_display.h"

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
