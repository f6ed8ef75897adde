// Special folders, process starts through posix_spawn, the mount table and
// the window search over X11.
#include "platform/shell/shell.h"

#include "platform/system/system.h"

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <limits.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Answers the program's questions to the desktop: where the user's folders are, which volumes are
// mounted, whether a window is open, and what the user replies to a question; it also starts other
// programs. Folder look-ups go from environment variables to defaults below the home folder, and
// an empty string means there is no answer. Start and Open share Spawn, which leaves a background
// thread waiting for the child. Volumes are parsed from the mount table's text first and get their
// labels afterwards. The window search opens its own X connection and swaps the process-wide error
// handler while it runs.
extern char **environ;

namespace platform::shell {

namespace {

// A relative path counts as unset, since it would depend on the current folder. The empty result
// sends the callers to their defaults.
std::string AbsoluteEnv(const char *name)
{
    const char *v = std::getenv(name);
    return (v && v[0] == '/') ? std::string(v) : std::string();
}

// One line of user-dirs.dirs: XDG_DESKTOP_DIR="$HOME/Desktop". The value is
// either an absolute path or starts with $HOME/.
std::string UserDir(const char *key)
{
    std::string config = ConfigFolder();
    if (config.empty()) {
        return {};
    }
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    std::string prefix = std::string(key) + "=\"";
    while (std::getline(in, line)) {
        // The prefix is compared first: an empty line fails there and never reaches back(), which
        // needs a character.
        if (line.compare(0, prefix.size(), prefix) != 0 || line.back() != '"') {
            continue;
        }
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        std::string out;
        for (std::size_t i = 0; i < value.size(); i++) {
            if (value[i] == '\\' && i + 1 < value.size()) {
                out += value[++i];
            } else {
                out += value[i];
            }
        }
        // Cutting 5 characters removes $HOME but keeps the slash, so $HOME/Desktop with home
        // /home/u becomes /home/u/Desktop.
        if (out.compare(0, 6, "$HOME/") == 0 || out == "$HOME") {
            out = HomeFolder() + out.substr(5);
        }
        // The first matching line decides. A relative path or a bare / gives an empty result, and
        // DesktopFolder then uses its default.
        return out.size() > 1 && out[0] == '/' ? out : std::string();
    }
    return {};
}

// Waits for the child in the background so that it leaves no zombie.
void Reap(pid_t pid)
{
    // The pid is captured by value because the detached thread outlives this call. A wait broken
    // off by a signal is repeated.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    }).detach();
}

// The arguments reach the program as they are, with no shell between, so blanks and quotes need no
// escaping. True says that the child was started, not how it ended.
bool Spawn(const std::vector<std::string> &argv, const std::string &workingFolder, bool searchPath)
{
    if (argv.empty() || argv[0].empty()) {
        return false;
    }
    std::vector<char *> args;
    for (const std::string &a : argv) {
        // The spawn calls want pointers to non-const characters. They point into argv's strings,
        // which stay in place until the call is over.
        args.push_back(const_cast<char *>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workingFolder.empty()) {
        // The folder changes in the child only; this process keeps its own.
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    }
    pid_t pid = 0;
    int rc = searchPath ? ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                        : ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // The spawn calls return the error number instead of setting errno, so rc is what gets
        // printed.
        LogLine("Shell: cannot start %s (%s)\n", argv[0].c_str(), std::strerror(rc));
        return false;
    }
    Reap(pid);
    return true;
}

// Mount-table fields escape blanks, tabs, newlines and backslashes as octal.
std::string Unescape(const std::string &s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); i++) {
        // A first digit of at most 3 keeps the result within a byte. For \040 it is 0 * 64 + 4 * 8
        // + 0 = 32, a blank.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3') {
            out += static_cast<char>(
                (s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Keeps network shares and file systems on a device node. This drops kernel file systems such as
// proc and tmpfs, whose source is no /dev/ path, and squashfs images even when they have a loop
// device.
bool UserFileSystem(const std::string &type, const std::string &source)
{
    static const char *const Network[] = { "nfs", "nfs4", "cifs", "smb3", "sshfs", "fuse.sshfs" };
    for (const char *n : Network) {
        if (type == n) {
            return true;
        }
    }
    return source.compare(0, 5, "/dev/") == 0 && type != "devtmpfs" && type != "squashfs";
}

// udev writes the unsafe characters of a label as \xHH in its link names.
std::string UnescapeHex(const std::string &s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x'
            && std::isxdigit(static_cast<unsigned char>(s[i + 2]))
            && std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
            // Both digits were checked above, so stoi cannot throw here; \x20 becomes a blank.
            out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The label of a block device from udev's /dev/disk/by-label links; empty
// when it has none.
std::string LabelOf(const std::string &device)
{
    char resolved[PATH_MAX];
    // Device names can be links themselves, so both sides are resolved before they are compared.
    if (!::realpath(device.c_str(), resolved)) {
        return {};
    }
    std::string folder = "/dev/disk/by-label";
    std::string found;
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (dirent *e = ::readdir(dir)) {
            char target[PATH_MAX];
            std::string link = folder + "/" + e->d_name;
            if (e->d_name[0] != '.' && ::realpath(link.c_str(), target)
                && std::strcmp(target, resolved) == 0) {
                found = UnescapeHex(e->d_name);
                break;
            }
        }
        ::closedir(dir);
    }
    return found;
}

bool HasClassAndTitle(Display *display, ::Window w, const char *className, const char *title)
{
    XClassHint hint {};
    bool classOk = false;
    if (XGetClassHint(display, w, &hint)) {
        // Either half of the class hint may match: the instance name or the class name.
        classOk = (hint.res_name && std::strcmp(hint.res_name, className) == 0)
            || (hint.res_class && std::strcmp(hint.res_class, className) == 0);
        // Xlib allocates both strings for the caller, so they are freed before any return.
        if (hint.res_name) {
            XFree(hint.res_name);
        }
        if (hint.res_class) {
            XFree(hint.res_class);
        }
    }
    if (!classOk) {
        return false;
    }
    // The title: the UTF-8 name of today's window managers, else WM_NAME.
    bool titleOk = false;
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // The length is in units of 4 bytes, so up to 4096 bytes of title are read. A property of
    // another type than UTF8_STRING yields no text to compare.
    if (XGetWindowProperty(
            display, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data)
            == Success
        && data) {
        titleOk = std::string(reinterpret_cast<char *>(data), count) == title;
        XFree(data);
    }
    char *name = nullptr;
    // WM_NAME is also tried when the UTF-8 name exists but differs.
    if (!titleOk && XFetchName(display, w, &name) && name) {
        titleOk = std::strcmp(name, title) == 0;
        XFree(name);
    }
    return titleOk;
}

// Top-level windows sit below the root, or one or two levels further down
// inside a window manager's frames.
bool Search(Display *display, ::Window w, int depth, const char *className, const char *title)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &n)) {
        return false;
    }
    bool found = false;
    for (unsigned i = 0; i < n && !found; i++) {
        XWindowAttributes attributes {};
        // A window can close between the tree query and this one, and is then passed over. Windows
        // that bypass the window manager, such as menus and tooltips, are skipped with all below
        // them.
        if (!XGetWindowAttributes(display, children[i], &attributes)
            || attributes.override_redirect) {
            continue;
        }
        // The window itself is tested before its children. Starting from the root with depth 2,
        // this reaches three levels: the root's children and two below them.
        found = HasClassAndTitle(display, children[i], className, title)
            || (depth > 0 && Search(display, children[i], depth - 1, className, title));
    }
    if (children) {
        XFree(children);
    }
    return found;
}

// Xlib's default handler would end the program on such an error.
int IgnoreXError(Display *, XErrorEvent *)
{
    return 0; // a window that went away while we looked
}

} // namespace

