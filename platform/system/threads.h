// Threads, events and re-entrant timed mutexes for code that runs beside the
// main thread. Every wait takes a time-out in milliseconds, so no caller can
// be stuck for good on another thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::system {

// Results of Event::Wait and WaitAny besides the index of a signalled event.
constexpr int kWaitTimeout = -1;
constexpr int kWaitFailed = -2;
// A time-out that never ends, for waits that another thread always ends.
constexpr unsigned kWaitForever = 0xFFFFFFFFu;

// An event that a thread sets and other threads wait for. An auto-reset
// event lets exactly one wait through per Set and is then clear again; a
// manual-reset one stays set until Reset.
class Event {
public:
    explicit Event(bool manualReset = false, bool initiallySet = false);
    Event(const Event &) = delete;
    Event &operator=(const Event &) = delete;

    void Set();
    void Reset();
    // 0 when the event was set (an auto-reset one is consumed), else
    // kWaitTimeout.
    int Wait(unsigned milliseconds);
    bool IsSet() const;

private:
    friend int WaitAny(Event &first, Event &second, unsigned milliseconds);
    bool manual_;
    bool set_;
};

// Waits until either event is set: 0 or 1 for the one that ended the wait
// (the first wins when both are set, and only that one is consumed), or
// kWaitTimeout.
int WaitAny(Event &first, Event &second, unsigned milliseconds);

// A mutex that the thread holding it may lock again (each Lock needs its
// Unlock), with a time-out on every lock. 0 ms only tries.
class TimedMutex {
public:
    TimedMutex() = default;
    TimedMutex(const TimedMutex &) = delete;
    TimedMutex &operator=(const TimedMutex &) = delete;

    bool Lock(unsigned milliseconds);
    void Unlock(); // by the thread that holds it

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::thread::id owner_;
    int count_ = 0;
};

// Holds a TimedMutex for a scope when the lock was had in time.
class TimedLock {
public:
    TimedLock(TimedMutex &mutex, unsigned milliseconds)
        : mutex_(mutex)
        , held_(mutex.Lock(milliseconds))
    {
    }
    ~TimedLock()
    {
        if (held_) {
            mutex_.Unlock();
        }
    }
    TimedLock(const TimedLock &) = delete;
    TimedLock &operator=(const TimedLock &) = delete;
    bool Held() const { return held_; }

private:
    TimedMutex &mutex_;
    bool held_;
};

// A thread whose end can be waited for with a time-out. A thread that has not
// ended in time is let go: it runs on, owning only what its function holds.
class Thread {
public:
    Thread() = default;
    ~Thread(); // lets a thread still running go
    Thread(const Thread &) = delete;
    Thread &operator=(const Thread &) = delete;

    // False when a thread is still held or the system refused a new one.
    bool Start(std::function<void()> body);
    // True when the thread ended within the time (it is then joined and
    // forgotten); false when it is still running (it is let go) or when
    // there is none.
    bool Join(unsigned milliseconds);
    bool Running() const;
    // Lets the thread go without waiting.
    void Forget();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace platform::system
