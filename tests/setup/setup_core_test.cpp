// The installer's core: the folder rules, the copy, the registry values and
// the desktop entries it writes, checked with tools of the system where one
// exists (stat, cmp, desktop-file-validate, xdg-desktop-menu).
#include "platform/registry/registry.h"
#include "platform/shell/desktop_entry.h"
#include "platform/shell/shell.h"
#include "setup/core/setup_core.h"
#include "setup/core/shortcuts.h"
#include "tests/setup/home.h"
#include "tests/support/child_process.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace setup_test;

// A medium of small files named as the installed ones, each read-only, with
// a modification time of its own in the past; the programs executable.
fs::path MakeMedium(const fs::path &folder)
{
    fs::create_directories(folder);
    int i = 0;
    for (const char *name : setup::InstalledFiles) {
        fs::path p = folder / name;
        WriteFile(p, std::string(name) + std::string(static_cast<std::size_t>(1000 * ++i), 'x'));
        bool program = std::string(name) == setup::GameFile
            || std::string(name) == setup::UninstallFile
            || std::string(name) == setup::MatchgateFile;
        fs::permissions(p, program ? fs::perms(0555) : fs::perms(0444));
        Shell("touch -d '2001-02-03 04:05:" + std::to_string(10 + i) + ".123456789' " + Quote(p));
    }
    return folder;
}

