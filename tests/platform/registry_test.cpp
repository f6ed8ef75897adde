// The file-backed registry: reads, writes, missing keys, short buffers, the
// REGEDIT4 text itself, and damaged files.
#include "platform/registry/registry.h"
#include "tests/support/temp_folder.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
namespace registry = platform::registry;
using registry::Root;
using registry::Status;

namespace {

// The tests pass this path to calls, but the texts they write or compare spell it out with doubled
// backslashes, so a change here has to be made in those literals too.
constexpr const char *Product = "Software\\Ashgrove Works\\Tetherix Demo";

// The store path is state of the registry layer, not of a key, so each test points it at a file in
// a folder of its own. That file does not exist until a test or the store writes it, which lets a
// test begin with no store at all.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { registry::SetStorePath(file.string()); }
    void TearDown() override { registry::SetStorePath(""); }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next registry call. Binary mode and the string's own length let CRLF line ends and zero
    // bytes through as given, and earlier content is replaced.
    void Write(const std::string &text) { std::ofstream(file, std::ios::binary) << text; }
    // Gives the bytes as they stand, for exact comparison with what the store wrote. A file that
    // cannot be opened gives an empty string, not a failure.
    std::string Read()
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Looks only under LocalMachine. The buffer starts as "untouched", so a caller that expects a
    // failure can also check that the query wrote nothing. The checks are EXPECT because gtest's
    // ASSERT macros need a function that returns void, so a failed open still goes on to the
    // query.
    std::string QueryText(const char *path, const char *name, Status expect = Status::Ok)
    {
        registry::Key key;
        EXPECT_EQ(registry::OpenKey(Root::LocalMachine, path, key), Status::Ok);
        char buffer[256] = "untouched";
        // Goes in as the capacity of the buffer and comes back as the bytes the value takes, so it
        // has to be set anew before each query.
        std::uint32_t size = sizeof buffer;
        EXPECT_EQ(registry::QueryString(key, name, buffer, size), expect);
        return buffer;
    }
    // Members are built in the order they are declared: dir refers to the path inside folder and
    // file is made from dir, so these three lines must keep their order.
    TempFolder folder { "tetherix_registry" };
    const fs::path &dir = folder.Path();
    fs::path file = dir / "registry.reg";
};

} // namespace

