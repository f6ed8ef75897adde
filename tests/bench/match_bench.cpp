// A full deathmatch frame in the largest world an arena allows (eight crafts,
// the arena with the most pods and rocks) from the generated archive. With
// --gl, under an X display, the update and the draw through OpenGL against
// the bare clear-and-swap of the display benchmark, by wall time, process CPU
// time and main-thread CPU time, with the draws per frame and the heads-up
// display's share of them and the pixels a frame draws; without it, the update alone on the null graphics
// backend as a share of a 60 Hz frame. With --memory as well, instead of the
// benchmarks, the match is played for 60 s at a fixed step and the peak
// resident set is printed against that of the bare program (window, context
// and display, before the archive is read). "setup/largest" encodes the
// largest world's Setup (256 pods, 224 asteroids, 10 capsules) into its
// pieces and applies them as a client does.
#include "core/app.h"
#include "core/log.h"
#include "display/d3d_display.h"
#include "display/records.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"
#include "session/deathmatch_game.h"
#include "session/game_messages.h"
#include "sound/sound_records.h"
#include "tests/session/match_world.h"
#include "tests/support/bench_reporter.h"
#include "tests/support/bench_window.h"
#include "tests/support/counting_allocator.h"
#include "tests/support/fake_network.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

DeathmatchGame *Match = nullptr;
D3DDisplay *Screen = nullptr;

void UpdateOnly(benchmark::State &state)
{
    for (auto _ : state) {
        Match->Update();
    }
    state.counters["pods"] = double(TheMatch.pods.count);
    state.counters["crafts"] = double(PlayerCount());
}

void FullFrame(benchmark::State &state)
{
    const std::uint64_t draws = platform::gfx::DrawCount();
    {
        bench::ProcessCpu cpu(state);
        for (auto _ : state) {
            Match->Update();
            Match->Render();
        }
    }
    state.counters["pods"] = double(TheMatch.pods.count);
    state.counters["crafts"] = double(PlayerCount());
    state.counters["draws"]
        = double(platform::gfx::DrawCount() - draws) / double(state.iterations());
}

void BareFrame(benchmark::State &state)
{
    bench::ProcessCpu cpu(state);
    for (auto _ : state) {
        platform::gfx::BaselineFrame(0.0f, 0.0f, 0.0f);
    }
}

// The draws of one frame as it stands, with the heads-up display shown or not.
std::uint64_t DrawsOfFrame(bool hud)
{
    const bool shown = GamePlay::hudShown;
    GamePlay::hudShown = hud;
    const std::uint64_t before = platform::gfx::DrawCount();
    Match->Render();
    GamePlay::hudShown = shown;
    return platform::gfx::DrawCount() - before;
}

// The pixels one frame draws (every pass over a pixel counted), as it stands.
std::uint64_t FillOfFrame()
{
    platform::gfx::StartFillCount();
    Match->Render();
    return platform::gfx::StopFillCount();
}

// Keeps the pieces in fixed buffers.
class PieceStore : public WorldPieceSink {
public:
    static constexpr int MaxPieces = 8;
    void Piece(const std::uint8_t *message, int length) override
    {
        if (count < MaxPieces) {
            std::memcpy(bytes[count], message, std::size_t(length));
            lengths[count++] = length;
        }
    }
    std::uint8_t bytes[MaxPieces][kMaxPayload];
    int lengths[MaxPieces] = {};
    int count = 0;
};

void LargestSetup(benchmark::State &state)
{
    // What the world pool holds of each kind, 256 pods in all.
    const int kinds[][2] = { { CargoPodKind, 56 }, { CannonPodKind, 36 }, { EnginePodKind, 12 },
        { FuelPodKind, 16 }, { SolarPanelKind, 26 }, { BombPodKind, 3 }, { MinePodKind, 4 },
        { MissilePodKind, 16 }, { TurretPodKind, 56 }, { ClusterPodKind, 10 },
        { SatelliteKind, 18 }, { PrisonerKind, 3 } };
    static WorldPodEntry pods[MaxPods];
    static WorldAsteroidEntry asteroids[MaxAsteroids];
    static Quaternion capsules[MaxCapsules];
    int n = 0;
    for (const auto &k : kinds) {
        for (int i = 0; i < k[1]; i++) {
            pods[n].kind = std::uint16_t(k[0]);
            pods[n].place = PlacementOf(0.01f * float(n), 0.3f);
            pods[n++].velocity = { 0.0f, 0.01f, 0.0f };
        }
    }
    for (int i = 0; i < MaxAsteroids; i++) {
        asteroids[i].sizeClass = std::uint16_t(i < 150 ? 0 : i < 210 ? 1 : 2);
        asteroids[i].angularVelocity = { 0.0f, 0.02f, 0.01f };
        asteroids[i].orbit = PlacementOf(0.02f * float(i), -0.4f);
    }
    for (int i = 0; i < MaxCapsules; i++) {
        capsules[i] = PlacementOf(0.3f * float(i), 0.2f);
    }
    const WorldLists lists { pods, n, asteroids, MaxAsteroids, capsules, MaxCapsules };
    SetupHead head;
    head.mode = std::uint16_t(Match->modeId);
    head.lives = std::uint16_t(Match->GetLives());
    head.minutes = std::uint16_t(Match->GetTimeLimit());
    head.level = std::uint16_t(Match->GetLevel());
    Network *before = NetworkInstance;
    // This machine as client 4 of system 2, keeping nothing it sends.
    auto client = std::make_unique<FakeNetwork>();
    client->SetIds(4, 2);
    client->keep = false;
    static PieceStore store;
    AllocationCount allocs;
    for (auto _ : state) {
        store.count = 0;
        WriteSetupPieces(head, lists, 1.0f, store);
        for (int i = 0; i < store.count; i++) {
            Match->Net().RecvMessage(store.bytes[i], store.lengths[i], 2);
        }
    }
    allocs.Report(state);
    state.counters["pieces"] = store.count;
    state.counters["pods"] = TheMatch.pods.count;
    state.counters["asteroids"] = TheMatch.asteroids.count;
    client.reset();
    NetworkInstance = before;
}

