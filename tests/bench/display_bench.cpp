// The cost of an empty frame of the display (begin, end, present) in a
// 640 x 480 window on OpenGL, against a bare clear-and-swap of the same
// window and context. Prints the ratio after Google Benchmark's own table.
#include "core/app.h"
#include "core/log.h"
#include "display/d3d_display.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"
#include "tests/bench/recording_reporter.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <map>
#include <string>

namespace {

D3DDisplay *Shared = nullptr;

void EmptyFrame(benchmark::State &state)
{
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
    benchmark::RegisterBenchmark("frame/display", EmptyFrame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("frame/bare", BareFrame)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto frame = reporter.seconds.find("frame/display");
    const auto bare = reporter.seconds.find("frame/bare");
    if (frame != reporter.seconds.end() && bare != reporter.seconds.end()) {
        Log::Printf(
            "\nEmpty frame at 640x480: display %.1f us, bare clear and swap %.1f us, ratio %.2f\n",
            frame->second * 1e6, bare->second * 1e6, frame->second / bare->second);
    }
    display.Shutdown();
    platform::gfx::Detach();
    platform::window::Destroy(window);
    return 0;
}
