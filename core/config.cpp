// The configuration, player profiles and high scores: their schemas, files,
// registry values and the exchange with the front end.
#include "core/config.h"

#include "core/app.h"
#include "core/file.h"
#include "core/log.h"
#include "core/text.h"
#include "platform/registry/registry.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

namespace registry = platform::registry;

namespace {

// Holds the schemas of the settings trees and moves their values between files, memory and the
// front end. Each constructor adds its settings with their defaults, loading replaces values from
// a file, and StoreFromGame and ApplyToGame exchange them with the front end by path.
// ForEachConfigValue and ForEachBinding list the shared paths once for both directions, and those
// paths must match the names the constructors add. CreateProfileDefaults has to run before
// Profile::Reset or the profile listing can give useful results, since both rely on the trees it
// makes.
const char *const ControlActionNames[ControlActionCount] = {
    "Torch",
    "Cannon",
    "Cluster",
    "Missile",
    "Mine",
    "Bomb",
    "Weapon",
    "Fire",
    "Brake",
    "Forward",
    "Reverse",
    "Left",
    "Right",
    "Prev",
    "Select",
    "Next",
    "Remove",
    "Hyperspace",
    "Camera",
    "HUD",
    "Chat",
};

} // namespace

// action must lie in 0..ControlActionCount - 1, as it indexes the table directly. The same names
// end the setting paths, so renaming one changes where its bindings are stored.
const char *ControlActionName(int action)
{
    return ControlActionNames[action];
}

Config *TheConfig = nullptr;
Profile *DefaultProfile = nullptr;
Profile *CurrentProfile = nullptr;
HighScores *TheHighScores = nullptr;

namespace {

// The profile ReadNextName loads each file of the search into.
Profile *ScratchProfile = nullptr;

constexpr int HighScoreRows = 8;
constexpr int ModeCount = 10;
constexpr int DefaultModeIndex = 2;

// Nothing may be saved once a processor fault was caught: memory may be
// corrupt, and a bad save would outlive the run.
bool SavingAllowed()
{
    return !AppFaulted();
}

std::string BindingPath(const char *column, int action)
{
    // Column and action give one path: "Key" with action 7 gives "Player0/KeyFire".
    return std::string("Player0/") + column + ControlActionNames[action];
}

void AddModeGroup(SettingGroup &root, const char *name)
{
    SettingGroup *g = root.AddGroup(name);
    g->AddShort("Lives", 0);
    g->AddShort("Opponents", 2);
    g->AddShort("TimeLimit", 10);
    g->AddShort("Level", 1);
}

// Writes a value into the tree when the front end gave one.
void Put(SettingGroup &t, const char *path, const std::optional<float> &v)
{
    if (v) {
        t.SetFloat(path, *v);
    }
}
// The optional's type picks the overload and so the setter, which is why a field's type in
// ConfigValues or ProfileBindings has to agree with the type the constructor added under that
// path.
void Put(SettingGroup &t, const char *path, const std::optional<std::int16_t> &v)
{
    if (v) {
        t.SetShort(path, *v);
    }
}
void Put(SettingGroup &t, const char *path, const std::optional<std::int32_t> &v)
{
    if (v) {
        t.SetInt(path, *v);
    }
}
void Put(SettingGroup &t, const char *path, const std::optional<bool> &v)
{
    if (v) {
        t.SetBool(path, *v);
    }
}
void Put(SettingGroup &t, const char *path, const std::optional<std::string> &v)
{
    if (v) {
        t.SetString(path, v->c_str());
    }
}

// Takes a value from the tree when it holds one of that type.
void Take(const SettingGroup &t, const char *path, std::optional<float> &v)
{
    float x;
    if (t.GetFloat(path, x)) {
        v = x;
    }
}
void Take(const SettingGroup &t, const char *path, std::optional<std::int16_t> &v)
{
    std::int16_t x;
    if (t.GetShort(path, x)) {
        v = x;
    }
}
void Take(const SettingGroup &t, const char *path, std::optional<std::int32_t> &v)
{
    std::int32_t x;
    if (t.GetInt(path, x)) {
        v = x;
    }
}
void Take(const SettingGroup &t, const char *path, std::optional<bool> &v)
{
    bool x;
    if (t.GetBool(path, x)) {
        v = x;
    }
}
void Take(const SettingGroup &t, const char *path, std::optional<std::string> &v)
{
    const char *x;
    if (t.GetString(path, x)) {
        v = x;
    }
}

// The fields both directions share, as (path, member) pairs walked by fn.
template <typename Values, typename Fn> void ForEachConfigValue(Values &v, Fn fn)
{
    // Resolution and Language are not in this list: StoreFromGame writes them itself and
    // ApplyToGame does not hand them over. A value added here takes part in both directions.
    fn("CockpitZoom", v.cockpitZoom);
    fn("GameMode", v.gameMode);
    fn("NetworkMode", v.networkMode);
    fn("PlayerMode", v.playerMode);
    auto mode = [&](const char *group, auto &page) {
        std::string g(group);
        // The joined path, such as "King/Lives", is a temporary that lives only until fn returns,
        // so fn must not keep the pointer.
        fn((g + "/Lives").c_str(), page.lives);
        fn((g + "/Opponents").c_str(), page.opponents);
        fn((g + "/TimeLimit").c_str(), page.timeLimit);
        fn((g + "/Level").c_str(), page.level);
    };
    mode("King", v.king);
    mode("Demolition", v.demolition);
    mode("Deathmatch", v.deathmatch);
    fn("MusicVolume", v.musicVolume);
    fn("SoundFXVolume", v.soundFXVolume);
    fn("Brightness", v.brightness);
    fn("EnableLaunch", v.enableLaunch);
    fn("EnableAttract", v.enableAttract);
    fn("AutoZoom", v.autoZoom);
    fn("Detail", v.detail);
    fn("NetHost/Port", v.netPort);
    fn("NetHost/MaxPlayers", v.netMaxPlayers);
    fn("NetJoin/Address", v.netAddress);
}

template <typename Bindings, typename Fn> void ForEachBinding(Bindings &b, Fn fn)
{
    for (int i = 0; i < ControlActionCount; i++) {
        fn(BindingPath("Key", i).c_str(), b.key[i]);
    }
    for (int i = 0; i < ControlActionCount; i++) {
        fn(BindingPath("Mou", i).c_str(), b.mouse[i]);
    }
    fn("Player0/MouWheel", b.mouseWheel);
    for (int i = 0; i < ControlActionCount; i++) {
        fn(BindingPath("But", i).c_str(), b.button[i]);
    }
    fn("Player0/ButPOV", b.buttonPov);
}

bool OpenAndLoad(SettingsRoot &tree, const char *path)
{
    File file;
    if (!file.OpenRead(path)) {
        return false;
    }
    return tree.Load(file);
}

// The old file stays whole unless the new one was written completely.
bool CreateAndSave(SettingsRoot &tree, const char *path)
{
    File file;
    if (!file.OpenReplacement(path)) {
        return false;
    }
    // Commit runs only after Save has succeeded, and a failed Commit also counts as a failed save.
    return tree.Save(file) && file.Commit();
}

} // namespace