TEST(FolderWithSuffix, AppendsTheSuffixUnlessThePathHoldsIt)
{
    struct Case {
        const char *name, *path, *want;
    } const cases[] = {
        { "a folder of games", "/media/d/Games", "/media/d/Games/Tetherix Demo" },
        { "the suffix already there", "/media/d/Tetherix Demo", "/media/d/Tetherix Demo" },
        { "in another case", "/media/d/TETHERIX demo", "/media/d/TETHERIX demo" },
        { "further up the path", "/home/u/tetherix demo/x", "/home/u/tetherix demo/x" },
        // Without the slash it is a different name.
        { "a name that only ends like it", "/home/u/MyTetherix Demo",
            "/home/u/MyTetherix Demo/Tetherix Demo" },
        { "the root", "/", "/Tetherix Demo" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(setup::FolderWithSuffix(c.path, setup::FolderSuffix), c.want);
    }
}

TEST(CreateFolderPath, MakesTheMissingLevelsOutermostFirst)
{
    TempHome home;
    fs::path root = home.Root() / "drive";
    fs::create_directories(root / "one");
    std::vector<std::string> made = setup::CreateFolderPath((root / "one/two/three/").string());
    EXPECT_EQ(made,
        (std::vector<std::string> {
            (root / "one/two").string(), (root / "one/two/three").string() }));
    EXPECT_TRUE(fs::is_directory(root / "one/two/three"));

    made = setup::CreateFolderPath((root / "a/b/c").string());
    EXPECT_EQ(made,
        (std::vector<std::string> {
            (root / "a").string(), (root / "a/b").string(), (root / "a/b/c").string() }));
    EXPECT_TRUE(setup::CreateFolderPath((root / "a/b/c").string()).empty());
}

TEST(PrepareTarget, RefusesWhatCannotBeAFolderAndClearsTheSettings)
{
    TempHome home;
    setup::SetupState state;
    WriteFile(home.Root() / "file", "x");
    struct Case {
        const char *name;
        std::string folder;
    } const refused[] = {
        { "relative", "games/Tetherix Demo" },
        { "empty", "" },
        { "a file in the way", (home.Root() / "file").string() },
        { "below a file", (home.Root() / "file/Tetherix Demo").string() },
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(setup::PrepareTarget(state, c.folder), setup::PrepareResult::FolderError);
    }
    fs::path target = home.Root() / "games/Tetherix Demo";
    WriteFile(target / setup::SettingsFile, "old settings");
    ASSERT_EQ(setup::PrepareTarget(state, target.string() + "/"), setup::PrepareResult::Ready);
    EXPECT_EQ(state.targetFolder, target.string());
    EXPECT_FALSE(fs::exists(target / setup::SettingsFile));
}

TEST(InitialState, ProposesTheDataFolderAndFindsAnInstalledCopy)
{
    TempHome home;
    setup::SetupState state = setup::InitialState("/media/cdrom/Setup");
    EXPECT_EQ(state.sourceFolder, "/media/cdrom");
    EXPECT_EQ(state.targetFolder, (home.Home() / ".local/share/Tetherix Demo").string());
    // The game reads the medium's place into four bytes: "." is beside it.
    EXPECT_EQ(state.drive, ".");
    ::setenv("XDG_DATA_HOME", (home.Root() / "data").c_str(), 1);
    EXPECT_EQ(
        setup::InitialState("/Setup").targetFolder, (home.Root() / "data/Tetherix Demo").string());
    EXPECT_EQ(setup::InitialState("/Setup").sourceFolder, "/");

    EXPECT_FALSE(setup::FindInstalledCopy(state));
    setup::ProductKeyName key;
    ASSERT_TRUE(setup::WriteProductValue(key, "InstallPath", "/opt/games/Tetherix Demo"));
    EXPECT_TRUE(setup::FindInstalledCopy(state));
    EXPECT_EQ(state.targetFolder, "/opt/games/Tetherix Demo");
}

TEST(CopyJob, CopiesEveryFileWritableWithTheSourcesTimeAndReportsInOrder)
{
    TempHome home;
    fs::path medium = MakeMedium(home.Root() / "medium");
    fs::path target = home.Root() / "target";
    fs::create_directories(target);
    // A read-only leftover of an older install is replaced.
    WriteFile(target / setup::ReadMeFile, "old");
    fs::permissions(target / setup::ReadMeFile, fs::perms(0444));

    setup::CopyJob job(medium.string(), target.string(),
        std::vector<std::string>(
            std::begin(setup::InstalledFiles), std::end(setup::InstalledFiles)));
    std::vector<std::string> names;
    std::uint64_t last = 0;
    bool done = false, inOrder = true;
    ASSERT_TRUE(
        job.Start([&](setup::CopyJob::Notice n, const std::string &name, std::uint64_t copied) {
            if (n == setup::CopyJob::Notice::CurrentName) {
                names.push_back(name);
            }
            inOrder = inOrder && copied >= last && !done;
            last = copied;
            done = done || n == setup::CopyJob::Notice::Done;
        }));
    EXPECT_EQ(job.Wait(), setup::CopyJob::Outcome::Done);
    EXPECT_TRUE(done);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(last, job.TotalBytes());
    EXPECT_EQ(names,
        std::vector<std::string>(
            std::begin(setup::InstalledFiles), std::end(setup::InstalledFiles)));
    for (const char *name : setup::InstalledFiles) {
        SCOPED_TRACE(name);
        fs::path from = medium / name, to = target / name;
        EXPECT_EQ(Shell("cmp -s " + Quote(from) + " " + Quote(to)), 0);
        // Same modification time to the nanosecond; owner may write; programs stay programs.
        EXPECT_EQ(Shell("test \"$(stat -c %y " + Quote(from) + ")\" = \"$(stat -c %y " + Quote(to)
                      + ")\""),
            0);
        EXPECT_EQ(Shell("test -w " + Quote(to)), 0);
        bool program = (fs::status(from).permissions() & fs::perms::owner_exec) != fs::perms::none;
        EXPECT_EQ(
            (fs::status(to).permissions() & fs::perms::owner_exec) != fs::perms::none, program);
    }
}

TEST(CopyJob, FailsOnAMissingFileAndNeverCopiesAFileOntoItself)
{
    TempHome home;
    fs::path medium = MakeMedium(home.Root() / "medium");
    fs::path target = home.Root() / "target";
    fs::create_directories(target);
    std::string failed;
    setup::CopyJob missing(
        medium.string(), target.string(), { setup::ReadMeFile, "absent.txt", setup::GameFile });
    ASSERT_TRUE(
        missing.Start([&](setup::CopyJob::Notice n, const std::string &name, std::uint64_t) {
            if (n == setup::CopyJob::Notice::Failed) {
                failed = name;
            }
        }));
    EXPECT_EQ(missing.Wait(), setup::CopyJob::Outcome::Failed);
    EXPECT_EQ(failed, "absent.txt");
    EXPECT_FALSE(fs::exists(target / setup::GameFile));

    std::string before = ReadFile(medium / setup::ReadMeFile);
    setup::CopyJob self(medium.string(), medium.string(), { setup::ReadMeFile });
    ASSERT_TRUE(self.Start([](setup::CopyJob::Notice, const std::string &, std::uint64_t) {}));
    EXPECT_EQ(self.Wait(), setup::CopyJob::Outcome::Failed);
    EXPECT_EQ(ReadFile(medium / setup::ReadMeFile), before);
}

// A named pipe or a folder where the medium should hold a file: the copy
// fails on that name at once (a pipe without a writer would block the open
// for good), says why in the log, and leaves no copy behind. The job runs in
// a child so that a hang fails the test instead of stopping it.
TEST(CopyJob, RefusesAPipeOrAFolderOnTheMediumWithoutWaiting)
{
    TempHome home;
    for (const char *kind : { "pipe", "folder" }) {
        SCOPED_TRACE(kind);
        fs::path medium = MakeMedium(home.Root() / kind / "medium");
        fs::path target = home.Root() / kind / "target";
        fs::create_directories(target);
        fs::path odd = medium / setup::GameDataFile;
        fs::remove(odd);
        if (std::string(kind) == "pipe") {
            ASSERT_TRUE(MakeFifo(odd.string()));
        } else {
            fs::create_directory(odd);
        }
        ChildRun run = RunInChild([&](std::string &out) {
            setup::CopyJob job(medium.string(), target.string(),
                { setup::ReadMeFile, setup::GameDataFile, setup::UninstallFile });
            std::string failed;
            job.Start([&](setup::CopyJob::Notice n, const std::string &name, std::uint64_t) {
                if (n == setup::CopyJob::Notice::Failed) {
                    failed = name;
                }
            });
            const bool failedOutcome = job.Wait() == setup::CopyJob::Outcome::Failed;
            out = failed;
            return failedOutcome ? 0 : 1;
        });
        ASSERT_TRUE(run.ended) << "the copy hung on the " << kind;
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, setup::GameDataFile);
        EXPECT_TRUE(fs::exists(target / setup::ReadMeFile));
        EXPECT_FALSE(fs::is_regular_file(target / setup::GameDataFile));
        EXPECT_FALSE(fs::exists(target / setup::UninstallFile));
    }
}

