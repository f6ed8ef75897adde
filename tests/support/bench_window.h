// The window and display a benchmark of the world draws with. With --gl
// (taken out of the arguments; Google Benchmark gets the rest) it draws
// through OpenGL on the X display, else through the null backend on SDL's
// dummy video driver, so that the update alone is measured.
#pragma once

#include "core/log.h"
#include "display/d3d_display.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"

#include <cstdlib>
#include <cstring>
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
        if (gl && !std::getenv("DISPLAY")) {
            Log::Printf("%s: --gl needs an X display (run it under xvfb-run)\n", name);
            return false;
        }
        if (!gl) {
            setenv("SDL_VIDEODRIVER", "dummy", 0);
        }
        window = platform::window::Create("TetherixBench", title, 0, 0, 640, 480);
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

    // The display in the window; false, with the reason in the log and the
    // window closed, when it does not start on the backend chosen.
    bool StartDisplay(D3DDisplay &display, const char *name)
    {
        if (!display.Init(window, 0)
            || (gl && platform::gfx::ActiveBackend() != platform::gfx::BackendKind::OpenGL)) {
            Log::Printf("%s: no display (stage %d)\n", name, display.GetErrorStage());
            platform::window::Destroy(window);
            window = nullptr;
            return false;
        }
        return true;
    }

    int ArgCount() const { return int(args.size()); }
};

} // namespace bench
