// Drawing per frame at 640 x 480 on OpenGL: a display list of 10,000
// triangles, 1,000 lines of 2-D text in a small font made here (the same
// lines in every frame, and lines new in every frame), 10,000 live
// particles updated and drawn, and the sky from orbit alone. Prints the text's
// and the particles' frames against the display list's and the sky's against
// an empty frame after Google Benchmark's own table.
#include "core/app.h"
#include "core/log.h"
#include "display/d3d_display.h"
#include "display/font.h"
#include "display/material.h"
#include "display/mesh.h"
#include "display/particles.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"
#include "tests/display/sky_fixture.h"
#include "tests/support/bench_reporter.h"
#include "tests/support/bench_window.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

namespace {

// Shared by the benchmark functions, which take nothing but the state. The lambda in main points
// them at its own locals once everything is prepared, so they hold good only until that lambda
// returns.
D3DDisplay *Shared = nullptr;
Mesh *Grid = nullptr;
Font *Small = nullptr;
ParticleEmitter *Cloud = nullptr;
SkyScene *Sky = nullptr;

// A 100 x 50 grid of quads (10,000 triangles) in front of the camera.
void MakeGrid(Mesh &m, Material &material)
{
    // Gives 101 x 51 = 5,151 vertices and 100 x 50 = 5,000 quads of two triangles each. The
    // triangles counter in DisplayList10k is written by hand and must follow any change here.
    const int nx = 100, ny = 50;
    m.Create((nx + 1) * (ny + 1), 1, 0, nx * ny, true);
    for (int y = 0; y <= ny; y++) {
        for (int x = 0; x <= nx; x++) {
            int i = y * (nx + 1) + x;
            // Vertices lie 4 units apart around the origin, x from -200 to 200 and y from -100 to
            // 100. Both counts are even, so the integer halves are exact.
            m.SetPosition(i, { float(x - nx / 2) * 4.0f, float(y - ny / 2) * 4.0f, 0 });
            m.SetNormal(i, { 0, 0, -1 });
            m.SetUV(i, float(x) / nx, float(y) / ny);
        }
    }
    for (int y = 0; y < ny; y++) {
        for (int x = 0; x < nx; x++) {
            // The vertex at the cell's lowest x and y. The corners go round the cell from there:
            // the first quad is 0, 101, 102, 1, and the last has a = 5048 and reaches vertex 5150,
            // the final one.
            int a = y * (nx + 1) + x;
            m.SetQuad(y * nx + x, a, a + nx + 1, a + nx + 2, a + 1);
        }
    }
    m.SetMaterial(0, &material);
    // Comes after the positions are set, since the bounds are derived from them.
    m.ComputeBounds();
}

// 16 x 16 cells of 8 x 8 pixels, each glyph a box.
void MakeFont(Font &f)
{
    f.Create(PixelFormat::L8, 128, 128);
    f.SetName("BenchFont");
    // The code picks the cell: 65 lies in column 1 and row 4, so its corner is at (8, 32). The box
    // fills 5 x 6 pixels and leaves a blank edge around it. The space, code 32, gets a box too.
    for (int c = 32; c < 128; c++) {
        int cx = (c % 16) * 8, cy = (c / 16) * 8;
        for (int y = 1; y < 7; y++) {
            for (int x = 1; x < 6; x++) {
                // One byte per pixel and 128 to a row; the first pixel of code 65 is (32 + 1) *
                // 128 + 8 + 1 = 4233.
                f.pixels[(cy + y) * 128 + cx + x] = 255;
            }
        }
        // The glyph is 7 of the cell's 8 pixels wide and all 8 high. Texture coordinates are
        // fractions of the 128-pixel side, so for code 65 they start at 0.0625 and 0.25.
        f.glyphs[c] = { 7, 8, cx / 128.0f, cy / 128.0f, (cx + 7) / 128.0f, (cy + 8) / 128.0f };
    }
}

void DisplayList10k(benchmark::State &state)
{
    Matrix view;
    // Puts 400 units along z between the camera and the grid, which lies in the plane z = 0.
    view.FromTranslation({ 0, 0, 400 });
    bench::ProcessCpu cpu(state);
    for (auto _ : state) {
        Shared->BeginScene(true);
        Shared->SetCamera(view);
        Shared->DrawModel(*Grid);
        Shared->EndScene();
    }
    state.counters["triangles"] = 10000;
}

void Text1000Lines(benchmark::State &state)
{
    Shared->SetFont(Small);
    bench::ProcessCpu cpu(state);
    for (auto _ : state) {
        Shared->BeginScene(true);
        for (int line = 0; line < 1000; line++) {
            Shared->DrawText2D("The quick brown fox jumps over the lazy dog 0123456789",
                float(line % 4) * 160.0f, float(line % 60) * 8.0f);
        }
        Shared->EndScene();
    }
}

// As above, but every line's text is new in every frame: each line's glyphs
// are laid into the lines' texture afresh.
void Text1000ChangingLines(benchmark::State &state)
{
    Shared->SetFont(Small);
    // One slot of 64 bytes per line. A text takes 43 characters, a space, ten digits, a space and
    // four digits, 59 in all, and fits with its terminator.
    std::vector<char> texts(1000 * 64);
    unsigned frame = 0;
    bench::ProcessCpu cpu(state);
    for (auto _ : state) {
        for (int line = 0; line < 1000; line++) {
            // The frame number makes a line differ from the frame before, the line number from its
            // neighbours. The formatting is inside the timed loop, so its cost counts towards this
            // benchmark.
            std::snprintf(&texts[std::size_t(line) * 64], 64,
                "The quick brown fox jumps over the lazy dog %010u %04d", frame, line);
        }
        frame++;
        Shared->BeginScene(true);
        for (int line = 0; line < 1000; line++) {
            Shared->DrawText2D(
                &texts[std::size_t(line) * 64], float(line % 4) * 160.0f, float(line % 60) * 8.0f);
        }
        Shared->EndScene();
    }
}

void EmptyFrame(benchmark::State &state)
{
    bench::ProcessCpu cpu(state);
    for (auto _ : state) {
        Shared->BeginScene(true);
        Shared->EndScene();
    }
}

// Keeps the pool full: what died in the update is spawned again, spread over
// a block in front of the camera.
void TopUp(ParticleEmitter &e)
{
    // Adds only as many as are missing, and nothing when the pool is full. The index serves only
    // to choose a place, so a small top-up uses the places of the highest indices.
    for (int i = e.ActiveCount(); i < e.PoolSize(); i++) {
        // A hundred columns by a hundred rows in seven layers, from z = 300 to 360. Index 1234
        // gives column 34, row 12 and layer 2, which is (-48, -83.6, 320).
        Vec3 at { float(i % 100 - 50) * 3.0f, float(i / 100 % 100 - 50) * 2.2f,
            300.0f + float(i % 7) * 10.0f };
        e.Spawn(at, { 0, 1, 0 });
    }
}

void Particles10k(benchmark::State &state)
{
    Matrix view;
    FrameTime = 1.0f / 60.0f;
    // The first filling of the pool happens before the loop, so no frame is charged for spawning
    // all 10,000.
    TopUp(*Cloud);
    bench::ProcessCpu cpu(state);
    for (auto _ : state) {
        Shared->BeginScene(true);
        Shared->SetCamera(view);
        // The order matters: the update may end particles, the top-up replaces them, and only then
        // is the pool drawn, so each frame draws a full one. Replacements are part of the measured
        // time.
        Cloud->Update();
        TopUp(*Cloud);
        Shared->DrawParticles(*Cloud);
        Shared->EndScene();
    }
    state.counters["particles"] = Cloud->ActiveCount();
}

void SkyAlone(benchmark::State &state)
{
    // Set here as well, because a benchmark filter can run the sky without the particles.
    FrameTime = 1.0f / 60.0f;
    bench::ProcessCpu cpu(state);
    for (auto _ : state) {
        Shared->BeginScene(true);
        Sky->Update();
        Sky->Draw(*Shared);
        Shared->EndScene();
    }
}

// Seconds of a over seconds of b, or -1 when either did not run.
double Ratio(const bench::RecordingReporter &r, const char *a, const char *b)
{
    // A time that is not positive counts as missing, which also keeps the division away from zero.
    // The report then shows -1.00 for that ratio.
    const double x = r.Seconds(a), y = r.Seconds(b);
    return x > 0 && y > 0 ? x / y : -1.0;
}

} // namespace

