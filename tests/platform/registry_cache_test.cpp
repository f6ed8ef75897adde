// The registry store parses its file once and again only when the file
// changed, in time linear in its size.
#include "platform/registry/registry.h"
#include "tests/support/temp_folder.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
namespace registry = platform::registry;

namespace {

class RegistryCache : public ::testing::Test {
protected:
    void SetUp() override { registry::SetStorePath(file_.string()); }
    void TearDown() override { registry::SetStorePath(""); }
    void Write(const std::string &text) { std::ofstream(file_, std::ios::binary) << text; }
    std::string Query(
        const char *path, const char *name, registry::Status want = registry::Status::Ok)
    {
        registry::Key key;
        char text[64] = {};
        std::uint32_t size = sizeof text;
        registry::Status s = registry::OpenKey(registry::Root::CurrentUser, path, key);
        if (s == registry::Status::Ok) {
            s = registry::QueryString(key, name, text, size);
        }
        EXPECT_EQ(s, want) << path << " " << name;
        return text;
    }
    TempFolder folder { "tetherix_registry_cache" };
    fs::path file_ = folder.Path() / "registry.reg";
};

} // namespace

// Changes of the file between calls are seen, also when they keep its size
// and land within the file system's time-stamp granularity.
TEST_F(RegistryCache, SeesEveryChangeOfTheFile)
{
    Write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\A]\n\"V\"=\"one\"\n");
    EXPECT_EQ(Query("Software\\A", "V"), "one");
    Write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\A]\n\"V\"=\"two\"\n");
    EXPECT_EQ(Query("Software\\A", "V"), "two");
    Write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\B]\n\"V\"=\"two\"\n");
    Query("Software\\A", "V", registry::Status::NotFound);
    EXPECT_EQ(Query("Software\\B", "V"), "two");
    // Its own writes too.
    registry::Key key;
    ASSERT_EQ(
        registry::OpenKey(registry::Root::CurrentUser, "Software\\B", key), registry::Status::Ok);
    ASSERT_EQ(registry::SetString(key, "V", "three"), registry::Status::Ok);
    EXPECT_EQ(Query("Software\\B", "V"), "three");
    fs::remove(file_);
    Query("Software\\B", "V", registry::Status::NotFound);
}

// Changes that keep the file's size and its modification time are seen too:
// on a file just written, whose time stamps cannot tell a second write in
// the same tick, and on one left alone long enough that the store trusts its
// status.
TEST_F(RegistryCache, SeesChangesThatKeepSizeAndTimes)
{
    struct Change {
        const char *name;
        bool rename; // a new file renamed over the old one, else a rewrite in place
    };
    const Change changes[] = { { "rewritten in place", false }, { "replaced by a rename", true } };
    const std::string one = "REGEDIT4\n\n[HKEY_CURRENT_USER\\S]\n\"V\"=\"one\"\n";
    const std::string two = "REGEDIT4\n\n[HKEY_CURRENT_USER\\S]\n\"V\"=\"two\"\n";
    auto put = [](const fs::path &path, const std::string &text) {
        std::ofstream(path, std::ios::binary) << text;
    };
    auto settledFile
        = [&](const Change &c) { return folder.Path() / (std::string("old ") + c.name); };
    for (const Change &c : changes) {
        put(settledFile(c), one);
    }
    // Longer than the two seconds after which the store trusts a file's status.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    for (const Change &c : changes) {
        for (bool settled : { true, false }) {
            SCOPED_TRACE(std::string(c.name) + (settled ? ", settled" : ", just written"));
            fs::path file = settled ? settledFile(c) : folder.Path() / c.name;
            if (!settled) {
                put(file, one);
            }
            registry::SetStorePath(file.string());
            EXPECT_EQ(Query("S", "V"), "one");
            const auto written = fs::last_write_time(file);
            fs::path target = file;
            if (c.rename) {
                target += ".new";
            }
            put(target, two);
            fs::last_write_time(target, written);
            if (c.rename) {
                fs::rename(target, file);
            }
            EXPECT_EQ(Query("S", "V"), "two");
        }
    }
}

