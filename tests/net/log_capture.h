// Captures the log lines a test causes: the log goes to a file of its own
// for the test's life, and Text() reads back what was written.
#pragma once

#include "core/log.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

class LogCapture {
public:
    LogCapture()
    {
        path_ = (std::filesystem::temp_directory_path()
            / ("tetherix_net_log_" + std::to_string(std::random_device {}()) + ".txt"))
                    .string();
        Log::Open(path_.c_str());
    }
    ~LogCapture()
    {
        Log::Close();
        std::filesystem::remove(path_);
    }
    std::string Text() const
    {
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int Count(const std::string &line) const
    {
        std::string t = Text();
        int n = 0;
        for (size_t at = t.find(line); at != std::string::npos;
             at = t.find(line, at + line.size())) {
            ++n;
        }
        return n;
    }

private:
    std::string path_;
};