// ---- Config ----

Config::Config()
{
    AddString("LastPlayer", nullptr);
    AddFloat("CockpitZoom", 0.6f);
    AddShort("GameMode", 0);
    AddShort("NetworkMode", 0);
    AddShort("PlayerMode", 0);
    AddModeGroup(*this, "King");
    AddModeGroup(*this, "Demolition");
    AddModeGroup(*this, "Deathmatch");
    AddFloat("MusicVolume", 0.7f);
    AddFloat("SoundFXVolume", 0.9f);
    AddFloat("Brightness", 1.0f);
    AddBool("EnableLaunch", true);
    AddBool("EnableAttract", true);
    AddBool("Future", false);
    AddBool("AutoZoom", false);
    AddShort("Resolution", 2);
    AddShort("Detail", -1);
    AddShort("Language", 0);
    SettingGroup *host = AddGroup("NetHost");
    host->AddInt("Port", 27940);
    host->AddShort("MaxPlayers", 4);
    AddGroup("NetJoin")->AddString("Address", nullptr);
}

bool Config::Load()
{
    registry::Key key;
    registry::Status status
        = registry::OpenKey(registry::Root::LocalMachine, ProductRegistryKey, key);
    if (status == registry::Status::Ok) {
        // size is set anew for each buffer, so that the second query starts from Version's own
        // capacity whatever the first one left in it.
        std::uint32_t size = sizeof CDPath;
        registry::QueryString(key, "CDPath", CDPath, size);
        size = sizeof Version;
        registry::QueryString(key, "Version", Version, size);
        registry::CloseKey(key);
    } else {
        // The installation check then fails; the log says why: the file
        // could not be read, or holds no values of the game.
        const std::string why = registry::StoreReadError();
        const std::string path = registry::StorePath();
        // An empty read error together with NotFound means the store was readable and only the key
        // is missing. Otherwise the read error is logged, or the status text when there is none.
        if (why.empty() && status == registry::Status::NotFound) {
            Log::Printf(
                "The registry file \"%s\" holds no key %s\n", path.c_str(), ProductRegistryKey);
        } else {
            Log::Printf("Unable to read the registry file \"%s\": %s\n", path.c_str(),
                why.empty() ? registry::StatusText(status) : why.c_str());
        }
    }
    // The registry part does not affect the result: a missing key is only logged, and the settings
    // file is loaded all the same.
    return OpenAndLoad(*this, ConfigFileName);
}