// A file of many keys and values (within the 4 MiB a registry file may take): keys and value names still match ignoring
// case, a repeated key merges with the first, a later value of the same name
// wins, and the last key is found (the parse used to grow faster than
// quadratically with the keys).
TEST_F(RegistryCache, ManyKeysAndValues)
{
    std::string text = "REGEDIT4\n\n";
    for (int i = 0; i < 150000; i++) {
        text += "[HKEY_CURRENT_USER\\K" + std::to_string(i) + "]\n";
    }
    text += "[HKEY_CURRENT_USER\\Software\\Many]\n";
    for (int i = 0; i < 5000; i++) {
        text += "\"V" + std::to_string(i) + "\"=\"" + std::to_string(i) + "\"\n";
    }
    text += "[hkey_current_user\\SOFTWARE\\many]\n\"v7\"=\"seven\"\n";
    Write(text);
    registry::Key key;
    EXPECT_EQ(registry::OpenKey(registry::Root::CurrentUser, "k149999", key), registry::Status::Ok);
    EXPECT_EQ(
        registry::OpenKey(registry::Root::CurrentUser, "k150000", key), registry::Status::NotFound);
    EXPECT_EQ(Query("Software\\Many", "V4999"), "4999");
    EXPECT_EQ(Query("Software\\Many", "V7"), "seven");
    int bad = -1;
    EXPECT_EQ(registry::CheckStore(bad), registry::Status::Ok);
    EXPECT_EQ(bad, 0);
}

// Key lines under the root of the line before, the most common line of a
// large file, in every shape: the key that takes the value below the line,
// or the line reported as bad. Each is tried near the end of the file and
// with a long comment after it, where the store takes it with the lines
// around it in one run.
TEST_F(RegistryCache, KeyLinesUnderTheRootBefore)
{
    struct Case {
        const char *name;
        std::string line;
        std::string key; // that holds the value below, when the line is sound
        bool sound = true;
    };
    const std::string root = "[HKEY_CURRENT_USER\\";
    const std::string segment255 = "S\\" + std::string(255, 'x');
    const Case cases[] = {
        { "plain", root + "Key]\n", "KEY" },
        { "of many words", root + "Software\\Maker\\Product Name]\n",
            "software\\maker\\product name" },
        { "windows line end", root + "Key]\r\n", "key" },
        { "blanks after", root + "Key] \t\r\n", "key" },
        { "a bracket within", root + "A]b]\n", "a]B" },
        { "the root itself", root + "]\n", "" },
        { "a repeated key", root + "First]\n", "first" },
        { "another spelling of the root", "[hkey_current_user\\Key]\n", "key" },
        { "eight bytes of path", root + "Abcdefgh]\n", "abcdefgh" },
        { "sixteen bytes of path", root + "Abcdefgh\\Jklmnop]\n", "abcdefgh\\jklmnop" },
        { "seventeen bytes of path", root + "Abcdefgh\\Jklmnopq]\n", "abcdefgh\\jklmnopq" },
        { "a bracket at the end", root + "A]]\n", "a]" },
        { "two carriage returns", root + "Key]\r\r\n", "key" },
        { "non-ASCII", root + "Caf\xC3\xA9]\n", "caf\xC3\xA9" },
        { "a segment of 255", root + segment255 + "]\n", segment255 },
        { "a segment of 256", root + segment255 + "x]\n", "", false },
        { "an empty segment", root + "A\\\\B]\n", "", false },
        { "a trailing backslash", root + "A\\]\n", "", false },
        { "a control character", root + "A\x01" + "B]\n", "", false },
        { "a tab within", root + "A\tB]\n", "", false },
        { "a carriage return within", root + "A\rB]\n", "", false },
        { "a delete character", root + "Abcdefgh\\Jklmnop\x7F]\n", "", false },
        { "no closing bracket", root + "Key\n", "", false },
        { "text after the bracket", root + "Key]x\n", "", false },
    };
    for (const std::string &tail : { std::string(), "; " + std::string(100, '-') + "\n" })
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name + std::string(tail.empty() ? "" : ", the comment after"));
            Write("REGEDIT4\n\n" + root + "First]\n\"W\"=\"w\"\n" + c.line + "\"V\"=\"x\"\n" + root
                + "Last]\n" + tail);
            int bad = -1;
            EXPECT_EQ(registry::CheckStore(bad),
                c.sound ? registry::Status::Ok : registry::Status::Damaged);
            EXPECT_EQ(bad, c.sound ? 0 : 5);
            if (c.sound) {
                EXPECT_EQ(Query(c.key.c_str(), "V"), "x");
            }
            EXPECT_EQ(Query("First", "W"), "w");
            registry::Key last;
            EXPECT_EQ(
                registry::OpenKey(registry::Root::CurrentUser, "last", last), registry::Status::Ok);
        }
}

