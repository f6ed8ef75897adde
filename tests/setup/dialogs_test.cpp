// The installer's dialogs on Qt's offscreen platform: an install through
// them into a home of its own, the uninstaller after it, a cancelled copy,
// the folder browser and the Play button.
#include "core/log.h"
#include "setup/core/setup_core.h"
#include "setup/core/shortcuts.h"
#include "setup/gui/dialogs.h"
#include "tests/setup/home.h"
#include "tests/support/patience.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace setup_test;
using setup::gui::MainDialog;

// Answers the modal dialogs as they open: each new one goes to the answer
// for its window title, which may act at once or on a later look.
class Answers : public QObject {
public:
    using Answer = std::function<bool(QWidget *dialog)>; // true: done with it
    explicit Answers(std::map<QString, Answer> answers)
        : answers_(std::move(answers))
    {
        connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
        timer_.start(10);
    }
    std::vector<QString> Seen() const { return seen_; }

private:
    void Look()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || w == done_) {
            return;
        }
        if (seen_.empty() || seen_.back() != w->windowTitle() || current_ != w) {
            seen_.push_back(w->windowTitle());
            current_ = w;
        }
        auto it = answers_.find(w->windowTitle());
        if (it != answers_.end() && it->second(w)) {
            done_ = w;
        }
    }
    std::map<QString, Answer> answers_;
    std::vector<QString> seen_;
    QWidget *current_ = nullptr, *done_ = nullptr;
    QTimer timer_;
};

bool Click(QWidget *dialog, const char *name)
{
    auto *b = dialog->findChild<QAbstractButton *>(name);
    EXPECT_NE(b, nullptr) << name;
    if (b) {
        b->click();
    }
    return true;
}

bool HasProductKey(const TempHome &home)
{
    return ReadFile(home.Registry()).find("Tetherix Demo]") != std::string::npos;
}

// The uninstaller's copy of itself, in the user's own temporary folder.
fs::path TempCopy(const TempHome &home)
{
    for (const fs::directory_entry &e : fs::directory_iterator(home.Temp())) {
        if (e.path().filename().string().rfind("tetherix-uninstall-", 0) == 0) {
            return e.path() / "UNINSTAL";
        }
    }
    return {};
}

// A home as a desktop account has it before anything is installed.
void Furnish(const TempHome &home)
{
    fs::create_directories(home.Home() / ".local/share");
    fs::create_directories(home.Home() / ".config");
    WriteFile(home.Home() / "notes.txt", "my own file");
}

TEST(SetupDialogs, InstallThenUninstallLeavesTheHomeAsItWas)
{
    TempHome home;
    Furnish(home);
    auto before = Snapshot(home.Home());

    MainDialog dialog(setup::InitialState(TETHERIX_MEDIUM "/Setup"));
    dialog.show();
    EXPECT_TRUE(dialog.PlayButton()->isHidden());
    EXPECT_EQ(dialog.focusWidget(), dialog.InstallButton());
    const fs::path target = home.Home() / ".local/share/Tetherix Demo";
    Answers answers({
        { "Install Tetherix",
            [&](QWidget *d) {
                EXPECT_EQ(d->findChild<QLabel *>("folder")->text().toStdString(), target.string());
                EXPECT_TRUE(d->findChild<QCheckBox *>("desktop")->isChecked());
                return Click(d, "ok");
            } },
    });
    dialog.OnInstall();
    EXPECT_FALSE(dialog.PlayButton()->isHidden());
    EXPECT_EQ(dialog.focusWidget(), dialog.PlayButton());
    // No offer: the medium has no installer of the matchmaking service.
    std::vector<QString> seen = answers.Seen();
    EXPECT_EQ(seen.front(), "Install Tetherix");
    EXPECT_EQ(std::find(seen.begin(), seen.end(), "Install GameSpy Arcade"), seen.end());

    for (const char *name : setup::InstalledFiles) {
        SCOPED_TRACE(name);
        EXPECT_EQ(
            Shell("cmp -s " + Quote(fs::path(TETHERIX_MEDIUM) / name) + " " + Quote(target / name)),
            0);
    }
    std::string registry = ReadFile(home.Registry());
    EXPECT_NE(registry.find("\"InstallPath\"=\"" + target.string() + "\""), std::string::npos)
        << registry;
    EXPECT_NE(registry.find("\"UninstallString\"=\"" + (target / "Uninstall").string() + "\""),
        std::string::npos);
    EXPECT_EQ(setup::FolderEntries(setup::ProgramsFolderName).size(), 6u);
    fs::path link = home.Home() / "Desktop/Tetherix Demo.desktop";
    EXPECT_EQ(Shell("desktop-file-validate " + Quote(link) + " "
                  + Quote(home.Home() / ".local/share/applications") + "/*.desktop"),
        0);
    EXPECT_EQ(Shell("desktop-file-validate "
                  + Quote(home.Home() / ".local/share/desktop-directories") + "/*.directory"),
        0);

    // The installed uninstaller, answered Yes in test mode; its copy in the
    // temporary folder does the removal after a second.
    ASSERT_EQ(Shell("TETHERIX_TEST=1 " + Quote(target / "Uninstall") + " > /dev/null"), 0);
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(target) && !HasProductKey(home); }));
    EXPECT_FALSE(fs::exists(target));
    fs::path copy = TempCopy(home);
    EXPECT_TRUE(fs::exists(copy));

    // What stays is the registry file with the maker's key, which is not
    // the product's to remove.
    auto after = Snapshot(home.Home());
    EXPECT_EQ(after.erase(".config/tetherix/registry.reg"), 1u);
    EXPECT_EQ(after.erase(".config/tetherix"), 1u);
    EXPECT_EQ(after, before);
    registry = ReadFile(home.Registry());
    EXPECT_EQ(registry.find("Tetherix Demo"), std::string::npos) << registry;

    // A second run (the copy, as only it is left) finds nothing installed
    // and changes nothing. Its second stage runs on by itself with the same
    // output: reading that to its end waits until the stage has ended too.
    ASSERT_EQ(Shell("bash -o pipefail -c "
                  + Quote("TETHERIX_TEST=1 " + Quote(copy) + " | cat > /dev/null")),
        0);
    after = Snapshot(home.Home());
    after.erase(".config/tetherix/registry.reg");
    after.erase(".config/tetherix");
    EXPECT_EQ(after, before);
    EXPECT_EQ(ReadFile(home.Registry()), registry);
}

