// The cost of an empty frame of the display (begin, end, present) at
// 640 x 480 on OpenGL, windowed and in full screen, against a bare
// clear-and-swap of the same window and context. Prints the two ratios after
// Google Benchmark's own table.
#include "core/app.h"
#include "core/log.h"
#include "display/d3d_display.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"
#include "tests/support/bench_reporter.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

namespace {

D3DDisplay *Shared = nullptr;

// Mode 0 is the window, mode 2 full screen at 640 x 480; the switch is made
// before the timing starts.
void EmptyFrame(benchmark::State &state)
{
    const int mode = static_cast<int>(state.range(0));
    if (Shared->GetModeIndex() != mode && !Shared->ChangeMode(mode)) {
        state.SkipWithError("the mode could not be made");
        return;
    }
    for (auto _ : state) {
        Shared->BeginScene(true);
        Shared->EndScene();
    }
}

void BareFrame(benchmark::State &state)
{
    for (auto _ : state) {
        platform::gfx::BaselineFrame(0.0f, 0.0f, 0.0f);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("DISPLAY")) {
        Log::Printf("display_bench: needs an X display (run it under xvfb-run)\n");
        return 1;
    }
    MathTables::Build();
    platform::window::Window *window
        = platform::window::Create("TetherixBench", "display bench", 0, 0, 640, 480);
    if (!window) {
        Log::Printf("display_bench: no window\n");
        return 1;
    }
    D3DDisplay display;
    if (!display.Init(window, 0)
        || platform::gfx::ActiveBackend() != platform::gfx::BackendKind::OpenGL) {
        Log::Printf("display_bench: no OpenGL display (stage %d)\n", display.GetErrorStage());
        platform::window::Destroy(window);
        return 1;
    }
    Shared = &display;
    benchmark::RegisterBenchmark("frame/display_windowed", EmptyFrame)
        ->Arg(0)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("frame/bare", BareFrame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("frame/display_fullscreen", EmptyFrame)
        ->Arg(2)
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

    const double bare = reporter.Seconds("frame/bare");
    if (bare > 0) {
        Log::Printf("\nMedians at 640x480: bare clear and swap %.1f us\n", bare * 1e6);
        const char *const modes[][2] = { { "windowed", "frame/display_windowed/0" },
            { "full screen", "frame/display_fullscreen/2" } };
        for (const auto &mode : modes) {
            const double frame = reporter.Seconds(mode[1]);
            if (frame > 0) {
                Log::Printf("Empty frame %s: %.1f us, ratio %.2f (target 1.25 at most)\n", mode[0],
                    frame * 1e6, frame / bare);
            }
        }
    }
    display.Shutdown();
    platform::gfx::Detach();
    platform::window::Destroy(window);
    return 0;
}
