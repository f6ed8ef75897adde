// A castle through OpenGL, against its golden image: the generated archive's
// first level castle built from its record, with the pods of its trees and
// a shield round it, drawn as the match draws it.
#include "tests/support/golden_image.h"
#include "tests/world/castle_fixture.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace gfx = platform::gfx;

namespace {

const std::string GoldenDir = std::string(TETHERIX_SOURCE_DIR) + "/tests/world/golden/";

class CastleGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        MathTables::Build();
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need an X display (xvfb-run)";
        gfx::UseOpenGL();
        window = platform::window::Create("TetherixTest", "castle test", 40, 30, 640, 480);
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
        CurrentMatch = &match;
        castle = std::make_unique<LocalCastle>();
    }
    void TearDown() override
    {
        // The castle goes before the registry and the pool its pods came from.
        if (castle) {
            castle->ResetInactive();
            physics.RemoveCollider(castle.get());
        }
        CurrentMatch = nullptr;
        TheWorldPool.Destroy();
        castle.reset();
        TheAssets = nullptr;
        assets.Free();
        data.Reset();
        TheSoundSystem = nullptr;
        display.Shutdown();
        gfx::Detach();
        platform::window::Destroy(window);
    }

    LogCapture log;
    D3DDisplay display;
    RecordingSound sound;
    GameData data;
    AssetRegistry assets;
    PhysicsWorld physics;
    CastleMatch match;
    std::unique_ptr<LocalCastle> castle;
    platform::window::Window *window = nullptr;
};

TEST_F(CastleGl, ACastleWithItsPodsAndShieldDrawsAsItsGolden)
{
    if (!HaveImageMagick()) {
        GTEST_SKIP() << "ImageMagick not installed";
    }
    ASSERT_TRUE(castle->Setup());
    castle->Reset();
    physics.AddCollider(castle.get());
    BinaryBlob *blob = data.GetBinary("Arcade01Castle");
    ASSERT_NE(blob, nullptr);
    CastleLayout layout;
    ASSERT_TRUE(layout.Read(blob->Data(), blob->Size()));
    layout.shield = true;
    // The record turns the cargo tree at the left wall by 90 degrees, into
    // the wall; straight, the whole tree shows outside it.
    ASSERT_GT(layout.parts.size(), 4u);
    layout.parts[4].angle = 0.0f;
    castle->ApplyLayout(layout);
    ASSERT_EQ(castle->assemblyCount, 7);
    ASSERT_TRUE(castle->HasShield());
    castle->UpdateDockedPods();

    display.SetClearColor({ 0.05f, 0.05f, 0.1f, 1 });
    ASSERT_TRUE(display.BeginScene(true));
    // Seen from above and in front, lit from the upper right.
    const float pitch = 1.1f;
    const Vec3 eye = castle->position + Vec3 { 0, std::sin(pitch), -std::cos(pitch) } * 70.0f;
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
    for (int i = 0; i < castle->assemblyCount; i++) {
        castle->assembly[i]->Render();
    }
    castle->RenderShield();
    ASSERT_TRUE(display.EndScene());
    const std::string shot = "castle_shield.bmp";
    SaveBackBuffer(display, shot);
    MatchGoldenImage(shot, GoldenDir + "castle_shield.png", "castle_shield_ae.txt");
}

} // namespace
