// The application framework: the entry point that turns processor faults
// into logged exceptions, the App base class the game derives from, the
// window and its message loop, the frame timer every subsystem reads, and
// small utilities (message boxes, title, icons, cursor, sleep, quit, clock).
// Everything here runs on the main thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform::window {
struct Window;
}

// The application base class. Exactly one instance exists at a time.
class App {
public:
    App();
    App(const App &) = delete;
    App &operator=(const App &) = delete;
    virtual ~App();

    virtual bool Init() { return false; }
    virtual void Update() { }
    virtual void Render() { }
    virtual void Shutdown() { }
    virtual void Activate(bool active) { (void)active; }
    virtual void PaintBackground() { }
    virtual void GetWindowSize(int &width, int &height);

    // The non-virtual steps RunApp takes.
    bool Startup();
    void Frame();
    void CallShutdown();
};

extern platform::window::Window *TheWindow;

// Frame-timer outputs, read directly by every subsystem. FrameTime is the
// last frame's length in seconds, not clamped. ElapsedTime (seconds since
// Init or the last Reset) is also read by the network threads.
extern float FrameTime;
extern float FrameRate;
extern float SmoothedFrameRate;
extern std::atomic<float> ElapsedTime;

namespace FrameTimer {
void Init();
void Tick();
bool Reset();
} // namespace FrameTimer

// The faults the entry point catches; addresses are the machine's own width.
struct AccessViolation {
    std::uint64_t instruction;
    bool write;
    std::uint64_t data;
};
struct FloatDivideByZero {
    std::uint64_t instruction;
};
struct IntDivideByZero {
    std::uint64_t instruction;
};
struct StackOverflow {
    std::uint64_t instruction;
};

// The program's entry: runs RunApp with fault translation and returns its
// result, or -1 after a fault or an exception that reached the top.
int WinMain(int argc, char **argv);
// Window, start-up, loop, shut-down. -1: no window system; -2: no window;
// -3: App::Init failed; else the quit code.
int RunApp(const void *instance);
// True once a processor fault was caught: the shut-down that follows must
// not save anything, since memory may be corrupt.
bool AppFaulted();
void ShutdownAfterException();
void DumpStack(std::uint64_t start, std::uint64_t limit);

void NotifyAppActivate(bool active);
void NotifyAppPaint();

// Message box with string-table text id used as a printf format; true when
// the user pressed OK.
bool ShowMessage(int id, ...);
void SetWindowTitle(const char *text);
// Icons as 0xAARRGGBB pixels. The window system takes one: the big one.
void SetWindowIcons(
    const std::uint32_t *small, int smallSize, const std::uint32_t *big, int bigSize);
bool GetCursorClientPos(int &x, int &y);
void SleepMs(unsigned milliseconds);
void QuitApp();

namespace Clock {
void GetTime(int &hour, int &minute, int &second);
void GetDate(int &year, int &month, int &day);
} // namespace Clock

namespace PerfCounter {
void Read(std::int64_t &value); // 0 when the counter cannot be read
}

// A one-shot timer that runs until its limit.
struct Countdown {
    float limit = 0.0f;
    float elapsed = 0.0f;
    bool active = false;
    void Restart();
    void Advance(float dt);
};

// Alternates between on and off for the given periods.
struct BlinkTimer {
    float offPeriod = 0.5f;
    float onPeriod = 0.5f;
    float elapsed = 0.0f;
    bool on = false;
    void SetPeriods(float on, float off);
    void Reset(bool on);
    void Advance(float dt);
};

// A value moving at a rate, kept between limits.
struct RateIntegrator {
    float rate = 0.0f;
    float value = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
    void Advance(float dt);
};