TEST(CopyJob, ACancelStopsWithinTheFileRemovesItAndPostsNothingMore)
{
    TempHome home;
    fs::path medium = home.Root() / "medium", target = home.Root() / "target";
    fs::create_directories(target);
    WriteFile(medium / "small", "x");
    // A large sparse file: far more chunks than the cancel needs.
    ASSERT_EQ(Shell("truncate -s 2G " + Quote(medium / "large")), 0);
    setup::CopyJob job(medium.string(), target.string(), { "small", "large", "small" });
    EXPECT_EQ(job.ProgressRange(), int((2ull << 30) / 65536));
    std::atomic<int> afterCancel { 0 };
    std::atomic<bool> cancelled { false };
    ASSERT_TRUE(job.Start([&](setup::CopyJob::Notice n, const std::string &name, std::uint64_t) {
        if (cancelled) {
            afterCancel++;
        }
        if (n == setup::CopyJob::Notice::Progress && name == "large") {
            cancelled = true;
            job.Cancel();
        }
    }));
    EXPECT_EQ(job.Wait(), setup::CopyJob::Outcome::Cancelled);
    EXPECT_EQ(afterCancel, 0);
    EXPECT_TRUE(fs::exists(target / "small")); // what was copied stays
    EXPECT_FALSE(fs::exists(target / "large"));
}

// The registry file read by Python's own parser of the format's lines.
std::string RegistryValue(const TempHome &home, const std::string &section, const std::string &name)
{
    fs::path out = home.Root() / "value.txt";
    std::string script = "import configparser, sys\n"
                         "c = configparser.ConfigParser(interpolation=None, strict=False)\n"
                         "c.optionxform = str\n"
                         "c.read_string(open(sys.argv[1]).read().split('\\n', 1)[1])\n"
                         "v = c.get(sys.argv[2], '\"' + sys.argv[3] + '\"', fallback=None)\n"
                         "open(sys.argv[4], 'w').write('<none>' if v is None else v[1:-1])\n";
    WriteFile(home.Root() / "value.py", script);
    Shell("python3 " + Quote(home.Root() / "value.py") + " " + Quote(home.Registry()) + " "
        + Quote(section) + " " + Quote(name) + " " + Quote(out));
    return ReadFile(out);
}

