// The application framework: entry point, fault translation, RunApp and the
// message loop, the window procedure and the frame timer.
#include "core/app.h"

#include "core/log.h"
#include "platform/resources/resources.h"
#include "platform/system/fault.h"
#include "platform/system/system.h"
#include "platform/window/window.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace window = platform::window;
namespace sys = platform::system;

// Runs the program from entry to exit. WinMain calls RunApp under a fault guard, so a processor
// fault comes back as a record, is rethrown as a C++ exception and gets logged. RunApp makes the
// window, starts the App that registered itself in TheApp, then alternates between emptying the
// message queue and running one frame until a Quit message arrives. An App must be constructed
// before WinMain is called, since RunApp uses TheApp directly. FrameTimer keeps its counts here
// and needs Init before the first Tick; Startup calls them in that order.
window::Window *TheWindow = nullptr;

// Start values for about 30 frames per second, so that code reading them before the first Tick
// finds no zero and the smoothed rate has something to average from.
float FrameTime = 0.033f;
float FrameRate = 30.0f;
float SmoothedFrameRate = 30.0f;
std::atomic<float> ElapsedTime { 0.0f };

namespace {

// The one application, set by its construction (null before and after).
App *TheApp = nullptr;
// The instance handle RunApp was given, and the window's title as last set.
const void *TheInstance = nullptr;
char WindowTitle[256] = "";

double SecondsPerTick = 1.0;
std::int64_t StartCount = 0;
std::int64_t LastCount = 0;
// Set before the fault is rethrown, so that AppFaulted is already true when the handlers run
// App::Shutdown. An unknown fault leaves it false, and no shutdown is run for it.
bool Faulted = false;

void LogSink(const char *line)
{
    Log::Printf("%s", line);
}

void WndProc(const window::Message &m)
{
    using Kind = window::Message::Kind;
    switch (m.kind) {
    case Kind::Destroy:
        window::PostQuit(0);
        break;
    case Kind::Activate:
        // Minimising deactivates even when the window keeps its focus.
        if (TheApp) {
            NotifyAppActivate(m.active && !m.minimized);
        }
        break;
    case Kind::EraseBackground:
        if (TheApp) {
            NotifyAppPaint();
        }
        break;
    case Kind::SysCommand:
        // The screen saver and monitor power-down never start while the
        // game runs; other commands need nothing from us.
        break;
    default:
        break;
    }
}

// What the fault translator does on the faulting thread before the jump
// back: the stack dump for every fault, and the line for unknown kinds.
void SehTranslator(const platform::fault::Fault &f)
{
    // The dump has to happen here: after the jump back, the frames that led to the fault are no
    // longer the live stack.
    DumpStack(f.stackPointer, f.stackTop);
    if (f.kind == platform::fault::Kind::Unknown) {
        Log::Printf("Unknown Exception. Type: %08X\n", f.code);
    }
}

// Has no handler of its own, so WinMain's catch-all takes it: that logs a line but does not call
// ShutdownAfterException.
struct UnknownFault { };

// Called after Guard has returned, so the throw starts from ordinary code inside WinMain's try
// block and not from the fault handler.
[[noreturn]] void ThrowTranslated(const platform::fault::Fault &f)
{
    using K = platform::fault::Kind;
    switch (f.kind) {
    case K::AccessViolation:
        throw AccessViolation { f.instruction, f.write, f.data };
    case K::FloatDivideByZero:
        throw FloatDivideByZero { f.instruction };
    case K::IntDivideByZero:
        throw IntDivideByZero { f.instruction };
    case K::StackOverflow:
        throw StackOverflow { f.instruction };
    case K::Unknown:
        break;
    }
    throw UnknownFault {};
}

int RunAppBody(void *instance)
{
    return RunApp(instance);
}

} // namespace

App::App()
{
    TheApp = this;
    platform::SetLogSink(LogSink);
}

App::~App()
{
    if (TheApp == this) {
        TheApp = nullptr;
    }
}

void App::GetWindowSize(int &width, int &height)
{
    width = 640;
    height = 480;
}

bool App::Startup()
{
    SysInfo::WriteReport();
    FrameTimer::Init();
    if (!Init()) {
        return false;
    }
    // So that the first frame does not count the loading time.
    FrameTimer::Tick();
    return true;
}

void App::Frame()
{
    // First, so that Update and Render both work with this frame's FrameTime.
    FrameTimer::Tick();
    Update();
    Render();
}

void App::CallShutdown()
{
    Shutdown();
}

