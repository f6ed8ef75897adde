// The cockpit's network and game pages on OpenGL in a 640 x 480 window with
// the built game data: the solo page's frame (its input with the showcase
// step, clip decodes and picture uploads, then both drawing passes) at 60 Hz
// and with a decode on every frame (and that input alone), and every page and information screen
// of this set taking its input and drawn, each against an empty frame of
// the same display. Prints the differences after Google Benchmark's table.
#include "core/app.h"
#include "core/gamedata.h"
#include "core/log.h"
#include "display/d3d_display.h"
#include "display/font.h"
#include "display/records.h"
#include "platform/gfx/gfx.h"
#include "platform/resources/resources.h"
#include "platform/window/window.h"
#include "sound/sound_records.h"
#include "tests/support/bench_reporter.h"
#include "tests/support/bench_window.h"
#include "ui/game_pages.h"
#include "ui/hud.h"
#include "ui/info_screens.h"
#include "ui/looks.h"
#include "ui/network_pages.h"
#include "world/assets/asset_registry.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <vector>

// Main builds ten pages and screens from the game data and leaves plain pointers to them in
// file-level variables, because the benchmark functions take no page arguments. Each frame
// benchmark runs the same sequence: advance the pulse, open the view, let the page take its input,
// draw it, end the scene. An empty frame with the same view set-up is timed too, and main
// subtracts it so that the report shows what the pages themselves add. The global FrameTime
// decides how far the showcase moves per input step, so a benchmark that changes it puts it back
// before returning.
extern const unsigned char TetherixResources[];
extern const std::size_t TetherixResourcesSize;

namespace {

D3DDisplay *Shared = nullptr;
SoloPage *Solo = nullptr;
// Does not own the pages; main's local vector does, so this list is emptied before they are
// destroyed.
std::vector<DialogPanel *> Pages;

// Sets every render state anew on each frame, so the empty frame pays for it as well and the cost
// cancels in the subtraction. With the depth test off, what is drawn later covers what was drawn
// earlier.
void BeginView()
{
    Shared->BeginScene(true);
    Matrix view;
    view.FromTranslation({ -82, -56, 150 });
    Shared->SetCamera(view);
    Shared->SetZTest(false);
    Shared->SetCullMode(0);
    Shared->SetLighting(false);
    Shared->SetAlphaBlend(true);
}

void EmptyFrame(benchmark::State &state)
{
    for (auto _ : state) {
        BeginView();
        Shared->EndScene();
    }
}

// The overlay pass must come second, since without a depth test only the drawing order puts it on
// top.
void DrawPanel(DialogPanel &page)
{
    page.DrawTree();
    page.DrawOverlayTree();
}

// frame time: 1/60 s (a new clip picture about every 7th frame) or the
// clip's own 0.125 s (one on every frame).
void SoloFrame(benchmark::State &state, float frameTime)
{
    FrameTime = frameTime;
    int decodes = 0;
    for (auto _ : state) {
        UiPulse::Update();
        BeginView();
        // The picture index is noted before the input step, with -1 standing for no clip, so that
        // a change afterwards can be counted as a decode.
        const MmvClip *clip = Solo->Clip(Solo->CurrentPod());
        const int before = clip ? clip->CurrentFrame() : -1;
        Solo->HandleInput(-1);
        // Looked up again because the input step may have changed the current pod or its clip.
        clip = Solo->Clip(Solo->CurrentPod());
        decodes += clip && clip->CurrentFrame() != before ? 1 : 0;
        DrawPanel(*Solo);
        Shared->EndScene();
    }
    // The total is divided by the iterations. With 0.125 s a picture and 1/60 s a frame, a picture
    // lasts 7.5 frames, giving about 0.13; at 0.125 s a frame it should be near 1.
    state.counters["decodes"] = benchmark::Counter(decodes, benchmark::Counter::kAvgIterations);
    // FrameTime is global and AllPages does not set it, so a leftover 0.125 would make that
    // benchmark decode far more often.
    FrameTime = 1.0f / 60.0f;
}

void SoloAt60Hz(benchmark::State &state)
{
    SoloFrame(state, 1.0f / 60.0f);
}

void SoloDecodingEveryFrame(benchmark::State &state)
{
    SoloFrame(state, 0.125f);
}

// The showcase step alone, a decode and upload on every frame: what the page
// adds to the frame before any drawing.
void SoloInputDecoding(benchmark::State &state)
{
    // One clip picture per call. No scene is opened here, so the empty frame is not subtracted
    // from this result later.
    FrameTime = 0.125f;
    for (auto _ : state) {
        Solo->HandleInput(-1);
    }
    FrameTime = 1.0f / 60.0f;
}

void AllPages(benchmark::State &state)
{
    for (auto _ : state) {
        UiPulse::Update();
        BeginView();
        // All the input is taken before the first page is drawn, so each iteration is one frame
        // holding every page, with a single scene around them.
        for (DialogPanel *page : Pages) {
            page->HandleInput(-1);
        }
        for (DialogPanel *page : Pages) {
            DrawPanel(*page);
        }
        Shared->EndScene();
    }
}

} // namespace

