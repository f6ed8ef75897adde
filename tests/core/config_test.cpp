// The configuration, profiles and high scores: schemas against an independent
// writer, files, registry values and the exchange with a fake front end.
#include "core/config.h"
#include "core/file.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_folder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace registry = platform::registry;

namespace {

using Blob = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty Blob, not an error.
Blob ReadBytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void WriteBytes(const fs::path &p, const Blob &b)
{
    // The temporary stream closes at the end of the statement, so the bytes are in the file when
    // the function returns. Earlier contents are replaced.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

void WriteText(const fs::path &p, const std::string &text)
{
    std::ofstream(p, std::ios::binary) << text;
}

// The bytes of one entry (type, counted name, value) found by its name.
Blob CutEntry(const Blob &file, const std::string &name, std::size_t valueSize)
{
    // The name is searched together with its 16-bit length, low byte first, so that the tail of a
    // longer name does not match. The high byte is fixed at 0, which limits names to 255
    // characters, and the name must occur in the file.
    Blob counted = { static_cast<std::uint8_t>(name.size()), 0 };
    counted.insert(counted.end(), name.begin(), name.end());
    auto at = std::search(file.begin(), file.end(), counted.begin(), counted.end());
    EXPECT_NE(at, file.end());
    // The two bytes before the length are the entry's type and go too. For AutoZoom with its
    // one-byte value the cut is 2 + 2 + 8 + 1 = 13 bytes.
    Blob out(file.begin(), at - 2);
    out.insert(out.end(), at + static_cast<std::ptrdiff_t>(counted.size() + valueSize), file.end());
    return out;
}

// Every test starts in a fresh working folder with default globals. The folder is a member, so it
// exists before SetUp and goes only after TearDown; this is why the tests can use bare relative
// file names.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registry::SetStorePath(folder.PathOf("registry.reg"));
        // The profile defaults come before the globals, and TearDown takes them down in the
        // reverse order.
        CreateProfileDefaults();
        CreateConfigGlobals();
    }
    void TearDown() override
    {
        DestroyConfigGlobals();
        DestroyProfileDefaults();
        registry::SetStorePath("");
    }
    WorkingFolder folder { "tetherix_config" };
};

// Has to be an absolute path, because the fixture changes the working folder.
const fs::path Golden = TETHERIX_GOLDEN_DIR;

// A configuration with a non-default value in every key.
void ChangeEverything(Config &c, const char *address)
{
    // TruncatedFileKeepsAPrefixOfValues compares several of these values by hand, so a change here
    // must be made there too.
    c.SetString("LastPlayer", "Zed");
    c.SetFloat("CockpitZoom", 0.25f);
    c.SetShort("GameMode", 3);
    c.SetShort("NetworkMode", 1);
    c.SetShort("PlayerMode", 2);
    c.SetShort("King/Lives", 5);
    c.SetShort("Demolition/Opponents", 7);
    c.SetShort("Deathmatch/Level", 9);
    c.SetFloat("MusicVolume", 0.1f);
    c.SetFloat("SoundFXVolume", 0.2f);
    c.SetFloat("Brightness", 1.5f);
    c.SetBool("EnableLaunch", false);
    c.SetBool("EnableAttract", false);
    c.SetBool("AutoZoom", true);
    c.SetShort("Resolution", 5);
    c.SetShort("Detail", 1);
    c.SetShort("Language", 3);
    c.SetInt("NetHost/Port", 31000);
    c.SetShort("NetHost/MaxPlayers", 8);
    c.SetString("NetJoin/Address", address);
}

} // namespace

TEST_F(ConfigTest, DefaultFilesMatchTheIndependentWriter)
{
    ASSERT_TRUE(TheConfig->Save());
    EXPECT_EQ(ReadBytes(ConfigFileName), ReadBytes(Golden / "Tetherix.cfg"));
    // The size with both user texts empty; ConfigRoundTripsWithLongestTexts builds on this number.
    EXPECT_EQ(fs::file_size(ConfigFileName), 508u);

    // The name also decides the file name, so a profile needs one before it can be saved.
    CurrentProfile->SetString("Player0/Name", "Ace");
    ASSERT_TRUE(CurrentProfile->Save());
    EXPECT_EQ(ReadBytes("Player/Ace.plr"), ReadBytes(Golden / "Ace.plr"));
}

