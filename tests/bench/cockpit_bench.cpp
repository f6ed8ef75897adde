// The cockpit's frame from the built game data at 640 x 480: its update (the
// input of all fifteen pages with the pointer moving over the model, and the
// action table) and its drawing (the model, every page and the overlays).
// With --gl, under an X display, the whole frame against the display's empty
// frame (the one the display benchmark measures); without it, the update
// alone on the null graphics backend as a share of a 60 Hz frame.
#include "core/app.h"
#include "core/gamedata.h"
#include "core/log.h"
#include "display/d3d_display.h"
#include "display/font.h"
#include "display/pointer.h"
#include "display/records.h"
#include "platform/resources/resources.h"
#include "sound/sound_records.h"
#include "tests/support/bench_reporter.h"
#include "tests/support/bench_window.h"
#include "tests/support/hand_input.h"
#include "ui/cockpit.h"
#include "ui/hud.h"
#include "ui/looks.h"
#include "ui/player_pages.h"
#include "world/assets/asset_registry.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

extern const unsigned char TetherixResources[];
extern const std::size_t TetherixResourcesSize;

namespace {

Cockpit *Shared = nullptr;
D3DDisplay *Screen = nullptr;
Pointer *Mouse = nullptr;
int Codes = 0;

// The model head-on, as the golden images see it.
void View()
{
    Matrix view;
    view.FromTranslation({ -0.66f, -0.235f, 4.15f });
    Screen->SetCamera(view);
    Screen->SetAmbient({ 1.0f, 1.0f, 1.0f, 1.0f });
    Screen->SetCullMode(0);
}

// The pointer sweeps an ellipse over the controls and screens, a little each
// frame, so that every frame routes a move through the pages.
void MovePointer()
{
    static float angle = 0.0f;
    angle = std::fmod(angle + 0.05f, 6.2831855f);
    Mouse->StorePrevious();
    Mouse->SetPosition(320.0f + 230.0f * std::cos(angle), 240.0f + 80.0f * std::sin(angle));
}

void Update()
{
    UiPulse::Update();
    MovePointer();
    Codes += Shared->Update(-1) != 0 ? 1 : 0;
}

void UpdateOnly(benchmark::State &state)
{
    View();
    for (auto _ : state) {
        Update();
    }
}

void EmptyFrame(benchmark::State &state)
{
    for (auto _ : state) {
        Screen->BeginScene(true);
        Screen->EndScene();
    }
}

void FullFrame(benchmark::State &state)
{
    for (auto _ : state) {
        Update();
        Screen->BeginScene(true);
        View();
        Shared->Draw();
        Screen->EndScene();
    }
}

} // namespace

int main(int argc, char **argv)
{
    MathTables::Build();
    RegisterGraphicsPayloads();
    RegisterSoundRecords();
    FrameTime = 1.0f / 60.0f;
    platform::resources::SetProgramModule(TetherixResources, TetherixResourcesSize);
    return bench::WithDisplay("cockpit_bench", "cockpit bench", argc, argv,
        [](bench::BenchWindow &bench, D3DDisplay &display) {
            const bool gl = bench.gl;
            Screen = &display;
            GameData data;
            if (!data.Open(TETHERIX_GDT_FILE)) {
                Log::Printf("cockpit_bench: cannot open %s\n", TETHERIX_GDT_FILE);
                return 1;
            }
            AssetRegistry assets;
            TheAssets = &assets;
            const char *fonts[FontAssetCount] = { "HUDMedium", "UIButton", "UILabel" };
            for (int i = 0; i < FontAssetCount; i++) {
                assets.currentFonts[i] = data.Get<Font>(NodeType::Font, fonts[i]);
                if (assets.currentFonts[i]) {
                    display.LinkFont(*assets.currentFonts[i]);
                }
            }
            if (const Color *overlay = data.GetColor("HUDOverlay")) {
                assets.colors[ColorHUDOverlay] = *overlay;
            }
            assets.strings = data.GetStringTable("Strings");
            {
                auto hud = std::make_unique<Hud>();
                hud->Load(data);
                assets.InstallHud(std::move(hud));
            }
            VduSkin::Load(data);
            CockpitSkin::Load(data);
            HandInput input(false);
            Pointer pointer;
            pointer.MakeCurrent(true);
            Mouse = &pointer;
            int result = 1;
            {
                Cockpit cockpit;
                if (!cockpit.Load(data)) {
                    Log::Printf("cockpit_bench: the cockpit did not load\n");
                } else {
                    cockpit.LocaliseTexts();
                    // A list of players as a profile folder gives it.
                    for (const char *n : { "Ada", "Brin", "Cass", "Dov", "Eli", "Fay", "Gus" }) {
                        cockpit.Players()->AddPlayer(n);
                    }
                    cockpit.Players()->SelectPlayer("Cass");
                    Shared = &cockpit;
                    const char *name = gl ? "cockpit/frame" : "cockpit/update";
                    benchmark::RegisterBenchmark(name, gl ? FullFrame : UpdateOnly)
                        ->Unit(benchmark::kMicrosecond);
                    if (gl) {
                        benchmark::RegisterBenchmark("frame/empty", EmptyFrame)
                            ->Unit(benchmark::kMicrosecond);
                    }
                    bench::RecordingReporter reporter;
                    if (bench::RunRepeated(bench.ArgCount(), bench.args.data(), 5, reporter)) {
                        result = 0;
                        const double frame = reporter.Seconds(name);
                        if (gl) {
                            const double empty = reporter.Seconds("frame/empty");
                            if (frame > 0 && empty > 0) {
                                Log::Printf("\nCockpit frame %.1f us, empty display frame %.1f us, "
                                            "ratio %.2f (target 4 at most)\n",
                                    frame * 1e6, empty * 1e6, frame / empty);
                            }
                        } else if (frame > 0) {
                            Log::Printf("\nCockpit update %.1f us, %.2f%% of a 60 Hz frame (target "
                                        "300 us, 2%%)\n",
                                frame * 1e6, frame * 60.0 * 100.0);
                        }
                    }
                    Shared = nullptr;
                }
            }
            pointer.MakeCurrent(false);
            Mouse = nullptr;
            assets.hud.reset();
            assets.strings = nullptr;
            VduSkin::Free();
            CockpitSkin::Free();
            CurrentWidgetFactory = nullptr;
            for (Font *f : assets.currentFonts) {
                if (f) {
                    display.UnlinkFont(*f);
                }
            }
            TheAssets = nullptr;
            data.Reset();
            Screen = nullptr;
            return result;
        });
}
