// How long a test waits for what it expects before it fails. What it waits
// for comes within milliseconds on an idle machine; the limit is set for a
// machine ten times slower and busy with other work, so that only a hang
// fails, never a slow machine. Waits that are the point of a test (a time-out
// the product promises) are not this; they take their own values.
#pragma once

#include <chrono>
#include <thread>

inline constexpr std::chrono::seconds TestPatience { 120 };

// Polls done() every few milliseconds until it is true (then true) or limit
// has passed (then false).
template <typename Done> bool WaitUntil(Done done, std::chrono::milliseconds limit = TestPatience)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