int RunApp(const void *instance)
{
    TheInstance = instance;
    if (!window::RegisterClass("GantsWindow")) {
        return -1;
    }
    int w = 640, h = 480;
    TheApp->GetWindowSize(w, h);
    int sw = 0, sh = 0;
    window::ScreenSize(sw, sh);
    // Centred on the screen: 640 by 480 on 1920 by 1080 gives x = 640 and y = 300.
    TheWindow = window::Create("GantsWindow", "GantsWindow", (sw - w) / 2, (sh - h) / 2, w, h);
    if (!TheWindow) {
        return -2;
    }
    window::KeepScreenAwake();
    int cw = 0, ch = 0;
    window::ClientSize(TheWindow, cw, ch);
    // GetWindowSize means the client area, so the window grows by what its frame took. If 640 by
    // 480 came out as 634 by 450 inside, the window gets 6 wider and 30 higher.
    if (cw != w || ch != h) {
        int x, y, ww, wh;
        window::WindowRect(TheWindow, x, y, ww, wh);
        window::Move(TheWindow, x, y, ww + (w - cw), wh + (h - ch));
    }

    // A failed start skips CallShutdown, so Init has to release whatever it made before it returns
    // false.
    if (!TheApp->Startup()) {
        window::Destroy(TheWindow);
        TheWindow = nullptr;
        return -3;
    }

    window::Message m;
    bool quit = false;
    int code = 0;
    while (!quit) {
        // Empties the whole queue before each frame. Quit leaves only this inner loop, so one more
        // frame runs before the shutdown.
        while (window::PeekMessage(m)) {
            if (m.kind == window::Message::Kind::Quit) {
                quit = true;
                code = m.code;
                break;
            }
            WndProc(m);
        }
        TheApp->Frame();
    }
    TheApp->CallShutdown();
    window::Destroy(TheWindow);
    TheWindow = nullptr;
    return code;
}

int WinMain(int argc, char **argv)
{
    CmdLine::Set(argc, argv);
    platform::fault::Fault fault;
    int result = 0;
    try {
        if (platform::fault::Guard(RunAppBody,
                const_cast<void *>(static_cast<const void *>(&platform::resources::Program())),
                result, fault, SehTranslator)) {
            return result;
        }
        if (fault.kind != platform::fault::Kind::Unknown) {
            Faulted = true;
        }
        ThrowTranslated(fault);
    } catch (const AccessViolation &e) {
        char text[80];
        std::snprintf(text, sizeof text, "0x%08llX, %s 0x%08llX",
            static_cast<unsigned long long>(e.instruction), e.write ? "Write" : "Read",
            static_cast<unsigned long long>(e.data));
        Log::Printf("Access Violation: %s\n", text);
        ShutdownAfterException();
    } catch (const FloatDivideByZero &e) {
        Log::Printf(
            "Float Divide by Zero: 0x%08llX\n", static_cast<unsigned long long>(e.instruction));
        ShutdownAfterException();
    } catch (const IntDivideByZero &e) {
        Log::Printf(
            "Int Divide by Zero: 0x%08llX\n", static_cast<unsigned long long>(e.instruction));
        ShutdownAfterException();
    } catch (const StackOverflow &e) {
        Log::Printf("Stack Overflow: 0x%08llX\n", static_cast<unsigned long long>(e.instruction));
        ShutdownAfterException();
    } catch (...) {
        Log::Printf("Unknown Exception\n");
    }
    return -1;
}

bool AppFaulted()
{
    return Faulted;
}

// Calls the game's Shutdown but leaves the window alone, and closes the log last, so the fault has
// to be logged before this is called.
void ShutdownAfterException()
{
    if (TheApp) {
        TheApp->Shutdown();
    }
    Log::Close();
}

void DumpStack(std::uint64_t start, std::uint64_t limit)
{
    // Bounded by the stack's top and a word count: nothing on Linux marks
    // the end of a stack, and reading past it would fault again. After a
    // stack overflow the pointer sits in unmapped memory, so the dump
    // begins at the first readable word above it.
    constexpr std::uint64_t MaxWords = 256;
    constexpr std::uint64_t MaxSkip = 64 * 1024;
    Log::Printf("*** Stack Dump Begin\n");
    std::uint64_t a = start & ~static_cast<std::uint64_t>(7);
    std::uint64_t word = 0;
    std::uint64_t skipEnd = a + MaxSkip;
    // Steps over unreadable words for at most 64 KiB. A limit of 0 means the top is unknown, and
    // then only the skip and word counts bound the walk.
    while (a && a < skipEnd && (!limit || a + 8 <= limit) && !platform::fault::ReadWord(a, word)) {
        a += 8;
    }
    for (std::uint64_t n = 0; a && n < MaxWords && (!limit || a + 8 <= limit); n++, a += 8) {
        if (!platform::fault::ReadWord(a, word) || word == 0xFFFFFFFFu
            || word == ~static_cast<std::uint64_t>(0)) {
            break;
        }
        Log::Printf("0x%08llX : 0x%08llX\n", static_cast<unsigned long long>(a),
            static_cast<unsigned long long>(word));
    }
    Log::Printf("*** Stack Dump End\n");
}

