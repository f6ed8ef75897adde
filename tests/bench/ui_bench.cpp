// The largest panel, the on-screen keyboard dialog in the VDU look, taking
// its per-frame input and drawn in both passes each frame, against an empty
// frame of the same display, on OpenGL in a 640 x 480 window with the built
// game data's fonts and atlas. Prints the ratio after Google Benchmark's table.
#include "core/app.h"
#include "core/gamedata.h"
#include "core/log.h"
#include "display/d3d_display.h"
#include "display/font.h"
#include "display/pointer.h"
#include "display/records.h"
#include "platform/gfx/gfx.h"
#include "platform/resources/resources.h"
#include "platform/window/window.h"
#include "resources/resource.h"
#include "sound/sound_records.h"
#include "tests/support/bench_reporter.h"
#include "tests/support/bench_window.h"
#include "tests/support/hand_input.h"
#include "ui/dialog_panel.h"
#include "ui/looks.h"
#include "world/assets/asset_registry.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <vector>

extern const unsigned char TetherixResources[];
extern const std::size_t TetherixResourcesSize;

namespace {

D3DDisplay *Shared = nullptr;
DialogPanel *Keyboard = nullptr;
Pointer *Mouse = nullptr;

void BeginView()
{
    Shared->BeginScene(true);
    Matrix view;
    view.FromTranslation({ -103, -57, 260 });
    Shared->SetCamera(view);
    Shared->SetZTest(false);
}

void EmptyFrame(benchmark::State &state)
{
    for (auto _ : state) {
        BeginView();
        Shared->EndScene();
    }
}

void KeyboardFrame(benchmark::State &state)
{
    int frame = 0;
    for (auto _ : state) {
        // The pointer sweeps the keys, so that hit tests and focus changes run.
        Mouse->StorePrevious();
        Mouse->SetPosition(float(120 + (frame * 7) % 400), float(150 + (frame * 3) % 200));
        frame++;
        UiPulse::Update();
        BeginView();
        Keyboard->HandleFrame(0);
        Keyboard->DrawTree();
        Keyboard->DrawOverlayTree();
        Shared->EndScene();
    }
}

} // namespace

int main(int argc, char **argv)
{
    MathTables::Build();
    FrameTime = 1.0f / 60.0f;
    platform::resources::SetProgramModule(TetherixResources, TetherixResourcesSize);
    bench::BenchWindow bench;
    D3DDisplay display;
    if (!bench.OpenOnX("ui_bench", "ui bench") || !bench.StartDisplay(display, "ui_bench")) {
        return 1;
    }
    RegisterGraphicsPayloads();
    RegisterSoundRecords();
    GameData data;
    if (!data.Open(TETHERIX_GDT_FILE)) {
        Log::Printf("ui_bench: cannot open %s\n", TETHERIX_GDT_FILE);
        return 1;
    }
    AssetRegistry assets;
    TheAssets = &assets;
    assets.currentFonts[FontHUDMedium] = data.Get<Font>(NodeType::Font, "HUDMedium");
    if (assets.currentFonts[FontHUDMedium]) {
        display.LinkFont(*assets.currentFonts[FontHUDMedium]);
    }
    VduSkin::Load(data);
    VduFactory.MakeCurrent();
    HandInput input(false); // no joystick: the benchmark moves only the pointer
    Pointer pointer;
    pointer.MakeCurrent(true);
    Mouse = &pointer;
    auto keyboard = std::make_unique<DialogPanel>(IDD_KEYBOARD);
    Keyboard = keyboard.get();
    Shared = &display;

    benchmark::RegisterBenchmark("frame/empty", EmptyFrame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("frame/keyboard_dialog", KeyboardFrame)
        ->Unit(benchmark::kMicrosecond);
    bench::RecordingReporter reporter;
    if (!bench::RunRepeated(argc, argv, 5, reporter)) {
        return 1;
    }

    const double empty = reporter.Seconds("frame/empty");
    const double full = reporter.Seconds("frame/keyboard_dialog");
    if (empty > 0 && full > 0) {
        Log::Printf("\nKeyboard dialog frame %.1f us, empty frame %.1f us, ratio %.2f\n",
            full * 1e6, empty * 1e6, full / empty);
    }
    keyboard.reset();
    pointer.MakeCurrent(false);
    VduSkin::Free();
    if (assets.currentFonts[FontHUDMedium]) {
        display.UnlinkFont(*assets.currentFonts[FontHUDMedium]);
    }
    assets.currentFonts[FontHUDMedium] = nullptr;
    TheAssets = nullptr;
    data.Reset();
    display.Shutdown();
    platform::gfx::Detach();
    platform::window::Destroy(bench.window);
    return 0;
}