TEST(InstallWithoutDialogs, WritesTheFilesTheValuesAndTheMenuEntries)
{
    TempHome home;
    setup::SetupState state
        = setup::InitialState((MakeMedium(home.Root() / "medium") / "Setup").string());
    fs::path target = home.Root() / "games/one/Tetherix Demo";
    ASSERT_EQ(setup::InstallWithoutDialogs(state, target.string(), true),
        setup::InstallResult::Installed);
    for (const char *name : setup::InstalledFiles) {
        EXPECT_TRUE(fs::exists(target / name)) << name;
    }
    const std::string product = "HKEY_LOCAL_MACHINE\\Software\\Ashgrove Works\\Tetherix Demo";
    const std::string entry
        = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tetherix "
          "Demo";
    EXPECT_EQ(RegistryValue(home, product, "InstallPath"), target.string());
    EXPECT_EQ(RegistryValue(home, product, "CDPath"), ".");
    EXPECT_EQ(RegistryValue(home, product, "Version"), "1.0");
    EXPECT_EQ(RegistryValue(home, entry, "DisplayName"), "Tetherix Demo");
    EXPECT_EQ(RegistryValue(home, entry, "UninstallString"), (target / "Uninstall").string());

    // Six menu entries, the folder, the merged menu and the desktop shortcut.
    fs::path apps = home.Home() / ".local/share/applications";
    EXPECT_EQ(setup::FolderEntries(setup::ProgramsFolderName).size(), 6u);
    fs::path desktop = home.Home() / "Desktop/Tetherix Demo.desktop";
    ASSERT_TRUE(fs::exists(desktop));
    EXPECT_EQ(Shell("test -x " + Quote(desktop)), 0);
    EXPECT_EQ(
        Shell("desktop-file-validate " + Quote(desktop) + " " + Quote(apps) + "/*.desktop"), 0);
    std::string game = ReadFile(apps / "ashgroveworks-tetherixdemo-tetherixdemo.desktop");
    EXPECT_NE(game.find("Exec=\"" + (target / "TetherixDemo").string() + "\"\n"), std::string::npos)
        << game;
    EXPECT_NE(game.find("Path=" + target.string() + "\n"), std::string::npos);
    std::string readme = ReadFile(apps / "ashgroveworks-tetherixdemo-viewreadme.desktop");
    EXPECT_NE(readme.find("Exec=xdg-open \"" + (target / "ReadMe.txt").string() + "\"\n"),
        std::string::npos)
        << readme;
    EXPECT_EQ(readme.find("Path="), std::string::npos);

    // xdg-desktop-menu, given the same files, writes the same merged menu.
    fs::path other = home.Root() / "other";
    fs::create_directories(other);
    std::string files;
    for (const std::string &n : setup::FolderEntries(setup::ProgramsFolderName)) {
        files += " " + Quote(apps / n);
    }
    ASSERT_EQ(Shell("cd " + Quote(home.Home() / ".local/share/desktop-directories")
                  + " && HOME=" + Quote(other)
                  + " xdg-desktop-menu install --mode user --noupdate "
                    "ashgroveworks-tetherixdemo.directory"
                  + files),
        0);
    std::string ours = ReadFile(
        home.Home() / ".config/menus/applications-merged/user-ashgroveworks-tetherixdemo.menu");
    std::string theirs = ReadFile(
        other / ".config/menus/applications-merged/user-ashgroveworks-tetherixdemo.menu");
    std::string comment
        = "<!-- Do not edit manually - generated and managed by xdg-desktop-menu -->\n";
    if (theirs.find(comment) != std::string::npos) {
        theirs.erase(theirs.find(comment), comment.size());
    }
    EXPECT_EQ(ours, theirs);
}

// GLib's own reader of desktop entries starts what the menu would start.
// A registry that cannot take the values: the write says so, the file is
// left as it was, and it never grows past what the reader takes (4 MiB). Each case runs in a child, so a pipe that blocked the
// write would fail the test instead of stopping it, and the full disk is a
// file-size limit of that child alone.
struct UnwritableRegistry {
    const char *name;
    std::function<void(const fs::path &)> make; // lays out the registry path
    std::uint64_t sizeLimit;                    // 0: none
};

std::string Slurp(const fs::path &p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec) ? ReadFile(p) : std::string();
}

