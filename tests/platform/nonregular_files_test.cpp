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
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace fs = std::filesystem;
namespace files = platform::files;
namespace registry = platform::registry;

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
    registry::Status productKey = registry::Status::Ok;
    registry::Status directXKey = registry::Status::NotFound;
    char directX[32] = {};
    bool reasonGiven = false;
};

void Make(Kind kind, const fs::path &path)
{
    switch (kind) {
    case Kind::Missing:
        break;
    case Kind::Fifo:
        ASSERT_TRUE(MakeFifo(path.string()));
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
    files::Handle h = files::Open(path.c_str(), files::OpenMode::ReadShared);
    out.fileOpened = h != files::InvalidHandle;
    files::Close(h);

    platform::audio::RiffFile riff;
    out.riffOpened = riff.Open(path.c_str(), 4096) == 0;

    registry::SetStorePath(path.string());
    registry::Key key;
    out.productKey = registry::OpenKey(
        registry::Root::LocalMachine, "Software\\Ashgrove Works\\Tetherix Demo", key);
    out.directXKey
        = registry::OpenKey(registry::Root::LocalMachine, "Software\\Microsoft\\DirectX", key);
    std::uint32_t size = sizeof out.directX;
    if (out.directXKey == registry::Status::Ok) {
        registry::QueryString(key, "Version", out.directX, size);
    }
    out.reasonGiven = !registry::StoreReadError().empty();
    return out;
}

class NonRegularFiles : public ::testing::TestWithParam<Case> {
protected:
    // Open to every user, so that the unreadable case can run as one.
    void SetUp() override { fs::permissions(folder.Path(), fs::perms::all); }
    TempFolder folder { "tetherix_nonregular" };
};

} // namespace

TEST_P(NonRegularFiles, FailAtOnceLikeAMissingFile)
{
    const Case &c = GetParam();
    const fs::path path = folder.Path() / "Tetherix.gdt";
    Make(c.kind, path);

    const bool asNobody = c.kind == Kind::Unreadable && RunningAsRoot();
    if (asNobody && !UserExists("nobody")) {
        // Root reads anything: the probe must run as a user without the permission.
        GTEST_SKIP() << "running as root and there is no user 'nobody' to read as";
    }
    // "At once": well under the child's time limit; a reader that waits is killed.
    ChildRun run = RunInChild([&](std::string &result) {
        if (asNobody && !BecomeUser("nobody")) {
            return 3;
        }
        Outcome probed = Probe(path);
        result.assign(reinterpret_cast<const char *>(&probed), sizeof probed);
        return 0;
    });
    ASSERT_TRUE(run.ended) << c.name << ": a reader hangs";
    ASSERT_TRUE(run.exited && run.status == 0) << c.name << ": child failed";
    ASSERT_EQ(run.output.size(), sizeof(Outcome));
    Outcome out;
    std::memcpy(&out, run.output.data(), sizeof out);

    EXPECT_FALSE(out.fileOpened);
    EXPECT_FALSE(out.riffOpened);
    // The product's key is absent: the installation check fails as for a
    // missing file. A file that exists but cannot be read says so and why.
    if (c.kind == Kind::Missing || c.kind == Kind::DanglingLink) {
        EXPECT_EQ(out.productKey, registry::Status::NotFound);
        EXPECT_FALSE(out.reasonGiven);
    } else {
        EXPECT_EQ(out.productKey, registry::Status::IoError);
        EXPECT_TRUE(out.reasonGiven);
    }
    // What the system itself answers never depends on the file.
    EXPECT_EQ(out.directXKey, registry::Status::Ok);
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
    TempFolder folder { "tetherix_home_file" };
    fs::path home = folder.Path() / "home";
    std::ofstream(home) << "not a folder";
    registry::SetStorePath((home / ".config/tetherix/registry.reg").string());
    registry::Key key;
    EXPECT_EQ(registry::OpenKey(
                  registry::Root::LocalMachine, "Software\\Ashgrove Works\\Tetherix Demo", key),
        registry::Status::IoError);
    EXPECT_EQ(registry::StoreReadError(), std::strerror(ENOTDIR));
    ASSERT_EQ(registry::OpenKey(registry::Root::LocalMachine, "Software\\Microsoft\\DirectX", key),
        registry::Status::Ok);
    char text[32] = {};
    std::uint32_t size = sizeof text;
    EXPECT_EQ(registry::QueryString(key, "Version", text, size), registry::Status::Ok);
    // Writing is refused, and nothing is created in its place.
    EXPECT_EQ(registry::SetString(key, "Version", "9"), registry::Status::IoError);
    registry::SetStorePath("");
}
