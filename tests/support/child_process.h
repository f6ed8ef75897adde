// Child processes for tests that must survive a hang or change what the process may do (run
// as another user, cap the size of the files it writes): the body runs in a fork of the test,
// so the test itself keeps its rights and limits, and a body that hangs is killed.
#pragma once

#include "tests/support/patience.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

struct ChildRun {
    bool ended = false;  // false: still running at the deadline, and killed
    bool exited = false; // ended by returning (not by a signal)
    int status = -1;     // the body's return value when exited
    std::string output;  // what the body put in its out string
};

// Runs body in a child process and waits for it up to timeout (a hang is what it catches, so
// the default is the tests' patience, not a measure of speed). The body's return value is the
// child's exit status; what it leaves in `out` comes back in ChildRun::output.
ChildRun RunInChild(const std::function<int(std::string &out)> &body,
    std::chrono::milliseconds timeout = TestPatience);

// For a child: files it writes may not grow past bytes, and a write past it fails instead of
// ending the process.
bool LimitFileSize(std::uint64_t bytes);

bool RunningAsRoot();
bool UserExists(const char *name);
// For a child: become the named user (its group too); false when that failed.
bool BecomeUser(const char *name);

// A named pipe at path.
bool MakeFifo(const std::string &path);
