// Threads, events and timed mutexes on the C++ library's primitives.
#include "platform/system/threads.h"

#include <chrono>
#include <thread>

namespace platform::system {
namespace {

// All events share one mutex and one condition variable: there are few of
// them and they change rarely, and this lets one wait cover two events.
std::mutex &EventMutex()
{
    // Made on first use, so an event touched during static initialisation finds its mutex ready.
    static std::mutex mutex;
    return mutex;
}

std::condition_variable &EventChanged()
{
    static std::condition_variable changed;
    return changed;
}

// Waits on the shared condition until ready() or the time is up.
template <typename Ready>
bool WaitShared(std::unique_lock<std::mutex> &lock, unsigned milliseconds, Ready ready)
{
    // The forever value is a marker, not a duration, so it needs the untimed wait. Both waits test
    // ready() before sleeping, release the lock while asleep and hold it again on return; 0 ms is
    // therefore a plain poll.
    if (milliseconds == kWaitForever) {
        EventChanged().wait(lock, ready);
        return true;
    }
    return EventChanged().wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
}

} // namespace

Event::Event(bool manualReset, bool initiallySet)
    : manual_(manualReset)
    , set_(initiallySet)
{
}

void Event::Set()
{
    {
        std::lock_guard<std::mutex> lock(EventMutex());
        set_ = true;
    }
    // Waiters for different events share the condition. Waking just one could pick a thread
    // waiting for another event, and this signal would go unnoticed.
    EventChanged().notify_all();
}

void Event::Reset()
{
    std::lock_guard<std::mutex> lock(EventMutex());
    set_ = false;
}

bool Event::IsSet() const
{
    std::lock_guard<std::mutex> lock(EventMutex());
    return set_;
}

int Event::Wait(unsigned milliseconds)
{
    std::unique_lock<std::mutex> lock(EventMutex());
    if (!WaitShared(lock, milliseconds, [this] { return set_; })) {
        return kWaitTimeout;
    }
    // Cleared under the same lock that saw it set, so one Set lets one waiter through an automatic
    // event. Two Sets before a Wait count as one.
    if (!manual_) {
        set_ = false;
    }
    return 0;
}

int WaitAny(Event &first, Event &second, unsigned milliseconds)
{
    std::unique_lock<std::mutex> lock(EventMutex());
    if (!WaitShared(lock, milliseconds, [&] { return first.set_ || second.set_; })) {
        return kWaitTimeout;
    }
    // When both are set the first wins, and the second stays set for a later call.
    Event &which = first.set_ ? first : second;
    if (!which.manual_) {
        which.set_ = false;
    }
    return &which == &first ? 0 : 1;
}

bool TimedMutex::Lock(unsigned milliseconds)
{
    // mutex_ guards only the bookkeeping and is not held between Lock and Unlock; ownership itself
    // is owner_ with count_ above 0.
    std::unique_lock<std::mutex> lock(mutex_);
    std::thread::id me = std::this_thread::get_id();
    // The owner may lock again without waiting: two Locks bring count_ to 2 and need two Unlocks.
    if (count_ > 0 && owner_ == me) {
        ++count_;
        return true;
    }
    auto free = [this] { return count_ == 0; };
    if (milliseconds == kWaitForever) {
        released_.wait(lock, free);
    } else if (!released_.wait_for(lock, std::chrono::milliseconds(milliseconds), free)) {
        return false;
    }
    owner_ = me;
    count_ = 1;
    return true;
}

void TimedMutex::Unlock()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A call from a thread that does not own the mutex changes nothing.
    if (count_ == 0 || owner_ != std::this_thread::get_id()) {
        return;
    }
    if (--count_ == 0) {
        owner_ = std::thread::id();
        released_.notify_one();
    }
}

// Shared by the Thread object and the running thread, so it lasts until both have let go. The
// mutex guards done.
struct Thread::State {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread thread;
};

Thread::~Thread()
{
    Forget();
}

bool Thread::Start(std::function<void()> body)
{
    // One thread at a time: a finished one still blocks a new Start until Join has cleared state_.
    if (state_) {
        return false;
    }
    auto state = std::make_shared<State>();
    try {
        // The thread keeps its own reference, so a thread that was let go
        // still has somewhere to say that it ended.
        state->thread = std::thread([state, body = std::move(body)]() {
            body();
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->done = true;
            }
            state->ended.notify_all();
        });
    } catch (const std::system_error &) {
        return false;
    }
    // Set only once the thread exists, so after a failed start the object still counts as empty.
    state_ = std::move(state);
    return true;
}

bool Thread::Join(unsigned milliseconds)
{
    if (!state_) {
        return false;
    }
    bool done;
    {
        std::unique_lock<std::mutex> lock(state_->mutex);
        if (milliseconds == kWaitForever) {
            state_->ended.wait(lock, [this] { return state_->done; });
            done = true;
        } else {
            done = state_->ended.wait_for(
                lock, std::chrono::milliseconds(milliseconds), [this] { return state_->done; });
        }
    }
    if (done) {
        // The lock was released above because reset may destroy the mutex. The body has already
        // ended, so this join is brief.
        state_->thread.join();
        state_.reset();
        return true;
    }
    // Running out of time gives the thread up: it runs on detached, and a second Join returns
    // false at once.
    Forget();
    return false;
}

bool Thread::Running() const
{
    if (!state_) {
        return false;
    }
    std::lock_guard<std::mutex> lock(state_->mutex);
    return !state_->done;
}

void Thread::Forget()
{
    if (!state_) {
        return;
    }
    if (state_->thread.joinable()) {
        // A body may drop its own Thread object; joining itself would deadlock, so it detaches.
        if (state_->thread.get_id() == std::this_thread::get_id()) {
            state_->thread.detach();
        } else {
            bool done;
            {
                std::lock_guard<std::mutex> lock(state_->mutex);
                done = state_->done;
            }
            if (done) {
                state_->thread.join();
            } else {
                // Destroying a std::thread that is still joinable ends the program, so a running
                // one is detached rather than waited for.
                state_->thread.detach();
            }
        }
    }
    state_.reset();
}

} // namespace platform::system
