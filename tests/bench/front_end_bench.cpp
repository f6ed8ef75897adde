// The front end's frame as the game runs it: the whole application started
// in an installed folder of its own (the registry file, the built game data,
// a settings file for the 640 x 480 window without the idle demonstration),
// then each frame the application's Update and Render with the front end
// current, the cockpit shown and no dialog or roster, against the display's
// empty frame (the one the display benchmark measures); OpenGL on the X
// display. Prints the ratios (by wall time, process CPU time and main-thread
// CPU time) after Google Benchmark's table.
#include "core/app.h"
#include "core/log.h"
#include "display/display.h"
#include "game/game_app.h"
#include "game/singletons.h"
#include "platform/resources/resources.h"
#include "platform/window/window.h"
#include "session/front_end.h"
#include "tests/support/bench_reporter.h"
#include "tests/support/bench_window.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern const unsigned char TetherixResources[];
extern const std::size_t TetherixResourcesSize;

namespace {

void FrontEndFrame(benchmark::State &state)
{
    bench::ProcessCpu cpu(state);
    for (auto _ : state) {
        TheGameApp->Update();
        TheGameApp->Render();
    }
}

void EmptyFrame(benchmark::State &state)
{
    bench::ProcessCpu cpu(state);
    for (auto _ : state) {
        TheDisplay->BeginScene(true);
        TheDisplay->EndScene();
    }
}

// One settings entry of a short or a bool, in the settings file's layout.
void PutEntry(std::string &out, std::uint16_t kind, const std::string &name, int value)
{
    auto u16 = [&out](unsigned v) {
        out += char(v & 0xFF);
        out += char((v >> 8) & 0xFF);
    };
    u16(kind);
    u16(unsigned(name.size()));
    out += name;
    if (kind == 3) {
        u16(unsigned(value) & 0xFFFF);
    } else {
        out += char(value ? 1 : 0);
    }
}

// The installed folder: what the installer leaves for the game to start.
bool Install(const std::filesystem::path &dir)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_symlink(TETHERIX_GDT_FILE, dir / "Tetherix.gdt", error);
    if (error) {
        return false;
    }
    std::ofstream(dir / "registry.reg")
        << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Ashgrove Works\\Tetherix Demo]\n"
           "\"CDPath\"=\".\"\n\"Version\"=\"1.0\"\n";
    std::string cfg;
    PutEntry(cfg, 3, "Resolution", 0);
    PutEntry(cfg, 6, "EnableAttract", 0);
    cfg += std::string(2, '\0');
    std::ofstream(dir / "Tetherix.cfg", std::ios::binary) << cfg;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/front_end_bench.XXXXXX";
    if (!mkdtemp(pattern)) {
        Log::Printf("front_end_bench: no temporary folder\n");
        return 1;
    }
    const fs::path dir = pattern;
    if (!Install(dir)) {
        Log::Printf("front_end_bench: cannot lay out %s\n", pattern);
        return 1;
    }
    fs::current_path(dir);
    setenv("TETHERIX_REGISTRY", (dir / "registry.reg").c_str(), 1);
    setenv("TETHERIX_TEST", "1", 1);
    setenv("SDL_AUDIODRIVER", "none", 0);
    unsetenv("TETHERIX_START");
    platform::resources::SetProgramModule(TetherixResources, TetherixResourcesSize);

    int result = 1;
    {
        GameSingletons singletons;
        bench::BenchWindow bench;
        if (bench.OpenOnX("front_end_bench", "front end bench")) {
            TheWindow = bench.window;
            if (!TheGameApp->Init()) {
                Log::Printf("front_end_bench: the game did not start\n");
            } else if (!TheFrontEnd) {
                Log::Printf("front_end_bench: no front end\n");
                TheGameApp->Shutdown();
            } else {
                benchmark::RegisterBenchmark("front_end/frame", FrontEndFrame)
                    ->Unit(benchmark::kMicrosecond);
                benchmark::RegisterBenchmark("frame/empty", EmptyFrame)
                    ->Unit(benchmark::kMicrosecond);
                bench::RecordingReporter reporter;
                if (bench::RunRepeated(argc, argv, 5, reporter)) {
                    result = 0;
                    // On a shared machine the CPU-time ratios hold; other programs
                    // stretch the wall time.
                    Log::Printf("\nFront-end frame against the display's empty frame (medians of "
                                "the interleaved repetitions; target 4.5 at most):\n");
                    bench::PrintRatios(reporter, "front_end/frame", "frame/empty", &Log::Printf);
                }
                TheGameApp->Shutdown();
            }
            TheWindow = nullptr;
            platform::gfx::Detach();
            platform::window::Destroy(bench.window);
        }
    }
    fs::current_path("/");
    std::error_code error;
    fs::remove_all(dir, error);
    return result;
}
