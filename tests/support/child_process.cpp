// Child processes for tests, over fork and waitpid.
#include "tests/support/child_process.h"

#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs a function in a forked copy of the test and brings back its result two ways: the text
// through a pipe, the return value through the exit status. The parent polls for the child's end
// until the deadline, then drains the pipe. The limit and user changes below last for the rest of
// the process that makes them, so they belong inside the body.
ChildRun RunInChild(
    const std::function<int(std::string &out)> &body, std::chrono::milliseconds timeout)
{
    ChildRun run;
    int fds[2];
    if (::pipe(fds) != 0) {
        // A failed pipe or fork gives the same defaults as a timeout: ended false, status -1.
        return run;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return run;
    }
    if (child == 0) {
        ::close(fds[0]);
        std::string out;
        int status = body(out);
        std::size_t done = 0;
        // write may take only part of the text, so the loop resumes at the first unsent byte.
        while (done < out.size()) {
            ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) {
                ::_exit(127);
            }
            done += static_cast<std::size_t>(n);
        }
        ::_exit(status);
    }
    ::close(fds[1]);

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(child, &status, WNOHANG) == child) {
            run.ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!run.ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ::close(fds[0]);
        return run;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        run.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    run.exited = WIFEXITED(status);
    // An exit status keeps only the low 8 bits: a body returning 256 reads as 0, and -1 as 255.
    run.status = run.exited ? WEXITSTATUS(status) : -1;
    return run;
}

bool LimitFileSize(std::uint64_t bytes)
{
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit { bytes, bytes };
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

bool RunningAsRoot()
{
    return ::geteuid() == 0;
}

bool UserExists(const char *name)
{
    return ::getpwnam(name) != nullptr;
}

bool BecomeUser(const char *name)
{
    const passwd *user = ::getpwnam(name);
    // The group changes first, because after setuid the process may no longer have the right to
    // change it.
    return user && ::setgid(user->pw_gid) == 0 && ::setuid(user->pw_uid) == 0;
}

bool MakeFifo(const std::string &path)
{
    return ::mkfifo(path.c_str(), 0644) == 0;
}
