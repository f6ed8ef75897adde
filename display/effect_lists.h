// What the display's effect assets share: each kind keeps a singly linked
// list of its live instances (the constructor pushes it on the front, the
// destructor unlinks it), which the display walks to update, draw and remake
// them; and the gravity particles fall by.
#pragma once

class FragmentEmitter;
class Glow;
class ParticleEffect;
class ParticleEmitter;

struct EffectLists {
    ParticleEmitter *particleEmitters = nullptr;
    ParticleEffect *particleEffects = nullptr;
    Glow *glows = nullptr;
    FragmentEmitter *fragmentEmitters = nullptr;
    // Multiplies each emitter's gravity factor on the vertical velocity;
    // -9.81 until the start-up sets it.
    float particleGravity = -9.81f;
};
extern EffectLists LiveEffects;
