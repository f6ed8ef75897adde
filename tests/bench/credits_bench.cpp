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
#include "sound/dsound.h"
#include "sound/sound_records.h"
#include "tests/support/bench_reporter.h"
#include "tests/support/bench_window.h"
#include "world/assets/asset_registry.h"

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

// The benchmarks over the display: the archive, the input on its scripted
// backend and the two credits screens (with 1,000 lines and with none).
int RunCredits(bench::BenchWindow &bw, D3DDisplay &display)
{
    platform::input::ScriptedInput input;
    platform::input::SetBackend(&input);
    auto di = std::make_unique<DI>();
    int windowStandIn = 0;
    CreateSoundSystem();
    GameData data;
    AssetRegistry assets;
    TheAssets = &assets;
    int result = 1;
    if (!di->Init(reinterpret_cast<platform::window::Window *>(&windowStandIn))
        || !data.Open(TETHERIX_GDT_FILE) || !assets.Load(data)) {
        Log::Printf("credits_bench: no input or archive\n");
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
        bench::RecordingReporter reporter;
        if (bench::RunRepeated(bw.ArgCount(), bw.args.data(), 5, reporter)) {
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
        credits.Leave();
        ReleaseCaptureSurfaces();
    }
    assets.Free();
    data.Reset();
    TheAssets = nullptr;
    DestroySoundSystem();
    di.reset();
    platform::input::SetBackend(nullptr);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    MathTables::Build();
    RegisterGraphicsPayloads();
    RegisterSoundRecords();
    return bench::WithDisplay("credits_bench", "credits bench", argc, argv, RunCredits);
}