// Key names of every length up to three words, each byte in turn changed:
// a name matches itself in the other case and nothing else, and a control
// character, an empty segment or a segment over 255 bytes is refused
// wherever it falls.
TEST_F(RegistryCache, KeyNamesMatchIgnoringCaseOnlyInLetters)
{
    auto toggled = [](std::string text) {
        for (char &c : text) {
            auto u = static_cast<unsigned char>(c);
            c = static_cast<char>(std::isupper(u) ? std::tolower(u) : std::toupper(u));
        }
        return text;
    };
    // Neighbours of the letters that case must not fold together: '@' and
    // '`', '[' and '{', a letter and the same with its top bit set.
    const std::pair<char, char> pairs[]
        = { { '@', '`' }, { '[', '{' }, { 'K', '\xCB' }, { 'e', 'f' } };
    std::vector<std::string> names, others;
    std::string text = "REGEDIT4\n\n";
    for (std::size_t length = 1; length <= 24; length++) {
        std::string name;
        for (std::size_t i = 0; i < length; i++) {
            name += "KeyName9z"[i % 9];
        }
        for (std::size_t i = 0; i < length; i++) {
            for (auto [from, to] : pairs) {
                names.push_back(name);
                names.back()[i] = from;
                others.push_back(name);
                others.back()[i] = to;
                text += "[HKEY_CURRENT_USER\\" + names.back() + "]\n";
            }
        }
    }
    Write(text);
    registry::Key key;
    for (std::size_t n = 0; n < names.size(); n++) {
        SCOPED_TRACE(names[n]);
        EXPECT_EQ(registry::OpenKey(registry::Root::CurrentUser, toggled(names[n]).c_str(), key),
            registry::Status::Ok);
        EXPECT_EQ(registry::OpenKey(registry::Root::CurrentUser, others[n].c_str(), key),
            registry::Status::NotFound)
            << others[n];
    }
    for (std::size_t n = 0; n < names.size(); n += std::size(pairs)) {
        // A backslash between two bytes of the name splits it in two.
        const std::size_t length = names[n].size();
        for (std::size_t i = 0; i < length; i++) {
            for (char bad : { '\n', '\x7F', '\\' }) {
                std::string b = names[n];
                b[i] = bad;
                bool splits = bad == '\\' && i > 0 && i + 1 < length;
                EXPECT_EQ(registry::OpenKey(registry::Root::CurrentUser, (b + "\\x").c_str(), key),
                    splits ? registry::Status::NotFound : registry::Status::BadName)
                    << names[n] << " " << i << " " << int(bad);
            }
        }
    }
    for (std::size_t length : { 255, 256 }) {
        std::string path = "S\\" + std::string(length, 'x') + "\\y";
        EXPECT_EQ(registry::CreateKey(registry::Root::CurrentUser, path.c_str(), key),
            length == 255 ? registry::Status::Ok : registry::Status::BadName)
            << length;
    }
    EXPECT_EQ(
        registry::OpenKey(registry::Root::CurrentUser, "S\\\\x", key), registry::Status::BadName);
}

// A key of many values, whose values are looked up through an index, and a
// small one, searched in order: deleting the last value and adding new ones
// keeps the order the file shows.
TEST_F(RegistryCache, DeletingAndAddingKeepTheOrderOfValues)
{
    for (int count : { 3, 40 }) {
        SCOPED_TRACE(count);
        std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\V]\n";
        for (int i = 0; i < count; i++) {
            char line[32];
            std::snprintf(line, sizeof line, "\"V%d\"=dword:%x\n", i, i);
            text += line;
        }
        Write(text);
        registry::Key key;
        ASSERT_EQ(registry::OpenKey(registry::Root::CurrentUser, "Software\\V", key),
            registry::Status::Ok);
        const std::string last = "V" + std::to_string(count - 1);
        ASSERT_EQ(registry::DeleteValue(key, last.c_str()), registry::Status::Ok);
        ASSERT_EQ(registry::DeleteValue(key, "v1"), registry::Status::Ok);
        ASSERT_EQ(registry::DeleteValue(key, "V1"), registry::Status::NotFound);
        ASSERT_EQ(registry::SetString(key, "New", "n"), registry::Status::Ok);
        ASSERT_EQ(registry::SetString(key, "v0", "zero"), registry::Status::Ok);
        std::ifstream in(file_, std::ios::binary);
        std::string written { std::istreambuf_iterator<char>(in), {} };
        // A value set again keeps its place and takes the new spelling.
        std::string want = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\V]\n\"v0\"=\"zero\"\n";
        for (int i = 2; i < count - 1; i++) {
            char line[32];
            std::snprintf(line, sizeof line, "\"V%d\"=dword:%08x\n", i, i);
            want += line;
        }
        want += "\"New\"=\"n\"\n\n";
        EXPECT_EQ(written, want);
        EXPECT_EQ(Query("Software\\V", "NEW"), "n");
        Query("Software\\V", last.c_str(), registry::Status::NotFound);
    }
}

