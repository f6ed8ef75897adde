// Shell links as freedesktop desktop entries: the .desktop file of a
// program or a document, the .directory file that names a menu folder, and
// the merged menu that puts entries into that folder, laid out as
// "xdg-desktop-menu install --mode user" lays them out.
#pragma once

#include <string>
#include <vector>

namespace platform::shell {

struct DesktopEntry {
    std::string name;                 // Name=
    std::vector<std::string> command; // Exec=, one argument per element
    std::string workingFolder;        // Path= (empty: none)
    std::string icon;                 // Icon= (empty: none)
    std::string categories;           // Categories= (empty: none), "Game;"
};

// The Exec= value for a command: each argument quoted where it needs to be
// and escaped so that no character of it can start another argument or a
// field code. Also the string escaping of the file format.
std::string ExecLine(const std::vector<std::string> &command);
// The text of a whole .desktop file of Type=Application.
std::string DesktopEntryText(const DesktopEntry &entry);
// The text of a .directory file naming a menu folder.
std::string DirectoryEntryText(const std::string &name);
// The merged menu that adds one folder (its .directory file) holding the
// given .desktop files to the applications menu.
std::string MergedMenuText(const std::string &menuName, const std::string &directoryFile,
    const std::vector<std::string> &desktopFiles);

// Where the per-user menu files live.
std::string ApplicationsFolder(); // $XDG_DATA_HOME/applications
std::string DirectoriesFolder();  // $XDG_DATA_HOME/desktop-directories
std::string MergedMenusFolder();  // $XDG_CONFIG_HOME/menus/applications-merged
// The merged menu's file name for a menu folder in user mode.
std::string MergedMenuFileName(const std::string &menuName);

// Writes text to the file through a temporary file and a rename, creating
// the missing folders above it; mode as for chmod. False on any failure.
bool WriteTextFile(const std::string &path, const std::string &text, unsigned mode = 0644);

} // namespace platform::shell
