// The settings tree: its file format, lookups, skipping of unknown entries,
// and the reader's behaviour on damaged files.
#include "core/file.h"
#include "core/settings.h"
#include "tests/support/temp_folder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds settings-file bytes by hand, apart from the code under test.
struct Bytes {
    // The bytes built so far, in file order. A test takes them by copy at the end of a chain such
    // as Bytes().end().b, so the vector outlives the temporary builder.
    std::vector<std::uint8_t> b;
    // Appends one raw byte. Like the other builders it returns *this, so that calls chain in the
    // order of the bytes in the file.
    Bytes &u8(std::uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    // Low byte first, whatever the host's byte order: 0x6D24 becomes 24 6D.
    Bytes &u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    // The value goes through an unsigned type so that a negative number is split by its bit
    // pattern, low half first: 27940 becomes 24 6D 00 00.
    Bytes &i32(std::int32_t v)
    {
        auto u = static_cast<std::uint32_t>(v);
        return u16(u & 0xFFFF).u16(u >> 16);
    }
    // A u16 count, then the characters with no closing zero: "hi" becomes 02 00 68 69. The count
    // is what lets a reader step over a text it cannot store.
    Bytes &str(const std::string &s)
    {
        u16(static_cast<std::uint16_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // Writes only the header of an entry. The caller must append a value of the matching size, or
    // the group's children and end(), unless the case is about damage.
    Bytes &entry(std::uint16_t type, const std::string &name) { return u16(type).str(name); }
    // A zero where a type code would stand closes the current group. The root's list is closed the
    // same way, so a complete file ends with one more end() than it has groups.
    Bytes &end() { return u16(0); }
};

// Passes trees through a real file in a temporary folder. The test framework builds a new fixture
// for each test, so no test sees another's path object or folder object.
class SettingsTest : public ::testing::Test {
protected:
    // Returns the result of Load without checking it, because many cases expect a failure. Only
    // the opening of the file is checked here.
    bool LoadBytes(SettingsRoot &tree, const std::vector<std::uint8_t> &bytes)
    {
        // The stream is a temporary, destroyed at the end of this statement, so the bytes are
        // flushed and the file is closed before it is opened for reading.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
        File f;
        EXPECT_TRUE(f.OpenRead(path.c_str()));
        return tree.Load(f);
    }
    std::vector<std::uint8_t> SaveBytes(SettingsRoot &tree)
    {
        {
            // The inner block ends the life of f before the same path is read back below.
            File f;
            EXPECT_TRUE(f.OpenWrite(path.c_str()));
            EXPECT_TRUE(tree.Save(f));
        }
        std::ifstream in(path, std::ios::binary);
        // Stream buffer iterators pass every byte through. Formatted reading would drop bytes that
        // look like white space, such as 0x0A or 0x20.
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

    // Must stay declared before path, whose initialiser uses it: members are initialised in order
    // of declaration.
    TempFolder folder { "tetherix_settings" };
    std::string path = folder.PathOf("t.bin");
};

// A small tree with one node of each kind the schemas use.
struct SmallTree : SettingsRoot {
    // These defaults are repeated in the expectations of LoadsOverDefaults and must change
    // together with them. "After" comes last in the files that use it, so a reader that loses its
    // place in an earlier entry shows up as a wrong value there.
    SmallTree()
    {
        AddShort("KeyFire", 5);
        AddGroup("NetHost")->AddInt("Port", 27940);
        AddBool("Flag", false);
        AddString("Text", "abc");
        AddShort("After", 1);
    }
};

// The expected result of a load and the values in the tree afterwards. A failed load has values to
// check too, since what was read before the failure stays.
struct Expect {
    bool ok;
    std::int16_t keyFire;
    std::int32_t port;
    bool flag;
    std::string text;
    std::int16_t after;
};

// Leaves ok to the caller. A missing node ends this function at once, as there would be no value
// to compare.
void CheckTree(const SmallTree &t, const Expect &e)
{
    std::int16_t s = 0;
    std::int32_t i = 0;
    bool b = false;
    const char *text = nullptr;
    ASSERT_TRUE(t.GetShort("KeyFire", s));
    EXPECT_EQ(s, e.keyFire);
    ASSERT_TRUE(t.GetInt("NetHost/Port", i));
    EXPECT_EQ(i, e.port);
    ASSERT_TRUE(t.GetBool("Flag", b));
    EXPECT_EQ(b, e.flag);
    ASSERT_TRUE(t.GetString("Text", text));
    // Compares characters, not pointers, because one side is a std::string.
    EXPECT_EQ(text, e.text);
    ASSERT_TRUE(t.GetShort("After", s));
    EXPECT_EQ(s, e.after);
}

// Opens the given number of nested groups, closes them all, then sets After to 9. The empty names
// match no group in SmallTree, so the reader has to skip them, and After becomes 9 only if it gets
// past every level. Each level costs 6 bytes: 4 to open and 2 to close.
std::vector<std::uint8_t> DeepGroups(int levels)
{
    Bytes b;
    for (int i = 0; i < levels; i++) {
        b.entry(1, "");
    }
    for (int i = 0; i < levels; i++) {
        b.end();
    }
    return b.entry(3, "After").u16(9).end().b;
}

} // namespace

TEST_F(SettingsTest, WritesTheDocumentedBytes)
{
    SettingsRoot t;
    // Nodes are added in the order in which their bytes are expected below.
    t.AddGroup("NetHost")->AddInt("Port", 27940);
    t.AddGroup("Empty");
    // The format's own example (group, int 0x00006D24, two closing zeros),
    // then an empty group: its header and a single u16 0.
    std::vector<std::uint8_t> expected = {
        0x01, 0x00, 0x07, 0x00, 'N', 'e', 't', 'H', 'o', 's', 't',    // group "NetHost"
        0x04, 0x00, 0x04, 0x00, 'P', 'o', 'r', 't', 0x24, 0x6D, 0, 0, // int "Port"
        0x00, 0x00,                                                   // end of NetHost
        0x01, 0x00, 0x05, 0x00, 'E', 'm', 'p', 't', 'y', 0x00, 0x00,  // empty group
        0x00, 0x00,                                                   // end of root
    };
    EXPECT_EQ(SaveBytes(t), expected);
}

TEST_F(SettingsTest, LoadsOverDefaults)
{
    struct Case {
        const char *name;
        std::vector<std::uint8_t> file;
        Expect expect;
    };
    // Every default, then the same with one change.
    const Expect d = { true, 5, 27940, false, "abc", 1 };
    // Expectation for cases that touch nothing but the result and After: with(true, 3) means a
    // successful load, After at 3 and every other default kept.
    auto with = [&](bool ok, std::int16_t after) {
        Expect e = d;
        e.ok = ok;
        e.after = after;
        return e;
    };
    // Most skipping cases end with After, which proves that the reader resumed at the right byte.
    // In the nested case the skipped KeyFire and Port share name and type with real nodes, yet
    // must not reach them. The cut-off int has 2 of its 4 bytes, and the cut-off string 1 of its
    // 10. Of the 100-character text, 63 characters are kept and 37 passed over.
    const Case cases[] = {
        { "all values",
            Bytes()
                .entry(3, "KeyFire")
                .u16(7)
                .entry(1, "NetHost")
                .entry(4, "Port")
                .i32(99)
                .end()
                .entry(6, "Flag")
                .u8(1)
                .entry(7, "Text")
                .str("hi")
                .entry(3, "After")
                .u16(2)
                .end()
                .b,
            { true, 7, 99, true, "hi", 2 } },
        { "empty file list keeps every default", Bytes().end().b, d },
        // The tree's KeyFire is a short: an int of that name is another node.
        { "type mismatch is skipped",
            Bytes().entry(4, "KeyFire").i32(77).entry(3, "After").u16(3).end().b, with(true, 3) },
        { "names match case-sensitively",
            Bytes().entry(3, "keyfire").u16(8).entry(3, "After").u16(3).end().b, with(true, 3) },
        { "unknown nested groups are skipped whole",
            Bytes()
                .entry(1, "Extra")
                .entry(3, "KeyFire")
                .u16(1)
                .entry(1, "Inner")
                .entry(4, "Port")
                .i32(1)
                .end()
                .end()
                .entry(3, "After")
                .u16(4)
                .end()
                .b,
            with(true, 4) },
        { "a byte value nobody has is skipped",
            Bytes().entry(2, "B").u8(3).entry(3, "After").u16(4).end().b, with(true, 4) },
        { "any non-zero bool byte is true", Bytes().entry(6, "Flag").u8(7).end().b,
            { true, 5, 27940, true, "abc", 1 } },
        // A type code outside 1..7 stops the read: what came before stays.
        { "bad type code fails and keeps earlier values",
            Bytes()
                .entry(3, "KeyFire")
                .u16(6)
                .entry(9, "Junk")
                .u16(0)
                .entry(3, "After")
                .u16(5)
                .end()
                .b,
            { false, 6, 27940, false, "abc", 1 } },
        { "failure inside a nested group fails the load",
            Bytes().entry(1, "NetHost").entry(8, "Port").end().entry(3, "After").u16(5).end().b,
            with(false, 1) },
        { "missing closing zero fails", Bytes().entry(3, "KeyFire").u16(6).b,
            { false, 6, 27940, false, "abc", 1 } },
        { "file ending inside a value keeps its default",
            Bytes().entry(1, "NetHost").entry(4, "Port").u16(1).b, with(false, 1) },
        { "file ending inside a string keeps the old text",
            Bytes().entry(7, "Text").u16(10).u8('z').b, with(false, 1) },
        { "empty file fails", {}, with(false, 1) },
        // Longer texts than a node holds are cut, and the rest is skipped so
        // the next entry is read where it is.
        { "over-long string is cut without shifting",
            Bytes().entry(7, "Text").str(std::string(100, 'y')).entry(3, "After").u16(6).end().b,
            { true, 5, 27940, false, std::string(63, 'y'), 6 } },
        { "over-long name is skipped without shifting",
            Bytes().entry(3, std::string(40, 'n')).u16(1).entry(3, "After").u16(6).end().b,
            with(true, 6) },
        { "groups nested to the limit are skipped", DeepGroups(MaxSettingDepth), with(true, 9) },
        { "groups nested past the limit fail", DeepGroups(MaxSettingDepth + 1), with(false, 1) },
        { "a hundred thousand levels fail cleanly", DeepGroups(100000), with(false, 1) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tree for each case, so that values loaded by one cannot satisfy the next.
        SmallTree t;
        EXPECT_EQ(LoadBytes(t, c.file), c.expect.ok);
        CheckTree(t, c.expect);
    }
}

TEST_F(SettingsTest, RoundTripsEveryValueIncludingLongestText)
{
    SmallTree t;
    // Exactly as long as a node can hold, so nothing may be cut.
    const std::string longest(StringSetting::TextLength, 'q');
    t.SetShort("KeyFire", -300);
    // Needs more than 16 bits: -70000 is 0xFFFEEE90, so both halves and the sign must survive.
    t.SetInt("NetHost/Port", -70000);
    t.SetBool("Flag", true);
    t.SetString("Text", longest.c_str());
    t.SetShort("After", 12);
    std::vector<std::uint8_t> saved = SaveBytes(t);
    // Starts from the defaults, so the changed values can only have come from the file. This also
    // exposes a setter above that had no effect.
    SmallTree back;
    EXPECT_TRUE(LoadBytes(back, saved));
    // The 63-character text comes back whole and the value after it intact.
    CheckTree(back, { true, -300, -70000, true, longest, 12 });
    // Saving again must give identical bytes, which covers entry order and layout as well as
    // values.
    EXPECT_EQ(SaveBytes(back), saved);
}

TEST_F(SettingsTest, BoolReadAsTrueIsWrittenAsOne)
{
    SmallTree t;
    ASSERT_TRUE(LoadBytes(t, Bytes().entry(6, "Flag").u8(7).end().b));
    std::vector<std::uint8_t> saved = SaveBytes(t);
    // Flag's value byte follows its counted name.
    const std::uint8_t name[] = { 4, 0, 'F', 'l', 'a', 'g' };
    // Searching for the counted name avoids relying on the offset of Flag among the other entries.
    auto at = std::search(saved.begin(), saved.end(), std::begin(name), std::end(name));
    ASSERT_LT(at + 6, saved.end());
    // The count and the four letters fill at[0] to at[5], so at[6] is the value: 7 was read, 1 is
    // written.
    EXPECT_EQ(at[6], 1);
}

TEST_F(SettingsTest, PathsAndTypes)
{
    SettingsRoot t;
    SettingGroup *host = t.AddGroup("NetHost");
    host->AddInt("Port", 27940);
    host->AddGroup("Deep")->AddFloat("F", 1.5f);

    std::int32_t port = 0;
    EXPECT_TRUE(t.GetInt("NetHost/Port", port));
    EXPECT_EQ(port, 27940);
    // A backslash separates segments just as a slash does.
    EXPECT_TRUE(t.GetInt("NetHost\\Port", port));
    // Another type at the path counts as absent, and leaves the output alone.
    std::int16_t s = 123;
    EXPECT_FALSE(t.GetShort("NetHost/Port", s));
    EXPECT_EQ(s, 123);
    float f = 0;
    EXPECT_TRUE(t.GetFloat("NetHost/Deep/F", f));
    EXPECT_EQ(f, 1.5f);
    // A missing group in the middle of a path makes the lookup fail.
    EXPECT_FALSE(t.GetFloat("NetHost/Nope/F", f));
    // A bare name is looked up in the root only; Port exists, but inside NetHost.
    EXPECT_FALSE(t.GetInt("Port", port));

    // Setters change existing nodes only.
    EXPECT_TRUE(t.SetInt("NetHost/Port", 1));
    EXPECT_FALSE(t.SetInt("NetHost/Other", 1));
    // The failed set must not have created the node.
    EXPECT_EQ(t.FindPath(SettingType::Int, "NetHost/Other"), nullptr);

    EXPECT_EQ(FindPathSeparator("a/b"), 1);
    // The first separator of either kind counts: the backslash is at index 2, the slash at 4.
    EXPECT_EQ(FindPathSeparator("ab\\c/d"), 2);
    EXPECT_EQ(FindPathSeparator("abc"), -1);
}

TEST_F(SettingsTest, NamesAndTextsAreCut)
{
    SettingsRoot t;
    const std::string longName(40, 'n');
    // Both arguments exceed what a node stores: the name is cut from 40 to 31 characters, the text
    // from 80 to 63.
    Setting *node = t.AddString(longName.c_str(), std::string(80, 't').c_str());
    EXPECT_EQ(std::strlen(node->Name()), 31u);
    EXPECT_EQ(std::strlen(static_cast<StringSetting *>(node)->Text()), 63u);
    // A group segment of a path is cut the same way, so the long name still
    // finds the group.
    SettingGroup *g = t.AddGroup(longName.c_str());
    // This group and the string node above now have the same cut name in the root, so the lookup
    // below must tell them apart by type.
    g->AddShort("X", 4);
    std::int16_t x = 0;
    EXPECT_TRUE(t.GetShort((longName + "/X").c_str(), x));
    EXPECT_EQ(x, 4);
    const std::string stored = longName.substr(0, Setting::NameLength);
    // A null text is stored as an empty string, as the read below shows.
    EXPECT_TRUE(t.SetString(stored.c_str(), nullptr));
    const char *text = nullptr;
    ASSERT_TRUE(t.GetString(stored.c_str(), text));
    EXPECT_STREQ(text, "");
}

TEST_F(SettingsTest, CopyFromTakesMatchingPathsAndTypes)
{
    SettingsRoot a, b;
    a.AddShort("S", 1);
    a.AddGroup("G")->AddString("T", "old");
    a.AddInt("OnlyHere", 7);
    a.AddInt("Typed", 3);
    b.AddShort("S", 2);
    b.AddGroup("G")->AddString("T", "new");
    b.AddShort("Typed", 9);
    // Covers four situations: S and G/T match and take b's values, OnlyHere has no partner in b,
    // and Typed is an int here but a short in b.
    a.CopyFrom(b);
    std::int16_t s = 0;
    std::int32_t i = 0;
    const char *t = nullptr;
    EXPECT_TRUE(a.GetShort("S", s));
    EXPECT_EQ(s, 2);
    EXPECT_TRUE(a.GetString("G/T", t));
    EXPECT_STREQ(t, "new");
    EXPECT_TRUE(a.GetInt("OnlyHere", i));
    EXPECT_EQ(i, 7);
    // Same path, other type: untouched.
    EXPECT_TRUE(a.GetInt("Typed", i));
    EXPECT_EQ(i, 3);
}
