// Shortcuts as desktop entries: the menu folder with its entries, and the
// shortcut on the user's desktop. Every call answers false on failure and
// leaves the rest in place.
#pragma once

#include <string>
#include <vector>

namespace setup {

// A shortcut file (a .desktop path) showing name that starts target in the
// working folder (empty: none) with the icon (empty: none). A target that
// is not a program is opened with the user's program for its kind.
bool CreateShellLink(const std::string &linkFile, const std::string &name,
    const std::string &target, const std::string &workingFolder, const std::string &icon,
    int iconIndex);
// A shortcut file that opens an address.
bool CreateUrlShortcut(
    const std::string &linkFile, const std::string &name, const std::string &url);

// The shortcut on the desktop, when the user has a desktop folder.
bool CreateDesktopLink(const std::string &name, const std::string &target,
    const std::string &workingFolder, const std::string &icon, int iconIndex);
// An entry of the menu folder (created first; an existing one is fine).
bool CreateProgramsLink(const std::string &folder, const std::string &name,
    const std::string &target, const std::string &workingFolder, const std::string &icon,
    int iconIndex);
bool CreateProgramsUrl(const std::string &folder, const std::string &name, const std::string &url);
// The menu folder and its merged menu.
bool CreateFolderMenu(const std::string &folder);

// Where they go: the desktop shortcut's file, the menu folder's files.
std::string DesktopLinkFile(const std::string &name);
std::string MenuId(const std::string &folder); // "ashgroveworks-tetherixdemo"
std::string ProgramsLinkFile(const std::string &folder, const std::string &name);
std::string FolderDirectoryFile(const std::string &folder);
std::string FolderMenuFile(const std::string &folder);
// The folder's entries that exist, as file names, sorted.
std::vector<std::string> FolderEntries(const std::string &folder);

bool DeleteDesktopLink(const std::string &name);
// Deletes the folder's entries, its .directory file and its merged menu, and
// the menu folders that are left empty.
bool DeleteProgramsFolder(const std::string &folder);

} // namespace setup
