// The per-frame cost of a main pod with a full grid (40 pods: itself and 39
// docked) against a bare main pod, from the generated archive: the update of
// the assembly on the null graphics backend, or (with --gl, under an X
// display) the draw of every pod of the assembly through OpenGL. Prints the
// ratio after Google Benchmark's own table.
#include "core/app.h"
#include "core/gamedata.h"
#include "core/log.h"
#include "display/d3d_display.h"
#include "display/records.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"
#include "sound/dsound.h"
#include "sound/sound_records.h"
#include "tests/support/bench_reporter.h"
#include "tests/support/bench_window.h"
#include "world/assets/asset_registry.h"
#include "world/physics/physics_world.h"
#include "world/pods/main_pod.h"
#include "world/pools/world_pool.h"

#include <benchmark/benchmark.h>
#include <iterator>
#include <memory>

namespace {

D3DDisplay *Screen = nullptr;
MainPod *Bare = nullptr;
MainPod *Full = nullptr;

void Place(MainPod &main, float x)
{
    Quaternion q;
    q.FromDirection(Vec3 { x, 1100.0f, 0.0f }.Normalise());
    main.SetPlace(q, 1100.0f);
    main.RefreshTransform();
}

// Docks a pod of the kind from the pool at the best-scored free site; a pod
// with no site goes back to the pool. False when it did not dock.
bool DockBest(MainPod &main, int kind)
{
    Pod *pod = TheWorldPool.AllocPod(kind);
    if (!pod) {
        return false;
    }
    int best = -1;
    float score = 0.0f;
    for (int i = 0; i < main.dockSiteCount; i++) {
        const float s = main.DockScore(main.dockSites[i], pod);
        if (s > score) {
            score = s;
            best = i;
        }
    }
    if (best < 0 || !pod->Dock(main.dockSites[best].pod, main.dockSites[best].index)) {
        TheWorldPool.Release(pod);
        return false;
    }
    return true;
}

// A full grid (the main pod and 39 docked pods): cargo pods, whose open sides
// carry the tree outward, then the other kinds at the sites left, then cargo
// pods again in what remains.
void FillAssembly(MainPod &main)
{
    static const int Kinds[] = { EnginePodKind, CannonPodKind, TurretPodKind, SolarPanelKind,
        FuelPodKind, MissilePodKind };
    while (main.assemblyCount < 30 && DockBest(main, CargoPodKind)) { }
    for (int n = 0; n < 20 && main.assemblyCount < MainPod::MaxAssembly - 2; n++) {
        DockBest(main, Kinds[std::size_t(n) % std::size(Kinds)]);
    }
    while (main.assemblyCount < MainPod::MaxAssembly && DockBest(main, CargoPodKind)) { }
    main.UpdateDockedPods();
}

void Update(benchmark::State &state, MainPod *main)
{
    for (auto _ : state) {
        main->UpdateBody();
        main->UpdateDockedPods();
    }
    state.counters["pods"] = double(main->assemblyCount);
}

void Draw(benchmark::State &state, MainPod *main)
{
    for (auto _ : state) {
        if (!Screen->BeginScene(true)) {
            state.SkipWithError("BeginScene failed");
            break;
        }
        for (int i = 0; i < main->assemblyCount; i++) {
            main->assembly[i]->Render();
        }
        Screen->EndScene();
    }
    state.counters["pods"] = double(main->assemblyCount);
}

} // namespace

int main(int argc, char **argv)
{
    MathTables::Build();
    RegisterGraphicsPayloads();
    RegisterSoundRecords();
    return bench::WithDisplay("main_pod_bench", "main pod bench", argc, argv,
        [](bench::BenchWindow &bench, D3DDisplay &display) {
            const bool gl = bench.gl;
            int result = 1;
            Screen = &display;
            CreateSoundSystem();
            FrameTime = 0.02f;
            FrameRate = 50.0f;
            PhysicsWorld world;
            world.SetGrid({ -1110.0f, 0.0f, -1110.0f }, { 2220.0f, 0.0f, 2220.0f }, 75.0f);
            world.airDensity = 0.001f;
            world.gravity = 0.0f;
            GameData data;
            AssetRegistry assets;
            // The pods go before the registry: their lights are its glows' nodes.
            auto bare = std::make_unique<MainPod>(), full = std::make_unique<MainPod>();
            if (data.Open(TETHERIX_GDT_FILE) && assets.Load(data)) {
                TheAssets = &assets;
                if (TheWorldPool.Create(data) && bare->Setup() && full->Setup()) {
                    bare->Reset();
                    full->Reset();
                    Place(*bare, -20.0f);
                    Place(*full, 0.0f);
                    FillAssembly(*full);
                    Bare = bare.get();
                    Full = full.get();
                    // Above and behind both pods, looking down at them.
                    Matrix view;
                    view.FromTranslation({ 0.0f, 1130.0f, -20.0f });
                    view.RotateX(1.0f);
                    view.InvertRigid();
                    display.SetCamera(view);
                    display.SetAmbient({ 0.4f, 0.4f, 0.4f, 1 });
                    display.SetLightType(0, 2);
                    display.SetLightDirection(0, Vec3 { 1, -1, 1 }.Normalise());
                    display.SetLightDiffuse(0, { 1, 1, 1, 1 });
                    display.EnableLight(0, true);
                }
            }
            if (!Full) {
                Log::Printf("main_pod_bench: the archive or the pool did not load\n");
            } else {
                const char *what = gl ? "draw" : "update";
                const std::string full40 = std::string("main_pod/") + what + "_full_grid";
                const std::string bare1 = std::string("main_pod/") + what + "_bare";
                auto run = gl ? Draw : Update;
                benchmark::RegisterBenchmark(full40.c_str(), run, Full);
                benchmark::RegisterBenchmark(bare1.c_str(), run, Bare);
                bench::RecordingReporter reporter;
                if (bench.Run(reporter)) {
                    result = 0;
                    const double a = reporter.Seconds(full40), b = reporter.Seconds(bare1);
                    if (a > 0 && b > 0) {
                        Log::Printf(
                            "\nMain pod %s with %d pods on its grid: %.1f us, bare %.1f us, "
                            "ratio %.2f\n",
                            what, int(Full->assemblyCount), a * 1e6, b * 1e6, a / b);
                    }
                }
            }
            full->Reset();
            bare->Reset();
            full.reset();
            bare.reset();
            TheWorldPool.Destroy();
            TheAssets = nullptr;
            assets.Free();
            data.Reset();
            DestroySoundSystem();
            return result;
        });
}