void NotifyAppActivate(bool active)
{
    if (TheApp) {
        TheApp->Activate(active);
    }
}

void NotifyAppPaint()
{
    if (TheApp) {
        TheApp->PaintBackground();
    }
}

namespace FrameTimer {

void Init()
{
    sys::Clock &clock = sys::CurrentClock();
    std::int64_t frequency = 0;
    if (clock.Frequency(frequency) && frequency > 0) {
        SecondsPerTick = 1.0 / static_cast<double>(frequency);
    }
    std::int64_t now = 0;
    clock.Counter(now);
    StartCount = LastCount = now;
}

void Tick()
{
    sys::Clock &clock = sys::CurrentClock();
    clock.OnFrameTick();
    std::int64_t now = 0;
    // A failed reading keeps the former values, so the next good one covers both frames.
    if (!clock.Counter(now)) {
        return;
    }
    ElapsedTime = static_cast<float>(static_cast<double>(now - StartCount) * SecondsPerTick);
    FrameTime = static_cast<float>(static_cast<double>(now - LastCount) * SecondsPerTick);
    LastCount = now;
    // 0.02 s gives 50 frames per second; at a microsecond or less the rate is pinned to 1000000,
    // which avoids dividing by zero.
    FrameRate = FrameTime > 1e-6f ? 1.0f / FrameTime : 1000000.0f;
    // Two parts old to one part new: 30 followed by a frame at 60 gives 40.
    SmoothedFrameRate = (2.0f * SmoothedFrameRate + FrameRate) * 0.33333334f;
}

bool Reset()
{
    std::int64_t now = 0;
    if (!sys::CurrentClock().Counter(now)) {
        return false;
    }
    // LastCount stays as it is, so a reset moves ElapsedTime back to zero without shortening the
    // next FrameTime.
    StartCount = now;
    ElapsedTime = 0.0f;
    return true;
}

} // namespace FrameTimer

bool ShowMessage(int id, ...)
{
    char format[256];
    if (platform::resources::LoadString(
            platform::resources::Program(), static_cast<std::uint16_t>(id), format, sizeof format)
        == 0) {
        format[0] = '\0';
    }
    char text[512];
    va_list args;
    va_start(args, id);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return window::MessageBox(TheWindow, text, WindowTitle);
}

void SetWindowTitle(const char *text)
{
    // Null becomes an empty title, and longer text is cut to 255 bytes. The copy is kept even
    // without a window, since ShowMessage titles its boxes with it.
    std::snprintf(WindowTitle, sizeof WindowTitle, "%s", text ? text : "");
    if (TheWindow) {
        window::SetTitle(TheWindow, WindowTitle);
    }
}

void SetWindowIcons(
    const std::uint32_t *small, int smallSize, const std::uint32_t *big, int bigSize)
{
    if (!TheWindow) {
        return;
    }
    if (big) {
        window::SetIcon(TheWindow, big, bigSize, bigSize);
    } else if (small) {
        window::SetIcon(TheWindow, small, smallSize, smallSize);
    }
}

bool GetCursorClientPos(int &x, int &y)
{
    return window::CursorClientPos(TheWindow, x, y);
}

void SleepMs(unsigned milliseconds)
{
    sys::SleepMs(milliseconds);
}

void QuitApp()
{
    // Only posts the request: the current frame still finishes, and RunApp leaves its loop when it
    // meets the message.
    window::PostQuit(0);
}

namespace Clock {

void GetTime(int &hour, int &minute, int &second)
{
    sys::LocalTime t = sys::Now();
    hour = t.hour;
    minute = t.minute;
    second = t.second;
}

void GetDate(int &year, int &month, int &day)
{
    sys::LocalTime t = sys::Now();
    year = t.year;
    month = t.month;
    day = t.day;
}

} // namespace Clock

namespace PerfCounter {

void Read(std::int64_t &value)
{
    if (!sys::CurrentClock().Counter(value)) {
        value = 0;
    }
}

} // namespace PerfCounter