TEST_F(ConfigTest, ConfigRoundTripsWithLongestTexts)
{
    // Both user-typed texts at the longest a node holds: nothing after them
    // may shift.
    const std::string longest(StringSetting::TextLength, 'a');
    ChangeEverything(*TheConfig, longest.c_str());
    TheConfig->SetString("LastPlayer", longest.c_str());
    ASSERT_TRUE(TheConfig->Save());
    Blob saved = ReadBytes(ConfigFileName);
    // Only the two texts vary in length, and both are empty by default, so each character adds one
    // byte to the default size. Numbers and flags keep their width whatever their value.
    EXPECT_EQ(saved.size(), 508u + 2 * longest.size());

    // Loading into a second object and saving again compares every key at once, without listing
    // them.
    Config back;
    EXPECT_TRUE(back.Load());
    ASSERT_TRUE(back.Save());
    EXPECT_EQ(ReadBytes(ConfigFileName), saved);
    std::int32_t port = 0;
    EXPECT_TRUE(back.GetInt("NetHost/Port", port));
    EXPECT_EQ(port, 31000);
}

TEST_F(ConfigTest, OlderFileWithoutAutoZoomLoadsTheRest)
{
    Config changed;
    ChangeEverything(changed, "host.example");
    ASSERT_TRUE(changed.Save());
    // Save has written the changed values to the usual file; one entry is then cut out of it to
    // make the older format.
    WriteBytes(ConfigFileName, CutEntry(ReadBytes(ConfigFileName), "AutoZoom", 1));

    EXPECT_TRUE(TheConfig->Load());
    // Starts as true, so the false expected below can only come from the tree, where the default
    // has stayed.
    bool autoZoom = true;
    EXPECT_TRUE(TheConfig->GetBool("AutoZoom", autoZoom));
    EXPECT_FALSE(autoZoom);
    // Everything else comes from the file: set AutoZoom back and compare.
    TheConfig->SetBool("AutoZoom", true);
    File a, b;
    ASSERT_TRUE(a.OpenWrite("a.cfg") && changed.Save(a));
    ASSERT_TRUE(b.OpenWrite("b.cfg") && TheConfig->Save(b));
    // Both files must be closed before they are read back, or buffered bytes could be missing.
    a.Close();
    b.Close();
    EXPECT_EQ(ReadBytes("a.cfg"), ReadBytes("b.cfg"));
}

TEST_F(ConfigTest, TruncatedFileKeepsAPrefixOfValues)
{
    Config changed;
    ChangeEverything(changed, "host.example");
    ASSERT_TRUE(changed.Save());
    const Blob full = ReadBytes(ConfigFileName);

    // Tries every length from 0 to one byte short of the whole file; each must make Load fail
    // without losing the values already read.
    for (std::size_t n = 0; n < full.size(); n++) {
        SCOPED_TRACE(n);
        WriteBytes(
            ConfigFileName, Blob(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)));
        // A new object for each length, so nothing loaded from another prefix can pass for a value
        // of this one.
        Config t;
        EXPECT_FALSE(t.Load());
        // Values in file order: each one loaded implies all before it did.
        const char *text = nullptr;
        float f = 0;
        std::int16_t s = 0;
        bool b = false;
        std::int32_t i = 0;
        // Each text is compared only if its getter succeeded, because && stops at the first
        // failure.
        const bool loaded[] = {
            t.GetString("LastPlayer", text) && std::strcmp(text, "Zed") == 0,
            t.GetFloat("CockpitZoom", f) && f == 0.25f,
            t.GetShort("King/Lives", s) && s == 5,
            t.GetFloat("Brightness", f) && f == 1.5f,
            t.GetBool("AutoZoom", b) && b,
            t.GetShort("Language", s) && s == 3,
            t.GetInt("NetHost/Port", i) && i == 31000,
            t.GetString("NetJoin/Address", text) && std::strcmp(text, "host.example") == 0,
        };
        // Sorted with greater, the flags must be a run of true followed by a run of false: { 1, 1,
        // 0, 0 } passes and { 1, 0, 1 } fails. All false, as for the empty file, passes as well.
        EXPECT_TRUE(std::is_sorted(std::begin(loaded), std::end(loaded), std::greater<bool>()));
    }
    WriteBytes(ConfigFileName, full);
    EXPECT_TRUE(TheConfig->Load());
}