void Config::SetMeasured(std::int16_t detail, std::int16_t language)
{
    for (auto [name, value] :
        { std::pair { "Detail", detail }, std::pair { "Language", language } }) {
        Setting *node = FindChild(SettingType::Short, name);
        // LoadedFromFile tells a value read from the file apart from a default, even if the two
        // are equal, so this has to run after Load. With 3 measured, a file holding Detail 1 keeps
        // 1, and a file without Detail ends up with 3.
        if (node && !node->LoadedFromFile()) {
            static_cast<ShortSetting *>(node)->value = value;
        }
    }
}

bool Config::Save()
{
    if (!SavingAllowed()) {
        return false;
    }
    return CreateAndSave(*this, ConfigFileName);
}

void Config::StoreFromGame(ConfigFrontEnd &frontEnd)
{
    const char *player = nullptr;
    if (CurrentProfile && CurrentProfile->GetString("Player0/Name", player) && player[0]) {
        SetString("LastPlayer", player);
    }
    ConfigValues values;
    frontEnd.GetConfigValues(values);
    ForEachConfigValue(values, [this](const char *path, auto &v) { Put(*this, path, v); });
    // Stored apart from the shared list because ApplyToGame must not hand them back.
    Put(*this, "Resolution", values.resolution);
    Put(*this, "Language", values.language);
    SetBool("Future", false);
}

void Config::ApplyToGame(ConfigFrontEnd &frontEnd)
{
    // LastPlayer is read by the front end itself, Resolution only at start-up;
    // Future and Language go nowhere.
    ConfigValues values;
    ForEachConfigValue(values, [this](const char *path, auto &v) { Take(*this, path, v); });
    frontEnd.SetConfigValues(values);
}

int StartupModeIndex(const SettingGroup &config)
{
    std::int16_t mode = DefaultModeIndex;
    // A missing setting and one outside 0..9 both give the default: 9 stays 9, while 10 or -1
    // becomes 2.
    if (!config.GetShort("Resolution", mode) || mode < 0 || mode >= ModeCount) {
        return DefaultModeIndex;
    }
    return mode;
}

// ---- Profile ----

std::string ProfileFileName(const char *name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string path = std::string(ProfileFolder) + "\\";
    // A null name is treated as empty. The percent sign is itself encoded, so OwnName can undo the
    // codes: "A/b" gives "Player\A%2Fb.plr" and "50%" gives "Player\50%25.plr".
    for (const char *p = name ? name : ""; *p; p++) {
        // Unsigned, because a negative char would index outside hex: byte 0xE9 splits into 14 and
        // 9 and becomes "%E9".
        unsigned char c = static_cast<unsigned char>(*p);
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || (c != 0 && std::strchr(" !&()+-=[]^_{}~", c) != nullptr);
        if (keep) {
            path += static_cast<char>(c);
        } else {
            path += '%';
            path += hex[c >> 4];
            path += hex[c & 15];
        }
    }
    return path + ".plr";
}

Profile::Profile()
{
    SettingGroup *p = AddGroup("Player0");
    p->AddString("Name", nullptr);
    p->AddBool("Spectator", false);
    p->AddShort("Controller", -1);
    p->AddBool("Force", true);
    p->AddShort("Layout", 0);
    for (int i = 0; i < ControlActionCount; i++) {
        // Names are relative to the group p, so "Player0/" is not part of them. Prefix and action
        // name must be spelled as in BindingPath, or ForEachBinding would not find the setting.
        p->AddShort((std::string("Key") + ControlActionNames[i]).c_str(), DefaultControls[i].key);
    }
    for (int i = 0; i < ControlActionCount; i++) {
        p->AddShort((std::string("Mou") + ControlActionNames[i]).c_str(), DefaultControls[i].mouse);
    }
    p->AddShort("MouWheel", DefaultWheelUsage);
    for (int i = 0; i < ControlActionCount; i++) {
        p->AddShort(
            (std::string("But") + ControlActionNames[i]).c_str(), DefaultControls[i].button);
    }
    p->AddShort("ButPOV", DefaultPovUsage);
}

