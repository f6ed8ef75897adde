// The on-screen keyboard dialog (the panel with the most controls) and the
// controller configuration (the one with the most work a frame: key capture
// and the page refilled), each in the VDU look taking its per-frame input and
// drawn in both passes each frame, against an empty frame of the same
// display, on OpenGL in a 640 x 480 window with the built game data's fonts,
// strings and atlas. Prints the ratios after Google Benchmark's table.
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
#include "sound/sound_records.h"
#include "tests/support/bench_reporter.h"
#include "tests/support/bench_window.h"
#include "tests/support/hand_input.h"
#include "ui/controls_dialog.h"
#include "ui/ingame_dialogs.h"
#include "ui/looks.h"
#include "world/assets/asset_registry.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

extern const unsigned char TetherixResources[];
extern const std::size_t TetherixResourcesSize;

namespace {

D3DDisplay *Shared = nullptr;
DialogPanel *Keyboard = nullptr;
ControlsDialog *Controls = nullptr;
Input *Keys = nullptr;
Pointer *Mouse = nullptr;

void BeginView()
{
    Shared->BeginScene(true);
    Matrix view;
    // Both dialogs are centred on their origin.
    view.FromTranslation({ 0, 0, 260 });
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

// One frame of a dialog: the pointer sweeps the panel, so that hit tests and
// focus changes run, and a letter key goes down, which a focused binding
// field of the controller dialog captures.
void DialogFrame(DialogPanel &panel, int frame)
{
    Mouse->StorePrevious();
    Mouse->SetPosition(float(120 + (frame * 7) % 400), float(150 + (frame * 3) % 200));
    std::fill(std::begin(Keys->keyEdge), std::end(Keys->keyEdge), 0);
    Keys->keyEdge['A' + frame % 26] = 1;
    UiPulse::Update();
    BeginView();
    panel.HandleInput(0);
    panel.DrawTree();
    panel.DrawOverlayTree();
    Shared->EndScene();
}

void KeyboardFrame(benchmark::State &state)
{
    int frame = 0;
    for (auto _ : state) {
        DialogFrame(*Keyboard, frame++);
    }
}

void ControlsFrame(benchmark::State &state)
{
    int frame = 0;
    for (auto _ : state) {
        DialogFrame(*Controls, frame++);
    }
}

} // namespace

int main(int argc, char **argv)
{
    MathTables::Build();
    FrameTime = 1.0f / 60.0f;
    platform::resources::SetProgramModule(TetherixResources, TetherixResourcesSize);
    return bench::WithDisplayOnX(
        "ui_bench", "ui bench", 640, 480, [argc, argv](bench::BenchWindow &, D3DDisplay &display) {
            RegisterGraphicsPayloads();
            RegisterSoundRecords();
            GameData data;
            if (!data.Open(TETHERIX_GDT_FILE)) {
                Log::Printf("ui_bench: cannot open %s\n", TETHERIX_GDT_FILE);
                return 1;
            }
            AssetRegistry assets;
            TheAssets = &assets;
            assets.strings = data.GetStringTable("Strings");
            assets.fonts[FontSetLatin][FontHUDMedium] = data.Get<Font>(NodeType::Font, "HUDMedium");
            assets.currentFonts[FontHUDMedium] = data.Get<Font>(NodeType::Font, "HUDMedium");
            if (assets.currentFonts[FontHUDMedium]) {
                display.LinkFont(*assets.currentFonts[FontHUDMedium]);
            }
            VduSkin::Load(data);
            VduFactory.MakeCurrent();
            HandInput input(false); // no joystick: the benchmark moves the pointer and types
            Keys = &input;
            Pointer pointer;
            pointer.MakeCurrent(true);
            Mouse = &pointer;
            auto keyboard = std::make_unique<KeyboardDialog>();
            keyboard->SetVisible(true);
            Keyboard = keyboard.get();
            auto controls = std::make_unique<ControlsDialog>();
            controls->Localise();
            controls->SetVisible(true);
            Controls = controls.get();
            Shared = &display;

            benchmark::RegisterBenchmark("frame/empty", EmptyFrame)->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("frame/keyboard_dialog", KeyboardFrame)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("frame/controls_dialog", ControlsFrame)
                ->Unit(benchmark::kMicrosecond);
            bench::RecordingReporter reporter;
            const bool ran = bench::RunRepeated(argc, argv, 5, reporter);

            const double empty = reporter.Seconds("frame/empty");
            const double full = reporter.Seconds("frame/keyboard_dialog");
            const double config = reporter.Seconds("frame/controls_dialog");
            if (ran && empty > 0 && full > 0) {
                Log::Printf("\nKeyboard dialog frame %.1f us, empty frame %.1f us, ratio %.2f\n",
                    full * 1e6, empty * 1e6, full / empty);
            }
            // The controller configuration against the keyboard dialog: at most 1.3.
            if (ran && full > 0 && config > 0) {
                Log::Printf("Controller dialog frame %.1f us, ratio to the keyboard dialog %.2f\n",
                    config * 1e6, config / full);
            }
            controls.reset();
            keyboard.reset();
            pointer.MakeCurrent(false);
            VduSkin::Free();
            if (assets.currentFonts[FontHUDMedium]) {
                display.UnlinkFont(*assets.currentFonts[FontHUDMedium]);
            }
            assets.currentFonts[FontHUDMedium] = nullptr;
            assets.fonts[FontSetLatin][FontHUDMedium] = nullptr;
            assets.strings = nullptr;
            TheAssets = nullptr;
            data.Reset();
            return ran ? 0 : 1;
        });
}
