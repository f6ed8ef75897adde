// Lines of standard input, read on a thread of their own so that a peer's
// loop never waits for them. Shared by netpeer and the test peers built on it.
#pragma once

#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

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
