// The screens around the matches on the null display with the generated game
// data loaded into the asset registry, the input on its scripted backend and
// frames of a fixed step: a screen's Update, then its Render.
#pragma once

#include "core/config.h"
#include "session/app_state.h"
#include "tests/input/scripted_fixture.h"
#include "tests/world/assets/asset_fixture.h"

#include <memory>

// The input on its scripted backend over the null display, keyboard and
// mouse enabled, and the (empty) asset registry as TheAssets.
class ScriptedScreenInput : public AssetsOnNullDisplay {
protected:
    void SetUp() override
    {
        AssetsOnNullDisplay::SetUp();
        platform::input::SetBackend(&backend);
        di = std::make_unique<DI>();
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(di->Init(reinterpret_cast<platform::window::Window *>(&windowStandIn)));
        ::testing::internal::GetCapturedStdout();
        di->EnableKeyboard(true);
        di->EnableMouse(true);
        TheAssets = &assets;
    }
    void TearDown() override
    {
        TheAssets = nullptr;
        di.reset();
        platform::input::SetBackend(nullptr);
        AssetsOnNullDisplay::TearDown();
    }

    platform::input::ScriptedInput backend;
    std::unique_ptr<DI> di;
    int windowStandIn = 0;
};

class ScreenOnNullDisplay : public ScriptedScreenInput {
protected:
    static constexpr float Step = 0.02f;
    static constexpr std::uint8_t ScanEscape = 0x01, ScanEnter = 0x1C, ScanA = 0x1E;

    void SetUp() override
    {
        ScriptedScreenInput::SetUp();
        ASSERT_TRUE(data.Open(TETHERIX_GDT_FILE)) << data.LastError();
        ASSERT_TRUE(assets.Load(data));
        InitCaptureSurfaces();
    }
    void TearDown() override
    {
        ReleaseCaptureSurfaces();
        ScriptedScreenInput::TearDown();
    }
    // One frame of the screen, as the application runs it.
    void Frame(AppState &screen, float dt = Step)
    {
        FrameTime = dt;
        screen.Update();
        screen.Render();
    }
    // Frames until the screen asks for another or the time runs out; the
    // seconds that passed.
    float RunUntilNextState(AppState &screen, float limit)
    {
        float t = 0.0f;
        while (screen.nextState == NextState::Stay && t < limit) {
            Frame(screen);
            t += Step;
        }
        return t;
    }
    void Tap(std::uint8_t scan, AppState &screen)
    {
        backend.Key(scan, true);
        Frame(screen);
        backend.Key(scan, false);
        Frame(screen);
    }
};
