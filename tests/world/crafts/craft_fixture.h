// Shared set-up of the craft tests: the pod world on code-built models with
// the sound system on the silent device (engine sounds and interface sounds
// play there), the input layer on the scripted backend with one joystick
// that has force feedback, a match that offers a pod table, and the player
// pool built from it all.
#pragma once

#include "input/bindings.h"
#include "input/di_input.h"
#include "platform/audio/audio.h"
#include "platform/input/haptic.h"
#include "platform/input/scripted.h"
#include "sound/dsound.h"
#include "tests/world/pods/pod_fixture.h"
#include "world/brains/brain.h"
#include "world/pools/player_pool.h"

#include <algorithm>
#include <memory>
#include <vector>

// A match with a pod table, the viewed craft, and switches for the blocked
// controls and the wait for peers.
class CraftMatch : public RecordingMatch {
public:
    bool IsViewed(const Pod *pod) override { return pod && pod == viewed; }
    int PodTableSize() override { return static_cast<int>(table.size()); }
    Pod *PodTableAt(int i) override
    {
        return i >= 0 && i < PodTableSize() ? table[std::size_t(i)] : nullptr;
    }
    bool ControlsBlocked() override { return blocked; }
    bool WaitingForPeers() override { return waiting; }

    std::vector<Pod *> table;
    const Pod *viewed = nullptr;
    bool blocked = false, waiting = false;
};

// Records the unplaced samples played.
class SilentPlayer : public DSound {
public:
    bool PlaySample(Sample *sample) override
    {
        played.push_back(sample);
        return DSound::PlaySample(sample);
    }
    std::vector<Sample *> played;
};

class CraftWorld : public PodWorld {
protected:
    void SetUp() override
    {
        PodWorld::SetUp();
        platform::audio::SetOutput(platform::audio::Output::Manual);
        ASSERT_TRUE(silent.InitDevice());
        silent.SetListener(Vec3::Zero, Vec3::UnitY, Vec3::UnitZ, Vec3::Zero);
        TheSoundSystem = &silent;
        Sample *samples[] = { &engineExt, &engineIon, &engineControl, &weaponDead, &attachSelect };
        for (Sample *s : samples) {
            s->CreateSilentSeconds(SampleFormat::Mono16, 22050, 0.1f);
            ASSERT_TRUE(silent.LoadSample(s, true, false));
        }
        assets.effectSounds[EffectEngineExt] = &engineExt;
        assets.effectSounds[EffectEngineIon] = &engineIon;
        assets.effectSounds[EffectEngineControl] = &engineControl;
        assets.selectSounds[SelectWeaponDead] = &weaponDead;
        assets.attachSounds[AttachSelect] = &attachSelect;

        haptic = std::make_unique<platform::input::RecordingHaptic>();
        platform::input::SetBackend(&backend);
        backend.sticks.resize(1);
        backend.sticks[0].haptic = haptic.get();
        di = std::make_unique<DI>();
        ASSERT_TRUE(di->Init(reinterpret_cast<platform::window::Window *>(&windowStandIn)));
        di->EnableKeyboard(true);
        haptic->calls.clear();
        PlayerBindings.SetDefaults();

        CreatePoolOnCodeModels();
        BrainPool::Create();
        ASSERT_TRUE(ThePlayerPool.Create(data));
        CurrentMatch = &match;
    }
    void TearDown() override
    {
        CurrentMatch = nullptr;
        ThePlayerPool.Destroy();
        BrainPool::Destroy();
        AI::SetSkillLevel(0);
        di.reset();
        platform::input::SetBackend(nullptr);
        for (Sample *s : { &engineExt, &engineIon, &engineControl, &weaponDead, &attachSelect }) {
            silent.FreeSample(s);
        }
        assets.effectSounds[EffectEngineExt] = nullptr;
        assets.effectSounds[EffectEngineIon] = nullptr;
        assets.effectSounds[EffectEngineControl] = nullptr;
        assets.selectSounds[SelectWeaponDead] = nullptr;
        assets.attachSounds[AttachSelect] = nullptr;
        TheSoundSystem = &sound;
        silent.ShutdownDevice();
        PodWorld::TearDown();
    }

    // One frame of input, then the craft's update.
    void Frame(PlayerPod &craft)
    {
        di->Update();
        craft.Update(false);
    }
    // Docks the pod at the craft's free site that scores best and that the
    // craft's own rules allow (or only the main pod's); false when none does.
    static bool DockBest(PlayerPod &craft, Pod *pod, bool ownRules = true)
    {
        int best = -1;
        float score = 0.0f;
        for (int i = 0; i < craft.dockSiteCount; i++) {
            const float s = craft.DockScore(craft.dockSites[i], pod);
            if (s > score && (!ownRules || craft.CanDockAt(craft.dockSites[i], pod))) {
                score = s;
                best = i;
            }
        }
        return best >= 0 && pod->Dock(craft.dockSites[best].pod, craft.dockSites[best].index);
    }
    // A loose pod of the world pool in the match's pod table, that far
    // along the craft's nose and key x ahead to its right.
    Pod *PodAhead(const PlayerPod &craft, int kind, float ahead, float key = 0.0f)
    {
        Pod *pod = TheWorldPool.AllocPod(kind);
        if (!pod) {
            return nullptr;
        }
        Place(*pod, 0.0f, 0.0f);
        const float *m = craft.worldMatrix.m;
        const Vec3 right { m[0], m[1], m[2] }, nose { m[8], m[9], m[10] };
        // Only its position counts for docking candidates and the lock.
        pod->position = craft.position + right * (key * ahead) + nose * ahead;
        match.table.push_back(pod);
        return pod;
    }
    // The count of times the sample was played unplaced.
    int Played(const Sample &s) const
    {
        return static_cast<int>(std::count(silent.played.begin(), silent.played.end(), &s));
    }

    SilentPlayer silent;
    Sample engineExt, engineIon, engineControl, weaponDead, attachSelect;
    platform::input::ScriptedInput backend;
    std::unique_ptr<platform::input::RecordingHaptic> haptic;
    std::unique_ptr<DI> di;
    int windowStandIn = 0;
    CraftMatch match;
};