namespace {

// The player name a profile file is stored under: its name without the
// folder and ".plr", with ProfileFileName's %XX codes decoded.
std::string OwnName(const std::string &path)
{
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // taken.
    std::string file = path.substr(path.find_last_of("\\/") + 1);
    if (file.size() >= 4 && SameText(file.c_str() + file.size() - 4, ".plr")) {
        file.resize(file.size() - 4);
    }
    std::string name;
    for (std::size_t i = 0; i < file.size(); i++) {
        unsigned code = 0;
        // Decodes "A%2Fb" to "A/b". The isxdigit test is there because sscanf would skip a blank
        // or accept a sign before the digits. A code of 00 stays as text, so no zero byte gets
        // into the name.
        if (file[i] == '%' && i + 2 < file.size()
            && std::isxdigit(static_cast<unsigned char>(file[i + 1]))
            && std::sscanf(file.c_str() + i + 1, "%2x", &code) == 1 && code != 0) {
            name += static_cast<char>(code);
            i += 2;
        } else {
            name += file[i];
        }
    }
    return name;
}

} // namespace

bool Profile::LoadFrom(const std::string &path)
{
    if (!OpenAndLoad(*this, path.c_str())) {
        return false;
    }
    // A file without a name (or with one of another type) is damaged: every
    // save of it would fail. The defaults under the file's own name take its
    // place, as for a file that does not read.
    const char *name = nullptr;
    if (GetString("Player0/Name", name) && name && name[0]) {
        return true;
    }
    Log::Printf("Profile \"%s\" holds no player name\n", path.c_str());
    // Reset comes first because it copies the name of DefaultProfile too; the file's own name is
    // then written over it. The result is still false although the tree is filled.
    Reset();
    SetString("Player0/Name", OwnName(path).c_str());
    return false;
}

bool Profile::Load(const char *name)
{
    return name && LoadFrom(ProfileFileName(name));
}

bool Profile::LoadFile(const char *path)
{
    return path && LoadFrom(path);
}

bool Profile::Save()
{
    const char *name = nullptr;
    if (!GetString("Player0/Name", name) || !name[0] || !SavingAllowed()) {
        return false;
    }
    MakeDirectory(ProfileFolder); // usually there already
    // The file follows the name in the tree: after a change of "Player0/Name" the next save writes
    // another file and the old one stays.
    return CreateAndSave(*this, ProfileFileName(name).c_str());
}

void Profile::Reset()
{
    // Does nothing for DefaultProfile itself or before CreateProfileDefaults has run; the tree
    // then keeps the values it has.
    if (DefaultProfile && DefaultProfile != this) {
        CopyFrom(*DefaultProfile);
    }
}

bool Profile::Exists(const char *name)
{
    return name && FileExists(ProfileFileName(name).c_str());
}

bool Profile::Delete(const char *name)
{
    return name && RemoveFile(ProfileFileName(name).c_str());
}

bool Profile::FindFirst()
{
    return FindFiles((std::string(ProfileFolder) + "\\*.plr").c_str());
}

bool Profile::ReadNextName(const char *&name)
{
    std::string path;
    return ReadNextName(name, path);
}

bool Profile::ReadNextName(const char *&name, std::string &path)
{
    const char *found = NextFoundFile();
    // No file left ends the listing. From here on the result is true, so a file that does not load
    // is listed with a null name instead of stopping the search.
    if (!found) {
        return false;
    }
    path = std::string(ProfileFolder) + "\\" + found;
    name = nullptr;
    if (!ScratchProfile) {
        return true;
    }
    // Defaults first, so that a file without a name does not show the name
    // of the file listed before it.
    ScratchProfile->Reset();
    const char *text = nullptr;
    if (OpenAndLoad(*ScratchProfile, path.c_str())
        && ScratchProfile->GetString("Player0/Name", text)) {
        name = text;
    }
    return true;
}

void Profile::EndFind()
{
    EndFindFiles();
}

void Profile::StoreFromGame(ProfileFrontEnd &frontEnd)
{
    // Name and Layout are not written here and keep what the tree held; Save needs the name to be
    // there already.
    SetBool("Player0/Spectator", false);
    SetShort("Player0/Controller", frontEnd.ControlsController());
    SetBool("Player0/Force", frontEnd.ControlsForce());
    ProfileBindings bindings;
    frontEnd.GetBindings(bindings);
    ForEachBinding(bindings,
        [this](const char *path, const std::optional<std::int16_t> &v) { Put(*this, path, v); });
}

