// A full deathmatch frame in the largest world an arena allows (eight crafts,
// the arena with the most pods and rocks) from the generated archive. With
// --gl, under an X display, the update and the draw through OpenGL against
// the bare clear-and-swap of the display benchmark; without it, the update
// alone on the null graphics backend as a share of a 60 Hz frame.
#include "core/app.h"
#include "core/log.h"
#include "display/d3d_display.h"
#include "display/records.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"
#include "session/deathmatch_game.h"
#include "sound/sound_records.h"
#include "tests/session/match_world.h"
#include "tests/support/bench_reporter.h"
#include "tests/support/bench_window.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace {

DeathmatchGame *Match = nullptr;
D3DDisplay *Screen = nullptr;

void UpdateOnly(benchmark::State &state)
{
    for (auto _ : state) {
        Match->Update();
    }
    state.counters["pods"] = double(PodTable.count);
    state.counters["crafts"] = double(GamePlay::PlayerCount());
}

void FullFrame(benchmark::State &state)
{
    for (auto _ : state) {
        Match->Update();
        Match->Render();
    }
    state.counters["pods"] = double(PodTable.count);
    state.counters["crafts"] = double(GamePlay::PlayerCount());
}

void BareFrame(benchmark::State &state)
{
    for (auto _ : state) {
        platform::gfx::BaselineFrame(0.0f, 0.0f, 0.0f);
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
    return bench::WithDisplay("match_bench", "match bench", argc, argv,
        [](bench::BenchWindow &bench, D3DDisplay &display) {
            const bool gl = bench.gl;
            platform::window::Window *window = bench.window;
            int result = 1;
            Screen = &display;
            auto run = std::make_unique<MatchWorld>();
            DeathmatchGame &match = run->match;
            if (run->Open(window, TETHERIX_GDT_FILE)) {
                DeathmatchOpponents = 7;
                DeathmatchLives = 99;
                DeathmatchMinutes = 0;
                DeathmatchLevel = LargestArena(match);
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
            } else {
                const std::string name = gl ? "match/frame" : "match/update";
                benchmark::RegisterBenchmark(name.c_str(), gl ? FullFrame : UpdateOnly)
                    ->Unit(benchmark::kMicrosecond);
                if (gl) {
                    benchmark::RegisterBenchmark("frame/bare", BareFrame)
                        ->Unit(benchmark::kMicrosecond);
                }
                bench::RecordingReporter reporter;
                if (bench.Run(reporter)) {
                    result = 0;
                    const double frame = reporter.Seconds(name);
                    Log::Printf("\nArena %d with %d crafts and %d pods:\n", DeathmatchLevel,
                        GamePlay::PlayerCount(), PodTable.count);
                    if (gl) {
                        const double bare = reporter.Seconds("frame/bare");
                        if (frame > 0 && bare > 0) {
                            Log::Printf("Full match frame %.1f us, bare clear and swap %.1f us, "
                                        "ratio %.2f\n",
                                frame * 1e6, bare * 1e6, frame / bare);
                        }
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
