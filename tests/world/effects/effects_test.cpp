// Impact and explosion effects: each kind spawns its particles, fragments and
// particle effect from the registry and plays its own sound, fragments only
// above detail level 0, and the pool's effects are busy exactly as long as
// their sample or their particle effect lasts on the silent device.
#include "tests/world/effects/effect_fixture.h"

#include <string>

namespace {

// Fills every slot of the registry with emitters, effects and samples that can be told apart, so a
// test can see which one an effect used. Each test first calls CreateEffectPool, then takes
// effects from the pool, triggers them and compares emitter counts with those from before. Time
// moves by hand on two separate paths: Play runs the sound, and Update on a particle effect runs
// its instances.
class EffectsTest : public EffectWorld {
protected:
    void SetUp() override
    {
        EffectWorld::SetUp();
        // Every impact index its own emitters and a sample of its own length.
        for (int i = 0; i < ImpactAssetCount; i++) {
            assets.impactParticles[i] = MakeParticles();
            assets.impactFragments[i] = MakeFragments();
            // Lengths lie 10 frames apart so that a wrong sample shows. For index 2, 120 frames
            // long, the test checks at 115 and 125: the 110 of index 1 would have ended too early,
            // the 130 of index 3 would still be playing.
            assets.impactSounds[i] = MakeSample(100 + 10 * i);
        }
        for (int i = 0; i < ExplosionAssetCount; i++) {
            assets.explosionComposites[i]
                = MakeEffect(0.25f * float(i + 1)); // whole steps of 1/16 s
            assets.explosionFragments[i] = MakeFragments();
            // Filled for every kind, even those that never switch, so a kind that keeps its normal
            // fragments does so by its own rule and not because the slot is empty.
            assets.altExplosionFragments[i] = MakeFragments();
            assets.explosionSounds[i] = MakeSample(200 + 10 * i);
        }
    }
    // The frames of the registry's sample for that index.
    static int ImpactFrames(int index) { return 100 + 10 * index; }
    // Must stay in step with the lengths given to MakeSample in SetUp, as ImpactFrames must.
    static int ExplosionFrames(int index) { return 200 + 10 * index; }

