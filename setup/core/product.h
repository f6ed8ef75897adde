// What the installer and the uninstaller agree on: the product's names, the
// files an installation holds, its registry values and its shortcuts.
#pragma once

#include <string>

namespace setup {

constexpr const char *MakerName = "Ashgrove Works";
constexpr const char *ProductName = "Tetherix Demo";
constexpr const char *ProductVersion = "1.0";
constexpr const char *SetupCaption = "Tetherix Setup";
// The folder an installation goes into, below the chosen parent.
constexpr const char *FolderSuffix = "/Tetherix Demo";

// The maker's web site (the Homepage button and the web-site shortcut) and
// the matchmaking service's launch page for this game.
constexpr const char *HomepageAddress = "https://www.ashgroveworks.example/tetherix/";
constexpr const char *LaunchAddress
    = "http://www.matchgate.example/features/launch.asp?svcname=tetherixd&distID=831";

// The installed files, copied from the medium in this order. The game's
// music files are the ones its game data names.
constexpr const char *MatchgateFile = "Matchgate";
constexpr const char *ReadMeFile = "ReadMe.txt";
constexpr const char *GameFile = "TetherixDemo";
constexpr const char *GameDataFile = "Tetherix.gdt";
constexpr const char *UninstallFile = "Uninstall";
constexpr const char *UserGuideFile = "UserGuide.rtf";
constexpr const char *IconFile = "Tetherix.png";
constexpr const char *InstalledFiles[] = {
    MatchgateFile, ReadMeFile, GameFile, GameDataFile,
    "Game1.wav", // the music of a match
    "Game2.wav", "Summary.wav",
    "Cockpit.wav",       // the music of the front end
    "TetherixIntro.avi", // the intro movie, which the game finds in its folder
    UninstallFile, UserGuideFile,
    IconFile, // for the menu entries
};
// The game's settings file, removed before a new copy so that it starts
// with its defaults.
constexpr const char *SettingsFile = "Tetherix.cfg";
// The matchmaking service's own installer, on the medium beside Setup.
constexpr const char *MatchmakingInstaller = "GSASetup";

// The game's window, by which a running game is recognised.
constexpr const char *GameWindowClass = "GantsWindow";
constexpr const char *GameWindowTitle = "Tetherix Demo";

// Registry paths under the local-machine root.
constexpr const char *UninstallRoot = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
std::string ProductKeyPath(); // "Software\Ashgrove Works\Tetherix Demo"
std::string UninstallKeyPath();

// The product key of the registry; fixed fields, as a name pair.
struct ProductKeyName {
    char maker[260] = {};
    char product[260] = {};
    ProductKeyName();
    // Reads a text value of the product key into buffer (260 bytes); false
    // when the key or value is missing or does not fit.
    bool ReadValue(const char *name, char *buffer) const;
};

// Sets a text value of the product key, creating the maker and product keys
// when missing. False on any failure.
bool WriteProductValue(const ProductKeyName &key, const char *name, const char *text);
// The entry of the installed programs' list: its name and its removal command.
bool WriteUninstallEntry(const char *displayName, const char *command);

// The menu folder's and the desktop shortcut's names.
constexpr const char *ProgramsFolderName = "Tetherix Demo";
constexpr const char *DesktopLinkName = "Tetherix Demo";

} // namespace setup
