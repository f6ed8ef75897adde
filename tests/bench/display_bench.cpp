// The cost of an empty frame of the display (begin, end, present) at
// 640 x 480 on OpenGL, windowed and in full screen, against a bare
// clear-and-swap of the same window and context (in a full screen scaled onto
// the desktop, also against a bare frame that stretches its picture the same
// way). Prints the ratios after Google Benchmark's own table.
#include "core/app.h"
#include "core/log.h"
#include "display/d3d_display.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"
#include "tests/support/bench_reporter.h"
#include "tests/support/bench_window.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

namespace {

D3DDisplay *Shared = nullptr;

// Mode 0 is the window, mode 2 full screen at 640 x 480; the switch is made
// before the timing starts.
bool InMode(benchmark::State &state)
{
    const int mode = static_cast<int>(state.range(0));
    if (Shared->GetModeIndex() != mode && !Shared->ChangeMode(mode)) {
        state.SkipWithError("the mode could not be made");
        return false;
    }
    return true;
}

void EmptyFrame(benchmark::State &state)
{
    if (!InMode(state)) {
        return;
    }
    bench::ProcessCpu cpu(state);
    for (auto _ : state) {
        Shared->BeginScene(true);
        Shared->EndScene();
    }
}

// In the mode's window: in a full screen scaled onto the desktop, a bare
// program clears a picture of the mode's size and stretches it as a present does.
void BareFrame(benchmark::State &state)
{
    if (!InMode(state)) {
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
    return bench::WithDisplayOnX("display_bench", "display bench", 640, 480,
        [argc, argv](bench::BenchWindow &, D3DDisplay &display) mutable {
            Shared = &display;
            benchmark::RegisterBenchmark("frame/display_windowed", EmptyFrame)
                ->Arg(0)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("frame/bare", BareFrame)
                ->Arg(0)
                ->Arg(2)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("frame/display_fullscreen", EmptyFrame)
                ->Arg(2)
                ->Unit(benchmark::kMicrosecond);
            bench::RecordingReporter reporter;
            if (!bench::RunRepeated(argc, argv, 5, reporter)) {
                return 1;
            }

            const double bare = reporter.Seconds("frame/bare/0");
            if (bare > 0) {
                Log::Printf("\nMedians at 640x480: bare clear and swap %.1f us\n", bare * 1e6);
                const char *const modes[][3]
                    = { { "windowed", "frame/display_windowed/0", "frame/bare/0" },
                          { "full screen", "frame/display_fullscreen/2", "frame/bare/0" },
                          { "full screen against a bare stretch", "frame/display_fullscreen/2",
                              "frame/bare/2" } };
                for (const auto &mode : modes) {
                    const double frame = reporter.Seconds(mode[1]);
                    const double base = reporter.Seconds(mode[2]);
                    if (frame > 0 && base > 0) {
                        Log::Printf("Empty frame %s: %.1f us, ratio %.2f (target 1.25 at most)\n",
                            mode[0], frame * 1e6, frame / base);
                        bench::PrintRatios(reporter, mode[1], mode[2], &Log::Printf);
                    }
                }
            }
            return 0;
        });
}
