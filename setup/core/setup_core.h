// Every action of the installer, without its dialogs: the folders it
// proposes and makes, the copy, the registry values, the shortcuts and the
// programs it starts. The dialogs only ask the user and call these.
#pragma once

#include "setup/core/copy_job.h"
#include "setup/core/product.h"

#include <memory>
#include <string>
#include <vector>

namespace setup {

// What the installer keeps for its whole run.
struct SetupState {
    std::string sourceFolder; // the medium: the folder of the installer's own program
    std::string targetFolder; // where the game goes, or is
    std::string drive;        // the medium's place for the game ("CDPath")
    std::string version = ProductVersion;
    std::vector<std::string> madeFolders; // what PrepareTarget made, outermost first
};

// The state at start: the source folder of programPath, the default target
// folder, the drive. Then, when the registry names an installed copy, that
// folder becomes the target and the answer is true (Play is offered).
SetupState InitialState(const std::string &programPath);
bool FindInstalledCopy(SetupState &state);
// The default target: the user's data folder with the suffix.
std::string DefaultTargetFolder();
// The game reads this value into four bytes and finds the medium's files
// beside itself when it is "."; a Linux mount point has no drive letter.
std::string DriveOf(const std::string &programPath);

// True when the game's window is open (the installer then ends at once).
bool GameIsRunning();

// A folder chosen in the browser: the suffix is appended unless the path
// holds it already, compared without regard to case.
std::string FolderWithSuffix(const std::string &path, const std::string &suffix);
// Makes every missing level of an absolute path, the outermost first; the
// folders it made, in the order it made them. Failures are passed over.
std::vector<std::string> CreateFolderPath(const std::string &path);
// The sub-folders of a folder that the browser lists: sorted, without names
// that begin with '.'.
std::vector<std::string> ListFolders(const std::string &folder);

// The steps of Install, in order.
enum class PrepareResult { Ready, FolderError };
// Makes the chosen folder (which must be absolute), makes it the target and
// removes the game's settings file from it.
PrepareResult PrepareTarget(SetupState &state, const std::string &folder);
std::unique_ptr<CopyJob> MakeCopyJob(const SetupState &state);
// After an install whose registry values could not be written (the game
// would refuse it): removes the files copied into the target
// and the folders PrepareTarget made (while they are empty), and logs it.
// The number of files removed. A cancelled or failed copy keeps what it
// copied whole.
int RemoveCopiedFiles(SetupState &state, const std::vector<std::string> &files);
// The product's values and the uninstall entry; false when any write failed.
bool WriteRegistryValues(const SetupState &state);
// The menu folder with its six entries, and the desktop shortcut when asked.
bool CreateShortcuts(const SetupState &state, bool desktopShortcut);

// Install without asking: the folder, the copy (waited for), the registry
// values and the menu entries, as the Install button does with the given
// answers.
// The message of an install whose registry values could not be written: the
// game would refuse such an installation, so Setup says so.
constexpr const char *RegistryErrorText = "Error writing the registry values";
// Added to a failure's message when the files copied were removed again.
constexpr const char *CopiedFilesRemovedText = "The files copied were removed again.";
enum class InstallResult { Installed, FolderError, CopyFailed, RegistryFailed };
InstallResult InstallWithoutDialogs(
    SetupState &state, const std::string &folder, bool desktopShortcut);

bool StartGame(const SetupState &state);
bool OpenHomepage();
// The matchmaking service's installer on the medium, when it is there.
bool HasMatchmakingInstaller(const SetupState &state);
bool StartMatchmakingInstaller(const SetupState &state);

} // namespace setup
