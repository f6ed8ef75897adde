// Shared set-up of the effect tests: the sound system on the silent device (a
// voice plays for its sample's length as the test pulls the output) and
// effect assets made in code for the registry's tables (samples of set
// lengths, particle emitters, fragment emitters and particle effects of set
// durations), over a world of the test's choice: the effect rows alone
// (EffectWorld, below the pods) or the pod world (BlastWorld, blast_fixture.h).
#pragma once

#include "core/app.h"
#include "display/fragments.h"
#include "display/particles.h"
#include "platform/audio/audio.h"
#include "sound/dsound.h"
#include "tests/world/assets/asset_fixture.h"
#include "world/effects/effect_pool.h"

#include <memory>
#include <vector>

// A mesh of eight vertices with a bare root, for groups made by hand.
inline std::unique_ptr<Mesh> MakeBareMesh()
{
    auto m = std::make_unique<Mesh>();
    m->Create(8, 0, 0, 0, false);
    if (!m->root) {
        m->root = new Group(nullptr, "root");
    }
    return m;
}

// World is the fixture beneath: it has the asset fixture's registry and
// recording sound system, and DestroyPool, which lets go of its pool's rows
// before the samples they play go.
template <class World> class SilentEffects : public World {
protected:
    static constexpr int Rate = 22050;

    void SetUp() override
    {
        World::SetUp();
        platform::audio::SetOutput(platform::audio::Output::Manual);
        ASSERT_TRUE(silent.InitDevice());
        silent.SetListener(Vec3::Zero, Vec3::UnitY, Vec3::UnitZ, Vec3::Zero);
        TheSoundSystem = &silent;
        EffectDetailLevel = 1;
        Random::Seed(7);
    }
    void TearDown() override
    {
        this->DestroyPool();
        for (auto &s : samples) {
            silent.FreeSample(s.get());
        }
        this->assets.Free();
        TheSoundSystem = &this->sound;
        silent.ShutdownDevice();
        EffectDetailLevel = 1;
        World::TearDown();
    }

    // A silent sample of that many frames at 22050 Hz, loaded on the device.
    Sample *MakeSample(int frames)
    {
        samples.push_back(std::make_unique<Sample>());
        samples.back()->CreateSilent(SampleFormat::Mono16, Rate, std::uint32_t(frames));
        EXPECT_TRUE(silent.LoadSample(samples.back().get(), true, false));
        return samples.back().get();
    }
    ParticleEmitter *MakeParticles(int pool = 64)
    {
        particles.push_back(std::make_unique<ParticleEmitter>());
        particles.back()->AllocParticles(pool);
        return particles.back().get();
    }
    FragmentEmitter *MakeFragments(int pool = 64)
    {
        fragments.push_back(std::make_unique<FragmentEmitter>());
        fragments.back()->AllocFragments(pool);
        return fragments.back().get();
    }
    ParticleEffect *MakeEffect(float duration, int instances = 8)
    {
        effects.push_back(std::make_unique<ParticleEffect>());
        effects.back()->duration = duration;
        effects.back()->AllocInstances(instances);
        return effects.back().get();
    }
    // Pulls that many frames through the device and lets it notice ended voices.
    // The mixer plays that many frames, and one frame of the game lasts as
    // long: the voices' time is the game's, which this keeps in step.
    void Play(int frames)
    {
        std::vector<std::int16_t> out(std::size_t(frames) * 2);
        EXPECT_TRUE(platform::audio::RenderOutput(out.data(), frames));
        const float frameTime = FrameTime;
        FrameTime = float(frames) / float(Rate);
        silent.UpdateVoices();
        FrameTime = frameTime;
    }

    DSound silent;
    std::vector<std::unique_ptr<Sample>> samples;
    std::vector<std::unique_ptr<ParticleEmitter>> particles;
    std::vector<std::unique_ptr<FragmentEmitter>> fragments;
    std::vector<std::unique_ptr<ParticleEffect>> effects;
};

// The effect rows alone, built as the world pool builds them and installed
// as the pool effects are taken from.
class TestEffectPool : public EffectPool {
public:
    ~TestEffectPool() { Destroy(); }
    void Create(GameData &data)
    {
        Destroy();
        CreateEffects(data);
        created_ = true;
        TheEffectPool = this;
    }
    void Destroy()
    {
        if (created_) {
            StopSounds();
            FreeEffects();
            created_ = false;
        }
        if (TheEffectPool == this) {
            TheEffectPool = nullptr;
        }
    }

private:
    bool created_ = false;
};

// The registry over the null display made the current one, at the world
// tests' 50 frames a second.
class WorldAssets : public AssetsOnNullDisplay {
protected:
    void SetUp() override
    {
        AssetsOnNullDisplay::SetUp();
        TheAssets = &assets;
        FrameTime = 0.02f;
        FrameRate = 50.0f;
    }
    void TearDown() override
    {
        TheAssets = nullptr;
        AssetsOnNullDisplay::TearDown();
    }
};

// The world's assets with an effect pool of their own, made by CreateEffectPool.
class EffectPoolWorld : public WorldAssets {
protected:
    void TearDown() override
    {
        DestroyPool();
        WorldAssets::TearDown();
    }
    void CreateEffectPool() { pool.Create(data); }
    void DestroyPool() { pool.Destroy(); }

    TestEffectPool pool;
};

using EffectWorld = SilentEffects<EffectPoolWorld>;
