// The standard streams of netpeer and of the test peers built like it: event
// lines out, input lines in.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

// Prints one event line: '@' and the formatted text, flushed at once so that
// the process on the other end of the pipe sees it.
inline void Event(const char *format, ...) __attribute__((format(printf, 1, 2)));

inline void Event(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::fputc('@', stdout);
    std::vfprintf(stdout, format, args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    va_end(args);
}

// Lines of standard input, read on a thread of their own so that a peer's
// loop never waits for them.
class InputLines {
public:
    InputLines()
    {
        std::thread([this] {
            std::string line;
            while (std::getline(std::cin, line)) {
                std::lock_guard<std::mutex> lock(mutex_);
                lines_.push_back(line);
            }
            std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
        }).detach();
    }
    // Takes the next line if there is one; `ended` says that input has ended
    // and every line has been taken.
    bool Next(std::string &line, bool &ended)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended = ended_ && lines_.empty();
        if (lines_.empty()) {
            return false;
        }
        line = lines_.front();
        lines_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::deque<std::string> lines_;
    bool ended_ = false;
};
