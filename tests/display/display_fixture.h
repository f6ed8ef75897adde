// Shared set-up of the display tests: a window, the log captured into a
// temporary file, and a display on the graphics layer.
#pragma once

#include "core/log.h"
#include "display/d3d_display.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// The log, written to a file of its own for the test and read back.
class LogCapture {
public:
    LogCapture()
    {
        // Test processes run side by side: a random part keeps their files apart.
        std::random_device random;
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "log";
        for (char &c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        path_ = std::filesystem::temp_directory_path()
            / ("tetherix_display_" + name + "_" + std::to_string(random()) + "_"
                + std::to_string(random()) + ".log");
        Log::Open(path_.c_str());
    }
    ~LogCapture()
    {
        Log::Close();
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    std::string Text() const
    {
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool Has(const std::string &line) const { return Text().find(line) != std::string::npos; }
    // True when the lines appear in this order (others may come between).
    bool InOrder(const std::vector<std::string> &lines) const
    {
        std::string text = Text();
        std::size_t at = 0;
        for (const std::string &l : lines) {
            at = text.find(l, at);
            if (at == std::string::npos) {
                ADD_FAILURE() << "missing or out of order: \"" << l << "\"";
                return false;
            }
            at += l.size();
        }
        return true;
    }

private:
    std::filesystem::path path_;
};

// Counts the restore notifications.
class CountingListener : public RestoreListener {
public:
    void OnRestore() override { count++; }
    int count = 0;
};

inline std::string Hex(std::uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}