int main(int argc, char **argv)
{
    MathTables::Build();
    return bench::WithDisplayOnX("draw_bench", "draw bench", 640, 480,
        [argc, argv](bench::BenchWindow &, D3DDisplay &display) {
            // Stays 1 unless the scene is prepared and RunRepeated succeeds.
            int result = 1;
            // Declared before the grid, which is given its address, so it is destroyed after the
            // grid.
            Material material;
            material.SetName("BenchGrid");
            material.texture.Create(PixelFormat::R5G6B5, 64, 64);
            material.texture.SetName("BenchGridTexture");
            Mesh grid;
            MakeGrid(grid, material);
            Font font;
            MakeFont(font);
            // Soft additive sprites that live long and change little.
            ParticleEmitter cloud;
            cloud.sprite.Create(PixelFormat::A8R8G8B8, 16, 16);
            // White with an alpha of 0x80, about half, in every pixel.
            cloud.sprite.Fill(0x80FFFFFF);
            cloud.sprite.SetName("BenchSprite");
            cloud.sprite.SetBlendMode(1);
            cloud.fadeRate = 0.2f;
            cloud.growth = 0.5f;
            cloud.spinBase = 0.25f;
            cloud.AllocParticles(10000);
            SkyScene sky;
            // The random number in the name keeps two runs at the same time from using one file.
            const std::string skyFile = (std::filesystem::temp_directory_path()
                / ("tetherix_bench_sky_" + std::to_string(std::random_device {}()) + ".gdt"))
                                            .string();
            // The outcome is kept rather than tested at once, so the temporary file is removed
            // whether or not the sky loaded.
            const bool skyReady = sky.Load(display, skyFile);
            std::filesystem::remove(skyFile);
            if (display.PrepareModel(grid, true) && display.LinkFont(font)
                && display.AttachParticleData(cloud) && skyReady) {
                // Set only when the grid, font, particles and sky are all ready, so no benchmark
                // meets an unprepared object.
                Shared = &display;
                Grid = &grid;
                Small = &font;
                Cloud = &cloud;
                Sky = &sky;
                // The names given here are the keys by which the report below finds its times, so
                // a renamed benchmark must be renamed there too.
                benchmark::RegisterBenchmark("draw/display_list_10k", DisplayList10k)
                    ->Unit(benchmark::kMicrosecond);
                benchmark::RegisterBenchmark("draw/text_1000_lines", Text1000Lines)
                    ->Unit(benchmark::kMicrosecond);
                benchmark::RegisterBenchmark("draw/text_1000_changing_lines", Text1000ChangingLines)
                    ->Unit(benchmark::kMicrosecond);
                benchmark::RegisterBenchmark("draw/particles_10k", Particles10k)
                    ->Unit(benchmark::kMicrosecond);
                benchmark::RegisterBenchmark("draw/empty_frame", EmptyFrame)
                    ->Unit(benchmark::kMicrosecond);
                benchmark::RegisterBenchmark("draw/sky", SkyAlone)->Unit(benchmark::kMicrosecond);
                bench::RecordingReporter reporter;
                if (bench::RunRepeated(argc, argv, 5, reporter)) {
                    Log::Printf("\n10,000 particles against the 10,000-triangle display list: "
                                "ratio %.2f\nThe sky against an empty frame: ratio %.2f\n",
                        Ratio(reporter, "draw/particles_10k", "draw/display_list_10k"),
                        Ratio(reporter, "draw/sky", "draw/empty_frame"));
                    result = 0;
                    const double list = reporter.Seconds("draw/display_list_10k");
                    const double text = reporter.Seconds("draw/text_1000_lines");
                    // With a filter on the command line either benchmark may not have run; the
                    // medians and the two text ratios are then left out.
                    if (list > 0 && text > 0) {
                        Log::Printf(
                            "\nMedians at 640x480: display list of 10,000 triangles %.1f us, "
                            "1,000 lines of text %.1f us\n",
                            list * 1e6, text * 1e6);
                        Log::Printf("Text that changes in every frame against the display "
                                    "list: ratio %.2f\n",
                            Ratio(reporter, "draw/text_1000_changing_lines",
                                "draw/display_list_10k"));
                        Log::Printf(
                            "Text against the display list: ratio %.2f (target 1.5 at most)\n",
                            text / list);
                    }
                    for (const char *frame :
                        { "draw/text_1000_lines", "draw/text_1000_changing_lines" }) {
                        Log::Printf("%s against the display list:\n", frame);
                        bench::PrintRatios(reporter, frame, "draw/display_list_10k", &Log::Printf);
                    }
                }
                // Takes the particles, grid and font off the display while it and they still
                // exist. This also happens when RunRepeated fails.
                display.DetachParticleData(cloud);
                display.FreeDisplayList(grid, grid.root);
                display.UnlinkFont(font);
            } else {
                Log::Printf("draw_bench: the scene could not be prepared\n");
            }
            return result;
        });
}