TEST_F(RegistryTest, WritesReadableRegedit4)
{
    registry::Key key;
    ASSERT_EQ(registry::CreateKey(Root::LocalMachine, Product, key), Status::Ok);
    ASSERT_EQ(
        registry::SetString(key, "InstallPath", "C:\\Program Files\\Tetherix Demo"), Status::Ok);
    ASSERT_EQ(registry::SetString(key, "Quote \"q\"", "say \"hi\""), Status::Ok);
    ASSERT_EQ(registry::SetDword(key, "Count", 0x1F), Status::Ok);
    // A null name stands for the key's default value, the one written as @ below.
    ASSERT_EQ(registry::SetString(key, nullptr, "default"), Status::Ok);
    // Backslashes and quotes escaped, DWORDs as eight hex digits, the
    // default value as @, the whole closed by an empty line.
    EXPECT_EQ(Read(),
        "REGEDIT4\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Ashgrove Works\\Tetherix Demo]\n"
        "\"InstallPath\"=\"C:\\\\Program Files\\\\Tetherix Demo\"\n"
        "\"Quote \\\"q\\\"\"=\"say \\\"hi\\\"\"\n"
        "\"Count\"=dword:0000001f\n"
        "@=\"default\"\n"
        "\n");
    EXPECT_EQ(QueryText(Product, "InstallPath"), "C:\\Program Files\\Tetherix Demo");
    // The escapes belong to the file text alone: the name is asked for with plain quotes, and its
    // capital Q still matches the q it was stored with.
    EXPECT_EQ(QueryText(Product, "quote \"Q\""), "say \"hi\"");
    EXPECT_EQ(QueryText(Product, ""), "default");
    std::uint32_t n = 0;
    EXPECT_EQ(registry::QueryDword(key, "COUNT", n), Status::Ok);
    EXPECT_EQ(n, 0x1Fu);
    // Only the store file is left: the temp file was renamed over it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(RegistryTest, TextsThatQuotesCannotHoldSurviveAsHex)
{
    registry::Key key;
    ASSERT_EQ(registry::CreateKey(Root::CurrentUser, "Software\\T", key), Status::Ok);
    const char *texts[] = { "two\nlines", "tab\there", "", "\xC3\xA9t\xC3\xA9", "ends with \\" };
    // Each text replaces the one before under the same name V. The size that comes back counts the
    // terminator: "tab\there" has 8 characters and reports 9.
    for (const char *t : texts) {
        SCOPED_TRACE(t);
        ASSERT_EQ(registry::SetString(key, "V", t), Status::Ok);
        char buffer[64];
        std::uint32_t size = sizeof buffer;
        ASSERT_EQ(registry::QueryString(key, "V", buffer, size), Status::Ok);
        EXPECT_STREQ(buffer, t);
        EXPECT_EQ(size, std::strlen(t) + 1);
    }
    // Only the last text is still in the file. Its final backslash has to be doubled, or it would
    // escape the closing quote and leave the value unterminated.
    EXPECT_NE(Read().find("\"V\"=\"ends with \\\\\"\n"), std::string::npos);
}

TEST_F(RegistryTest, ValuesThatDoNotFitLeaveTheBuffer)
{
    Write("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Ashgrove Works\\Tetherix Demo]\n"
          "\"CDPath\"=\"D:\"\n\"Version\"=\"1.0\"\n\"Long\"=\"D:\\\\Games\"\n");
    registry::Key key;
    ASSERT_EQ(registry::OpenKey(Root::LocalMachine, Product, key), Status::Ok);
    struct Case {
        const char *name;
        std::uint32_t capacity;
        Status status;
        const char *text;
        std::uint32_t size; // bytes the value takes, terminator included
    };
    // A value fits when its text and terminator do: "1.0" takes 4 bytes, so capacity 4 succeeds
    // and 3 gives MoreData. D:\Games has 8 characters, so it reports 9 when refused at 4, and a
    // second call with 9 succeeds. A missing value leaves the size as it was passed.
    const Case cases[] = {
        { "CDPath", 4, Status::Ok, "D:", 3 },
        { "Version", 4, Status::Ok, "1.0", 4 },
        { "Version", 3, Status::MoreData, "old", 4 },
        { "Long", 4, Status::MoreData, "old", 9 },
        { "Long", 9, Status::Ok, "D:\\Games", 9 },
        { "Missing", 4, Status::NotFound, "old", 4 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(c.capacity));
        // The array is larger than any capacity in the table, so only the size passed in limits
        // the query, and "old" shows whether a refused one wrote even part of the text.
        char buffer[16] = "old";
        std::uint32_t size = c.capacity;
        EXPECT_EQ(registry::QueryString(key, c.name, buffer, size), c.status);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(size, c.size);
    }
    std::uint32_t n = 0;
    EXPECT_EQ(registry::QueryDword(key, "CDPath", n), Status::WrongType);
}

TEST_F(RegistryTest, MissingKeysAndValues)
{
    registry::Key key;
    // No file at all: only what the layer itself answers.
    EXPECT_EQ(registry::OpenKey(Root::LocalMachine, Product, key), Status::NotFound);
    EXPECT_FALSE(key.open);
    // With no file, Software opens under both roots, while the product key below it does not.
    EXPECT_EQ(registry::OpenKey(Root::LocalMachine, "Software", key), Status::Ok);
    EXPECT_EQ(registry::OpenKey(Root::CurrentUser, "Software", key), Status::Ok);
    EXPECT_EQ(QueryText("Software\\Microsoft\\DirectX", "Version"), "4.07.00.0700");
    EXPECT_EQ(QueryText("Software\\Microsoft\\DirectX", "Other", Status::NotFound), "untouched");
    // Opening and querying must not create the store; only a change may.
    EXPECT_FALSE(fs::exists(file));

    // Never opened, so both reading and writing answer InvalidKey, which is distinct from the
    // NotFound of a key that is absent.
    registry::Key closed;
    char buffer[8] = "x";
    std::uint32_t size = sizeof buffer;
    EXPECT_EQ(registry::QueryString(closed, "V", buffer, size), Status::InvalidKey);
    EXPECT_EQ(registry::SetString(closed, "V", "x"), Status::InvalidKey);

    struct Bad {
        const char *path;
    };
    // An empty segment is refused in the middle, at the start and at the end of a path, and so is
    // a control character within a segment.
    const Bad bad[] = { { "Software\\\\X" }, { "\\Software" }, { "Software\\" }, { "Soft\nware" } };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.path);
        EXPECT_EQ(registry::CreateKey(Root::LocalMachine, b.path, key), Status::BadName);
    }
    ASSERT_EQ(registry::CreateKey(Root::LocalMachine, "Software\\X", key), Status::Ok);
    // A value's name is held to a stricter rule than its text: a line break in the text is stored
    // and read back, but in the name it is refused.
    EXPECT_EQ(registry::SetString(key, "line\nbreak", "x"), Status::BadName);
}

