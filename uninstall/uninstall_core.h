// The uninstaller's steps: the registry entries, the shortcuts and the
// installation folder, each removed on its own so that a failure of one
// leaves the others to go.
#pragma once

#include "platform/files/folder_tree.h"

#include <string>
#include <vector>

namespace setup {

bool DeleteProductKey();
// False when the list of installed programs cannot be opened.
bool DeleteUninstallKey();
void RemoveRegistryEntries();
void RemoveShortcuts();

// An installation folder opened once: the checks and the removal go through
// the same open folder, so what is removed is the folder that was checked,
// whatever its path names meanwhile.
class InstallationFolder {
public:
    // Whether a folder named by the registry may be removed as an
    // installation: an absolute path to a folder (not a link) that holds the
    // installed game program, and neither the root nor the home folder; the
    // path as the system resolves it must name the same folder as the path
    // tidied of "." and ".." ("<inst>/link/.." names another). Otherwise a
    // damaged or hostile value would remove files that are none of the
    // game's. On false, why says what was refused.
    bool Open(const std::string &path, std::string &why);
    // Removes the opened folder by the procedure of DeleteFolderTree.
    void Delete();

private:
    platform::files::FolderTree folder_;
};

bool IsInstallationFolder(const std::string &path);
// Removes every entry of the folder whose name does not begin with '.',
// folders by the same procedure, then the folder itself. A link is removed
// as a link and never followed, the folder itself included. Failures are
// passed over.
void DeleteFolderTree(const std::string &folder);

// The program: with the first argument beginning with 'X' it removes the
// installation; otherwise it asks, copies itself to the temporary folder
// and starts that copy with "X". Returns the exit status.
int UninstallMain(const std::vector<std::string> &args);

} // namespace setup
