// POSIX backend of the system services.
#include "platform/system/system.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <pwd.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace platform::system {
namespace {

// The C library's seconds-and-nanoseconds record.
using TimeValue = ::timespec;

// Its ticks are nanoseconds, so the frequency is a constant and a reading needs no scaling. It
// keeps the empty OnFrameTick: frames do not move it.
class MonotonicClock : public Clock {
public:
    bool Frequency(std::int64_t &f) override
    {
        f = 1000000000;
        return true;
    }
    bool Counter(std::int64_t &t) override
    {
        TimeValue ts;
        if (::clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
            return false;
        }
        // Widened to 64 bits before multiplying; 2 s and 500 ns give 2000000500.
        t = static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        return true;
    }
};

// Null means DefaultClock decides. The pointer is borrowed, so an installed clock must outlive its
// use here.
Clock *Installed = nullptr;

Clock &DefaultClock()
{
    static MonotonicClock monotonic;
    // The setting is read once, on the first call; later changes to the variable have no effect.
    // The stepped clock is kept until the program ends.
    static SteppedClock *stepped = []() -> SteppedClock * {
        std::string setting = Env("TETHERIX_FIXED_DT");
        std::int64_t step = FixedStepFromSetting(setting);
        // A step of 0 stands for both "unset" and "rejected"; only the second is worth a log line.
        if (!setting.empty() && step == 0) {
            LogLine(
                "TETHERIX_FIXED_DT \"%s\" is not a step in seconds: ignored\n", setting.c_str());
        }
        return step ? new SteppedClock(1000000000, step) : nullptr;
    }();
    if (stepped) {
        return *stepped;
    }
    return monotonic;
}

} // namespace

bool SteppedClock::Frequency(std::int64_t &f)
{
    // An unreadable clock fails both queries and leaves the caller's variable as it was.
    if (!readable_) {
        return false;
    }
    f = frequency_;
    return true;
}

bool SteppedClock::Counter(std::int64_t &t)
{
    if (!readable_) {
        return false;
    }
    t = now_;
    return true;
}

std::int64_t FixedStepFromSetting(const std::string &value)
{
    if (value.empty()) {
        return 0;
    }
    char *end = nullptr;
    double seconds = std::strtod(value.c_str(), &end);
    // The whole text must be a number, so "0.016s" is refused. Writing the test as !(seconds >
    // 0.0) also refuses NaN, which a plain <= would let through.
    if (end == value.c_str() || *end != '\0' || !(seconds > 0.0) || seconds > 10.0) {
        return 0;
    }
    // Rounded to the nearest nanosecond: "0.016" gives 16000000, while "1e-10" rounds to 0 and so
    // counts as no step.
    return static_cast<std::int64_t>(seconds * 1e9 + 0.5);
}

Clock &CurrentClock()
{
    return Installed ? *Installed : DefaultClock();
}

void SetClock(Clock *clock)
{
    Installed = clock;
}

void SleepMs(unsigned milliseconds)
{
    // 1500 ms becomes 1 s and 500000000 ns; nanosleep requires the nanoseconds to stay below one
    // second.
    TimeValue left { static_cast<time_t>(milliseconds / 1000),
        static_cast<long>(milliseconds % 1000) * 1000000L };
    // An interrupted nanosleep writes the remaining time into left, so the next round sleeps only
    // the rest.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) { }
}

std::uint64_t MonotonicMs()
{
    TimeValue ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Parts of a millisecond are cut off: 3 s and 250999999 ns give 3250.
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000
        + static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
}

LocalTime Now()
{
    std::time_t t = std::time(nullptr);
    std::tm tm {};
    ::localtime_r(&t, &tm);
    // The C library counts years from 1900 and months from 0, so tm_mon 0 becomes month 1.
    return { tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec };
}

std::int64_t CalendarSeconds()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::string Env(const char *name)
{
    const char *v = std::getenv(name);
    // A variable set to nothing looks the same to callers as one that is unset.
    return v ? v : "";
}

bool UserName(std::string &out)
{
    passwd pw {};
    passwd *found = nullptr;
    char buf[4096];
    // A user without an entry gives 0 with found null, hence both tests. The name lies in buf and
    // must be copied out before returning.
    if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name) {
        out = found->pw_name;
        return true;
    }
    std::string user = Env("USER");
    if (user.empty()) {
        return false;
    }
    out = user;
    return true;
}

bool ComputerName(std::string &out)
{
    char buf[256] = {};
    // The last byte stays zero, so a name cut to fit is still terminated.
    if (::gethostname(buf, sizeof buf - 1) != 0) {
        return false;
    }
    out = buf;
    return true;
}

bool OsName(std::string &out)
{
    utsname u {};
    if (::uname(&u) != 0) {
        return false;
    }
    out = std::string(u.sysname) + " " + u.release;
    return true;
}

std::string LocaleName()
{
    // The user's language as the C library would pick it: LC_ALL, then
    // LC_MESSAGES, then LANG.
    for (const char *var : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        std::string v = Env(var);
        if (!v.empty()) {
            return v;
        }
    }
    return "C";
}

bool CurrentDisk(DiskSpace &out)
{
    struct statvfs st { };
    if (::statvfs(".", &st) != 0) {
        return false;
    }
    // Both block counts are in units of f_frsize: 1000000 blocks of 4096 bytes make 4096000000.
    // f_bavail leaves out the blocks reserved for the superuser.
    out.total = static_cast<std::uint64_t>(st.f_frsize) * st.f_blocks;
    out.free = static_cast<std::uint64_t>(st.f_frsize) * st.f_bavail;
    return true;
}

bool MemoryStatus(Memory &out)
{
    struct sysinfo si { };
    if (::sysinfo(&si) != 0) {
        return false;
    }
    // The counts are in units of mem_unit bytes; a unit of 0 is taken as 1 so the totals do not
    // vanish.
    std::uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    out.ramTotal = si.totalram * unit;
    out.ramFree = si.freeram * unit;
    // Linux has no per-process virtual limit to speak of: report RAM and swap.
    out.virtualTotal = (si.totalram + si.totalswap) * unit;
    out.virtualFree = (si.freeram + si.freeswap) * unit;
    return true;
}

std::uint64_t ReadTimestampCounter()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned aux;
    return __rdtscp(&aux);
#else
    return 0;
#endif
}

} // namespace platform::system

#include <cstdarg>
#include <cstdio>

namespace platform {
namespace {
LogSink Sink = nullptr;
}

void SetLogSink(LogSink sink)
{
    Sink = sink;
}

void LogLine(const char *format, ...)
{
    if (!Sink) {
        return;
    }
    char line[1024];
    va_list args;
    va_start(args, format);
    // Longer lines are cut to 1023 characters. The sink gets a pointer into this stack frame, so
    // it must copy what it wants to keep.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Sink(line);
}

bool TestMode()
{
    // Read once and then fixed for the whole run; only the exact text "1" turns it on.
    static const bool on = system::Env("TETHERIX_TEST") == "1";
    return on;
}

} // namespace platform
