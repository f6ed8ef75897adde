// The whole heads-up display per frame at 1024 x 768 on OpenGL, loaded from
// the generated archive and drawn from a full view (eight participants, a
// hundred globe blips, eight message lines, the timer, the candidate box and
// both markers), against an empty frame. Prints the ratio after Google
// Benchmark's own table.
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
#include "ui/hud.h"
#include "ui/message_list.h"
#include "world/assets/asset_registry.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Times the same scene twice, once empty and once with the display updated and drawn inside it, so
// the gap between the two is the cost of Update plus Draw. The benchmark functions receive nothing
// but their state, so main passes them the display, the Hud and the filled view through these
// three pointers. They point at objects that live inside main's callback, and must be set before
// the benchmarks run.
D3DDisplay *Shared = nullptr;
Hud *TheHud = nullptr;
HudView *View = nullptr;

void EmptyFrame(benchmark::State &state)
{
    for (auto _ : state) {
        Shared->BeginScene(true);
        Shared->EndScene();
    }
}

void FrameWithHud(benchmark::State &state)
{
    for (auto _ : state) {
        Shared->BeginScene(true);
        // The step is fixed at a 60th of a second however long the frame took, so the display's
        // time advances equally per iteration on any machine.
        TheHud->Update(*View, 1.0f / 60.0f);
        TheHud->Draw(*View);
        Shared->EndScene();
    }
}

void Fill(HudView &v, MessageList &messages)
{
    v.present = true;
    // Each slot differs: i = 5 gives "Player 6", score "500", state 1, flown by the computer. Only
    // slot 0 is the local, human one.
    for (int i = 0; i < HudView::Slots; i++) {
        HudView::Participant &p = v.slots[i];
        p.occupied = true;
        std::snprintf(p.name, sizeof p.name, "Player %d", i + 1);
        p.lives = 3;
        p.score = std::to_string(100 * i);
        p.position = { float(i) * 10.0f, 1100.0f, 50.0f };
        p.computer = i > 0;
        p.state = i % 4;
    }
    v.slots[0].local = true;
    // Steps of 0.06 rad end at 5.94, just short of a full turn (6.28), so the hundred blips ring
    // the globe at radius 1100 without lapping.
    for (int i = 0; i < 100; i++) {
        HudView::Blip &b = v.blips[i];
        float a = float(i) * 0.06f;
        b.position = { 1100.0f * std::sin(a), 1100.0f * std::cos(a), 0.0f };
        b.place = Quaternion::FromAxisAngle(a, Vec3::UnitZ);
        b.shape = i % BlipShapeCount;
        b.blinks = i % 3 == 0;
    }
    v.blipCount = 100;
    v.hitFlashes[1] = 0.4f;
    v.timeLimit = true;
    v.secondsLeft = 75.0f;
    v.power = 6.0f;
    v.fuel = 1.5f;
    v.health = 0.4f;
    v.weakestHealth = 0.3f;
    v.speed = 88.0f;
    v.jumps = 3;
    v.charge = 0.5f;
    // Only the addresses matter here, as three distinct non-null targets. They are static because
    // the view is drawn long after Fill has returned.
    static int candidate = 0, lock = 0, pod = 0;
    v.candidate = { true, &candidate, { 0, 0, 120 }, "CargoPod" };
    v.lockTarget = { true, &lock, { 30, 10, 200 }, "CASTLE" };
    v.podSelect = { true, &pod, { -30, -10, 150 }, "FuelPod" };
    messages.Resize(MessageList::CraftLines, MessageList::CraftWidth, true);
    for (int i = 0; i < 8; i++) {
        messages.Add("A message of the match that fills its line", MessageSilent);
    }
    // The view keeps a bare pointer, so the list has to outlive the last drawn frame.
    v.messages = &messages;
}

} // namespace

int main(int argc, char **argv)
{
    MathTables::Build();
    RegisterGraphicsPayloads();
    RegisterSoundRecords();
    return bench::WithDisplayOnX("hud_bench", "hud bench", 1024, 768,
        [argc, argv](bench::BenchWindow &, D3DDisplay &display) {
            // Stays 1 if the archive does not load or the run fails.
            int result = 1;
            CreateSoundSystem();
            GameData data;
            AssetRegistry assets;
            TheAssets = &assets;
            auto hud = std::make_unique<Hud>();
            // Taken before the move below, which leaves hud empty.
            Hud *hudPointer = hud.get();
            assets.InstallHud(std::move(hud));
            if (data.Open(TETHERIX_GDT_FILE) && assets.Load(data)) {
                HudView view;
                MessageList messages;
                Fill(view, messages);
                Shared = &display;
                TheHud = hudPointer;
                View = &view;
                // Registration runs nothing yet; the names must match those given to Seconds
                // below.
                benchmark::RegisterBenchmark("hud/empty_frame", EmptyFrame)
                    ->Unit(benchmark::kMicrosecond);
                benchmark::RegisterBenchmark("hud/frame_with_hud", FrameWithHud)
                    ->Unit(benchmark::kMicrosecond);
                bench::RecordingReporter reporter;
                if (bench::RunRepeated(argc, argv, 5, reporter)) {
                    const double empty = reporter.Seconds("hud/empty_frame");
                    const double full = reporter.Seconds("hud/frame_with_hud");
                    // Guards the division: without both times the ratio line is skipped, yet the
                    // run still counts as a success. 250 us against 100 us prints 2.50.
                    if (empty > 0 && full > 0) {
                        Log::Printf("\nFrame with the heads-up display: %.1f us, empty frame "
                                    "%.1f us, ratio %.2f\n",
                            full * 1e6, empty * 1e6, full / empty);
                    }
                    result = 0;
                }
            } else {
                Log::Printf("hud_bench: the archive did not load\n");
            }
            // The assets are freed while the archive, TheAssets and the sound system still exist;
            // the global is cleared before its local target goes away.
            assets.Free();
            data.Reset();
            TheAssets = nullptr;
            DestroySoundSystem();
            return result;
        });
}
