// A frame of the credits with a text of 1,000 lines, scrolled into its
// middle, at 640 x 480 from the generated archive (with --gl through OpenGL),
// against the display's empty frame (begin, end, present) and against the
// same frame without lines. Prints the ratio after Google Benchmark's own
// table.
#include "core/app.h"
#include "core/gamedata.h"
#include "core/log.h"
#include "display/d3d_display.h"
#include "display/records.h"
#include "input/di_input.h"
#include "platform/gfx/gfx.h"
#include "platform/input/scripted.h"
#include "platform/window/window.h"
#include "session/credits.h"
#include "sound/sound_records.h"
#include "tests/support/bench_reporter.h"
#include "tests/support/bench_window.h"
#include "world/asset_registry.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

D3DDisplay *Shared = nullptr;
Credits *TheCredits = nullptr;

void EmptyFrame(benchmark::State &state)
{
    for (auto _ : state) {
        Shared->BeginScene(true);
        Shared->EndScene();
    }
}

void CreditsFrame(benchmark::State &state)
{
    for (auto _ : state) {
        TheCredits->Render();
    }
    state.counters["lines_drawn"] = TheCredits->LinesDrawn();
}

// The same frame without any line: the captured frame and its veil alone.
Credits *NoLines = nullptr;
void CreditsFrameWithoutLines(benchmark::State &state)
{
    for (auto _ : state) {
        NoLines->Render();
    }
}

} // namespace

int main(int argc, char **argv)
{
    bench::BenchWindow bw;
    if (!bw.Open("credits_bench", "credits bench", argc, argv)) {
        return 1;
    }
    MathTables::Build();
    RegisterGraphicsPayloads();
    RegisterSoundRecords();
    int result = 1;
    {
        D3DDisplay display;
        platform::input::ScriptedInput input;
        platform::input::SetBackend(&input);
        auto di = std::make_unique<DI>();
        int windowStandIn = 0;
        GameData data;
        AssetRegistry assets;
        TheAssets = &assets;
        if (!bw.StartDisplay(display, "credits_bench")
            || !di->Init(reinterpret_cast<platform::window::Window *>(&windowStandIn))
            || !data.Open(TETHERIX_GDT_FILE) || !assets.Load(data)) {
            Log::Printf("credits_bench: no display, input or archive\n");
        } else {
            InitCaptureSurfaces();
            std::string text;
            for (int i = 0; i < 1000; i++) {
                text += i % 10 == 0 ? "#CredProgram\n" : "\tA line of the credits\n";
            }
            Credits credits, empty;
            credits.LoadText(reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
            credits.Enter();
            empty.LoadText(nullptr, 0);
            empty.Enter();
            // Half way: 500 lines of 30 units risen past the top.
            FrameTime = 500.0f;
            credits.Update();
            Shared = &display;
            TheCredits = &credits;
            NoLines = &empty;
            benchmark::RegisterBenchmark("credits/empty_frame", EmptyFrame)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("credits/frame_1000_lines", CreditsFrame)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("credits/frame_no_lines", CreditsFrameWithoutLines)
                ->Unit(benchmark::kMicrosecond);
            std::vector<char *> args = bench::WithDefaults(bw.ArgCount(), bw.args.data(), 5);
            int count = static_cast<int>(args.size()) - 1;
            benchmark::Initialize(&count, args.data());
            if (!benchmark::ReportUnrecognizedArguments(count, args.data())) {
                bench::RecordingReporter reporter;
                benchmark::RunSpecifiedBenchmarks(&reporter);
                const double emptyFrame = reporter.Seconds("credits/empty_frame");
                const double full = reporter.Seconds("credits/frame_1000_lines");
                const double bare = reporter.Seconds("credits/frame_no_lines");
                if (emptyFrame > 0 && full > 0) {
                    Log::Printf("\nCredits frame of 1,000 lines: %.1f us (without lines %.1f us), "
                                "empty frame %.1f us, ratio %.2f\n",
                        full * 1e6, bare * 1e6, emptyFrame * 1e6, full / emptyFrame);
                }
                result = 0;
            }
            benchmark::Shutdown();
            credits.Leave();
            ReleaseCaptureSurfaces();
        }
        assets.Free();
        data.Reset();
        TheAssets = nullptr;
        di.reset();
        platform::input::SetBackend(nullptr);
        display.Shutdown();
    }
    if (bw.window) {
        platform::window::Destroy(bw.window);
    }
    return result;
}
