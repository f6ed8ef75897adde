// Files rewritten whole through a temporary file and a rename: a write that
// fails part way (a file-size limit of a child process stands for a full
// disk) leaves the old file whole and nothing beside it; one that succeeds
// keeps the old file's mode, and a link stays a link.
#include "platform/files/files.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace fs = std::filesystem;
namespace files = platform::files;

namespace {

// Reads in binary so that lengths and bytes compare exactly; a file that cannot be opened comes
// back as an empty string.
std::string Slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void Put(const fs::path &p, const std::string &text)
{
    std::ofstream(p, std::ios::binary) << text;
}

// The set sorts the names, since a directory is listed in no fixed order, and comparing it whole
// shows a leftover temporary file.
std::set<std::string> Names(const fs::path &folder)
{
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(folder)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

} // namespace

TEST(Replacement, AFailedWriteLeavesTheOldFileWhole)
{
    TempFolder folder("tetherix_replace");
    const std::string path = folder.PathOf("Tetherix.cfg");
    // Different letters and lengths make a mixed or shortened file differ from the old one; both
    // limits below are less than the 500 bytes of the new text.
    const std::string old(300, 'o'), fresh(500, 'n');
    for (std::uint64_t limit : { 0u, 100u }) {
        SCOPED_TRACE(limit);
        Put(path, old);
        // The limit is set in the child so that this process can still write files, as Put must at
        // the start of the next round.
        ChildRun run = RunInChild(
            [&](std::string &why) {
                if (!LimitFileSize(limit)) {
                    return 2;
                }
                return files::ReplaceContents(path, fresh, &why) ? 1 : 0;
            },
            std::chrono::seconds(60));
        ASSERT_TRUE(run.ended && run.exited);
        EXPECT_EQ(run.status, 0) << "1: the write claimed success, 2: no limit";
        EXPECT_FALSE(run.output.empty()); // the reason
        EXPECT_EQ(Slurp(path), old);
        EXPECT_EQ(Names(folder.Path()), std::set<std::string> { "Tetherix.cfg" });
    }
    // An abandoned replacement leaves the old file too.
    {
        // No commit follows, so r is destroyed at the closing brace unfinished, and the checks
        // after the block see what that leaves.
        files::Replacement r;
        const files::Handle h = r.Open(path);
        ASSERT_NE(h, files::InvalidHandle);
        ASSERT_EQ(files::Write(h, "x", 1), 1u);
    }
    EXPECT_EQ(Slurp(path), old);
    EXPECT_EQ(Names(folder.Path()), std::set<std::string> { "Tetherix.cfg" });
}

TEST(Replacement, KeepsTheModeAndLinks)
{
    TempFolder folder("tetherix_replace");
    const fs::path real = folder.Path() / "real.reg", link = folder.Path() / "link.reg";
    Put(real, "old");
    // Owner-only access differs from what a new file usually gets, so a replacement that dropped
    // the mode would show.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(real, link);
    // The path given is the link's; a rename straight onto it would turn the link into a regular
    // file and leave real.reg with the old text.
    ASSERT_TRUE(files::ReplaceContents(link.string(), "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Slurp(real), "new");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write);
    // A new file.
    ASSERT_TRUE(files::ReplaceContents((folder.Path() / "new.cfg").string(), "made"));
    EXPECT_EQ(Slurp(folder.Path() / "new.cfg"), "made");
    EXPECT_EQ(Names(folder.Path()), (std::set<std::string> { "link.reg", "new.cfg", "real.reg" }));
}

TEST(Replacement, RefusesWhatIsNotARegularFile)
{
    TempFolder folder("tetherix_replace");
    fs::create_directory(folder.Path() / "folder");
    ASSERT_TRUE(MakeFifo(folder.PathOf("fifo")));
    fs::create_symlink(folder.Path() / "absent/x", folder.Path() / "dangling");
    for (const char *name : { "folder", "fifo", "dangling" }) {
        SCOPED_TRACE(name);
        std::string why;
        EXPECT_FALSE(files::ReplaceContents(folder.PathOf(name), "x", &why));
        EXPECT_FALSE(why.empty());
    }
    EXPECT_TRUE(fs::is_directory(folder.Path() / "folder"));
    EXPECT_TRUE(fs::is_fifo(folder.Path() / "fifo"));
    // The iterator lists the dangling link by its own name without following it.
    EXPECT_EQ(Names(folder.Path()), (std::set<std::string> { "dangling", "fifo", "folder" }));
}
