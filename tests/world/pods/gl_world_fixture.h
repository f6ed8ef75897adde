// Shared set-up of the world's golden image tests: an OpenGL display on the
// X display, a silent recording sound system, a physics world, and the
// generated archive's registry and world pool; a frame seen from a point,
// pitched down, lit from the upper right.
#pragma once

#include "tests/support/gl_display_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/world/pods/pod_fixture.h"

#include <cstdlib>
#include <string>

class GlWorld : public ::testing::Test {
protected:
    static std::string GoldenDir()
    {
        return std::string(TETHERIX_SOURCE_DIR) + "/tests/world/golden/";
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenGlWindow(window, "world test"));
        ASSERT_NO_FATAL_FAILURE(StartGlDisplay(display, window, 0, log));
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
    }
    // A derived fixture drops what it drew before this runs: its objects'
    // lights and pods belong to the registry and the pool.
    void TearDown() override
    {
        TheWorldPool.Destroy();
        TheAssets = nullptr;
        assets.Free();
        data.Reset();
        TheSoundSystem = nullptr;
        CloseGlWindow(display, window);
    }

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
    platform::window::Window *window = nullptr;
};
