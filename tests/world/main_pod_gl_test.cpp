// The main pod and an explosion through OpenGL, against golden images: a main
// pod with a mixed tree of pods docked at its grid, each drawn as it draws
// itself from the generated archive's models, and a pod explosion's particles
// and fragments at a fixed time under a fixed step.
#include "display/particles.h"
#include "tests/support/golden_image.h"
#include "tests/world/pod_fixture.h"
#include "world/impact_effects.h"
#include "world/main_pod.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace gfx = platform::gfx;

namespace {

const std::string GoldenDir = std::string(TETHERIX_SOURCE_DIR) + "/tests/world/golden/";

class MainPodGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        MathTables::Build();
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need an X display (xvfb-run)";
        gfx::UseOpenGL();
        window = platform::window::Create("TetherixTest", "main pod test", 40, 30, 640, 480);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(display.Init(window, 0)) << log.Text();
        ASSERT_EQ(gfx::ActiveBackend(), gfx::BackendKind::OpenGL);
        TheSoundSystem = &sound;
        FrameTime = 0.02f;
        FrameRate = 50.0f;
        EffectDetailLevel = 1;
        Random::Seed(7);
        CanonicalDockOffsets::Filled = false;
        physics.SetGrid({ -1110, 0, -1110 }, { 2220, 0, 2220 }, 75.0f);
        physics.airDensity = 0.001f;
        physics.gravity = 0.0f;
        RegisterGraphicsPayloads();
        RegisterSoundRecords();
        ASSERT_TRUE(data.Open(TETHERIX_GDT_FILE)) << data.LastError();
        ASSERT_TRUE(assets.Load(data)) << log.Text();
        TheAssets = &assets;
        ASSERT_TRUE(TheWorldPool.Create(data));
        main = std::make_unique<MainPod>();
    }
    void TearDown() override
    {
        // The main pod goes before the registry: its lights are its glows' nodes.
        main->Reset();
        TheWorldPool.Destroy();
        main.reset();
        TheAssets = nullptr;
        assets.Free();
        data.Reset();
        TheSoundSystem = nullptr;
        display.Shutdown();
        gfx::Detach();
        platform::window::Destroy(window);
    }

    // Seen from behind and above the main pod, lit from the upper right.
    void BeginFrame(const Vec3 &eye, float pitch)
    {
        display.SetClearColor({ 0.05f, 0.05f, 0.1f, 1 });
        ASSERT_TRUE(display.BeginScene(true));
        Matrix view;
        view.FromTranslation(eye);
        view.RotateX(pitch);
        view.InvertRigid();
        display.SetCamera(view);
        display.SetAmbient({ 0.4f, 0.4f, 0.4f, 1 });
        display.SetLightType(0, 2);
        display.SetLightDirection(0, Vec3 { 1, -1, 1 }.Normalise());
        display.SetLightDiffuse(0, { 1, 1, 1, 1 });
        display.EnableLight(0, true);
    }

    LogCapture log;
    D3DDisplay display;
    RecordingSound sound;
    GameData data;
    AssetRegistry assets;
    PhysicsWorld physics;
    std::unique_ptr<MainPod> main;
    platform::window::Window *window = nullptr;
};

TEST_F(MainPodGl, AMixedTreeOfDockedPodsDrawsAsItsGolden)
{
    if (!HaveImageMagick()) {
        GTEST_SKIP() << "ImageMagick not installed";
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
    MatchGoldenImage(shot, GoldenDir + "main_pod_tree.png", "main_pod_tree_ae.txt");
}

TEST_F(MainPodGl, APodExplosionAtAFixedTimeDrawsAsItsGolden)
{
    if (!HaveImageMagick()) {
        GTEST_SKIP() << "ImageMagick not installed";
    }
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
    for (ParticleEmitter *p = ParticleEmitterList; p; p = p->next) {
        particles += p->ActiveCount();
    }
    EXPECT_GT(particles, 0);

    BeginFrame(at + Vec3 { 0, 0, -30 }, 0.0f);
    display.DrawEffects();
    ASSERT_TRUE(display.EndScene());
    const std::string shot = "pod_explosion.bmp";
    SaveBackBuffer(display, shot);
    MatchGoldenImage(shot, GoldenDir + "pod_explosion.png", "pod_explosion_ae.txt");
    e->Stop();
}

} // namespace
