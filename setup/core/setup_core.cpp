// The installer's actions over the registry store, the file system and the
// desktop shell.
#include "setup/core/setup_core.h"

#include "core/log.h"
#include "platform/shell/shell.h"
#include "setup/core/shortcuts.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace setup {

namespace fs = std::filesystem;
namespace shell = platform::shell;

namespace {

// Works on its own copy byte by byte, so the caller's string keeps its case. FolderWithSuffix
// compares through it; the result is never used as a path.
std::string Lower(std::string s)
{
    for (char &c : s) {
        // std::tolower is undefined for negative values, and a plain char may be negative for the
        // bytes of non-ASCII names, hence the cast to unsigned char first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// Strips trailing slashes but stops at one character, so "/opt/demo//" becomes "/opt/demo" while
// "/" stays the root. An empty path stays empty, which the callers then refuse along with relative
// paths.
std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Errors count as "not a directory": the error_code overload keeps a missing or unreadable path
// from throwing.
bool IsDirectory(const std::string &path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

} // namespace

std::string DefaultTargetFolder()
{
    std::string data = shell::DataFolder();
    // With no data folder the answer stays empty instead of becoming the bare suffix, which would
    // name a place outside the user's data. PrepareTarget refuses an empty folder.
    return data.empty() ? data : data + FolderSuffix;
}

std::string DriveOf(const std::string & /*programPath*/)
{
    return ".";
}

SetupState InitialState(const std::string &programPath)
{
    SetupState s;
    std::size_t slash = programPath.rfind('/');
    // The three cases: "setup" has no slash and gives ".", "/setup" gives "/", because cutting at
    // position 0 would leave nothing, and "/media/cd/setup" gives "/media/cd".
    s.sourceFolder = slash == std::string::npos ? std::string(".")
        : slash == 0                            ? std::string("/")
                                                : programPath.substr(0, slash);
    s.targetFolder = DefaultTargetFolder();
    s.drive = DriveOf(programPath);
    return s;
}

// Replaces the proposed target by the recorded path, taken as it stands without looking at the
// disk. When the value can't be read the state is left unchanged, so the default from InitialState
// remains.
bool FindInstalledCopy(SetupState &state)
{
    char path[260];
    if (!ProductKeyName().ReadValue("InstallPath", path)) {
        return false;
    }
    state.targetFolder = path;
    return true;
}

bool GameIsRunning()
{
    return shell::FindTopWindow(GameWindowClass, GameWindowTitle);
}

// The match may be anywhere in the path, not just at its end. With the suffix "/Demo", "/opt"
// becomes "/opt/Demo", while "/opt/demo" and "/opt/demo/old" come back unchanged. An empty suffix
// changes nothing.
std::string FolderWithSuffix(const std::string &path, const std::string &suffix)
{
    if (suffix.empty() || Lower(path).find(Lower(suffix)) != std::string::npos) {
        return path;
    }
    // The root ends in its slash already.
    return path == "/" ? suffix : path + suffix;
}

std::vector<std::string> CreateFolderPath(const std::string &path)
{
    std::vector<std::string> made;
    std::string whole = WithoutTrailingSlashes(path);
    // A relative path would be made under whatever the current folder happens to be, so nothing is
    // made for it and the list is empty.
    if (whole.empty() || whole[0] != '/') {
        return made;
    }
    // The search starts at 1 to step over the leading slash. For "/a/b/c" the levels are "/a",
    // "/a/b" and "/a/b/c"; if "/a" exists already, the result is "/a/b" then "/a/b/c". The last
    // level is the whole path, reached when no slash is left.
    for (std::size_t pos = whole.find('/', 1);; pos = whole.find('/', pos + 1)) {
        std::string level = pos == std::string::npos ? whole : whole.substr(0, pos);
        std::error_code ec;
        // Only folders that this call created are recorded, since RemoveCopiedFiles later deletes
        // what is on the list. A folder that existed before must not get there.
        if (!IsDirectory(level) && fs::create_directory(level, ec)) {
            made.push_back(level);
        }
        if (pos == std::string::npos) {
            break;
        }
    }
    return made;
}

std::vector<std::string> ListFolders(const std::string &folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // An unreadable or missing folder gives an empty list. An error in the middle ends the loop
    // and keeps the names found so far. The error_code forms are used throughout so that browsing
    // never throws.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string n = it->path().filename().string();
        std::error_code dirEc;
        if (!n.empty() && n[0] != '.' && it->is_directory(dirEc)) {
            names.push_back(n);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Has to run before MakeCopyJob, which reads the target from the state. A relative or empty folder
// is refused before anything in the state changes.
PrepareResult PrepareTarget(SetupState &state, const std::string &folder)
{
    std::string path = WithoutTrailingSlashes(folder);
    if (path.empty() || path[0] != '/') {
        return PrepareResult::FolderError;
    }
    // Forgets the folders of an earlier attempt, so that a later rollback concerns this target
    // alone. If making the path fails halfway, the levels already made stay listed here.
    state.madeFolders.clear();
    if (!IsDirectory(path)) {
        state.madeFolders = CreateFolderPath(path);
    }
    // CreateFolderPath passes over its failures, so the outcome is judged by whether the folder is
    // there now.
    if (!IsDirectory(path)) {
        return PrepareResult::FolderError;
    }
    // The target changes only once the folder exists; a failed attempt leaves the former one in
    // place.
    state.targetFolder = path;
    std::error_code ec;
    // The result is ignored: a first install has no such file, and that is no failure.
    fs::remove(path + "/" + SettingsFile, ec);
    return PrepareResult::Ready;
}

std::unique_ptr<CopyJob> MakeCopyJob(const SetupState &state)
{
    return std::make_unique<CopyJob>(state.sourceFolder, state.targetFolder,
        std::vector<std::string>(std::begin(InstalledFiles), std::end(InstalledFiles)));
}

// Expects names relative to the target, as CopyJob's CopiedFiles is passed here. Files go before
// folders, because a folder that still holds something can't be removed. The target itself stays
// set in the state.
int RemoveCopiedFiles(SetupState &state, const std::vector<std::string> &files)
{
    int removed = 0;
    for (const std::string &name : files) {
        std::error_code ec;
        // fs::remove answers false for a file that is already gone, so the count covers only files
        // really deleted.
        removed += fs::remove(state.targetFolder + "/" + name, ec) ? 1 : 0;
    }
    // Walks backwards because the list runs from the outermost level inwards: with "/a/b" and
    // "/a/b/c", the inner one must go first or the outer one would not be empty.
    for (auto folder = state.madeFolders.rbegin(); folder != state.madeFolders.rend(); ++folder) {
        std::error_code ec;
        fs::remove(*folder, ec); // only while empty
    }
    state.madeFolders.clear();
    Log::Printf(
        "Setup: the %d files copied to %s were removed\n", removed, state.targetFolder.c_str());
    return removed;
}

bool WriteRegistryValues(const SetupState &state)
{
    ProductKeyName key;
    bool ok = WriteProductValue(key, "InstallPath", state.targetFolder.c_str());
    // The call stands before "&& ok" so that it runs even after an earlier failure. The other way
    // round, the first failed write would skip the rest.
    ok = WriteProductValue(key, "CDPath", state.drive.c_str()) && ok;
    ok = WriteProductValue(key, "Version", state.version.c_str()) && ok;
    std::string command = state.targetFolder + "/" + UninstallFile;
    ok = WriteUninstallEntry(ProductName, command.c_str()) && ok;
    if (!ok) {
        Log::Printf("Setup: the registry values could not all be written\n");
    }
    return ok;
}

// Call it after the copy: whether a link runs its target or opens it as a document is decided from
// the file's mode at this moment. As with the registry values, each entry is attempted even when
// an earlier one failed.
bool CreateShortcuts(const SetupState &state, bool desktopShortcut)
{
    const std::string &t = state.targetFolder;
    const std::string icon = t + "/" + IconFile;
    const char *folder = ProgramsFolderName;
    bool ok = CreateProgramsLink(folder, "Tetherix Demo", t + "/" + GameFile, t, icon, 0);
    ok = CreateProgramsUrl(folder, "Tetherix Web Site", HomepageAddress) && ok;
    ok = CreateProgramsLink(folder, "Play Tetherix Demo Online with GameSpy Arcade",
             t + "/" + MatchgateFile, t, icon, 0)
        && ok;
    // The empty argument is the working folder: the documents and the uninstaller get none, while
    // the game's own links start in the target folder.
    ok = CreateProgramsLink(folder, "View ReadMe", t + "/" + ReadMeFile, {}, icon, 0) && ok;
    ok = CreateProgramsLink(folder, "Tetherix UserGuide", t + "/" + UserGuideFile, {}, icon, 0)
        && ok;
    ok = CreateProgramsLink(folder, "Uninstall Tetherix Demo", t + "/" + UninstallFile, {}, icon, 0)
        && ok;
    if (desktopShortcut) {
        ok = CreateDesktopLink(DesktopLinkName, t + "/" + GameFile, t, icon, 0) && ok;
    }
    return ok;
}

// The steps depend on each other: the target must exist before the copy, and the files before the
// shortcuts. A failure ends the run at that step, and only a registry failure takes the copied
// files back.
InstallResult InstallWithoutDialogs(
    SetupState &state, const std::string &folder, bool desktopShortcut)
{
    if (PrepareTarget(state, folder) != PrepareResult::Ready) {
        Log::Printf("Folder Error: %s\n", folder.c_str());
        return InstallResult::FolderError;
    }
    std::unique_ptr<CopyJob> job = MakeCopyJob(state);
    // The callback is empty because nobody watches the progress. If Start answers false, Wait is
    // not called.
    if (!job->Start([](CopyJob::Notice, const std::string &, std::uint64_t) {})
        || job->Wait() != CopyJob::Outcome::Done) {
        Log::Printf("Error installing files\n");
        return InstallResult::CopyFailed;
    }
    if (!WriteRegistryValues(state)) {
        Log::Printf("%s\n", RegistryErrorText);
        RemoveCopiedFiles(state, job->CopiedFiles());
        return InstallResult::RegistryFailed;
    }
    // The result is dropped on purpose: an install without some of its shortcuts still counts as
    // installed.
    CreateShortcuts(state, desktopShortcut);
    return InstallResult::Installed;
}

bool StartGame(const SetupState &state)
{
    // The target is passed twice, as the program's path and as the folder it starts in.
    return shell::Start({ state.targetFolder + "/" + GameFile }, state.targetFolder);
}

bool OpenHomepage()
{
    return shell::Open(HomepageAddress);
}

// Answers true only for a regular file whose owner may execute it. A missing file or a failed
// status query gives false, so the offer is simply not made.
bool HasMatchmakingInstaller(const SetupState &state)
{
    std::error_code ec;
    fs::file_status st = fs::status(state.sourceFolder + "/" + MatchmakingInstaller, ec);
    return !ec && fs::is_regular_file(st)
        && (st.permissions() & fs::perms::owner_exec) != fs::perms::none;
}

bool StartMatchmakingInstaller(const SetupState &state)
{
    return shell::Start({ state.sourceFolder + "/" + MatchmakingInstaller });
}

} // namespace setup