std::string HomeFolder()
{
    return AbsoluteEnv("HOME");
}

// The result is empty when neither variable holds an absolute path, so callers must test it before
// adding to it.
std::string DataFolder()
{
    std::string xdg = AbsoluteEnv("XDG_DATA_HOME");
    if (!xdg.empty()) {
        return xdg;
    }
    std::string home = HomeFolder();
    return home.empty() ? home : home + "/.local/share";
}

std::string ConfigFolder()
{
    std::string xdg = AbsoluteEnv("XDG_CONFIG_HOME");
    if (!xdg.empty()) {
        return xdg;
    }
    std::string home = HomeFolder();
    return home.empty() ? home : home + "/.config";
}

std::string DesktopFolder()
{
    std::string dir = UserDir("XDG_DESKTOP_DIR");
    if (!dir.empty()) {
        return dir;
    }
    std::string home = HomeFolder();
    return home.empty() ? home : home + "/Desktop";
}

std::string TempFolder()
{
    std::string dir = AbsoluteEnv("TMPDIR");
    return dir.empty() ? std::string("/tmp") : dir;
}

std::string ProgramPath()
{
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return {};
    }
    // readlink writes no terminator, so the length has to come from its result.
    return std::string(path, static_cast<std::size_t>(n));
}

bool Start(const std::vector<std::string> &argv, const std::string &workingFolder)
{
    // Without a PATH search, argv[0] must be a path to the program.
    return Spawn(argv, workingFolder, false);
}

