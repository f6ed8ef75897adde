// The asset registry's load of the generated archive (open, load every
// asset, free, reset) on the null graphics backend and a sound system
// without a device, against reading the archive's bytes from disk. Prints the
// ratio after Google Benchmark's own table, and once the time from opening
// the archive to the end of the first frame.
#include "core/file.h"
#include "core/gamedata.h"
#include "core/log.h"
#include "display/d3d_display.h"
#include "display/records.h"
#include "platform/gfx/gfx.h"
#include "platform/system/system.h"
#include "platform/window/window.h"
#include "sound/dsound.h"
#include "sound/sound_records.h"
#include "tests/support/bench_reporter.h"
#include "tests/support/bench_window.h"
#include "world/assets/asset_registry.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

D3DDisplay *Shared = nullptr;

void LoadAssets(benchmark::State &state)
{
    for (auto _ : state) {
        GameData data;
        AssetRegistry assets;
        if (!data.Open(TETHERIX_GDT_FILE) || !data.KeepOpen() || !assets.Load(data)) {
            state.SkipWithError("the archive did not load");
            break;
        }
        data.CloseKept();
        assets.Free();
        data.Reset();
    }
}

void ReadBytes(benchmark::State &state)
{
    std::vector<char> bytes(FileSize(TETHERIX_GDT_FILE));
    for (auto _ : state) {
        File f;
        if (!f.OpenRead(TETHERIX_GDT_FILE)
            || f.Read(bytes.data(), int(bytes.size())) != int(bytes.size())) {
            state.SkipWithError("the archive could not be read");
            break;
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

// Opening the archive, loading the assets and drawing one frame, once.
double FirstFrameSeconds()
{
    auto start = std::chrono::steady_clock::now();
    GameData data;
    AssetRegistry assets;
    bool ok = data.Open(TETHERIX_GDT_FILE) && data.KeepOpen() && assets.Load(data);
    data.CloseKept();
    Shared->CaptionFont = assets.fonts[FontSetLatin][FontHUDMedium];
    Shared->CaptionText = "Tetherix Demo";
    ok = ok && Shared->BeginScene(true) && Shared->EndScene();
    double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Shared->CaptionFont = nullptr;
    assets.Free();
    data.Reset();
    return ok ? seconds : -1.0;
}

} // namespace

int main(int argc, char **argv)
{
    MathTables::Build();
    RegisterGraphicsPayloads();
    RegisterSoundRecords();
    return bench::WithDisplay("asset_bench", "asset bench", argc, argv,
        [](bench::BenchWindow &bench, D3DDisplay &display) {
            Shared = &display;
            // Without a device every sample stays in memory, as in a silent game.
            CreateSoundSystem();

            benchmark::RegisterBenchmark("assets/load", LoadAssets)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("assets/read_bytes", ReadBytes)
                ->Unit(benchmark::kMillisecond);
            bench::RecordingReporter reporter;
            if (!bench.Run(reporter)) {
                DestroySoundSystem();
                return 1;
            }

            const double load = reporter.Seconds("assets/load");
            const double read = reporter.Seconds("assets/read_bytes");
            if (load > 0 && read > 0) {
                Log::Printf(
                    "\nAsset load of %u bytes: %.2f ms, reading its bytes %.3f ms, ratio %.1f\n",
                    unsigned(FileSize(TETHERIX_GDT_FILE)), load * 1e3, read * 1e3, load / read);
            }
            Log::Printf(
                "Archive opened to first frame drawn: %.1f ms\n", FirstFrameSeconds() * 1e3);

            DestroySoundSystem();
            return 0;
        });
}