TEST(SetupDialogs, CancelDuringTheCopyWritesNoValuesAndNoShortcuts)
{
    TempHome home;
    fs::path medium = home.Root() / "medium";
    for (const char *name : setup::InstalledFiles) {
        WriteFile(medium / name, name);
    }
    ASSERT_EQ(Shell("truncate -s 4G " + Quote(medium / setup::GameDataFile)), 0);
    Log::Open((home.Root() / "log.txt").c_str());
    MainDialog dialog(setup::InitialState((medium / "Setup").string()));
    Answers answers({
        { "Install Tetherix", [](QWidget *d) { return Click(d, "ok"); } },
        { "Install Files",
            [](QWidget *d) {
                // Once the large file is on its way.
                if (d->findChild<QProgressBar *>("progress")->value() == 0) {
                    return false;
                }
                EXPECT_EQ(d->findChild<QLabel *>("current")->text(), setup::GameDataFile);
                return Click(d, "cancel");
            } },
    });
    dialog.OnInstall();
    Log::Close();
    EXPECT_NE(ReadFile(home.Root() / "log.txt")
                  .find("MessageBox [Tetherix Setup]: Error installing files"),
        std::string::npos);
    EXPECT_TRUE(dialog.PlayButton()->isHidden());
    EXPECT_FALSE(fs::exists(home.Registry()));
    EXPECT_FALSE(fs::exists(home.Home() / ".local/share/applications"));
    EXPECT_FALSE(fs::exists(home.Home() / ".config/menus"));
    EXPECT_FALSE(fs::exists(home.Home() / "Desktop/Tetherix Demo.desktop"));
    // The files copied before the cancel stay; the one cut short does not.
    fs::path target = home.Home() / ".local/share/Tetherix Demo";
    EXPECT_TRUE(fs::exists(target / setup::ReadMeFile));
    EXPECT_FALSE(fs::exists(target / setup::GameDataFile));
}

// A registry that cannot be written after the copy (a folder in its place):
// the copied files and the folders made for them go again, and the message
// says so; Play stays hidden.
TEST(SetupDialogs, ARegistryFailureRemovesTheCopiedFilesAndSaysSo)
{
    TempHome home;
    fs::create_directories(home.Registry());
    Log::Open((home.Root() / "log.txt").c_str());
    MainDialog dialog(setup::InitialState(TETHERIX_MEDIUM "/Setup"));
    Answers answers({
        { "Install Tetherix", [](QWidget *d) { return Click(d, "ok"); } },
    });
    dialog.OnInstall();
    Log::Close();
    const std::string log = ReadFile(home.Root() / "log.txt");
    EXPECT_NE(log.find(std::string("MessageBox [Tetherix Setup]: ") + setup::RegistryErrorText),
        std::string::npos)
        << log;
    EXPECT_NE(log.find(setup::CopiedFilesRemovedText), std::string::npos) << log;
    EXPECT_TRUE(dialog.RegistryFailed());
    EXPECT_TRUE(dialog.PlayButton()->isHidden());
    EXPECT_FALSE(fs::exists(home.Home() / ".local/share/Tetherix Demo"));
    EXPECT_FALSE(fs::exists(home.Home() / ".local/share/applications"));
}