TEST_F(ConfigTest, MissingOrBadFileLeavesDefaults)
{
    // No file has been written yet, so this is the missing case; the two bytes below are the
    // damaged one.
    EXPECT_FALSE(TheConfig->Load());
    WriteBytes(ConfigFileName, { 0x09, 0x00 });
    EXPECT_FALSE(TheConfig->Load());
    // Starts at 0, which differs from the default of -1, so the getter must really have written
    // it.
    std::int16_t detail = 0;
    EXPECT_TRUE(TheConfig->GetShort("Detail", detail));
    EXPECT_EQ(detail, -1);
}

TEST_F(ConfigTest, RegistryValues)
{
    struct Case {
        const char *name;
        const char *file; // null: no registry file at all
        const char *cdPath;
        const char *version;
    };
    // The version buffer takes 4 bytes with the terminator: "1.0" just fits, while "1.00" needs 5
    // and is dropped whole, not cut. A value that cannot be used leaves the fallback seen in the
    // last case.
    const Case cases[] = {
        { "installed",
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Ashgrove Works\\Tetherix Demo]\n"
            "\"CDPath\"=\"D:\"\n\"Version\"=\"1.0\"\n",
            "D:", "1.0" },
        // "D:\Games" needs 9 bytes with its terminator: it does not fit 4.
        { "too long for the buffers",
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Ashgrove Works\\Tetherix Demo]\n"
            "\"CDPath\"=\"D:\\\\Games\"\n\"Version\"=\"1.00\"\n",
            ".", "" },
        { "key names ignore case",
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ashgrove works\\TETHERIX DEMO]\n"
            "\"cdpath\"=\".\"\n\"VERSION\"=\"1.0\"\n",
            ".", "1.0" },
        { "value of another type",
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Ashgrove Works\\Tetherix Demo]\n"
            "\"Version\"=dword:00000001\n",
            ".", "" },
        { "other key only",
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Ashgrove Works]\n\"CDPath\"=\"E:\"\n", ".",
            "" },
        { "no registry file", nullptr, ".", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a registry file; otherwise the last one would read what the
        // case before it wrote.
        fs::remove("registry.reg");
        if (c.file) {
            WriteText("registry.reg", c.file);
        }
        Config config;
        // The result is ignored: the folder has no configuration file, so the load fails, yet the
        // registry values are read all the same.
        config.Load();
        EXPECT_STREQ(config.CDPath, c.cdPath);
        EXPECT_STREQ(config.Version, c.version);
    }
}

TEST_F(ConfigTest, StoreAndApplyThroughTheFrontEnd)
{
    // What the game hands over and what it gets back are kept apart, so a value in applied must
    // have passed through the configuration.
    struct Pages : ConfigFrontEnd {
        ConfigValues given, applied;
        void GetConfigValues(ConfigValues &v) override { v = given; }
        void SetConfigValues(const ConfigValues &v) override { applied = v; }
    } pages;
    pages.given.cockpitZoom = 0.9f;
    pages.given.king.timeLimit = 20;
    pages.given.resolution = 4;
    pages.given.detail = 2;
    pages.given.language = 0;
    pages.given.netAddress = "peer";
    // Both are set to values the store must overwrite, so that the checks below would notice if it
    // left them alone.
    TheConfig->SetBool("Future", true);
    TheConfig->SetShort("Language", 14);
    CurrentProfile->SetString("Player0/Name", "Ace");

    TheConfig->StoreFromGame(pages);
    const char *text = nullptr;
    std::int16_t s = 0;
    float f = 0;
    bool b = true;
    EXPECT_TRUE(TheConfig->GetString("LastPlayer", text));
    EXPECT_STREQ(text, "Ace");
    EXPECT_TRUE(TheConfig->GetFloat("CockpitZoom", f));
    EXPECT_EQ(f, 0.9f);
    EXPECT_TRUE(TheConfig->GetShort("King/TimeLimit", s));
    EXPECT_EQ(s, 20);
    EXPECT_TRUE(TheConfig->GetShort("Resolution", s));
    EXPECT_EQ(s, 4);
    // The display page's language (always 0) is stored; Future is always false.
    EXPECT_TRUE(TheConfig->GetShort("Language", s));
    EXPECT_EQ(s, 0);
    EXPECT_TRUE(TheConfig->GetBool("Future", b));
    EXPECT_FALSE(b);

    // An empty current name keeps the last player.
    CurrentProfile->SetString("Player0/Name", "");
    // The second store runs over the tree of the first, so "Ace" can only be the name kept from
    // before.
    TheConfig->StoreFromGame(pages);
    EXPECT_TRUE(TheConfig->GetString("LastPlayer", text));
    EXPECT_STREQ(text, "Ace");

    TheConfig->ApplyToGame(pages);
    EXPECT_EQ(pages.applied.cockpitZoom, 0.9f);
    EXPECT_EQ(pages.applied.king.timeLimit, std::optional<std::int16_t>(20));
    // The test sets no port anywhere, so an untouched key is applied as well.
    EXPECT_EQ(pages.applied.netPort, std::optional<std::int32_t>(27940));
    EXPECT_EQ(pages.applied.netAddress, std::optional<std::string>("peer"));
    EXPECT_EQ(pages.applied.detail, std::optional<std::int16_t>(2));
    // Resolution waits for the next start; Language goes nowhere.
    EXPECT_FALSE(pages.applied.resolution.has_value());
    EXPECT_FALSE(pages.applied.language.has_value());
}

