// The uninstaller's second stage against registry values that name folders
// it must not remove; the real program runs in a home of its own.
#include "platform/registry/registry.h"
#include "setup/core/product.h"
#include "tests/setup/home.h"
#include "uninstall/uninstall_core.h"

#include <gtest/gtest.h>

namespace {

using namespace setup_test;

// The fatal assertion works here because the function returns void, but it leaves only this
// helper: a failed write marks the test as failed while the calling test runs on.
void SetInstallPath(const std::string &path)
{
    ASSERT_TRUE(setup::WriteProductValue(setup::ProductKeyName(), "InstallPath", path.c_str()));
}

// Tells whether the value can be read at all; the text that lands in the buffer is ignored.
bool HasInstallPath()
{
    char buffer[260];
    return setup::ProductKeyName().ReadValue("InstallPath", buffer);
}

TEST(IsInstallationFolder, RefusesTheRootTheHomeAndAnythingButAnInstall)
{
    TempHome home;
    fs::path install = home.Root() / "Tetherix Demo";
    // The folder name has a space in it, so the accepted spellings also cover a path with a space.
    WriteFile(install / setup::GameFile, "game");
    WriteFile(home.Home() / setup::GameFile, "game");
    fs::create_directories(home.Root() / "empty");
    fs::create_directories(install / "sub");
    // The target is a valid installation, so both "link" and "link/." would pass a check that
    // looked only for the game file. They are refused for going through a link.
    fs::create_symlink(install, home.Root() / "link");
    // A link in the installation to a folder elsewhere whose parent looks
    // like an installation too: "<inst>/away/.." is tidied into "<inst>" but
    // leads there.
    WriteFile(home.Root() / "elsewhere" / setup::GameFile, "game");
    // The system resolves "away/.." from the link's target: away leads to elsewhere/inner, whose
    // parent is elsewhere. As elsewhere holds a game file too, looking for that file cannot tell
    // the two folders apart.
    fs::create_directories(home.Root() / "elsewhere/inner");
    fs::create_directory_symlink(home.Root() / "elsewhere/inner", install / "away");
    struct Case {
        const char *name;
        std::string path;
        bool want;
    } const cases[] = {
        { "an installation", install.string(), true },
        { "with a trailing slash", install.string() + "/", true },
        { "with a trailing dot", install.string() + "/.", true },
        { "through a folder of it and back", install.string() + "/sub/..", true },
        { "through a link in it and back", install.string() + "/away/..", false },
        { "through a link to it", (home.Root() / "link/.").string(), false },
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

// Calls the deletion directly, without the installation check, so what survives here survives by
// the rules of the deletion alone.
TEST(DeleteFolderTree, RemovesLinksAsLinksAndLeavesDotNames)
{
    TempHome home;
    fs::path outside = home.Root() / "outside";
    WriteFile(outside / "keep.txt", "mine");
    fs::path install = home.Root() / "install";
    WriteFile(install / setup::GameFile, "game");
    WriteFile(install / "Player/Bob.plr", "profile");
    // The content is ten bytes long, which is the "file 10" expected in the snapshot below.
    WriteFile(install / ".keep/also", "dot folder");
    // One link to a folder and one to a file, both leading outside. Following either could cost
    // keep.txt, while removing the links themselves leaves it intact.
    fs::create_directory_symlink(outside, install / "Player/escape");
    fs::create_symlink(outside / "keep.txt", install / "file-link");
    setup::DeleteFolderTree(install.string());
    EXPECT_EQ(ReadFile(outside / "keep.txt"), "mine");
    // The dot folder stays, and with it the installation folder.
    EXPECT_EQ(Snapshot(install),
        (std::map<std::string, std::string> { { ".keep", "dir" }, { ".keep/also", "file 10" } }));
}

TEST(DeleteFolderTree, ALinkAsThePathIsNotFollowed)
{
    TempHome home;
    fs::path target = home.Root() / "target";
    WriteFile(target / "keep.txt", "mine");
    fs::create_directory_symlink(target, home.Root() / "link");
    // The spelling matters because a trailing slash or "/." makes the system resolve the link, so
    // a plain test of the last path component for being a link would see the target folder
    // instead.
    for (const char *spelling : { "link", "link/", "link/." }) {
        SCOPED_TRACE(spelling);
        setup::DeleteFolderTree((home.Root() / spelling).string());
        EXPECT_EQ(ReadFile(target / "keep.txt"), "mine");
    }
}

// The folder removed is the one checked, even when its path names another
// folder by the time of the removal.
TEST(InstallationFolder, RemovesTheFolderCheckedWhenThePathChangesMeanwhile)
{
    TempHome home;
    fs::path install = home.Root() / "install";
    WriteFile(install / setup::GameFile, "game");
    WriteFile(install / "Player/Bob.plr", "profile");
    fs::path victim = home.Root() / "victim";
    WriteFile(victim / "precious.txt", "keep me");
    WriteFile(victim / setup::GameFile, "looks like the game");
    setup::InstallationFolder folder;
    std::string why;
    // Open makes the check while the path still names the real installation; the swap must come
    // after it and before Delete, or the test would not cover the gap between the two.
    ASSERT_TRUE(folder.Open(install.string(), why)) << why;
    fs::rename(install, home.Root() / "moved");
    // The victim holds a game file as well, so checking the path again at deletion time could not
    // tell it from the installation. Delete has to act on the folder that Open found, now called
    // "moved".
    fs::create_directory_symlink(victim, install);
    folder.Delete();
    EXPECT_EQ(ReadFile(victim / "precious.txt"), "keep me");
    EXPECT_EQ(ReadFile(victim / setup::GameFile), "looks like the game");
    EXPECT_TRUE(fs::is_symlink(install));
    // Emptied; the folder itself stays, as its name now names another.
    EXPECT_TRUE(fs::is_empty(home.Root() / "moved"));
}

// Each test gets a fresh fixture, and so its own home and registry. The argument X selects the
// second stage, and the tests set the registry value before running it.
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
    // Taken once, before the first value is written, so every path is compared with the same
    // untouched tree and damage from an earlier path would still show.
    auto before = Snapshot(home_.Root());
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        // Written again for each path, since the previous run removed the entry.
        SetInstallPath(path);
        // From the folder where a relative path would land.
        EXPECT_EQ(Shell("cd " + Quote(home_.Root()) + " && " + Quote(TETHERIX_UNINSTALL)
                      + " X > /dev/null"),
            0);
        EXPECT_FALSE(HasInstallPath()); // the registry entries still go
        auto after = Snapshot(home_.Root());
        // The registry file changes through the test's own write and the uninstaller's cleanup, so
        // it is dropped from both sides. The two folders that hold it appear with that write and
        // are therefore expected.
        after.erase("home/.config/tetherix/registry.reg");
        auto expected = before;
        expected.erase("home/.config/tetherix/registry.reg");
        expected["home/.config"] = "dir";
        expected["home/.config/tetherix"] = "dir";
        EXPECT_EQ(after, expected);
    }
}

TEST_F(HostileInstallPath, ALinkOutAndBackDeletesNothing)
{
    fs::path install = home_.Root() / "install";
    WriteFile(install / setup::GameFile, "game");
    fs::path outside = home_.Root() / "outside";
    WriteFile(outside / "precious.txt", "keep me");
    fs::create_directories(outside / "inner");
    fs::create_directory_symlink(outside / "inner", install / "x");
    // Shortened as text this path is the installation, but the system resolves it to outside, the
    // parent of the link's target.
    SetInstallPath((install / "x/..").string());
    EXPECT_EQ(RunStage2(), 0);
    EXPECT_EQ(ReadFile(outside / "precious.txt"), "keep me");
    EXPECT_TRUE(fs::is_directory(outside / "inner"));
    EXPECT_TRUE(fs::is_symlink(install / "x"));
    EXPECT_EQ(ReadFile(install / setup::GameFile), "game");
}

TEST_F(HostileInstallPath, DotAndDotDotWithinTheInstallationRemoveIt)
{
    fs::path install = home_.Root() / "install";
    for (const std::string suffix : { "/.", "/Player/..", "/" }) {
        SCOPED_TRACE(suffix);
        // Rebuilt on each pass, because the pass before removed the whole folder. Player must
        // exist for "/Player/.." to resolve.
        WriteFile(install / setup::GameFile, "game");
        WriteFile(install / "Player/Bob.plr", "profile");
        SetInstallPath(install.string() + suffix);
        EXPECT_EQ(RunStage2(), 0);
        EXPECT_FALSE(fs::exists(install));
    }
}

TEST_F(HostileInstallPath, AMissingValueMeansNothingToDo)
{
    fs::path install = home_.Root() / "install";
    WriteFile(install / setup::GameFile, "game");
    // No install path was set, so the run must succeed without touching the game, and without
    // creating a registry file merely by looking.
    EXPECT_EQ(RunStage2(), 0);
    EXPECT_TRUE(fs::exists(install / setup::GameFile));
    EXPECT_FALSE(fs::exists(home_.Registry()));
}

TEST_F(HostileInstallPath, ASecondConfirmationReplacesTheTemporaryCopy)
{
    fs::path copy;
    for (int run = 0; run < 2; run++) {
        // Without the X argument the program leaves a copy of itself in a folder under the
        // temporary directory.
        ASSERT_EQ(Shell("TETHERIX_TEST=1 " + Quote(TETHERIX_UNINSTALL) + " > /dev/null"), 0);
        for (const fs::directory_entry &e : fs::directory_iterator(home_.Temp())) {
            copy = e.path() / "UNINSTAL";
        }
        // cmp succeeds only on identical bytes, so the second pass fails if the spoiled file from
        // the first is still there.
        ASSERT_EQ(Shell("cmp -s " + Quote(TETHERIX_UNINSTALL) + " " + Quote(copy)), 0);
        // Only the owner may enter the folder of the copy.
        EXPECT_EQ(Shell("test \"$(stat -c %a " + Quote(copy.parent_path()) + ")\" = 700"), 0);
        // Another file in its place (the copy may still be running).
        fs::remove(copy);
        // The old file is unlinked first, so this creates a new one. Linux refuses to write into a
        // program file that is being executed, but lets its name be removed.
        WriteFile(copy, "spoiled");
    }
}

} // namespace