TEST(SetupDialogs, PlayIsOfferedWhenTheRegistryNamesAnInstalledCopy)
{
    TempHome home;
    ASSERT_TRUE(setup::WriteProductValue(
        setup::ProductKeyName(), "InstallPath", "/opt/games/Tetherix Demo"));
    MainDialog dialog(setup::InitialState(TETHERIX_MEDIUM "/Setup"));
    dialog.show();
    EXPECT_FALSE(dialog.PlayButton()->isHidden());
    EXPECT_EQ(dialog.focusWidget(), dialog.PlayButton());
    EXPECT_EQ(dialog.State().targetFolder, "/opt/games/Tetherix Demo");

    // Black inside a frame of the installer's colour.
    QImage shot = dialog.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(238, 88, 34));
    EXPECT_EQ(shot.pixelColor(shot.width() - 1, shot.height() / 2), QColor(238, 88, 34));
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, 2), QColor(0, 0, 0));
}

TEST(SetupDialogs, PlayHomepageAndTheOfferStartTheirPrograms)
{
    TempHome home;
    fs::path medium = home.Root() / "medium";
    for (const char *name : setup::InstalledFiles) {
        WriteFile(medium / name, name);
    }
    WriteRecorder(medium / setup::GameFile, home.Root() / "game.txt");
    WriteRecorder(medium / setup::MatchmakingInstaller, home.Root() / "offer.txt");
    WriteRecorder(home.Root() / "bin/xdg-open", home.Root() / "open.txt");
    std::string path
        = (home.Root() / "bin").string() + ":" + qEnvironmentVariable("PATH").toStdString();
    ::setenv("PATH", path.c_str(), 1);

    MainDialog dialog(setup::InitialState((medium / "Setup").string()));
    Answers answers({
        { "Install Tetherix",
            [](QWidget *d) {
                d->findChild<QCheckBox *>("desktop")->setChecked(false);
                return Click(d, "ok");
            } },
        { "Install GameSpy Arcade", [](QWidget *d) { return Click(d, "yes"); } },
    });
    dialog.OnInstall();
    // The copy may be over before its dialog is looked at.
    EXPECT_EQ(answers.Seen().front(), "Install Tetherix");
    EXPECT_EQ(answers.Seen().back(), "Install GameSpy Arcade");
    EXPECT_FALSE(fs::exists(home.Home() / "Desktop/Tetherix Demo.desktop"));
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(home.Root() / "offer.txt"); }));
    EXPECT_EQ(ReadFile(home.Root() / "offer.txt"),
        fs::current_path().string() + "\n" + (medium / setup::MatchmakingInstaller).string()
            + "\n");

    dialog.OnHomepage();
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(home.Root() / "open.txt"); }));
    EXPECT_EQ(ReadFile(home.Root() / "open.txt"),
        fs::current_path().string() + "\n" + (home.Root() / "bin/xdg-open").string() + "\n"
            + setup::HomepageAddress + "\n");

    // The installed game, in its folder, without arguments; Setup then ends.
    dialog.show();
    dialog.OnPlay();
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(home.Root() / "game.txt"); }));
    const std::string &target = dialog.State().targetFolder;
    EXPECT_EQ(
        ReadFile(home.Root() / "game.txt"), target + "\n" + target + "/" + setup::GameFile + "\n");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(FolderBrowser, OpensAlongThePathAndAppendsTheSuffixToAChoice)
{
    TempHome home;
    fs::path games = home.Root() / "Games";
    fs::create_directories(games / "Old");
    fs::create_directories(home.Root() / "tetherix demo" / "x");
    fs::create_directories(home.Root() / ".hidden");
    setup::gui::FolderBrowseDialog browser(games.string(), setup::FolderSuffix, nullptr);
    auto *tree = browser.findChild<QTreeWidget *>("tree");
    QTreeWidgetItem *item = tree->currentItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(0), "Games");
    EXPECT_EQ(item->childCount(), 1); // listed when opened
    emit tree->itemClicked(item, 0);
    EXPECT_EQ(browser.Path(), games.string() + "/Tetherix Demo");

    QTreeWidgetItem *parent = item->parent();
    QStringList names;
    for (int i = 0; i < parent->childCount(); i++) {
        names << parent->child(i)->text(0);
    }
    // Sorted, without the dot folder; home and tmp are the test home's own.
    ASSERT_EQ(names, (QStringList { "Games", "home", "tetherix demo", "tmp" }));
    QTreeWidgetItem *demo = parent->child(2);
    demo->setExpanded(true);
    emit tree->itemClicked(demo->child(0), 0);
    EXPECT_EQ(browser.Path(), (home.Root() / "tetherix demo/x").string());
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
