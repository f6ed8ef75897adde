// A tiny program on the application framework that commits the processor
// fault its argument names during its first frame, so that a test can watch
// the framework log it and shut down. Runs on SDL's headless video driver.
#include "core/app.h"
#include "core/config.h"
#include "core/log.h"

#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

const char *Kind = "";

#pragma GCC diagnostic ignored "-Winfinite-recursion"
#pragma GCC diagnostic ignored "-Warray-bounds"
int Recurse(volatile int *depth)
{
    volatile char pad[512];
    pad[0] = static_cast<char>(*depth);
    *depth = *depth + 1;
    return Recurse(depth) + pad[0];
}

class FaultApp : public App {
public:
    bool Init() override { return true; }
    void Update() override
    {
        if (std::strcmp(Kind, "write") == 0) {
            *static_cast<volatile int *>(nullptr) = 1;
        } else if (std::strcmp(Kind, "read") == 0) {
            volatile int v = *reinterpret_cast<volatile int *>(16);
            (void)v;
        } else if (std::strcmp(Kind, "intdiv") == 0) {
            volatile int zero = 0;
            volatile int r = 7 / zero;
            (void)r;
        } else if (std::strcmp(Kind, "floatdiv") == 0) {
            // Divide-by-zero traps are masked by default, as on the original
            // system; the test unmasks them to see the translation.
            feenableexcept(FE_DIVBYZERO);
            volatile float zero = 0.0f;
            volatile float r = 1.0f / zero;
            (void)r;
        } else if (std::strcmp(Kind, "stack") == 0) {
            volatile int depth = 0;
            Recurse(&depth);
        } else if (std::strcmp(Kind, "trap") == 0) {
            __builtin_trap();
        } else if (std::strcmp(Kind, "throw") == 0) {
            throw std::runtime_error("not a processor fault");
        }
        QuitApp();
    }
    // Shutting down saves the settings, as the game's front end does; after
    // a processor fault memory may be corrupt, so nothing may be written.
    void Shutdown() override
    {
        Log::Printf("Shutdown called\n");
        Log::Printf("Settings saved: %s\n", TheConfig->Save() ? "yes" : "no");
    }
};

} // namespace

int main(int argc, char **argv)
{
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    Kind = argc > 1 ? argv[1] : "";
    CreateProfileDefaults();
    CreateConfigGlobals();
    int result = 0;
    {
        FaultApp app;
        result = WinMain(argc, argv);
    }
    DestroyConfigGlobals();
    DestroyProfileDefaults();
    return result;
}
