// Shortcuts written as freedesktop desktop entries.
#include "setup/core/shortcuts.h"

#include "platform/shell/desktop_entry.h"
#include "platform/shell/shell.h"
#include "setup/core/product.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace setup {

namespace fs = std::filesystem;
namespace shell = platform::shell;

namespace {

// Letters and digits of a name, in lower case: the file-name form of a
// shortcut's or a folder's name.
std::string Id(const std::string &name)
{
    // "View ReadMe" becomes "viewreadme". Hyphens are dropped too, so the hyphens that MenuId and
    // ProgramsLinkFile put between the parts remain clear separators.
    std::string id;
    // The loop variable is unsigned because std::isalnum and std::tolower are undefined for
    // negative values, which a plain char can hold.
    for (unsigned char c : name) {
        if (std::isalnum(c)) {
            id += static_cast<char>(std::tolower(c));
        }
    }
    return id;
}

// Tests the owner's execute bit on a regular file, following symbolic links. A file that doesn't
// exist yet counts as no program.
bool IsProgram(const std::string &path)
{
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    return !ec && fs::is_regular_file(st)
        && (st.permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// The default mode lets everybody read the entry and nobody execute it; the desktop shortcut
// passes 0755 instead.
bool WriteEntry(const std::string &file, const shell::DesktopEntry &entry, unsigned mode = 0644)
{
    return shell::WriteTextFile(file, shell::DesktopEntryText(entry), mode);
}

// The kind of target is fixed when the entry is written. An executable "/opt/demo/game" gives the
// command {"/opt/demo/game"}, a plain "/opt/demo/readme" gives {"xdg-open", "/opt/demo/readme"}.
// The target must therefore be in place, with its final mode, before the link is made.
shell::DesktopEntry LinkEntry(const std::string &name, const std::string &target,
    const std::string &workingFolder, const std::string &icon)
{
    shell::DesktopEntry e;
    e.name = name;
    e.command = IsProgram(target) ? std::vector<std::string> { target }
                                  : std::vector<std::string> { "xdg-open", target };
    e.workingFolder = workingFolder;
    e.icon = icon;
    return e;
}

// On an error is_empty answers false, so a folder that is missing or can't be read is left alone.
void RemoveIfEmpty(const std::string &folder)
{
    std::error_code ec;
    if (!folder.empty() && fs::is_empty(folder, ec) && !ec) {
        fs::remove(folder, ec);
    }
}

} // namespace

// Writes just the one file at the path given. It doesn't register the entry in the merged menu;
// CreateProgramsLink does both.
bool CreateShellLink(const std::string &linkFile, const std::string &name,
    const std::string &target, const std::string &workingFolder, const std::string &icon,
    int /*iconIndex: a PNG holds one picture*/)
{
    return WriteEntry(linkFile, LinkEntry(name, target, workingFolder, icon));
}

bool CreateUrlShortcut(const std::string &linkFile, const std::string &name, const std::string &url)
{
    shell::DesktopEntry e;
    e.name = name;
    e.command = { "xdg-open", url };
    return WriteEntry(linkFile, e);
}

// The name goes into the file name unchanged, unlike the menu entries, which use Id. Creating and
// deleting both come through here, so they must be given the same name to meet the same file.
// Empty means there is no desktop folder.
std::string DesktopLinkFile(const std::string &name)
{
    std::string desktop = shell::DesktopFolder();
    return desktop.empty() ? desktop : desktop + "/" + name + ".desktop";
}

bool CreateDesktopLink(const std::string &name, const std::string &target,
    const std::string &workingFolder, const std::string &icon, int /*iconIndex*/)
{
    std::error_code ec;
    std::string desktop = shell::DesktopFolder();
    // A desktop folder that is configured but absent is not created; the shortcut then fails and
    // nothing is written.
    if (desktop.empty() || !fs::is_directory(desktop, ec)) {
        return false;
    }
    shell::DesktopEntry e = LinkEntry(name, target, workingFolder, icon);
    e.categories = "Game;";
    // Desktops start a launcher only when it may be run.
    return WriteEntry(DesktopLinkFile(name), e, 0755);
}

// This id begins the name of each file belonging to the menu folder, and FolderEntries finds the
// entries by it. Changing how it is formed would leave earlier installs' files unfound by
// DeleteProgramsFolder.
std::string MenuId(const std::string &folder)
{
    return Id(MakerName) + "-" + Id(folder);
}

// "View ReadMe" in "Tetherix Demo" ends in "-tetherixdemo-viewreadme.desktop". Names that differ
// only in case, spaces or punctuation share one file.
std::string ProgramsLinkFile(const std::string &folder, const std::string &name)
{
    return shell::ApplicationsFolder() + "/" + MenuId(folder) + "-" + Id(name) + ".desktop";
}

std::string FolderDirectoryFile(const std::string &folder)
{
    // The file name has to match the id + ".directory" that CreateFolderMenu writes into the
    // merged menu, otherwise the menu would point at nothing.
    return shell::DirectoriesFolder() + "/" + MenuId(folder) + ".directory";
}

std::string FolderMenuFile(const std::string &folder)
{
    return shell::MergedMenusFolder() + "/" + shell::MergedMenuFileName(MenuId(folder));
}

std::vector<std::string> FolderEntries(const std::string &folder)
{
    std::vector<std::string> names;
    // The closing hyphen keeps folders apart whose ids begin alike: "demo-" does not match an
    // entry that starts with "demo2-".
    std::string prefix = MenuId(folder) + "-";
    std::error_code ec;
    for (fs::directory_iterator it(shell::ApplicationsFolder(), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (n.compare(0, prefix.size(), prefix) == 0 && it->path().extension() == ".desktop") {
            names.push_back(n);
        }
    }
    // Directory order is unspecified; sorting gives the same menu text for the same set of
    // entries.
    std::sort(names.begin(), names.end());
    return names;
}

// Rebuilds the menu from the entries found on disk at the time of the call, so an entry has to be
// written before this runs. Both base folders are checked because the directory file and the
// merged menu live under different ones. If the first write fails, the second isn't tried.
bool CreateFolderMenu(const std::string &folder)
{
    if (shell::DataFolder().empty() || shell::ConfigFolder().empty()) {
        return false;
    }
    std::string id = MenuId(folder);
    return shell::WriteTextFile(FolderDirectoryFile(folder), shell::DirectoryEntryText(folder))
        && shell::WriteTextFile(FolderMenuFile(folder),
            shell::MergedMenuText(id, id + ".directory", FolderEntries(folder)));
}

bool CreateProgramsLink(const std::string &folder, const std::string &name,
    const std::string &target, const std::string &workingFolder, const std::string &icon,
    int iconIndex)
{
    if (shell::DataFolder().empty()) {
        return false;
    }
    shell::DesktopEntry e = LinkEntry(name, target, workingFolder, icon);
    (void)iconIndex;
    // The entry comes first, so that the scan in CreateFolderMenu already sees it; each new link
    // thus brings the menu up to date. If the menu can't be written, the answer is false but the
    // entry stays.
    return WriteEntry(ProgramsLinkFile(folder, name), e) && CreateFolderMenu(folder);
}

bool CreateProgramsUrl(const std::string &folder, const std::string &name, const std::string &url)
{
    if (shell::DataFolder().empty()) {
        return false;
    }
    return CreateUrlShortcut(ProgramsLinkFile(folder, name), name, url) && CreateFolderMenu(folder);
}

// False means that nothing was deleted, whether there was no desktop folder, no such shortcut or
// an error.
bool DeleteDesktopLink(const std::string &name)
{
    std::string file = DesktopLinkFile(name);
    std::error_code ec;
    return !file.empty() && fs::remove(file, ec);
}

bool DeleteProgramsFolder(const std::string &folder)
{
    if (shell::DataFolder().empty() || shell::ConfigFolder().empty()) {
        return false;
    }
    std::error_code ec;
    bool any = false;
    // The names are collected before the loop starts, so the deletions don't disturb a running
    // directory scan.
    for (const std::string &n : FolderEntries(folder)) {
        // The removal stands left of "|| any" so that it is carried out each time; the reverse
        // order would stop deleting after the first success. The answer is true as soon as one
        // file was removed.
        any = fs::remove(shell::ApplicationsFolder() + "/" + n, ec) || any;
    }
    any = fs::remove(FolderDirectoryFile(folder), ec) || any;
    any = fs::remove(FolderMenuFile(folder), ec) || any;
    // The menu folders the install had to make; any other file keeps them.
    RemoveIfEmpty(shell::MergedMenusFolder());
    // Tried after the merged menus folder, since a parent that still holds a sub-folder is not
    // empty and would be kept.
    RemoveIfEmpty(shell::ConfigFolder() + "/menus");
    RemoveIfEmpty(shell::DirectoriesFolder());
    RemoveIfEmpty(shell::ApplicationsFolder());
    return any;
}

} // namespace setup
