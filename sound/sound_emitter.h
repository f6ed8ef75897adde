// Anything in the world that makes a placed sound. The sound system reads its
// position, volume and pitch when it places the emitter's voice, and links it
// into the playing list while it sounds: "playing" means exactly that it has
// an owner.
#pragma once

#include "core/maths.h"

#include <memory>

class DSoundVoice;
class SoundSystem;

class SoundEmitter {
public:
    SoundEmitter();
    SoundEmitter(const SoundEmitter &) = delete;
    SoundEmitter &operator=(const SoundEmitter &) = delete;
    // Stops the sound through its owner when playing, then deletes the voice.
    virtual ~SoundEmitter();

    // True for effects (the base); false for ordnance in flight, crafts,
    // castles and saucers. Nothing in the sound system reads it.
    virtual bool IsEffect() const;
    virtual const Vec3 *GetPosition() = 0; // world position
    virtual const Vec3 *GetDirection();    // the zero vector
    virtual float GetVolume();             // 0..1, times the effects volume; 1
    virtual float GetPitch();              // factor on the sample's rate; 1
    virtual void OnStart();                // joined the playing list
    virtual void OnStop();                 // left it

    bool IsPlaying() const { return owner != nullptr; }

    std::unique_ptr<DSoundVoice> voice; // made by CreateVoice
    SoundEmitter *next = nullptr;       // in the owner's playing list
    SoundSystem *owner = nullptr;
};