void Profile::ApplyToGame(ProfileFrontEnd &frontEnd)
{
    const char *name = nullptr;
    if (GetString("Player0/Name", name)) {
        frontEnd.SelectPlayer(name);
    }
    std::int16_t controller = 0;
    bool hasController = GetShort("Player0/Controller", controller);
    if (hasController) {
        frontEnd.SetControlsController(controller);
        // Controller 2 enables joystick 2 and disables 0, 1 and 3; -1, keyboard and mouse,
        // disables all four.
        for (int i = 0; i < 4; i++) {
            frontEnd.EnableJoystick(i, i == controller);
        }
    }
    bool force = false;
    if (GetBool("Player0/Force", force)) {
        frontEnd.SetControlsForce(force);
        // When the tree holds no controller value, joystick 0 gets the force setting.
        frontEnd.SetForceFeedback(hasController ? controller : 0, force);
    }
    ProfileBindings bindings;
    ForEachBinding(bindings,
        [this](const char *path, std::optional<std::int16_t> &v) { Take(*this, path, v); });
    frontEnd.SetBindings(bindings);
}

// ---- HighScores ----

HighScores::HighScores()
{
    SettingGroup *arcade = AddGroup("Arcade");
    for (int i = 0; i < HighScoreRows; i++) {
        char name[16];
        // Two digits make "Name00" to "Name07"; StoreFromGame and ApplyToGame build the same names
        // with "Arcade/" in front.
        std::snprintf(name, sizeof name, "Name%02d", i);
        arcade->AddString(name, nullptr);
        std::snprintf(name, sizeof name, "Score%02d", i);
        arcade->AddInt(name, 0);
    }
    arcade->AddShort("UnlockLevel", 0);
}

void HighScores::StoreFromGame(HighScoreFrontEnd &frontEnd)
{
    for (int i = 0; i < HighScoreRows; i++) {
        std::string name;
        std::int32_t score = 0;
        // A row the page lacks keeps the name and score the tree already had.
        if (!frontEnd.GetRow(i, name, score)) {
            continue;
        }
        char path[32];
        std::snprintf(path, sizeof path, "Arcade/Name%02d", i);
        SetString(path, name.c_str());
        std::snprintf(path, sizeof path, "Arcade/Score%02d", i);
        SetInt(path, score);
    }
    SetShort("Arcade/UnlockLevel", frontEnd.UnlockedLevel());
}

void HighScores::ApplyToGame(HighScoreFrontEnd &frontEnd)
{
    for (int i = 0; i < HighScoreRows; i++) {
        char path[32];
        const char *name = nullptr;
        std::int32_t score = 0;
        std::snprintf(path, sizeof path, "Arcade/Name%02d", i);
        bool hasName = GetString(path, name);
        std::snprintf(path, sizeof path, "Arcade/Score%02d", i);
        // path now names the score, while hasName remembers the earlier read. A row with only one
        // of its two values is not passed on.
        if (hasName && GetInt(path, score)) {
            frontEnd.SetRow(i, name, score);
        }
    }
    std::int16_t level = 0;
    if (GetShort("Arcade/UnlockLevel", level)) {
        frontEnd.SetUnlockedLevel(level);
    }
}

// ---- the globals ----

void CreateProfileDefaults()
{
    // Two separate trees, so that loading files for a listing changes neither the defaults nor the
    // current profile.
    DefaultProfile = new Profile;
    ScratchProfile = new Profile;
}

void CreateConfigGlobals()
{
    TheConfig = new Config;
    CurrentProfile = new Profile;
    TheHighScores = new HighScores;
}

void DestroyConfigGlobals()
{
    // The pointers are cleared after deletion because Config::StoreFromGame tests CurrentProfile,
    // and a stale address would pass that test.
    delete TheHighScores;
    TheHighScores = nullptr;
    delete CurrentProfile;
    CurrentProfile = nullptr;
    delete TheConfig;
    TheConfig = nullptr;
}

void DestroyProfileDefaults()
{
    delete ScratchProfile;
    ScratchProfile = nullptr;
    // Cleared as well because Profile::Reset tests it: a later Reset then does nothing instead of
    // copying from a deleted tree.
    delete DefaultProfile;
    DefaultProfile = nullptr;
}