// Values decoded from the file, escapes and joined lines among them, stay
// whole after the parse and in the file written from them.
TEST_F(RegistryCache, DecodedValuesOutliveTheParse)
{
    Write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\D]\n"
          "\"Esc \\\"aped\\\"\"=\"a \\\\ b \\\" c\"\n"
          "\"Joined \\\\ name\"=hex:01,\\\n  02,\\\n  ff\n"
          "\"Text\"=\"starts=hex\\\n    ends\"\n"
          "\"N\"=dword:0000002a\n");
    EXPECT_EQ(Query("Software\\D", "esc \"aped\""), "a \\ b \" c");
    EXPECT_EQ(Query("Software\\D", "text"), "starts=hexends");
    registry::Key key;
    ASSERT_EQ(
        registry::OpenKey(registry::Root::CurrentUser, "Software\\D", key), registry::Status::Ok);
    std::uint32_t n = 0;
    EXPECT_EQ(registry::QueryDword(key, "n", n), registry::Status::Ok);
    EXPECT_EQ(n, 42u);
    ASSERT_EQ(registry::SetDword(key, "M", 7), registry::Status::Ok);
    std::ifstream in(file_, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\D]\n"
        "\"Esc \\\"aped\\\"\"=\"a \\\\ b \\\" c\"\n"
        "\"Joined \\\\ name\"=hex:01,02,ff\n"
        "\"Text\"=\"starts=hexends\"\n"
        "\"N\"=dword:0000002a\n"
        "\"M\"=dword:00000007\n\n");
}

// A key line that repeats an earlier one (in any case) adds its values to
// the first one's, in file order, and the file written after a change holds
// the key once, where it first stood, also when no look-up needed it; a
// deleted key goes with every line of it.
TEST_F(RegistryCache, RepeatedKeyLinesAddToTheFirst)
{
    std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\R]\n\"a\"=\"1\"\n\"b\"=\"2\"\n"
                       "[HKEY_CURRENT_USER\\Other]\n\"o\"=\"o\"\n"
                       "[hkey_current_user\\SOFTWARE\\r]\n\"B\"=\"3\"\n\"c\"=\"4\"\n";
    // Keys enough to fill every part of the key table, each given twice,
    // the second time with a value.
    for (int i = 0; i < 64; i++) {
        text += "[HKEY_CURRENT_USER\\Gone\\K" + std::to_string(i) + "]\n";
    }
    for (int i = 0; i < 64; i++) {
        text += "[HKEY_CURRENT_USER\\Gone\\k" + std::to_string(i) + "]\n\"v\"=\""
            + std::to_string(i) + "\"\n";
    }
    text += "[HKEY_CURRENT_USER\\Software\\R]\n\"a\"=\"5\"\n[HKEY_CURRENT_USER\\OTHER]\n\"p\"="
            "\"p\"\n";
    Write(text);
    EXPECT_EQ(Query("Gone\\K63", "v"), "63");
    EXPECT_EQ(Query("Software\\R", "b"), "3");
    ASSERT_EQ(registry::DeleteKey(registry::Root::CurrentUser, "Gone"), registry::Status::Ok);
    std::ifstream in(file_, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\R]\n\"a\"=\"5\"\n\"B\"=\"3\"\n\"c\"=\"4\"\n\n"
        "[HKEY_CURRENT_USER\\Other]\n\"o\"=\"o\"\n\"p\"=\"p\"\n\n");
    Query("Gone\\K1", "v", registry::Status::NotFound);
}