TEST_F(ConfigTest, StartupModeIndexStaysInTheModeTable)
{
    struct Case {
        std::int16_t stored;
        int expected;
    };
    // Modes 0..9 exist; anything else falls back to the default mode 2.
    const Case cases[] = { { 2, 2 }, { 0, 0 }, { 9, 9 }, { 10, 2 }, { -1, 2 }, { 32767, 2 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        TheConfig->SetShort("Resolution", c.stored);
        EXPECT_EQ(StartupModeIndex(*TheConfig), c.expected);
    }
    // A tree with no Resolution entry at all gives the same fallback as a value out of range.
    SettingsRoot empty;
    EXPECT_EQ(StartupModeIndex(empty), 2);
}

TEST_F(ConfigTest, ProfileFileNames)
{
    struct Case {
        const char *name;
        const char *file;
    };
    // An escape is '%' and two upper-case hex digits for each byte, not each character: '/' is
    // 0x2F and becomes %2F, and a two-byte UTF-8 letter becomes two escapes. Letters, digits,
    // spaces and the marks in the first rows stay as they are.
    const Case cases[] = {
        { "Ace", "Player\\Ace.plr" },
        { "Bob Smith (2) [x]", "Player\\Bob Smith (2) [x].plr" },
        { "!&()+-=[]^_{}~", "Player\\!&()+-=[]^_{}~.plr" },
        { "A_B_C", "Player\\A_B_C.plr" },
        // Every other byte is escaped, '%' included, so no name leaves the
        // folder and the mapping can be undone.
        { "A/B:C", "Player\\A%2FB%3AC.plr" },
        { "..\\x", "Player\\%2E%2E%5Cx.plr" },
        { "50%", "Player\\50%25.plr" },
        { "\xC3\xA9", "Player\\%C3%A9.plr" },
        { "", "Player\\.plr" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProfileFileName(c.name), c.file);
    }
    // Names that one '_' for every odd character would have merged.
    const char *names[] = { "A/B", "A:B", "A_B", "A?B", "A%2FB", "A*B" };
    std::set<std::string> files;
    for (const char *n : names) {
        files.insert(ProfileFileName(n));
    }
    // A set drops duplicates, so equal sizes mean that no two names share a file.
    EXPECT_EQ(files.size(), std::size(names));
}

TEST_F(ConfigTest, ProfilesSaveLoadListAndDelete)
{
    // No name: nothing written.
    EXPECT_FALSE(CurrentProfile->Save());
    EXPECT_FALSE(fs::exists("Player"));

    // The longest name a node holds must also work as a file name. It has to outlive players,
    // which keeps only a pointer to its text.
    const std::string longest(StringSetting::TextLength, 'p');
    const char *players[] = { "A/B", "A_B", longest.c_str() };
    // The index goes into the controller and the key, so a profile read from the wrong file would
    // show: the second one holds 1 and 101.
    for (int i = 0; i < 3; i++) {
        Profile p;
        p.SetString("Player0/Name", players[i]);
        p.SetShort("Player0/Controller", static_cast<std::int16_t>(i));
        p.SetShort("Player0/KeyFire", static_cast<std::int16_t>(100 + i));
        ASSERT_TRUE(p.Save());
    }
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Profile::Exists(players[i]));
        Profile p;
        ASSERT_TRUE(p.Load(players[i]));
        const char *name = nullptr;
        // Starts at a value that no profile here holds, so a getter that wrote nothing is noticed.
        std::int16_t controller = -5, key = 0;
        EXPECT_TRUE(p.GetString("Player0/Name", name));
        EXPECT_STREQ(name, players[i]);
        EXPECT_TRUE(p.GetShort("Player0/Controller", controller));
        EXPECT_EQ(controller, i);
        EXPECT_TRUE(p.GetShort("Player0/ButPOV", key));
        // This key was never set above, so its default has to survive the save and the load.
        EXPECT_EQ(key, 2);
        EXPECT_TRUE(p.GetShort("Player0/KeyFire", key));
        EXPECT_EQ(key, 100 + i);
    }
    Profile p;
    EXPECT_FALSE(p.Load(nullptr));
    EXPECT_FALSE(p.Load("Nobody"));

    // A damaged file and a file without a name join the listing.
    WriteBytes("Player/broken.plr", { 0x63, 0x00 });
    File f;
    ASSERT_TRUE(f.OpenWrite("Player/zz.plr"));
    // A lone zero makes a readable tree with no entries, unlike the damaged file before it.
    f.WriteValue(static_cast<std::uint16_t>(0));
    f.Close();

    // A multiset, because a name listed twice has to show up as a difference.
    std::multiset<std::string> listed;
    int unreadable = 0;
    ASSERT_TRUE(Profile::FindFirst());
    const char *name = nullptr;
    // The return value ends the listing; a null name only marks a file that could not be read, and
    // the search goes on past it.
    while (Profile::ReadNextName(name)) {
        if (name) {
            listed.insert(name);
        } else {
            unreadable++;
        }
    }
    Profile::EndFind();
    // The nameless file shows an empty name, not the one listed before it.
    EXPECT_EQ(listed, (std::multiset<std::string> { "A/B", "A_B", longest, "" }));
    EXPECT_EQ(unreadable, 1);

    // Deleting one of two similar names must leave the other's file alone, and a second delete
    // finds nothing and returns false.
    EXPECT_TRUE(Profile::Delete("A/B"));
    EXPECT_FALSE(Profile::Exists("A/B"));
    EXPECT_TRUE(Profile::Exists("A_B"));
    EXPECT_FALSE(Profile::Delete("A/B"));
}

