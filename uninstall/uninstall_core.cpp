// The two stages of the uninstaller over the registry store, the desktop
// entries and the file system.
#include "uninstall/uninstall_core.h"

#include "core/log.h"
#include "platform/files/folder_tree.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell.h"
#include "platform/system/system.h"
#include "setup/core/copy_job.h"
#include "setup/core/product.h"
#include "setup/core/shortcuts.h"

#include <filesystem>
#include <system_error>

namespace setup {

namespace fs = std::filesystem;
namespace registry = platform::registry;
namespace shell = platform::shell;

namespace {

// Removes an installed game in two runs of the same program. The first run asks the user, copies
// the program to a temporary folder and starts that copy with "X"; the second reads the
// installation path from the registry, then removes the entries, the shortcuts and last the
// folder. UninstallMain picks the stage by the argument. The folder goes only after
// InstallationFolder has opened and checked it.
constexpr const char *TempCopyFolder = "tetherix-uninstall";
constexpr const char *TempCopyName = "UNINSTAL";

// Stage 1: the copy in the temporary folder runs stage 2, so that the
// installed program can go with its folder.
int StartRemoval()
{
    if (!shell::AskYesNo(
            "This will completely remove Tetherix Demo from your system.\nAre you sure?",
            "Uninstall Tetherix Demo")) {
        // Answering no is a normal end, so the exit status is 0.
        return 0;
    }
    std::string self = shell::ProgramPath();
    std::string folder = shell::PrivateTempFolder(TempCopyFolder);
    if (self.empty() || folder.empty()) {
        Log::Printf("Uninstall: no temporary folder for the copy\n");
        return 1;
    }
    std::string copy = folder + "/" + TempCopyName;
    std::atomic<bool> stop { false };
    std::error_code ec;
    // On an error, such as no copy being there yet, equivalent gives false and the copying goes
    // ahead. True means source and target are one file, which must not be copied onto itself.
    bool isCopy = fs::equivalent(self, copy, ec); // started as the copy already
    if (!isCopy && !CopyJob::CopyOneFile(self, copy, stop, [](std::size_t) {})) {
        Log::Printf("Uninstall: cannot copy itself to %s\n", copy.c_str());
        return 1;
    }
    return shell::Start({ copy, "X" }, folder) ? 0 : 1;
}

// Stage 2.
int Remove()
{
    char path[260];
    // The path must be read first, because RemoveRegistryEntries deletes the key that holds it.
    // Without a path the stage ends here with status 0 and leaves entries and shortcuts alone.
    if (!ProductKeyName().ReadValue("InstallPath", path)) {
        return 0;
    }
    RemoveRegistryEntries();
    RemoveShortcuts();
    // A second for the first run, which started this copy, to end before its folder is deleted.
    platform::system::SleepMs(1000);
    InstallationFolder folder;
    std::string why;
    if (folder.Open(path, why)) {
        folder.Delete();
    } else {
        Log::Printf(
            "Uninstall: %s is not an installation of the game (%s); it stays\n", path, why.c_str());
    }
    return 0;
}

} // namespace

bool DeleteProductKey()
{
    return registry::DeleteKey(registry::Root::LocalMachine, ProductKeyPath().c_str())
        == registry::Status::Ok;
}

bool DeleteUninstallKey()
{
    registry::Key parent;
    if (registry::OpenKey(registry::Root::LocalMachine, UninstallRoot, parent)
        != registry::Status::Ok) {
        return false;
    }
    return registry::DeleteKey(parent, ProductName) == registry::Status::Ok;
}

void RemoveRegistryEntries()
{
    DeleteProductKey();
    DeleteUninstallKey();
}

void RemoveShortcuts()
{
    DeleteDesktopLink(DesktopLinkName);
    DeleteProgramsFolder(ProgramsFolderName);
}

bool InstallationFolder::Open(const std::string &path, std::string &why)
{
    folder_.Close();
    // The empty test comes first, so that path[0] is only read from a path with characters.
    if (path.empty() || path[0] != '/') {
        why = "not an absolute path";
        return false;
    }
    if (!folder_.Open(path)) {
        why = "not a folder below the root";
        return false;
    }
    if (!folder_.IsNamedBy(path)) {
        why = "the path leads elsewhere through a link";
    } else if (folder_.IsNamedBy(shell::HomeFolder())) {
        why = "the home folder";
    } else if (!folder_.HoldsFile(GameFile)) {
        why = "it holds no game program";
    } else {
        return true;
    }
    // A refused folder is closed again, so it does not stay open for Delete.
    folder_.Close();
    return false;
}

void InstallationFolder::Delete()
{
    folder_.Remove();
}

bool IsInstallationFolder(const std::string &path)
{
    InstallationFolder folder;
    std::string why;
    return folder.Open(path, why);
}

void DeleteFolderTree(const std::string &folder)
{
    platform::files::FolderTree tree;
    if (tree.Open(folder)) {
        tree.Remove();
    }
}

int UninstallMain(const std::vector<std::string> &args)
{
    // args[0] is the program's own name, so the stage mark is args[1]; only its first letter
    // counts.
    if (args.size() > 1 && !args[1].empty() && args[1][0] == 'X') {
        return Remove();
    }
    return StartRemoval();
}

} // namespace setup
