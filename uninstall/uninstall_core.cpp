// The two stages of the uninstaller over the registry store, the desktop
// entries and the file system.
#include "uninstall/uninstall_core.h"

#include "core/log.h"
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

constexpr const char *TempCopyFolder = "tetherix-uninstall";
constexpr const char *TempCopyName = "UNINSTAL";

// Stage 1: the copy in the temporary folder runs stage 2, so that the
// installed program can go with its folder.
int StartRemoval()
{
    if (!shell::AskYesNo(
            "This will completely remove Tetherix Demo from your system.\nAre you sure?",
            "Uninstall Tetherix Demo")) {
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
    if (!ProductKeyName().ReadValue("InstallPath", path)) {
        return 0;
    }
    RemoveRegistryEntries();
    RemoveShortcuts();
    platform::system::SleepMs(1000);
    if (IsInstallationFolder(path)) {
        DeleteFolderTree(path);
    } else {
        Log::Printf("Uninstall: %s is not an installation of the game; it stays\n", path);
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

bool IsInstallationFolder(const std::string &path)
{
    std::error_code ec;
    if (path.empty() || path[0] != '/') {
        return false;
    }
    fs::path p = fs::path(path).lexically_normal();
    if (p.has_filename() == false && p.has_parent_path()) {
        p = p.parent_path(); // "a/b/" names "a/b"
    }
    if (!fs::is_directory(fs::symlink_status(p, ec)) || ec) {
        return false;
    }
    fs::path real = fs::canonical(p, ec);
    if (ec || real == real.root_path()) {
        return false;
    }
    std::string home = shell::HomeFolder();
    if (!home.empty()) {
        std::error_code homeEc;
        fs::path realHome = fs::canonical(home, homeEc);
        if (!homeEc && real == realHome) {
            return false;
        }
    }
    return fs::is_regular_file(fs::symlink_status(p / GameFile, ec)) && !ec;
}

void DeleteFolderTree(const std::string &folder)
{
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (!n.empty() && n[0] != '.') {
            entries.push_back(it->path());
        }
    }
    for (const fs::path &e : entries) {
        std::error_code entryEc;
        if (fs::is_directory(fs::symlink_status(e, entryEc))) {
            DeleteFolderTree(e.string());
        } else {
            fs::remove(e, entryEc); // a file, or a link itself
        }
    }
    fs::remove(folder, ec); // stays when something in it stays
}

int UninstallMain(const std::vector<std::string> &args)
{
    if (args.size() > 1 && !args[1].empty() && args[1][0] == 'X') {
        return Remove();
    }
    return StartRemoval();
}

} // namespace setup