// Plays the match for 60 s of its own time at the fixed step, drawn.
void PlayMinute()
{
    const int frames = int(60.0f / FrameTime + 0.5f);
    for (int i = 0; i < frames; i++) {
        Match->Update();
        Match->Render();
    }
}

// The arena with the most pods and asteroids.
int LargestArena(const DeathmatchGame &match)
{
    int best = 1;
    std::size_t most = 0;
    for (int i = 0; i < DeathmatchGame::ArenaCount; i++) {
        const LevelLayout &l = match.arenas[i];
        std::size_t n = l.pods.size() + l.satellites.size();
        for (const LevelPodGroup &g : l.podGroups) {
            n += std::size_t(g.count > 0 ? g.count : 0);
        }
        for (const LevelAsteroidGroup &g : l.asteroidGroups) {
            n += std::size_t(g.count > 0 ? g.count : 0);
        }
        if (n > most) {
            most = n;
            best = i + 1;
        }
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    MathTables::Build();
    RegisterGraphicsPayloads();
    RegisterSoundRecords();
    bool memory = false;
    std::vector<char *> args;
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], "--memory") == 0) {
            memory = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    return bench::WithDisplay("match_bench", "match bench", int(args.size()), args.data(),
        [memory](bench::BenchWindow &bench, D3DDisplay &display) {
            const bool gl = bench.gl;
            platform::window::Window *window = bench.window;
            int result = 1;
            Screen = &display;
            // The bare program: the window, the context and the display, a few frames shown.
            for (int i = 0; i < 30; i++) {
                platform::gfx::BaselineFrame(0.0f, 0.0f, 0.0f);
            }
            const double bareMiB = bench::PeakResidentMiB();
            auto run = std::make_unique<MatchWorld>();
            DeathmatchGame &match = run->match;
            if (run->Open(window, TETHERIX_GDT_FILE)) {
                run->settings
                    = { .lives = 99, .opponents = 7, .minutes = 0, .level = LargestArena(match) };
                if (run->Enter()) {
                    Match = &match;
                    // Past the launch: every craft flying.
                    for (int i = 0; i < 600; i++) {
                        match.Update();
                    }
                }
            }
            if (!Match) {
                Log::Printf("match_bench: the archive, the pools or the match did not load\n");
            } else if (memory) {
                PlayMinute();
                const double peakMiB = bench::PeakResidentMiB();
                Log::Printf("\nArena %d with %d crafts and %d pods, 60 s played at %.4f s a "
                            "frame%s:\n",
                    run->settings.level, PlayerCount(), TheMatch.pods.count, FrameTime,
                    gl ? ", drawn through OpenGL" : " on the null graphics backend");
                Log::Printf("Peak resident set %.1f MiB, bare program %.1f MiB, %.1f MiB more\n",
                    peakMiB, bareMiB, peakMiB - bareMiB);
                result = 0;
            } else {
                const std::string name = gl ? "match/frame" : "match/update";
                benchmark::RegisterBenchmark(name.c_str(), gl ? FullFrame : UpdateOnly)
                    ->Unit(benchmark::kMicrosecond);
                if (!gl) {
                    benchmark::RegisterBenchmark("setup/largest", LargestSetup)
                        ->Unit(benchmark::kMicrosecond);
                }
                if (gl) {
                    benchmark::RegisterBenchmark("frame/bare", BareFrame)
                        ->Unit(benchmark::kMicrosecond);
                }
                bench::RecordingReporter reporter;
                if (bench.RunRepeated(reporter, 5)) {
                    result = 0;
                    const double frame = reporter.Seconds(name);
                    Log::Printf("\nArena %d with %d crafts and %d pods:\n", run->settings.level,
                        PlayerCount(), TheMatch.pods.count);
                    if (gl) {
                        const std::uint64_t all = DrawsOfFrame(true);
                        const std::uint64_t bare = DrawsOfFrame(false);
                        Log::Printf("Draws per frame %llu, of them the heads-up display's %lld\n",
                            static_cast<unsigned long long>(all),
                            static_cast<long long>(all) - static_cast<long long>(bare));
                        const double screen = double(Screen->Width) * double(Screen->Height);
                        const std::uint64_t fill = FillOfFrame();
                        Log::Printf("Pixels drawn per frame %llu, %.2f times the %.0f of the "
                                    "screen\n",
                            static_cast<unsigned long long>(fill), double(fill) / screen, screen);
                        Log::Printf("Full match frame against the bare clear and swap (medians of "
                                    "the interleaved repetitions):\n");
                        bench::PrintRatios(reporter, name, "frame/bare", &Log::Printf);
                    } else if (frame > 0) {
                        Log::Printf("Match update %.1f us, %.1f%% of a 60 Hz frame\n", frame * 1e6,
                            frame * 60.0 * 100.0);
                    }
                }
            }
            run.reset();
            Match = nullptr;
            return result;
        });
}
