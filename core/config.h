// The three settings trees with fixed schemas: the configuration file
// "Tetherix.cfg" (plus the two install values Setup leaves in the registry),
// one profile file per player in the folder "Player", and the arcade
// high-score table, which lives in memory for one run.
//
// The trees exchange values with the front end's pages and the active
// control bindings through the small interfaces below, which the front end
// implements; so this builds and tests without it.
#pragma once

#include "core/controls.h"
#include "core/settings.h"

#include <cstdint>
#include <optional>
#include <string>

// The registry key Setup writes and the game reads, under the local machine.
inline constexpr const char *ProductRegistryKey = "Software\\Ashgrove Works\\Tetherix Demo";
inline constexpr const char *ConfigFileName = "Tetherix.cfg";
inline constexpr const char *ProfileFolder = "Player";

// ---- what the front end exchanges ----

// One mode page of the cockpit (King, Demolition, Deathmatch).
struct ModePageValues {
    std::optional<std::int16_t> lives, opponents, timeLimit, level;
};

// The configuration's game values. StoreFromGame asks the front end to set
// every field it holds; ApplyToGame hands over only the fields present in the
// tree (never resolution, which takes effect at the next start, nor language).
struct ConfigValues {
    std::optional<float> cockpitZoom;
    std::optional<std::int16_t> gameMode, networkMode, playerMode;
    ModePageValues king, demolition, deathmatch;
    std::optional<float> musicVolume, soundFXVolume, brightness;
    std::optional<bool> enableLaunch, enableAttract, autoZoom;
    std::optional<std::int16_t> resolution, detail, language; // display page
    std::optional<std::int32_t> netPort;                      // host page
    std::optional<std::int16_t> netMaxPlayers;
    std::optional<std::string> netAddress; // join page
};

class ConfigFrontEnd {
public:
    virtual ~ConfigFrontEnd() = default;
    virtual void GetConfigValues(ConfigValues &values) = 0;
    virtual void SetConfigValues(const ConfigValues &values) = 0;
};

// Key codes, mouse buttons (8 = none) and joystick buttons (16 = none) by
// action, and the wheel and hat usages. Same rule as ConfigValues: filled
// whole when storing, only what the tree holds when applying.
struct ProfileBindings {
    std::optional<std::int16_t> key[ControlActionCount];
    std::optional<std::int16_t> mouse[ControlActionCount];
    std::optional<std::int16_t> button[ControlActionCount];
    std::optional<std::int16_t> mouseWheel, buttonPov;
};

class ProfileFrontEnd {
public:
    virtual ~ProfileFrontEnd() = default;
    // The controls page: -1 keyboard and mouse, 0..3 a joystick.
    virtual std::int16_t ControlsController() = 0;
    virtual bool ControlsForce() = 0;
    virtual void GetBindings(ProfileBindings &bindings) = 0; // the active bindings

    // Selects the player on the player page and makes the name the network
    // player name.
    virtual void SelectPlayer(const char *name) = 0;
    virtual void SetControlsController(std::int16_t controller) = 0;
    virtual void EnableJoystick(int index, bool enable) = 0;
    virtual void SetControlsForce(bool on) = 0;
    // joystick is the profile's controller value, so it may be -1 (none).
    virtual void SetForceFeedback(int joystick, bool on) = 0;
    virtual void SetBindings(const ProfileBindings &bindings) = 0;
};

class HighScoreFrontEnd {
public:
    virtual ~HighScoreFrontEnd() = default;
    // Row 0..7 of the high-score page; false when the page has no such row.
    virtual bool GetRow(int row, std::string &name, std::int32_t &score) = 0;
    virtual void SetRow(int row, const char *name, std::int32_t score) = 0;
    virtual std::int16_t UnlockedLevel() = 0;
    virtual void SetUnlockedLevel(std::int16_t level) = 0;
};

// ---- the trees ----

class Config : public SettingsRoot {
public:
    Config();
    using SettingsRoot::Load;
    using SettingsRoot::Save;
    // Reads CDPath and Version from the registry (a value that does not fit
    // leaves its field as it was), then loads "Tetherix.cfg". False when the
    // file is missing or does not load.
    bool Load();
    // False when the file cannot be written, or after a processor fault.
    bool Save();
    // Start-up: the measured detail level and the system's language code
    // become "Detail" and "Language" unless the last Load took them from the
    // settings file, whose values win; so the file is read only once.
    void SetMeasured(std::int16_t detail, std::int16_t language);
    void StoreFromGame(ConfigFrontEnd &frontEnd);
    void ApplyToGame(ConfigFrontEnd &frontEnd);

    // Beside the tree, never written to its file.
    char CDPath[4] = ".";
    char Version[4] = "";
    std::uint8_t LocalPlayerInfo[16] = {}; // handed to the network as is
};

// "Player\\" + the name + ".plr". Letters, digits, blanks and !&()+-=[]^_{}~
// stay as they are; every other byte becomes '%' and two upper-case hex
// digits, so no name leaves the folder and two names never share a file.
std::string ProfileFileName(const char *name);

class Profile : public SettingsRoot {
public:
    Profile();
    using SettingsRoot::Load;
    using SettingsRoot::Save;
    // False for a null name or a missing file, and for a damaged one: one
    // that does not load, or holds no player name (then the tree holds the
    // defaults under the file's own name).
    bool Load(const char *name);
    // The profile file at that path (as a listing gives it), as Load.
    bool LoadFile(const char *path);
    // Writes the file of "Player0/Name"; false when the name is empty, the
    // file cannot be written, or after a processor fault.
    bool Save();
    void Reset(); // the values of DefaultProfile
    void StoreFromGame(ProfileFrontEnd &frontEnd);
    void ApplyToGame(ProfileFrontEnd &frontEnd);

    static bool Exists(const char *name);
    static bool Delete(const char *name);
    // Listing the profile files, one global listing at a time: FindFirst
    // starts it; ReadNextName loads the next file into the scratch profile and
    // gives its name (null when that file cannot be read), false after the
    // last. The name stays valid until the next read.
    static bool FindFirst();
    static bool ReadNextName(const char *&name);
    // The same, with the path of the file read ("Player\\" and its name),
    // which may differ from the file the name would be saved to.
    static bool ReadNextName(const char *&name, std::string &path);
    static void EndFind();

private:
    bool LoadFrom(const std::string &path);
};

class HighScores : public SettingsRoot {
public:
    HighScores();
    using SettingsRoot::Load;
    using SettingsRoot::Save;
    bool Load() { return false; } // the table is never kept in a file
    bool Save() { return false; }
    void StoreFromGame(HighScoreFrontEnd &frontEnd);
    void ApplyToGame(HighScoreFrontEnd &frontEnd);
};

// The display mode index for start-up: "Resolution" when it names a mode of
// the table (0..9), else 2.
int StartupModeIndex(const SettingGroup &config);

// The global trees, made and destroyed by the start-up in its fixed order:
// CreateProfileDefaults makes DefaultProfile and the scratch profile that
// ReadNextName loads into, CreateConfigGlobals TheConfig, CurrentProfile and
// TheHighScores. Each Destroy deletes what its Create made, in reverse.
extern Config *TheConfig;
extern Profile *DefaultProfile;
extern Profile *CurrentProfile;
extern HighScores *TheHighScores;
void CreateProfileDefaults();
void CreateConfigGlobals();
void DestroyConfigGlobals();
void DestroyProfileDefaults();
