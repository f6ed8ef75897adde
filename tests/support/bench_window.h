// The window and display a benchmark draws with. With --gl (taken out of the
// arguments; Google Benchmark gets the rest) it draws through OpenGL on the X
// display, else through the null backend on SDL's dummy video driver, so that
// the update alone is measured; a benchmark of drawing opens it on the X
// display whatever its arguments.
#pragma once

#include "core/log.h"
#include "display/d3d_display.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"
#include "tests/support/bench_reporter.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace bench {

struct BenchWindow {
    bool gl = false;
    std::vector<char *> args; // what Google Benchmark is given
    platform::window::Window *window = nullptr;

    // The window of the program name, on the backend the arguments choose;
    // false, with the reason in the log, when there is none.
    bool Open(const char *name, const char *title, int argc, char **argv)
    {
        for (int i = 0; i < argc; i++) {
            if (std::strcmp(argv[i], "--gl") == 0) {
                gl = true;
            } else {
                args.push_back(argv[i]);
            }
        }
        return Create(name, title, 640, 480);
    }

    // The window of a benchmark that always draws through OpenGL on the X
    // display; its arguments all go to Google Benchmark.
    bool OpenOnX(const char *name, const char *title, int width = 640, int height = 480)
    {
        gl = true;
        return Create(name, title, width, height);
    }

    // The display in the window; false, with the reason in the log and the
    // window closed, when it does not start on the backend chosen.
    bool StartDisplay(D3DDisplay &display, const char *name)
    {
        if (!display.Init(window, 0)
            || (gl && platform::gfx::ActiveBackend() != platform::gfx::BackendKind::OpenGL)) {
            Log::Printf("%s: no %sdisplay (stage %d)\n", name, gl ? "OpenGL " : "",
                display.GetErrorStage());
            platform::window::Destroy(window);
            window = nullptr;
            return false;
        }
        return true;
    }

    int ArgCount() const { return int(args.size()); }

    // The display started in the open window, then body with it, then the
    // display and the window go; body's exit status, 1 without a display.
    int RunWithDisplay(
        const char *name, const std::function<int(BenchWindow &, D3DDisplay &)> &body)
    {
        int result = 1;
        {
            D3DDisplay display;
            if (!StartDisplay(display, name)) {
                return 1;
            }
            result = body(*this, display);
            display.Shutdown();
        }
        platform::gfx::Detach();
        platform::window::Destroy(window);
        window = nullptr;
        return result;
    }

    // RunAll over the arguments left for Google Benchmark.
    bool Run(RecordingReporter &reporter)
    {
        int n = ArgCount();
        return RunAll(n, args.data(), reporter);
    }

    // The same with WithDefaults' interleaved repetitions in front.
    bool RunRepeated(RecordingReporter &reporter, int repetitions)
    {
        std::vector<char *> all = WithDefaults(ArgCount(), args.data(), repetitions);
        int n = static_cast<int>(all.size()) - 1;
        return RunAll(n, all.data(), reporter);
    }

    // The software rasteriser's thread count, fixed before the context is
    // made so that every frame of the run (the bare one too) draws with the
    // same number of threads, whatever the machine has; a value in the
    // environment is kept.
    static void FixRasteriserThreads(const char *name)
    {
        setenv("LP_NUM_THREADS", "4", 0);
        Log::Printf("%s: software rasteriser threads LP_NUM_THREADS=%s for every frame\n", name,
            std::getenv("LP_NUM_THREADS"));
    }

private:
    bool Create(const char *name, const char *title, int width, int height)
    {
        if (gl && !std::getenv("DISPLAY")) {
            Log::Printf("%s: needs an X display (run it under xvfb-run)\n", name);
            return false;
        }
        if (!gl) {
            setenv("SDL_VIDEODRIVER", "dummy", 0);
        } else {
            FixRasteriserThreads(name);
            setenv("TETHERIX_VSYNC", "0", 1); // frames as fast as they go: no wait, no spacing
        }
        window = platform::window::Create("TetherixBench", title, 0, 0, width, height);
        if (!window) {
            Log::Printf("%s: no window\n", name);
            return false;
        }
        if (gl) {
            platform::gfx::UseOpenGL();
        } else {
            platform::gfx::UseNullBackend(platform::gfx::DefaultProfile());
        }
        return true;
    }
};

// The frame of a benchmark program that draws: the window on the backend the
// arguments choose and the display in it, then body, which registers and runs
// the benchmarks and gives the exit status; then the display and the window go.
inline int WithDisplay(const char *name, const char *title, int argc, char **argv,
    const std::function<int(BenchWindow &, D3DDisplay &)> &body)
{
    BenchWindow bench;
    if (!bench.Open(name, title, argc, argv)) {
        return 1;
    }
    return bench.RunWithDisplay(name, body);
}

// The same for a benchmark that always draws through OpenGL on the X display,
// in a window of that size; its arguments are the body's, all for Google
// Benchmark.
inline int WithDisplayOnX(const char *name, const char *title, int width, int height,
    const std::function<int(BenchWindow &, D3DDisplay &)> &body)
{
    BenchWindow bench;
    if (!bench.OpenOnX(name, title, width, height)) {
        return 1;
    }
    return bench.RunWithDisplay(name, body);
}

} // namespace bench
