// The log written to a file of the test's own and read back.
#include "tests/support/log_capture.h"

#include "core/log.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

// Sends the log to a file in a temporary folder and answers questions about it by searching the
// file's text. Each query reads the whole file afresh, so it also sees lines logged since the last
// one. The destructor closes the log before the folder member is destroyed.
LogCapture::LogCapture()
    : folder("tetherix_log")
    , path(folder.PathOf("log.txt"))
{
    Log::Open(path.c_str());
}

LogCapture::~LogCapture()
{
    Log::Close();
}

std::string LogCapture::Text() const
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int LogCapture::Count(const std::string &line) const
{
    const std::string text = Text();
    int n = 0;
    // The search resumes after the whole match: "aa" in "aaaa" is found at 0 and 2, giving 2.
    for (std::size_t at = text.find(line); at != std::string::npos;
         at = text.find(line, at + line.size())) {
        ++n;
    }
    return n;
}

bool LogCapture::InOrder(const std::vector<std::string> &lines) const
{
    const std::string text = Text();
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