TEST(InstallWithoutDialogs, AnUnwritableRegistryIsAFailureAndLeftAsItWas)
{
    const std::string valid = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Other]\n\"A\"=\"1\"\n";
    const UnwritableRegistry cases[] = {
        { "folder", [](const fs::path &p) { fs::create_directories(p); }, 0 },
        { "pipe", [](const fs::path &p) { ASSERT_TRUE(MakeFifo(p.string())); }, 0 },
        // One long value fills the file to just below the reader's 4 MiB cap:
        // the product's values would take it over.
        { "near the cap",
            [&](const fs::path &p) {
                WriteFile(p,
                    valid + "\"B\"=\"" + std::string((4u << 20) - valid.size() - 64, 'x') + "\"\n");
            },
            0 },
        { "full disk", [&](const fs::path &p) { WriteFile(p, valid); }, valid.size() },
    };
    TempHome home;
    setup::SetupState state = setup::InitialState((home.Root() / "medium/Setup").string());
    state.targetFolder = (home.Root() / "Tetherix Demo").string();
    int n = 0;
    for (const UnwritableRegistry &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path registry = home.Root() / std::to_string(++n) / "registry.reg";
        fs::create_directories(registry.parent_path());
        ::setenv("TETHERIX_REGISTRY", registry.c_str(), 1);
        c.make(registry);
        const std::string before = Slurp(registry);
        ChildRun run = RunInChild([&](std::string &) {
            if (c.sizeLimit && !LimitFileSize(c.sizeLimit)) {
                return 2;
            }
            return setup::WriteRegistryValues(state) ? 0 : 1;
        });
        ASSERT_TRUE(run.ended) << "the write hung";
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.status, 1) << "the write did not report the failure";
        // Near the cap the values that still fit are written; the one that
        // would take the file over is refused and the file stays readable.
        const std::string after = Slurp(registry);
        if (std::string(c.name) != "near the cap") {
            EXPECT_TRUE(after == before) << "the file changed: " << before.size()
                                         << " bytes before, " << after.size() << " after";
        }
        EXPECT_LE(
            fs::is_regular_file(registry) ? fs::file_size(registry) : 0, std::uintmax_t(4u << 20));
    }
    ::unsetenv("TETHERIX_REGISTRY");
}

// Without its registry values the headless install fails, makes no menu
// entries and removes what it copied: the folders it made go with the files,
// and a folder that was there keeps what it held.
TEST(InstallWithoutDialogs, StopsWithAFailureWhenTheRegistryCannotBeWritten)
{
    TempHome home;
    setup::SetupState state
        = setup::InitialState((MakeMedium(home.Root() / "medium") / "Setup").string());
    fs::create_directories(home.Registry());
    const fs::path made = home.Root() / "Games";
    EXPECT_EQ(setup::InstallWithoutDialogs(state, (made / "Tetherix Demo").string(), false),
        setup::InstallResult::RegistryFailed);
    EXPECT_FALSE(fs::exists(home.Home() / ".local/share/applications"));
    EXPECT_FALSE(fs::exists(made));

    const fs::path existing = home.Root() / "existing";
    WriteFile(existing / "mine.txt", "keep");
    EXPECT_EQ(setup::InstallWithoutDialogs(state, existing.string(), false),
        setup::InstallResult::RegistryFailed);
    EXPECT_EQ(
        Snapshot(existing), (std::map<std::string, std::string> { { "mine.txt", "file 4" } }));
}

// Setup writes to every registry file the game reads (Setup and the game
// share the store): one without the "REGEDIT4" line, one with garbage
// appended. What it does not understand stays in the file.
TEST(InstallWithoutDialogs, WritesTheRegistryFilesTheGameReads)
{
    const std::string garbage = std::string("\x1b[2J\x00junk ]]\n", 12);
    const struct {
        const char *name;
        std::string text, kept;
    } cases[] = {
        { "no REGEDIT4 line", "[HKEY_LOCAL_MACHINE\\A]\n\"B\"=\"1\"\n", "\"B\"=\"1\"\n" },
        { "garbage appended", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A]\n" + garbage, garbage },
        { "a key line that does not parse", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A\n",
            "[HKEY_LOCAL_MACHINE\\A\n" },
    };
    TempHome home;
    const fs::path medium = MakeMedium(home.Root() / "medium");
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setup::SetupState state = setup::InitialState((medium / "Setup").string());
        WriteFile(home.Registry(), c.text);
        const fs::path target = home.Root() / std::to_string(++n) / "Tetherix Demo";
        ASSERT_EQ(setup::InstallWithoutDialogs(state, target.string(), false),
            setup::InstallResult::Installed);
        char path[260] = "";
        EXPECT_TRUE(setup::ProductKeyName().ReadValue("InstallPath", path));
        EXPECT_EQ(std::string(path), target.string());
        EXPECT_NE(ReadFile(home.Registry()).find(c.kept), std::string::npos);
    }
}