TEST_F(RegistryTest, KeysWithOnlySubkeysExist)
{
    // "B!" sorts between "B" and "B\C" when compared as plain text.
    Write("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Ashgrove Works\\Tetherix Demo]\n"
          "[HKEY_LOCAL_MACHINE\\A\\B!]\n[HKEY_LOCAL_MACHINE\\A\\B\\C\\D]\n"
          "[HKEY_CURRENT_USER\\Only\\Here]\n");
    struct Case {
        Root root;
        const char *path;
        Status expect;
    };
    // No key line names A\B itself; it exists only through A\B\C\D. As '!' sorts before the
    // backslash, a search that looked just at the entry following "A\B" would meet "A\B!" and miss
    // the subkey.
    const Case cases[] = {
        { Root::LocalMachine, "SOFTWARE\\ashgrove works", Status::Ok },
        { Root::LocalMachine, "Software\\Ashgrove", Status::NotFound }, // a prefix, not a parent
        { Root::LocalMachine, "a\\b", Status::Ok },
        { Root::LocalMachine, "A\\B\\c", Status::Ok },
        { Root::LocalMachine, "A\\B\\C\\D\\E", Status::NotFound },
        { Root::LocalMachine, "Only", Status::NotFound }, // below the other root
        { Root::CurrentUser, "only", Status::Ok },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        registry::Key key;
        EXPECT_EQ(registry::OpenKey(c.root, c.path, key), c.expect);
    }
    // Once the only key below it goes, the parent stays, and its parent with it.
    EXPECT_EQ(registry::DeleteKey(Root::LocalMachine, "A\\B\\C\\D"), Status::Ok);
    registry::Key key;
    EXPECT_EQ(registry::OpenKey(Root::LocalMachine, "A\\B\\C", key), Status::Ok);
    EXPECT_EQ(registry::OpenKey(Root::LocalMachine, "A\\B\\C\\D", key), Status::NotFound);
}

TEST_F(RegistryTest, FileValuesOverrideTheBuiltInDirectXVersion)
{
    Write("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\DirectX]\n"
          "\"Version\"=\"4.06.00.0318\"\n");
    // Without a file the same query gives the built-in version. The file's value has to win even
    // when path and name are asked for in another case.
    EXPECT_EQ(QueryText("SOFTWARE\\microsoft\\directx", "version"), "4.06.00.0318");
}

