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

// The input layer without devices: the benchmark moves only the pointer.
class NoDevices : public Input {
public:
    bool HasKeyboard() override { return true; }
    bool EnableKeyboard(bool) override { return true; }
    bool KeyboardAcquired() override { return true; }
    void SetKeyboardLayout(int) override { }
    bool HasMouse() override { return true; }
    bool MouseHasWheel() override { return false; }
    int MouseButtonCount() override { return 2; }
    bool EnableMouse(bool) override { return true; }
    bool MouseAcquired() override { return true; }
    bool JoystickPresent(int) override { return false; }
    bool JoystickHasPov(int) override { return false; }
    int JoystickAxisCount(int) override { return 0; }
    int JoystickButtonCount(int) override { return 0; }
    bool EnableJoystick(int, bool) override { return false; }
    bool JoystickAcquired(int) override { return false; }
    bool JoystickHasForceFeedback(int) override { return false; }
    const char *JoystickName(int) override { return ""; }
    bool JoystickIsController(int) override { return false; }
    bool EnableForceFeedback(int, bool) override { return false; }
    bool ForceFeedbackEnabled(int) override { return false; }
    void PlayForce(int, int, const Vec3 &, float, float, int) override { }
    bool CreateDevice() override { return true; }
    void ReleaseDevices() override { }
    void FlushDevices() override { }
    void PollDevices() override { }
};

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("DISPLAY")) {
        Log::Printf("ui_bench: needs an X display (run it under xvfb-run)\n");
        return 1;
    }
    MathTables::Build();
    FrameTime = 1.0f / 60.0f;
    platform::resources::SetProgramModule(TetherixResources, TetherixResourcesSize);
    platform::window::Window *window
        = platform::window::Create("TetherixBench", "ui bench", 0, 0, 640, 480);
    if (!window) {
        Log::Printf("ui_bench: no window\n");
        return 1;
    }
    D3DDisplay display;
    if (!display.Init(window, 0)
        || platform::gfx::ActiveBackend() != platform::gfx::BackendKind::OpenGL) {
        Log::Printf("ui_bench: no OpenGL display (stage %d)\n", display.GetErrorStage());
        platform::window::Destroy(window);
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
    NoDevices input;
    Pointer pointer;
    pointer.MakeCurrent(true);
    Mouse = &pointer;
    auto keyboard = std::make_unique<DialogPanel>(IDD_KEYBOARD);
    Keyboard = keyboard.get();
    Shared = &display;

    benchmark::RegisterBenchmark("frame/empty", EmptyFrame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("frame/keyboard_dialog", KeyboardFrame)
        ->Unit(benchmark::kMicrosecond);
    std::vector<char *> args = bench::WithDefaults(argc, argv, 5);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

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
    platform::window::Destroy(window);
    return 0;
}
