// Captures the log lines a test causes: the log goes to a file of its own for the object's
// life, and the test reads back what was written.
#pragma once

#include "tests/support/temp_folder.h"

#include <string>
#include <vector>

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // Everything written so far (the log writes through, so nothing waits in a buffer).
    std::string Text() const;
    bool Has(const std::string &line) const { return Text().find(line) != std::string::npos; }
    // How many times the text appears, without overlaps.
    int Count(const std::string &line) const;
    // True when the lines appear in this order (others may come between); a test failure
    // names the first one missing.
    bool InOrder(const std::vector<std::string> &lines) const;

private:
    TempFolder folder;
    std::string path;
};