TEST_F(RegistryTest, DeletingKeysAndValues)
{
    registry::Key product, sub, maker;
    ASSERT_EQ(registry::CreateKey(Root::LocalMachine, Product, product), Status::Ok);
    ASSERT_EQ(registry::SetString(product, "InstallPath", "/opt/t"), Status::Ok);
    ASSERT_EQ(registry::SetString(product, "CDPath", "."), Status::Ok);
    // This form of CreateKey takes a path relative to an open key, so Sub lands below Product.
    ASSERT_EQ(registry::CreateKey(product, "Sub", sub), Status::Ok);
    ASSERT_EQ(registry::SetDword(sub, "N", 1), Status::Ok);

    EXPECT_EQ(registry::DeleteValue(product, "cdpath"), Status::Ok);
    EXPECT_EQ(registry::DeleteValue(product, "CDPath"), Status::NotFound);
    EXPECT_EQ(QueryText(Product, "InstallPath"), "/opt/t");

    // The maker's key was never created by itself; it opens because Product lies below it.
    ASSERT_EQ(registry::OpenKey(Root::LocalMachine, "Software\\Ashgrove Works", maker), Status::Ok);
    EXPECT_EQ(registry::DeleteKey(maker, "Tetherix Demo"), Status::Ok);
    // The key goes with everything below it; its parent stays.
    EXPECT_EQ(registry::OpenKey(Root::LocalMachine, Product, product), Status::NotFound);
    // The failed open is handed sub, which still named the deleted key. The write further down
    // expects NotFound from it, not the InvalidKey of a handle that was never opened.
    EXPECT_EQ(
        registry::OpenKey(Root::LocalMachine, "Software\\Ashgrove Works\\Tetherix Demo\\Sub", sub),
        Status::NotFound);
    EXPECT_EQ(registry::OpenKey(Root::LocalMachine, "Software\\Ashgrove Works", maker), Status::Ok);
    EXPECT_EQ(registry::DeleteKey(maker, "Tetherix Demo"), Status::NotFound);
    // A handle to a deleted key finds nothing and cannot write.
    EXPECT_EQ(registry::SetString(sub, "N", "x"), Status::NotFound);
    EXPECT_EQ(registry::DeleteKey(Root::LocalMachine, ""), Status::BadName);
}

TEST_F(RegistryTest, ReadsHandWrittenFiles)
{
    // What a run script's here-document might hold: CRLF line ends, a
    // comment, an unescaped backslash, binary data over two lines, and a
    // value type the store does not use itself.
    Write("\xEF\xBB\xBFREGEDIT4\r\n\r\n; seeded by hand\r\n"
          "[HKEY_LOCAL_MACHINE\\Software\\Ashgrove Works\\Tetherix Demo]\r\n"
          "\"InstallPath\"=\"C:\\Games\\Tetherix\"\r\n"
          "\"Blob\"=hex:01,02,\\\r\n  03,ff\r\n"
          "\"Expand\"=hex(2):25,00\r\n"
          "\"Version\"=\"1.0\"\r\n");
    // Starts at -1 so that the 0 expected below proves CheckStore sets it for a sound file.
    int badLine = -1;
    EXPECT_EQ(registry::CheckStore(badLine), Status::Ok);
    EXPECT_EQ(badLine, 0);
    EXPECT_EQ(QueryText(Product, "InstallPath"), "C:\\Games\\Tetherix");
    EXPECT_EQ(QueryText(Product, "Version"), "1.0");
    EXPECT_EQ(QueryText(Product, "Blob", Status::WrongType), "untouched");

    // A rewrite keeps every value, in the store's own spelling.
    registry::Key key;
    ASSERT_EQ(registry::OpenKey(Root::LocalMachine, Product, key), Status::Ok);
    // Changing one value writes the whole file anew, which is what puts the untouched values below
    // into the store's spelling.
    ASSERT_EQ(registry::SetString(key, "CDPath", "."), Status::Ok);
    std::string text = Read();
    // A backslash that escapes nothing was read as itself, so it is written doubled. Read again it
    // is still a single one, as the last check shows, and further rewrites do not add more.
    EXPECT_NE(text.find("\"InstallPath\"=\"C:\\\\Games\\\\Tetherix\"\n"), std::string::npos);
    // The continued line is joined and its indent dropped: "01,02," and "03,ff" become one list.
    EXPECT_NE(text.find("\"Blob\"=hex:01,02,03,ff\n"), std::string::npos);
    EXPECT_NE(text.find("\"Expand\"=hex(2):25,00\n"), std::string::npos);
    EXPECT_EQ(QueryText(Product, "InstallPath"), "C:\\Games\\Tetherix");
}