TEST(InstallWithoutDialogs, MenuEntriesStartTheirTargetsWhateverTheFolderIsCalled)
{
    TempHome home;
    setup::SetupState state
        = setup::InitialState((MakeMedium(home.Root() / "medium") / "Setup").string());
    fs::path target = home.Root() / "it's \"quoted\" $HOME `x` \\ (1)";
    ASSERT_EQ(setup::InstallWithoutDialogs(state, target.string(), false),
        setup::InstallResult::Installed);
    fs::path record = home.Root() / "record";
    WriteRecorder(target / setup::GameFile, record);
    WriteRecorder(home.Root() / "bin/xdg-open", record);
    struct Case {
        const char *entry;
        std::string want; // working folder, program, arguments
    } const cases[] = {
        { "tetherixdemo", target.string() + "\n" + (target / setup::GameFile).string() + "\n" },
        { "viewreadme",
            home.Root().string() + "\n" + (home.Root() / "bin/xdg-open").string() + "\n"
                + (target / "ReadMe.txt").string() + "\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        fs::remove(record);
        fs::path entry = home.Home() / ".local/share/applications"
            / ("ashgroveworks-tetherixdemo-" + std::string(c.entry) + ".desktop");
        ASSERT_EQ(Shell("cd " + Quote(home.Root()) + " && PATH=" + Quote(home.Root() / "bin")
                      + ":$PATH gio launch " + Quote(entry)),
            0);
        for (int i = 0; i < 100 && !fs::exists(record); i++) {
            Shell("sleep 0.05");
        }
        EXPECT_EQ(ReadFile(record), c.want);
    }
}

TEST(ExecLine, QuotesAndEscapesSoThatNoCharacterStartsAnotherArgument)
{
    struct Case {
        const char *name;
        std::vector<std::string> command;
        const char *want;
    } const cases[] = {
        { "plain", { "/opt/game/run" }, "/opt/game/run" },
        { "a blank", { "/opt/Tetherix Demo/TetherixDemo" }, "\"/opt/Tetherix Demo/TetherixDemo\"" },
        { "quote, dollar, backtick", { "/a\"b$c`d" }, "\"/a\\\\\"b\\\\$c\\\\`d\"" },
        { "a backslash", { "/a\\b" }, "\"/a\\\\\\\\b\"" },
        { "a field code", { "/a%fb" }, "/a%%fb" },
        { "two arguments", { "xdg-open", "https://x.example/?a=1&b=2" },
            "xdg-open \"https://x.example/?a=1&b=2\"" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::shell::ExecLine(c.command), c.want);
    }
}

TEST(Volumes, ComeFromTheMountTableWithoutTheKernelsOwn)
{
    const std::string table = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                              "23 22 0:5 / /proc rw - proc proc rw\n"
                              "24 22 8:2 / /media/my\\040stick rw - vfat /dev/sdb1 rw\n"
                              "25 22 8:1 /srv /srv rw - ext4 /dev/sda1 rw\n"
                              "26 22 0:40 / /net rw - nfs4 server:/export rw\n"
                              "27 22 0:6 / /tmp rw - tmpfs tmpfs rw\n";
    std::vector<platform::shell::Volume> v = platform::shell::VolumesFromMountInfo(table);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].mountPoint, "/");
    EXPECT_EQ(v[0].label, "sda1");
    EXPECT_EQ(v[1].mountPoint, "/media/my stick");
    EXPECT_EQ(v[2].mountPoint, "/net");
}

TEST(ListFolders, SortedFoldersWithoutDotNames)
{
    TempHome home;
    fs::path f = home.Root() / "list";
    for (const char *d : { "b", "A", ".hidden", "c" }) {
        fs::create_directories(f / d);
    }
    WriteFile(f / "file", "x");
    EXPECT_EQ(setup::ListFolders(f.string()), (std::vector<std::string> { "A", "b", "c" }));
}

} // namespace