bool Open(const std::string &address)
{
    // The address is a single argument whatever it contains, and xdg-open is looked up in PATH.
    return Spawn({ "xdg-open", address }, {}, true);
}

std::vector<Volume> VolumesFromMountInfo(const std::string &text)
{
    // id parent major:minor root mount-point options [optional...] - type source super
    std::vector<Volume> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) {
            f.push_back(w);
        }
        // The number of optional fields varies, so the lone dash after them has to be found; 0
        // means none. In "36 35 8:1 / /mnt rw shared:1 - ext4 /dev/sda1 rw" it is field 7, the
        // type is field 8 and the source field 9.
        std::size_t dash = 0;
        for (std::size_t i = 6; i < f.size(); i++) {
            if (f[i] == "-") {
                dash = i;
                break;
            }
        }
        if (f.size() < 7 || dash == 0 || dash + 2 >= f.size()) {
            continue;
        }
        // Unescaping waits until the line is split, or a blank in a name would break it into two
        // fields.
        std::string type = f[dash + 1], source = Unescape(f[dash + 2]);
        if (f[3] != "/" || !UserFileSystem(type, source)) {
            continue; // bind mounts of a sub-folder show up where they came from
        }
        Volume v { Unescape(f[4]), {}, source };
        bool seen = false;
        for (const Volume &o : out) {
            // Of several mounts on one folder, the first listed is kept.
            seen = seen || o.mountPoint == v.mountPoint;
        }
        if (seen) {
            continue;
        }
        std::size_t slash = source.rfind('/');
        // A provisional label from the end of the source: /dev/sda1 gives sda1. MountedVolumes
        // replaces it when the device has a real label.
        v.label = slash == std::string::npos ? source : source.substr(slash + 1);
        out.push_back(v);
    }
    return out;
}

std::vector<Volume> MountedVolumes()
{
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<Volume> volumes = VolumesFromMountInfo(text.str());
    for (Volume &v : volumes) {
        std::string label = LabelOf(v.device);
        if (!label.empty()) {
            v.label = label;
        }
    }
    return volumes;
}

bool FindTopWindow(const char *className, const char *title)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        return false;
    }
    // The handler belongs to the whole process, not to this connection, so the old one is put back
    // below.
    auto old = XSetErrorHandler(IgnoreXError);
    bool found = Search(display, DefaultRootWindow(display), 2, className, title);
    // Errors arrive late; this waits for the outstanding ones while the ignoring handler is still
    // in place.
    XSync(display, False);
    XSetErrorHandler(old);
    XCloseDisplay(display);
    return found;
}

bool AskYesNo(const char *text, const char *caption)
{
    // Test runs have nobody to answer, so the question is logged and taken as yes.
    if (TestMode()) {
        LogLine("MessageBox [%s]: %s\n", caption, text);
        return true;
    }
    const SDL_MessageBoxButtonData buttons[] = {
        { SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes" },
        { SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No" },
    };
    SDL_MessageBoxData box {};
    box.flags = SDL_MESSAGEBOX_WARNING;
    box.title = caption;
    box.message = text;
    box.numbuttons = 2;
    box.buttons = buttons;
    int pressed = 0;
    // A box that cannot be shown counts as no, and so does one closed without a button, since only
    // the id 1 of Yes is accepted.
    if (SDL_ShowMessageBox(&box, &pressed) != 0) {
        LogLine("Shell: no message box (%s)\n", SDL_GetError());
        return false;
    }
    return pressed == 1;
}

std::string PrivateTempFolder(const std::string &prefix)
{
    // A slash would put the folder somewhere else than directly below the temporary folder.
    if (prefix.empty() || prefix.find('/') != std::string::npos) {
        return {};
    }
    std::string path = TempFolder() + "/" + prefix + "-" + std::to_string(::getuid());
    // A folder left by an earlier run is accepted here and must pass the checks below.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    struct stat st { };
    // lstat does not follow links, so a symbolic link fails the folder test even if it leads to a
    // good folder. Any right for group or others also refuses it: 0755 & 077 is 055, while 0700
    // gives 0.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 077) != 0) {
        LogLine("Shell: %s is not a private folder of this user\n", path.c_str());
        return {};
    }
    return path;
}

} // namespace platform::shell