// A damaged file is read as far as it goes, and a rewrite keeps every line
// it did not understand, in its place: read again, the file answers the same
// and a value line that stood under a key line that did not parse still
// belongs to no key. A second rewrite changes nothing more.
TEST_F(RegistryTest, DamagedFilesAreRewrittenKeepingWhatDidNotParse)
{
    const std::string key = "[HKEY_LOCAL_MACHINE\\Software\\Ashgrove Works\\Tetherix Demo]\n";
    struct Case {
        const char *name;
        std::string text;
        int badLine;
        // Empty only for the missing header, where the rewrite supplies the header and no bad line
        // remains to be kept.
        std::string kept; // what the rewrite must hold as it stands
    };
    const Case cases[] = {
        { "no header", key + "\"Version\"=\"1.0\"\n", 1, "" },
        { "unterminated text", "REGEDIT4\n" + key + "\"A\"=\"open\n\"Version\"=\"1.0\"\n", 3,
            "\"A\"=\"open\n" },
        { "bad dword", "REGEDIT4\n" + key + "\"A\"=dword:xyz\n\"Version\"=\"1.0\"\n", 3,
            "\"A\"=dword:xyz\n" },
        { "value before any key", "REGEDIT4\n\"A\"=\"x\"\n" + key + "\"Version\"=\"1.0\"\n", 2,
            "REGEDIT4\n\"A\"=\"x\"\n" },
        { "garbage line", "REGEDIT4\n" + key + "Version=1.0\n\"Version\"=\"1.0\"\n", 3,
            "Version=1.0\n" },
        { "bad key line", "REGEDIT4\n[Software\\X]\n\"A\"=\"x\"\n" + key + "\"Version\"=\"1.0\"\n",
            2, "[Software\\X]\n\"A\"=\"x\"\n" },
        { "binary junk",
            std::string("REGEDIT4\n") + key + std::string("\x00\x01\xff", 3)
                + "\n\"Version\"=\"1.0\"\n",
            3, std::string("\x00\x01\xff\n", 4) },
        // Binary data that goes on past the end of the file, or over an empty
        // line: the lines after them stay lines of their own.
        { "continued past the end", "REGEDIT4\n" + key + "\"Version\"=\"1.0\"\n\"B\"=hex:01,\\", 4,
            "\"B\"=hex:01,\\\n" },
        { "continued over an empty line",
            "REGEDIT4\n" + key + "\"Version\"=\"1.0\"\n\"B\"=hex:41,42,\\\n  \n43", 4,
            "\"B\"=hex:41,42,\\\n  \n43\n" },
        { "garbage appended",
            "REGEDIT4\n" + key + "\"Version\"=\"1.0\"\n" + std::string("\x1b[2J\x00 ]]\n[x", 11), 4,
            std::string("\x1b[2J\x00 ]]\n[x\n", 12) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.text);
        int badLine = 0;
        EXPECT_EQ(registry::CheckStore(badLine), Status::Damaged);
        EXPECT_EQ(badLine, c.badLine);
        EXPECT_EQ(QueryText(Product, "Version"), "1.0");
        registry::Key k;
        ASSERT_EQ(registry::OpenKey(Root::LocalMachine, Product, k), Status::Ok);
        EXPECT_EQ(registry::SetString(k, "CDPath", "."), Status::Ok);
        const std::string rewritten = Read();
        EXPECT_NE(rewritten.find(c.kept), std::string::npos) << rewritten;
        EXPECT_EQ(QueryText(Product, "Version"), "1.0");
        // The new value must be found even when the kept line ends in a backslash, which would
        // otherwise take in the line after it.
        EXPECT_EQ(QueryText(Product, "CDPath"), ".");
        EXPECT_EQ(QueryText(Product, "A", Status::NotFound), "untouched");
        EXPECT_EQ(QueryText(Product, "B", Status::NotFound), "untouched");
        // Keeping the bad lines means the file stays Damaged after a rewrite; only the missing
        // header is mended by one.
        EXPECT_EQ(registry::CheckStore(badLine), c.kept.empty() ? Status::Ok : Status::Damaged);
        EXPECT_EQ(registry::SetString(k, "CDPath", "."), Status::Ok);
        // The same value is set once more through the same handle, so any difference would come
        // from the rewriting itself, such as a kept line being moved or doubled.
        EXPECT_EQ(Read(), rewritten);
        // A key's own lines go with it; the others stay.
        EXPECT_EQ(registry::DeleteKey(Root::LocalMachine, Product), Status::Ok);
        // These two cases have their bad lines above Product's key line, so they are not part of
        // that key. In the others the bad line stands below it and is deleted with it. An empty
        // text is found in any string, hence the first condition.
        const bool stays = c.kept.empty() || std::string(c.name) == "value before any key"
            || std::string(c.name) == "bad key line";
        EXPECT_EQ(Read().find(c.kept) != std::string::npos, stays) << Read();
    }
}