int main(int argc, char **argv)
{
    MathTables::Build();
    FrameTime = 1.0f / 60.0f;
    platform::resources::SetProgramModule(TetherixResources, TetherixResourcesSize);
    return bench::WithDisplayOnX("pages_bench", "pages bench", 640, 480,
        [argc, argv](bench::BenchWindow &, D3DDisplay &display) {
            RegisterGraphicsPayloads();
            RegisterSoundRecords();
            GameData data;
            // Nothing global points at the local objects yet, so this early return has nothing to
            // undo.
            if (!data.Open(TETHERIX_GDT_FILE)) {
                Log::Printf("pages_bench: cannot open %s\n", TETHERIX_GDT_FILE);
                return 1;
            }
            AssetRegistry assets;
            TheAssets = &assets;
            Font *font = data.Get<Font>(NodeType::Font, "HUDMedium");
            // The font may be missing: the null is stored as it is, and both linking here and
            // unlinking at the end are guarded.
            assets.currentFonts[FontHUDMedium] = font;
            if (font) {
                display.LinkFont(*font);
            }
            if (const Color *overlay = data.GetColor("HUDOverlay")) {
                assets.colors[ColorHUDOverlay] = *overlay;
            }
            assets.strings = data.GetStringTable("Strings");
            {
                auto hud = std::make_unique<Hud>();
                hud->Load(data);
                // The registry takes ownership of the HUD, which is why the teardown resets it
                // there.
                assets.InstallHud(std::move(hud));
            }
            VduSkin::Load(data);
            VduFactory.MakeCurrent();
            Shared = &display;

            // Each page as the front end leaves it after start-up.
            std::vector<std::unique_ptr<DialogPanel>> owned;
            {
                auto solo = std::make_unique<SoloPage>();
                solo->LoadShowcase(data);
                solo->LocaliseTexts();
                // The plain pointer stays valid after the move below and when the vector grows,
                // since only the owning pointers move, not the page.
                Solo = solo.get();
                owned.push_back(std::move(solo));
                auto host = std::make_unique<HostPage>();
                host->LocaliseTexts();
                host->SetStatus("Waiting for players");
                owned.push_back(std::move(host));
                auto join = std::make_unique<JoinPage>();
                join->LocaliseTexts();
                join->SetAddress("192.168.10.20");
                owned.push_back(std::move(join));
                auto scores = std::make_unique<HighScorePage>();
                scores->LocaliseTexts();
                // Fills every row with a falling score: 8000 in row 0, 7000 in row 1, 5000 in row
                // 3.
                for (int r = 0; r < HighScorePage::Rows; r++) {
                    scores->SetRow(r, "Player", 8000 - 1000 * r);
                }
                owned.push_back(std::move(scores));
                // The casts give the braced list one common element type, so the three settings
                // pages can share the loop. Each is owned from the emplace_back on.
                for (GameSettingsPage *p : { static_cast<GameSettingsPage *>(new KingPage),
                         static_cast<GameSettingsPage *>(new DemolitionPage),
                         static_cast<GameSettingsPage *>(new DeathmatchPage) }) {
                    p->LocaliseTexts();
                    p->SetLives(3);
                    p->SetTimeLimit(10);
                    owned.emplace_back(p);
                }
                auto info = std::make_unique<InfoScreen>();
                info->LoadLines();
                info->Lines().Add("Welcome to the lobby", MessageSilent);
                info->SetVisible(true);
                owned.push_back(std::move(info));
                auto globe = std::make_unique<GlobeScreen>();
                globe->width = globe->height = 112;
                globe->SetVisible(true);
                owned.push_back(std::move(globe));
                auto status = std::make_unique<ShipStatusScreen>();
                status->width = status->height = 112;
                status->LocaliseTexts();
                status->SetVisible(true);
                owned.push_back(std::move(status));
            }
            for (auto &p : owned) {
                // Taken only once all pages are built; the order is that of construction and also
                // the drawing order in AllPages.
                Pages.push_back(p.get());
            }

            benchmark::RegisterBenchmark("frame/empty", EmptyFrame)->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("frame/solo_page", SoloAt60Hz)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("frame/solo_page_decoding", SoloDecodingEveryFrame)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("solo_page/input_decoding", SoloInputDecoding)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("frame/all_pages", AllPages)
                ->Unit(benchmark::kMicrosecond);
            bench::RecordingReporter reporter;
            const bool ran = bench::RunRepeated(argc, argv, 5, reporter);

            const double empty = reporter.Seconds("frame/empty");
            // A command-line filter can leave the empty frame out, and without that baseline the
            // differences mean nothing.
            if (ran && empty > 0) {
                Log::Printf(
                    "\nEmpty frame %.1f us; beyond it: solo page %.1f us at 60 Hz, %.1f us "
                    "decoding every frame (its input alone %.1f us); all ten pages and screens "
                    "%.1f us\n",
                    empty * 1e6, (reporter.Seconds("frame/solo_page") - empty) * 1e6,
                    (reporter.Seconds("frame/solo_page_decoding") - empty) * 1e6,
                    reporter.Seconds("solo_page/input_decoding") * 1e6,
                    (reporter.Seconds("frame/all_pages") - empty) * 1e6);
            }
            // Taken down from the users to the used: first the plain pointers, then the pages,
            // then the HUD, strings and skin they may draw on. The font is unlinked from the
            // display while it still exists.
            Pages.clear();
            owned.clear();
            assets.hud.reset();
            assets.strings = nullptr;
            VduSkin::Free();
            if (font) {
                display.UnlinkFont(*font);
            }
            assets.currentFonts[FontHUDMedium] = nullptr;
            TheAssets = nullptr;
            // Comes last because the font and the string table were obtained from the game data.
            data.Reset();
            return ran ? 0 : 1;
        });
}