    // Counts on every impact emitter.
    std::vector<int> ParticleCounts() const
    {
        std::vector<int> n;
        for (ParticleEmitter *e : assets.impactParticles) {
            n.push_back(e->ActiveCount());
        }
        return n;
    }
    // In registry order, like ParticleCounts, so an asset index is also an index into the result.
    // Comparing the whole vector also catches a spawn on the wrong emitter.
    std::vector<int> FragmentCounts() const
    {
        std::vector<int> n;
        for (FragmentEmitter *e : assets.impactFragments) {
            n.push_back(e->ActiveCount());
        }
        return n;
    }
};

struct ImpactCase {
    const char *name;
    EffectPool::ImpactRow row;
    // Indices into the registry's arrays, with the counts one Trigger adds. An index of -1 means
    // no emitter; the sound has no such case and must be a valid index.
    int particleIndex, particles, fragmentIndex, fragments, sound;
};
// The pool row and the asset indices can differ: the small pod throws 4 fragments from the pod's
// emitter but plays its own sample.
const ImpactCase ImpactCases[] = {
    { "pod", EffectPool::PoolImpactPod, ImpactPod, 0, ImpactPod, 8, ImpactPod },
    { "small pod", EffectPool::PoolImpactPodSmall, -1, 0, ImpactPod, 4, ImpactPodSmall },
    { "solar", EffectPool::PoolImpactSolar, ImpactSolar, 0, ImpactSolar, 5, ImpactSolar },
    { "torch", EffectPool::PoolImpactTorch, ImpactTorch, 3, ImpactTorch, 7, ImpactTorch },
    { "cannon", EffectPool::PoolImpactCannon, ImpactCannon, 1, ImpactCannon, 7, ImpactCannon },
    { "cluster", EffectPool::PoolImpactCluster, ImpactCluster, 1, -1, 0, ImpactCluster },
    { "turret", EffectPool::PoolImpactTurret, ImpactTurret, 1, ImpactTurret, 5, ImpactTurret },
    { "explosion", EffectPool::PoolImpactExplosion, ImpactExplosion, 2, ImpactExplosion, 7,
        ImpactExplosion },
    { "nuke", EffectPool::PoolImpactNuke, ImpactNuke, 2, ImpactNuke, 7, ImpactNuke },
    { "shield", EffectPool::PoolImpactShield, ImpactShield, 1, -1, 0, ImpactShield },
};

TEST_F(EffectsTest, EachImpactSpawnsItsParticlesAndFragmentsAndIsBusyAsLongAsItsSound)
{
    CreateEffectPool();
    // Detail 0 drops only the fragments: the torch adds 3 particles in both passes, but its 7
    // fragments only at detail 1.
    for (const int detail : { 1, 0 }) {
        for (const ImpactCase &c : ImpactCases) {
            SCOPED_TRACE(std::string(c.name) + " at detail " + std::to_string(detail));
            EffectDetailLevel = detail;
            // The expected counts build on these because emitters are shared and not cleared
            // between cases. With the pod's 8 fragments still live, the small pod's 4 must make
            // 12.
            const std::vector<int> particlesBefore = ParticleCounts();
            const std::vector<int> fragmentsBefore = FragmentCounts();
            ImpactEffect *e = TheEffectPool->FindFreeImpact(c.row);
            ASSERT_NE(e, nullptr);
            e->Trigger(Vec3 { 1, 1100, 0 }, Vec3::UnitX);
            std::vector<int> particlesWanted = particlesBefore;
            if (c.particleIndex >= 0) {
                particlesWanted[std::size_t(c.particleIndex)] += c.particles;
            }
            std::vector<int> fragmentsWanted = fragmentsBefore;
            if (c.fragmentIndex >= 0 && detail > 0) {
                fragmentsWanted[std::size_t(c.fragmentIndex)] += c.fragments;
            }
            EXPECT_EQ(ParticleCounts(), particlesWanted);
            EXPECT_EQ(FragmentCounts(), fragmentsWanted);
            EXPECT_EQ(*e->GetPosition(), (Vec3 { 1, 1100, 0 }));
            // Its own sample: busy to its last frame and not a frame longer.
            EXPECT_TRUE(e->IsBusy());
            Play(ImpactFrames(c.sound) - 5);
            EXPECT_TRUE(e->IsBusy());
            Play(10);
            EXPECT_FALSE(e->IsBusy());
            EXPECT_EQ(TheEffectPool->FindFreeImpact(c.row), e);
        }
    }
}

struct ExplosionCase {
    const char *name;
    EffectPool::ExplosionRow row;
    // The main pod and the robot share a composite and the pod's fragments, and differ only in
    // their sound.
    int composite, fragments, sound; // -1: silent
};
const ExplosionCase ExplosionCases[] = {
    { "pod", EffectPool::PoolExplodePod, ExplodePod, ExplodePod, ExplodePod },
    { "main pod", EffectPool::PoolExplodeMain, ExplodeMain, ExplodePod, ExplodeMain },
    { "robot", EffectPool::PoolExplodeRobot, ExplodeMain, ExplodePod, ExplodeRobot },
    { "solar", EffectPool::PoolExplodeSolar, ExplodeSolar, ExplodeSolar, ExplodeSolar },
    { "asteroid", EffectPool::PoolExplodeAsteroid, ExplodeAsteroid, ExplodeAsteroid,
        ExplodeAsteroid },
    { "castle", EffectPool::PoolExplodeCastle, ExplodeCastle, ExplodeCastle, ExplodeCastle },
    { "finale", EffectPool::PoolExplodeFinale, ExplodeFinale, ExplodeFinale, -1 },
};

TEST_F(EffectsTest, EachExplosionRunsItsEffectAndFragmentsAndIsBusyWhileItsSoundOrEffectLasts)
{
    // A power of two that divides every composite's duration, so the steps counted below come out
    // whole.
    FrameTime = 0.0625f;
    CreateEffectPool();
    for (const ExplosionCase &c : ExplosionCases) {
        SCOPED_TRACE(c.name);
        ExplosionEffect *e = TheEffectPool->AllocExplosion(c.row);
        ASSERT_NE(e, nullptr);
        ParticleEffect *effect = assets.explosionComposites[c.composite];
        FragmentEmitter *frags = assets.explosionFragments[c.fragments];
        // Three rows throw from the pod's emitter, so only the difference counts. The composite
        // can be checked for exactly 1 because each case runs it to its end before the next
        // starts.
        const int fragmentsBefore = frags->ActiveCount();
        e->Trigger(Vec3 { 0, 1100, 5 }, Vec3::UnitZ);
        EXPECT_EQ(effect->ActiveCount(), 1);
        EXPECT_EQ(frags->ActiveCount() - fragmentsBefore, 10);
        ASSERT_NE(e->Running(), nullptr);
        // Compares addresses, not values: the position has to be the running instance's own.
        EXPECT_EQ(e->GetPosition(), &e->Running()->position);
        EXPECT_TRUE(e->IsBusy());
        // The sound first: the finale is silent, the others play their own.
        EXPECT_EQ(e->IsPlaying(), c.sound >= 0);
        // Playing the sound must not advance the particle effect, or the step count below would be
        // too high.
        if (c.sound >= 0) {
            Play(ExplosionFrames(c.sound) - 5);
            EXPECT_TRUE(e->IsPlaying());
            Play(10);
            EXPECT_FALSE(e->IsPlaying());
        }
        // Then the effect: busy until its instance ends.
        const int steps = int(effect->duration / FrameTime + 0.5f);
        // Adding 0.5 rounds to the nearest step. A duration of 0.75 s gives 12 steps: 11 here, and
        // the twelfth below ends the instance.
        for (int i = 0; i < steps - 1; i++) {
            effect->Update();
        }
        EXPECT_TRUE(e->IsBusy()) << "one step before the effect ends";
        effect->Update();
        EXPECT_FALSE(e->IsBusy());
        EXPECT_EQ(e->Running(), nullptr);
        EXPECT_EQ(TheEffectPool->AllocExplosion(c.row), e);
    }
}

TEST_F(EffectsTest, AnEndedExplosionLeavesTheEffectInstanceItOnceHadAlone)
{
    CreateEffectPool();
    ParticleEffect *effect = assets.explosionComposites[ExplodeSolar];
    // With a single instance, the next Start has to hand out the very one the explosion held.
    effect->AllocInstances(1);
    ExplosionEffect *first = TheEffectPool->AllocSolarExplosion();
    first->Trigger(Vec3::Zero, Vec3::Zero);
    ParticleEffectInstance *shared = first->Running();
    ASSERT_NE(shared, nullptr);
    first->Stop();
    EXPECT_FALSE(first->IsBusy());
    // The one instance now runs for another user.
    ParticleEffectInstance *other = effect->Start(Vec3::UnitX, Vec3::Zero);
    // Without this reuse the checks that follow would prove nothing.
    ASSERT_EQ(other, shared);
    EXPECT_FALSE(first->IsBusy());
    // Both calls come after the explosion has ended. If it still acted on its old instance, Stop
    // would end the other user's effect and SetMotion would move it from UnitX to UnitY.
    first->Stop();
    first->SetMotion(Vec3::UnitY, Vec3::UnitY);
    EXPECT_TRUE(other->active);
    EXPECT_EQ(other->position, Vec3::UnitX);
}

TEST_F(EffectsTest, TheAlternateLookSwapsOnlyTheKindsWithAlternateFragments)
{
    CreateEffectPool();
    ExplosionEffect *robot = TheEffectPool->AllocRobotExplosion();
    robot->SetAlt(true);
    // The robot uses the pod's fragments, so its alternate also comes from the pod's slot.
    EXPECT_EQ(robot->fragments, assets.altExplosionFragments[ExplodePod]);
    robot->SetAlt(false);
    EXPECT_EQ(robot->fragments, assets.explosionFragments[ExplodePod]);
    ExplosionEffect *asteroid = TheEffectPool->AllocAsteroidExplosion();
    asteroid->SetAlt(true);
    // The asteroid ignores the switch although its alternate slot is filled.
    EXPECT_EQ(asteroid->fragments, assets.explosionFragments[ExplodeAsteroid]);
}

} // namespace