TEST_F(RegistryTest, StorePathAndNewFolders)
{
    // The path given by SetUp has to go first, so that StorePath answers from the environment.
    registry::SetStorePath("");
    const char *names[] = { "TETHERIX_REGISTRY", "XDG_CONFIG_HOME", "HOME" };
    std::string saved[3];
    bool had[3];
    // The environment belongs to the whole process, so it is put back at the end. A variable that
    // was unset is kept apart from one set to an empty text, since restoring the two differs.
    for (int i = 0; i < 3; i++) {
        const char *v = std::getenv(names[i]);
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
    }
    // The sources are tried from the weakest to the strongest, and each stays set when the next is
    // added. So every new answer also shows precedence: XDG_CONFIG_HOME over HOME, then
    // TETHERIX_REGISTRY over both.
    setenv("HOME", "/home/h", 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("TETHERIX_REGISTRY");
    EXPECT_EQ(registry::StorePath(), "/home/h/.config/tetherix/registry.reg");
    // A relative XDG folder is ignored, as the base-directory rules say.
    setenv("XDG_CONFIG_HOME", "rel", 1);
    EXPECT_EQ(registry::StorePath(), "/home/h/.config/tetherix/registry.reg");
    setenv("XDG_CONFIG_HOME", "/xdg", 1);
    EXPECT_EQ(registry::StorePath(), "/xdg/tetherix/registry.reg");
    // Neither a nor b exists yet, and both lie inside the test's own folder.
    const std::string nested = (dir / "a" / "b" / "r.reg").string();
    setenv("TETHERIX_REGISTRY", nested.c_str(), 1);
    EXPECT_EQ(registry::StorePath(), nested);

    // Missing folders are made on the first write.
    registry::Key key;
    ASSERT_EQ(registry::CreateKey(Root::LocalMachine, Product, key), Status::Ok);
    ASSERT_EQ(registry::SetString(key, "Version", "1.0"), Status::Ok);
    EXPECT_TRUE(fs::exists(nested));

    for (int i = 0; i < 3; i++) {
        if (had[i]) {
            setenv(names[i], saved[i].c_str(), 1);
        } else {
            unsetenv(names[i]);
        }
    }
}

TEST_F(RegistryTest, WritesThroughASymbolicLink)
{
    const fs::path real = dir / "real.reg";
    std::ofstream(real) << "REGEDIT4\n";
    // The store is given the link's path, not that of the real file.
    fs::create_symlink(real, file);
    registry::Key key;
    ASSERT_EQ(registry::CreateKey(Root::LocalMachine, Product, key), Status::Ok);
    ASSERT_EQ(registry::SetString(key, "Version", "1.0"), Status::Ok);
    // The store replaces its file by renaming a new one over it, and a rename onto the link's path
    // would put a plain file in place of the link. As the link is still there and the query reads
    // through it, the value must have reached the real file.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(QueryText(Product, "Version"), "1.0");
}
