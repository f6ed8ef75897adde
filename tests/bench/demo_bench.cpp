// The cost of a demonstration frame (the match's update and its drawing) on
// OpenGL at 640 x 480 in a window and at 1024 x 768 in full screen, against a
// bare clear-and-swap at the same size. Prints the ratios (by wall time,
// process CPU time and main-thread CPU time) after Google Benchmark's own table.
#include "core/app.h"
#include "core/config.h"
#include "core/gamedata.h"
#include "core/log.h"
#include "display/d3d_display.h"
#include "display/records.h"
#include "input/di_input.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"
#include "session/app_state.h"
#include "session/cameras.h"
#include "session/demo_game.h"
#include "sound/dsound.h"
#include "sound/sound_records.h"
#include "tests/support/bench_reporter.h"
#include "tests/support/bench_window.h"
#include "ui/hud.h"
#include "world/assets/asset_registry.h"
#include "world/brains/brain.h"
#include "world/effects/shockwave.h"
#include "world/physics/physics_world.h"
#include "world/pods/pod.h"
#include "world/pools/player_pool.h"
#include "world/pools/world_pool.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Benchmark functions are handed only the state and the mode, so the display and the match reach
// them through these pointers. main sets both to locals of its inner blocks just before it
// registers the benchmarks, so the functions may run only while those blocks are open.
D3DDisplay *Shared = nullptr;
DemoGame *Demo = nullptr;

// Calls ChangeMode only when the display is in another mode, so repetitions at the same size need
// no switch. When the switch fails the state is marked as skipped, and the caller must return
// before its timing loop.
bool UseMode(benchmark::State &state, int mode)
{
    if (Shared->GetModeIndex() != mode && !Shared->ChangeMode(mode)) {
        state.SkipWithError("the mode could not be made");
        return false;
    }
    return true;
}

void DemoFrame(benchmark::State &state, int mode)
{
    if (!UseMode(state, mode)) {
        return;
    }
    // Made after the mode switch, so the switch stays outside the span it covers.
    bench::ProcessCpu cpu(state);
    for (auto _ : state) {
        // A fixed step, 0.02 s and its reciprocal 50, set again in every pass: the match is not
        // told how long the frame really took, so a slow machine does not simulate bigger steps.
        FrameTime = 0.02f;
        FrameRate = 50.0f;
        Demo->Update();
        Demo->Render();
        // The match's end starts another one.
        if (Demo->nextState != NextState::Stay) {
            // The match is left before it is entered again, on the same loaded object. The restart
            // lies inside the timed loop, so the pass in which a match ends also carries its cost.
            Demo->Leave();
            Demo->Enter();
        }
    }
}

void BareFrame(benchmark::State &state, int mode)
{
    if (!UseMode(state, mode)) {
        return;
    }
    bench::ProcessCpu cpu(state);
    for (auto _ : state) {
        platform::gfx::BaselineFrame(0.0f, 0.0f, 0.0f);
    }
}

} // namespace

int main(int argc, char **argv)
{
    MathTables::Build();
    RegisterGraphicsPayloads();
    RegisterSoundRecords();
    // This pointer owns the registry and TheAssets only refers to it, which is why the global is
    // cleared before the reset at the end.
    auto assets = std::make_unique<AssetRegistry>();
    TheAssets = assets.get();
    CreateProfileDefaults();
    CreateConfigGlobals();
    bench::BenchWindow bench;
    if (!bench.OpenOnX("demo_bench", "demo bench")) {
        return 1;
    }
    platform::window::Window *window = bench.window;
    TheWindow = window;
    int result = 1;
    {
        // The inner block makes the display, physics and game data end before the window is
        // destroyed and the asset registry is released.
        D3DDisplay display;
        CreateInputObject();
        CreateSoundSystem();
        PhysicsWorld physics;
        GameData data;
        // Tested from left to right, stopping at the first failure: the archive is opened only
        // once the display and the input are up. Any backend other than OpenGL is refused, so the
        // figures cannot come from another one.
        if (display.Init(window, 0)
            && platform::gfx::ActiveBackend() == platform::gfx::BackendKind::OpenGL
            && TheInput->Init(window) && data.Open(TETHERIX_GDT_FILE)) {
            TheInput->EnableKeyboard(true);
            assets->InstallHud(std::make_unique<Hud>());
            if (assets->Load(data)) {
                LoadCockpitMessages();
                LoadPodKindNames();
                InitCaptureSurfaces();
                TheWorldPool.Create(data);
                BrainPool::Create();
                ThePlayerPool.Create(data);
                physics.SetGrid(
                    Vec3 { -1110.0f, 0.0f, -1110.0f }, Vec3 { 2220.0f, 0.0f, 2220.0f }, 75.0f);
                physics.airDensity = 0.001f;
                physics.gravity = 0.0f;
                // A fixed seed, set before the match is loaded, starts the random sequence at the
                // same point in every run.
                Random::Seed(0);
                LightPhase::Init();
                Shockwave::BuildNukeRing(&data);
                TheCameras.Init();
                GamePlay::LoadMessageStrings();
                const DeathmatchSettings limits;
                DemoGame demo { limits };
                demo.Load(data);
                // Pairs with the Leave after the run. A restart in DemoFrame calls Leave and then
                // Enter, so the match is still entered when that Leave comes.
                demo.Enter();
                Shared = &display;
                Demo = &demo;
                // Mode 0 is the 640 x 480 window, mode 4 full screen at 1024 x 768.
                for (int mode : { 0, 4 }) {
                    // The size becomes part of the benchmark's name, as in demo/frame_640x480 for
                    // mode 0. PrintRatios below looks results up by the same names, so the two
                    // lists of sizes must agree.
                    const std::string size = mode == 0 ? "640x480" : "1024x768";
                    benchmark::RegisterBenchmark(("demo/frame_" + size).c_str(), DemoFrame, mode)
                        ->Unit(benchmark::kMicrosecond);
                    benchmark::RegisterBenchmark(("demo/bare_" + size).c_str(), BareFrame, mode)
                        ->Unit(benchmark::kMicrosecond);
                }
                bench::RecordingReporter reporter;
                if (bench::RunRepeated(argc, argv, 5, reporter)) {
                    for (const char *size : { "640x480", "1024x768" }) {
                        Log::Printf("\nDemonstration frame at %s against the bare clear and swap "
                                    "(medians of the interleaved repetitions):\n",
                            size);
                        bench::PrintRatios(reporter, std::string("demo/frame_") + size,
                            std::string("demo/bare_") + size, &Log::Printf);
                    }
                    result = 0;
                }
                // The match is left while its pools still exist; the pools then go in the reverse
                // of the order they were created in.
                demo.Leave();
                ThePlayerPool.Destroy();
                BrainPool::Destroy();
                TheWorldPool.Destroy();
                ReleaseCaptureSurfaces();
            } else {
                Log::Printf("demo_bench: the archive did not load\n");
            }
        } else {
            Log::Printf("demo_bench: no OpenGL display, input or archive\n");
        }
        // Reached after a failed start as well as after a run. The assets and the archive are let
        // go before the display shuts down.
        assets->Free();
        data.Reset();
        TheInput->Shutdown();
        TheSoundSystem->Shutdown();
        display.Shutdown();
        DestroySoundSystem();
        DestroyInputObject();
    }
    TheWindow = nullptr;
    platform::window::Destroy(window);
    DestroyConfigGlobals();
    DestroyProfileDefaults();
    TheAssets = nullptr;
    assets.reset();
    return result;
}
