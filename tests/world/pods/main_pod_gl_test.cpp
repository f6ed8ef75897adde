// The main pod and an explosion through OpenGL, against golden images: a main
// pod with a mixed tree of pods docked at its grid, each drawn as it draws
// itself from the generated archive's models, and a pod explosion's particles
// and fragments at a fixed time under a fixed step.
#include "display/particles.h"
#include "tests/world/pods/gl_world_fixture.h"
#include "world/effects/impact_effects.h"
#include "world/pods/main_pod.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

class MainPodGl : public GlWorld {
protected:
    void SetUp() override
    {
        GlWorld::SetUp();
        main = std::make_unique<MainPod>();
    }
    void TearDown() override
    {
        // The main pod goes before the registry: its lights are its glows' nodes.
        if (main) {
            main->Reset();
            main.reset();
        }
        GlWorld::TearDown();
    }

    std::unique_ptr<MainPod> main;
};

TEST_F(MainPodGl, AMixedTreeOfDockedPodsDrawsAsItsGolden)
{
    if (!HaveImageMagick()) {
        return;
    }
    ASSERT_TRUE(main->Setup());
    main->Reset();
    main->SetPlace(Quaternion::Identity, 1100.0f);
    main->RefreshTransform();
    // Pods of several kinds from the pool, each docked at the best-scored free
    // site, round the kinds in turn.
    static const int Kinds[] = { CargoPodKind, EnginePodKind, FuelPodKind, CannonPodKind,
        SolarPanelKind, TurretPodKind, MissilePodKind };
    int docked = 0;
    for (int n = 0; n < 14; n++) {
        const int kind = Kinds[n % std::size(Kinds)];
        Pod *pod = TheWorldPool.AllocPod(kind);
        ASSERT_NE(pod, nullptr) << "no pod of kind " << kind << " left in the pool";
        int best = -1;
        float score = 0.0f;
        for (int i = 0; i < main->dockSiteCount; i++) {
            const float s = main->DockScore(main->dockSites[i], pod);
            if (s > score) {
                score = s;
                best = i;
            }
        }
        if (best >= 0 && pod->Dock(main->dockSites[best].pod, main->dockSites[best].index)) {
            docked++;
        }
    }
    EXPECT_EQ(docked, 14);
    ASSERT_EQ(main->assemblyCount, 15);
    for (int i = 1; i < main->assemblyCount; i++) {
        main->assembly[i]->UpdateDocked();
    }

    // The tree spans about 12 units round the main pod on the shell's
    // plane: seen from above, a little from behind.
    const float pitch = 1.25f;
    const Vec3 centre = main->position + Vec3 { 2, 0, -2 };
    BeginFrame(centre + Vec3 { 0, std::sin(pitch), -std::cos(pitch) } * 32.0f, pitch);
    for (int i = 0; i < main->assemblyCount; i++) {
        main->assembly[i]->Render();
    }
    ASSERT_TRUE(display.EndScene());
    const std::string shot = "main_pod_tree.bmp";
    SaveBackBuffer(display, shot);
    MatchGoldenImage(shot, GoldenDir() + "main_pod_tree.png", "main_pod_tree_ae.txt");
}

TEST_F(MainPodGl, APodExplosionAtAFixedTimeDrawsAsItsGolden)
{
    if (!HaveImageMagick()) {
        return;
    }
    ViewRandom::Seed(0); // the particles' scatter, whatever ran before
    ExplosionEffect *e = TheWorldPool.AllocExplosion(WorldPool::PoolExplodePod);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->effect, nullptr);
    const Vec3 at { 0, 1100, 0 };
    e->Trigger(at, Vec3::Zero);
    ASSERT_NE(e->Running(), nullptr);
    // A quarter of a second at 50 frames a second.
    for (int f = 0; f < 12; f++) {
        display.UpdateEffects();
    }
    int particles = 0;
    for (ParticleEmitter *p = LiveEffects.particleEmitters; p; p = p->next) {
        particles += p->ActiveCount();
    }
    EXPECT_GT(particles, 0);

    BeginFrame(at + Vec3 { 0, 0, -30 }, 0.0f);
    display.DrawEffects();
    ASSERT_TRUE(display.EndScene());
    const std::string shot = "pod_explosion.bmp";
    SaveBackBuffer(display, shot);
    MatchGoldenImage(shot, GoldenDir() + "pod_explosion.png", "pod_explosion_ae.txt");
    e->Stop();
}

} // namespace
