// The uninstaller's second stage against registry values that name folders
// it must not remove; the real program runs in a home of its own.
#include "platform/registry/registry.h"
#include "setup/core/product.h"
#include "tests/setup/home.h"
#include "uninstall/uninstall_core.h"

#include <gtest/gtest.h>

namespace {

using namespace setup_test;

void SetInstallPath(const std::string &path)
{
    ASSERT_TRUE(setup::WriteProductValue(setup::ProductKeyName(), "InstallPath", path.c_str()));
}

bool HasInstallPath()
{
    char buffer[260];
    return setup::ProductKeyName().ReadValue("InstallPath", buffer);
}

TEST(IsInstallationFolder, RefusesTheRootTheHomeAndAnythingButAnInstall)
{
    TempHome home;
    fs::path install = home.Root() / "Tetherix Demo";
    WriteFile(install / setup::GameFile, "game");
    WriteFile(home.Home() / setup::GameFile, "game");
    fs::create_directories(home.Root() / "empty");
    fs::create_symlink(install, home.Root() / "link");
    struct Case {
        const char *name;
        std::string path;
        bool want;
    } const cases[] = {
        { "an installation", install.string(), true },
        { "with a trailing slash", install.string() + "/", true },
        { "the root", "/", false },
        { "the root spelt otherwise", "//.", false },
        { "up to the root", (home.Root() / "../../../../../../..").string(), false },
        { "the home folder, even with the game in it", home.Home().string(), false },
        { "the home folder spelt otherwise", (home.Home() / "../home/.").string(), false },
        { "relative", "Tetherix Demo", false },
        { "empty", "", false },
        { "a folder without the game", (home.Root() / "empty").string(), false },
        { "a link to an installation", (home.Root() / "link").string(), false },
        { "missing", (home.Root() / "absent").string(), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(setup::IsInstallationFolder(c.path), c.want);
    }
}

TEST(DeleteFolderTree, RemovesLinksAsLinksAndLeavesDotNames)
{
    TempHome home;
    fs::path outside = home.Root() / "outside";
    WriteFile(outside / "keep.txt", "mine");
    fs::path install = home.Root() / "install";
    WriteFile(install / setup::GameFile, "game");
    WriteFile(install / "Player/Bob.plr", "profile");
    WriteFile(install / ".keep/also", "dot folder");
    fs::create_directory_symlink(outside, install / "Player/escape");
    fs::create_symlink(outside / "keep.txt", install / "file-link");
    setup::DeleteFolderTree(install.string());
    EXPECT_EQ(ReadFile(outside / "keep.txt"), "mine");
    // The dot folder stays, and with it the installation folder.
    EXPECT_EQ(Snapshot(install),
        (std::map<std::string, std::string> { { ".keep", "dir" }, { ".keep/also", "file 10" } }));
}

class HostileInstallPath : public ::testing::Test {
protected:
    // Runs the installed uninstaller's second stage as its own process.
    int RunStage2() { return Shell(Quote(TETHERIX_UNINSTALL) + " X > /dev/null"); }
    TempHome home_;
};

TEST_F(HostileInstallPath, DeletesNothing)
{
    fs::path victim = home_.Root() / "victim";
    WriteFile(victim / "precious.txt", "keep me");
    WriteFile(home_.Home() / "notes.txt", "keep me too");
    // The home holds a file of the game's name, so only the home rule stops it.
    WriteFile(home_.Home() / setup::GameFile, "not the game");
    fs::create_symlink(victim, home_.Root() / "link");
    WriteFile(victim / setup::GameFile, "looks like the game");
    WriteFile(home_.Root() / "relative" / setup::GameFile, "looks like the game");
    const std::string paths[] = {
        home_.Home().string(), "relative", (home_.Root() / "link").string(),
        home_.Root().string(), // holds no game program
    };
    auto before = Snapshot(home_.Root());
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        SetInstallPath(path);
        // From the folder where a relative path would land.
        EXPECT_EQ(Shell("cd " + Quote(home_.Root()) + " && " + Quote(TETHERIX_UNINSTALL)
                      + " X > /dev/null"),
            0);
        EXPECT_FALSE(HasInstallPath()); // the registry entries still go
        auto after = Snapshot(home_.Root());
        after.erase("home/.config/tetherix/registry.reg");
        auto expected = before;
        expected.erase("home/.config/tetherix/registry.reg");
        expected["home/.config"] = "dir";
        expected["home/.config/tetherix"] = "dir";
        EXPECT_EQ(after, expected);
    }
}

TEST_F(HostileInstallPath, AMissingValueMeansNothingToDo)
{
    fs::path install = home_.Root() / "install";
    WriteFile(install / setup::GameFile, "game");
    EXPECT_EQ(RunStage2(), 0);
    EXPECT_TRUE(fs::exists(install / setup::GameFile));
    EXPECT_FALSE(fs::exists(home_.Registry()));
}

TEST_F(HostileInstallPath, ASecondConfirmationReplacesTheTemporaryCopy)
{
    fs::path copy;
    for (int run = 0; run < 2; run++) {
        ASSERT_EQ(Shell("TETHERIX_TEST=1 " + Quote(TETHERIX_UNINSTALL) + " > /dev/null"), 0);
        for (const fs::directory_entry &e : fs::directory_iterator(home_.Temp())) {
            copy = e.path() / "UNINSTAL";
        }
        ASSERT_EQ(Shell("cmp -s " + Quote(TETHERIX_UNINSTALL) + " " + Quote(copy)), 0);
        // Only the owner may enter the folder of the copy.
        EXPECT_EQ(Shell("test \"$(stat -c %a " + Quote(copy.parent_path()) + ")\" = 700"), 0);
        // Another file in its place (the copy may still be running).
        fs::remove(copy);
        WriteFile(copy, "spoiled");
    }
}

} // namespace
