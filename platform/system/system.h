// Time, sleeping and the probes of the machine that the system report reads.
#pragma once

#include <cstdint>
#include <string>

namespace platform::system {

// The performance counter. The real one counts nanoseconds of the monotonic
// clock; tests and deterministic runs install a stepped one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual bool Frequency(std::int64_t &ticksPerSecond) = 0;
    virtual bool Counter(std::int64_t &ticks) = 0;
    // Called once at the start of every frame-timer tick, before Counter.
    virtual void OnFrameTick() { }
};

// A counter that moves only when told to. With a step set, every frame tick
// advances it by that many ticks, so each frame lasts exactly one step.
class SteppedClock : public Clock {
public:
    explicit SteppedClock(std::int64_t frequency = 1000000000, std::int64_t step = 0)
        : frequency_(frequency)
        , step_(step)
    {
    }
    bool Frequency(std::int64_t &f) override;
    bool Counter(std::int64_t &t) override;
    void OnFrameTick() override { now_ += step_; }

    void Set(std::int64_t ticks) { now_ = ticks; }
    void Advance(std::int64_t ticks) { now_ += ticks; }
    void SetReadable(bool readable) { readable_ = readable; }

private:
    std::int64_t frequency_;
    std::int64_t step_;
    std::int64_t now_ = 0;
    bool readable_ = true;
};

// The clock every caller reads. Defaults to the monotonic clock; a stepped
// clock of TETHERIX_FIXED_DT seconds when that variable is set at the first
// call. SetClock(nullptr) restores that choice.
Clock &CurrentClock();
void SetClock(Clock *clock);
// Nanoseconds per frame for a TETHERIX_FIXED_DT value in seconds; 0 when the
// value is not a sensible step (empty, not a number, not above 0, over 10 s).
std::int64_t FixedStepFromSetting(const std::string &seconds);

void SleepMs(unsigned milliseconds); // not cut short by signals
std::uint64_t MonotonicMs();

struct LocalTime {
    int year, month, day, hour, minute, second;
};
LocalTime Now();
std::int64_t CalendarSeconds();

// Environment switches; empty when unset.
std::string Env(const char *name);

// Probes for the system report. Each returns false when it cannot answer.
bool UserName(std::string &out);
bool ComputerName(std::string &out);
bool OsName(std::string &out);
std::string LocaleName(); // e.g. "de_DE.UTF-8", "C"
struct DiskSpace {
    std::uint64_t total, free;
};
bool CurrentDisk(DiskSpace &out);
struct Memory {
    std::uint64_t ramTotal, ramFree, virtualTotal, virtualFree;
};
bool MemoryStatus(Memory &out);
// Time-stamp counter, where the processor has one (else 0).
std::uint64_t ReadTimestampCounter();

} // namespace platform::system

namespace platform {
// Where the layer's own lines go (backend choices, message boxes in test
// mode). The program points it at its log; until then lines go nowhere.
using LogSink = void (*)(const char *line);
void SetLogSink(LogSink sink);
[[gnu::format(printf, 1, 2)]] void LogLine(const char *format, ...);
// True when TETHERIX_TEST=1: message boxes are logged and answered at once,
// and the window counts as active without a window manager.
bool TestMode();
} // namespace platform
