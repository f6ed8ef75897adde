// The desktop shell as the installer programs see it: the user's special
// folders (XDG), programs and addresses started without a shell, the
// mounted file systems, a search for a running program's window, and a
// question box with Yes and No.
#pragma once

#include <string>
#include <vector>

namespace platform::shell {

// The user's folders. Relative XDG values are ignored, as the XDG rules ask.
// Each is empty when neither its variable nor $HOME is known.
std::string HomeFolder();    // $HOME
std::string DataFolder();    // $XDG_DATA_HOME, else $HOME/.local/share
std::string ConfigFolder();  // $XDG_CONFIG_HOME, else $HOME/.config
std::string DesktopFolder(); // XDG_DESKTOP_DIR of user-dirs.dirs, else $HOME/Desktop
std::string TempFolder();    // $TMPDIR when absolute, else /tmp
// The running program's own file (absolute); empty when unknown.
std::string ProgramPath();

// Starts program argv[0] (a path, not searched for) with the arguments
// argv[1...] in the working folder (none: the caller's), at normal priority,
// without waiting for it; the child is reaped when it ends. False when it
// cannot start (the program is missing or not executable).
bool Start(const std::vector<std::string> &argv, const std::string &workingFolder = {});
// Opens an address or a file with the user's preferred program: "xdg-open"
// found on PATH, given the address as its one argument.
bool Open(const std::string &address);

// The mounted file systems that hold files of the user's (block devices and
// the usual network file systems), in mount order, without the kernel's own.
struct Volume {
    std::string mountPoint; // "/", "/home", "/media/usb"
    std::string label;      // the file system's label, else the device's name
    std::string device;     // "/dev/sda1", "server:/export"
};
std::vector<Volume> MountedVolumes();
// Parses the text of /proc/self/mountinfo (tests).
std::vector<Volume> VolumesFromMountInfo(const std::string &text);

// True when a top-level window of that X11 class (either half of WM_CLASS)
// and title exists on the display; false without a display.
bool FindTopWindow(const char *className, const char *title);

// A warning box with Yes and No; true on Yes. Without a display it answers
// No; in test mode (TETHERIX_TEST=1) it is logged and answered Yes at once.
bool AskYesNo(const char *text, const char *caption);

// A folder of the user's own under the temporary folder, named prefix, a
// dash and the user's number, made with mode 0700 when missing. Refused
// (empty) when the name is taken by anything else: a link, another user's
// folder, one that others may enter.
std::string PrivateTempFolder(const std::string &prefix);

} // namespace platform::shell
