// Files that are not regular files where the program expects one: a FIFO, a
// folder, a file the user may not read, a link to nothing. Every reader of
// outside files (the file layer under the archive, settings and profiles;
// the registry store; the sound files' RIFF reader) must fail at once, as
// for a missing file, and the registry must still answer its built-in
// DirectX value. Each case runs in a child process, so a reader that hangs
// fails the test instead of blocking it; the unreadable case runs as a user
// without the permission (nobody, when the test runs as root).
#include "platform/audio/riff.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <pwd.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
namespace pf = platform::files;
namespace reg = platform::registry;

namespace {

enum class Kind { Missing, Fifo, Folder, Unreadable, DanglingLink };

struct Case {
    const char *name;
    Kind kind;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

const Case Cases[] = {
    { "missing", Kind::Missing },
    { "fifo", Kind::Fifo },
    { "folder", Kind::Folder },
    { "unreadable", Kind::Unreadable },
    { "dangling link", Kind::DanglingLink },
};

// What the readers made of the path, sent back from the child.
struct Outcome {
    bool fileOpened = true;
    bool riffOpened = true;
    reg::Status productKey = reg::Status::Ok;
    reg::Status directXKey = reg::Status::NotFound;
    char directX[32] = {};
    bool reasonGiven = false;
};

void Make(Kind kind, const fs::path &path)
{
    switch (kind) {
    case Kind::Missing:
        break;
    case Kind::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        break;
    case Kind::Folder:
        fs::create_directory(path);
        break;
    case Kind::Unreadable:
        std::ofstream(path) << "REGEDIT4\n";
        fs::permissions(path, fs::perms::none);
        break;
    case Kind::DanglingLink:
        fs::create_symlink(path.string() + ".gone", path);
        break;
    }
}

Outcome Probe(const fs::path &path)
{
    Outcome out;
    pf::Handle h = pf::Open(path.c_str(), pf::OpenMode::ReadShared);
    out.fileOpened = h != pf::InvalidHandle;
    pf::Close(h);

    platform::audio::RiffFile riff;
    out.riffOpened = riff.Open(path.c_str(), 4096) == 0;

    reg::SetStorePath(path.string());
    reg::Key key;
    out.productKey
        = reg::OpenKey(reg::Root::LocalMachine, "Software\\Ashgrove Works\\Tetherix Demo", key);
    out.directXKey = reg::OpenKey(reg::Root::LocalMachine, "Software\\Microsoft\\DirectX", key);
    std::uint32_t size = sizeof out.directX;
    if (out.directXKey == reg::Status::Ok) {
        reg::QueryString(key, "Version", out.directX, size);
    }
    out.reasonGiven = !reg::StoreReadError().empty();
    return out;
}

class NonRegularFiles : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path()
            / ("tetherix_nonregular_" + std::to_string(::getpid()) + "_"
                + std::to_string(static_cast<int>(GetParam().kind)));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Open to every user, so that the unreadable case can run as one.
        fs::permissions(dir_, fs::perms::all);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

} // namespace

TEST_P(NonRegularFiles, FailAtOnceLikeAMissingFile)
{
    const Case &c = GetParam();
    const fs::path path = dir_ / "Tetherix.gdt";
    Make(c.kind, path);

    uid_t runAs = ::geteuid();
    gid_t groupAs = ::getegid();
    if (c.kind == Kind::Unreadable && ::geteuid() == 0) {
        // Root reads anything: probe as a user without the permission.
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody) {
            GTEST_SKIP() << "running as root and there is no user 'nobody' to read as";
        }
        runAs = nobody->pw_uid;
        groupAs = nobody->pw_gid;
    }

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        if (runAs != ::geteuid() && (::setgid(groupAs) != 0 || ::setuid(runAs) != 0)) {
            ::_exit(3);
        }
        Outcome out = Probe(path);
        ssize_t n = ::write(pipeFds[1], &out, sizeof out);
        ::_exit(n == static_cast<ssize_t>(sizeof out) ? 0 : 4);
    }
    ::close(pipeFds[1]);

    // "At once": well under this limit; a reader that waits is killed.
    int status = 0;
    bool ended = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(child, &status, WNOHANG) == child) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ::close(pipeFds[0]);
        FAIL() << c.name << ": a reader hangs";
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": child failed";
    Outcome out;
    ASSERT_EQ(::read(pipeFds[0], &out, sizeof out), static_cast<ssize_t>(sizeof out));
    ::close(pipeFds[0]);

    EXPECT_FALSE(out.fileOpened);
    EXPECT_FALSE(out.riffOpened);
    // The product's key is absent: the installation check fails as for a
    // missing file. A file that exists but cannot be read says so and why.
    if (c.kind == Kind::Missing || c.kind == Kind::DanglingLink) {
        EXPECT_EQ(out.productKey, reg::Status::NotFound);
        EXPECT_FALSE(out.reasonGiven);
    } else {
        EXPECT_EQ(out.productKey, reg::Status::IoError);
        EXPECT_TRUE(out.reasonGiven);
    }
    // What the system itself answers never depends on the file.
    EXPECT_EQ(out.directXKey, reg::Status::Ok);
    EXPECT_STREQ(out.directX, "4.07.00.0700");
}

INSTANTIATE_TEST_SUITE_P(Kinds, NonRegularFiles, ::testing::ValuesIn(Cases),
    [](const ::testing::TestParamInfo<Case> &info) {
        std::string name = info.param.name;
        for (char &ch : name) {
            if (ch == ' ') {
                ch = '_';
            }
        }
        return name;
    });

// A registry file under a "home folder" that is a plain file.
TEST(NonRegularFilesHome, AHomeThatIsAFileKeepsTheBuiltInAnswers)
{
    fs::path home
        = fs::temp_directory_path() / ("tetherix_home_file_" + std::to_string(::getpid()));
    std::ofstream(home) << "not a folder";
    reg::SetStorePath((home / ".config/tetherix/registry.reg").string());
    reg::Key key;
    EXPECT_EQ(reg::OpenKey(reg::Root::LocalMachine, "Software\\Ashgrove Works\\Tetherix Demo", key),
        reg::Status::IoError);
    EXPECT_EQ(reg::StoreReadError(), std::strerror(ENOTDIR));
    ASSERT_EQ(reg::OpenKey(reg::Root::LocalMachine, "Software\\Microsoft\\DirectX", key),
        reg::Status::Ok);
    char text[32] = {};
    std::uint32_t size = sizeof text;
    EXPECT_EQ(reg::QueryString(key, "Version", text, size), reg::Status::Ok);
    // Writing is refused, and nothing is created in its place.
    EXPECT_EQ(reg::SetString(key, "Version", "9"), reg::Status::IoError);
    reg::SetStorePath("");
    fs::remove(home);
}