// A profile file whose name is missing, of another type or empty could
// never be saved again: it loads as a damaged profile, the defaults under
// the file's own name, which a save then writes whole.
TEST_F(ConfigTest, AProfileWithoutANameIsDamaged)
{
    // The files here are written directly, without Profile::Save, which creates the folder when it
    // is needed.
    MakeDirectory(ProfileFolder);
    struct Case {
        const char *name;
        std::function<void(SettingGroup &)> fill; // the group Player0 of the file
    } const cases[] = {
        { "missing", [](SettingGroup &) {} },
        { "a number", [](SettingGroup &g) { g.AddShort("Name", 7); } },
        { "a group", [](SettingGroup &g) { g.AddGroup("Name")->AddString("Name", "Eve"); } },
        { "empty", [](SettingGroup &g) { g.AddString("Name", ""); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsRoot tree;
        SettingGroup *player = tree.AddGroup("Player0");
        c.fill(*player);
        // A readable value after the bad name: it must not reach the profile, or the damaged file
        // would be half loaded.
        player->AddShort("KeyFire", 123);
        File f;
        ASSERT_TRUE(f.OpenWrite("Player/Eve (2).plr") && tree.Save(f));
        f.Close();
        // Both ways in must agree: by player name, which is turned into a file name, and by path,
        // from which the name has to be recovered.
        for (bool byPath : { false, true }) {
            Profile p;
            // Set beforehand to show that a failed load puts back the default of -1 and does not
            // leave the profile's earlier values standing.
            p.SetShort("Player0/Controller", 3);
            EXPECT_FALSE(byPath ? p.LoadFile("Player\\Eve (2).plr") : p.Load("Eve (2)"));
            const char *name = nullptr;
            std::int16_t key = 0, controller = 0;
            ASSERT_TRUE(p.GetString("Player0/Name", name));
            EXPECT_STREQ(name, "Eve (2)");
            EXPECT_TRUE(p.GetShort("Player0/KeyFire", key));
            EXPECT_EQ(key, DefaultControls[7].key); // the defaults, not the file's
            EXPECT_TRUE(p.GetShort("Player0/Controller", controller));
            EXPECT_EQ(controller, -1);
        }
        // Saved, it is a sound profile again.
        Profile p;
        EXPECT_FALSE(p.Load("Eve (2)"));
        // The failed load has supplied a name, which is what makes this save possible; it replaces
        // the damaged file, so the next load succeeds.
        EXPECT_TRUE(p.Save());
        Profile saved;
        EXPECT_TRUE(saved.Load("Eve (2)"));
    }
    // A name coded in the file name is decoded.
    std::string native = ProfileFileName("A/B");
    // The stream in WriteBytes needs '/' as the separator, while LoadFile is given the backslash
    // form that ProfileFileName returns.
    std::replace(native.begin(), native.end(), '\\', '/');
    // Two zero bytes are the same empty tree as a written 16-bit zero: readable but without a
    // name, so the name comes from the file name, where %2F turns back into '/'.
    WriteBytes(native, { 0, 0 });
    Profile p;
    EXPECT_FALSE(p.LoadFile(ProfileFileName("A/B").c_str()));
    const char *name = nullptr;
    ASSERT_TRUE(p.GetString("Player0/Name", name));
    EXPECT_STREQ(name, "A/B");
}

TEST_F(ConfigTest, ProfileResetAndFrontEnd)
{
    // Stands in for the controls page: getters return what the test prepared, and setters record
    // their calls in order, so both the calls and their sequence can be compared.
    struct Controls : ProfileFrontEnd {
        std::int16_t controller = 2;
        bool force = false;
        ProfileBindings given, applied;
        std::string selected;
        std::vector<std::pair<int, bool>> joysticks, feedback;
        std::int16_t ControlsController() override { return controller; }
        bool ControlsForce() override { return force; }
        void GetBindings(ProfileBindings &b) override { b = given; }
        void SelectPlayer(const char *name) override { selected = name; }
        void SetControlsController(std::int16_t c) override { controller = c; }
        void EnableJoystick(int index, bool enable) override
        {
            joysticks.emplace_back(index, enable);
        }
        void SetControlsForce(bool on) override { force = on; }
        void SetForceFeedback(int joystick, bool on) override
        {
            feedback.emplace_back(joystick, on);
        }
        void SetBindings(const ProfileBindings &b) override { applied = b; }
    } controls;
    // Each action's key is its own index, so a binding stored under the wrong action would show:
    // KeyChat must read 20 and action 7, Fire, must read 7.
    for (int i = 0; i < ControlActionCount; i++) {
        controls.given.key[i] = static_cast<std::int16_t>(i);
        controls.given.mouse[i] = 8;
        controls.given.button[i] = 16;
    }
    controls.given.mouseWheel = 1;
    controls.given.buttonPov = 0;
    // Set to true so that the store is seen to overwrite it with false.
    CurrentProfile->SetBool("Player0/Spectator", true);
    CurrentProfile->SetString("Player0/Name", "Ace");

    CurrentProfile->StoreFromGame(controls);
    bool b = true;
    std::int16_t s = 0;
    EXPECT_TRUE(CurrentProfile->GetBool("Player0/Spectator", b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(CurrentProfile->GetShort("Player0/Controller", s));
    EXPECT_EQ(s, 2);
    EXPECT_TRUE(CurrentProfile->GetShort("Player0/KeyChat", s));
    EXPECT_EQ(s, 20);
    EXPECT_TRUE(CurrentProfile->GetShort("Player0/MouWheel", s));
    EXPECT_EQ(s, 1);

    CurrentProfile->ApplyToGame(controls);
    EXPECT_EQ(controls.selected, "Ace");
    // Only the chosen joystick is enabled, and it gets the force feedback.
    EXPECT_EQ(controls.joysticks,
        (std::vector<std::pair<int, bool>> {
            { 0, false }, { 1, false }, { 2, true }, { 3, false } }));
    // One call only, for the chosen joystick, and it is made even though the force setting is off.
    EXPECT_EQ(controls.feedback, (std::vector<std::pair<int, bool>> { { 2, false } }));
    EXPECT_EQ(controls.applied.key[7], std::optional<std::int16_t>(7));
    EXPECT_EQ(controls.applied.buttonPov, std::optional<std::int16_t>(0));

    // Reset brings back the default bindings (Fire: Space 224, left button,
    // joystick button 7) and the empty name.
    CurrentProfile->Reset();
    const char *name = nullptr;
    EXPECT_TRUE(CurrentProfile->GetString("Player0/Name", name));
    EXPECT_STREQ(name, "");
    EXPECT_TRUE(CurrentProfile->GetShort("Player0/KeyFire", s));
    EXPECT_EQ(s, 224);
    EXPECT_TRUE(CurrentProfile->GetShort("Player0/MouFire", s));
    EXPECT_EQ(s, 0);
    EXPECT_TRUE(CurrentProfile->GetShort("Player0/ButFire", s));
    EXPECT_EQ(s, 7);
}

TEST_F(ConfigTest, HighScoresRoundTripInMemoryOnly)
{
    struct Page : HighScoreFrontEnd {
        std::vector<std::pair<std::string, std::int32_t>> rows;
        std::vector<std::pair<std::string, std::int32_t>> set
            = std::vector<std::pair<std::string, std::int32_t>>(8);
        std::int16_t level = 0;
        // Returning false marks the end of the page's list: with three rows filled, rows 3 and up
        // have nothing to store.
        bool GetRow(int row, std::string &name, std::int32_t &score) override
        {
            if (row >= static_cast<int>(rows.size())) {
                return false;
            }
            name = rows[static_cast<std::size_t>(row)].first;
            score = rows[static_cast<std::size_t>(row)].second;
            return true;
        }
        // Writes by index without a check, so the row must be below the 8 that set was created
        // with.
        void SetRow(int row, const char *name, std::int32_t score) override
        {
            set[static_cast<std::size_t>(row)] = { name, score };
        }
        std::int16_t UnlockedLevel() override { return level; }
        void SetUnlockedLevel(std::int16_t l) override { level = l; }
    } page;
    page.rows = { { "Ace", 9000 }, { "Bea", 4000 }, { "Cy", 100 } };
    page.level = 6;
    TheHighScores->StoreFromGame(page);
    // Without a file of their own the scores can be neither saved nor loaded, and both calls say
    // so by returning false.
    EXPECT_FALSE(TheHighScores->Save());
    EXPECT_FALSE(TheHighScores->Load());

    // The tree itself still round-trips through a file.
    File f;
    // The overloads taking an open File work on the tree alone, so they succeed where the plain
    // Save and Load above do not.
    ASSERT_TRUE(f.OpenWrite("scores.bin") && TheHighScores->Save(f));
    f.Close();
    HighScores back;
    ASSERT_TRUE(f.OpenRead("scores.bin") && back.Load(f));
    // Cleared so that the 6 checked below has to come from the loaded tree and not from the page's
    // old value.
    page.level = 0;
    back.ApplyToGame(page);
    EXPECT_EQ(page.set[0], (std::pair<std::string, std::int32_t> { "Ace", 9000 }));
    EXPECT_EQ(page.set[2], (std::pair<std::string, std::int32_t> { "Cy", 100 }));
    // Rows the page lacked keep the empty defaults.
    EXPECT_EQ(page.set[7], (std::pair<std::string, std::int32_t> { "", 0 }));
    EXPECT_EQ(page.level, 6);
    std::int32_t score = 0;
    // The number in the key counts from zero: Score01 is the second row, Bea's 4000, not the
    // leader's 9000.
    EXPECT_TRUE(back.GetInt("Arcade/Score01", score));
    EXPECT_EQ(score, 4000);
}
